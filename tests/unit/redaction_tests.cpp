// Redaction: picture sizes and black boxes, PDFium's side of the check of the written file, and the
// command on real documents with its failures.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <string>
#include <fpdf_annot.h>
#include <fpdf_edit.h>
#include <fpdf_text.h>
#include "core/app.h"
#include "core/post.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "editing/redaction.h"
#include "operations/print_output.h"
#include "ui/messages.h"
#include "tests/unit/doc_test.h"
#include "tests/unit/redact_support.h"

namespace {
using namespace redacttest;

TEST(RedactMath, PixelSizeAt200DpiWithinTheBudget) {
  const struct {
    double w, h;
    int pw, ph;
  } cases[] = {
      {595, 842, 1652, 2338},      // A4
      {2384, 3370, 2793, 3948},    // 6622 x 9361 shrunk three times
      {612, 792, 1700, 2200},      // Letter
      {14400, 14400, 3003, 3003},  // the largest page size
      {0.2, 3000, 1, 8333},        // never below one pixel
  };
  for (auto& c : cases) {
    int pw = 0, ph = 0;
    RedactPixelSize(c.w, c.h, pw, ph);
    EXPECT_EQ(pw, c.pw) << c.w << " x " << c.h;
    EXPECT_EQ(ph, c.ph) << c.w << " x " << c.h;
    EXPECT_LE((long long)pw * ph, 16000000LL);
  }
}

TEST(RedactMath, BlackBoxGrowsOnePixelAndStaysInTheRaster) {
  const int W = 10, H = 8;
  const struct {
    int x0, y0, x1, y1;
    int l, t, r, b;  // black columns l..r-1 and rows t..b-1; l == r for none
  } cases[] = {
      {2, 2, 5, 5, 1, 1, 6, 6},
      {0, 0, 10, 8, 0, 0, 10, 8},
      {-5, -5, 3, 3, 0, 0, 4, 4},
      {9, 7, 20, 20, 8, 6, 10, 8},
      {4, 4, 4, 4, 3, 3, 5, 5},  // a point still blackens its neighbours
      {7, 2, 2, 5, 0, 0, 0, 0},  // reversed: nothing
      {12, 1, 15, 3, 0, 0, 0, 0},  // beyond the raster: nothing
  };
  for (auto& c : cases) {
    std::vector<uint8_t> px(W * H * 4, 0xFF);
    BlackenBox(px, W, H, c.x0, c.y0, c.x1, c.y1);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        bool black = x >= c.l && x < c.r && y >= c.t && y < c.b;
        const uint8_t* p = &px[(y * W + x) * 4];
        for (int k = 0; k < 4; ++k)
          ASSERT_EQ(p[k], black ? 0 : 0xFF) << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1 << " at " << x
                                             << "," << y;
      }
  }
}

