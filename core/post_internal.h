// Helpers shared by the files of the raw PDF layer (not used elsewhere).
#pragma once

#include "post.h"

namespace post {

bool IsWhite(int c);

// Integer test: a non-empty word whose first byte is a digit, '+' or '-' and
// whose other bytes are digits. A lone sign passes with the value 0. The
// value saturates at the 64-bit limits.
bool IntToken(const std::vector<uint8_t>& data, const Tok& t, int64_t* value);

// Leading white space, one optional sign, then decimal digits up to the first
// other byte (no digits: 0). Saturates at the 64-bit limits.
int64_t ToInt64(const uint8_t* p, size_t n);

inline std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

} // namespace post
