// Annotations without appearances of their own: what PDFium draws for them (marked /PDFIUM_HasGeneratedAP)
// never reaches a file the program writes, on any road that writes one.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_annot.h>
#include <fpdfview.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include "core/app.h"
#include "core/post.h"
#include "core/save.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "shell/commands.h"
#include "tests/unit/doc_test.h"
#include "tests/unit/markup_support.h"
#include "tests/unit/post_fixtures.h"
#include "ui/command_ids.h"

namespace {

using posttest::S;
using posttest::Simple;
using posttest::V;

const char kMarker[] = "PDFIUM_HasGeneratedAP";

bool Holds(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The top-level keys of a dictionary as written.
std::set<std::string> Keys(const std::vector<uint8_t>& dict) {
  std::set<std::string> keys;
  size_t pos = 0, vs, ve;
  if (post::Next(dict, pos, dict.size()).kind != 5) return keys;
  for (post::Tok k; (k = post::Next(dict, pos, dict.size())).kind == 2 && post::SkipValue(dict, pos, dict.size(), vs, ve);)
    keys.insert(std::string(dict.begin() + k.start, dict.begin() + k.end));
  return keys;
}

// ---------------------------------------------------------------- the raw step

// An ink annotation (object 4) as a PDFium save leaves it: its /Rect widened by half its 2-point stroke.
// Object 7 is a dictionary that may name the streams 5 and 6 besides.
std::vector<std::string> InkWithAppearance(const std::string& marker, const std::string& ap,
                                           const std::string& obj7 = "<< /D 6 0 R >>") {
  return {"<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
          "<< /Type /Annot /Subtype /Ink /Rect [49 49 151.5 201] /BS << /W 2 >> /InkList [[50 50 150 200]] "
          "/AP " + ap + " /PDFIUM_HasGeneratedAP " + marker + " >>",
          "<< /Length 10 /Type /XObject /Subtype /Form >>\nstream\n0 0 m 1 1 l\nendstream",
          "<< /Length 10 /Type /XObject /Subtype /Form >>\nstream\n0 0 m 2 2 l\nendstream",
          obj7};
}

TEST(DropGeneratedAppearances, TakesOutWhatPdfiumDrew) {
  struct Case {
    const char* what;
    std::string marker, ap;
    std::string obj7;
    std::string wantAp;        // /AP of the annotation afterwards ("" none)
    std::string wantRect;
    std::vector<int> gone;     // objects no longer in the file
    std::string wantObj7;      // object 7 afterwards
  };
  const std::string d6 = "<< /D 6 0 R >>", both = "<< /D 6 0 R /N 5 0 R >>";
  const Case cases[] = {
      {"only the drawn appearance", "true", "<< /N 5 0 R >>", d6, "", "[50 50 150.5 200]", {5}, d6},
      {"a down appearance of its own stays", "true", "<< /N 5 0 R /D 6 0 R >>", d6, d6, "[50 50 150.5 200]", {5},
       d6},
      {"a stream another dictionary names stays", "true", "<< /N 6 0 R >>", d6, "", "[50 50 150.5 200]", {}, d6},
      {"appearance dictionary of its own", "true", "7 0 R", both, "7 0 R", "[50 50 150.5 200]", {5}, d6},
      {"marked false: only the marker goes", "false", "<< /N 5 0 R >>", d6, "<< /N 5 0 R >>", "[49 49 151.5 201]",
       {}, d6},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = Simple(InkWithAppearance(c.marker, c.ap, c.obj7));
    ASSERT_TRUE(post::DropGeneratedAppearances(file)) << c.what;
    EXPECT_FALSE(Holds(file, kMarker)) << c.what;
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(file)) << c.what;
    const std::vector<uint8_t>& annot = raw.objs[4].body;
    std::string ap = post::GetKey(annot, "/AP");
    std::vector<uint8_t> apBytes = V(ap);
    if (c.wantAp.empty()) EXPECT_EQ(ap, "") << c.what;
    else if (ap[0] == '<') EXPECT_EQ(Keys(apBytes), Keys(V(c.wantAp))) << c.what;
    else EXPECT_EQ(ap, c.wantAp) << c.what;
    EXPECT_EQ(post::GetKey(annot, "/Rect"), c.wantRect) << c.what;
    std::set<std::string> keys{"/Type", "/Subtype", "/Rect", "/BS", "/InkList"};
    if (!c.wantAp.empty()) keys.insert("/AP");
    EXPECT_EQ(Keys(annot), keys) << c.what;
    for (int n = 1; n <= 7; ++n) {
      bool gone = std::count(c.gone.begin(), c.gone.end(), n) > 0;
      EXPECT_EQ(raw.objs[n].present, !gone) << c.what << " object " << n;
    }
    EXPECT_EQ(post::GetKey(raw.objs[7].body, "/N"), post::GetKey(V(c.wantObj7), "/N")) << c.what;
    EXPECT_EQ(post::GetKey(raw.objs[7].body, "/D"), "6 0 R") << c.what;
    EXPECT_EQ(S(raw.objs[6].stream), "0 0 m 2 2 l") << c.what;
    EXPECT_EQ(PageCountOf(file, nullptr), 1) << c.what;
  }
}

TEST(DropGeneratedAppearances, LeavesOtherFilesAsTheyAre) {
  // Nothing marked: not a byte changes.
  std::vector<uint8_t> plain = Simple(posttest::kThreePages), before = plain;
  EXPECT_TRUE(post::DropGeneratedAppearances(plain));
  EXPECT_EQ(plain, before);
  // A table PDFium does not write (one that goes on in an earlier section) is left alone.
  std::vector<uint8_t> chained = Simple(InkWithAppearance("true", "<< /N 5 0 R >>"), " /Prev 9");
  before = chained;
  EXPECT_FALSE(post::DropGeneratedAppearances(chained));
  EXPECT_EQ(chained, before);
  // The name in a string is no marker.
  std::vector<uint8_t> text = Simple({"<< /Type /Catalog /Pages 2 0 R /Lang (/PDFIUM_HasGeneratedAP true) >>",
                                      "<< /Type /Pages /Kids [] /Count 0 >>"});
  before = text;
  EXPECT_TRUE(post::DropGeneratedAppearances(text));
  EXPECT_EQ(text, before);
}

// ---------------------------------------------------------------- every road that writes a file

struct Route {
  const char* what;
  std::function<bool(const std::wstring& out)> write;  // writes the file at `out`
  const char* password;                                // the written file's
  bool secondPage;                                     // the second page is still in the file
};

void PrintTo(const Route& r, std::ostream* os) { *os << r.what; }

class WrittenAppearances : public testing::TestWithParam<Route> {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenMarkup(L"annots-no-ap-2p.pdf")); }
  void TearDown() override {
    g_tab->savePassword.clear();
    CloseMarkup();
  }
};

