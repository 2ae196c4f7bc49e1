// PDF text strings (field names, titles, scripts) read as text.
#pragma once
#include <string>

// The bytes of a text string as text, read as PDFium reads them: UTF-16 of either byte order or UTF-8
// after their marks, without the language codes between two U+001B; else PDFDocEncoding.
std::wstring TextOf(const std::string& s);

// The text string's bytes with "_k" after them, in the string's own encoding.
std::string Suffixed(const std::string& name, int k);
