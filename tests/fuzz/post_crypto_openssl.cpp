// post::Crypto on OpenSSL's libcrypto, for the native (Linux) developer builds
// of the raw PDF layer: the fuzz target and the native unit-test run.
#include "../../core/post_crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace post {

Crypto::Crypto() { prov = 1; }
Crypto::~Crypto() {}

std::vector<uint8_t> Crypto::Md5(const std::vector<uint8_t>& data) const {
    std::vector<uint8_t> digest(16, 0);
    unsigned len = 16;
    if (!EVP_Digest(data.data(), data.size(), digest.data(), &len, EVP_md5(), nullptr))
        digest.assign(16, 0);
    return digest;
}

bool Crypto::Random(uint8_t* buf, size_t len) const {
    return RAND_bytes(buf, static_cast<int>(len)) == 1;
}

bool Crypto::Aes(const std::vector<uint8_t>& key, const uint8_t* data, size_t len,
                 std::vector<uint8_t>& out) const {
    if (key.size() < 16 || len > 0x7FFFFFE0) return false;
    std::vector<uint8_t> buf(16 + len + 16);
    if (!Random(buf.data(), 16)) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n1 = 0, n2 = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), buf.data()) &&
              EVP_EncryptUpdate(ctx, buf.data() + 16, &n1, data, static_cast<int>(len)) &&
              EVP_EncryptFinal_ex(ctx, buf.data() + 16 + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return false;
    buf.resize(16 + n1 + n2);
    out.swap(buf);
    return true;
}

} // namespace post
