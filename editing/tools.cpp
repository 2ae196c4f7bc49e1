// The page tools: tool choice, ink strokes, moving and resizing added groups, marked rectangles.
#include "editing/tools.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fpdf_edit.h>
#include <fpdf_formfill.h>
#include "core/app.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "editing/links.h"
#include "editing/objects.h"
#include "editing/removal.h"
#include "shell/view.h"
#include "ui/theme.h"

// Finishes the mouse gestures of the page tools: view points go through DevToPage into page
// coordinates and come out as stroked paths, transformed objects or marked rectangles. The gesture
// is read from shared state, partly in the tab g_tab and partly in App's statics such as dragStart
// and dragRect. Where objects are transformed here, the undo operation is built and pushed first,
// because it must hold the matrices from before the change.
const COLORREF PALETTE[6] = {RGB(26, 26, 26), RGB(29, 78, 216), RGB(220, 38, 38),
                             RGB(22, 163, 74), RGB(234, 179, 8), RGB(219, 39, 119)};

// Resets what the old tool left behind: form focus, the box selection and the selection indices,
// where -1 stands for none. Organize mode survives only a switch to Tool::Select.
void SetTool(Tool t) {
  App* a = g_tab;
  if (a->formFocus) {
    if (a->pdf.form) FORM_ForceToKillFocus(a->pdf.form);
    a->formFocus = false;
  }
  if (t != Tool::Select) a->organize = false;
  App::tool = t;
  a->boxSel = false;
  a->selAdded = -1;
  a->selPage = a->selStart = a->selEnd = -1;
  Layout();
  UpdatePages(true);
  Layout();
  Repaint();
}

// An empty or inverted page rectangle yields its left or top edge: std::max keeps the upper bound
// from falling below the lower, a case std::clamp leaves undefined.
POINT ClampToPage(int page, POINT pt) {
  RECT r = PageRect(page);
  return {std::clamp(pt.x, r.left, std::max(r.left, r.right)), std::clamp(pt.y, r.top, std::max(r.top, r.bottom))};
}

void FinishInk() {
  App* a = g_tab;
  int page = a->inkPage;
  if (page < 0 || a->inkPts.empty()) return;
  FPDF_PAGEOBJECT path = nullptr;
  for (size_t i = 0; i < a->inkPts.size(); ++i) {
    double x = 0, y = 0;
    DevToPage(page, a->inkPts[i], x, y);
    if (i == 0) {
      path = FPDFPageObj_CreateNewPath((float)x, (float)y);
      if (!path) break;
      // A click without movement leaves one point; a segment 0.1 long gives the stroke a length,
      // and the round caps turn it into a dot.
      if (a->inkPts.size() == 1) FPDFPath_LineTo(path, (float)(x + 0.1), (float)y);
    } else {
      FPDFPath_LineTo(path, (float)x, (float)y);
    }
  }
  if (path) {
    // The double remainder also brings a negative index into 0 to 5: -1 % 6 is -1, plus 6 is 5.
    COLORREF c = PALETTE[((App::colorIdx % 6) + 6) % 6];
    FPDFPageObj_SetStrokeColor(path, GetRValue(c), GetGValue(c), GetBValue(c), 255);
    FPDFPageObj_SetStrokeWidth(path, (float)App::thick);
    FPDFPageObj_SetLineCap(path, FPDF_LINECAP_ROUND);
    FPDFPageObj_SetLineJoin(path, FPDF_LINEJOIN_ROUND);
    FPDFPath_SetDrawMode(path, FPDF_FILLMODE_NONE, true);
    AddObj(page, path, a->nextGroup++);
  }
  a->inkPts.clear();
  a->inkPage = -1;
  PageChanged(page);
  Layout();
}

namespace {

// A kind 1 operation that keeps each object's matrix and text fields from before the change.
UndoOp TransformOp(int group, int page, int step) {
  // Call it before the objects are transformed. before[i] is the matrix of added[i], identity if
  // it cannot be read; the caller still has to fill in op.m, the inverse of its change.
  App* a = g_tab;
  UndoOp op;
  op.kind = 1;
  op.seq = step;
  op.group = group;
  op.page = page;
  for (const Added& r : a->added) {
    if (r.group != group || r.page != page) continue;
    FS_MATRIX m{1, 0, 0, 1, 0, 0};
    FPDFPageObj_GetMatrix(r.obj, &m);
    op.added.push_back(r);
    op.before.push_back(m);
  }
  return op;
}

}  // namespace

