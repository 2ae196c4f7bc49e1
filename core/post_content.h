// Content stream syntax as PDFium's content parser reads it, where the raw PDF layer's tokenizer would
// read it otherwise: the extent of an inline image, and the operators of a content stream.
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

// One operand of a content operator: a number, a name (decoded, without its slash), a string (its
// bytes) or an array of such; where it lies in the data.
struct ContentOperand {
    enum Kind { kNumber, kName, kString, kArray, kOther } kind = kOther;
    double number = 0;
    std::string text;
    std::vector<ContentOperand> items;
    size_t start = 0, end = 0;
};

// One operator of a content stream with the operands before it, read element by element as PDFium's
// content parser reads them; [start, end) holds the operands and the keyword, for BI the whole inline
// image up to past its EI.
struct ContentOp {
    std::string op;
    std::vector<ContentOperand> operands;
    size_t start = 0, end = 0;
};

// The operators of decoded content, in order (operands after the last operator are left out); false
// when where an inline image ends cannot be told for sure (see SkipInlineImage).
bool ReadContentOps(const std::vector<uint8_t>& content, std::vector<ContentOp>& ops, const RawPdf* raw,
                    const ColourSpaceLookup& lookup);

// How content whose operators are `ops` leaves the nesting of q and Q where it ends: `unclosed`, the q it leaves
// open; `unmatched`, the Q it has with no q to restore, which readers pass over.
void SaveNesting(const std::vector<ContentOp>& ops, int& unclosed, int& unmatched);

}  // namespace post
