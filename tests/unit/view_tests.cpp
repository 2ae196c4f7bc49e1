// Page view geometry, zoom and the bitmap caches, on documents made in memory.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <memory>
#include <vector>
#include "core/app.h"
#include "shell/render_cache.h"
#include "shell/settings.h"
#include "shell/view.h"
#include "ui/theme.h"
#include "tests/unit/view_support.h"

namespace {
class View : public testing::Test {
 protected:
  void SetUp() override {
    ui::g_dpi = 96;
    App::hwnd = nullptr;
    App::cols = 1;
    App::cover = false;
    App::continuous = true;
    App::fullscreen = false;
    App::sideMode = 0;
    App::rcView = {0, 0, 1000, 800};
    App::rcSide = {};
    App::rcZTrack = {};
    g_tab->zoomMode = 0;
    g_tab->zoom = 1.0;
    g_tab->organize = false;
    g_quiet = true;
  }
  void TearDown() override {
    ClearCache(-1);
    g_tab->pdf.Release();
    g_tab->pagesChanged = true;
    UpdatePages(false);
  }
  static App& A() { return *g_tab; }
};

TEST_F(View, FitWidthPlacesThePageByTheFormulas) {
  struct Case {
    int cols;
    bool cover, fullscreen;
    int viewLeft, viewW;
    int pageW, contentW, devLeft;
  } cases[] = {
      // (1000 - 120) / 612 pt gives 880 px; 16 px margin each side; centring adds (1000 - 912) / 2.
      {1, false, false, 0, 1000, 880, 912, 60},
      {1, false, false, 100, 1000, 880, 912, 160},
      // Two columns: (880 - 4) / 2 = 438 px per page.
      {2, false, false, 0, 1000, 438, 2 * 16 + 2 * 438 + 4, 16 + (1000 - 912) / 2},
      // Full screen: no margins, the whole width.
      {1, false, true, 0, 1000, 1000, 1000, 0},
  };
  for (const auto& c : cases) {
    App::cols = c.cols;
    App::cover = c.cover;
    App::fullscreen = c.fullscreen;
    App::rcView = {c.viewLeft, 0, c.viewLeft + c.viewW, 800};
    MakeDoc(Pages(2));
    UpdatePages(false);
    EXPECT_EQ(A().pageW[0], c.pageW) << c.cols << c.fullscreen;
    EXPECT_EQ(A().contentW, c.contentW) << c.cols << c.fullscreen;
    EXPECT_EQ(PageRect(0).left, c.devLeft) << c.cols << c.fullscreen;
    EXPECT_EQ(PageRect(0).right - PageRect(0).left, c.pageW);
  }
}

TEST_F(View, RowsAndColumnsOfEveryMode) {
  struct Case {
    int cols;
    bool cover;
    std::vector<int> rows;       // row of each of 5 pages
    std::vector<bool> left;      // left column (two columns only)
  } cases[] = {
      {1, false, {0, 1, 2, 3, 4}, {}},
      {2, false, {0, 0, 1, 1, 2}, {true, false, true, false, true}},
      {2, true, {0, 1, 1, 2, 2}, {false, true, false, true, false}},
  };
  for (const auto& c : cases) {
    App::cols = c.cols;
    App::cover = c.cover;
    MakeDoc(Pages(5));
    UpdatePages(false);
    int maxW = A().pageW[0], margin = 16, gap = 4;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(RowOf(i), c.rows[i]) << c.cols << c.cover << i;
      EXPECT_EQ(A().pageY[i], 12 + c.rows[i] * (A().pageH[0] + 12)) << i;
      if (c.cols == 2) {
        EXPECT_EQ(A().pageX[i], c.left[i] ? margin + maxW - A().pageW[i] : margin + maxW + gap) << i;
      }
    }
  }
}

TEST_F(View, CoverModePutsTheFirstPageAloneOnTheRight) {
  App::cols = 2;
  App::cover = true;
  MakeDoc({{612, 792}, {400, 600}, {612, 792}});
  UpdatePages(false);
  int maxW = A().pageW[0];
  EXPECT_EQ(A().pageX[0], 16 + maxW + 4);
  EXPECT_EQ(A().pageX[1], 16 + maxW - A().pageW[1]);  // right-aligned to the gutter
  EXPECT_EQ(A().pageX[2], 16 + maxW + 4);
  EXPECT_EQ(A().pageY[0], 12);
  int rowTop = 12 + A().pageH[0] + 12;
  EXPECT_EQ(A().pageY[2], rowTop);
  EXPECT_EQ(A().pageY[1], rowTop + (A().pageH[2] - A().pageH[1]) / 2);  // centred in its row
  EXPECT_EQ(FirstOfRow(0), 0);
  EXPECT_EQ(FirstOfRow(1), 1);
  EXPECT_EQ(FirstOfRow(2), 3);
}

