// The raw side of redaction: the names content takes from its resources, the rewrite of the raw document
// (nothing that only a redacted page drew or listed left in the file, the form without its widgets and
// the values they showed, what the other pages draw and list kept) and the raw check of the written file.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "core/post.h"
#include "core/reach.h"
#include "core/reach_content.h"
#include "editing/redaction.h"
#include "tests/unit/redact_support.h"
#include "tests/unit/test_support.h"

namespace {
using namespace redacttest;

std::vector<uint8_t> ToBytesForTest(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string Body(const post::RawPdf& raw, int n) { return std::string(raw.objs[n].body.begin(), raw.objs[n].body.end()); }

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
      {L"redact-page-names.pdf", "a page that stays loses the image its form takes from the page",
       [](post::RawPdf& raw, const post::RawPdf&) {
         post::SetKey(raw.objs[6].body, "/XObject", "<< /Fx2 10 0 R /ImZ 13 0 R >>");
       }, false},
      {L"redact-page-names.pdf", "a page that stays loses the image its note's appearance takes from the page",
       [](post::RawPdf& raw, const post::RawPdf&) {
         post::SetKey(raw.objs[6].body, "/XObject", "<< /Fx2 10 0 R /ImY 12 0 R >>");
       }, false},
      {L"redact-page-names.pdf", "the image that only page 1's form took from the page stays",
       [&](post::RawPdf& raw, const post::RawPdf& was) {
         restore(raw, was, 11);
         post::SetKey(raw.objs[6].body, "/XObject", "<< /Fx2 10 0 R /ImX 11 0 R /ImY 12 0 R /ImZ 13 0 R >>");
       }, false},
      {L"redact-shared-form.pdf", "a page that stays loses the seal other readers take from the page's resources",
       [](post::RawPdf& raw, const post::RawPdf&) {
         post::SetKey(raw.objs[5].body, "/XObject", "<< /Hdr 7 0 R /Box 12 0 R >>");
       }, false},
      {L"redact-shared-form.pdf", "the badge stays in the file, but not where a page that stays finds it",
       [](post::RawPdf& raw, const post::RawPdf&) {
         post::SetKey(raw.objs[12].body, "/Resources", "<< /XObject << /Inner 13 0 R >> >>");
         post::SetKey(raw.objs[raw.root].body, "/Extra", "14 0 R");
       }, false},
      {L"redact-named-space.pdf", "a page that stays loses the colour space its image names",
       [](post::RawPdf& raw, const post::RawPdf&) { post::SetKey(raw.objs[5].body, "/ColorSpace", ""); }, false},
      {L"redact-widgets.pdf", "a value that only a widget without area shows stays",
       [](post::RawPdf& raw, const post::RawPdf&) { post::SetKey(raw.objs[10].body, "/V", "(QUOKKA7731 tiny value)"); },
       false},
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
      {L"redact-page-names.pdf",
       [&](const post::RawPdf& got) {
         EXPECT_EQ(xobjects(got, 6), (std::vector<std::string>{"/Fx2", "/ImY", "/ImZ"}));
         for (int n : {9, 11, 14, 16, 18, 19, 20}) EXPECT_TRUE(Gone(got, n)) << n;
         for (int n : {10, 12, 13, 15, 17}) EXPECT_FALSE(Gone(got, n)) << n;
       }},
      {L"redact-widgets.pdf",
       [](const post::RawPdf& got) {
         for (int n : {10, 20}) EXPECT_EQ(post::GetKey(got.objs[n].body, "/V"), "") << "no kept widget shows " << n;
         for (int n : {12, 22}) EXPECT_EQ(post::GetKey(got.objs[n].body, "/AP"), "") << n;
         EXPECT_EQ(post::GetKey(got.objs[30].body, "/V"), "(Public printed value)");
         EXPECT_EQ(post::GetKey(got.objs[32].body, "/AP"), "<< /N 34 0 R >>");
         EXPECT_EQ(AnnotEntries(got, 4), (std::vector<std::string>{"12 0 R", "22 0 R", "32 0 R"}));
       }},
      {L"redact-tagged-unmarked.pdf",
       [](const post::RawPdf& got) {
         for (int n : {10, 11, 12, 13}) EXPECT_TRUE(Gone(got, n)) << n;
         EXPECT_EQ(post::GetKey(got.objs[got.root].body, "/StructTreeRoot"), "");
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
      {L"redact-shared-form.pdf",
       [&](const post::RawPdf& got) {
         EXPECT_EQ(xobjects(got, 5), (std::vector<std::string>{"/Hdr", "/Seal", "/Box"}));
         EXPECT_NE(BodyText(got, 12).find("/Badge 14 0 R"), std::string::npos);
         EXPECT_TRUE(Gone(got, 15));
         for (int n : {7, 10, 11, 12, 13, 14}) EXPECT_FALSE(Gone(got, n)) << n;
       }},
      {L"redact-named-space.pdf",
       [](const post::RawPdf& got) {
         EXPECT_EQ(post::GetKey(got.objs[5].body, "/ColorSpace"), "<< /CS0 7 0 R >>");
         EXPECT_FALSE(Gone(got, 7));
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

// Names are read on both sides as PDFium reads them and as other readers do, which look a name that
// the resources lack up in those of each form the content is drawn within, nearest first: what a page
// that stays draws that way stays, what the redacted page drew that way goes. Page 1 (redacted) draws
// form 5 and page 2 (kept) form 6; object 10 is the one at stake.
TEST(RedactRaw, NamesAreReadAsEveryReaderReadsThem) {
  const std::string form = "<< /Subtype /Form /BBox [0 0 10 10] ";
  const std::string image = "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>";
  const struct {
    const char* name;
    std::string form5, draw5, form6, draw6, obj9, draw9, obj11, draw11, obj10;
    bool goes;
  } cases[] = {
      {"a tiling pattern without resources, in a form that stays",
       form + "/Resources << /XObject << /Tile 10 0 R >> >> >>", "/Tile Do",
       form + "/Resources << /Pattern << /P 9 0 R >> /XObject << /Tile 10 0 R >> >> >>",
       "/Pattern cs /P scn 0 0 10 10 re f",
       "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 >>", "/Tile Do", "", "",
       image, false},
      {"a Type 3 glyph whose font's resources lack XObjects, in a form that stays",
       form + "/Resources << /XObject << /Tile 10 0 R >> >> >>", "/Tile Do",
       form + "/Resources << /Font << /T3 9 0 R >> /XObject << /Tile 10 0 R >> >> >>", "BT /T3 12 Tf (a) Tj ET",
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /a 11 0 R >> "
       "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [10] "
       "/Resources << /ExtGState << >> >> >>",
       "", "<< >>", "10 0 d0 /Tile Do", image, false},
      {"a soft mask set in a form that stays",
       form + "/Resources << /XObject << /Tile 10 0 R >> >> >>", "/Tile Do",
       form + "/Resources << /ExtGState << /G 9 0 R >> /XObject << /Tile 10 0 R >> >> >>", "/G gs 0 0 10 10 re f",
       "<< /Type /ExtGState /SMask << /S /Luminosity /G 11 0 R >> >>", "",
       form + "/Group << /S /Transparency /CS /DeviceGray >> >>", "/Tile Do", image, false},
      {"the base of an indexed colour space, in a form that stays",
       form + "/Resources << /ColorSpace << /CS0 10 0 R >> >> >>", "/CS0 cs 0.5 sc 0 0 5 5 re f",
       form + "/Resources << /ColorSpace << /CS1 9 0 R /CS0 10 0 R >> >> >>", "/CS1 cs 1 sc 0 0 5 5 re f",
       "[/Indexed /CS0 1 <00ff>]", "", "", "", "[/CalGray << /WhitePoint [0.95 1 1.09] >>]", false},
      {"an image the redacted page's inner form takes from its outer one, named on the shared page",
       form + "/Resources << /XObject << /In 9 0 R /Mark 10 0 R >> >> >>", "/In Do", form + ">>", "0 0 1 1 re f",
       form + "/Resources << /XObject << >> >> >>", "/Mark Do", "", "", image, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = FileOf({
        {"<< /Type /Catalog /Pages 2 0 R >>", ""},
        {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] >>", ""},
        {"<< /Type /Page /Parent 2 0 R /Resources << /XObject << /F5 5 0 R >> >> /Contents 7 0 R >>", ""},
        {"<< /Type /Page /Parent 2 0 R /Resources << /XObject << /F6 6 0 R /Alias 10 0 R >> >> /Contents 8 0 R >>",
         ""},
        {c.form5, c.draw5},
        {c.form6, c.draw6},
        {"<< >>", "/F5 Do"},
        {"<< >>", "/F6 Do"},
        {c.obj9, c.draw9},
        {c.obj10, image == c.obj10 ? "\x80" : ""},
        {c.obj11.empty() ? "null" : c.obj11, c.draw11},
    });
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(file));
    ASSERT_TRUE(RedactRawPages(raw, kFirstPage));
    std::vector<uint8_t> out;
    ASSERT_TRUE(raw.Write(out, nullptr));
    EXPECT_TRUE(RedactionLeftNothing(file, out, kFirstPage));
    post::RawPdf got;
    ASSERT_TRUE(got.Load(out));
    EXPECT_EQ(Gone(got, 10), c.goes);
    int holder = c.goes ? 4 : 6;  // the shared page's resources lose it, the kept form keeps it
    EXPECT_EQ(BodyText(got, holder).find("10 0 R") == std::string::npos, c.goes) << BodyText(got, holder);
  }
}

// A widget shows its value only where PDFium draws it on screen or in print: on a page whose crop box
// (0 0 300 80) cut to its media box (0 0 200 100) is what shows.
TEST(RedactWidgets, ShownMeansDrawnOnScreenOrInPrint) {
  const struct {
    const char* annot;
    bool shown;
  } cases[] = {
      {"<< /Subtype /Widget /Rect [10 10 50 30] >>", true},
      {"<< /Subtype /Widget /Rect [50 30 10 10] >>", true},
      {"<< /Subtype /Widget /Rect [10 10 50 30] /F 4 >>", true},
      {"<< /Subtype /Widget /Rect [10 10 50 30] /F 2 >>", false},       // hidden
      {"<< /Subtype /Widget /Rect [10 10 50 30] /F 6 >>", false},       // hidden though printed
      {"<< /Subtype /Widget /Rect [10 10 50 30] /F 32 >>", false},      // neither shown nor printed
      {"<< /Subtype /Widget /Rect [10 10 50 30] /F 36 >>", true},       // printed though not shown
      {"<< /Subtype /Widget /Rect [10 10 10 30] >>", false},            // no width
      {"<< /Subtype /Widget /Rect [10 30 50 30] >>", false},            // no height
      {"<< /Subtype /Widget >>", false},                                // no rectangle
      {"<< /Subtype /Widget /Rect [10 10 50] >>", false},
      {"<< /Subtype /Widget /Rect [300 10 350 30] >>", false},          // right of the page
      {"<< /Subtype /Widget /Rect [10 85 50 95] >>", false},            // in the media box, above the crop box
      {"<< /Subtype /Widget /Rect [10 80 50 95] >>", false},            // touching the crop box only
      {"<< /Subtype /Widget /Rect [-20 -20 5 5] >>", true},             // partly on the page
      {"<< /Subtype /Widget /Rect 5 0 R >>", true},                     // the rectangle in an object of its own
  };
  const char* objs[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] >>",
      "<< /Type /Page /Parent 2 0 R /CropBox [0 0 300 80] >>",
      "<< /Type /Page >>",
      "[20 20 60 40]",
  };
  post::RawPdf raw;
  ASSERT_TRUE(LoadObjects(raw, objs, std::size(objs), 0));
  for (const auto& c : cases) EXPECT_EQ(IsShown(raw, c.annot, 3), c.shown) << c.annot;
  EXPECT_TRUE(IsShown(raw, "<< /Rect [250 10 260 30] /P 4 0 R >>", 0)) << "/P names a page of US Letter size";
  EXPECT_FALSE(IsShown(raw, "<< /Rect [250 10 260 30] /P 3 0 R >>", 0)) << "/P names the page";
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
      {"BI /W 2 /H 1 /CS /CS1 /BPC 8 ID ((\xff) /Im9 Do EI /Im2 Do", {"XObject /Im2", "ColorSpace /CS1"}},
      {"BI /W 4 /H 1 /BPC 8 /CS /G ID  EI( EI /Im3 Do", {"XObject /Im3"}},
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

// A page that stays is read through whatever encodes its content, and an inline image ends where PDFium
// ends it: what only the redacted first page drew leaves the file (the logo, or the form after an inline
// image whose data reads " EI("), and what the second page draws with it stays.
TEST(RedactRaw, PagesAreReadThroughEveryEncodingAndInlineImage) {
  const struct {
    const wchar_t* fixture;
    std::vector<int> gone, kept;
  } cases[] = {
      {L"redact-filter-lzw.pdf", {8}, {9, 10}},       {L"redact-filter-runlength.pdf", {8}, {9, 10}},
      {L"redact-filter-png.pdf", {8}, {9, 10}},       {L"redact-filter-tiff.pdf", {8}, {9, 10}},
      {L"redact-filter-cut.pdf", {8}, {9, 10}},       {L"redact-filter-chain.pdf", {8}, {9, 10}},
      {L"redact-inline.pdf", {8, 10}, {9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture, c.fixture + wcslen(c.fixture)));
    std::vector<uint8_t> file = ReadBytes(FixturePath(c.fixture));
    ASSERT_TRUE(SecretInFile(file));
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(file));
    RedactRefusal why = RedactRefusal::None;
    ASSERT_TRUE(RedactRawPages(raw, kFirstPage, &why));
    EXPECT_EQ(why, RedactRefusal::None);
    std::vector<uint8_t> out;
    ASSERT_TRUE(raw.Write(out, nullptr));
    EXPECT_FALSE(SecretInFile(out));
    EXPECT_TRUE(RedactionLeftNothing(file, out, kFirstPage));
    post::RawPdf got;
    ASSERT_TRUE(got.Load(out));
    for (int n : c.gone) EXPECT_TRUE(Gone(got, n)) << n;
    for (int n : c.kept) EXPECT_FALSE(Gone(got, n)) << n;
  }
}

// Content of a page that stays that cannot be read for sure refuses the redaction when that page shares
// what it may draw with the redacted page, and the check refuses any result; pages whose resources are
// apart do not (here both pages show one content stream that cannot be read).
TEST(RedactRaw, UnreadableContentThatSharesRefuses) {
  std::vector<uint8_t> file = ReadBytes(FixturePath(L"redact-filter-unread.pdf"));
  post::RawPdf raw;
  ASSERT_TRUE(raw.Load(file));
  RedactRefusal why = RedactRefusal::None;
  EXPECT_FALSE(RedactRawPages(raw, kFirstPage, &why));
  EXPECT_EQ(why, RedactRefusal::Unreadable);
  EXPECT_FALSE(RedactionLeftNothing(file, file, kFirstPage));

  const char* objs[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 100] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im1 5 0 R >> >> /Contents 7 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im1 6 0 R >> >> /Contents 7 0 R >>",
      "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
      "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
      "<< /Filter /DCTDecode /Length 3 >>",
  };
  post::RawPdf apart;
  ASSERT_TRUE(LoadObjects(apart, objs, std::size(objs), 7));
  why = RedactRefusal::None;
  EXPECT_TRUE(RedactRawPages(apart, {{0, 200, 100, 1, 1, {1}}}, &why));
  EXPECT_EQ(why, RedactRefusal::None);
  EXPECT_TRUE(Gone(apart, 5));
  EXPECT_FALSE(Gone(apart, 6));
}
// Forms that draw one another through resources of their own in more ways than can be followed one by
// one (here 2^16 ways down 16 levels): which objects other readers reach cannot be told, so the
// redaction is refused and the check refuses any result.
TEST(RedactRaw, FormsNestedInTooManyWaysRefuse) {
  std::vector<uint8_t> file = NestedFormsFile();
  post::RawPdf raw;
  ASSERT_TRUE(raw.Load(file));
  RedactRefusal why = RedactRefusal::None;
  EXPECT_FALSE(RedactRawPages(raw, kFirstPage, &why));
  EXPECT_EQ(why, RedactRefusal::TooNested);
  EXPECT_FALSE(RedactionLeftNothing(file, file, kFirstPage));
}

// The bound on the ways forms nest holds for each page, not for the document: 600 pages, each with resources
// of its own, drawing 30 label forms that each have resources of their own (a picture, a graphics state and a
// mark form all labels draw) are followed whole. Page 1 redacts, what only it drew (its photo) goes, and
// every object the pages that stay draw is kept as it was.
TEST(RedactRaw, LongDocumentOfSharedFormsRedacts) {
  std::vector<uint8_t> file = ReadBytes(FixturePath(L"redact-tiled-600p.pdf"));
  ASSERT_TRUE(SecretInFile(file));
  post::RawPdf was, raw;
  ASSERT_TRUE(was.Load(file));
  ASSERT_TRUE(raw.Load(file));
  std::vector<int> pages = raw.Pages();
  ASSERT_EQ(pages.size(), 600u);
  RedactRefusal why = RedactRefusal::None;
  ASSERT_TRUE(RedactRawPages(raw, kFirstPage, &why));
  EXPECT_EQ(why, RedactRefusal::None);
  std::vector<uint8_t> out;
  ASSERT_TRUE(raw.Write(out, nullptr));
  EXPECT_FALSE(SecretInFile(out));
  EXPECT_TRUE(RedactionLeftNothing(file, out, kFirstPage));
  post::RawPdf got;
  ASSERT_TRUE(got.Load(out));
  // Objects 3 to 65 are the mark, graphics state, font, labels and their pictures; each page is followed by its
  // content and its photo.
  EXPECT_TRUE(Gone(got, pages[0] + 2));
  std::vector<int> kept;
  for (int n = 3; n <= 65; ++n) kept.push_back(n);
  for (int p : {pages[1], pages[599]})
    for (int n = p; n <= p + 2; ++n) kept.push_back(n);
  for (int n : kept) {
    EXPECT_FALSE(Gone(got, n)) << n;
    EXPECT_EQ(got.objs[n].stream, was.objs[n].stream) << n;
  }
  EXPECT_EQ(post::GetKey(got.objs[pages[1]].body, "/Resources"), post::GetKey(was.objs[pages[1]].body, "/Resources"));
}

}  // namespace
