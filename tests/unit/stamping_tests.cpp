// Stamping: typed sizes and margins, placeholders, slot positions, rotation matrices, the watermark matrix,
// and whole runs on documents (one group, one undo step, the closing steps).
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <fpdf_edit.h>
#include "core/app.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "operations/stamping.h"
#include "tests/unit/doc_test.h"

namespace {

// Where the matrix puts the point (x, y).
std::pair<double, double> Map(const Matrix6& m, double x, double y) {
  // The six numbers follow PDF order a b c d e f, so x' = ax + cy + e and y' = bx + dy + f. With
  // {0, 1, -1, 0, 603, 25} the point (100, 0) lands at (603, 125).
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

TEST(StampText, SizesAndMarginsAreReadFromTheStartAndClamped) {
  // The range is 5 to 72 points. Text without a leading number ends at the lower bound, "100" is
  // cut to 72, and whatever follows the number, as in "12.5pt", is ignored.
  const std::pair<const wchar_t*, double> sizes[] = {
      {L"abc", 5}, {L"", 5}, {L"100", 72}, {L"12.5pt", 12.5}, {L" 10", 10}, {L"4.9", 5}, {L"-20", 5},
  };
  for (auto& [text, pt] : sizes) EXPECT_DOUBLE_EQ(StampSize(text), pt);
  EXPECT_DOUBLE_EQ(StampMargin(L"-4"), 0);
  // Margins are typed in millimetres and come back in points: 10 * 72 / 25.4 = 28.3465, and 25.4
  // mm make exactly one inch, 72 points.
  EXPECT_NEAR(StampMargin(L"10"), 28.3465, 1e-4);
  EXPECT_NEAR(StampMargin(L"25.4mm"), 72, 1e-9);
}

TEST(StampText, PlaceholdersAreReplacedInOrderTheFileNameLast) {
  const struct {
    const wchar_t* text;
    const wchar_t* file;
    const wchar_t* want;
  } cases[] = {
      {L"<page> / <pages>", L"a.pdf", L"2 / 12"},
      {L"<file> <date>", L"a.pdf", L"a.pdf 2024-01-02"},
      {L"<pages><page>", L"a.pdf", L"122"},
      {L"<file>", L"<page> and <date>.pdf", L"<page> and <date>.pdf"},  // placeholders in the title stay
      {L"<PAGE> <page", L"a.pdf", L"<PAGE> <page"},
  };
  // The calls stand for page 2 of 12, so "<pages><page>" gives 12 and then 2, "122". The last row
  // shows that names match by case and that an unclosed "<page" is plain text.
  for (auto& c : cases) EXPECT_EQ(ExpandSlot(c.text, 2, 12, L"2024-01-02", c.file), c.want) << c.text;
}

TEST(StampPlace, SlotsSitAtTheCornersAndCentresMarginAside) {
  // A 100 x 10 box on a 600 x 800 page, margin 20.
  const struct {
    // Slots 0 to 2 run left to right along the top, 3 to 5 along the bottom. For slot 1, x = (600
    // - 100) / 2 = 250 and y = 800 - 20 - 10 = 770, the box's lower-left corner.
    int slot;
    double x, y;
  } cases[] = {
      {0, 20, 770}, {1, 250, 770}, {2, 480, 770}, {3, 20, 20}, {4, 250, 20}, {5, 480, 20},
  };
  for (auto& c : cases) {
    double x, y;
    SlotCorner(c.slot, 600, 800, 100, 10, 20, x, y);
    EXPECT_DOUBLE_EQ(x, c.x) << c.slot;
    EXPECT_DOUBLE_EQ(y, c.y) << c.slot;
  }
}

TEST(StampPlace, RotationMatricesKeepTextUprightOnTheDisplayedPage) {
  // The box does not start at (0, 0), so a matrix that left out the box's origin would fail every
  // row.
  const PageBox box{10, 20, 610, 820};  // L B R U
  const struct {
    // Counted in quarter turns; 4 has to give the same matrix as 0.
    int rotation;
    Matrix6 want;
  } cases[] = {
      {0, {1, 0, 0, 1, 10 + 5, 20 + 7}},   {1, {0, 1, -1, 0, 610 - 7, 20 + 5}},
      {2, {-1, 0, 0, -1, 610 - 5, 820 - 7}}, {3, {0, -1, 1, 0, 10 + 7, 820 - 5}},
      {4, {1, 0, 0, 1, 10 + 5, 20 + 7}},
  };
  for (auto& c : cases) EXPECT_EQ(SlotMatrix(c.rotation, box, 5, 7), c.want) << c.rotation;
  // On a page turned a quarter clockwise the text's baseline runs up the page space, which displays
  // as left to right along the top: the box's far end lies higher in page space.
  auto [x0, y0] = Map(SlotMatrix(1, box, 5, 7), 0, 0);
  // (0, 0) goes to (603, 25) and (100, 0) to (603, 125): x stays the same while y grows.
  auto [x1, y1] = Map(SlotMatrix(1, box, 5, 7), 100, 0);
  EXPECT_DOUBLE_EQ(x0, x1);
  EXPECT_GT(y1, y0);
}

TEST(StampPlace, WatermarkIsCentredTurnedAndAtMostFourFifthsWide) {
  struct Case {
    double W, H, tw, th, scale;
  };
  // The limit is 0.8 of the page width. On 595 points that is 476, so a text of 200 keeps scale 1
  // and one of 1000 gets 0.476; the last row shows that a tiny text is not enlarged.
  const Case cases[] = {{595, 842, 200, 40, 1}, {595, 842, 1000, 40, 595 * 0.8 / 1000}, {200, 200, 0.5, 0.5, 1}};
  for (auto& c : cases) {
    Matrix6 m = WatermarkMatrix(c.W, c.H, c.tw, c.th);
    // Whatever the scale, the middle of the text's box has to land on the middle of the page.
    auto [cx, cy] = Map(m, c.tw / 2, c.th / 2);
    EXPECT_NEAR(cx, c.W / 2, 1e-9);
    EXPECT_NEAR(cy, c.H / 2, 1e-9);
    EXPECT_NEAR(std::hypot(m[0], m[1]), c.scale, 1e-4);  // 0.7071 per axis: the scale turned by 45 degrees
    // Equal a and b put the baseline at 45 degrees, rising to the right; c = -b then leans the
    // glyphs' up direction to the left by the same amount.
    EXPECT_DOUBLE_EQ(m[0], m[1]);
    EXPECT_DOUBLE_EQ(m[2], -m[1]);
  }
}

class StampRun : public DocTest {
 protected:
  // Goes through g_tab on each call, so it counts in whichever document is open at that moment.
  static int Objects(int page) { return FPDFPage_CountObjects(g_tab->pdf.Page(page)); }
};

TEST_F(StampRun, PageNumbersAreOneGroupAndOneUndoStep) {
  Open(L"plain-3p.pdf");
  // Both values must be read before the run: the count is compared again after Undo, and the group
  // number is the one the new objects are expected to carry.
  int before = Objects(1), group = g_tab->nextGroup;
  AddPageNumbers();
  ASSERT_EQ(App::toast, L"Page numbers added (Ctrl+Z to undo)");
  EXPECT_TRUE(g_tab->dirty);
  // One object for each of the three pages.
  ASSERT_EQ(g_tab->added.size(), 3u);
  for (const Added& a : g_tab->added) {
    EXPECT_EQ(a.group, group);
    EXPECT_FALSE(a.isText);
    float l, b, r, t;
    FPDFPageObj_GetBounds(a.obj, &l, &b, &r, &t);
    // The number's ink sits 22 points above the page's lower edge and is centred on x = 306, half
    // of 612.
    EXPECT_NEAR(b, 22, 0.01);
    EXPECT_NEAR((l + r) / 2, 306, 0.01);
  }
  EXPECT_EQ(Objects(1), before + 1);
  // A single Undo has to take the numbers off all three pages, since they share one group.
  Undo();
  EXPECT_TRUE(g_tab->added.empty());
  EXPECT_EQ(Objects(1), before);
}

TEST_F(StampRun, LongWatermarkIsScaledToFourFifthsOfThePage) {
  Open(L"a4-2p.pdf");
  AddWatermark();  // quiet: CONFIDENTIAL
  ASSERT_EQ(g_tab->added.size(), 2u);
  float l, b, r, t;
  FPDFPageObj_GetBounds(g_tab->added[0].obj, &l, &b, &r, &t);
  // The centre of a 595 x 842 page is (297.5, 421).
  EXPECT_NEAR((l + r) / 2, 297.5, 0.5);
  EXPECT_NEAR((b + t) / 2, 421, 0.5);
  // Undo, then a text far wider than the page.
  Undo();
  // The probe is made only to be measured. It is never put on a page, so the test owns it and
  // destroys it once its bounds are read.
  FPDF_PAGEOBJECT probe = MakeTextPath(std::wstring(60, L'W'), 60, 0, 0, 90, 0, 0, nullptr);
  ASSERT_TRUE(probe);
  float pl, pb, pr, pt;
  FPDFPageObj_GetBounds(probe, &pl, &pb, &pr, &pt);
  FPDFPageObj_Destroy(probe);
  // Guards the check below: text wider than the page is certainly over the limit of 476 points, so
  // the scaling case is the one tested.
  ASSERT_GT(pr - pl, 595);
  Matrix6 m = WatermarkMatrix(595, 842, pr - pl, pt - pb);
  EXPECT_NEAR(std::hypot(m[0], m[1]) * (pr - pl), 595 * 0.8, 0.01);
}

TEST_F(StampRun, HeaderAndFooterRunIsOneStepAndExceptTheFirstOnOnePageStillCloses) {
  Open(L"plain-3p.pdf");
  // A reference to values that AddHeaderFooter reads, so setting a field here steers the run, and
  // it stays set for later runs.
  HeaderFooterValues& v = HeaderFooterMemory();
  v.scope = 0;
  AddHeaderFooter();  // quiet: <file> left, <date> right, the footer's page number
  EXPECT_EQ(App::toast, L"Header and footer added (Ctrl+Z to undo)");
  EXPECT_EQ(g_tab->curSeq, 0);
  // Three texts on each of three pages.
  ASSERT_EQ(g_tab->added.size(), 9u);
  for (const Added& a : g_tab->added) EXPECT_EQ(a.group, g_tab->added[0].group);
  Undo();
  EXPECT_TRUE(g_tab->added.empty());

  Open(L"single-1p.pdf");
  // Scope 1 leaves out the first page, so on a one-page document nothing remains to be stamped.
  v.scope = 1;
  int before = Objects(0);
  AddHeaderFooter();
  // Put back at once because the remembered values outlive this document and would change later
  // runs.
  v.scope = 0;
  EXPECT_TRUE(g_tab->added.empty());
  EXPECT_EQ(Objects(0), before);
  // The closing steps do not depend on how much was added: the document is still marked changed
  // and the same message appears.
  EXPECT_TRUE(g_tab->dirty);
  EXPECT_EQ(App::toast, L"Header and footer added (Ctrl+Z to undo)");
}

TEST_F(StampRun, HeaderSitsInsideTheVisibleBoxOfTurnedAndCroppedPages) {
  HeaderFooterValues& v = HeaderFooterMemory();
  for (const wchar_t* name : {L"rotated-a4-4p.pdf", L"cropbox-a4.pdf"}) {
    Open(name);
    AddHeaderFooter();
    ASSERT_FALSE(g_tab->added.empty()) << name;
    for (const Added& a : g_tab->added) {
      PageBox box;
      ASSERT_TRUE(VisibleBox(g_tab->pdf.Page(a.page), box));
      float l, b, r, t;
      FPDFPageObj_GetBounds(a.obj, &l, &b, &r, &t);
      // The margin of 10 mm is 28.35 points; 27 leaves a little over a point of slack for the
      // glyph outlines.
      EXPECT_GE(l, box.l + 27) << name << " page " << a.page;
      EXPECT_GE(b, box.b + 27) << name << " page " << a.page;
      EXPECT_LE(r, box.r - 27) << name << " page " << a.page;
      EXPECT_LE(t, box.t - 27) << name << " page " << a.page;
    }
    // Clears the edit state of this document before the next one is opened.
    ResetEditState();
  }
  // The bounds of 27 above only hold while the remembered margin is 10.
  EXPECT_EQ(v.margin, L"10");
}

// A page-space rectangle or direction as the page is displayed: origin at the displayed lower-left corner.
struct Shown {
  int rotation;
  PageBox box;
  std::pair<double, double> Point(double X, double Y) const {
    // The inverse of what SlotMatrix does. With rotation 1 and a box whose bottom is 20 and right
    // edge 610, the page point (603, 25) is shown at (25 - 20, 610 - 603) = (5, 7).
    switch (rotation) {
      case 1: return {Y - box.b, box.r - X};
      case 2: return {box.r - X, box.t - Y};
      case 3: return {box.t - Y, X - box.l};
      default: return {X - box.l, Y - box.b};
    }
  }
  std::pair<double, double> Direction(double dx, double dy) const {
    // Subtracting two mapped points cancels the box's offset and leaves only the turn: with
    // rotation 1 the direction (0, 1) is shown as (1, 0).
    auto [x0, y0] = Point(0, 0);
    auto [x1, y1] = Point(dx, dy);
    return {x1 - x0, y1 - y0};
  }
  PageBox Rect(FPDF_PAGEOBJECT obj) const {
    float l, b, r, t;
    FPDFPageObj_GetBounds(obj, &l, &b, &r, &t);
    // After a turn the page-space lower-left corner may be shown as another corner, so the edges
    // are sorted again with min and max.
    auto [x0, y0] = Point(l, b);
    auto [x1, y1] = Point(r, t);
    return {(float)std::min(x0, x1), (float)std::min(y0, y1), (float)std::max(x0, x1), (float)std::max(y0, y1)};
  }
};

// Page numbers and the watermark go where the page is seen: inside the crop box, upright on a turned page.
TEST_F(StampRun, PageNumbersAndWatermarkFollowTheDisplayedPage) {
  for (const wchar_t* name : {L"rotated-a4-4p.pdf", L"cropbox-a4.pdf", L"cropbox-rotated-a4.pdf"}) {
    for (bool numbers : {true, false}) {
      SCOPED_TRACE(testing::Message() << Utf8(name) << (numbers ? " page numbers" : " watermark"));
      Open(name);
      if (numbers) AddPageNumbers();
      else AddWatermark();
      ASSERT_EQ(g_tab->added.size(), (size_t)FPDF_GetPageCount(g_tab->pdf.doc));
      for (const Added& a : g_tab->added) {
        FPDF_PAGE page = g_tab->pdf.Page(a.page);
        // The box starts empty and is filled by VisibleBox on the next line; Rect must not be
        // called before that.
        Shown shown{FPDFPage_GetRotation(page), {}};
        ASSERT_TRUE(VisibleBox(page, shown.box));
        double W, H;
        // W and H are compared with the shown rectangle, so they have to be the size of the page
        // as displayed.
        g_tab->pdf.PageSize(a.page, W, H);
        PageBox r = shown.Rect(a.obj);
        FS_MATRIX m;
        ASSERT_TRUE(FPDFPageObj_GetMatrix(a.obj, &m));
        // The first two numbers of an object's matrix say where its x axis goes, the next two
        // where its y axis goes. Bounds alone could not tell upright text from upside-down text.
        auto [ax, ay] = shown.Direction(m.a, m.b);  // the baseline
        auto [cx, cy] = shown.Direction(m.c, m.d);  // the glyphs' up
        if (numbers) {
          EXPECT_NEAR(r.b, 22, 0.01) << "page " << a.page;
          EXPECT_NEAR((r.l + r.r) / 2, W / 2, 0.01) << "page " << a.page;
          EXPECT_GT(ax, 0);
          EXPECT_NEAR(ay, 0, 1e-6);
          EXPECT_NEAR(cx, 0, 1e-6);
          EXPECT_GT(cy, 0);
        } else {
          EXPECT_NEAR((r.l + r.r) / 2, W / 2, 0.5) << "page " << a.page;
          EXPECT_NEAR((r.b + r.t) / 2, H / 2, 0.5) << "page " << a.page;
          EXPECT_GT(r.l, 0);
          EXPECT_LT(r.r, W);
          EXPECT_GT(ax, 0);  // rising to the right
          // Equal parts along both axes mean 45 degrees as displayed, whatever the page's own
          // rotation.
          EXPECT_NEAR(ax, ay, 1e-6);
          EXPECT_NEAR(cx, -cy, 1e-6);
          EXPECT_GT(cy, 0);
        }
      }
      ResetEditState();
    }
  }
}

}  // namespace