TEST_F(View, SinglePageModeShowsOnlyTheCurrentRowCentred) {
  App::continuous = false;
  g_tab->zoomMode = 2;
  g_tab->zoom = 0.5;
  MakeDoc(Pages(3));
  A().curPage = 1;
  UpdatePages(false);
  EXPECT_EQ(std::vector<char>(A().pageShown.begin(), A().pageShown.end()), (std::vector<char>{0, 1, 0}));
  EXPECT_EQ(A().pageY[1], (800 - 396) / 2);
  EXPECT_EQ(A().contentH, A().pageY[1] + 396 + 12);
  EXPECT_EQ(PageRect(0).left, -32000);
  EXPECT_EQ(PageAt({500, 400}), 1);
  EXPECT_EQ(PageAt({500, 50}), -1);  // above the shown row: no page
  EXPECT_TRUE(StepRow(1));
  EXPECT_EQ(A().curPage, 2);
  EXPECT_FALSE(StepRow(1));  // the last row
  EXPECT_EQ(A().curPage, 2);
  EXPECT_TRUE(StepRow(-2));
  EXPECT_EQ(A().curPage, 0);
  EXPECT_FALSE(StepRow(-1));
}

TEST_F(View, StepRowInTwoColumns) {
  struct Case {
    bool cover;
    int from, delta;
    bool ok;
    int to;
  } cases[] = {
      {false, 0, 1, true, 2}, {false, 3, 1, true, 4}, {false, 4, 1, false, 4}, {false, 3, -1, true, 0},
      {true, 0, 1, true, 1},  {true, 2, 1, true, 3},  {true, 4, 1, false, 4}, {true, 1, -1, true, 0},
  };
  App::cols = 2;
  App::continuous = false;
  for (const auto& c : cases) {
    App::cover = c.cover;
    MakeDoc(Pages(5));
    A().curPage = c.from;
    UpdatePages(false);
    EXPECT_EQ(StepRow(c.delta), c.ok) << c.cover << c.from << c.delta;
    EXPECT_EQ(A().curPage, c.to) << c.cover << c.from << c.delta;
  }
}

TEST_F(View, ZoomIsClampedAndStoredAsPercent) {
  struct Case {
    double scale;
    double zoom;
    int pct;
  } cases[] = {
      {20, 12, 800},               // 12 px/pt at 96 dpi is 900 %, stored as 800
      {0.01, 0.1, 10},             // 7.5 % stored as 10
      {96.0 / 72 * 1.5, 2.0, 150}, // 150 %
  };
  MakeDoc(Pages(2));
  for (const auto& c : cases) {
    SetZoom(2, c.scale);
    EXPECT_DOUBLE_EQ(A().zoom, c.zoom);
    EXPECT_EQ(g_zoomMode, 2);
    EXPECT_EQ(g_zoomPct, c.pct);
  }
  SetZoom(0);
  EXPECT_EQ(g_zoomMode, 0);
  EXPECT_NEAR(A().zoom, 880.0 / 612, 1e-9);
}

TEST_F(View, FitPageUsesOnlyTheCurrentRow) {
  g_tab->zoomMode = 1;
  MakeDoc({{612, 792}, {612, 2000}});
  UpdatePages(false);
  EXPECT_NEAR(A().zoom, (800 - 24) / 792.0, 1e-9);
  A().curPage = 1;
  App::continuous = false;
  UpdatePages(false);
  EXPECT_NEAR(A().zoom, (800 - 24) / 2000.0, 1e-9);
  g_tab->zoomMode = 0;  // fit width: the widest page of the whole document
  MakeDoc({{612, 792}, {1224, 792}});
  UpdatePages(false);
  EXPECT_NEAR(A().zoom, 880.0 / 1224, 1e-9);
}

