// Redaction: picture sizes and black boxes, the names content takes from its resources, the rewrite of
// the raw document (nothing that only a redacted page drew or listed left in the file, the form without
// its widgets and the values they showed), the check of the written file, and the command on real
// documents with its failures.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <string>
#include <fpdf_annot.h>
#include <fpdf_edit.h>
#include <fpdf_text.h>
#include "core/app.h"
#include "core/post.h"
#include "core/post_decode.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "editing/redact_reach.h"
#include "editing/redaction.h"
#include "operations/print_output.h"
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

// The secret in the file's bytes or in any of its streams decoded, whether referenced or not.
bool SecretInFile(const std::vector<uint8_t>& file) {
  if (HoldsSecret(file)) return true;
  post::RawPdf raw;
  if (!raw.Load(file)) return true;
  std::vector<uint8_t> data;
  for (const post::Obj& o : raw.objs)
    if (o.present && o.hasStream && post::DecodeStream(o, data, 1 << 24) && HoldsSecret(data)) return true;
  return false;
}

std::vector<std::string> Keys(const std::vector<uint8_t>& dict) {
  std::vector<std::string> keys;
  size_t pos = 0, s = 0, e = 0;
  if (post::Next(dict, pos, dict.size()).kind != 5) return keys;
  for (post::Tok k; (k = post::Next(dict, pos, dict.size())).kind == 2 && post::SkipValue(dict, pos, dict.size(), s, e);)
    keys.emplace_back(dict.begin() + k.start, dict.begin() + k.end);
  return keys;
}

bool Gone(const post::RawPdf& raw, int n) { return !ValidObj(raw, n) || Body(raw, n) == "null"; }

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
// first, and reach the pages under an indirect /Kids; no node keeps any of them, and no page keeps a
// name for what only the redacted page drew.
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
  // A reference to nothing counts as no value; the image that only page 1 drew leaves what page 2 took.
  EXPECT_EQ(post::GetKey(raw.objs[8].body, "/Resources"), "<< /Font << /F1 6 0 R >> /XObject << >> >>");
  EXPECT_EQ(post::GetKey(raw.objs[13].body, "/Resources"), "<< /Font << /F2 6 0 R >> >>");
  for (int n : {2, 3, 10})
    for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"})
      EXPECT_EQ(post::GetKey(raw.objs[n].body, key), "") << n << " " << key;
  std::vector<uint8_t> out;
  ASSERT_TRUE(raw.Write(out, nullptr));
  EXPECT_FALSE(HoldsSecret(out));
}

// The PDFium side of the check, on the two-page lines document with page 1 redacted: the sound result
// passes, and each way a page can come out wrong fails it.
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

const std::vector<PageImg> kFirstPage = {{0, 595, 842, 2, 3, {0xFF, 0xD8, 0xFF, 0xD9}}};

