// Page geometry of the view: page sizes, zoom, placement in every view mode, scrolling and conversions.
#include "shell/view.h"
#include "core/app.h"
#include "core/phase_log.h"
#include "editing/editing.h"
#include "shell/settings.h"
#include "ui/theme.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace {
// Turns page sizes in points into pixel positions and keeps scroll position, current page and zoom
// consistent with them. UpdatePages rebuilds the per-page vectors in the current App; PageRect,
// the coordinate conversions and the navigation functions then read them, so it has to run after
// the page count, zoom, view mode or view size changes. SyncScroll is the step after a change of
// scroll position: it limits the offsets, feeds the scroll bars and, in continuous mode, picks the
// current page again. Layout calls surround these updates so that the window's controls follow.
int PageCount() { return g_tab->pdf.doc ? FPDF_GetPageCount(g_tab->pdf.doc) : 0; }

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Page sides in points are kept within [1, kMaxSidePt] (a side that is not a number counts as 1), so pixel
// sizes at any zoom fit an int; the laid-out height is summed in 64 bits and kept below kMaxContent.
constexpr double kMaxSidePt = 100000;
constexpr int64_t kMaxContent = 1 << 30;

double SaneSide(double v) { return v >= 1 ? std::min(v, kMaxSidePt) : 1; }

// Rounds to the nearest pixel. The upper limit applies before the cast, since converting a double
// beyond the int range is undefined, and the minimum of 1 keeps later divisions by a page height
// valid.
int Pixels(double zoom, double pt) { return std::max(1, (int)std::min(zoom * pt + 0.5, 2.0e9)); }

// A page in the left column of a two-column row.
bool LeftColumn(int page) { return App::cover ? (page % 2) == 1 : (page % 2) == 0; }

// Reads the zoom that UpdatePages settled on, so it must run after it.
void StoreZoomSetting() {
  g_zoomMode = g_tab->zoomMode;
  g_zoomPct = ClampInt((int)(ZoomPercent(g_tab->zoom) + 0.5), 10, 800);
}
}  // namespace

// At 96 dpi a scale of 96 / 72 gives 100.
double ZoomPercent(double scale) { return scale * 72 / ui::g_dpi * 100; }

int RowOf(int page) {
  if (App::cols != 2) return page;
  // With a cover, page 0 has row 0 to itself and pages 1 and 2 share row 1. Without one, pages 0
  // and 1 share row 0.
  return App::cover ? (page + 1) / 2 : page / 2;
}

int FirstOfRow(int row) {
  if (App::cols != 2) return row;
  // The inverse of RowOf: row 2 with a cover starts at page 3.
  if (App::cover) return row == 0 ? 0 : 2 * row - 1;
  return 2 * row;
}