TEST_F(View, SliderMapsTrackPositionsToZoom) {
  struct Case {
    double t;
    double pct;
  } cases[] = {{0.49, 100}, {1.0, 500}, {0.0, 10}, {-0.5, 10}, {1.5, 500}, {0.25, 55}, {0.75, 300}, {0.505, 100},
               {0.53, 124}};
  App::rcZTrack = {100, 0, 300, 20};
  MakeDoc(Pages(2));
  for (const auto& c : cases) {
    ZoomFromSlider({100 + (int)(c.t * 200 + 0.5), 10});
    EXPECT_EQ(A().zoomMode, 2);
    EXPECT_NEAR(ZoomPercent(A().zoom), c.pct, 1e-6) << c.t;
    EXPECT_EQ(g_zoomPct, (int)(c.pct + 0.5)) << c.t;
  }
}

TEST_F(View, ContinuousCurrentPageFollowsTheThirdLine) {
  g_tab->zoomMode = 2;
  g_tab->zoom = 0.5;  // 306 x 396 px pages
  MakeDoc(Pages(6));
  UpdatePages(false);
  int third = 800 / 3;
  for (int page : {1, 2, 4}) {
    A().scrollY = A().pageY[page] - third;  // the line lies exactly on the page's top
    SyncScroll();
    EXPECT_EQ(A().curPage, page);
    A().scrollY = A().pageY[page] - third - 1;
    SyncScroll();
    EXPECT_EQ(A().curPage, page - 1);
  }
}

TEST_F(View, GoPageAndNavBack) {
  g_tab->zoomMode = 2;
  g_tab->zoom = 0.5;
  App::rcSide = {900, 0, 1000, 300};
  MakeDoc(Pages(10));
  UpdatePages(false);
  GoPage(4);
  EXPECT_EQ(A().curPage, 4);
  EXPECT_EQ(A().scrollY, A().pageY[4] - 8);
  // The thumbnail of page 4 was outside the panel: the list scrolls to it.
  EXPECT_EQ(A().sideScroll, A().thumbY[4] - 10);
  GoPage(99);
  EXPECT_EQ(A().scrollY, std::max(0, A().contentH - 800));  // clamped
  A().navBack.push_back({2, 150});
  EXPECT_TRUE(NavBack());
  EXPECT_EQ(A().scrollY, 150);
  EXPECT_TRUE(A().navBack.empty());
  EXPECT_FALSE(NavBack());
}

TEST_F(View, KeepPositionThroughAZoomChange) {
  g_tab->zoomMode = 2;
  g_tab->zoom = 0.5;
  MakeDoc(Pages(5));
  UpdatePages(false);
  A().scrollY = A().pageY[2] + A().pageH[2] / 4;
  SyncScroll();
  ASSERT_EQ(A().curPage, 2);
  SetZoom(2, 1.0);
  EXPECT_EQ(A().scrollY, A().pageY[2] + A().pageH[2] / 4);
}

TEST_F(View, KeepingThePositionDoesNotDrift) {
  // Truncating the kept fraction moved the view by a pixel at every relayout.
  MakeDoc(Pages(4));
  g_tab->zoomMode = 2;
  for (int step = 0; step < 40; ++step) {
    g_tab->zoom = 0.5 + step * 0.037;
    UpdatePages(false);
    for (int start : {0, 1, 5, 700, 1234, 2000}) {
      A().scrollY = start;
      SyncScroll();
      int before = A().scrollY;
      for (int i = 0; i < 5; ++i) UpdatePages(true);
      EXPECT_EQ(A().scrollY, before) << g_tab->zoom << " " << start;
    }
  }
}

TEST_F(View, ConversionsUseThePageRectangle) {
  g_tab->zoomMode = 2;
  g_tab->zoom = 1.0;
  MakeDoc(Pages(2));
  UpdatePages(false);
  RECT r = PageRect(0);
  POINT topLeft = PageToDev(0, 0, 792);
  EXPECT_EQ(topLeft.x, r.left);
  EXPECT_EQ(topLeft.y, r.top);
  double x = 0, y = 0;
  EXPECT_NE(DevToPage(0, {r.left + 306, r.top + 396}, x, y), 0);
  EXPECT_NEAR(x, 306, 1);
  EXPECT_NEAR(y, 396, 1);
  x = y = -1;
  EXPECT_EQ(DevToPage(7, {0, 0}, x, y), 0);  // no such page: untouched
  EXPECT_EQ(x, -1);
  POINT none = PageToDev(7, 1, 1);
  EXPECT_EQ(none.x, 0);
  // A page scrolled out of view: the centre is the client origin.
  A().scrollY = A().pageY[1];
  SyncScroll();
  double cx, cy, ox, oy;
  ViewCenter(0, cx, cy);
  DevToPage(0, {0, 0}, ox, oy);
  EXPECT_DOUBLE_EQ(cx, ox);
  EXPECT_DOUBLE_EQ(cy, oy);
}