void FinishTransform(int mode, POINT pt) {
  App* a = g_tab;
  if (a->selAdded < 0 || a->selAdded >= (int)a->added.size()) {
    Repaint();
    return;
  }
  int g = a->added[a->selAdded].group, p = a->added[a->selAdded].page;
  RECT r = SelRect();
  // A nonzero liftSeq is reused, so that this change carries the step number already set there
  // instead of opening a new step.
  int step = App::liftSeq ? App::liftSeq : NewUndoStep();
  // Text put in place of existing text is painted again as that text was, at its new place or size.
  PaintState paint = GroupPaint(g, p);
  // Runs after the transform. If recolouring has left nothing selected, the first object of the
  // same group on the same page is selected again.
  auto recolour = [&]() {
    if (paint.empty() || !RecolourGroup(p, g, paint)) return;
    for (size_t i = 0; i < a->added.size() && a->selAdded < 0; ++i)
      if (a->added[i].group == g && a->added[i].page == p) a->selAdded = (int)i;
  };
  if (mode == DragMode::Move) {
    double ax = 0, ay = 0, bx = 0, by = 0;
    DevToPage(p, App::dragStart, ax, ay);
    DevToPage(p, pt, bx, by);
    double dx = bx - ax, dy = by - ay;
    if (std::fabs(dx) + std::fabs(dy) > 0.5 && AdoptedGroup(g)) {
      const double m[6] = {1, 0, 0, 1, dx, dy};
      MoveExisting(p, g, m);
    } else if (std::fabs(dx) + std::fabs(dy) > 0.5) {
      if (!paint.empty()) SnapshotBeforeRecolour(step);
      UndoOp op = TransformOp(g, p, step);
      // The operation stores the way back: a move by (30, -10) is kept as (-30, 10).
      op.m[4] = -dx;
      op.m[5] = -dy;
      PushObjectStep(std::move(op));
      for (const Added& o : a->added)
        if (o.group == g && o.page == p) FPDFPageObj_Transform(o.obj, 1, 0, 0, 1, dx, dy);
      PageChanged(p);
      recolour();
    }
  } else {
    int w = r.right - r.left;
    if (w < 2) w = 1;
    // The drag rectangle is truncated to whole pixels: keep the floor the pointer handler applies.
    double s = std::max((double)(App::dragRect.right - App::dragRect.left) / w, 0.05);
    double ax = 0, ay = 0;
    DevToPage(p, {r.left, r.top}, ax, ay);
    if (std::fabs(s - 1) > 0.01 && AdoptedGroup(g)) {
      const double m[6] = {s, 0, 0, s, ax * (1 - s), ay * (1 - s)};
      MoveExisting(p, g, m);
    } else if (std::fabs(s - 1) > 0.01) {
      if (!paint.empty()) SnapshotBeforeRecolour(step);
      UndoOp op = TransformOp(g, p, step);
      double inv = 1 / s;
      op.m[0] = op.m[3] = inv;
      // Scaling about (ax, ay) needs the offset ax * (1 - s): with s = 2 and ax = 100, x = 150
      // goes to 200 and 100 stays. The inverse, 0.5 with offset 50, takes 200 back to 150.
      op.m[4] = ax * (1 - inv);
      op.m[5] = ay * (1 - inv);
      PushObjectStep(std::move(op));
      for (Added& o : a->added) {
        if (o.group != g || o.page != p) continue;
        FPDFPageObj_Transform(o.obj, s, 0, 0, s, ax * (1 - s), ay * (1 - s));
        // The text fields must keep pace with the scaled outline. Their old values are already in
        // the undo operation, which copied the records.
        if (o.isText) {
          o.fontSize *= s;
          o.width *= s;
          o.dx *= s;
          o.dy *= s;
        }
      }
      PageChanged(p);
      recolour();
    }
  }
  Repaint();
}

void FinishRect(POINT pt) {
  App* a = g_tab;
  int page = App::rectPage;
  if (page < 0 || !a->pdf.doc || page >= FPDF_GetPageCount(a->pdf.doc)) return;
  POINT p1 = ClampToPage(page, App::dragStart), p2 = ClampToPage(page, pt);
  if (std::abs(p1.x - p2.x) < ui::Dp(4) || std::abs(p1.y - p2.y) < ui::Dp(4)) {
    Repaint();
    return;
  }
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  DevToPage(page, p1, x1, y1);
  DevToPage(page, p2, x2, y2);
  // The drag may run in any direction, so the corners are sorted into left, right, bottom and top
  // only once they are in page coordinates.
  double l = std::min(x1, x2), r = std::max(x1, x2), b = std::min(y1, y2), t = std::max(y1, y2);
  if (App::tool == Tool::Redact) {
    a->redactMarks.push_back({page, l, b, r, t});
    Layout();
    Repaint();
  } else if (App::tool == Tool::Link) {
    CreateLinkAt(page, l, b, r, t);
  }
}