void UpdatePages(bool keepPos) {
  App* a = g_tab;
  int n = PageCount();
  int cur = a->curPage;
  double frac = 0;
  // Remembers the scroll position as a fraction of the current page before the old geometry is
  // overwritten. Page top 1000, height 800 and scroll 1200 give 0.25; if the page then moves to
  // 2000 with height 1600, the view goes to 2400.
  if (keepPos && cur >= 0 && cur < (int)a->pageY.size() && cur < (int)a->pageH.size() && a->pageH[cur] > 0)
    frac = (double)(a->scrollY - a->pageY[cur]) / a->pageH[cur];
  int viewW = App::rcView.right - App::rcView.left, viewH = App::rcView.bottom - App::rcView.top;
  int marginX = App::fullscreen ? 0 : ui::Dp(16), marginY = App::fullscreen ? 0 : ui::Dp(12);
  int gap = ui::Dp(4);
  bool two = App::cols == 2;

  // Sizes are read again only when marked as changed or when the count differs. A rotation keeps
  // the count, so it depends on pagesChanged.
  if (a->pagesChanged || n != (int)a->pageWPt.size()) {
    a->pageWPt.assign(n, 595);
    a->pageHPt.assign(n, 842);
    for (int i = 0; i < n; ++i) {
      a->pdf.PageSize(i, a->pageWPt[i], a->pageHPt[i]);
      a->pageWPt[i] = SaneSide(a->pageWPt[i]);
      a->pageHPt[i] = SaneSide(a->pageHPt[i]);
    }
    a->pagesChanged = false;
  }
  double maxWpt = 1;
  for (double w : a->pageWPt) maxWpt = std::max(maxWpt, w);
  int curClamped = n > 0 ? ClampInt(cur, 0, n - 1) : 0;
  int curRow = RowOf(curClamped);
  a->curPage = curClamped;

  if (n > 0) {
    int avail = App::fullscreen ? viewW : viewW - ui::Dp(120);
    if (two) avail = (avail - gap) / 2;
    double z = a->zoom;
    // Mode 0 fits the widest page of the document to the width, mode 1 fits the whole current row,
    // and other modes keep the stored zoom. In two columns avail is already the width of one
    // column, so rowW is the wider page and not the sum.
    if (a->zoomMode == 0) {
      z = avail / maxWpt;
    } else if (a->zoomMode == 1) {
      double rowW = 1, rowH = 1;
      for (int i = FirstOfRow(curRow); i < n && RowOf(i) == curRow; ++i) {
        rowW = std::max(rowW, a->pageWPt[i]);
        rowH = std::max(rowH, a->pageHPt[i]);
      }
      z = std::min((viewH - 2 * marginY) / rowH, avail / rowW);
    }
    a->zoom = std::clamp(z, 0.1, 12.0);
  }

  a->pageY.assign(n, 0);
  a->pageX.assign(n, 0);
  a->pageW.assign(n, 0);
  a->pageH.assign(n, 0);
  a->pageShown.assign(n, 1);
  int maxW = 1;
  int64_t total = marginY;
  // The second pass runs only when the first finds the pages too tall, and measures them again at
  // the reduced zoom.
  for (int pass = 0; pass < 2; ++pass) {
    maxW = 1;
    total = marginY;
    for (int i = 0; i < n; ++i) {
      a->pageW[i] = Pixels(a->zoom, a->pageWPt[i]);
      a->pageH[i] = Pixels(a->zoom, a->pageHPt[i]);
      if (!App::continuous) a->pageShown[i] = RowOf(i) == curRow;
      if (a->pageShown[i]) maxW = std::max(maxW, a->pageW[i]);
    }
    for (int first = 0, last = 0; first < n; first = last) {
      int rowH = 0;
      for (last = first; last < n && RowOf(last) == RowOf(first); ++last) rowH = std::max(rowH, a->pageH[last]);
      if (a->pageShown[first]) total += (int64_t)rowH + marginY;
    }
    if (total <= kMaxContent) break;
    // Too tall to address in pixels: a smaller scale keeps every page reachable.
    a->zoom *= (double)kMaxContent / (double)total / 2;
  }
  a->contentW = 2 * marginX + (two ? 2 * maxW + gap : maxW);

  int64_t y = marginY;
  for (int first = 0; first < n;) {
    int row = RowOf(first), last = first;
    int rowH = 0;
    while (last < n && RowOf(last) == row) rowH = std::max(rowH, a->pageH[last++]);
    if (a->pageShown[first]) {
      // Outside continuous mode a single row is shown, centred in the view unless it is too tall,
      // when it starts at the margin.
      if (!App::continuous) y = std::max<int64_t>(marginY, (viewH - rowH) / 2);
      for (int i = first; i < last; ++i) {
        a->pageY[i] = (int)std::min<int64_t>(y + (rowH - a->pageH[i]) / 2, INT_MAX);
        // A single column centres each page. Two columns push the left page against the gap and
        // start the right one just after it, so pages of unequal width still meet in the middle.
        if (!two) a->pageX[i] = marginX + (maxW - a->pageW[i]) / 2;
        else if (LeftColumn(i)) a->pageX[i] = marginX + maxW - a->pageW[i];
        else a->pageX[i] = marginX + maxW + gap;
      }
      y += rowH + marginY;
    }
    first = last;
  }
  a->contentH = (int)std::min<int64_t>(y, INT_MAX);

  int sy = a->scrollY;
  // Rounded, not truncated: truncation moved the view by a pixel at every relayout.
  if (keepPos && cur >= 0 && cur < n && App::continuous) sy = (int)std::lround(frac * a->pageH[cur]) + a->pageY[cur];
  // Content smaller than the view gives an upper limit of 0, so no scrolling is possible.
  a->scrollY = ClampInt(sy, 0, std::max(0, a->contentH - viewH));
  a->scrollX = ClampInt(a->scrollX, 0, std::max(0, a->contentW - viewW));

  int tw = ui::Dp(120);
  int64_t ty = ui::Dp(10);
  a->thumbY.assign(n, 0);
  a->thumbH.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    int h = std::max(8, (int)(a->pageHPt[i] * tw / a->pageWPt[i]));
    // Stopping at half of INT_MAX leaves headroom for GoPage, which adds the thumbnail's height to
    // this position.
    a->thumbY[i] = (int)std::min<int64_t>(ty, INT_MAX / 2);
    a->thumbH[i] = h;
    ty += h + ui::Dp(26);
  }
  a->sideH = (int)std::min<int64_t>(ty, INT_MAX / 2);
  StyleTextEdit();
}

