// How the page's content paints an object, and the edits that paint objects another way: a way of painting read
// from the operators in force where an object is drawn, and written before objects to be painted so.
#pragma once
#include <map>
#include <string>
#include <vector>
#include "core/paint_state.h"
#include "editing/content_read.h"

namespace content {

// The edits that paint the recoloured objects of `change` as `change.paint` tells in place of their own way
// (`starts`: where each content stream begins in the joined content).
void RecolourEdits(const std::vector<ContentOp>& ops, const std::vector<Draw>& draws, const std::vector<int>& drawOf,
                   const std::vector<size_t>& starts, const ContentChange& change, std::vector<Edit>& edits);
// Where the ExtGStates of `paint` go in the page's resources, and the numbers of the objects that come in anew.
std::map<int, int> PlaceExtGStates(const post::RawPdf& raw, const std::string& resources, PaintState& paint);

}  // namespace content
