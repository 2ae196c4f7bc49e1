// Organise mode: the page grid, its selection and dragging, and moving pages in place.
#include "operations/organize.h"
#include <algorithm>
#include <fpdf_edit.h>
#include "core/app.h"
#include "core/page_copy.h"
#include "core/undo.h"
#include "core/wait_cursor.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/theme.h"
#include "ui/translations.h"

using ui::Dp;

// Lays the pages out as a wrapped grid of equal cells, turns presses into a set of selected pages
// and moves that set to a new place. OrgLayout works the geometry out afresh on each call, and
// OrgHit reads it to find the page under a point for OrgDown. The selection, its anchor and the
// scroll offset live in the current tab. OrgMoveTo turns the selection into a full page order, and
// Reorder applies it with a snapshot to fall back on.
FPDF_BOOL (*g_movePages)(FPDF_DOCUMENT, const int*, unsigned long, int) = FPDF_MovePages;

namespace {
int PageCount() {
  App* a = g_tab;
  return a->pdf.doc ? FPDF_GetPageCount(a->pdf.doc) : 0;
}

int RowTop() { return App::rcView.top + Dp(10); }

void FreeOrgCache(App* a) {
  for (auto& [page, bmp] : a->orgCache)
    if (bmp) DeleteObject(bmp);
  a->orgCache.clear();
}

// The high bit of GetKeyState means the key is down; the low bit is only the toggle state.
bool Held(int key) { return (GetKeyState(key) & 0x8000) != 0; }
}  // namespace

void SetOrganize(bool on) {
  App* a = g_tab;
  if (on) {
    if (!a->pdf.doc) return;
    if (a->ReadOnly()) {
      Toast(ReadOnlyText());
      return;
    }
  }
  if (App::orgW <= 0) App::orgW = Dp(150);
  EndTextEdit(true);
  a->organize = on;
  App::tool = Tool::Select;
  a->boxSel = false;
  a->selAdded = -1;
  a->selPage = -1;
  App::drag = DragMode::None;
  if (on) {
    int page = a->curPage;
    a->selPages = {page};
    a->orgAnchor = page;
    OrgGrid g = OrgLayout();
    // Puts the current page's row about a third of the way down the view: page 9 in 4 columns is
    // row 2, so with 200-pixel cells and a 600-pixel view the offset is 400 - 200 = 200.
    a->orgScroll = (page / g.cols) * g.cellH - (App::rcView.bottom - App::rcView.top) / 3;
  } else {
    FreeOrgCache(a);
  }
  Layout();
  UpdatePages(true);
  Layout();
  Repaint();
}

// All cells share the height of the tallest page in proportion, held between 0.5 and 1.8 times the
// width, so one very long page cannot stretch every row.
OrgGrid OrgLayout() {
  App* a = g_tab;
  int n = PageCount();
  double ratio = 0.5;
  size_t known = std::min(a->pageWPt.size(), a->pageHPt.size());
  for (int i = 0; i < n && (size_t)i < known; ++i)
    if (a->pageWPt[i] > 0) ratio = std::max(ratio, a->pageHPt[i] / a->pageWPt[i]);
  ratio = std::min(ratio, 1.8);
  OrgGrid g;
  g.thumbW = App::orgW;
  g.thumbH = (int)(App::orgW * ratio);
  g.cellW = g.thumbW + Dp(30);
  g.cellH = g.thumbH + Dp(46);
  int avail = (App::rcView.right - App::rcView.left) - Dp(14);
  g.cols = g.cellW > 0 ? (avail - Dp(16)) / g.cellW : 1;
  if (g.cols < 1) g.cols = 1;
  g.left = App::rcView.left + std::max(Dp(8), (avail - g.cols * g.cellW) / 2);
  // Rounds up to whole rows: 10 pages in 4 columns take (10 + 3) / 4 = 3.
  g.totalH = (n + g.cols - 1) / g.cols * g.cellH + Dp(20);
  return g;
}

int OrgHit(POINT pt) {
  OrgGrid g = OrgLayout();
  if (g.cellW <= 0 || g.cellH <= 0) return -1;
  int col = (int)(pt.x - g.left) / g.cellW;
  int row = (int)(pt.y - RowTop() + g_tab->orgScroll) / g.cellH;
  // The division truncates toward zero, so a point just left of the grid also gives column 0 and
  // needs its own test.
  if (pt.x < g.left || col >= g.cols || row < 0) return -1;
  int page = row * g.cols + col;
  return page < PageCount() ? page : -1;
}

