// Redaction: picture sizes and black boxes, the rewrite of the raw document (nothing of a redacted page
// left reachable, the form without its widgets), and the command on real documents with its failures.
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
#include "ui/messages.h"
#include "tests/unit/doc_test.h"

namespace {

const char kSecret[] = "QUOKKA7731";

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

std::vector<uint8_t> ToBytesForTest(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string Body(const post::RawPdf& raw, int n) { return std::string(raw.objs[n].body.begin(), raw.objs[n].body.end()); }

// Every way the secret can be written: literal, hex, UTF-16BE and its hex.
bool HoldsSecret(const std::vector<uint8_t>& bytes) {
  std::string s(bytes.begin(), bytes.end()), low = s;
  std::transform(low.begin(), low.end(), low.begin(), [](char c) { return (char)tolower((unsigned char)c); });
  std::string word = kSecret, hex, wide, wideHex;
  for (char c : word) {
    char buf[8];
    snprintf(buf, sizeof buf, "%02x", (unsigned char)c);
    hex += buf;
    wide += '\0';
    wide += c;
    wideHex += std::string("00") + buf;
  }
  return s.find(word) != std::string::npos || low.find(hex) != std::string::npos ||
         s.find(wide) != std::string::npos || low.find(wideHex) != std::string::npos;
}

TEST(RedactRaw, NothingOfThePageStaysAndTheFormLosesItsWidgets) {
  post::RawPdf raw;
  std::vector<uint8_t> file = ReadBytes(FixturePath(L"redact-secrets.pdf"));
  ASSERT_TRUE(raw.Load(file));
  ASSERT_TRUE(HoldsSecret(file));
  std::vector<PageImg> imgs = {{0, 595, 842, 2, 3, {0xFF, 0xD8, 0xFF, 0xD9}}};
  ASSERT_TRUE(RedactRawPages(raw, imgs));
  std::vector<uint8_t> out;
  ASSERT_TRUE(raw.Write(out, nullptr));
  EXPECT_FALSE(HoldsSecret(out));

  post::RawPdf got;
  ASSERT_TRUE(got.Load(out));
  std::vector<int> pages = got.Pages();
  ASSERT_EQ(pages.size(), 3u);
  const std::vector<uint8_t>& page = got.objs[pages[0]].body;
  EXPECT_EQ(post::GetKey(page, "/MediaBox"), "[0 0 595.000 842.000]");
  EXPECT_EQ(post::GetKey(page, "/CropBox"), "[0 0 595.000 842.000]");
  EXPECT_EQ(post::GetKey(page, "/Rotate"), "0");
  for (const char* key : {"/Annots", "/Metadata", "/Thumb", "/StructParents"}) EXPECT_EQ(post::GetKey(page, key), "") << key;
  int content = post::FirstRef(post::GetKey(page, "/Contents"));
  ASSERT_GT(content, 0);
  EXPECT_EQ(std::string(got.objs[content].stream.begin(), got.objs[content].stream.end()),
            "q 595.000 0 0 842.000 0 0 cm /Im0 Do Q");
  std::string res = post::GetKey(page, "/Resources");
  int image = post::FirstRef(res);
  EXPECT_EQ(res.find("/Font"), std::string::npos) << res;
  ASSERT_GT(image, 0);
  EXPECT_EQ(Body(got, image).rfind("<< /Type /XObject /Subtype /Image /Width 2 /Height 3 /ColorSpace /DeviceRGB "
                                   "/BitsPerComponent 8 /Filter /DCTDecode", 0), 0u) << Body(got, image);
  EXPECT_EQ(got.objs[image].stream.size(), 4u);

  // Inherited attributes live on the pages now, none on the nodes.
  for (int n : pages) EXPECT_EQ(post::GetKey(got.objs[n].body, "/MediaBox").find("[0 0 595"), 0u) << n;
  EXPECT_EQ(post::GetKey(got.objs[pages[1]].body, "/MediaBox"), "[0 0 595 842]");
  for (size_t n = 1; n < got.objs.size(); ++n) {
    if (!got.objs[n].present || post::GetKey(got.objs[n].body, "/Kids").empty()) continue;
    EXPECT_EQ(post::GetKey(got.objs[n].body, "/Resources"), "") << n;
    EXPECT_EQ(post::GetKey(got.objs[n].body, "/MediaBox"), "") << n;
  }

  // Only the fields of pages 2 and 3 stay; the parent field left without kids went with its value.
  const std::vector<uint8_t>& catalog = got.objs[got.root].body;
  EXPECT_EQ(post::GetKey(catalog, "/StructTreeRoot"), "");
  EXPECT_EQ(post::GetKey(catalog, "/MarkInfo"), "");
  int form = post::FirstRef(post::GetKey(catalog, "/AcroForm"));
  ASSERT_GT(form, 0);
  EXPECT_EQ(post::GetKey(got.objs[form].body, "/Fields"), "[14 0 R 17 0 R]");
  EXPECT_EQ(post::GetKey(got.objs[form].body, "/XFA"), "");
  EXPECT_EQ(post::GetKey(got.objs[form].body, "/DR").find("<<"), 0u);
  for (int n : pages) {
    if (n == pages[0]) continue;
    EXPECT_EQ(post::GetKey(got.objs[n].body, "/Annots").find("["), 0u) << n;
  }
}

// A file of the given objects 1..n (object `streamAt`, when not 0, gets a short stream), loaded.
bool LoadObjects(post::RawPdf& raw, const char* const* objs, size_t n, size_t streamAt) {
  std::string file = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < n; ++i) {
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + objs[i] + (i + 1 == streamAt ? "\nstream\nxfa\nendstream" : "") +
            "\nendobj\n";
  }
  size_t xref = file.size();
  file += "xref\n0 " + std::to_string(n + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    snprintf(line, sizeof line, "%010u 00000 n \n", (unsigned)off);
    file += line;
  }
  file += "trailer\n<< /Size " + std::to_string(n + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
          "\n%%EOF\n";
  return raw.Load(std::vector<uint8_t>(file.begin(), file.end()));
}

TEST(RedactRaw, FieldTreesArePrunedWhereverTheyLie) {
  // A direct form whose fields sit in an indirect array; a grandparent keeps the kid of another page.
  const char* objs[] = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 9 0 R /CO [6 0 R 10 0 R] /XFA 11 0 R >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Rotate 90 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots 12 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /P 4 0 R >>",
      "<< /T (p) /V (gone) /Kids [5 0 R 6 0 R] /Parent 10 0 R >>",
      "[10 0 R]",
      "<< /T (g) /V (kept) /Kids [8 0 R 7 0 R] >>",
      "<< /Length 3 >>",
      "[5 0 R 6 0 R]",
  };
  post::RawPdf raw;
  ASSERT_TRUE(LoadObjects(raw, objs, std::size(objs), 11));
  ASSERT_TRUE(RedactRawPages(raw, {{0, 100, 200, 1, 1, {1}}}));
  EXPECT_EQ(Body(raw, 5), "null");
  EXPECT_EQ(Body(raw, 6), "null");
  EXPECT_EQ(Body(raw, 8), "null");
  EXPECT_EQ(post::GetKey(raw.objs[10].body, "/Kids"), "[7 0 R]");
  EXPECT_EQ(Body(raw, 9), "[10 0 R]");
  std::string form = post::GetKey(raw.objs[1].body, "/AcroForm");
  EXPECT_NE(form.find("/CO [10 0 R]"), std::string::npos) << form;
  EXPECT_EQ(form.find("/XFA"), std::string::npos) << form;
  EXPECT_EQ(post::GetKey(raw.objs[2].body, "/Rotate"), "");
  EXPECT_EQ(post::GetKey(raw.objs[4].body, "/Rotate"), "90");
  EXPECT_EQ(post::GetKey(raw.objs[3].body, "/Rotate"), "0");
  EXPECT_FALSE(RedactRawPages(raw, {{2, 100, 200, 1, 1, {1}}})) << "no third page";
}

TEST(RedactRaw, OddAnnotationEntriesAreSkipped) {
  const char* objs[] = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] "
      "/Annots [-3 0 R 0 0 R 999 0 R 3 0 R 4 0 R << /Subtype /Widget /T (direct) >> /Name (x) 5 0 R] >>",
      "<< /Type /Annot /Subtype /Square >>",
      "<< /Type /Annot /Subtype /Text >>",
      "<< /Fields [] /XFA 7 0 R >>",
      "<< /Length 3 >>",
  };
  post::RawPdf raw;
  ASSERT_TRUE(LoadObjects(raw, objs, std::size(objs), 7));
  ASSERT_TRUE(RedactRawPages(raw, {{0, 200, 100, 1, 1, {1}}}));
  EXPECT_EQ(Body(raw, 4), "null");
  EXPECT_EQ(Body(raw, 5), "null");
  EXPECT_EQ(Body(raw, 3).rfind("<< /Type /Page", 0), 0u);
  EXPECT_EQ(post::GetKey(raw.objs[6].body, "/XFA"), "") << "a direct widget was on the page";
  EXPECT_EQ(post::GetKey(raw.objs[6].body, "/Fields"), "[]");
}