// The pages are closed and marked before UpdatePages, which would otherwise keep the old sizes
// when the count is unchanged. The second Layout runs with the new sizes and zoom.
void DocChanged(bool keepPos, const char* phase) {
  g_tab->pdf.ClosePages();
  g_tab->pagesChanged = true;
  ClearCache(-1);
  ResetEditState();
  Layout();
  UpdatePages(keepPos);
  if (phase) PhaseMark(phase);
  Layout();
  Repaint();
}

// Drops the cached data of this one page and leaves the geometry alone. A change to a page's size
// or to the page order needs DocChanged.
void PageChanged(int page) {
  App* a = g_tab;
  a->pdf.Commit(page);
  ClearCache(page);
  a->objBoxes.erase(page);
  a->noteBoxes.erase(page);
  SetDirty(true);
  Repaint();
}

void GoPage(int page) {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  int n = PageCount();
  if (n <= 0) return;
  // The vectors can lag behind a changed page count, and indexing them with the new count would
  // run past their end.
  if ((int)a->pageY.size() != n) UpdatePages(true);
  page = ClampInt(page, 0, n - 1);
  a->curPage = page;
  if (App::continuous) {
    // Leaves a small strip above the page. SyncScroll then limits the offset and picks curPage
    // again from it, so near the end of the document the current page can differ from the one
    // asked for.
    a->scrollY = a->pageY[page] - ui::Dp(8);
    SyncScroll();
  } else {
    a->scrollY = 0;
    UpdatePages(false);
    Layout();
  }
  Repaint();
  if (App::sideMode == 0 && page < (int)a->thumbY.size()) {
    int sideHeight = App::rcSide.bottom - App::rcSide.top;
    int top = a->thumbY[page], bottom = top + a->thumbH[page];
    // The side list moves only when the thumbnail is not wholly visible, so it stays still while
    // stepping through visible ones.
    if (top < a->sideScroll || bottom > a->sideScroll + sideHeight) {
      a->sideScroll = a->thumbY[page] - ui::Dp(10);
      SyncScroll();
    }
  }
}

bool StepRow(int delta) {
  App* a = g_tab;
  if (!a->pdf.doc) return false;
  // With a cover, page 3 is in row (3 + 1) / 2 = 2; a delta of 1 leads to row 3, which starts at
  // page 5.
  int row = App::cols == 2 ? (a->curPage + (App::cover ? 1 : 0)) / 2 + delta : a->curPage + delta;
  if (row < 0) return false;
  int first = FirstOfRow(row);
  if (first >= PageCount()) return false;
  GoPage(first);
  return true;
}

bool NavBack() {
  App* a = g_tab;
  if (!a->pdf.doc || a->navBack.empty()) return false;
  auto [page, scroll] = a->navBack.back();
  a->navBack.pop_back();
  GoPage(page);
  // GoPage has moved to the top of the page, so the exact saved offset is put back afterwards.
  if (App::continuous) {
    a->scrollY = scroll;
    SyncScroll();
    Repaint();
  }
  return true;
}

void ScrollTo(int x, int y) {
  g_tab->scrollX = x;
  g_tab->scrollY = y;
  SyncScroll();
  Repaint();
}

