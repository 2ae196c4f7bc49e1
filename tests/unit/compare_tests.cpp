// Comparison: the cell test at its tolerance, partial cells, the drawn sides, the memory reader, gray rendering.
#include <gtest/gtest.h>
#include <fpdf_edit.h>
#include "core/app.h"
#include "operations/compare.h"
#include "operations/operations.h"
#include "operations/pixel_budget.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "tests/unit/test_support.h"

namespace {

TEST(CompareCells, PixelsDifferFromFiftySevenLevelsOn) {
  const int W = 13, H = 8;  // partial cells at the right and bottom
  const struct {
    int x, y, a, b;
    int cell;  // -1: no cell marked
  } cases[] = {
      {0, 0, 200, 144, -1}, {0, 0, 200, 143, 0}, {0, 0, 100, 157, 0}, {12, 7, 0, 255, 5}, {6, 5, 255, 0, 1},
      {5, 6, 30, 87, 3},   {5, 6, 30, 86, -1},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> a(W * H, 255), b(W * H, 255), cells(((W + 5) / 6) * ((H + 5) / 6), 0);
    a[c.y * W + c.x] = (uint8_t)c.a;
    b[c.y * W + c.x] = (uint8_t)c.b;
    EXPECT_EQ(MarkCells(a.data(), b.data(), W, H, cells), c.cell >= 0);
    for (int k = 0; k < (int)cells.size(); ++k) EXPECT_EQ(cells[k], k == c.cell ? 1 : 0) << c.x << "," << c.y;
  }
}

TEST(CompareCells, SidesAreFramedTintedOrEmpty) {
  const int W = 8, H = 7, CW = 2 * W + 78, CH = H + 70;
  std::vector<uint8_t> canvas(CW * CH * 3, 255), gray(W * H, 200), cells(2 * 2, 0);
  cells[0] = 1;  // the top-left cell differs
  DrawSide(canvas, W, H, 26, gray.data(), true, cells);
  DrawSide(canvas, W, H, W + 52, gray.data(), false, cells);
  auto px = [&](int x, int y) { return canvas.data() + (y * CW + x) * 3; };
  EXPECT_EQ(px(26, 44)[0], 150);                // frame
  EXPECT_EQ(px(26 + W - 1, 44 + H - 1)[2], 150);
  uint8_t* red = px(27, 45);                    // inside the differing cell
  EXPECT_EQ(red[0], 200 * 9831 / 16384);
  EXPECT_EQ(red[1], 200 * 9831 / 16384);
  EXPECT_EQ(red[2], 228);
  uint8_t* plain = px(26 + 6, 45);              // next cell
  EXPECT_EQ(plain[0], 200);
  EXPECT_EQ(plain[2], 200);
  EXPECT_EQ(px(W + 53, 46)[1], 232);            // missing page
  EXPECT_EQ(px(W + 52, 46)[1], 150);
  EXPECT_EQ(px(25, 44)[0], 255);                // margins stay white
  EXPECT_EQ(px(10, 20)[0], 255);
}

TEST(CompareCells, MemoryReaderStopsAtTheEnd) {
  std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  uint8_t buf[8] = {};
  EXPECT_EQ(MemFileRead(&bytes, 1, buf, 4), 1);
  EXPECT_EQ(buf[0], 2);
  EXPECT_EQ(buf[3], 5);
  uint8_t untouched[2] = {9, 9};
  EXPECT_EQ(MemFileRead(&bytes, 4, untouched, 2), 0);
  EXPECT_EQ(untouched[0], 9);
  EXPECT_EQ(MemFileRead(&bytes, 0xFFFFFFFFul, untouched, 2), 0);
  EXPECT_EQ(MemFileRead(&bytes, 5, untouched, 0), 1);
}

TEST(CompareRender, SmallerPageLiesTopLeftInWhite) {
  g_quiet = true;
  ASSERT_TRUE(LoadFile(FixturePath(L"plain-3p.pdf"), false, L""));
  double w, h;
  g_tab->pdf.PageSize(0, w, h);
  int c = (int)(w * kCompareScale), d = (int)(h * kCompareScale);
  EXPECT_EQ(c, 934);  // 612 x 1.5277777777777777 falls just short of 935
  EXPECT_EQ(d, 1210);
  int W = c + 20, H = d + 10;
  std::vector<uint8_t> gray(W * H, 7);
  RenderGray(g_tab->pdf, 0, w, h, gray.data(), W, H);
  int dark = 0;
  for (int y = 0; y < d; ++y)
    for (int x = 0; x < c; ++x) dark += gray[y * W + x] < 128;
  EXPECT_GT(dark, 200);                 // the heading's ink
  EXPECT_EQ(gray[5 * W + 5], 255);      // paper
  EXPECT_EQ(gray[5 * W + c + 5], 7);    // outside the page: left for the caller
  EXPECT_EQ(gray[(d + 5) * W + 5], 7);
  g_tab->pdf.Release();
}

class CompareRun : public testing::Test {
 protected:
  void SetUp() override {
    g_quiet = true;
    App::rcView = {0, 0, 1000, 800};
    App::toast.clear();
    CloseAll();
  }
  void TearDown() override {
    g_testCompare.clear();
    CloseAll();
  }
  static void CloseAll() {
    while (g_tabs.size() > 1) CloseTab((int)g_tabs.size() - 1);
    ClearCache(-1);
    g_tab->pdf.Release();
    g_tab->title.clear();
    g_tab->dirty = false;
  }
  static void Run(const wchar_t* left, const wchar_t* right) {
    ASSERT_TRUE(LoadFile(FixturePath(left), false, L""));
    g_testCompare = FixturePath(right);
    App::toast.clear();
    CompareDocs();
  }
};

TEST_F(CompareRun, ThreePagesAgainstFiveGiveTwoDifferingPages) {
  Run(L"plain-3p.pdf", L"compare-5p.pdf");
  ASSERT_EQ(g_tabs.size(), 2u);
  EXPECT_EQ(g_tab->title, L"Compare plain-3p - compare-5p");
  EXPECT_TRUE(g_tab->path.empty());
  EXPECT_TRUE(g_tab->dirty);
  ASSERT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 5);
  EXPECT_EQ(App::toast,
            L"Differences found on 2 of 5 page(s)\nDifferences are shaded red. Left is the open document, right is "
            L"the chosen file.\nPage counts differ: 3 / 5");
  double w, h;
  g_tab->pdf.PageSize(4, w, h);
  EXPECT_NEAR(w, (2 * 934 + 78) * 72.0 / 110, 0.01);
  EXPECT_NEAR(h, (1210 + 70) * 72.0 / 110, 0.01);
  // One picture and two labels on each page; the labels' text is drawn, not written.
  FPDF_PAGE page = g_tab->pdf.Page(3);
  ASSERT_EQ(FPDFPage_CountObjects(page), 3);
  EXPECT_EQ(FPDFPageObj_GetType(FPDFPage_GetObject(page, 0)), FPDF_PAGEOBJ_IMAGE);
  EXPECT_EQ(FPDFPageObj_GetType(FPDFPage_GetObject(page, 1)), FPDF_PAGEOBJ_PATH);
  unsigned r, g, b, a;
  ASSERT_TRUE(FPDFPageObj_GetFillColor(FPDFPage_GetObject(page, 1), &r, &g, &b, &a));
  EXPECT_EQ(r, 190u);
  EXPECT_EQ(g, 30u);
  // The label's box starts at the side's left edge, 30 canvas pixels below the page top.
  float l, bo, ri, t;
  FPDFPageObj_GetBounds(FPDFPage_GetObject(page, 2), &l, &bo, &ri, &t);
  EXPECT_NEAR(l, (934 + 52) * 72.0 / 110, 0.01);
  EXPECT_NEAR(bo, h - 30 * 72.0 / 110, 0.01);
}

