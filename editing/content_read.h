// Reading what a page's content draws, as PDFium's content parser makes page objects: the operators read into
// the objects they draw, with the graphics state each is drawn in, and matched to the objects PDFium lists. Shared
// by the writing of content edits (content_edit.cpp) and the paint state (content_paint.cpp).
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>
#include "core/post.h"
#include "core/post_content.h"
#include "editing/content_edit.h"

namespace content {

using Bytes = std::vector<uint8_t>;
using post::ContentOp;
using post::ContentOperand;

constexpr int kText = 1, kPath = 2, kImage = 3, kShading = 4, kForm = 5;
constexpr int kImageOrForm = -1;  // an XObject whose kind the resources do not tell

struct Mx {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// x, then y.
Mx Mul(const Mx& x, const Mx& y);
bool Invert(const Mx& m, Mx& out);
void Apply(const Mx& m, double x, double y, double& ox, double& oy);
bool Near(double x, double y);
// A number as content writes it: six decimals at most, no trailing zeros.
std::string Num(double v);
std::string MatrixText(const Mx& m);

// The graphics state parts that tell how objects are placed, and the operators that set how they are painted: for
// fill and stroke the last colour operator and the colour space operator (cs, CS) its colour belongs to, the gs
// operators in force (the last of each name), and the last operator of each part of the line style; -1 for none.
struct GState {
  Mx ctm;
  bool font = false;
  double size = 0, scale = 1, rise = 0, leading = 0;
  int mode = 0;
  int fill = -1, fillSpace = -1, stroke = -1, strokeSpace = -1;
  std::vector<int> extStates;
  int width = -1, cap = -1, join = -1, miter = -1, dash = -1;
  double lineWidth = 1;  // as w or an ExtGState's /LW set it last
};

// A q ... Q group that sets a clip an object is drawn under: its q and Q operators and the CTM at its q; first is
// -1 when the clip cannot be taken along with the object (set outside any group, in a group left open, or in a
// group that begins or ends within a text object).
struct ClipGroup {
  int first = -1, last = -1;
  Mx ctm;
};

// An object the content draws (or may draw), with the operators that draw it and what PDFium should report.
struct Draw {
  int type = 0;
  bool sure = true;
  std::vector<int> ops;
  Mx expect;  // text: the scaled text matrix times the CTM (position aside); other objects: the CTM
  GState state;
  Mx tm, tlm;       // text: the text and line matrices (the text matrix without glyph advances)
  double kern = 0;  // TJ: the adjustment before its first string
  bool clip = false;
  std::vector<ClipGroup> clips;  // the groups of the clips it is drawn under, outermost first
};

const ContentOperand* Operand(const ContentOp& op, size_t fromEnd);
// Whether a show operator draws (PDFium makes a text object of it), and its adjustment before the first string.
bool Shows(const ContentOp& op, double& kern);
bool IsShow(const std::string& op);
// Operators after which the text position no longer follows from the glyphs shown before.
bool BreaksLine(const std::string& op);
std::string Slice(const Bytes& d, size_t s, size_t e);
// The value of resource `name` (without the slash) of `category` ("/ExtGState") in the resources dictionary.
std::string ResourceEntry(const post::RawPdf& raw, const std::string& resources, const char* category,
                          const std::string& name);

// Bytes start..end of the joined content, to be replaced by `text`.
struct Edit {
  size_t start, end;
  std::string text;
};

// A page's content as the editor reads it: its streams joined, their operators, the objects they draw and the
// draw of each object PDFium lists.
struct PageRead {
  std::string contents;  // the page's /Contents value
  std::string resources;
  std::vector<int> streams;
  bool array = false;
  Bytes content;
  std::vector<size_t> starts, ends;
  std::vector<ContentOp> ops;
  std::vector<Draw> draws;
  std::vector<int> drawOf;
  std::map<int, Mx> masks;  // the CTM at each gs operator whose ExtGState sets a soft mask, by operator
};

// Reads page object `page` of `raw`; false when its content cannot be read or its objects `objs` cannot be matched
// to their operators for sure.
bool ReadPage(const post::RawPdf& raw, int page, const std::vector<PageObjInfo>& objs, PageRead& r);

}  // namespace content
