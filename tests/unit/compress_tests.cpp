// Reduce file size: the size texts and thresholds, the target size, the decoding budget, and the
// command on a page of mixed images and on a text-only file.
#include <gtest/gtest.h>
#include <fpdf_edit.h>
#include "core/app.h"
#include "core/post.h"
#include "core/undo.h"
#include "operations/compress.h"
#include "operations/operations.h"
#include "tests/unit/doc_test.h"

namespace {

TEST(CompressMath, SizeTextAndThresholds) {
  const std::pair<uint64_t, const wchar_t*> sizes[] = {
      {0, L"0 KB"}, {1536, L"2 KB"}, {1048575, L"1024 KB"}, {1048576, L"1.00 MB"}, {5767168, L"5.50 MB"},
  };
  for (auto& [bytes, text] : sizes) EXPECT_EQ(SizeText(bytes), text) << bytes;
  EXPECT_TRUE(SmallEnough(1000000, 975000));
  EXPECT_EQ(ReducedPercent(1000000, 975000), 3);
  EXPECT_FALSE(SmallEnough(1000000, 980000));
  EXPECT_TRUE(SmallEnough(1000000, 979999));
  EXPECT_EQ(ReducedPercent(1000000, 250000), 75);
}

TEST(CompressMath, TargetSizeKeepsTheResolutionAndNeverEnlarges) {
  const struct {
    int w, h;
    double shownW, shownH;
    int dpi, outW, outH;
  } cases[] = {
      {3000, 2000, 5, 10.0 / 3, 150, 750, 500},
      {600, 400, 5, 10.0 / 3, 150, 600, 400},    // already below 150 dpi: kept
      {3000, 2000, 5, 10.0 / 3, 100, 500, 333},
      {3000, 2000, 2, 4, 150, 900, 600},        // the larger need wins
      {10000, 10, 0.2, 0, 100, 20, 1},         // never below one pixel
  };
  for (auto& c : cases) {
    int w = 0, h = 0;
    TargetSize(c.w, c.h, c.shownW, c.shownH, c.dpi, w, h);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " at " << c.dpi;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " at " << c.dpi;
  }
}

TEST(CompressMath, DecodingBudget) {
  const struct {
    uint64_t w, h;
    bool narrow, fits;
  } cases[] = {
      {4000, 4000, true, true},     {4000, 4001, true, false},  {100000, 100000, true, false},
      {4000, 4001, false, true},    {100000, 100000, false, true},
      {4294967295u, 4294967295u, true, false},  // no 32-bit wrap
  };
  for (auto& c : cases) EXPECT_EQ(DecodeFits(c.w, c.h, c.narrow), c.fits) << c.w << "x" << c.h << " " << c.narrow;
}

class CompressTest : public DocTest {};

TEST_F(CompressTest, TextOnlyFileIsLeftAlone) {
  ASSERT_TRUE(LoadFile(FixturePath(L"compress-text.pdf"), false, L""));
  App::toast.clear();
  CompressDoc();
  EXPECT_EQ(App::toast.rfind(L"This file cannot be made much smaller, so the document was left unchanged\n\n", 0), 0u)
      << App::toast;
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_FALSE(g_tab->dirty);
}

TEST_F(CompressTest, LargePhotoShrinksMasksStayAndUndoRestores) {
  ASSERT_TRUE(LoadFile(FixturePath(L"compress-images.pdf"), false, L""));
  std::vector<uint8_t> before = g_tab->pdf.bytes;
  App::toast.clear();
  CompressDoc();
  EXPECT_EQ(App::toast.rfind(L"File size reduced\n\n", 0), 0u) << App::toast;
  EXPECT_NE(App::toast.find(L"Images recompressed: 2\n\n"), std::wstring::npos) << App::toast;
  ASSERT_EQ(g_tab->docUndo.size(), 1u);
  post::RawPdf raw;
  ASSERT_TRUE(raw.Load(g_tab->pdf.bytes));
  int jpegs = 0, stencil = 0, onebit = 0, keyed = 0, jpx = 0, softMasked = 0;
  for (auto& o : raw.objs) {
    if (!o.hasStream) continue;
    std::string filter = post::GetKey(o.body, "/Filter");
    if (filter.find("/DCTDecode") != std::string::npos) {
      ++jpegs;
      if (post::GetKey(o.body, "/Width").find("750") != std::string::npos)
        EXPECT_NE(post::GetKey(o.body, "/Height").find("500"), std::string::npos);
      if (!post::GetKey(o.body, "/SMask").empty()) ++softMasked;
    }
    if (post::GetKey(o.body, "/ImageMask").find("true") != std::string::npos) ++stencil;
    if (post::GetKey(o.body, "/ColorSpace").find("/DeviceGray") != std::string::npos &&
        post::GetKey(o.body, "/BitsPerComponent").find("1") != std::string::npos)
      ++onebit;
    if (post::GetKey(o.body, "/Mask").find("[") != std::string::npos) ++keyed;
    if (filter.find("/JPXDecode") != std::string::npos) ++jpx;
  }
  EXPECT_EQ(jpegs, 2);
  EXPECT_EQ(softMasked, 1);
  EXPECT_EQ(stencil, 1);
  EXPECT_EQ(onebit, 1);
  EXPECT_EQ(keyed, 1);
  EXPECT_EQ(jpx, 1);
  Undo();
  EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 1);
  post::RawPdf back;
  ASSERT_TRUE(back.Load(g_tab->pdf.bytes));
  int dct = 0;
  for (auto& o : back.objs)
    if (o.hasStream && post::GetKey(o.body, "/Filter").find("/DCTDecode") != std::string::npos) ++dct;
  EXPECT_EQ(dct, 0);
}

}  // namespace