TEST_F(CompareRun, SameDocumentHasNoDifferencesAndGrayLabels) {
  Run(L"plain-3p.pdf", L"plain-3p.pdf");
  ASSERT_EQ(g_tabs.size(), 2u);
  EXPECT_EQ(App::toast, L"No differences found. Both files look the same on every page.");
  unsigned r, g, b, a;
  ASSERT_TRUE(FPDFPageObj_GetFillColor(FPDFPage_GetObject(g_tab->pdf.Page(0), 1), &r, &g, &b, &a));
  EXPECT_EQ(r, 60u);
}

TEST_F(CompareRun, FailuresOpenNothing) {
  const struct {
    const wchar_t* right;
    const wchar_t* toast;  // the start of it
  } cases[] = {
      {L"huge-2300.pdf", L"ERROR: The pages are too large to compare"},
      {L"not-a-pdf.pdf", L"ERROR: This is not a valid PDF, or the file is damaged:\n"},
      {L"aes-user.pdf", L"ERROR: This is not a valid PDF, or the file is damaged:\n"},  // no prompt in quiet mode
      {L"no-such-file.pdf", L"ERROR: Cannot open the file:\n"},
  };
  for (auto& c : cases) {
    Run(c.right == std::wstring(L"huge-2300.pdf") ? L"huge-2300.pdf" : L"plain-3p.pdf", c.right);
    EXPECT_EQ(g_tabs.size(), 1u) << (void*)c.right;
    EXPECT_EQ(App::toast.rfind(c.toast, 0), 0u) << std::string(App::toast.begin(), App::toast.end());
  }
}

