// PDF text strings read as text.
#include "core/pdf_text.h"
#include <cstdint>
#include <vector>
#include "core/post.h"

std::wstring TextOf(const std::string& s) { return post::TextOf(std::vector<uint8_t>(s.begin(), s.end())); }