struct Expected {
  int subtype;
  FS_RECTF rect;
};

void ExpectRect(FPDF_ANNOTATION annot, const FS_RECTF& want, const std::string& what) {
  FS_RECTF rc{};
  ASSERT_TRUE(FPDFAnnot_GetRect(annot, &rc)) << what;
  EXPECT_FLOAT_EQ(rc.left, want.left) << what;
  EXPECT_FLOAT_EQ(rc.bottom, want.bottom) << what;
  EXPECT_FLOAT_EQ(rc.right, want.right) << what;
  EXPECT_FLOAT_EQ(rc.top, want.top) << what;
}

TEST_P(WrittenAppearances, CommentsKeepTheirOwnLook) {
  const Route& r = GetParam();
  // Loading the pages is enough for PDFium to draw the three comments and keep the drawing.
  ASSERT_TRUE(g_tab->pdf.Page(0) && g_tab->pdf.Page(1));
  {
    MemWriter w;
    ASSERT_TRUE(FPDF_SaveAsCopy(g_tab->pdf.doc, &w.fw, 0));
    ASSERT_TRUE(Holds(w.data, kMarker)) << "PDFium no longer draws comments without appearances";
  }
  // A note the user adds on the way.
  StartTextEdit(0, 400, 300, L"", -1, true, 0);
  SetWindowTextW(App::hText, L"Added note");
  EndTextEdit(true);

  std::wstring out = TempDir() + L"\\appearance-" + std::wstring(r.what, r.what + strlen(r.what)) + L".pdf";
  ASSERT_TRUE(r.write(out)) << r.what << " " << Utf8(App::toast);
  Opened file(out, r.password);
  ASSERT_NE(file.doc, nullptr) << r.what;
  EXPECT_FALSE(Holds(file.bytes, kMarker)) << r.what;

  const Expected want[] = {{FPDF_ANNOT_HIGHLIGHT, {70, 712, 250, 690}},
                           {FPDF_ANNOT_SQUARE, {100, 550, 250, 400}},
                           {FPDF_ANNOT_INK, {300, 650, 500, 480}}};
  FPDF_PAGE page = FPDF_LoadPage(file.doc, 0);
  ASSERT_NE(page, nullptr);
  int seen = 0, notes = 0;
  for (int i = 0; i < FPDFPage_GetAnnotCount(page); ++i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    int subtype = FPDFAnnot_GetSubtype(annot);
    std::string what = std::string(r.what) + " annotation " + std::to_string(i);
    for (const Expected& e : want) {
      if (e.subtype != subtype) continue;
      ++seen;
      EXPECT_FALSE(FPDFAnnot_HasKey(annot, "AP")) << what;
      ExpectRect(annot, e.rect, what);
    }
    if (subtype == FPDF_ANNOT_TEXT) {
      // The note keeps what the program gave it; every reader draws a note's icon from that.
      ++notes;
      for (const char* key : {"Rect", "Contents", "T", "M", "C", "F"}) EXPECT_TRUE(FPDFAnnot_HasKey(annot, key)) << what << key;
      FS_RECTF rc{};
      FPDFAnnot_GetRect(annot, &rc);
      EXPECT_FLOAT_EQ(std::abs(rc.right - rc.left), 20) << what;  // the box it was placed with
      EXPECT_FLOAT_EQ(std::abs(rc.top - rc.bottom), 20) << what;
    }
    FPDFPage_CloseAnnot(annot);
  }
  FPDF_ClosePage(page);
  EXPECT_EQ(seen, 3) << r.what;
  EXPECT_EQ(notes, 1) << r.what;

  // The ink an earlier PDFium save drew keeps only the down appearance it had besides, and its own /Rect.
  ASSERT_EQ(FPDF_GetPageCount(file.doc), r.secondPage ? 2 : 1) << r.what;
  if (r.secondPage) {
    FPDF_PAGE second = FPDF_LoadPage(file.doc, 1);
    FPDF_ANNOTATION ink = FPDFPage_GetAnnot(second, 0);
    EXPECT_EQ(FPDFAnnot_GetAP(ink, FPDF_ANNOT_APPEARANCEMODE_NORMAL, nullptr, 0), 2u) << r.what;
    EXPECT_GT(FPDFAnnot_GetAP(ink, FPDF_ANNOT_APPEARANCEMODE_DOWN, nullptr, 0), 2u) << r.what;
    ExpectRect(ink, {100, 200, 200, 100}, std::string(r.what) + " second page");
    FPDFPage_CloseAnnot(ink);
    FPDF_ClosePage(second);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryRoad, WrittenAppearances,
    testing::Values(Route{"plain save", [](const std::wstring& out) { return SaveTo(out); }, nullptr, true},
                    Route{"save with password",
                          [](const std::wstring& out) {
                            g_tab->savePassword = "pw";
                            return SaveTo(out);
                          },
                          "pw", true},
                    Route{"delete a page",
                          [](const std::wstring& out) {
                            Command(CmdDeletePage, 1);
                            return FPDF_GetPageCount(g_tab->pdf.doc) == 1 && SaveTo(out);
                          },
                          nullptr, false},
                    Route{"rotate",
                          [](const std::wstring& out) {
                            Command(CmdRotatePage, 0);
                            return SaveTo(out);
                          },
                          nullptr, true},
                    Route{"extract", [](const std::wstring& out) { return SavePagesAs({0}, out); }, nullptr, false},
                    Route{"rewrite", [](const std::wstring& out) {
                            return RewriteDoc([](post::RawPdf&) { return true; }, true) && SaveTo(out);
                          },
                          nullptr, true}),
    [](const testing::TestParamInfo<Route>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += isalnum((unsigned char)*p) ? *p : '_';
      return name;
    });

// What the plain save writes of an untouched comment is what the file held: the same keys, no more.
TEST(UntouchedComments, KeepTheirKeys) {
  ASSERT_TRUE(OpenMarkup(L"annots-no-ap-2p.pdf"));
  ASSERT_TRUE(g_tab->pdf.Page(0) && g_tab->pdf.Page(1));
  std::wstring out = TempDir() + L"\\appearance-keys.pdf";
  ASSERT_TRUE(SaveTo(out));
  auto keysBySubtype = [](const std::vector<uint8_t>& bytes) {
    std::map<std::string, std::set<std::string>> keys;
    post::RawPdf raw;
    EXPECT_TRUE(raw.Load(bytes));
    std::vector<int> pages = raw.Pages();
    for (size_t p = 0; p < pages.size(); ++p) {
      int page = pages[p];
      std::string annots = post::GetKey(raw.objs[page].body, "/Annots");
      std::vector<uint8_t> list = V(annots);
      size_t pos = 1, vs, ve;
      // Each entry: a reference or a dictionary in place.
      while (post::SkipValue(list, pos, list.size(), vs, ve) && list[vs] != ']') {
        std::vector<uint8_t> dict(list.begin() + vs, list.begin() + ve);
        if (dict[0] != '<') dict = raw.objs[post::FirstRef(std::string(dict.begin(), dict.end()))].body;
        keys[std::to_string(p) + post::GetKey(dict, "/Subtype")] = Keys(dict);
      }
    }
    return keys;
  };
  std::map<std::string, std::set<std::string>> before = keysBySubtype(ReadBytes(FixturePath(L"annots-no-ap-2p.pdf")));
  std::map<std::string, std::set<std::string>> after = keysBySubtype(ReadBytes(out));
  ASSERT_EQ(before.size(), 4u);
  for (auto& [key, set] : before) {
    if (set.count("/PDFIUM_HasGeneratedAP")) continue;  // the second page's ink, checked above
    ASSERT_TRUE(after.count(key)) << key;
    EXPECT_EQ(after[key], set) << key;
  }
  CloseMarkup();
}

}  // namespace
