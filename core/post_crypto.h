// MD5, SHA-2, AES-CBC and random bytes for the raw PDF layer's security
// handler. The Windows build implements this with CryptoAPI
// (post_crypto_win.cpp).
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
    // SHA-256, SHA-384 or SHA-512 digest (bits 256, 384 or 512); empty when
    // the hash cannot be made.
    std::vector<uint8_t> Sha2(int bits, const std::vector<uint8_t>& data) const;
    // AES-CBC with a fresh random IV and standard padding; a key of 32 bytes
    // gives AES-256, any other key of at least 16 bytes AES-128 with its
    // first 16 bytes. out = IV + ciphertext. False (out untouched) on failure.
    bool Aes(const std::vector<uint8_t>& key, const uint8_t* data, size_t len,
             std::vector<uint8_t>& out) const;
    // AES-CBC over whole 16-byte blocks without padding, with the given IV
    // (16 bytes); the key as for Aes. False (out untouched) when the input is
    // not whole blocks or the cipher fails.
    bool AesBlocks(const std::vector<uint8_t>& key, const uint8_t* iv,
                   const std::vector<uint8_t>& in, bool decrypt,
                   std::vector<uint8_t>& out) const;
    bool Random(uint8_t* buf, size_t len) const;

    uintptr_t prov = 0;  // provider handle, 0 when none
};

} // namespace post
