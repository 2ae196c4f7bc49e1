// CryptoAPI implementation of post::Crypto.
#include "post_crypto.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>

namespace post {

Crypto::Crypto() {
    HCRYPTPROV h = 0;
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
    if (!CryptHashData(hash, data.data(), static_cast<DWORD>(data.size()), 0) ||
        !CryptGetHashParam(hash, HP_HASHVAL, digest.data(), &len, 0))
        digest.assign(16, 0);
    CryptDestroyHash(hash);
    return digest;
}

bool Crypto::Random(uint8_t* buf, size_t len) const {
    return prov && CryptGenRandom(static_cast<HCRYPTPROV>(prov), static_cast<DWORD>(len), buf);
}

bool Crypto::Aes(const std::vector<uint8_t>& key, const uint8_t* data, size_t len,
                 std::vector<uint8_t>& out) const {
    if (!prov || key.size() < 16 || len > 0x7FFFFFE0) return false;
    struct {
        BLOBHEADER hdr;
        DWORD size;
        BYTE key[16];
    } blob;
    blob.hdr.bType = PLAINTEXTKEYBLOB;
    blob.hdr.bVersion = CUR_BLOB_VERSION;
    blob.hdr.reserved = 0;
    blob.hdr.aiKeyAlg = CALG_AES_128;
    blob.size = 16;
    memcpy(blob.key, key.data(), 16);
    HCRYPTKEY k = 0;
    if (!CryptImportKey(static_cast<HCRYPTPROV>(prov), reinterpret_cast<BYTE*>(&blob),
                        sizeof(blob), 0, 0, &k))
        return false;
    BYTE iv[16];
    DWORD mode = CRYPT_MODE_CBC;
    bool ok = CryptGenRandom(static_cast<HCRYPTPROV>(prov), 16, iv) &&
              CryptSetKeyParam(k, KP_MODE, reinterpret_cast<BYTE*>(&mode), 0) &&
              CryptSetKeyParam(k, KP_IV, iv, 0);
    std::vector<uint8_t> buf;
    if (ok) {
        buf.resize(16 + len + 16);
        memcpy(buf.data(), iv, 16);
        if (len) memcpy(buf.data() + 16, data, len);
        DWORD n = static_cast<DWORD>(len);
        ok = CryptEncrypt(k, 0, TRUE, 0, buf.data() + 16, &n, static_cast<DWORD>(len + 16));
        if (ok) buf.resize(16 + n);
    }
    CryptDestroyKey(k);
    if (ok) out.swap(buf);
    return ok;
}

} // namespace post
