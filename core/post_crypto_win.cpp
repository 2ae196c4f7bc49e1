// CryptoAPI implementation of post::Crypto.
#include "post_crypto.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>

namespace post {

namespace {

// Imports an AES key in CBC mode with the IV: 32 key bytes give AES-256, else the first 16 AES-128.
// 0 on failure.
HCRYPTKEY ImportAes(HCRYPTPROV prov, const std::vector<uint8_t>& key, const uint8_t* iv) {
    // The copy below reads 16 or 32 bytes from the key, so a shorter key is refused first. A
    // 24-byte key is not wide and gives AES-128 from its first 16 bytes.
    if (key.size() < 16) return 0;
    const bool wide = key.size() == 32;
    const DWORD n = wide ? 32 : 16;
    // CryptoAPI expects a plaintext key blob as header, key length and key bytes in one run. The
    // import length counts only n key bytes, so with AES-128 the unused half of the array is not
    // passed.
    struct {
        BLOBHEADER hdr;
        DWORD size;
        BYTE key[32];
    } blob;
    blob.hdr.bType = PLAINTEXTKEYBLOB;
    blob.hdr.bVersion = CUR_BLOB_VERSION;
    blob.hdr.reserved = 0;
    blob.hdr.aiKeyAlg = wide ? CALG_AES_256 : CALG_AES_128;
    blob.size = n;
    memcpy(blob.key, key.data(), n);
    HCRYPTKEY k = 0;
    if (!CryptImportKey(prov, reinterpret_cast<BYTE*>(&blob), sizeof(BLOBHEADER) + sizeof(DWORD) + n, 0, 0,
                        &k))
        return 0;
    DWORD mode = CRYPT_MODE_CBC;
    // The mode and IV belong to the key handle, so both must be set before it is used. On failure
    // the handle is destroyed here, since callers only get, and only destroy, a nonzero one.
    if (!CryptSetKeyParam(k, KP_MODE, reinterpret_cast<BYTE*>(&mode), 0) ||
        !CryptSetKeyParam(k, KP_IV, const_cast<BYTE*>(iv), 0)) {
        CryptDestroyKey(k);
        return 0;
    }
    return k;
}

} // namespace

Crypto::Crypto() {
    HCRYPTPROV h = 0;
    // CRYPT_VERIFYCONTEXT opens no stored key container, which hashing, random bytes and imported
    // keys don't need. PROV_RSA_AES is the provider type that offers AES and SHA-2.
    if (CryptAcquireContextW(&h, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        prov = h;
}

Crypto::~Crypto() {
    if (prov) CryptReleaseContext(static_cast<HCRYPTPROV>(prov), 0);
}

std::vector<uint8_t> Crypto::Md5(const std::vector<uint8_t>& data) const {
    std::vector<uint8_t> digest(16, 0);
    HCRYPTHASH hash = 0;
    if (!prov || !CryptCreateHash(static_cast<HCRYPTPROV>(prov), CALG_MD5, 0, 0, &hash))
        return digest;
    DWORD len = 16;
    // Either call may fail after the digest was touched, so it is set back to zeros.
    if (!CryptHashData(hash, data.data(), static_cast<DWORD>(data.size()), 0) ||
        !CryptGetHashParam(hash, HP_HASHVAL, digest.data(), &len, 0))
        digest.assign(16, 0);
    CryptDestroyHash(hash);
    return digest;
}

std::vector<uint8_t> Crypto::Sha2(int bits, const std::vector<uint8_t>& data) const {
    // A bits value other than 512 or 384 selects SHA-256 and 32 bytes.
    ALG_ID alg = bits == 512 ? CALG_SHA_512 : bits == 384 ? CALG_SHA_384 : CALG_SHA_256;
    std::vector<uint8_t> digest(bits == 512 ? 64 : bits == 384 ? 48 : 32, 0);
    HCRYPTHASH hash = 0;
    if (!prov || !CryptCreateHash(static_cast<HCRYPTPROV>(prov), alg, 0, 0, &hash)) return {};
    DWORD len = static_cast<DWORD>(digest.size());
    if (!CryptHashData(hash, data.data(), static_cast<DWORD>(data.size()), 0) ||
        !CryptGetHashParam(hash, HP_HASHVAL, digest.data(), &len, 0) || len != digest.size())
        digest.clear();
    CryptDestroyHash(hash);
    return digest;
}

bool Crypto::Random(uint8_t* buf, size_t len) const {
    return prov && CryptGenRandom(static_cast<HCRYPTPROV>(prov), static_cast<DWORD>(len), buf);
}

bool Crypto::Aes(const std::vector<uint8_t>& key, const uint8_t* data, size_t len,
                 std::vector<uint8_t>& out) const {
    // The bound keeps len + 16 within a DWORD.
    if (!prov || key.size() < 16 || len > 0x7FFFFFE0) return false;
    BYTE iv[16];
    if (!CryptGenRandom(static_cast<HCRYPTPROV>(prov), 16, iv)) return false;
    HCRYPTKEY k = ImportAes(static_cast<HCRYPTPROV>(prov), key, iv);
    if (!k) return false;
    // Room for the IV, the data and one block of padding. Padding adds 1 to 16 bytes: 20 bytes
    // become 32, and 32 become 48.
    std::vector<uint8_t> buf(16 + len + 16);
    memcpy(buf.data(), iv, 16);
    if (len) memcpy(buf.data() + 16, data, len);
    DWORD n = static_cast<DWORD>(len);
    // n goes in as the plaintext length and comes back as the ciphertext length, which sets the
    // final size.
    bool ok = CryptEncrypt(k, 0, TRUE, 0, buf.data() + 16, &n, static_cast<DWORD>(len + 16));
    CryptDestroyKey(k);
    if (!ok) return false;
    buf.resize(16 + n);
    out.swap(buf);
    return true;
}

bool Crypto::AesBlocks(const std::vector<uint8_t>& key, const uint8_t* iv, const std::vector<uint8_t>& in,
                       bool decrypt, std::vector<uint8_t>& out) const {
    if (!prov || in.size() % 16 != 0 || in.size() > 0x7FFFFFE0) return false;
    HCRYPTKEY k = ImportAes(static_cast<HCRYPTPROV>(prov), key, iv);
    if (!k) return false;
    // The cipher works in place, so it gets a copy; the caller's vectors stay as they are until
    // success is certain.
    std::vector<uint8_t> buf = in;
    DWORD n = static_cast<DWORD>(buf.size());
    // Not the final block: whole blocks pass through without padding.
    bool ok = buf.empty() || (decrypt ? CryptDecrypt(k, 0, FALSE, 0, buf.data(), &n)
                                      : CryptEncrypt(k, 0, FALSE, 0, buf.data(), &n, n));
    CryptDestroyKey(k);
    if (!ok || n != in.size()) return false;
    out.swap(buf);
    return true;
}

} // namespace post