// Targets are found in PDFium's page order and must each be a /Type /Page dictionary of their own;
// anything else refuses the whole rewrite.
TEST(RedactRaw, TargetsFollowPdfiumPageOrderOrAreRefused) {
  const struct {
    const char* name;
    const char* kids;       // object 2's /Kids value
    const char* pageThree;  // object 3
    int page;               // page index to redact
    int edited;             // the object that must get the picture, 0 for a refusal
  } cases[] = {
      {"array of its own", "6 0 R", "<< /Type /Page /Parent 2 0 R >>", 1, 4},
      {"missing object keeps its number", "[9 0 R 4 0 R 5 0 R]", "<< >>", 1, 4},
      {"the missing object itself", "[9 0 R 4 0 R 5 0 R]", "<< >>", 0, 0},
      {"no /Type", "[3 0 R 4 0 R]", "<< /Parent 2 0 R /Contents 7 0 R >>", 0, 0},
      {"a page tree node's type", "[3 0 R 4 0 R]", "<< /Type /Pages /Parent 2 0 R >>", 0, 0},
      {"not a dictionary", "[3 0 R 4 0 R]", "(text)", 0, 0},
      {"a stream", "[3 0 R 4 0 R]", "<< /Type /Page /Parent 2 0 R /Length 3 >>", 0, 0},
      {"listed twice", "[4 0 R 5 0 R 4 0 R]", "<< >>", 0, 0},
      {"a cycle", "[4 0 R 3 0 R]", "<< /Kids [2 0 R] >>", 0, 0},
      {"beyond the last page", "[4 0 R 5 0 R]", "<< >>", 2, 0},
  };
  for (const auto& c : cases) {
    std::string pages = std::string("<< /Type /Pages /Kids ") + c.kids + " /MediaBox [0 0 300 200] >>";
    const char* objs[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        pages.c_str(),
        c.pageThree,
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
        "[3 0 R 4 0 R]",
        "<< /Length 3 >>",
    };
    post::RawPdf raw;
    ASSERT_TRUE(LoadObjects(raw, objs, std::size(objs), std::string(c.name) == "a stream" ? 3 : 7)) << c.name;
    bool done = RedactRawPages(raw, {{c.page, 300, 200, 1, 1, {1}}});
    EXPECT_EQ(done, c.edited != 0) << c.name;
    if (!done) continue;
    if (std::string(c.kids).find("9 0 R") != std::string::npos) {
      EXPECT_FALSE(raw.objs.size() > 9 && raw.objs[9].present) << c.name << ": a new object took the missing number";
    }
    for (int n : {3, 4, 5}) {
      bool picture = post::GetKey(raw.objs[n].body, "/Resources").find("/Im0") != std::string::npos;
      EXPECT_EQ(picture, n == c.edited) << c.name << ": object " << n;
    }
  }
}

