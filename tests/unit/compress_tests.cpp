// Reduce file size: the size texts and thresholds, the shown size of placed images, the target size, the
// decoding budget; the command on a page of mixed images, on images drawn twice, twin objects, a rotated
// image (on the page and inside forms), an indirect colour-key mask, an inline image, images drawn through
// patterns, glyphs, appearances and soft masks, a soft mask drawn on its own, images larger than the page
// or its crop box, page units of several points, a soft mask with /Matte, and images under default colour
// spaces (which images stay, and that the pages look as they did); the size it has to beat after
// rewrites, undo and saves; the size it quotes against what Save writes; a second run with nothing left;
// a failed reload.
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <gtest/gtest.h>
#include <fpdf_edit.h>
#include "core/app.h"
#include "core/post.h"
#include "core/save.h"
#include "core/undo.h"
#include "operations/compress.h"
#include "operations/compress_images.h"
#include "operations/operations.h"
#include "tests/unit/doc_test.h"

namespace {

TEST(CompressMath, SizeTextAndThresholds) {
  const std::pair<uint64_t, const wchar_t*> sizes[] = {
      {0, L"0 KB"}, {1536, L"2 KB"}, {1048575, L"1024 KB"}, {1048576, L"1.00 MB"}, {5767168, L"5.50 MB"},
  };
  for (auto& [bytes, text] : sizes) EXPECT_EQ(SizeText(bytes), text) << bytes;
  const struct {
    uint64_t oldSize, newSize;
    bool small;
    int percent;  // truncated, never rounded up
  } cases[] = {
      {1000000, 975000, true, 2}, {1000000, 979999, true, 2},  {1000000, 980000, false, 2},
      {1000000, 250000, true, 75}, {1000000, 250001, true, 74}, {100, 1, true, 99},
      {1000, 1000, false, 0},      {1000, 1200, false, 0},      {0, 0, false, 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(SmallEnough(c.oldSize, c.newSize), c.small) << c.oldSize << " -> " << c.newSize;
    EXPECT_EQ(ReducedPercent(c.oldSize, c.newSize), c.percent) << c.oldSize << " -> " << c.newSize;
  }
}

TEST(CompressMath, ShownSizeFollowsTheImagesOwnAxes) {
  const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6), r2 = std::sqrt(2.0);
  const struct {
    const char* name;
    FS_MATRIX m;
    double unit;  // points per page unit
    double w, h;  // inches; the matrix is single precision
  } cases[] = {
      {"upright", {360, 0, 0, 240, 36, 500}, 1, 5, 10.0 / 3},
      {"a quarter turn, unevenly scaled", {0, 288, -72, 0, 300, 200}, 1, 4, 1},
      {"turned 30 degrees", {288 * c30, 288 * s30, -72 * s30, 72 * c30, 300, 200}, 1, 4, 1},
      {"mirrored", {-360, 0, 0, -240, 400, 700}, 1, 5, 10.0 / 3},
      // what lies beyond the page or its crop box counts: the part that shows keeps its resolution
      {"larger than the page", {1440, 0, 0, 960, -414, -84}, 1, 20, 40.0 / 3},
      {"a quarter turn, larger than the page", {0, 1000, -1000, 0, 600, 0}, 1, 1000.0 / 72, 1000.0 / 72},
      {"half a quarter turn, longer than the diagonal", {2000 / r2, 2000 / r2, -10, 10, 0, 0}, 1, 2000.0 / 72,
       0.2},
      {"page units of 4 points", {108, 0, 0, 72, 20, 100}, 4, 6, 4},
      {"tiny", {5, 0, 0, 5, 0, 0}, 1, 0.2, 0.2},
      {"tiny in large page units", {5, 0, 0, 5, 0, 0}, 10, 50.0 / 72, 50.0 / 72},
      {"flat", {0, 0, 0, 0, 0, 0}, 1, 0.2, 0.2},
  };
  for (auto& c : cases) {
    double w = 0, h = 0;
    ShownInches(c.m, c.unit, w, h);
    EXPECT_NEAR(w, c.w, 1e-5) << c.name;
    EXPECT_NEAR(h, c.h, 1e-5) << c.name;
  }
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
      {1200, 2400, 4, 1, 150, 600, 1200},       // measured along the image's own axes
      {10000, 10, 0.2, 0, 100, 20, 1},          // never below one pixel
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

class CompressTest : public DocTest {
 protected:
  void TearDown() override {
    g_compressReload = ReloadDoc;
    DocTest::TearDown();
  }
  // The document's image objects by number: "<filter> <width>x<height>".
  static std::map<int, std::string> Images() {
    post::RawPdf raw;
    EXPECT_TRUE(raw.Load(g_tab->pdf.bytes));
    std::map<int, std::string> out;
    for (int i = 1; i < (int)raw.objs.size(); ++i) {
      const std::vector<uint8_t>& b = raw.objs[i].body;
      if (!raw.objs[i].hasStream || post::GetKey(b, "/Subtype").find("/Image") == std::string::npos) continue;
      auto trim = [](std::string v) { return v.substr(v.find_first_not_of(' ')); };
      std::string filter = post::GetKey(b, "/Filter");
      out[i] = (filter.empty() ? std::string("none") : trim(filter)) + " " + trim(post::GetKey(b, "/Width")) + "x" +
               trim(post::GetKey(b, "/Height"));
    }
    return out;
  }
};

std::wstring Percent(uint64_t oldSize, uint64_t newSize) {
  wchar_t buf[32];
  swprintf(buf, 32, L"%d%%", ReducedPercent(oldSize, newSize));
  return buf;
}

std::wstring Reduced(uint64_t base, uint64_t now, int images) {
  return L"File size reduced\n\n" + SizeText(base) + L"  to  " + SizeText(now) + L"  (smaller by " +
         Percent(base, now) + L")\nImages recompressed: " + std::to_wstring(images) +
         L"\n\nSave to write the file, or press Ctrl+Z to undo";
}

uint64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d)) return 0;
  return ((uint64_t)d.nFileSizeHigh << 32) | d.nFileSizeLow;
}