TEST(RedactCheck, PdfiumFindsEveryPageThatIsNotAsItShouldBe) {
  const std::vector<uint8_t> before = ReadBytes(FixturePath(L"redact-lines.pdf"));
  const std::vector<PageImg> imgs = {{0, 595, 842, 2, 3, {0xFF, 0xD8, 0xFF, 0xD9}}};
  const struct {
    const char* name;
    int page;          // object to change after the redaction, 0 for none
    const char* key;
    const char* value;  // PIC: the picture's drawing, TEXT: a new stream of text in the font of page 2
    bool held;
  } cases[] = {
      {"sound", 0, "", "", true},
      {"other page resized", 4, "/MediaBox", "[0 0 600 842]", false},
      {"other page turned", 4, "/Rotate", "90", false},
      {"other page lost its content", 4, "/Contents", "", false},
      {"redacted page keeps a note", 3, "/Annots", "[<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] >>]", false},
      {"redacted page turned", 3, "/Rotate", "90", false},
      {"redacted page draws text too", 3, "/Contents", "[PIC TEXT]", false},
      {"redacted page shows text instead", 3, "/Contents", "TEXT", false},
  };
  for (const auto& c : cases) {
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(before));
    ASSERT_TRUE(RedactRawPages(raw, imgs));
    // The picture's image and content stream are the last two objects.
    std::string image = raw.Ref((int)raw.objs.size() - 2), drawing = raw.Ref((int)raw.objs.size() - 1);
    std::string value = c.value;
    if (size_t at = value.find("PIC"); at != std::string::npos) value.replace(at, 3, drawing);
    if (size_t at = value.find("TEXT"); at != std::string::npos) {
      int text = raw.Add("<< >>");
      std::string draw = "BT /F1 24 Tf 72 700 Td (Alpha) Tj ET";
      raw.objs[text].stream.assign(draw.begin(), draw.end());
      raw.objs[text].hasStream = true;
      value.replace(at, 4, raw.Ref(text));
      post::SetKey(raw.objs[3].body, "/Resources", "<< /XObject << /Im0 " + image + " >> /Font << /F1 5 0 R >> >>");
    }
    if (c.page) post::SetKey(raw.objs[c.page].body, c.key, value);
    std::vector<uint8_t> after;
    ASSERT_TRUE(raw.Write(after, nullptr));
    EXPECT_EQ(RedactionHeld(before, after, imgs), c.held) << c.name;
  }
  EXPECT_FALSE(RedactionHeld(before, before, imgs)) << "nothing redacted";
  post::RawPdf raw;
  ASSERT_TRUE(raw.Load(before));
  ASSERT_TRUE(RedactRawPages(raw, imgs));
  std::vector<uint8_t> after;
  ASSERT_TRUE(raw.Write(after, nullptr));
  std::vector<PageImg> other = imgs;
  other[0].page = 1;
  EXPECT_FALSE(RedactionHeld(before, after, other)) << "the other page was to be redacted";
  other = imgs;
  other[0].pixelWidth = 3;
  EXPECT_FALSE(RedactionHeld(before, after, other)) << "a picture of another size";
}

// The PDFium side of the check sees what a page that stays draws down through its forms and the
// appearances of its annotations: losing an image there fails it.
TEST(RedactCheck, PdfiumFindsALossInsideAFormOrAnAppearance) {
  const std::vector<uint8_t> before = ReadBytes(FixturePath(L"redact-page-names.pdf"));
  const std::vector<PageImg> imgs = {{0, 595, 842, 2, 3, {0xFF, 0xD8, 0xFF, 0xD9}}};
  const struct {
    const char* name;
    const char* xobjects;  // the shared resources' /XObject after the redaction, empty to leave it
    bool held;
  } cases[] = {
      {"sound", "", true},
      {"the form's image lost", "<< /Fx2 10 0 R /ImZ 13 0 R >>", false},
      {"the note's image lost", "<< /Fx2 10 0 R /ImY 12 0 R >>", false},
      {"the note's image swapped", "<< /Fx2 10 0 R /ImY 12 0 R /ImZ 12 0 R >>", false},
  };
  for (const auto& c : cases) {
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(before));
    ASSERT_TRUE(RedactRawPages(raw, imgs)) << c.name;
    if (*c.xobjects) post::SetKey(raw.objs[6].body, "/XObject", c.xobjects);
    std::vector<uint8_t> after;
    ASSERT_TRUE(raw.Write(after, nullptr));
    EXPECT_EQ(RedactionHeld(before, after, imgs), c.held) << c.name;
  }
}

struct Picture {
  int w = 0, h = 0;
  std::vector<int> gray;
  std::vector<uint32_t> rgb;
  int Gray(int x, int y) const { return gray[(size_t)y * w + x]; }
  bool Reddish(int x, int y) const {
    uint32_t c = rgb[(size_t)y * w + x];
    int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return r > 150 && g < 100 && b < 100;
  }
};

bool PagePicture(int page, Picture& pic) {
  FPDF_PAGE p = g_tab->pdf.Page(page);
  if (!p || FPDFPage_CountObjects(p) != 1) return false;
  FPDF_PAGEOBJECT obj = FPDFPage_GetObject(p, 0);
  if (FPDFPageObj_GetType(obj) != FPDF_PAGEOBJ_IMAGE) return false;
  FPDF_BITMAP bmp = FPDFImageObj_GetBitmap(obj);
  if (!bmp) return false;
  pic.w = FPDFBitmap_GetWidth(bmp);
  pic.h = FPDFBitmap_GetHeight(bmp);
  int stride = FPDFBitmap_GetStride(bmp), format = FPDFBitmap_GetFormat(bmp);
  int bpp = format == FPDFBitmap_BGR ? 3 : format == FPDFBitmap_Gray ? 1 : 4;
  const uint8_t* bits = (const uint8_t*)FPDFBitmap_GetBuffer(bmp);
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) {
      const uint8_t* q = bits + (size_t)y * stride + (size_t)x * bpp;
      int b = q[0], g = bpp == 1 ? q[0] : q[1], r = bpp == 1 ? q[0] : q[2];
      pic.gray.push_back((r + g + b) / 3);
      pic.rgb.push_back((uint32_t)(r << 16 | g << 8 | b));
    }
  FPDFBitmap_Destroy(bmp);
  return true;
}