void SyncScroll() {
  App* a = g_tab;
  int t = ui::Dp(12);
  const RECT& v = App::rcView;
  int viewW = v.right - v.left, viewH = v.bottom - v.top;
  a->scrollY = ClampInt(a->scrollY, 0, std::max(0, a->contentH - viewH));
  a->scrollX = ClampInt(a->scrollX, 0, std::max(0, a->contentW - viewW));

  App::sbV.vertical = true;
  // Both tracks stop short by the bar's thickness, which leaves the corner where they meet free.
  App::sbV.track = {v.right - t, v.top, v.right, v.bottom - t};
  App::sbV.total = a->contentH;
  App::sbV.page = viewH;
  App::sbV.pos = a->scrollY;
  App::sbH.vertical = false;
  App::sbH.track = {v.left, v.bottom - t, v.right - t, v.bottom};
  App::sbH.total = a->contentW;
  App::sbH.page = viewW;
  App::sbH.pos = a->scrollX;

  const RECT& s = App::rcSide;
  int sideHeight = s.bottom - s.top;
  a->sideScroll = ClampInt(a->sideScroll, 0, std::max(0, a->sideH - sideHeight));
  App::sbS.vertical = true;
  App::sbS.track = {s.right - t, s.top, s.right, s.bottom};
  App::sbS.total = a->sideH;
  App::sbS.page = sideHeight;
  App::sbS.pos = a->sideScroll;

  const RECT& p = App::rcPaneBody;
  int paneHeight = p.bottom - p.top;
  App::paneScroll = ClampInt(App::paneScroll, 0, std::max(0, App::paneH - paneHeight));
  App::sbP.vertical = true;
  App::sbP.track = {p.right - t, p.top, p.right, p.bottom};
  App::sbP.total = App::paneH;
  App::sbP.page = paneHeight;
  App::sbP.pos = App::paneScroll;

  int n = (int)a->pageY.size();
  // A view without height has no reading line; the current page stays.
  if (App::continuous && n > 0 && a->pdf.doc && viewH > 0) {
    // The reading line lies a third of the way down the view. Scroll 900 and height 600 put it at
    // 1100, and the page with the lowest top not below that line becomes current; of equal tops
    // the first page wins.
    int threshold = a->scrollY + viewH / 3;
    int best = 0;
    for (int i = 1; i < n; ++i)
      if (a->pageY[i] <= threshold && a->pageY[i] > a->pageY[best]) best = i;
    a->curPage = best;
  }
  PlaceTextEdit();

  int shown = a->pdf.doc ? a->curPage + 1 : 0;
  // The number is left alone while the page box has the focus, so scrolling does not overwrite
  // what is being typed.
  if (shown != App::shownPage && (!App::hPage || GetFocus() != App::hPage)) {
    App::shownPage = shown;
    // The page box is hidden unless it is being edited, and editing starts from the current page.
    if (App::hPage && App::pageEditing) SetWindowTextW(App::hPage, shown ? std::to_wstring(shown).c_str() : L"");
  }
}

RECT PageRect(int page) {
  App* a = g_tab;
  if (page < 0 || page >= (int)a->pageShown.size() || !a->pageShown[page]) return {-32000, -32000, -32000, -32000};
  int viewW = App::rcView.right - App::rcView.left;
  // Content narrower than the view is centred: width 600 in a view of 1000 shifts the pages by
  // 200.
  int left = App::rcView.left + a->pageX[page] + (std::max(a->contentW, viewW) - a->contentW) / 2 - a->scrollX;
  int top = App::rcView.top + a->pageY[page] - a->scrollY;
  return {left, top, left + a->pageW[page], top + a->pageH[page]};
}

int PageAt(POINT pt) {
  App* a = g_tab;
  if (!a->pdf.doc) return -1;
  for (int i = 0; i < (int)a->pageShown.size(); ++i) {
    if (!a->pageShown[i]) continue;
    RECT r = PageRect(i);
    if (PtInRect(&r, pt)) return i;
  }
  return -1;
}

