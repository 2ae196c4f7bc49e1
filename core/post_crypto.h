// MD5, AES-128-CBC and random bytes for the raw PDF writer. The Windows build
// implements this with CryptoAPI (post_crypto_win.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace post {

// Holds one crypto provider for the duration of one write.
class Crypto {
public:
    Crypto();   // acquires the provider; Ok() tells whether that worked
    ~Crypto();
    Crypto(const Crypto&) = delete;
    Crypto& operator=(const Crypto&) = delete;

    bool Ok() const { return prov != 0; }
    // 16-byte digest; 16 zero bytes when the hash cannot be made.
    std::vector<uint8_t> Md5(const std::vector<uint8_t>& data) const;
    // AES-128-CBC with the first 16 key bytes, a fresh random IV and standard
    // padding; out = IV + ciphertext. False (out untouched) on failure.
    bool Aes(const std::vector<uint8_t>& key, const uint8_t* data, size_t len,
             std::vector<uint8_t>& out) const;
    bool Random(uint8_t* buf, size_t len) const;

    uintptr_t prov = 0;  // provider handle, 0 when none
};

} // namespace post