TEST_F(View, ThumbnailsAndEmptyDocument) {
  MakeDoc({{612, 792}, {1000, 10}});
  UpdatePages(false);
  EXPECT_EQ(A().thumbH[0], 792 * 120 / 612);
  EXPECT_EQ(A().thumbH[1], 8);  // a very flat page
  EXPECT_EQ(A().thumbY[1], 10 + A().thumbH[0] + 26);
  EXPECT_EQ(A().sideH, A().thumbY[1] + 8 + 26);

  g_tab->pdf.Release();
  UpdatePages(false);
  EXPECT_EQ(A().contentH, 12);
  EXPECT_EQ(A().contentW, 2 * 16 + 1);
  EXPECT_EQ(PageAt({10, 10}), -1);
  EXPECT_FALSE(StepRow(1));
  App::cols = 2;
  UpdatePages(false);
  EXPECT_EQ(A().contentW, 2 * 16 + 2 + 4);
}

TEST_F(View, ScaledMeasuresAt144Dpi) {
  ui::g_dpi = 144;
  App::rcView = {0, 0, 1500, 1200};
  MakeDoc(Pages(2));
  UpdatePages(false);
  EXPECT_EQ(A().pageW[0], 1500 - 180);
  EXPECT_EQ(A().contentW, 1500 - 180 + 48);
  EXPECT_EQ(A().pageY[0], 18);
  GoPage(1);
  EXPECT_EQ(A().scrollY, std::min(A().pageY[1] - 12, A().contentH - 1200));
}

