// Changing what one page's content streams draw without writing the rest again: the operators that drew
// some of the page's objects are taken out (or wrapped in a new transformation) and every other operator
// stays as it was. The page's objects, as PDFium lists them, are matched to the operators that drew them.
#pragma once
#include <string>
#include <vector>
#include "core/paint_state.h"
#include "core/post.h"

// One object of the page as PDFium lists it: its type (FPDF_PAGEOBJ_*), its matrix, and for text the font size
// and render mode.
struct PageObjInfo {
  int type = 0;
  double m[6] = {1, 0, 0, 1, 0, 0};
  double fontSize = 0;
  int renderMode = 0;
};

// What to do to the page: the places (in PDFium's object list) of the objects to take out, of those to move by
// `move` (page space, applied after the object's own matrix), and of those to paint as `paint` tells (as PaintOf
// gives it) instead of their own way: its operators set before each, paths stroked as its text render mode
// tells, its ExtGStates put back into the page's resources. A moved object takes along a clip set in a q ... Q
// group that draws only moved objects; a clip it shares with what stays stays where it is.
struct ContentChange {
  std::vector<int> remove;
  std::vector<int> moved;
  double move[6] = {1, 0, 0, 1, 0, 0};
  std::vector<int> recoloured;
  PaintState paint;
};

// Changes the content of page object `page` (object number) of `raw` as asked; `objs` lists the page's objects.
// False, with the document unchanged, when the operators of an object cannot be told for sure or the change
// cannot be written without moving something else.
bool EditPageContent(post::RawPdf& raw, int page, const std::vector<PageObjInfo>& objs, const ContentChange& change);
// How object `place` is painted, as the page's content sets it: the gs operators in force ("/GS1 gs"), with the
// values the page's resources give their names; the fill and the stroke colour with the colour space operator each
// belongs to ("/CS0 cs 1 scn 0 0 0 1 K"), for a colour the content never sets DeviceGray's initial black ("0 g",
// "0 G"); for text stroked (render mode 1 or 2) the line style and the line width in page units. False when the
// page's objects cannot be matched to their operators for sure.
bool PaintOf(const post::RawPdf& raw, int page, const std::vector<PageObjInfo>& objs, int place, PaintState& paint);
// Puts the soft masks of `paint`, set under matrices of page space as PaintOf gives them, into the space that `m`
// (a, b, c, d, e, f) maps onto the page: the space of the path that is painted with them.
void PaintMasksInto(PaintState& paint, const double m[6]);
