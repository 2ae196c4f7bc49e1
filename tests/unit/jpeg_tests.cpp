// GDI+ encoder lookup, JPEG encoding in memory, and the exports of pages to JPEG and of text to UTF-8.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/save.h"
#include "editing/jpeg_header.h"
#include "operations/jpeg_export.h"
#include "operations/operations.h"
#include "operations/pixel_budget.h"
#include "shell/render_cache.h"
#include "tests/unit/picture_files.h"
#include "tests/unit/test_support.h"
#include "tests/unit/view_support.h"
#include "ui/progress_box.h"

using namespace pictest;

namespace {
TEST(EncoderClsid, FindsByExactMimeType) {
  CLSID jpeg{}, png{}, untouched{};
  memset(&untouched, 0xAB, sizeof(untouched));
  EXPECT_GE(EncoderClsid(L"image/jpeg", &jpeg), 0);
  EXPECT_GE(EncoderClsid(L"image/png", &png), 0);
  EXPECT_NE(memcmp(&jpeg, &png, sizeof(CLSID)), 0);
  for (const wchar_t* mime : {L"image/JPEG", L"image/jpg", L"image/jpeg ", L"", L"text/plain"}) {
    CLSID out = untouched;
    EXPECT_EQ(EncoderClsid(mime, &out), -1) << Utf8(mime);
    EXPECT_EQ(memcmp(&out, &untouched, sizeof(CLSID)), 0) << "the output stays untouched";
  }
}

// A source buffer: pixel (x, y) has blue x * 2, green y * 4, red 200; `pad` bytes of 0x5A end each row.
std::vector<uint8_t> Source(int w, int h, int bpp, int pad) {
  int stride = w * bpp + pad;
  std::vector<uint8_t> buf((size_t)stride * h, 0x5A);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &buf[(size_t)y * stride + (size_t)x * bpp];
      if (bpp == 1) {
        p[0] = (uint8_t)(x * 2);
        continue;
      }
      p[0] = (uint8_t)(x * 2);
      p[1] = (uint8_t)(y * 4);
      p[2] = 200;
      if (bpp > 3) p[3] = 0x11;
    }
  return buf;
}