// Page sizes from a crafted MediaBox: huge, tiny or not a number. Every page keeps a real, reachable place
// in the layout, in order, and the content height stays a positive int.
TEST_F(View, CraftedPageSizesStayLaidOut) {
  struct Case {
    const char* name;
    double side;  // width and height of every page, points
    int pages;
    int zoomMode;
    double zoom;
  };
  const Case cases[] = {
      {"huge pages at 1200 %", 1e12, 6, 2, 12.0},
      {"many tall pages at 1200 %", 90000, 3000, 2, 12.0},
      {"huge pages fit to width", 1e30, 4, 0, 1.0},
      {"tiny pages", 1e-9, 5, 2, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDoc(Pages(c.pages, {c.side, c.side}));
    A().zoomMode = c.zoomMode;
    A().zoom = c.zoom;
    UpdatePages(false);
    ASSERT_EQ((int)A().pageY.size(), c.pages);
    EXPECT_GT(A().contentH, 0);
    EXPECT_GT(A().contentW, 0);
    for (int i = 0; i < c.pages; ++i) {
      EXPECT_GE(A().pageW[i], 1);
      EXPECT_GE(A().pageH[i], 1);
      EXPECT_LE(A().pageWPt[i], 100000.0);
      EXPECT_GE(A().pageHPt[i], 1.0);
      if (i > 0) {
        EXPECT_GT(A().pageY[i], A().pageY[i - 1]) << i;
      }
      EXPECT_LE((int64_t)A().pageY[i] + A().pageH[i], (int64_t)A().contentH) << i;
    }
    GoPage(c.pages - 1);  // the last page can be reached
    EXPECT_EQ(A().curPage, c.pages - 1);
    for (size_t i = 1; i < A().thumbY.size(); ++i) EXPECT_GT(A().thumbY[i], A().thumbY[i - 1]);
  }
}

// A renderer that counts calls and returns small real bitmaps.
struct RenderCall {
  int page, w, h, x, y, bw, bh;
};
std::vector<RenderCall> g_calls;
bool g_failWhole = false;

HBITMAP CountingRender(int page, int w, int h, int x, int y, int bw, int bh) {
  g_calls.push_back({page, w, h, x, y, bw, bh});
  if (g_failWhole && bw == w && bh == h) return nullptr;
  return CreateBitmap(1, 1, 1, 32, nullptr);
}

class Cache : public View {
 protected:
  void SetUp() override {
    View::SetUp();
    g_calls.clear();
    g_failWhole = false;
    MakeDoc(Pages(40));
  }
  static HBITMAP Draw(int page, int w, int h, RECT need = {0, 0, 1, 1}) {
    POINT at;
    return CachedPage(page, w, h, need, at, CountingRender);
  }
  static int64_t Total() {
    int64_t t = 0;
    for (const auto& b : g_tab->pageCache) t += (int64_t)b.bw * b.bh;
    return t;
  }
};

TEST_F(Cache, EvictsTheLeastRecentlyDrawnBeyondTheBudget) {
  for (int i = 0; i < 32; ++i) Draw(i, 1200, 1600);
  EXPECT_EQ(g_calls.size(), 32u);
  ASSERT_EQ(A().pageCache.size(), 31u);
  EXPECT_EQ(A().pageCache.front().page, 1);  // page 0 went first
  EXPECT_EQ(Total(), 31 * 1920000LL);
  // Hits render nothing and evict nothing.
  for (int i = 1; i < 32; ++i) Draw(i, 1200, 1600);
  EXPECT_EQ(g_calls.size(), 32u);
  EXPECT_EQ(A().pageCache.size(), 31u);
}

TEST_F(Cache, TrimmingKeepsTwoEntries) {
  Draw(0, 4000, 5000);  // 20 M pixels
  Sleep(20);
  Draw(1, 4000, 5000);
  Sleep(20);
  Draw(2, 7000, 7000);  // 49 M pixels
  ASSERT_EQ(A().pageCache.size(), 2u);
  EXPECT_EQ(A().pageCache[0].page, 1);
  EXPECT_EQ(A().pageCache[1].page, 2);
  EXPECT_GT(Total(), kViewCacheBudget);  // still above the budget, but never fewer than two
}

TEST_F(Cache, AZoomChangeRendersEachPageOnceAndKeepsOneSize) {
  for (int i = 0; i < 3; ++i) Draw(i, 600, 800);
  for (int i = 0; i < 3; ++i) Draw(i, 720, 960);
  for (int i = 0; i < 3; ++i) Draw(i, 720, 960);
  EXPECT_EQ(g_calls.size(), 6u);
  ASSERT_EQ(A().pageCache.size(), 3u);
  for (const auto& b : A().pageCache) EXPECT_EQ(b.w, 720);
}

TEST_F(Cache, OversizedPagesKeepOnlyTheirVisiblePart) {
  // A4 at 800 %: about 57 M pixels, above the per-bitmap cap.
  int w = 5291, h = 10726;
  ASSERT_GT((int64_t)w * h, kWholePageCap);
  POINT at;
  ASSERT_NE(CachedPage(3, w, h, {1000, 2000, 1900, 2700}, at, CountingRender), nullptr);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].bw, 900);
  EXPECT_EQ(g_calls[0].bh, 700);
  EXPECT_EQ(g_calls[0].x, 1000);
  EXPECT_EQ(g_calls[0].y, 2000);
  EXPECT_EQ(at.x, 1000);
  EXPECT_EQ(at.y, 2000);
  // A smaller visible part inside it is a hit; a scrolled one replaces it.
  CachedPage(3, w, h, {1100, 2100, 1800, 2600}, at, CountingRender);
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(at.x, 1000);
  CachedPage(3, w, h, {1000, 2100, 1900, 2800}, at, CountingRender);
  EXPECT_EQ(g_calls.size(), 2u);
  ASSERT_EQ(A().pageCache.size(), 1u);
  EXPECT_EQ(A().pageCache[0].y, 2100);
  // The visible part is clipped to the page.
  CachedPage(3, w, h, {w - 100, -50, w + 300, 400}, at, CountingRender);
  EXPECT_EQ(g_calls.back().bw, 100);
  EXPECT_EQ(g_calls.back().bh, 400);
  // When the whole page cannot be made, the visible part is rendered instead.
  g_failWhole = true;
  ASSERT_NE(CachedPage(4, 3000, 4000, {0, 0, 500, 500}, at, CountingRender), nullptr);
  EXPECT_EQ(g_calls.back().bw, 500);
  EXPECT_EQ(A().pageCache.back().page, 4);
}