int TextChars(int page) {
  FPDF_TEXTPAGE t = FPDFText_LoadPage(g_tab->pdf.Page(page));
  int n = t ? FPDFText_CountChars(t) : -1;
  if (t) FPDFText_ClosePage(t);
  return n;
}

int Annots(int page) { return FPDFPage_GetAnnotCount(g_tab->pdf.Page(page)); }

const wchar_t kDone[] =
    L"Redaction applied. The original content under the black bars was removed from the document.\n\nSave to write "
    L"the file (Save As is recommended so the original file is kept).";

class RedactTest : public DocTest {
 protected:
  void TearDown() override {
    g_rewriteReload = ReloadDoc;
    g_quiet = true;
    App::tool = Tool::Select;
    g_tab->redactMarks.clear();
    DocTest::TearDown();
  }
  static void Open(const wchar_t* name) {
    DocTest::Open(name);
    SetDirty(false);
  }
};

TEST_F(RedactTest, WithoutMarksOnlyTheToast) {
  Open(L"redact-lines.pdf");
  ApplyRedactions();
  EXPECT_EQ(App::toast, L"Nothing is marked yet. Pick the Redact tool and drag over what you want to hide first");
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_FALSE(g_tab->dirty);
}

TEST_F(RedactTest, MarkedPagesBecomePicturesTheOthersStay) {
  Open(L"redact-pages.pdf");
  // Pages 3 and 5; page 3 is shown rotated, its red square lies under the mark.
  g_tab->redactMarks = {{2, 90, 90, 160, 160}, {4, 72, 690, 200, 730}, {4, 300, 300, 400, 400}};
  App::tool = Tool::Redact;
  ApplyRedactions();
  EXPECT_EQ(App::toast, kDone);
  EXPECT_EQ(App::tool, Tool::Select);
  EXPECT_TRUE(g_tab->redactMarks.empty());
  EXPECT_EQ(g_tab->docUndo.size(), 1u);
  EXPECT_TRUE(g_tab->dirty);
  ASSERT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 5);
  for (int p : {0, 1, 3}) EXPECT_GT(TextChars(p), 0) << p;
  for (int p : {2, 4}) EXPECT_EQ(TextChars(p), 0) << p;
  EXPECT_EQ(Annots(3), 2);
  EXPECT_EQ(Annots(4), 0);
  EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(2)), 0);
  EXPECT_EQ(FPDF_GetPageWidth(g_tab->pdf.Page(2)), 792);
  EXPECT_EQ(FPDF_GetPageHeight(g_tab->pdf.Page(2)), 612);

  Picture pic;
  ASSERT_TRUE(PagePicture(2, pic));
  EXPECT_EQ(pic.w, 2200);
  EXPECT_EQ(pic.h, 1700);
  int red = 0, black = 0;
  for (int y = 0; y < pic.h; y += 2)
    for (int x = 0; x < pic.w; x += 2) {
      red += pic.Reddish(x, y);
      black += pic.Gray(x, y) < 60;
    }
  EXPECT_EQ(red, 0) << "the red square under the mark shows";
  EXPECT_GT(black, 5000) << "too little black for a 70 pt mark";

  // Undo brings the pages back; the marks stay gone.
  Undo();
  EXPECT_GT(TextChars(2), 0);
  EXPECT_EQ(Annots(4), 1);
  EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(2)), 1);
  EXPECT_TRUE(g_tab->redactMarks.empty());
}