// The raw side of the check, on the file the rewrite wrote: the sound result passes, and each thing
// that could be left or lost fails it.
TEST(RedactCheck, RawCheckFindsWhatIsLeftOrLost) {
  using Edit = std::function<void(post::RawPdf& raw, const post::RawPdf& was)>;
  auto restore = [](post::RawPdf& raw, const post::RawPdf& was, int n) { raw.objs[n] = was.objs[n]; };
  const struct {
    const wchar_t* fixture;
    const char* name;
    Edit edit;
    bool held;
  } cases[] = {
      {L"redact-shared-res.pdf", "sound", nullptr, true},
      {L"redact-shared-res.pdf", "the logo's name left in the shared resources",
       [&](post::RawPdf& raw, const post::RawPdf& was) {
         restore(raw, was, 8);
         post::SetKey(raw.objs[6].body, "/XObject", "<< /Logo 8 0 R /Pic 10 0 R /Wrap 11 0 R /Deep 12 0 R /Stamp 13 0 R >>");
       }, false},
      {L"redact-shared-res.pdf", "the logo kept under another name",
       [&](post::RawPdf& raw, const post::RawPdf& was) {
         restore(raw, was, 8);
         post::SetKey(raw.objs[raw.root].body, "/Extra", "8 0 R");
       }, false},
      {L"redact-shared-res.pdf", "a page that stays loses the image its form draws",
       [](post::RawPdf& raw, const post::RawPdf&) {
         post::SetKey(raw.objs[6].body, "/XObject", "<< /Pic 10 0 R /Wrap 11 0 R /Stamp 13 0 R >>");
       }, false},
      {L"redact-shared-annots.pdf", "a page that stays loses a note",
       [](post::RawPdf& raw, const post::RawPdf&) { post::SetKey(raw.objs[5].body, "/Annots", "[13 0 R]"); }, false},
      {L"redact-page-keys.pdf", "the redacted page keeps a key",
       [](post::RawPdf& raw, const post::RawPdf&) { post::SetKey(raw.objs[3].body, "/Tabs", "/S"); }, false},
      {L"redact-page-keys.pdf", "the redacted page's resources hold more",
       [](post::RawPdf& raw, const post::RawPdf&) {
         std::string res = post::GetKey(raw.objs[3].body, "/Resources");
         post::SetKey(raw.objs[3].body, "/Resources", res.substr(0, res.size() - 2) + "/Font << /F1 5 0 R >> >>");
       }, false},
      {L"redact-tagged.pdf", "the structure tree back",
       [&](post::RawPdf& raw, const post::RawPdf& was) {
         for (int n : {10, 11, 12, 13}) restore(raw, was, n);
         post::SetKey(raw.objs[raw.root].body, "/StructTreeRoot", "10 0 R");
       }, false},
      {L"redact-tagged.pdf", "an outline item still points into the tree",
       [&](post::RawPdf& raw, const post::RawPdf& was) {
         restore(raw, was, 11);
         post::SetKey(raw.objs[21].body, "/SE", "11 0 R");
       }, false},
      {L"redact-fields.pdf", "the value that only a hidden widget shows stays",
       [](post::RawPdf& raw, const post::RawPdf&) { post::SetKey(raw.objs[37].body, "/V", "(QUOKKA7731 hidden value)"); },
       false},
      {L"redact-fields.pdf", "the hidden widget keeps the appearance of the value",
       [&](post::RawPdf& raw, const post::RawPdf& was) {
         restore(raw, was, 40);
         post::SetKey(raw.objs[39].body, "/AP", "<< /N 40 0 R >>");
       }, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> file = ReadBytes(FixturePath(c.fixture));
    post::RawPdf raw, was;
    ASSERT_TRUE(raw.Load(file) && was.Load(file)) << c.name;
    ASSERT_TRUE(RedactRawPages(raw, kFirstPage)) << c.name;
    if (c.edit) c.edit(raw, was);
    std::vector<uint8_t> out;
    ASSERT_TRUE(raw.Write(out, nullptr)) << c.name;
    EXPECT_EQ(RedactionLeftNothing(file, out, kFirstPage), c.held) << c.name;
  }
}

// What a redacted first page alone drew or listed leaves the file, whichever way it was shared with or
// reached from the other pages; what those pages draw and list stays, and the written file passes the check.
TEST(RedactRaw, WhatOnlyTheRedactedPageDrewLeavesTheFile) {
  using Expect = std::function<void(const post::RawPdf& got)>;
  auto xobjects = [](const post::RawPdf& got, int res) {
    std::string x = post::GetKey(got.objs[res].body, "/XObject");
    return Keys(std::vector<uint8_t>(x.begin(), x.end()));
  };
  const struct {
    const wchar_t* fixture;
    Expect expect;
  } cases[] = {
      {L"redact-shared-res.pdf",
       [&](const post::RawPdf& got) {
         EXPECT_EQ(xobjects(got, 6), (std::vector<std::string>{"/Pic", "/Wrap", "/Deep", "/Stamp"}));
         EXPECT_NE(post::GetKey(got.objs[6].body, "/ExtGState"), "");
         for (int n : {8, 9, 15, 16}) EXPECT_TRUE(Gone(got, n)) << n;
         for (int n : {7, 10, 11, 12, 13, 14, 19, 20}) EXPECT_FALSE(Gone(got, n)) << n;
       }},
      {L"redact-inherited-res.pdf",
       [&](const post::RawPdf& got) {
         EXPECT_EQ(post::GetKey(got.objs[4].body, "/Resources"), "<< /Font << /F1 5 0 R >> /XObject << /Pic 7 0 R >> >>");
         EXPECT_EQ(post::GetKey(got.objs[2].body, "/Resources"), "");
         EXPECT_TRUE(Gone(got, 6));
       }},
      {L"redact-shared-annots.pdf",
       [](const post::RawPdf& got) {
         EXPECT_EQ(AnnotEntries(got, 4), (std::vector<std::string>{"11 0 R", "12 0 R"}));
         EXPECT_EQ(AnnotEntries(got, 5), (std::vector<std::string>{"12 0 R", "13 0 R"}));
         for (int n : {11, 12, 13}) EXPECT_FALSE(Gone(got, n)) << n;
       }},
      {L"redact-tagged.pdf",
       [](const post::RawPdf& got) {
         for (int n : {10, 11, 12, 13}) EXPECT_TRUE(Gone(got, n)) << n;
         for (int n : {21, 22}) EXPECT_EQ(post::GetKey(got.objs[n].body, "/SE"), "") << n;
         EXPECT_EQ(post::GetKey(got.objs[22].body, "/Dest"), "[4 0 R /Fit]");
         EXPECT_EQ(post::GetKey(got.objs[4].body, "/StructParents"), "");
         EXPECT_EQ(post::GetKey(got.objs[got.root].body, "/MarkInfo"), "");
       }},
      {L"redact-fields.pdf",
       [](const post::RawPdf& got) {
         EXPECT_EQ(post::GetKey(got.objs[30].body, "/V"), "(Public shared value)");
         EXPECT_EQ(post::GetKey(got.objs[30].body, "/Kids"), "[32 0 R]");
         EXPECT_TRUE(Gone(got, 33)) << "a field whose other widget is on no page";
         EXPECT_EQ(post::GetKey(got.objs[37].body, "/V"), "") << "a field whose other widget is hidden";
         EXPECT_EQ(post::GetKey(got.objs[39].body, "/AP"), "");
         EXPECT_EQ(AnnotEntries(got, 4), (std::vector<std::string>{"32 0 R", "39 0 R"}));
         EXPECT_EQ(post::GetKey(got.objs[29].body, "/Fields"), "[30 0 R 37 0 R]");
       }},
      {L"redact-page-keys.pdf",
       [](const post::RawPdf& got) {
         EXPECT_EQ(Keys(got.objs[3].body), (std::vector<std::string>{"/Type", "/Parent", "/Contents", "/Resources",
                                                                    "/MediaBox", "/CropBox", "/Rotate"}));
         for (int n = 10; n <= 16; ++n) EXPECT_TRUE(Gone(got, n)) << n;
       }},
      {L"redact-annot-form.pdf",
       [](const post::RawPdf& got) {
         EXPECT_FALSE(Gone(got, 7)) << "page 2 draws the form that page 1 lists";
         EXPECT_NE(post::GetKey(got.objs[4].body, "/Resources").find("/Fx1 7 0 R"), std::string::npos);
       }},
      {L"redact-secrets.pdf", [](const post::RawPdf&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture, c.fixture + wcslen(c.fixture)));
    std::vector<uint8_t> file = ReadBytes(FixturePath(c.fixture));
    ASSERT_TRUE(SecretInFile(file));
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(file));
    ASSERT_TRUE(RedactRawPages(raw, kFirstPage));
    std::vector<uint8_t> out;
    ASSERT_TRUE(raw.Write(out, nullptr));
    EXPECT_FALSE(SecretInFile(out));
    EXPECT_TRUE(RedactionLeftNothing(file, out, kFirstPage));
    post::RawPdf got;
    ASSERT_TRUE(got.Load(out));
    c.expect(got);
  }
}