// Inherited resources, boxes and rotation come from each page's /Parent chain, the nearest node
// first, and reach the pages under an indirect /Kids; no node keeps any of them.
TEST(RedactRaw, InheritedValuesReachThePages) {
  post::RawPdf raw;
  ASSERT_TRUE(raw.Load(ReadBytes(FixturePath(L"redact-kids-nested.pdf"))));
  std::vector<int> pages = raw.Pages();
  ASSERT_EQ(pages, (std::vector<int>{5, 8, 13}));
  raw.objs[8].body = ToBytesForTest("<< /Type /Page /Parent 3 0 R /Contents 12 0 R /Resources 99 0 R >>");
  ASSERT_TRUE(RedactRawPages(raw, {{0, 800, 595, 1, 1, {1}}}));
  EXPECT_EQ(post::GetKey(raw.objs[5].body, "/Rotate"), "0");
  for (int n : {8, 13}) {
    EXPECT_EQ(post::GetKey(raw.objs[n].body, "/Rotate"), "90") << n;
    EXPECT_EQ(post::GetKey(raw.objs[n].body, "/MediaBox"), "[0 0 595 842]") << n;
    EXPECT_EQ(post::GetKey(raw.objs[n].body, "/CropBox"), "[0 0 595 800]") << n;
  }
  EXPECT_EQ(post::GetKey(raw.objs[8].body, "/Resources"), "<< /Font << /F1 6 0 R >> /XObject << /Im1 7 0 R >> >>")
      << "a reference to nothing counts as no value";
  EXPECT_EQ(post::GetKey(raw.objs[13].body, "/Resources"), "<< /Font << /F2 6 0 R >> >>");
  for (int n : {2, 3, 10})
    for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"})
      EXPECT_EQ(post::GetKey(raw.objs[n].body, key), "") << n << " " << key;
  std::vector<uint8_t> out;
  ASSERT_TRUE(raw.Write(out, nullptr));
  EXPECT_FALSE(HoldsSecret(out));
}