TEST_F(RedactTest, PictureSizesAndTheBlackArea) {
  Open(L"redact-pages.pdf");
  const double l = 200, b = 400, r = 400, t = 500;  // white around it on the A4 page
  g_tab->redactMarks = {{0, l, b, r, t}, {1, 100, 100, 200, 200}};
  ApplyRedactions();
  ASSERT_EQ(App::toast, kDone);
  Picture big;
  ASSERT_TRUE(PagePicture(1, big));
  EXPECT_EQ(big.w, 2793);
  EXPECT_EQ(big.h, 3948);
  Picture pic;
  ASSERT_TRUE(PagePicture(0, pic));
  ASSERT_EQ(pic.w, 1652);
  ASSERT_EQ(pic.h, 2338);
  double sx = 1652 / 595.0, sy = 2338 / 842.0;
  int x0 = (int)std::lround(l * sx), x1 = (int)std::lround(r * sx);
  int y0 = (int)std::lround((842 - t) * sy), y1 = (int)std::lround((842 - b) * sy);
  int midX = (x0 + x1) / 2, midY = (y0 + y1) / 2;
  for (int x : {x0 - 1, x0, midX, x1 - 1, x1}) EXPECT_LT(pic.Gray(x, midY), 90) << "column " << x;
  for (int y : {y0 - 1, y0, midY, y1 - 1, y1}) EXPECT_LT(pic.Gray(midX, y), 90) << "row " << y;
  for (int x : {x0 - 4, x1 + 4}) EXPECT_GT(pic.Gray(x, midY), 150) << "column " << x;
  for (int y : {y0 - 4, y1 + 4}) EXPECT_GT(pic.Gray(midX, y), 150) << "row " << y;
  int red = 0;
  for (int y = 0; y < pic.h; y += 3)
    for (int x = 0; x < pic.w; x += 3) red += pic.Reddish(x, y);
  EXPECT_GT(red, 1000) << "the unmarked red square is missing from the picture";
}

// Page trees that an earlier page list got wrong: the page PDFium shows is the one redacted, its
// secret leaves the file, and every other page keeps its size, rotation and text.
TEST_F(RedactTest, OddPageTreesRedactThePageShown) {
  const struct {
    const wchar_t* name;
    int page;                    // the page with the secret
    std::vector<int> others;     // pages that keep their text
  } cases[] = {
      {L"redact-kids-ref.pdf", 0, {1}},
      {L"redact-kids-gap.pdf", 1, {2}},
      {L"redact-kids-nested.pdf", 0, {1, 2}},
  };
  for (const auto& c : cases) {
    Open(c.name);
    int count = FPDF_GetPageCount(g_tab->pdf.doc);
    struct Look {
      double w, h;
      int rotation, chars;
    };
    std::vector<Look> was;
    for (int p = 0; p < count; ++p) {
      FPDF_PAGE page = g_tab->pdf.Page(p);
      was.push_back(page ? Look{FPDF_GetPageWidth(page), FPDF_GetPageHeight(page), FPDFPage_GetRotation(page),
                                TextChars(p)}
                         : Look{0, 0, -1, -1});
    }
    g_tab->redactMarks = {{c.page, 72, 600, 300, 720}};
    ApplyRedactions();
    EXPECT_EQ(App::toast, kDone) << c.name;
    ASSERT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), count) << c.name;
    EXPECT_EQ(TextChars(c.page), 0) << c.name;
    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveToMemory(g_tab->pdf.doc, 0, saved)) << c.name;
    EXPECT_FALSE(HoldsSecret(saved)) << c.name;
    for (int p : c.others) {
      FPDF_PAGE page = g_tab->pdf.Page(p);
      ASSERT_TRUE(page) << c.name << " page " << p;
      EXPECT_EQ(FPDF_GetPageWidth(page), was[p].w) << c.name << " page " << p;
      EXPECT_EQ(FPDF_GetPageHeight(page), was[p].h) << c.name << " page " << p;
      EXPECT_EQ(FPDFPage_GetRotation(page), was[p].rotation) << c.name << " page " << p;
      EXPECT_EQ(TextChars(p), was[p].chars) << c.name << " page " << p;
      EXPECT_GT(was[p].chars, 0) << c.name << " page " << p;
    }
    TearDown();
  }
}

int ImagesOn(int page) {
  FPDF_PAGE p = g_tab->pdf.Page(page);
  int images = 0;
  for (int i = 0; p && i < FPDFPage_CountObjects(p); ++i)
    images += FPDFPageObj_GetType(FPDFPage_GetObject(p, i)) == FPDF_PAGEOBJ_IMAGE;
  return images;
}