TEST(JpegFromBits, LayoutsSizesAndColours) {
  struct Case {
    const char* name;
    int w, h, bpp, pad, outW, outH;
  } cases[] = {
      {"BGR, equal sizes", 64, 40, 3, 0, 64, 40},
      {"BGRx like a 32-bit DIB", 64, 40, 4, 0, 64, 40},
      {"BGR with a wide stride", 61, 40, 3, 37, 61, 40},
      {"gray", 64, 40, 1, 0, 64, 40},
      {"gray with a wide stride", 63, 40, 1, 13, 63, 40},
      {"halved", 100, 50, 3, 0, 50, 25},
      {"enlarged", 40, 20, 4, 0, 80, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = Source(c.w, c.h, c.bpp, c.pad);
    auto jpeg = JpegFromBits(src.data(), c.w, c.h, c.w * c.bpp + c.pad, c.bpp, c.outW, c.outH, 85);
    int fw = 0, fh = 0;
    ASSERT_TRUE(JpegFrameSize(jpeg, fw, fh)) << "SOI, a frame marker and EOI";
    EXPECT_EQ(fw, c.outW);
    EXPECT_EQ(fh, c.outH);
    Pixels p = DecodeBytes(jpeg);
    ASSERT_EQ(p.w, c.outW);
    // The colour at the middle follows the source there (JPEG loses a little).
    int x = c.outW / 2, y = c.outH / 2;
    int sx = x * c.w / c.outW, sy = y * c.h / c.outH;
    if (c.bpp == 1) {
      EXPECT_NEAR(p.R(x, y), sx * 2, 12);
      EXPECT_NEAR(p.G(x, y), p.R(x, y), 4) << "a gray buffer looks gray";
      EXPECT_NEAR(p.B(x, y), p.R(x, y), 4);
    } else {
      EXPECT_NEAR(p.B(x, y), sx * 2, 16);
      EXPECT_NEAR(p.G(x, y), sy * 4, 16);
      EXPECT_NEAR(p.R(x, y), 200, 16);
    }
    // Mirrored edges: the corners keep the picture's colour instead of fading to black.
    if (c.bpp > 1) {
      EXPECT_GT(p.R(0, 0), 150);
      EXPECT_GT(p.R(c.outW - 1, c.outH - 1), 150);
    }
  }
}

TEST(JpegFromBits, EqualSizesKeepSharpEdges) {
  // Black and white columns 8 pixels wide: without resampling each block keeps its edge.
  const int w = 64, h = 16;
  std::vector<uint8_t> src((size_t)w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) src[(size_t)y * w + x] = (x / 8) % 2 ? 255 : 0;
  Pixels p = DecodeBytes(JpegFromBits(src.data(), w, h, w, 1, w, h, 95));
  ASSERT_EQ(p.w, w);
  for (int x = 0; x < w; ++x) EXPECT_NEAR(p.G(x, 8), (x / 8) % 2 ? 255 : 0, 40) << x;
}

TEST(JpegFromBits, RefusesWhatItCannotEncode) {
  auto src = Source(10, 10, 3, 0);
  EXPECT_TRUE(JpegFromBits(src.data(), 0, 10, 30, 3, 10, 10, 80).empty());
  EXPECT_TRUE(JpegFromBits(src.data(), 10, 0, 30, 3, 10, 10, 80).empty());
  EXPECT_TRUE(JpegFromBits(src.data(), -5, 10, 30, 3, 10, 10, 80).empty());
  EXPECT_TRUE(JpegFromBits(nullptr, 10, 10, 30, 3, 10, 10, 80).empty());
  EXPECT_TRUE(JpegFromBits(src.data(), 10, 10, 20, 3, 10, 10, 80).empty()) << "a stride shorter than a row";
  std::vector<uint8_t> two(10 * 10 * 2, 90);
  EXPECT_TRUE(JpegFromBits(two.data(), 10, 10, 20, 2, 10, 10, 80).empty()) << "two bytes hold no blue, green, red";
  // A zero output size becomes 1 x 1.
  int fw = 0, fh = 0;
  EXPECT_TRUE(JpegFrameSize(JpegFromBits(src.data(), 10, 10, 30, 3, 0, 0, 80), fw, fh));
  EXPECT_EQ(fw, 1);
  EXPECT_EQ(fh, 1);
}

TEST(JpegFromBits, OutputWithinThePixelBudget) {
  int64_t keep = g_pixelCap;
  g_pixelCap = kWholePageCap;
  auto src = Source(10, 10, 3, 0);
  EXPECT_TRUE(JpegFromBits(src.data(), 10, 10, 30, 3, 50000001, 1, 80).empty());
  EXPECT_TRUE(JpegFromBits(src.data(), 10, 10, 30, 3, 1 << 30, 1 << 30, 80).empty());
  g_pixelCap = keep;
}

// A JPEG's marker segments up to its first scan: SOI, the segments given, SOS.
std::vector<uint8_t> Segments(const std::vector<std::vector<uint8_t>>& segs) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  for (const auto& s : segs) out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x02, 0x00});
  return out;
}

std::vector<uint8_t> Frame(int marker, int bits, int w, int h, int components) {
  std::vector<uint8_t> s = {0xFF, (uint8_t)marker, 0, (uint8_t)(8 + 3 * components), (uint8_t)bits,
                            (uint8_t)(h >> 8), (uint8_t)h, (uint8_t)(w >> 8), (uint8_t)w, (uint8_t)components};
  for (int c = 0; c < components; ++c) s.insert(s.end(), {(uint8_t)(c + 1), 0x11, 0});
  return s;
}

// An APP1 segment with EXIF IFD0 holding the orientation tag, little- or big-endian.
std::vector<uint8_t> Exif(int orientation, bool bigEndian) {
  std::vector<uint8_t> tiff = bigEndian ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3,
                                                               0, 0, 0, 1, 0, (uint8_t)orientation, 0, 0, 0, 0, 0, 0}
                                        : std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0,
                                                               1, 0, 0, 0, (uint8_t)orientation, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> body = {'E', 'x', 'i', 'f', 0, 0};
  body.insert(body.end(), tiff.begin(), tiff.end());
  std::vector<uint8_t> s = {0xFF, 0xE1, (uint8_t)((body.size() + 2) >> 8), (uint8_t)(body.size() + 2)};
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

const std::vector<uint8_t> kAdobe = {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2};

