// PDF text strings read as text.
#include "core/pdf_text.h"
#include <cstdint>

namespace {
// The characters of PDFDocEncoding at codes 0x18-0x1F and 0x80-0xA0, where it differs from Latin-1 (as at
// 0x7F and 0xAD, which stand for nothing).
constexpr wchar_t kDocLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr wchar_t kDocHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                  0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                  0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                  0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

void AppendCodePoint(std::wstring& out, uint32_t c) {
  if (c > 0x10FFFF) return;
  if (c > 0xFFFF) {
    c -= 0x10000;
    out += (wchar_t)(0xD800 + (c >> 10));
    out += (wchar_t)(0xDC00 + (c & 0x3FF));
  } else {
    out += (wchar_t)c;
  }
}

}  // namespace

std::wstring TextOf(const std::string& s) {
  auto at = [&](size_t i) { return (uint8_t)s[i]; };
  std::wstring out;
  if (s.size() >= 2 && ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0xFF && at(1) == 0xFE))) {
    bool big = at(0) == 0xFE;
    for (size_t i = 2; i + 1 < s.size(); i += 2)
      out += (wchar_t)(big ? at(i) << 8 | at(i + 1) : at(i) | at(i + 1) << 8);
  } else if (s.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
    int remaining = 0;
    uint32_t c = 0;
    for (size_t i = 3; i < s.size(); ++i) {
      uint8_t b = at(i);
      if (b < 0x80) {
        remaining = 0;
        out += (wchar_t)b;
      } else if (b < 0xC0) {
        if (remaining == 0) continue;  // a stray continuation byte
        c = c << 6 | (b & 0x3F);
        if (--remaining == 0) AppendCodePoint(out, c);
      } else {
        remaining = b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : 0;
        c = b & (b < 0xE0 ? 0x1F : b < 0xF0 ? 0x0F : 0x07);
      }
    }
  } else {
    for (size_t i = 0; i < s.size(); ++i) {
      uint8_t b = at(i);
      out += b >= 0x18 && b <= 0x1F ? kDocLow[b - 0x18]
             : b == 0x7F || b == 0xAD ? 0
             : b >= 0x80 && b <= 0xA0 ? kDocHigh[b - 0x80]
                                      : (wchar_t)b;
    }
    return out;
  }
  std::wstring kept;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != 0x1B) {
      kept += out[i];
      continue;
    }
    while (++i < out.size() && out[i] != 0x1B) {
    }
  }
  return kept;
}