// Each drawn image is matched to its own object and sized for the largest use along its own axes; images
// that re-encoding would spoil, or whose uses are not all seen, stay as they were.
TEST_F(CompressTest, EachImageIsSizedForItsOwnLargestUse) {
  const struct {
    const wchar_t* file;
    int images;
    std::map<int, std::string> after;  // the image objects after the command
    void (*before)() = nullptr;        // a command run first
  } cases[] = {
      // drawn 1.5 in wide, then 8.5 in: 150 dpi across the page
      {L"compress-two-sizes.pdf", 1, {{5, "/DCTDecode 1275x956"}}},
      // object 6 drawn small first, object 5 across the page: each gets its own size
      {L"compress-twin-objects.pdf", 2, {{5, "/DCTDecode 1275x956"}, {6, "/DCTDecode 225x169"}}},
      // 4 in along its width and 1 in along its height, turned a quarter
      {L"compress-rotated.pdf", 1, {{5, "/DCTDecode 600x1200"}}},
      // the inline image is left alone; the object keeps 600 x 400 (83 dpi) and is re-encoded from itself
      {L"compress-inline.pdf", 1, {{5, "/DCTDecode 600x400"}}},
      // a colour-key mask in an object of its own: the image stays, so there is nothing to gain
      {L"compress-keyed-ref.pdf", 0, {{5, "/FlateDecode 600x400"}}},
      // object 7 is also drawn across page 2 through a pattern, a glyph, a stamp's appearance or a soft
      // mask: it stays; object 8, drawn 3 in wide on page 1 only, is re-encoded
      {L"compress-pattern.pdf", 1, {{7, "/FlateDecode 1200x900"}, {8, "/DCTDecode 450x338"}}},
      {L"compress-glyph.pdf", 1, {{7, "/FlateDecode 1200x900"}, {8, "/DCTDecode 450x338"}}},
      {L"compress-stamp.pdf", 1, {{7, "/FlateDecode 1200x900"}, {8, "/DCTDecode 450x338"}}},
      {L"compress-mask-group.pdf", 1, {{7, "/FlateDecode 1200x900"}, {8, "/DCTDecode 450x338"}}},
      // turned a quarter inside a form (by the image's own matrix, or by a nested form's /Matrix inside a
      // form drawn at twice its size): 5.5 in along its width, 4.25 in along its height
      {L"compress-rotated-form.pdf", 1, {{6, "/DCTDecode 825x1100"}}},
      {L"compress-rotated-nested.pdf", 1, {{6, "/DCTDecode 825x1100"}}},
      // the soft mask, also drawn on its own, stays a gray mask; the photo it masks is re-encoded
      {L"compress-mask-drawn.pdf", 1, {{5, "/DCTDecode 750x500"}, {6, "/FlateDecode 800x600"}}},
      // a photo drawn 10 x 6.67 in across a 4 x 5 in page keeps 150 dpi over the whole of it
      {L"compress-zoomed.pdf", 1, {{5, "/DCTDecode 1500x1000"}}},
      // a full-page photo after Crop pages: 150 dpi where the page still shows it
      {L"compress-full-page.pdf", 1, {{5, "/DCTDecode 600x750"}}, CropPages},
      // 6 x 4 in on the sheet, in page units of 4 points (the page's own) and 2 points (from the page tree)
      {L"compress-user-unit.pdf", 2, {{8, "/DCTDecode 900x600"}, {9, "/DCTDecode 900x600"}}},
      // a photo whose soft mask has /Matte stays with its mask, at one size; the plain photo is re-encoded
      {L"compress-matte.pdf", 1, {{5, "/FlateDecode 1200x800"}, {6, "/FlateDecode 1200x800"},
                                  {7, "/DCTDecode 450x338"}}},
      // images drawn through a default colour space stay; an RGB image is re-encoded unless the default
      // RGB space would newly apply to it (a gray image, a palette over DeviceRGB)
      {L"compress-default-cmyk.pdf", 1, {{6, "/FlateDecode 1200x800"}, {7, "/DCTDecode 541x360"}}},
      {L"compress-default-gray.pdf", 1, {{6, "/FlateDecode 1200x800"}, {7, "/DCTDecode 541x360"}}},
      {L"compress-default-rgb.pdf", 1,
       {{6, "/DCTDecode 541x360"}, {7, "/FlateDecode 800x600"}, {8, "/FlateDecode 800x600"}}},
      // in forms: under a page's default CMYK space (which some readers apply inside a form with resources of
      // its own), under a form's own default gray space, under that space from inside a form of its own (16),
      // and drawn there as well as on a page without any (9); only the CMYK photo drawn where no default
      // space applies is re-encoded
      {L"compress-default-forms.pdf", 1,
       {{9, "/FlateDecode 1200x800"}, {10, "/FlateDecode 1200x800"}, {11, "/DCTDecode 541x360"},
        {16, "/FlateDecode 600x400"}}},
  };
  for (auto& c : cases) {
    Open(c.file);
    uint64_t disk = FileSize(FixturePath(c.file));
    if (c.before) {
      c.before();
      App::toast.clear();
    }
    size_t undo = g_tab->docUndo.size();
    CompressDoc();
    EXPECT_EQ(g_compressFigures.images, c.images) << c.file;
    EXPECT_EQ(g_compressFigures.base, disk) << c.file;
    if (c.images) {
      EXPECT_EQ(App::toast, Reduced(disk, g_compressFigures.result, c.images)) << c.file;
      EXPECT_EQ(g_tab->docUndo.size(), undo + 1) << c.file;
    } else {
      EXPECT_EQ(App::toast, L"This file cannot be made much smaller, so the document was left unchanged\n\n" +
                                SizeText(disk)) << c.file;
      EXPECT_EQ(g_tab->docUndo.size(), undo) << c.file;
    }
    EXPECT_EQ(Images(), c.after) << c.file;
  }
}