// The check after the rewrite, on the two-page lines document with page 1 redacted: the sound
// result passes, and each way a page can come out wrong fails it.
TEST(RedactCheck, FindsEveryPageThatIsNotAsItShouldBe) {
  const std::vector<uint8_t> before = ReadBytes(FixturePath(L"redact-lines.pdf"));
  const std::vector<PageImg> imgs = {{0, 595, 842, 2, 3, {0xFF, 0xD8, 0xFF, 0xD9}}};
  const struct {
    const char* name;
    int page;          // object to change after the redaction, 0 for none
    const char* key;
    const char* value;
    bool held;
  } cases[] = {
      {"sound", 0, "", "", true},
      {"other page resized", 4, "/MediaBox", "[0 0 600 842]", false},
      {"other page turned", 4, "/Rotate", "90", false},
      {"other page lost its content", 4, "/Contents", "", false},
      {"redacted page keeps a note", 3, "/Annots", "[<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] >>]", false},
      {"redacted page turned", 3, "/Rotate", "90", false},
      {"redacted page draws text too", 3, "/Contents", "[PIC 6 0 R]", false},
      {"redacted page keeps its old content", 3, "/Contents", "6 0 R", false},
  };
  for (const auto& c : cases) {
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(before));
    ASSERT_TRUE(RedactRawPages(raw, imgs));
    // The picture's image and content stream are the last two objects.
    std::string image = raw.Ref((int)raw.objs.size() - 2), drawing = raw.Ref((int)raw.objs.size() - 1);
    std::string value = c.value;
    if (size_t at = value.find("PIC"); at != std::string::npos) value.replace(at, 3, drawing);
    if (c.page == 3 && std::string(c.key) == "/Contents")  // the page's font back for the old text
      post::SetKey(raw.objs[3].body, "/Resources", "<< /XObject << /Im0 " + image + " >> /Font << /F1 5 0 R >> >>");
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

// The decoded picture of a page that holds one image object.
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

// A rewrite that would also change another page is caught before it is kept: here the redacted
// page's /Annots names the drawing of page 2, which would go with the annotations.
TEST_F(RedactTest, ResultThatFailsTheCheckChangesNothing) {
  Open(L"redact-annot-form.pdf");
  std::vector<uint8_t> bytes = g_tab->pdf.bytes;
  int objects = FPDFPage_CountObjects(g_tab->pdf.Page(1));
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
  EXPECT_EQ(FPDFPage_CountObjects(g_tab->pdf.Page(1)), objects);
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

// The question box: its text is kept and the answer is No.
std::wstring g_asked;
void CALLBACK AnswerNo(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = FindWindowW(L"VarnelMsg", nullptr);
  if (!box) return;
  if (auto* s = reinterpret_cast<ui::MsgState*>(GetWindowLongPtrW(box, GWLP_USERDATA))) g_asked = s->text;
  KillTimer(nullptr, id);
  PostMessageW(box, WM_KEYDOWN, 'N', 0);
}

TEST_F(RedactTest, QuestionCountsDistinctPagesAndNoKeepsEverything) {
  Open(L"redact-pages.pdf");
  g_quiet = false;
  g_tab->redactMarks = {{2, 90, 90, 160, 160}, {4, 72, 690, 200, 730}, {4, 300, 300, 400, 400}};
  g_asked.clear();
  UINT_PTR timer = SetTimer(nullptr, 0, 100, AnswerNo);
  ApplyRedactions();
  KillTimer(nullptr, timer);
  EXPECT_EQ(g_asked,
            L"Permanently redact 2 page(s)?\n\nRedacted pages are converted to images. The original text, pictures, "
            L"comments and form fields of those pages are removed from the file, not just covered.\nText on those "
            L"pages can no longer be searched or copied.");
  EXPECT_EQ(g_tab->redactMarks.size(), 3u);
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_GT(TextChars(2), 0);
}

}  // namespace
