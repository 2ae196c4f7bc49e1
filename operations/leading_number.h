// The decimal number at the start of a typed value ("12.5pt" is 12.5), as the parameter dialogs read it.
#pragma once
#include <cwctype>
#include <string>

// Leading white space is skipped and a sign allowed; 0 when the text does not start with a number.
inline double LeadingNumber(const std::wstring& text) {
  size_t i = 0, n = text.size();
  while (i < n && iswspace(text[i])) ++i;
  double sign = 1;
  if (i < n && (text[i] == L'+' || text[i] == L'-')) sign = text[i++] == L'-' ? -1 : 1;
  double value = 0;
  bool digits = false;
  for (; i < n && text[i] >= L'0' && text[i] <= L'9'; ++i, digits = true) value = value * 10 + (text[i] - L'0');
  if (i < n && text[i] == L'.') {
    double scale = 0.1;
    for (++i; i < n && text[i] >= L'0' && text[i] <= L'9'; ++i, scale /= 10, digits = true)
      value += (text[i] - L'0') * scale;
  }
  if (!digits || value > 1e9) return digits ? sign * 1e9 : 0;
  return sign * value;
}
