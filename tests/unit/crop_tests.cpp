// Cropping: margins to points, the rotation table, the minimum size, effective and inherited boxes, restore, undo.
#include <gtest/gtest.h>
#include <fpdf_transformpage.h>
#include "core/app.h"
#include "core/save.h"
#include "core/undo.h"
#include "operations/crop.h"
#include "operations/operations.h"
#include "tests/unit/doc_test.h"

namespace {

class CropTest : public DocTest {
 protected:
  static PageBox Visible(int page) {
    PageBox box;
    EXPECT_TRUE(VisibleBox(g_tab->pdf.Page(page), box));
    return box;
  }
};

void ExpectBox(const PageBox& got, double l, double b, double r, double t) {
  EXPECT_NEAR(got.l, l, 0.01);
  EXPECT_NEAR(got.b, b, 0.01);
  EXPECT_NEAR(got.r, r, 0.01);
  EXPECT_NEAR(got.t, t, 0.01);
}

TEST(CropMath, MarginsAreMillimetresFromTheStartOfTheText) {
  const std::pair<const wchar_t*, double> cases[] = {
      {L"20", 56.6929}, {L" 12.5mm", 35.4331}, {L"-5", 0}, {L"abc", 0}, {L"", 0}, {L"0", 0}, {L"1e3", 2.8346},
  };
  for (auto& [text, pt] : cases) EXPECT_NEAR(MarginPt(text), pt, 0.001);
}

TEST(CropMath, DisplayedMarginsMapToPageSidesByRotation) {
  // Cuts: top 10, bottom 20, left 30, right 40 on an A4 box.
  const PageBox a4{0, 0, 595, 842};
  const struct {
    int rotation;
    PageBox want;
  } cases[] = {
      {0, {30, 20, 555, 832}}, {1, {10, 30, 575, 802}}, {2, {40, 10, 565, 822}},
      {3, {20, 40, 585, 812}}, {5, {30, 20, 555, 832}}, {-1, {30, 20, 555, 832}},
  };
  for (auto& c : cases) {
    PageBox out;
    ASSERT_TRUE(CutBox(a4, c.rotation, 10, 20, 30, 40, out)) << c.rotation;
    ExpectBox(out, c.want.l, c.want.b, c.want.r, c.want.t);
  }
  // A box given right to left and top to bottom is taken in order.
  PageBox out;
  ASSERT_TRUE(CutBox({595, 842, 0, 0}, 0, 10, 20, 30, 40, out));
  ExpectBox(out, 30, 20, 555, 832);
}

TEST(CropMath, AtLeastThirtySixPointsMustRemain) {
  const PageBox a4{0, 0, 595, 842};
  PageBox out{1, 2, 3, 4};
  EXPECT_FALSE(CutBox(a4, 0, 0, 0, MarginPt(L"100"), MarginPt(L"100"), out));  // about 28 pt left
  ExpectBox(out, 1, 2, 3, 4);
  ASSERT_TRUE(CutBox(a4, 0, 0, 0, MarginPt(L"95"), MarginPt(L"95"), out));  // about 56 pt left
  EXPECT_NEAR(out.r - out.l, 595 - 2 * 95 * 72 / 25.4, 0.01);
  EXPECT_TRUE(CutBox(a4, 0, 403, 403, 0, 0, out));   // exactly 36 pt down
  EXPECT_FALSE(CutBox(a4, 1, 280, 280, 0, 0, out));  // on a quarter turn top and bottom cut across
}

TEST_F(CropTest, QuietCropTakesTwentyMillimetresFromTheCurrentPageOnly) {
  Open(L"a4-2p.pdf");
  g_tab->curPage = 1;
  CropPages();
  ExpectBox(Visible(1), 56.69, 56.69, 538.31, 785.31);
  ExpectBox(Visible(0), 0, 0, 595, 842);
  EXPECT_TRUE(g_tab->dirty);
  EXPECT_EQ(g_tab->docUndo.size(), 1u);
  EXPECT_EQ(App::toast, L"Pages cropped (Ctrl+Z to undo)");
  // A second crop starts from the current crop box.
  CropPages();
  ExpectBox(Visible(1), 113.39, 113.39, 481.61, 728.61);
  // One undo per command.
  Undo();
  ExpectBox(Visible(1), 56.69, 56.69, 538.31, 785.31);
  Undo();
  ExpectBox(Visible(1), 0, 0, 595, 842);
}

TEST_F(CropTest, InheritedMediaBoxIsCroppedAndRestored) {
  Open(L"letter-inherit-2p.pdf");
  FPDF_PAGE page = g_tab->pdf.Page(0);
  float l, b, r, t;
  ASSERT_FALSE(FPDFPage_GetMediaBox(page, &l, &b, &r, &t));  // the box lives in the page tree
  CropPages();
  ExpectBox(Visible(0), 56.69, 56.69, 555.31, 735.31);
  ASSERT_TRUE(RestoreBox(g_tab->pdf.Page(0)));
  ExpectBox(Visible(0), 0, 0, 612, 792);
  // Saved and read again, the page shows the whole media box.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(SaveToMemory(g_tab->pdf.doc, 0, bytes));
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr);
  ASSERT_TRUE(doc);
  FPDF_PAGE again = FPDF_LoadPage(doc, 0);
  ASSERT_TRUE(FPDFPage_GetCropBox(again, &l, &b, &r, &t));
  ExpectBox({l, b, r, t}, 0, 0, 612, 792);
  FPDF_ClosePage(again);
  FPDF_CloseDocument(doc);
}