TEST(JpegHeader, FrameLayoutOrientationAndWhetherItGoesInAsItIs) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool read;
    int w, h, components, orientation;
    bool asItIs;
  } cases[] = {
      {"baseline colour", Segments({Frame(0xC0, 8, 640, 480, 3)}), true, 640, 480, 3, 1, true},
      {"extended gray", Segments({Frame(0xC1, 8, 20, 10, 1)}), true, 20, 10, 1, 1, true},
      {"progressive", Segments({Frame(0xC2, 8, 20, 10, 3)}), true, 20, 10, 3, 1, true},
      {"EXIF little-endian", Segments({Exif(6, false), Frame(0xC0, 8, 20, 10, 3)}), true, 20, 10, 3, 6, true},
      {"EXIF big-endian", Segments({Exif(8, true), Frame(0xC0, 8, 20, 10, 3)}), true, 20, 10, 3, 8, true},
      {"fill bytes before a marker", Segments({{0xFF, 0xFF}, Exif(3, false), Frame(0xC0, 8, 20, 10, 3)}), true, 20,
       10, 3, 3, true},
      {"CMYK stored inverted (Adobe)", Segments({kAdobe, Frame(0xC0, 8, 20, 10, 4)}), true, 20, 10, 4, 1, true},
      {"CMYK without the Adobe segment", Segments({Frame(0xC0, 8, 20, 10, 4)}), true, 20, 10, 4, 1, false},
      {"arithmetic coding", Segments({Frame(0xC9, 8, 20, 10, 3)}), true, 20, 10, 3, 1, false},
      {"lossless", Segments({Frame(0xC3, 8, 20, 10, 3)}), true, 20, 10, 3, 1, false},
      {"12 bits", Segments({Frame(0xC1, 12, 20, 10, 3)}), true, 20, 10, 3, 1, false},
      {"two components", Segments({Frame(0xC0, 8, 20, 10, 2)}), true, 20, 10, 2, 1, false},
      {"height from a later marker", Segments({Frame(0xC0, 8, 20, 0, 3)}), true, 20, 0, 3, 1, false},
      {"no frame before the scan", Segments({Exif(6, false)}), false, 0, 0, 0, 6, false},
      {"segment longer than the file", {0xFF, 0xD8, 0xFF, 0xE1, 0x40, 0x00, 'E', 'x'}, false, 0, 0, 0, 1, false},
      {"PNG signature", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, false, 0, 0, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JpegHeader h;
    EXPECT_EQ(ReadJpegHeader(c.bytes.data(), c.bytes.size(), h), c.read);
    if (!c.read) continue;
    EXPECT_EQ(h.width, c.w);
    EXPECT_EQ(h.height, c.h);
    EXPECT_EQ(h.components, c.components);
    EXPECT_EQ(h.orientation, c.orientation);
    EXPECT_EQ(JpegGoesInAsItIs(h), c.asItIs);
  }
  // What the program's own encoder writes.
  auto src = Source(64, 40, 3, 0);
  auto jpeg = JpegFromBits(src.data(), 64, 40, 64 * 3, 3, 64, 40, 90);
  JpegHeader h;
  ASSERT_TRUE(ReadJpegHeader(jpeg.data(), jpeg.size(), h));
  EXPECT_EQ(h.width, 64);
  EXPECT_EQ(h.height, 40);
  EXPECT_TRUE(JpegGoesInAsItIs(h));
}

TEST(PixelBudget, ThirtyTwoBitCapAndRowLimits) {
  EXPECT_EQ(DefaultPixelCap(), sizeof(void*) < 8 ? kWholePageCap : 0);
  int64_t keep = g_pixelCap;
  g_pixelCap = kWholePageCap;  // the 32-bit build's cap
  EXPECT_TRUE(PixelsFit(10000, 5000));
  EXPECT_FALSE(PixelsFit(50000001, 1));
  EXPECT_FALSE(PixelsFit(10001, 5000));
  EXPECT_FALSE(PixelsFit(100000, 100000)) << "10^10 pixels: computed in 64 bits";
  g_pixelCap = 0;
  EXPECT_TRUE(PixelsFit(20000, 20000));
  EXPECT_FALSE(PixelsFit(0, 10));
  EXPECT_FALSE(PixelsFit(10, -1));
  EXPECT_FALSE(PixelsFit(INT_MAX / 4 + 1, 1)) << "a row's bytes must fit an int";
  g_pixelCap = keep;
}