void OrgDown(POINT pt) {
  App* a = g_tab;
  int page = OrgHit(pt);
  bool ctrl = Held(VK_CONTROL), shift = Held(VK_SHIFT);
  App::dragStart = App::dragNow = pt;
  a->orgDragging = false;
  a->orgDrop = -1;
  a->orgPressed = -1;
  if (page < 0) {
    if (!ctrl && !shift) a->selPages.clear();
    Repaint();
    return;
  }
  // The anchor stays put here, so a further Shift press spans a new range from the same page.
  if (shift && a->orgAnchor >= 0) {
    a->selPages.clear();
    for (int i = std::min(page, a->orgAnchor); i <= std::max(page, a->orgAnchor); ++i) a->selPages.insert(i);
  } else if (ctrl) {
    if (!a->selPages.erase(page)) a->selPages.insert(page);
    a->orgAnchor = page;
  } else if (a->selPages.count(page)) {
    a->orgPressed = page;  // a drag moves every selected page; a release keeps only this one
  } else {
    a->selPages = {page};
    a->orgAnchor = page;
  }
  a->curPage = page;
  // A Ctrl press that has just deselected the page starts no drag.
  if (a->selPages.count(page)) App::drag = DragMode::OrgDrag;
  Layout();
  Repaint();
}

std::vector<int> OrgSelected() {
  App* a = g_tab;
  std::vector<int> sel;
  int n = PageCount();
  for (int p : a->selPages)
    if (p >= 0 && p < n) sel.push_back(p);
  return sel;
}

void OrgMoveTo(int at) {
  App* a = g_tab;
  int n = PageCount();
  std::vector<int> sel = OrgSelected();
  if (!a->pdf.doc || n <= 0 || sel.empty()) return;
  std::vector<int> rest;
  for (int i = 0; i < n; ++i)
    if (!a->selPages.count(i)) rest.push_back(i);
  // `at` is an old index, so only the unselected pages before it count. With 6 pages, 1 and 4
  // selected and `at` 3, the rest is 0 2 3 5, c is 2 and the order becomes 0 2 1 4 3 5.
  int c = (int)std::count_if(rest.begin(), rest.end(), [at](int p) { return p < at; });
  std::vector<int> order(rest.begin(), rest.begin() + c);
  order.insert(order.end(), sel.begin(), sel.end());
  order.insert(order.end(), rest.begin() + c, rest.end());
  bool identity = true;
  for (int i = 0; i < n; ++i) identity = identity && order[i] == i;
  // A drop that changes nothing must not cost an undo step.
  if (identity) return;
  WaitCursor wait;
  Reorder(order);
  a->selPages.clear();
  for (int i = c; i < c + (int)sel.size(); ++i) a->selPages.insert(i);
  a->orgAnchor = c;
  a->curPage = c;
}

// Pages move in place, so the outline, form fields, document information and security stay; each page
// keeps its label.
bool Reorder(const std::vector<int>& order) {
  App* a = g_tab;
  if (!a->pdf.doc || order.empty() || (int)order.size() != PageCount()) return false;
  DocSnap snap;
  if (!TakeDocSnap(snap)) {
    Error(T(L"ย้ายหน้าไม่สำเร็จ"));
    return false;
  }
  KeepDocSnap(std::move(snap));
  a->pdf.ClosePages();
  LabelTrail labels(a->pdf.doc);
  labels.Reordered(order);
  bool moved = g_movePages(a->pdf.doc, order.data(), (unsigned long)order.size(), 0);
  if (moved && SettleCopiedTab(&labels, false)) {
    DocChanged(true);
    SetDirty(true);
    return true;
  }
  // A failed move may have moved some pages already: go back to the snapshot just taken. Labels that
  // could not be written have said why.
  DocSnap before = std::move(a->docUndo.back());
  a->docUndo.pop_back();
  // Points into `before`, which must therefore stay in place until Load returns.
  const char* pw = before.password.empty() ? nullptr : before.password.c_str();
  bool loaded = a->pdf.Load(std::move(before.bytes), pw, DestroyUndoObjects);
  if (loaded) {
    a->openPassword = before.password;
  } else {
    a->docUndo.push_back(std::move(before));  // still there for Undo
  }
  DocChanged(true);
  // Only after a successful load does `before` still hold its contents; otherwise it has gone back
  // to the undo list.
  if (loaded) RestoreNoteSteps(before);
  if (!moved) Error(T(L"ย้ายหน้าไม่สำเร็จ"));
  return false;
}
