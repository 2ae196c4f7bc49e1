// Content stream syntax as PDFium's content parser reads it, where the raw PDF layer's tokenizer would
// read it otherwise: the extent of an inline image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "core/post.h"

namespace post {

// The value (a name or an array, as text) that the resources give a colour space name (with its
// slash), references to the entry followed; empty when the resources hold no such name.
using ColourSpaceLookup = std::function<std::string(const std::string& name)>;

// Skips an inline image from just after its BI as PDFium does: `pos` goes past its EI (or to the end
// of the data), or back to just after BI when PDFium ignores the BI. `colourSpace` gets the name
// the image takes from the resources, empty for none. False when where the image's data ends cannot
// be told for sure; `raw` follows references in the resources' colour spaces.
bool SkipInlineImage(const std::vector<uint8_t>& content, size_t& pos, const RawPdf* raw,
                     const ColourSpaceLookup& lookup, std::string& colourSpace);

}  // namespace post
