// Comparison: the cell test at its tolerance, partial cells, the drawn sides, the memory reader, gray rendering.
#include <gtest/gtest.h>
#include <fpdf_edit.h>
#include "core/app.h"
#include "operations/compare.h"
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

}  // namespace