// Documents for the exports: pages of the given sizes, each with its text (empty: no text object).
void TextDoc(const std::vector<std::pair<PageSizePt, std::wstring>>& pages, const std::wstring& title) {
  ClearCache(-1);
  g_tab->pdf.Release();
  FPDF_DOCUMENT d = FPDF_CreateNewDocument();
  for (size_t i = 0; i < pages.size(); ++i) {
    FPDF_PAGE p = FPDFPage_New(d, (int)i, pages[i].first.w, pages[i].first.h);
    if (!pages[i].second.empty()) {
      FPDF_PAGEOBJECT t = FPDFPageObj_NewTextObj(d, "Helvetica", 14);
      FPDFText_SetText(t, reinterpret_cast<FPDF_WIDESTRING>(pages[i].second.c_str()));
      FPDFPageObj_Transform(t, 1, 0, 0, 1, 72, 500);
      FPDFPage_InsertObject(p, t);
      FPDFPage_GenerateContent(p);
    }
    FPDF_ClosePage(p);
  }
  g_tab->pdf.Attach(d);
  g_tab->title = title;
  g_tab->curPage = 0;
}

class Exports : public testing::Test {
 protected:
  void SetUp() override { g_quiet = true; }
  void TearDown() override {
    g_pixelCap = DefaultPixelCap();
    ClearCache(-1);
    g_tab->pdf.Release();
  }
};

TEST_F(Exports, PagesBecomeJpegsAt150Dpi) {
  TextDoc({{{595, 842}, L""}, {{612, 792}, L"Letter"}, {{842, 595}, L""}}, L"Report.final.pdf");
  std::wstring dir = TempDir();
  // A file of the same name is replaced.
  ASSERT_TRUE(WriteBytes(dir + L"\\Report.final-2.jpg", {'o', 'l', 'd'}));
  EXPECT_EQ(SavePagesAsJpg(dir), 3);
  struct Want {
    const wchar_t* name;
    int w, h;
  } want[] = {{L"Report.final-1.jpg", 1239, 1754}, {L"Report.final-2.jpg", 1275, 1650},
              {L"Report.final-3.jpg", 1754, 1239}};
  for (const auto& f : want) {
    auto bytes = ReadBytes(dir + L"\\" + f.name);
    int w = 0, h = 0;
    ASSERT_TRUE(JpegFrameSize(bytes, w, h)) << Utf8(f.name);
    EXPECT_EQ(w, f.w) << Utf8(f.name);
    EXPECT_EQ(h, f.h) << Utf8(f.name);
  }
  Pixels p = ReadPicture(dir + L"\\Report.final-1.jpg");
  ASSERT_GT(p.w, 0);
  EXPECT_GT(p.G(600, 900), 240) << "white background";
}

// A page that cannot be made into an image or written ends the export there: the message names the file and
// the reason and says how many of all the images stand; an old image of that name stays byte for byte, and
// nothing else is left in the folder.
TEST_F(Exports, APageThatCannotBeWrittenEndsTheExportNamingFileAndReason) {
  static const wchar_t* failAt;  // the step before which the next write fails
  ui::g_progressStep = [](const std::wstring& text) {
    if (failAt && text == failAt) g_saveFaults.failWrites = 1;
    return true;
  };
  const struct {
    const char* name;
    bool share0, readOnly, hugePage;
    const wchar_t* failWriteAt;
    const wchar_t* reason;
  } cases[] = {
      {"open elsewhere without sharing", true, false, false, nullptr, L"the file is open in another program"},
      {"read-only", false, true, false, nullptr, L"the file is read-only"},
      {"a write that fails", false, false, false, L"Page 2 of 3", L"the disk is full"},
      // 4000 x 4000 points is 8333 x 8333 pixels at 150 dpi: over the cap.
      {"a page over the pixel budget", false, false, true, nullptr, L"the page is too large to make into an image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextDoc({{{595, 842}, L""}, {c.hugePage ? PageSizePt{4000, 4000} : PageSizePt{595, 842}, L""}, {{595, 842}, L""}},
            L"alpha.pdf");
    if (c.hugePage) g_pixelCap = kWholePageCap;
    const std::wstring dir = TempDir(), old = dir + L"\\alpha-2.jpg";
    ASSERT_TRUE(WriteBytes(old, {'o', 'l', 'd'}));  // left by an earlier export
    HANDLE held = c.share0 ? CreateFileW(old.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                           : INVALID_HANDLE_VALUE;
    if (c.readOnly) SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_READONLY);
    failAt = c.failWriteAt;
    App::toast.clear();
    EXPECT_EQ(PdfToJpgIn(dir), 1);
    failAt = nullptr;
    g_saveFaults = SaveFaults{};
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_NORMAL);
    g_pixelCap = DefaultPixelCap();
    EXPECT_EQ(App::toast, L"ERROR: Could not save the file:\n" + old + L"\n(" + c.reason +
                              L")\nExport stopped. The images already saved are kept: 1 of 3 file(s)");
    EXPECT_EQ(ReadBytes(old), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(FilesIn(dir), (std::vector<std::wstring>{L"alpha-1.jpg", L"alpha-2.jpg"}));
  }
  ui::g_progressStep = nullptr;
  // A folder that cannot be written gets nothing, and says so by the count.
  EXPECT_EQ(SavePagesAsJpg(TempDir() + L"\\missing\\folder"), 0);
}

