// Small wide-string helpers.
#include "ui/strings.h"

#include <cwctype>

std::wstring Trimmed(std::wstring text) {
  while (!text.empty() && std::iswspace(text.back())) text.pop_back();
  // The tail went first, so text of white space alone is already empty here and yields an empty
  // result.
  size_t lead = 0;
  while (lead < text.size() && std::iswspace(text[lead])) ++lead;
  return text.substr(lead);
}

std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to) {
  if (from.empty()) return text;
  // The search resumes after the inserted text, so replacing "a" with "aa" in "aba" gives "aabaa"
  // and ends.
  for (size_t p = text.find(from); p != std::wstring::npos; p = text.find(from, p + to.size()))
    text.replace(p, from.size(), to);
  return text;
}

std::u32string CodePoints(const std::wstring& text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = (char16_t)text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + ((char16_t)text[i + 1] - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}