// A page as the program draws it at 72 dpi, each colour averaged over blocks of 8 x 8 pixels, so that a
// re-encoding's noise and resampling fall away and what is left is how the page looks.
std::vector<double> Look(int page) {
  FPDF_PAGE p = g_tab->pdf.Page(page);
  int w = (int)FPDF_GetPageWidthF(p), h = (int)FPDF_GetPageHeightF(p);
  std::vector<uint32_t> px((size_t)w * h);
  FPDF_BITMAP b = FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRx, px.data(), w * 4);
  FPDFBitmap_FillRect(b, 0, 0, w, h, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(b, p, 0, 0, w, h, 0, 0);
  FPDFBitmap_Destroy(b);
  std::vector<double> out;
  for (int by = 0; by + 8 <= h; by += 8)
    for (int bx = 0; bx + 8 <= w; bx += 8)
      for (int shift : {0, 8, 16}) {
        double sum = 0;
        for (int y = by; y < by + 8; ++y)
          for (int x = bx; x < bx + 8; ++x) sum += (px[(size_t)y * w + x] >> shift) & 255;
        out.push_back(sum / 64);
      }
  return out;
}

double Psnr(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sq = 0;
  for (size_t i = 0; i < a.size(); ++i) sq += (a[i] - b[i]) * (a[i] - b[i]);
  return sq == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.size() / sq);
}