TEST_F(Cache, ThumbnailAndOrganiseBounds) {
  for (int i = 0; i < 40; ++i) CachedThumb(i, 120, 155, CountingRender);
  // Keys beyond the page count still count towards the bound.
  for (int i = 40; i < 400; ++i) A().thumbCache[i] = nullptr;
  ThumbCacheBegin();
  EXPECT_EQ(A().thumbCache.size(), 400u);
  A().thumbCache[400] = nullptr;
  ThumbCacheBegin();
  EXPECT_TRUE(A().thumbCache.empty());
  // A failed thumbnail is retried at the next paint.
  A().thumbCache[5] = nullptr;
  size_t before = g_calls.size();
  EXPECT_NE(CachedThumb(5, 120, 155, CountingRender), nullptr);
  EXPECT_EQ(g_calls.size(), before + 1);

  OrgCacheBegin(150);
  for (int i = 0; i < 601; ++i) A().orgCache[i] = nullptr;
  OrgCacheBegin(150);
  EXPECT_TRUE(A().orgCache.empty());
  CachedOrgThumb(1, 150, 200, CountingRender);
  OrgCacheBegin(150);
  EXPECT_EQ(A().orgCache.size(), 1u);
  OrgCacheBegin(180);  // another thumbnail width
  EXPECT_TRUE(A().orgCache.empty());
  EXPECT_EQ(A().orgCacheW, 180);
}

TEST_F(Cache, ClearCacheDropsOnePageOrAll) {
  MakeDoc(Pages(3));
  for (int i = 0; i < 3; ++i) {
    Draw(i, 100, 100);
    CachedThumb(i, 120, 155, CountingRender);
    CachedOrgThumb(i, 80, 100, CountingRender);
  }
  ClearCache(5);
  EXPECT_EQ(A().pageCache.size(), 3u);
  EXPECT_EQ(A().thumbCache.size(), 3u);
  ClearCache(1);
  EXPECT_EQ(A().pageCache.size(), 2u);
  EXPECT_EQ(A().pageCache[0].page, 0);
  EXPECT_EQ(A().pageCache[1].page, 2);
  EXPECT_EQ(A().thumbCache.count(1), 0u);
  EXPECT_EQ(A().orgCache.count(1), 0u);
  ClearCache(-1);
  EXPECT_TRUE(A().pageCache.empty());
  EXPECT_TRUE(A().thumbCache.empty());
  EXPECT_TRUE(A().orgCache.empty());
}

// The form hook drops a page's bitmaps while that very page renders (drawing a field's selection reports
// the page). Outside a paint the drop happens at once and the new bitmap is entered after the render;
// during a paint the drop waits for the end of the paint, which asks for no new paint.
HBITMAP RenderReportingThePage(int page, int w, int h, int x, int y, int bw, int bh) {
  HBITMAP bmp = CountingRender(page, w, h, x, y, bw, bh);
  FormPageInvalidated(&g_tab->pdf, g_tab->pdf.Page(page));
  return bmp;
}

TEST_F(Cache, FormHookDuringARenderDropsSafely) {
  MakeDoc(Pages(3));
  for (bool painting : {false, true}) {
    SCOPED_TRACE(painting ? "during a paint" : "outside a paint");
    ClearCache(-1);
    g_calls.clear();
    POINT at;
    BITMAP info;
    {
      std::unique_ptr<CachePaintScope> scope(painting ? new CachePaintScope : nullptr);
      // The view bitmap first: a whole page drops the page's other bitmaps before it renders.
      HBITMAP view = CachedPage(1, 100, 100, {0, 0, 1, 1}, at, RenderReportingThePage);
      ASSERT_NE(view, nullptr);
      ASSERT_EQ(A().pageCache.size(), 1u);
      EXPECT_EQ(A().pageCache[0].bmp, view);
      HBITMAP thumb = CachedThumb(1, 120, 155, RenderReportingThePage);
      ASSERT_NE(thumb, nullptr);
      EXPECT_EQ(A().thumbCache[1], thumb);
      HBITMAP org = CachedOrgThumb(1, 80, 100, RenderReportingThePage);
      ASSERT_NE(org, nullptr);
      EXPECT_EQ(A().orgCache[1], org);
      if (painting) {
        // Every bitmap handed out during the paint stays alive and cached until it ends.
        EXPECT_NE(GetObjectW(view, sizeof(info), &info), 0);
        EXPECT_NE(GetObjectW(thumb, sizeof(info), &info), 0);
        EXPECT_NE(GetObjectW(org, sizeof(info), &info), 0);
        EXPECT_EQ(A().pageCache.size(), 1u);
        EXPECT_EQ(CachedThumb(1, 120, 155, RenderReportingThePage), thumb);
        EXPECT_EQ(g_calls.size(), 3u);
      }
    }
    if (painting) {
      // After the paint the page's bitmaps are gone, so the next paint renders them fresh.
      EXPECT_EQ(A().thumbCache.count(1), 0u);
      EXPECT_EQ(A().orgCache.count(1), 0u);
      EXPECT_TRUE(A().pageCache.empty());
    }
  }
}