// The report picture of a pair must fit the pixel budget (the 32-bit build's cap); over it the pages are
// too large, as they are over the comparison's own limit.
TEST_F(CompareRun, ReportPictureOverThePixelBudgetIsTooLarge) {
  const int64_t canvas = (2 * 934 + 78) * (1210 + 70);  // Letter pages of plain-3p.pdf
  const struct {
    int64_t cap;
    bool opens;
  } cases[] = {{canvas - 1, false}, {canvas, true}};
  for (auto& c : cases) {
    CloseAll();
    g_pixelCap = c.cap;
    Run(L"plain-3p.pdf", L"plain-3p.pdf");
    g_pixelCap = DefaultPixelCap();
    EXPECT_EQ(g_tabs.size(), c.opens ? 2u : 1u) << c.cap;
    if (!c.opens) {
      EXPECT_EQ(App::toast, L"ERROR: The pages are too large to compare");
    }
  }
}

// Pairs whose pages draw the same are found from what draws them, whatever their object numbers, and only
// the open document's page is drawn for them; a changed letter or a changed image still shows.
TEST_F(CompareRun, PairsThatDrawTheSameAreDrawnOnceAndDifferencesStillShow) {
  const struct {
    const wchar_t* left;
    const wchar_t* right;
    int renders;
    const wchar_t* toast;
  } cases[] = {
      {L"plain-3p.pdf", L"plain-3p.pdf", 3, L"No differences found. Both files look the same on every page."},
      {L"plain-3p.pdf", L"compare-changed-3p.pdf", 4,
       L"Differences found on 1 of 3 page(s)\nDifferences are shaded red. Left is the open document, right is the "
       L"chosen file."},
      {L"compare-image-a.pdf", L"compare-image-b.pdf", 3,
       L"Differences found on 1 of 2 page(s)\nDifferences are shaded red. Left is the open document, right is the "
       L"chosen file."},
      {L"plain-3p.pdf", L"compare-5p.pdf", 5,
       L"Differences found on 2 of 5 page(s)\nDifferences are shaded red. Left is the open document, right is the "
       L"chosen file.\nPage counts differ: 3 / 5"},
  };
  for (auto& c : cases) {
    CloseAll();
    g_compareRenders = 0;
    Run(c.left, c.right);
    EXPECT_EQ(g_compareRenders, c.renders) << c.right;
    EXPECT_EQ(App::toast, c.toast) << c.right;
    EXPECT_EQ(g_tabs.size(), 2u) << c.right;
  }
  // The changed page's label is red, the others gray.
  unsigned r, g, b, a;
  ASSERT_TRUE(FPDFPageObj_GetFillColor(FPDFPage_GetObject(g_tab->pdf.Page(1), 1), &r, &g, &b, &a));
  EXPECT_EQ(r, 60u);
}

// Cancel ends the run between page pairs: no tab, no summary but that it stopped, the label font back; a
// later run works.
TEST_F(CompareRun, CancelStopsAndLeavesNoResult) {
  static int steps;
  steps = 0;
  g_compareStep = [](int done, int) { return ++steps, done < 2; };
  LOGFONTW before = App::textFont;
  Run(L"plain-3p.pdf", L"compare-changed-3p.pdf");
  g_compareStep = nullptr;
  EXPECT_EQ(steps, 4);  // before the digests, then before pages 1, 2 and 3
  EXPECT_EQ(g_tabs.size(), 1u);
  EXPECT_EQ(App::toast, L"Comparison stopped. No comparison was made");
  EXPECT_FALSE(g_tab->dirty);
  EXPECT_EQ(memcmp(&App::textFont, &before, sizeof before), 0);
  g_testCompare = FixturePath(L"compare-changed-3p.pdf");
  CompareDocs();
  EXPECT_EQ(g_tabs.size(), 2u);
}

}  // namespace
