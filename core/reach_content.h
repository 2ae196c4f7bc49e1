// The resource names that content streams use, read as PDFium's content parser reads them.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include "core/post.h"

// Resource names that content streams use, by resource category; `all` when some content could not
// be read, so that every name counts as used.
enum ResourceCategory { kXObject, kFont, kExtGState, kColorSpace, kPattern, kShading, kProperties, kCategories };
struct ContentNames {
  bool all = false;
  std::set<std::string> used[kCategories];
};
// Adds the names that the operators of a decoded content stream take from the resources. An inline
// image names its colour space through `colourSpaces` (see post::ColourSpaceLookup; none when empty);
// one whose end cannot be told for sure leaves the rest unread, `all` set.
void ScanContent(const std::vector<uint8_t>& data, ContentNames& names,
                 const std::function<std::string(const std::string&)>& colourSpaces = nullptr,
                 const post::RawPdf* raw = nullptr);
