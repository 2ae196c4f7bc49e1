// Small wide-string helpers.
#pragma once
#include <string>

// The text without leading and trailing white space (iswspace).
std::wstring Trimmed(std::wstring text);
// The text with every occurrence of from replaced by to, left to right, never rescanning
// an inserted replacement. An empty from leaves the text unchanged.
std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to);
// The characters of UTF-16 text as code points: a surrogate pair is one character; an unpaired surrogate stands
// for itself.
std::u32string CodePoints(const std::wstring& text);
