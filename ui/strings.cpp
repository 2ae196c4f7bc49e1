// Small wide-string helpers.
#include "ui/strings.h"

#include <cwctype>

std::wstring Trimmed(std::wstring text) {
  while (!text.empty() && std::iswspace(text.back())) text.pop_back();
  size_t lead = 0;
  while (lead < text.size() && std::iswspace(text[lead])) ++lead;
  return text.substr(lead);
}

std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to) {
  if (from.empty()) return text;
  for (size_t p = text.find(from); p != std::wstring::npos; p = text.find(from, p + to.size()))
    text.replace(p, from.size(), to);
  return text;
}