// Pages and forms whose resources name default colour spaces look as they did, as the program draws them.
TEST_F(CompressTest, DefaultColourSpacesKeepTheLook) {
  for (const wchar_t* file : {L"compress-default-cmyk.pdf", L"compress-default-gray.pdf", L"compress-default-rgb.pdf",
                              L"compress-default-forms.pdf"}) {
    Open(file);
    std::vector<std::vector<double>> before;
    for (int p = 0; p < FPDF_GetPageCount(g_tab->pdf.doc); ++p) before.push_back(Look(p));
    CompressDoc();
    ASSERT_EQ(g_tab->docUndo.size(), 1u) << file << " " << App::toast;
    for (int p = 0; p < (int)before.size(); ++p) EXPECT_GT(Psnr(before[p], Look(p)), 35) << file << " page " << p;
  }
}

// The size to beat is the file as opened or last saved, whatever rewrites and undo did in memory; a
// document without a file has what Save writes now.
TEST_F(CompressTest, TheBaseIsTheFileAsOpenedOrSaved) {
  const wchar_t* file = L"compress-objstm-outline.pdf";
  const uint64_t disk = FileSize(FixturePath(file));
  std::wstring dir = TempDir();
  // Its saves keep the object streams it came with, so the smaller photo makes a smaller file on every route.
  const struct {
    const char* route;
    void (*before)(const std::wstring& dir);
    bool asNew, reduced;
  } cases[] = {
      {"as opened", [](const std::wstring&) {}, false, true},
      {"after a bookmark", [](const std::wstring&) { BmAdd(); }, false, true},
      {"after a bookmark and its undo", [](const std::wstring&) { BmAdd(); Undo(); }, false, true},
      {"after a bookmark and Save As", [](const std::wstring& d) { BmAdd(); ASSERT_TRUE(SaveTo(d + L"\\saved.pdf")); },
       false, true},
      {"opened as a new document", [](const std::wstring&) {}, true, true},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(LoadFile(FixturePath(file), c.asNew, c.asNew ? L"Built" : L"")) << c.route;
    c.before(dir);
    uint64_t base = disk;
    if (c.asNew) {
      std::vector<uint8_t> now;
      ASSERT_EQ(SaveBytes(g_tab->pdf.doc, false, "", "", now, 0, g_tab->objectStreams), SaveResult::Ok) << c.route;
      base = now.size();
    } else if (!g_tab->path.empty() && g_tab->path != FixturePath(file)) {
      base = FileSize(g_tab->path);
    }
    bool dirty = g_tab->dirty;
    size_t undo = g_tab->docUndo.size();
    App::toast.clear();
    CompressDoc();
    EXPECT_EQ(g_compressFigures.base, base) << c.route;
    EXPECT_EQ(g_compressFigures.images, 1) << c.route;
    EXPECT_EQ(SmallEnough(base, g_compressFigures.result), c.reduced) << c.route;
    if (c.reduced) {
      EXPECT_EQ(App::toast, Reduced(base, g_compressFigures.result, 1)) << c.route;
      EXPECT_EQ(g_tab->docUndo.size(), undo + 1) << c.route;
    } else {
      EXPECT_EQ(App::toast, L"This file cannot be made much smaller, so the document was left unchanged\n\n" +
                                SizeText(base)) << c.route;
      EXPECT_EQ(g_tab->docUndo.size(), undo) << c.route;
      EXPECT_EQ(g_tab->dirty, dirty) << c.route;
    }
  }
}

// The size quoted and checked is the size of the file Save then writes, plain or protected.
TEST_F(CompressTest, TheQuotedSizeIsWhatSaveWrites) {
  const struct {
    const wchar_t* file;
    const wchar_t* password;
  } cases[] = {
      {L"compress-two-sizes.pdf", L""},
      {L"compress-aes-photo.pdf", L"secret"},
      {L"compress-images.pdf", L""},
  };
  std::wstring dir = TempDir();
  for (auto& c : cases) {
    Open(c.file, c.password);
    uint64_t disk = FileSize(FixturePath(c.file));
    CompressDoc();
    ASSERT_EQ(g_tab->docUndo.size(), 1u) << c.file << " " << App::toast;
    uint64_t quoted = g_compressFigures.result;
    EXPECT_EQ(App::toast, Reduced(disk, quoted, g_compressFigures.images)) << c.file;
    std::wstring out = dir + L"\\" + c.file;
    ASSERT_TRUE(SaveTo(out)) << c.file;
    EXPECT_EQ(FileSize(out), quoted) << c.file;
    EXPECT_LT(FileSize(out), disk - disk / 50) << c.file;
    std::string pw = Utf8(c.password);
    EXPECT_EQ(PageCountOf(ReadBytes(out), pw.empty() ? nullptr : pw.c_str()), 1) << c.file;
  }
}