// Documents whose first page shares what it draws or lists with the others: once it is redacted, the
// other pages render exactly as before, on screen and in print, with the same annotations, and the
// saved file holds the secret nowhere, not even in a stream that nothing names. Where the second page's
// content is encoded or holds an inline image, PDFium finds there the pictures that the redaction must keep.
TEST_F(RedactTest, PagesThatStayLookAsBefore) {
  const struct {
    const wchar_t* name;
    int images;  // image objects PDFium finds on page 2, -1 when not counted
  } cases[] = {
      {L"redact-shared-res.pdf", -1},       {L"redact-inherited-res.pdf", -1},   {L"redact-shared-annots.pdf", -1},
      {L"redact-tagged.pdf", -1},           {L"redact-fields.pdf", -1},          {L"redact-page-keys.pdf", -1},
      {L"redact-annot-form.pdf", -1},       {L"redact-page-names.pdf", -1},      {L"redact-widgets.pdf", -1},
      {L"redact-filter-lzw.pdf", 2},        {L"redact-filter-runlength.pdf", 2}, {L"redact-filter-png.pdf", 2},
      {L"redact-filter-tiff.pdf", 2},       {L"redact-filter-cut.pdf", 2},       {L"redact-filter-chain.pdf", 2},
      {L"redact-inline.pdf", 2},            {L"redact-shared-form.pdf", -1},     {L"redact-named-space.pdf", 1},
  };
  for (const auto& c : cases) {
    const wchar_t* name = c.name;
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    Open(name);
    if (c.images >= 0) {
      EXPECT_EQ(ImagesOn(1), c.images);
    }
    int count = FPDF_GetPageCount(g_tab->pdf.doc);
    std::vector<std::vector<uint8_t>> looks, prints;
    std::vector<int> annots;
    for (int p = 1; p < count; ++p) {
      looks.push_back(RenderForPrint(p, 298, 421, true, false, false));
      prints.push_back(RenderForPrint(p, 298, 421, true, false, true));
      annots.push_back(Annots(p));
    }
    g_tab->redactMarks = {{0, 72, 690, 300, 730}};
    ApplyRedactions();
    EXPECT_EQ(App::toast, kDone);
    ASSERT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), count);
    EXPECT_EQ(TextChars(0), 0);
    for (int p = 1; p < count; ++p) {
      EXPECT_TRUE(RenderForPrint(p, 298, 421, true, false, false) == looks[p - 1]) << "page " << p + 1;
      EXPECT_TRUE(RenderForPrint(p, 298, 421, true, false, true) == prints[p - 1]) << "page " << p + 1 << " printed";
      EXPECT_EQ(Annots(p), annots[p - 1]) << "page " << p + 1;
    }
    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveToMemory(g_tab->pdf.doc, 0, saved));
    EXPECT_FALSE(SecretInFile(saved));
    TearDown();
  }
}

// A page that the page tree lists twice cannot become a picture without changing the other listing:
// the redaction is refused and nothing changes.
TEST_F(RedactTest, RefusalChangesNothing) {
  Open(L"redact-twice.pdf");
  ASSERT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 3);
  std::vector<uint8_t> bytes = g_tab->pdf.bytes;
  g_tab->redactMarks = {{0, 72, 690, 300, 730}};
  App::tool = Tool::Redact;
  ApplyRedactions();
  EXPECT_EQ(App::toast, L"ERROR: Redaction failed. The document was left unchanged");
  ASSERT_EQ(g_tab->redactMarks.size(), 1u);
  EXPECT_EQ(g_tab->redactMarks[0].r, 300);
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_FALSE(g_tab->dirty);
  EXPECT_EQ(App::tool, Tool::Redact);
  EXPECT_EQ(g_tab->pdf.bytes, bytes);
  EXPECT_GT(TextChars(0), 0);
}

