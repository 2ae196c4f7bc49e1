// Decoding image files upright into PDFium bitmaps, and placing pictures on pages.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <algorithm>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/save.h"
#include "editing/images.h"
#include "operations/combine.h"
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

// A page of doc drawn at one pixel per point; colours 0xRRGGBB, top row first.
struct Drawn {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[(size_t)y * w + x] & 0xFFFFFF; }
};

Drawn Draw(FPDF_DOCUMENT doc, int index) {
  Drawn d;
  FPDF_PAGE p = FPDF_LoadPage(doc, index);
  if (!p) return d;
  d.w = (int)FPDF_GetPageWidthF(p);
  d.h = (int)FPDF_GetPageHeightF(p);
  d.px.assign((size_t)d.w * d.h, 0);
  FPDF_BITMAP b = FPDFBitmap_CreateEx(d.w, d.h, FPDFBitmap_BGRx, d.px.data(), d.w * 4);
  FPDFBitmap_FillRect(b, 0, 0, d.w, d.h, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(b, p, 0, 0, d.w, d.h, 0, 0);
  FPDFBitmap_Destroy(b);
  FPDF_ClosePage(p);
  return d;
}

// Colours of the quadrant pictures: 'r' dark red, 'b' light blue, 'd' dark gray, 'l' light gray, '?' other.
char Shade(uint32_t rgb) {
  int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
  if (r > 150 && g < 60 && b < 60) return 'r';
  if (b > 200 && r > 60 && r < 140 && g > 120 && g < 200) return 'b';
  if (std::abs(r - g) < 12 && std::abs(g - b) < 12) return r < 100 ? 'd' : r > 120 ? 'l' : '?';
  return '?';
}

bool HasSoftMask(FPDF_DOCUMENT doc) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(SaveToMemory(doc, 0, bytes));
  static const char kKey[] = "/SMask";
  return std::search(bytes.begin(), bytes.end(), kKey, kKey + 6) != bytes.end();
}

std::string Filter(FPDF_PAGEOBJECT img) {
  char name[32] = {};
  if (FPDFImageObj_GetImageFilterCount(img) != 1) return "";
  FPDFImageObj_GetImageFilter(img, 0, name, sizeof(name));
  return name;
}

TEST_F(Images, EveryPageOfATiffInOrder) {
  std::wstring tiff = FixturePath(L"pictures\\pages-3.tif");
  ASSERT_EQ(ImageFrameCount(tiff), 3);
  const struct {
    int w, h;
    uint32_t rgb;
  } pages[] = {{400, 300, 0x3050C0}, {300, 400, 0xC03030}, {200, 200, 0x30A040}};
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    int w = 0, h = 0;
    FPDF_BITMAP b = LoadImageBitmap(tiff, w, h, f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(w, pages[f].w);
    EXPECT_EQ(h, pages[f].h);
    EXPECT_EQ(Rgb(b, w / 2, h / 2), pages[f].rgb);
    FPDFBitmap_Destroy(b);
  }
  int w = 0, h = 0;
  EXPECT_EQ(LoadImageBitmap(tiff, w, h, 3), nullptr);
  std::wstring png = dir_ + L"\\one.png";
  ASSERT_TRUE(WritePicture(png, 4, 4, [](int, int) { return kRed; }));
  EXPECT_EQ(ImageFrameCount(png), 1);
  EXPECT_EQ(ImageFrameCount(dir_ + L"\\missing.tif"), 0);

  // One page per frame, in order, at the end or before a given page.
  FPDF_DOCUMENT doc = FPDF_CreateNewDocument();
  FPDF_ClosePage(FPDFPage_New(doc, 0, 612, 792));
  FPDF_ClosePage(FPDFPage_New(doc, 1, 612, 792));
  ASSERT_TRUE(AppendImage(doc, tiff));
  bool unsettled = false;
  ASSERT_TRUE(AppendFile(doc, tiff, 1, unsettled));
  const double sizes[][2] = {{612, 792}, {300, 225}, {225, 300}, {150, 150}, {612, 792},
                             {300, 225}, {225, 300}, {150, 150}};
  ASSERT_EQ(FPDF_GetPageCount(doc), 8);
  for (int i = 0; i < 8; ++i) {
    double pw = 0, ph = 0;
    FPDF_GetPageSizeByIndex(doc, i, &pw, &ph);
    EXPECT_NEAR(pw, sizes[i][0], 0.01) << i;
    EXPECT_NEAR(ph, sizes[i][1], 0.01) << i;
    if (sizes[i][0] == 612) continue;
    Drawn d = Draw(doc, i);
    EXPECT_EQ(d.At(d.w / 2, d.h / 2), pages[(i - 1) % 4].rgb) << i;
  }
  FPDF_CloseDocument(doc);
}

