// post::Crypto on OpenSSL's libcrypto, for the native (Linux) developer builds
// of the raw PDF layer: the fuzz target and the native unit-test run.
#include "../../core/post_crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace post {

namespace {

// Only a 32-byte key selects AES-256. Any other length runs AES-128, which reads just the first 16
// bytes, so a 24-byte key counts as its first 16; callers turn away shorter keys before coming
// here.
const EVP_CIPHER* AesCbc(const std::vector<uint8_t>& key) {
    return key.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
}

} // namespace

Crypto::Crypto() { prov = 1; }
Crypto::~Crypto() {}

std::vector<uint8_t> Crypto::Md5(const std::vector<uint8_t>& data) const {
    std::vector<uint8_t> digest(16, 0);
    unsigned len = 16;
    // A failed digest yields 16 zero bytes, so callers get a full-length result either way, unlike
    // Sha2, which returns an empty vector.
    if (!EVP_Digest(data.data(), data.size(), digest.data(), &len, EVP_md5(), nullptr))
        digest.assign(16, 0);
    return digest;
}

std::vector<uint8_t> Crypto::Sha2(int bits, const std::vector<uint8_t>& data) const {
    // Any value of bits other than 512 or 384 means SHA-256.
    const EVP_MD* md = bits == 512 ? EVP_sha512() : bits == 384 ? EVP_sha384() : EVP_sha256();
    std::vector<uint8_t> digest(EVP_MD_size(md), 0);
    unsigned len = 0;
    if (!EVP_Digest(data.data(), data.size(), digest.data(), &len, md, nullptr) || len != digest.size())
        return {};
    return digest;
}

bool Crypto::Random(uint8_t* buf, size_t len) const {
    return RAND_bytes(buf, static_cast<int>(len)) == 1;
}

// Output is a fresh random IV followed by the CBC ciphertext with OpenSSL's default padding, which
// adds 1 to 16 bytes: 20 bytes of data give 16 + 32 = 48. On failure out is untouched.
bool Crypto::Aes(const std::vector<uint8_t>& key, const uint8_t* data, size_t len,
                 std::vector<uint8_t>& out) const {
    // The cap keeps len positive when cast to the int OpenSSL takes.
    if (key.size() < 16 || len > 0x7FFFFFE0) return false;
    std::vector<uint8_t> buf(16 + len + 16);
    if (!Random(buf.data(), 16)) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n1 = 0, n2 = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx, AesCbc(key), nullptr, key.data(), buf.data()) &&
              EVP_EncryptUpdate(ctx, buf.data() + 16, &n1, data, static_cast<int>(len)) &&
              EVP_EncryptFinal_ex(ctx, buf.data() + 16 + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return false;
    buf.resize(16 + n1 + n2);
    out.swap(buf);
    return true;
}

// Plain CBC over whole blocks with the caller's IV; with padding off, the result is as long as the
// input.
bool Crypto::AesBlocks(const std::vector<uint8_t>& key, const uint8_t* iv, const std::vector<uint8_t>& in,
                       bool decrypt, std::vector<uint8_t>& out) const {
    if (key.size() < 16 || in.size() % 16 != 0 || in.size() > 0x7FFFFFE0) return false;
    std::vector<uint8_t> buf(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n1 = 0, n2 = 0;
    bool ok = ctx && EVP_CipherInit_ex(ctx, AesCbc(key), nullptr, key.data(), iv, decrypt ? 0 : 1) &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) &&
              EVP_CipherUpdate(ctx, buf.data(), &n1, in.data(), static_cast<int>(in.size())) &&
              EVP_CipherFinal_ex(ctx, buf.data() + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    if (!ok || static_cast<size_t>(n1 + n2) != in.size()) return false;
    buf.resize(in.size());
    // Swapping only now lets in and out be the same vector.
    out.swap(buf);
    return true;
}

} // namespace post