int DevToPage(int page, POINT pt, double& x, double& y) {
  App* a = g_tab;
  FPDF_PAGE p = a->pdf.Page(page);
  if (!p || page >= (int)a->pageW.size()) return 0;
  RECT r = PageRect(page);
  // The rotation argument is an extra turn; PDFium applies the page's own rotation itself, so it
  // stays 0. A return of 0 means that x and y hold no result.
  return FPDF_DeviceToPage(p, r.left, r.top, a->pageW[page], a->pageH[page], 0, pt.x, pt.y, &x, &y);
}

POINT PageToDev(int page, double x, double y) {
  App* a = g_tab;
  FPDF_PAGE p = a->pdf.Page(page);
  if (!p || page >= (int)a->pageW.size()) return {0, 0};
  RECT r = PageRect(page);
  int dx = 0, dy = 0;
  if (!FPDF_PageToDevice(p, r.left, r.top, a->pageW[page], a->pageH[page], 0, x, y, &dx, &dy)) return {0, 0};
  return {dx, dy};
}

int ContentTop(int page, double l, double b, double r, double t) {
  App* a = g_tab;
  if (page < 0 || page >= (int)a->pageY.size()) return 0;
  if (!a->pdf.Page(page)) return a->pageY[page];
  // The corners as the view draws the page (turned, cropped and zoomed); the top one is the rectangle's top.
  int top = INT_MAX;
  for (POINT c : {PageToDev(page, l, b), PageToDev(page, l, t), PageToDev(page, r, b), PageToDev(page, r, t)})
    top = std::min(top, (int)c.y);
  // Taking off the page's top on screen removes the scroll offset. A corner at -100 on a page
  // drawn from -300 with pageY 2000 gives 2200.
  return a->pageY[page] + top - PageRect(page).top;
}

int ContentTopOfY(int page, double y) {
  FPDF_PAGE p = page >= 0 ? g_tab->pdf.Page(page) : nullptr;
  FS_RECTF box{0, 0, 0, 0};
  if (p) FPDF_GetPageBoundingBox(p, &box);
  return ContentTop(page, box.left, y, box.right, y);
}

int ViewCenter(int page, double& x, double& y) {
  RECT r = PageRect(page), vis{};
  POINT c{0, 0};
  if (IntersectRect(&vis, &r, &App::rcView)) c = {(vis.left + vis.right) / 2, (vis.top + vis.bottom) / 2};
  return DevToPage(page, c, x, y);
}

void SetZoom(int mode, double zoom) {
  g_tab->zoomMode = mode;
  // The zoom argument counts only in mode 2; for modes 0 and 1 UpdatePages works the scale out.
  if (mode == 2) g_tab->zoom = zoom;
  UpdatePages(true);
  Layout();
  Repaint();
  StoreZoomSetting();
}

void ZoomFromSlider(POINT pt) {
  App* a = g_tab;
  int width = App::rcZTrack.right - App::rcZTrack.left;
  if (width < 2) width = 1;
  double t = std::clamp((double)(pt.x - App::rcZTrack.left) / width, 0.0, 1.0);
  // In organise mode the slider sets the thumbnail width, from 90 to 380 before scaling, and
  // leaves the page zoom untouched.
  if (a->organize) {
    App::orgW = ui::Dp(90) + (int)(ui::Dp(290) * t);
    Layout();
    Repaint();
    return;
  }
  // The left half runs from 10 to 100 percent and the right half from 100 to 500, so 100 sits in
  // the middle: t = 0.25 gives 55 and t = 0.75 gives 300.
  double p = t < 0.5 ? 10 + 180 * t : 100 + 800 * (t - 0.5);
  // Values within 6 of 100 snap to it, which makes the actual size easy to hit.
  if (std::fabs(p - 100) < 6) p = 100;
  a->zoomMode = 2;
  // The inverse of ZoomPercent.
  a->zoom = ui::g_dpi * (p / 100) / 72;
  UpdatePages(true);
  Layout();
  Repaint();
  StoreZoomSetting();
}

void SetViewMode(int cols, bool cover) {
  App::cols = cols;
  App::cover = cover;
  if (!g_quiet) {
    PutSetting(L"Cols", cols);
    PutSetting(L"Cover", cover ? 1 : 0);
  }
  Layout();
  UpdatePages(true);
  Layout();
  Repaint();
}