TEST_F(Images, JpegGoesInWithItsOwnBytesUpright) {
  // 400 x 300 pixels with a dark top-left quadrant, stored turned by EXIF orientations, as CMYK stored
  // inverted, progressive and gray; where the quadrant shows: 0 top left, 1 top right, 2 bottom right,
  // 3 bottom left.
  const struct {
    const wchar_t* name;
    int w, h, corner;
    char dark, light;
  } cases[] = {
      {L"quadrant-1.jpg", 400, 300, 0, 'r', 'b'},           {L"quadrant-3.jpg", 400, 300, 2, 'r', 'b'},
      {L"quadrant-6.jpg", 300, 400, 1, 'r', 'b'},           {L"quadrant-8.jpg", 300, 400, 3, 'r', 'b'},
      {L"quadrant-cmyk.jpg", 400, 300, 0, 'r', 'b'},        {L"quadrant-progressive.jpg", 400, 300, 0, 'r', 'b'},
      {L"quadrant-gray.jpg", 400, 300, 0, 'd', 'l'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    std::wstring path = FixturePath(std::wstring(L"pictures\\") + c.name);
    auto file = ReadBytes(path);
    ASSERT_FALSE(file.empty());
    FPDF_DOCUMENT doc = FPDF_CreateNewDocument();
    int w = 0, h = 0;
    FPDF_PAGEOBJECT img = NewImageObject(doc, path, 0, w, h);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(Filter(img), "DCTDecode");
    std::vector<uint8_t> raw(FPDFImageObj_GetImageDataRaw(img, nullptr, 0));
    FPDFImageObj_GetImageDataRaw(img, raw.data(), raw.size());
    EXPECT_EQ(raw, file) << "the file's own bytes";
    FPDF_PAGE page = FPDFPage_New(doc, 0, w, h);
    FPDFPageObj_Transform(img, w, 0, 0, h, 0, 0);
    FPDFPage_InsertObject(page, img);
    ASSERT_TRUE(FPDFPage_GenerateContent(page));
    FPDF_ClosePage(page);
    Drawn d = Draw(doc, 0);
    ASSERT_EQ(d.w, w);
    const POINT centres[] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {3 * w / 4, 3 * h / 4}, {w / 4, 3 * h / 4}};
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(Shade(d.At(centres[k].x, centres[k].y)), k == c.corner ? c.dark : c.light) << "corner " << k;
    EXPECT_FALSE(HasSoftMask(doc));
    FPDF_CloseDocument(doc);
  }
}

TEST_F(Images, PicturesBecomePagesAboutTheirFileSizeWithASoftMaskOnlyForTransparency) {
  std::wstring photo = FixturePath(L"pictures\\photo.jpg");
  auto photoBytes = ReadBytes(photo);
  ASSERT_FALSE(photoBytes.empty());
  auto written = [&](const wchar_t* name, const wchar_t* mime, bool alpha) {
    std::wstring path = dir_ + L"\\" + name;
    EXPECT_TRUE(WritePicture(path, 64, 48, [&](int x, int y) {
      return (x < 32 ? kRed : kBlue) & (alpha && y < 8 ? 0x80FFFFFF : 0xFFFFFFFF);
    }, mime));
    return path;
  };
  std::wstring tiff = dir_ + L"\\plain.tif";
  ASSERT_TRUE(WriteBytes(tiff, Tiff(64, 48, 1, [](int x, int) -> uint32_t { return x < 32 ? 0xFF0000 : 0x0000FF; })));
  const struct {
    std::wstring path;
    bool softMask;
  } cases[] = {
      {written(L"opaque.png", L"image/png", false), false}, {written(L"see-through.png", L"image/png", true), true},
      {written(L"plain.bmp", L"image/bmp", false), false},  {tiff, false},
      {photo, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    FPDF_DOCUMENT doc = FPDF_CreateNewDocument();
    ASSERT_TRUE(AppendImage(doc, c.path));
    EXPECT_EQ(HasSoftMask(doc), c.softMask);
    if (c.path != photo) {
      Drawn d = Draw(doc, 0);
      EXPECT_EQ(Tone(d.At(d.w / 4, d.h - 2)), 0) << "red on the left";
      EXPECT_EQ(Tone(d.At(3 * d.w / 4, d.h - 2)), 1) << "blue on the right";
    } else {
      std::vector<uint8_t> saved;
      ASSERT_TRUE(SaveToMemory(doc, 0, saved));
      EXPECT_LT(saved.size(), photoBytes.size() * 13 / 10) << "the photo is stored as the JPEG it is";
    }
    FPDF_CloseDocument(doc);
  }
}

// Placing pictures on the current page.
class Insert : public Images {
 protected:
  void TearDown() override {
    placetest::Drop();
    Images::TearDown();
  }
  // The single image object on page 0 and its bounds.
  FPDF_PAGEOBJECT Placed(float& l, float& b, float& r, float& t) {
    FPDF_PAGE p = g_tab->pdf.Page(0);
    FPDF_PAGEOBJECT found = nullptr;
    for (int i = 0; i < FPDFPage_CountObjects(p); ++i)
      if (FPDFPageObj_GetType(FPDFPage_GetObject(p, i)) == FPDF_PAGEOBJ_IMAGE) found = FPDFPage_GetObject(p, i);
    if (found) FPDFPageObj_GetBounds(found, &l, &b, &r, &t);
    return found;
  }
};

TEST_F(Insert, SizeFollowsPixelsAndPageWidth) {
  struct Case {
    int pw, ph;
    double fraction, w, h;
  } cases[] = {
      {1600, 1200, 0.4, 238, 178.5},  // 0.4 x 595 is less than 1200 points
      {200, 100, 0.4, 150, 75},       // 0.75 points per pixel
      {1600, 1200, 0.3, 178.5, 133.875},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pw);
    placetest::LayOut({{595, 842}});
    std::wstring path = dir_ + L"\\" + std::to_wstring(c.pw) + L".png";
    ASSERT_TRUE(WritePicture(path, c.pw, c.ph, [](int x, int) { return x < 10 ? kRed : kBlue; }));
    int groupBefore = g_tab->nextGroup;
    App::tool = Tool::Draw;
    ASSERT_TRUE(InsertImagePath(path, c.fraction));
    float l = 0, b = 0, r = 0, t = 0;
    ASSERT_NE(Placed(l, b, r, t), nullptr);
    EXPECT_NEAR(r - l, c.w, 0.01);
    EXPECT_NEAR(t - b, c.h, 0.01);
    double cx = 0, cy = 0;
    ViewCenter(0, cx, cy);
    EXPECT_NEAR((l + r) / 2, cx, 0.01);
    EXPECT_NEAR((b + t) / 2, cy, 0.01);
    ASSERT_EQ(g_tab->added.size(), 1u);
    EXPECT_EQ(g_tab->added[0].group, groupBefore);
    EXPECT_EQ(g_tab->nextGroup, groupBefore + 1);
    EXPECT_EQ(g_tab->selAdded, 0);
    EXPECT_EQ(App::tool, Tool::Select);
    EXPECT_TRUE(g_tab->dirty);
    placetest::Drop();
  }
}

