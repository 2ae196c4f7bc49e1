// PDF text strings read as text.
#include "core/pdf_text.h"
#include <cstdint>
#include <vector>
#include "core/post.h"

// Passes byte strings to the post layer for decoding, and appends numbered suffixes in a string's
// own encoding.
std::wstring TextOf(const std::string& s) { return post::TextOf(std::vector<uint8_t>(s.begin(), s.end())); }

std::string Suffixed(const std::string& name, int k) {
  bool big = name.size() >= 2 && (uint8_t)name[0] == 0xFE && (uint8_t)name[1] == 0xFF;
  bool little = name.size() >= 2 && (uint8_t)name[0] == 0xFF && (uint8_t)name[1] == 0xFE;
  std::string suffix = "_", out = name;
  suffix += std::to_string(k);
  // After FE FF the zero comes first: k = 7 adds 00 5F 00 37.
  for (char c : suffix) {
    if (big) out += '\0';
    out += c;
    if (little) out += '\0';
  }
  return out;
}