TEST_F(Cache, APartRendersLikeTheSameCropOfTheWholePage) {
  // A page with a filled shape across it.
  ClearCache(-1);
  g_tab->pdf.Release();
  FPDF_DOCUMENT d = FPDF_CreateNewDocument();
  FPDF_PAGE p = FPDFPage_New(d, 0, 200, 100);
  FPDF_PAGEOBJECT path = FPDFPageObj_CreateNewPath(20, 10);
  FPDFPath_LineTo(path, 180, 90);
  FPDFPath_LineTo(path, 20, 90);
  FPDFPath_Close(path);
  FPDFPageObj_SetFillColor(path, 200, 30, 30, 255);
  FPDFPath_SetDrawMode(path, FPDF_FILLMODE_ALTERNATE, 0);
  FPDFPage_InsertObject(p, path);
  FPDFPage_GenerateContent(p);
  FPDF_ClosePage(p);
  g_tab->pdf.Attach(d);
  int w = 400, h = 200;
  HBITMAP whole = RenderPage(0, w, h);
  HBITMAP part = RenderPart(0, w, h, 150, 40, 120, 90);
  ASSERT_TRUE(whole && part);
  auto a = BitmapPixels(whole, w, h), b = BitmapPixels(part, 120, 90);
  int differ = 0, red = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      uint32_t pa = a[(size_t)(y + 40) * w + x + 150] & 0xFFFFFF, pb = b[(size_t)y * 120 + x] & 0xFFFFFF;
      differ += pa != pb;
      red += pb != 0xFFFFFF;
    }
  EXPECT_GT(red, 1000);
  EXPECT_LT(differ, 120);  // anti-aliased edges may differ by a shade
  DeleteObject(whole);
  DeleteObject(part);
}

// Renders the page small, whatever size the cache entry claims, so a few entries fill the budget.
HBITMAP SmallRender(int page, int, int, int, int, int, int) { return RenderPart(page, 100, 50, 0, 0, 100, 50); }

TEST_F(Cache, AnEvictedBitmapIsDrawnAfreshForTheNextPageOfItsSize) {
  // Page 0 red all over, the others blank.
  ClearCache(-1);
  g_tab->pdf.Release();
  FPDF_DOCUMENT d = FPDF_CreateNewDocument();
  for (int i = 0; i < 4; ++i) {
    FPDF_PAGE p = FPDFPage_New(d, i, 200, 100);
    if (i == 0) {
      FPDF_PAGEOBJECT box = FPDFPageObj_CreateNewRect(0, 0, 200, 100);
      FPDFPageObj_SetFillColor(box, 200, 30, 30, 255);
      FPDFPath_SetDrawMode(box, FPDF_FILLMODE_ALTERNATE, 0);
      FPDFPage_InsertObject(p, box);
      FPDFPage_GenerateContent(p);
    }
    FPDF_ClosePage(p);
  }
  g_tab->pdf.Attach(d);
  POINT at;
  // Entries of 20 M pixels each: the fourth evicts page 0 and draws into its bitmap.
  HBITMAP first = CachedPage(0, 4000, 5000, {0, 0, 1, 1}, at, SmallRender);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(BitmapPixels(first, 100, 50)[25 * 100 + 50] & 0xFFFFFF, 0xC81E1Eu);
  for (int i = 1; i < 3; ++i) CachedPage(i, 4000, 5000, {0, 0, 1, 1}, at, SmallRender);
  HBITMAP reused = CachedPage(3, 4000, 5000, {0, 0, 1, 1}, at, SmallRender);
  EXPECT_EQ(reused, first);
  ASSERT_EQ(A().pageCache.size(), 3u);
  EXPECT_EQ(A().pageCache.front().page, 1);
  HBITMAP fresh = RenderPart(3, 100, 50, 0, 0, 100, 50);
  ASSERT_NE(fresh, first);
  EXPECT_EQ(BitmapPixels(reused, 100, 50), BitmapPixels(fresh, 100, 50));  // no trace of page 0
  DeleteObject(fresh);
}
}  // namespace