TEST_F(Insert, BrokenPictureReportsAndPlacesNothing) {
  placetest::LayOut({{595, 842}});
  for (const wchar_t* name : {L"\\empty.png", L"\\text.png"}) {
    std::wstring path = dir_ + name;
    ASSERT_TRUE(WriteBytes(path, name[1] == L'e' ? std::vector<uint8_t>{} : std::vector<uint8_t>{'h', 'i'}));
    App::toast.clear();
    EXPECT_FALSE(InsertImagePath(path, 0.4));
    EXPECT_EQ(App::toast, L"ERROR: Cannot open the image");
    EXPECT_TRUE(g_tab->added.empty());
    EXPECT_EQ(FPDFPage_CountObjects(g_tab->pdf.Page(0)), 0);
  }
}

TEST_F(Insert, UprightOnRotatedPages) {
  // 200 x 100 pixels, red left half: shown 150 x 75 with red on the left whatever the page's /Rotate.
  std::wstring path = dir_ + L"\\marker.png";
  ASSERT_TRUE(WritePicture(path, 200, 100, [](int x, int) { return x < 100 ? kRed : kBlue; }));
  for (int quarter = 0; quarter < 4; ++quarter) {
    SCOPED_TRACE(quarter * 90);
    placetest::LayOut({{595, 842}}, quarter);
    ASSERT_TRUE(InsertImagePath(path, 0.4));
    placetest::Shown s = placetest::Show(0);
    RECT box = s.InkBox();
    EXPECT_NEAR(box.right - box.left, 150, 2);
    EXPECT_NEAR(box.bottom - box.top, 75, 2);
    POINT c = placetest::ShownCenter(0);
    EXPECT_NEAR((box.left + box.right) / 2.0, c.x, 2);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, c.y, 2);
    int midY = (box.top + box.bottom) / 2;
    EXPECT_EQ(Tone(s.At(box.left + 20, midY)), 0) << "red on the left";
    EXPECT_EQ(Tone(s.At(box.right - 20, midY)), 1) << "blue on the right";
    placetest::Drop();
  }
}
TEST_F(Insert, JpegGoesInAsItIsAndUpright) {
  // Stored 400 x 300 with orientation 6: shown 300 x 400 pixels, 225 x 300 points, quadrant at the top right.
  std::wstring path = FixturePath(L"pictures\\quadrant-6.jpg");
  placetest::LayOut({{595, 842}});
  ASSERT_TRUE(InsertImagePath(path, 0.4));
  float l = 0, b = 0, r = 0, t = 0;
  FPDF_PAGEOBJECT img = Placed(l, b, r, t);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(Filter(img), "DCTDecode");
  EXPECT_NEAR(r - l, 225, 0.01);
  EXPECT_NEAR(t - b, 300, 0.01);
  placetest::Shown s = placetest::Show(0);
  RECT box = s.InkBox();
  int w = box.right - box.left, h = box.bottom - box.top;
  EXPECT_EQ(Shade(s.At(box.left + 3 * w / 4, box.top + h / 4)), 'r');
  EXPECT_EQ(Shade(s.At(box.left + w / 4, box.top + h / 4)), 'b');
  EXPECT_EQ(Shade(s.At(box.left + 3 * w / 4, box.top + 3 * h / 4)), 'b');
}
}  // namespace
