// How a line of existing text was painted, in the words of the page's content, so that text put in its place is
// painted the same way.
#pragma once
#include <array>
#include <string>
#include <utility>
#include <vector>
#include "core/post.h"

struct PaintState {
  // The operators that set the graphics state, as the content has them: the ExtGStates in force, the line style
  // where the text was stroked, the fill and the stroke colour, and then the line width, in page units.
  std::string ops;
  // The text render mode it was drawn in: 0 fill, 1 stroke, 2 fill and stroke.
  int mode = 0;
  // Where it was stroked, the line width in page units; else 0.
  double lineWidth = 0;
  // The ExtGStates `ops` sets, each by its resource name (without the slash) with its value in the page's resources.
  std::vector<std::pair<std::string, std::string>> extGStates;
  // The objects those values refer to, directly or through others, by their numbers in the document PaintOf read:
  // a save drops what nothing refers to any more, so they are put back from here where they went.
  std::vector<std::pair<int, post::Obj>> objects;
  // Of those that set a soft mask, by name, the matrix under which `ops` sets it on the path of glyph outlines, in
  // the path's space (PaintOf gives the CTM, page space, under which the line's content set it).
  std::vector<std::pair<std::string, std::array<double, 6>>> masks;
  bool empty() const { return ops.empty(); }
};