// The names each operator takes from the resources; names in strings, comments and inline image data
// are no use of a resource.
TEST(RedactContent, ScanFindsTheNamesOperatorsTake) {
  const char* const kCat[kCategories] = {"XObject", "Font", "ExtGState", "ColorSpace", "Pattern", "Shading",
                                         "Properties"};
  const struct {
    std::string content;
    std::vector<std::string> names;  // "category name", sorted by category then name
  } cases[] = {
      {"q 10 0 0 10 0 0 cm /Im1 Do Q", {"XObject /Im1"}},
      {"BT /F1 12 Tf (/Fake Do) Tj [(/Also) -20 (/Not)] TJ ET", {"Font /F1"}},
      {"/GS0 gs /CS0 cs 0.5 0.2 /P0 scn /Sh0 sh /OC /MC0 BDC EMC /Pattern CS /P1 SCN",
       {"ExtGState /GS0", "ColorSpace /CS0", "ColorSpace /Pattern", "Pattern /P0", "Pattern /P1", "Shading /Sh0",
        "Properties /MC0", "Properties /OC"}},
      {"/Im#31 Do", {"XObject /Im1"}},
      {"BI /W 2 /H 1 /CS /CS1 /BPC 8 ID ((\xff) /Im9 Do EI /Im2 Do",
       {"XObject /Im2", "ColorSpace /BPC", "ColorSpace /CS", "ColorSpace /CS1", "ColorSpace /H", "ColorSpace /W"}},
      {"% /Im3 Do\n/Im4 Do", {"XObject /Im4"}},
      {"/Span << /MCID 3 >> BDC /F2 9 Tf", {"Font /F2", "Properties /MCID", "Properties /Span"}},
  };
  for (const auto& c : cases) {
    ContentNames names;
    ScanContent(std::vector<uint8_t>(c.content.begin(), c.content.end()), names);
    std::vector<std::string> got;
    for (int k = 0; k < kCategories; ++k)
      for (const std::string& n : names.used[k]) got.push_back(std::string(kCat[k]) + " " + n);
    EXPECT_EQ(got, c.names) << c.content;
    EXPECT_FALSE(names.all);
  }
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

// Documents whose first page shares what it draws or lists with the others: once it is redacted, the
// other pages render exactly as before with the same annotations, and the saved file holds the secret
// nowhere, not even in a stream that nothing names.
TEST_F(RedactTest, PagesThatStayLookAsBefore) {
  for (const wchar_t* name : {L"redact-shared-res.pdf", L"redact-inherited-res.pdf", L"redact-shared-annots.pdf",
                              L"redact-tagged.pdf", L"redact-fields.pdf", L"redact-page-keys.pdf",
                              L"redact-annot-form.pdf"}) {
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    Open(name);
    int count = FPDF_GetPageCount(g_tab->pdf.doc);
    std::vector<std::vector<uint8_t>> looks;
    std::vector<int> annots;
    for (int p = 1; p < count; ++p) {
      looks.push_back(RenderForPrint(p, 298, 421, true, false, false));
      annots.push_back(Annots(p));
    }
    g_tab->redactMarks = {{0, 72, 690, 300, 730}};
    ApplyRedactions();
    EXPECT_EQ(App::toast, kDone);
    ASSERT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), count);
    EXPECT_EQ(TextChars(0), 0);
    for (int p = 1; p < count; ++p) {
      EXPECT_TRUE(RenderForPrint(p, 298, 421, true, false, false) == looks[p - 1]) << "page " << p + 1;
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

// The question counts the distinct pages and, for a tagged document, says that the tags go; No keeps
// everything.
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
