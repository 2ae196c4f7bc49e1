// How the page's content paints an object, and the edits that paint objects another way: a way of painting read
// from the operators in force where an object is drawn, and written before objects to be painted so.
#pragma once
#include <map>
#include <string>
#include <vector>
#include "core/paint_state.h"
#include "editing/content_read.h"

namespace content {

// `paint` set from whatever state the content leaves in force: first the plain state (an ExtGState of the values
// a page begins with, for stroking also its line style), then the operators of `paint`. Of paint read from content
// written so, the plain state and the ExtGStates set before it are left out: they are not how it is painted.
PaintState FromPlainState(PaintState paint);
// The edits that paint the recoloured objects of `change` as `change.paint` (from FromPlainState, its ExtGStates
// placed) tells in place of their own way; false when what they paint over cannot be set again after them.
bool RecolourEdits(const PageRead& r, const ContentChange& change, std::vector<Edit>& edits);
// Where the ExtGStates of `paint` go in the page's resources, and the numbers of the objects that come in anew.
std::map<int, int> PlaceExtGStates(const post::RawPdf& raw, const std::string& resources, PaintState& paint);

}  // namespace content
