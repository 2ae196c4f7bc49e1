// Decoding image files upright into PDFium bitmaps, and placing pictures on pages.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <string>
#include <vector>
#include "core/app.h"
#include "editing/images.h"
#include "operations/jpeg_export.h"
#include "operations/pixel_budget.h"
#include "tests/unit/picture_files.h"
#include "tests/unit/placing_support.h"
#include "tests/unit/test_support.h"

using namespace pictest;

namespace {
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// An uncompressed RGB TIFF with an orientation tag (274); pixel(x, y) gives 0xRRGGBB.
std::vector<uint8_t> Tiff(int w, int h, int orientation, uint32_t (*pixel)(int, int)) {
  std::vector<uint8_t> t = {'I', 'I', 42, 0, 0, 0, 0, 0};
  auto u16 = [&](unsigned v) { t.push_back(v & 255), t.push_back(v >> 8 & 255); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  uint32_t bits = (uint32_t)t.size();
  u16(8), u16(8), u16(8);
  uint32_t strip = (uint32_t)t.size();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = pixel(x, y);
      t.push_back(c >> 16 & 255), t.push_back(c >> 8 & 255), t.push_back(c & 255);
    }
  if (t.size() % 2) t.push_back(0);
  uint32_t ifd = (uint32_t)t.size();
  memcpy(&t[4], &ifd, 4);
  struct Entry {
    unsigned tag, type;
    uint32_t count, value;
  } entries[] = {{256, 4, 1, (uint32_t)w},     {257, 4, 1, (uint32_t)h},         {258, 3, 3, bits},
                 {259, 3, 1, 1},               {262, 3, 1, 2},                   {273, 4, 1, strip},
                 {274, 3, 1, (uint32_t)orientation}, {277, 3, 1, 3},              {278, 4, 1, (uint32_t)h},
                 {279, 4, 1, (uint32_t)(w * h * 3)}};
  u16(sizeof(entries) / sizeof(entries[0]));
  for (const auto& e : entries) {
    u16(e.tag), u16(e.type), u32(e.count);
    if (e.type == 3 && e.count == 1) u16(e.value), u16(0);
    else u32(e.value);
  }
  u32(0);
  return t;
}

// Colour of a pixel of a PDFium BGRA bitmap as 0xRRGGBB.
uint32_t Rgb(FPDF_BITMAP b, int x, int y) {
  auto* row = static_cast<const uint8_t*>(FPDFBitmap_GetBuffer(b)) + (ptrdiff_t)y * FPDFBitmap_GetStride(b);
  return row[4 * x + 2] << 16 | row[4 * x + 1] << 8 | row[4 * x];
}

// 0 red, 1 blue, -1 neither (JPEG colours are near, not equal).
int Tone(uint32_t rgb) {
  int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
  if (r > 180 && g < 80 && b < 80) return 0;
  if (b > 180 && r < 80 && g < 80) return 1;
  return -1;
}

class Images : public testing::Test {
 protected:
  void TearDown() override { g_pixelCap = DefaultPixelCap(); }
  std::wstring dir_ = TempDir();
};

TEST_F(Images, ExifOrientationTurnsThePictureUpright) {
  // 40 x 20 pixels, blue with a red top-left quadrant; where the red quadrant ends up, by orientation.
  // (Wine's JPEG decoder reports no EXIF properties, so the tag travels in TIFF files here.)
  struct Case {
    int orientation, w, h;
    int redX, redY;  // a point inside the red quadrant after turning
  } cases[] = {
      {1, 40, 20, 10, 5},  {2, 40, 20, 30, 5},  {3, 40, 20, 30, 15}, {4, 40, 20, 10, 15},
      {5, 20, 40, 5, 10},  {6, 20, 40, 15, 10}, {7, 20, 40, 15, 30}, {8, 20, 40, 5, 30},
      {0, 40, 20, 10, 5},  {9, 40, 20, 10, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    std::wstring path = dir_ + L"\\o" + std::to_wstring(c.orientation) + L".tif";
    ASSERT_TRUE(WriteBytes(path, Tiff(40, 20, c.orientation,
                                      [](int x, int y) -> uint32_t { return x < 20 && y < 10 ? 0xFF0000 : 0x0000FF; })));
    int w = 0, h = 0;
    FPDF_BITMAP b = LoadImageBitmap(path, w, h);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(FPDFBitmap_GetWidth(b), c.w);
    // Wine flips before it turns for Rotate90FlipX and Rotate270FlipX (Windows turns first), which
    // mirrors the result of 5 and 7 through the centre; their sizes still swap.
    if (c.orientation != 5 && c.orientation != 7) {
      EXPECT_EQ(Tone(Rgb(b, c.redX, c.redY)), 0);
      // The point mirrored through the centre is in the blue part.
      EXPECT_EQ(Tone(Rgb(b, c.w - 1 - c.redX, c.h - 1 - c.redY)), 1);
    }
    FPDFBitmap_Destroy(b);
  }
}

TEST_F(Images, OrientationMap) {
  const int want[] = {0, 0, 4, 2, 6, 5, 1, 7, 3, 0, 0};
  for (int v = 0; v <= 10; ++v) EXPECT_EQ(OrientationFlip(v), want[v]) << v;
}

TEST_F(Images, PixelsLandInTheBitmapWithAlpha) {
  std::wstring path = dir_ + L"\\alpha.png";
  const uint32_t px[2][3] = {{kRed, 0x80112233, 0x00FFFFFF}, {kGreen, kBlue, 0xFF000000}};
  ASSERT_TRUE(WritePicture(path, 3, 2, [&](int x, int y) { return px[y][x]; }));
  int w = 0, h = 0;
  FPDF_BITMAP b = LoadImageBitmap(path, w, h);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(FPDFBitmap_GetFormat(b), FPDFBitmap_BGRA);
  auto* buf = static_cast<const uint8_t*>(FPDFBitmap_GetBuffer(b));
  int stride = FPDFBitmap_GetStride(b);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uint32_t got;
      memcpy(&got, buf + y * stride + 4 * x, 4);
      if (px[y][x] >> 24 == 0)
        EXPECT_EQ(got >> 24, 0u) << x << "," << y;
      else
        EXPECT_EQ(got, px[y][x]) << x << "," << y;
    }
  FPDFBitmap_Destroy(b);
}

TEST_F(Images, UnreadableFilesGiveNull) {
  std::wstring good = dir_ + L"\\good.png";
  ASSERT_TRUE(WritePicture(good, 64, 64, [](int x, int y) { return (x ^ y) & 1 ? kRed : kBlue; }));
  auto bytes = ReadBytes(good);
  struct Case {
    const wchar_t* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {L"truncated.png", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)},
      {L"header-only.png", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 33)},
      {L"empty.png", {}},
      {L"text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', '\n'}},
  };
  for (const auto& c : cases) {
    std::wstring path = dir_ + L"\\" + c.name;
    ASSERT_TRUE(WriteBytes(path, c.bytes));
    int w = -1, h = -1;
    FPDF_BITMAP b = LoadImageBitmap(path, w, h);
    EXPECT_EQ(b, nullptr) << Utf8(c.name);
    if (b) FPDFBitmap_Destroy(b);
  }
  int w = 0, h = 0;
  EXPECT_EQ(LoadImageBitmap(dir_ + L"\\missing.png", w, h), nullptr);
}

TEST_F(Images, PixelBudgetRefusesLargerPictures) {
  std::wstring path = dir_ + L"\\20x20.png";
  ASSERT_TRUE(WritePicture(path, 20, 20, [](int, int) { return kRed; }));
  int w = 0, h = 0;
  g_pixelCap = 399;
  EXPECT_EQ(LoadImageBitmap(path, w, h), nullptr);
  g_pixelCap = 400;
  FPDF_BITMAP b = LoadImageBitmap(path, w, h);
  EXPECT_NE(b, nullptr);
  if (b) FPDFBitmap_Destroy(b);
}

}  // namespace