TEST_F(CropTest, CropStaysInsideAnExistingSmallerCropBox) {
  Open(L"cropbox-a4.pdf");
  ExpectBox(Visible(0), 100, 150, 495, 700);
  CropPages();
  ExpectBox(Visible(0), 156.69, 206.69, 438.31, 643.31);
  ASSERT_TRUE(RestoreBox(g_tab->pdf.Page(0)));
  ExpectBox(Visible(0), 0, 0, 595, 842);
}

TEST_F(CropTest, APageTooSmallIsSkippedWithItsToast) {
  Open(L"a4-2p.pdf");
  for (int i = 0; i < 6; ++i) CropPages();  // 120 mm from each side leaves nothing
  EXPECT_EQ(App::toast, L"Cropped. Some pages were skipped because the margins exceed the page size");
  PageBox box = Visible(0);
  EXPECT_GE(box.r - box.l, 36);
  EXPECT_EQ(g_tab->docUndo.size(), 6u);  // the snapshot is taken even when every page was skipped
}

// A media box that no crop box within the program's reach can show cannot be restored: that page keeps
// what it showed, the others are restored, and the toast says so rather than blaming the margins.
TEST_F(CropTest, AFailedRestoreIsReportedAsSuch) {
  Open(L"a4-2p.pdf");
  CropValues& v = CropMemory();
  v.scope = 1;
  CropPages();
  FPDF_PAGE distant = g_tab->pdf.Page(1);
  FPDFPage_SetMediaBox(distant, 2e7f, 2e7f, 2e7f + 600, 2e7f + 800);
  FPDFPage_SetCropBox(distant, 2e7f + 100, 2e7f + 100, 2e7f + 400, 2e7f + 500);
  PageBox before = Visible(1);
  v.reset = 1;
  CropPages();
  v.reset = 0;
  v.scope = 0;
  EXPECT_EQ(App::toast, L"Original page size restored. Some pages could not be restored");
  ExpectBox(Visible(0), 0, 0, 595, 842);
  ExpectBox(Visible(1), before.l, before.b, before.r, before.t);
  EXPECT_FALSE(RestoreBox(g_tab->pdf.Page(1)));
  ExpectBox(Visible(1), before.l, before.b, before.r, before.t);
}

}  // namespace