// The box counts the pages; Cancel stops before the next page, and the images saved stay and are counted
// against all of them.
TEST_F(Exports, PagesAreCountedAndCancelKeepsTheImagesSaved) {
  TextDoc({{{595, 842}, L""}, {{595, 842}, L""}, {{595, 842}, L""}}, L"Report.pdf");
  static std::vector<std::wstring> shown;
  ui::g_progressStep = [](const std::wstring& text) {
    shown.push_back(text);
    return shown.size() < 3;
  };
  std::wstring dir = TempDir();
  App::toast.clear();
  EXPECT_EQ(PdfToJpgIn(dir), 2);
  ui::g_progressStep = nullptr;
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"Page 1 of 3", L"Page 2 of 3", L"Page 3 of 3"}));
  EXPECT_EQ(FilesIn(dir), (std::vector<std::wstring>{L"Report-1.jpg", L"Report-2.jpg"}));
  EXPECT_EQ(App::toast, L"Export stopped. The images already saved are kept: 2 of 3 file(s)");
}

TEST_F(Exports, TextIsUtf8WithPageBreaks) {
  TextDoc({{{595, 842}, L""}, {{595, 842}, L""}, {{595, 842}, L""}}, L"empty.pdf");
  std::wstring dir = TempDir();
  ASSERT_TRUE(SaveDocText(dir + L"\\empty.txt"));
  std::vector<uint8_t> want = {0xEF, 0xBB, 0xBF, 13, 10, 13, 10, 13, 10, 13, 10, 13, 10, 13, 10};
  EXPECT_EQ(ReadBytes(dir + L"\\empty.txt"), want);

  TextDoc({{{595, 842}, L"First page"}, {{595, 842}, L""}, {{595, 842}, L"Caf\u00e9 three"}, {{595, 842}, L"4"}},
          L"text.pdf");
  g_tab->curPage = 1;
  ASSERT_NE(g_tab->pdf.Page(2), nullptr);  // held by an edit before the export
  ASSERT_TRUE(SaveDocText(dir + L"\\text.txt"));
  auto bytes = ReadBytes(dir + L"\\text.txt");
  std::string s(bytes.begin(), bytes.end());
  EXPECT_EQ(s, "\xEF\xBB\xBF" "First page\r\n\r\n\r\n\r\nCaf\xC3\xA9 three\r\n\r\n4\r\n\r\n");
  // Only the current page keeps its text page open, and the pages loaded for their text are closed
  // again; a page loaded before stays.
  ASSERT_EQ(g_tab->pdf.texts.size(), 4u);
  const bool textOpen[] = {false, true, false, false}, pageOpen[] = {false, true, true, false};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g_tab->pdf.texts[i] != nullptr, textOpen[i]) << i;
    EXPECT_EQ(g_tab->pdf.pages[i] != nullptr, pageOpen[i]) << i;
  }
}

TEST_F(Exports, FailedTextWriteLeavesNoFile) {
  TextDoc({{{595, 842}, L"Text"}}, L"a.pdf");
  std::wstring dir = TempDir();
  EXPECT_FALSE(SaveDocText(dir + L"\\no-such-folder\\a.txt"));
  // A read-only target keeps its old contents.
  std::wstring locked = dir + L"\\locked.txt";
  ASSERT_TRUE(WriteBytes(locked, {'o', 'l', 'd'}));
  SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(SaveDocText(locked));
  // The command says which file and why.
  App::toast.clear();
  EXPECT_FALSE(PdfToTextFile(locked));
  EXPECT_EQ(App::toast, L"ERROR: Could not save the file:\n" + locked + L"\n(the file is read-only)");
  SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes(locked), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(Exports, CommandsEndWhenTheDialogIsCancelled) {
  // Quiet mode cancels the folder and save dialogs.
  TextDoc({{{595, 842}, L"Text"}}, L"a.pdf");
  App::toast.clear();
  PdfToJpg();
  EXPECT_FALSE(PdfToText());
  EXPECT_TRUE(App::toast.empty());
}
}  // namespace