// What only the marked page draws cannot be told: a page that stays has content this program cannot read
// and shares its resources with the marked page, or the forms the pages draw nest in 2^16 ways. The
// redaction is refused with a message that names the cause, and nothing changes.
TEST_F(RedactTest, WhatCannotBeToldRefusesWithItsCause) {
  const std::wstring nested = TempDir() + L"\\nested-forms.pdf";
  ASSERT_TRUE(WriteFileBytes(nested, NestedFormsFile()));
  const struct {
    std::wstring path;
    const wchar_t* message;
  } cases[] = {
      {FixturePath(L"redact-filter-unread.pdf"),
       L"ERROR: A page that is not marked has content this program cannot read and shares resources with a marked "
       L"page, so nothing was redacted. The document was left unchanged"},
      {nested,
       L"ERROR: A page of this document draws forms nested within one another in more ways than this program can "
       L"follow, so nothing was redacted. The document was left unchanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    ASSERT_TRUE(LoadFile(c.path, false, L""));
    SetDirty(false);
    App::toast.clear();
    std::vector<uint8_t> bytes = g_tab->pdf.bytes;
    g_tab->redactMarks = {{0, 72, 690, 300, 730}};
    ApplyRedactions();
    EXPECT_EQ(App::toast, c.message);
    EXPECT_EQ(g_tab->redactMarks.size(), 1u);
    EXPECT_TRUE(g_tab->docUndo.empty());
    EXPECT_FALSE(g_tab->dirty);
    EXPECT_EQ(g_tab->pdf.bytes, bytes);
    EXPECT_GT(TextChars(0), 0);
    TearDown();
  }
  DeleteFileW(nested.c_str());
}

TEST_F(RedactTest, PageThatCannotBeLoadedLeavesTheDocument) {
  Open(L"redact-badpage.pdf");
  ASSERT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 2);
  std::vector<RedactMark> marks = {{0, 72, 690, 200, 720}, {1, 10, 10, 50, 50}};
  g_tab->redactMarks = marks;
  ApplyRedactions();
  EXPECT_EQ(App::toast, L"ERROR: Redaction failed. The document was left unchanged");
  EXPECT_EQ(g_tab->redactMarks.size(), 2u);
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_FALSE(g_tab->dirty);
  EXPECT_GT(TextChars(0), 0);
}

TEST_F(RedactTest, FailedRewriteKeepsTheMarks) {
  Open(L"redact-lines.pdf");
  g_tab->redactMarks = {{0, 90, 690, 400, 730}, {0, 90, 490, 400, 530}};
  g_rewriteReload = [](std::vector<uint8_t>&&) { return false; };
  ApplyRedactions();
  EXPECT_EQ(App::toast, L"ERROR: This file has a structure the program cannot rewrite yet, so the document was left "
                        L"unchanged");
  ASSERT_EQ(g_tab->redactMarks.size(), 2u);
  EXPECT_EQ(g_tab->redactMarks[1].b, 490);
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_GT(TextChars(0), 0);
}


// The question counts the distinct pages and, for a document with a structure tree (whether or not it
// calls itself tagged), says that the tags go; No keeps everything.
TEST_F(RedactTest, QuestionCountsDistinctPagesAndNoKeepsEverything) {
  const std::wstring common =
      L"\n\nRedacted pages are converted to images. The original text, pictures, comments and form fields of those "
      L"pages are removed from the file, not just covered.\nText on those pages can no longer be searched or copied.";
  const struct {
    const wchar_t* fixture;
    std::vector<RedactMark> marks;
    std::wstring question;
  } cases[] = {
      {L"redact-pages.pdf", {{2, 90, 90, 160, 160}, {4, 72, 690, 200, 730}, {4, 300, 300, 400, 400}},
       L"Permanently redact 2 page(s)?" + common},
      {L"redact-tagged.pdf", {{0, 72, 690, 300, 730}},
       L"Permanently redact 1 page(s)?" + common +
           L"\nThe tags of the whole document, used by assistive technology, are removed as well."},
      {L"redact-tagged-unmarked.pdf", {{0, 72, 690, 300, 730}},
       L"Permanently redact 1 page(s)?" + common +
           L"\nThe tags of the whole document, used by assistive technology, are removed as well."},
  };
  for (const auto& c : cases) {
    Open(c.fixture);
    g_quiet = false;
    g_tab->redactMarks = c.marks;
    g_asked.clear();
    UINT_PTR timer = SetTimer(nullptr, 0, 100, AnswerNo);
    ApplyRedactions();
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_asked, c.question);
    EXPECT_EQ(g_tab->redactMarks.size(), c.marks.size());
    EXPECT_TRUE(g_tab->docUndo.empty());
    EXPECT_GT(TextChars(c.marks[0].page), 0);
    TearDown();
  }
}

}  // namespace