// Twin images drawn from one stream's bytes under other dictionaries are each re-encoded from their own
// decoding; the soft masks they refer to stay.
TEST_F(CompressTest, TwinStreamsKeepTheirOwnDictionaries) {
  Open(L"compress-twins.pdf");
  CompressDoc();
  EXPECT_NE(App::toast.find(L"Images recompressed: 6\n\n"), std::wstring::npos) << App::toast;
  post::RawPdf raw;
  ASSERT_TRUE(raw.Load(g_tab->pdf.bytes));
  std::multiset<std::string> flate, jpeg;
  for (auto& o : raw.objs) {
    if (!o.hasStream || post::GetKey(o.body, "/Subtype").find("/Image") == std::string::npos) continue;
    std::string space = post::GetKey(o.body, "/ColorSpace");
    std::string look = space.find("/Indexed") != std::string::npos  ? "palette"
                       : space.find("/DeviceGray") != std::string::npos ? "gray"
                                                                        : "rgb";
    if (!post::GetKey(o.body, "/Decode").empty()) look += " inverted";
    if (!post::GetKey(o.body, "/SMask").empty()) look += " masked";
    (post::GetKey(o.body, "/Filter").find("/DCTDecode") != std::string::npos ? jpeg : flate).insert(look);
  }
  EXPECT_EQ(jpeg, (std::multiset<std::string>{"rgb", "rgb", "rgb", "rgb", "rgb masked", "rgb masked"}));
  EXPECT_EQ(flate, (std::multiset<std::string>{"gray", "gray"}));
}

// Right after a reduction there is nothing left to re-encode: the document stays, no undo step is added,
// and the first Undo takes back the reduction.
TEST_F(CompressTest, NothingLeftToReduceAddsNoStep) {
  const wchar_t* file = L"compress-two-sizes.pdf";
  Open(file);
  const std::map<int, std::string> original = Images();
  CompressDoc();
  ASSERT_EQ(g_compressFigures.images, 1) << App::toast;
  const std::map<int, std::string> reduced = Images();
  ASSERT_NE(reduced, original);
  std::vector<uint8_t> before = g_tab->pdf.bytes;
  CompressDoc();
  EXPECT_EQ(g_compressFigures.images, 0);
  EXPECT_EQ(App::toast, L"This file cannot be made much smaller, so the document was left unchanged\n\n" +
                            SizeText(FileSize(FixturePath(file))));
  EXPECT_EQ(g_tab->docUndo.size(), 1u);
  EXPECT_TRUE(g_tab->pdf.bytes == before);
  Undo();
  EXPECT_EQ(Images(), original);
  EXPECT_TRUE(g_tab->docUndo.empty());
}

// A reload that fails leaves the document as it was, with no undo step, and says so.
TEST_F(CompressTest, FailedReloadLeavesNoUndoStep) {
  Open(L"compress-images.pdf");
  std::vector<uint8_t> before = g_tab->pdf.bytes;
  g_compressReload = [](std::vector<uint8_t>&&) { return false; };
  CompressDoc();
  EXPECT_EQ(App::toast, L"ERROR: Could not reduce the file size. The document was left unchanged");
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_FALSE(g_tab->dirty);
  EXPECT_EQ(g_tab->pdf.bytes, before);
  EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 1);
}

// Compact files (object streams) and text-only files: the rewrite cannot beat the file on disk.
TEST_F(CompressTest, FilesWithNothingToGainAreLeftAlone) {
  for (const wchar_t* file : {L"compress-text.pdf", L"compress-objstm-text.pdf"}) {
    Open(file);
    std::vector<uint8_t> before = g_tab->pdf.bytes;
    CompressDoc();
    EXPECT_EQ(App::toast, L"This file cannot be made much smaller, so the document was left unchanged\n\n" +
                              SizeText(FileSize(FixturePath(file)))) << file;
    EXPECT_TRUE(g_tab->docUndo.empty()) << file;
    EXPECT_FALSE(g_tab->dirty) << file;
    EXPECT_EQ(g_tab->pdf.bytes, before) << file;
  }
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
      if (post::GetKey(o.body, "/Width").find("750") != std::string::npos) {
        EXPECT_NE(post::GetKey(o.body, "/Height").find("500"), std::string::npos);
      }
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
