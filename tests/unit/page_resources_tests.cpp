// The resource entries a page's drawing names stay on the page when PDFium writes its content again: entries of
// forms (with no or only some resources of their own), patterns, glyphs and soft masks, and of streams PDFium did
// not write, in every route that changes a page (typed words, stamps, replace, move, delete), after Undo, and in
// every copy of an edited page (Extract, Split, Combine, Insert).
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <fpdf_text.h>
#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/page_resources.h"
#include "core/post.h"
#include "core/post_decode.h"
#include "core/reach_content.h"
#include "core/reach_syntax.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/content_boxes.h"
#include "editing/editing.h"
#include "editing/existing_text.h"
#include "editing/text_editor.h"
#include "editing/tools.h"
#include "operations/operations.h"
#include "operations/page_ops.h"
#include "shell/main_window.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "tests/unit/edit_tool_support.h"
#include "tests/unit/page_pixels.h"
#include "tests/unit/post_fixtures.h"
#include "tests/unit/test_support.h"
#include "ui/theme.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string StreamObj(const std::string& dict, const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " " + dict + " >>\nstream\n" + data + "\nendstream";
}

// The names that what page object `page` draws looks up and neither its own resources nor the page's hold, as
// "/XObject /Im3": its content streams, and at any depth the forms, tiling patterns, Type 3 glyphs and soft masks
// it draws, each looking names up in its own resources (else in those of what draws it), then in the page's.
std::vector<std::string> UnknownNames(const post::RawPdf& raw, int page) {
  static const char* const kKeys[kCategories] = {"/XObject", "/Font",    "/ExtGState", "/ColorSpace",
                                                 "/Pattern", "/Shading", "/Properties"};
  auto dictOf = [&](const std::string& value) {
    Bytes d = ToBytes(Resolved(raw, value));
    return d.size() > 1 && d[0] == '<' && d[1] == '<' ? d : Bytes();
  };
  const Bytes pageRes = dictOf(InheritedValue(raw, page, "/Resources"));
  auto entry = [&](const Bytes& res, int cat, const std::string& name) {
    for (const Bytes* in : {&res, &pageRes}) {
      Bytes dict = in->empty() ? Bytes() : dictOf(post::GetKey(*in, kKeys[cat]));
      std::string value = dict.empty() ? std::string() : post::GetKey(dict, name.c_str());
      if (!value.empty() && value != "null") return value;
    }
    return std::string();
  };
  std::vector<std::pair<int, Bytes>> todo;  // a stream, with the resources it looks names up in first
  auto add = [&](int n, const Bytes& res) {
    if (!ValidObj(raw, n) || !raw.objs[n].hasStream) return;
    Bytes own = dictOf(post::GetKey(raw.objs[n].body, "/Resources"));
    todo.push_back({n, own.empty() ? res : own});
  };
  std::string contents = post::GetKey(raw.objs[page].body, "/Contents");
  std::vector<std::string> items;
  if (!ArrayElements(Resolved(raw, contents), items)) items = {contents};
  for (const std::string& item : items) add(WholeRef(item), {});
  std::set<std::pair<int, Bytes>> seen;
  std::set<std::string> out;
  while (!todo.empty()) {
    auto [n, res] = todo.back();
    todo.pop_back();
    if (!seen.insert({n, res}).second) continue;
    Bytes data;
    if (!post::DecodeStream(raw.objs[n], data, 1 << 24, &raw)) return {"(unreadable)"};
    ContentNames names;
    ScanContent(data, names);
    for (int cat : {(int)kXObject, (int)kFont, (int)kExtGState, (int)kPattern})
      for (const std::string& name : names.used[cat]) {
        std::string value = entry(res, cat, name);
        if (value.empty()) {
          out.insert(std::string(kKeys[cat]) + " " + name);
          continue;
        }
        Bytes e = dictOf(value);
        int m = WholeRef(value);
        if (cat == kXObject || cat == kPattern) add(m, res);
        if (cat == kExtGState) add(WholeRef(post::GetKey(dictOf(post::GetKey(e, "/SMask")), "/G")), res);
        if (cat == kFont && post::GetKey(e, "/Subtype") == "/Type3") {
          Bytes own = dictOf(post::GetKey(e, "/Resources")), procs = dictOf(post::GetKey(e, "/CharProcs"));
          EachEntry(procs, 0, procs.size(), [&](const post::Tok&, size_t s, size_t e) {
            add(WholeRef(std::string(procs.begin() + s, procs.begin() + e)), own.empty() ? res : own);
          });
        }
      }
  }
  return std::vector<std::string>(out.begin(), out.end());
}

std::vector<std::string> UnknownNames(const Bytes& file, int page) {
  post::RawPdf raw;
  if (!raw.Load(file)) return {"(file unreadable)"};
  return UnknownNames(raw, raw.Pages().at(page));
}

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += s + "; ";
  return out;
}

}  // namespace

// PDFium writing a page's content again keeps every entry of its resources that what the page draws may name:
// through forms with no or only some resources of their own (at any depth), a tiling pattern, a Type 3 glyph, a
// soft mask, and a stream that sets a font and shows nothing. A picture added and then removed again leaves no
// entry behind.
TEST(PageContentGenerator, KeepsWhatThePageStillNames) {
  const std::string resources =
      "/Font << /F1 10 0 R /F2 11 0 R /T3 16 0 R >> "
      "/XObject << /Im3 12 0 R /Fm1 13 0 R /Fm2 14 0 R /Fm5 17 0 R >> "
      "/ExtGState << /GS1 << /SMask << /S /Luminosity /G 13 0 R >> >> >> /Pattern << /P1 15 0 R >>";
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"a form without resources", "q 9 0 0 9 50 50 cm /Fm1 Do Q"},
      {"a form within a form", "q 9 0 0 9 50 50 cm /Fm2 Do Q"},
      {"a form with only some resources", "q 9 0 0 9 50 50 cm /Fm5 Do Q"},
      {"a pattern without resources", "/Pattern cs /P1 scn 0 0 90 90 re f"},
      {"a Type 3 glyph without resources", "BT /T3 20 Tf 10 10 Td (a) Tj ET"},
      {"a soft mask", "/GS1 gs 0 0 1 rg 0 0 90 90 re f"},
      {"a font set and nothing shown", "BT /F2 12 Tf ET 0 0 90 90 re f"},
  };
  const std::string image =
      StreamObj("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80");
  const std::string drawing = "/Im3 Do BT /F2 9 Tf (w) Tj ET";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = posttest::Simple({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " + resources + " >> /Contents 4 0 R >>",
        StreamObj("", c.content),
        "null", "null", "null", "null", "null",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
        image,
        StreamObj("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", drawing),
        StreamObj("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "/Fm1 Do"),
        StreamObj("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 9 9] /XStep 9 /YStep 9", drawing),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 9 9] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /g 18 0 R >> "
        "/Encoding << /Type /Encoding /Differences [97 /g] >> /FirstChar 97 /LastChar 97 /Widths [9] >>",
        StreamObj("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /F2 11 0 R >> >>", drawing),
        StreamObj("", "9 0 d0 q 9 0 0 9 0 0 cm /Im3 Do Q"),
    });
    ASSERT_EQ(UnknownNames(file, 0), std::vector<std::string>{});
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument(file.data(), (int)file.size(), nullptr);
    ASSERT_NE(doc, nullptr);
    FPDF_PAGE page = FPDF_LoadPage(doc, 0);
    ASSERT_NE(page, nullptr);
    auto saved = [&] {
      Bytes out;
      EXPECT_TRUE(SaveToMemory(doc, 0, out));
      return out;
    };
    auto pictures = [&](const Bytes& out) {
      post::RawPdf raw;
      EXPECT_TRUE(raw.Load(out));
      Bytes res = ToBytes(Resolved(raw, post::GetKey(raw.objs[raw.Pages().at(0)].body, "/Resources")));
      Bytes list = ToBytes(Resolved(raw, post::GetKey(res, "/XObject")));
      std::set<std::string> names;
      EachEntry(list, 0, list.size(), [&](const post::Tok& key, size_t, size_t) {
        names.insert(std::string(list.begin() + key.start, list.begin() + key.end));
      });
      return names;
    };
    const std::set<std::string> before = pictures(file);

    // Words added and written: nothing the page drew is lost.
    FPDF_PAGEOBJECT words = FPDFPageObj_NewTextObj(doc, "Helvetica", 12);
    FPDF_WIDESTRING added = reinterpret_cast<FPDF_WIDESTRING>(u"Added");
    ASSERT_TRUE(FPDFText_SetText(words, added));
    FPDFPage_InsertObject(page, words);
    ASSERT_TRUE(FPDFPage_GenerateContent(page));
    Bytes out = saved();
    EXPECT_EQ(UnknownNames(out, 0), std::vector<std::string>{}) << Joined(UnknownNames(out, 0));
    EXPECT_EQ(pictures(out), before);

    // A picture added, written, then removed and written again: its entry goes, every other stays.
    FPDF_BITMAP bitmap = FPDFBitmap_Create(2, 2, 0);
    FPDFBitmap_FillRect(bitmap, 0, 0, 2, 2, 0xFF336699);
    FPDF_PAGEOBJECT picture = FPDFPageObj_NewImageObj(doc);
    ASSERT_TRUE(FPDFImageObj_SetBitmap(&page, 1, picture, bitmap));
    FPDFBitmap_Destroy(bitmap);
    FPDFImageObj_SetMatrix(picture, 20, 0, 0, 20, 100, 100);
    FPDFPage_InsertObject(page, picture);
    ASSERT_TRUE(FPDFPage_GenerateContent(page));
    EXPECT_EQ(pictures(saved()).size(), before.size() + 1);
    ASSERT_TRUE(FPDFPage_RemoveObject(page, picture));
    FPDFPageObj_Destroy(picture);
    ASSERT_TRUE(FPDFPage_GenerateContent(page));
    out = saved();
    EXPECT_EQ(pictures(out), before);
    EXPECT_EQ(UnknownNames(out, 0), std::vector<std::string>{}) << Joined(UnknownNames(out, 0));
    FPDF_ClosePage(page);
    FPDF_CloseDocument(doc);
  }
}

namespace {

// A page of a saved file as PDFium draws it at one pixel per point, with its extracted text.
struct Look {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  std::wstring text;
};

Look LookOf(const Bytes& bytes, int page) {
  Look out;
  FPDF_DOCUMENT d = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr);
  FPDF_PAGE p = d ? FPDF_LoadPage(d, page) : nullptr;
  if (p) {
    out.w = (int)FPDF_GetPageWidthF(p);
    out.h = (int)FPDF_GetPageHeightF(p);
    out.px = PagePixels(p, out.w, out.h);
    out.text = ExtractedText(p);
    FPDF_ClosePage(p);
  }
  if (d) FPDF_CloseDocument(d);
  return out;
}

using Area = std::array<float, 4>;  // l, b, r, t in points

class PageResources : public EditToolTest {
 protected:
  static void SaveAndReopen(const Bytes& bytes, int page) { Reopen(bytes, page); }
  static POINT At(int page, double x, double y) { return PageToDev(page, x, y); }
  // Where the program's own objects on the page are drawn.
  static std::vector<Area> AddedAreas(int page) {
    std::vector<Area> out;
    for (const Added& r : g_tab->added) {
      float l, b, rt, t;
      if (r.page == page && FPDFPageObj_GetBounds(r.obj, &l, &b, &rt, &t)) out.push_back({l, b, rt, t});
    }
    return out;
  }
};

}  // namespace

// Each route that changes a page keeps what the rest of the page draws: on pages whose forms (also two deep) and
// pattern have no resources of their own, whose form has only some, and on a page whose watermark was saved the
// day before, typed words, a
// stamp, a replaced, a moved and a deleted line leave every name the page draws in its resources and the rest of the
// page as it was; Undo gives the page back as it was.
TEST_F(PageResources, EveryRouteKeepsWhatThePageStillNames) {
  const Area line = {60, 690, 200, 720};
  struct Route {
    const char* what;
    std::function<void(int page)> act;
    std::vector<Area> areas;  // where the look may change, besides the program's own objects
  };
  const Route routes[] = {
      {"typed words",
       [](int page) {
         StartTextEdit(page, 72, 560, L"", -1, false, 200);
         SetWindowTextW(App::hText, L"Typed words");
         EndTextEdit(true);
       },
       {}},
      {"stamp", [](int) { PlaceStamp(0, false); }, {}},
      {"replace",
       [](int page) {
         SetTool(Tool::Edit);
         ObjBox* box = ObjectAt(page, At(page, 100, 704), true);
         ASSERT_NE(box, nullptr);
         EditExistingText(page, ObjBox(*box));
         ASSERT_TRUE(App::te.on);
         SetWindowTextW(App::hText, L"Replaced");
         EndTextEdit(true);
       },
       {{60, 680, 260, 730}}},
      {"move",
       [](int page) {
         SetTool(Tool::Edit);
         Drag(At(page, 100, 704), At(page, 100, 604));
       },
       {line, {60, 590, 200, 620}}},
      {"delete",
       [](int page) {
         SetTool(Tool::Edit);
         Tap(At(page, 100, 704));
         DeleteSelected();
       },
       {line}},
  };
  struct Shape {
    const char* what;
    int page;
    bool nextDay;              // a watermark saved the day before
    const wchar_t* formWords;  // what the page's forms write, if anything
  };
  const Shape shapes[] = {
      {"a form without resources", 0, false, L"Form words"},
      {"a form within a form", 1, false, L"Form words"},
      {"a pattern without resources", 2, false, nullptr},
      {"a watermark of the day before", 3, true, nullptr},
      {"forms two deep, each with a picture", 5, false, L"Inner words"},
      {"a form with only some resources", 6, false, L"Partial words"},
  };
  for (const Shape& s : shapes)
    for (const Route& r : routes) {
      SCOPED_TRACE(std::string(s.what) + ", " + r.what);
      Open(FixturePath(L"borrowed-resources.pdf"), s.page);
      if (s.nextDay) {
        AddWatermark();
        SaveAndReopen(SavedNow(), s.page);
      }
      SetTool(Tool::Select);
      Bytes was = SavedNow();
      ASSERT_EQ(UnknownNames(was, s.page), std::vector<std::string>{}) << Joined(UnknownNames(was, s.page));
      Look before = LookOf(was, s.page);
      if (s.formWords) {
        ASSERT_NE(before.text.find(s.formWords), std::wstring::npos);
      }

      r.act(s.page);
      EXPECT_EQ(App::toast.rfind(L"ERROR", 0), std::wstring::npos) << Utf8(App::toast);
      std::vector<Area> areas = r.areas, added = AddedAreas(s.page);
      areas.insert(areas.end(), added.begin(), added.end());
      Bytes after = SavedNow();
      EXPECT_EQ(UnknownNames(after, s.page), std::vector<std::string>{}) << Joined(UnknownNames(after, s.page));
      Look seen = LookOf(after, s.page);
      EXPECT_NE(Differ(before, seen, {}), 0);  // the route did change the page
      EXPECT_EQ(Differ(before, seen, areas), 0);
      if (s.formWords) {
        EXPECT_NE(seen.text.find(s.formWords), std::wstring::npos);
      }

      Undo();
      Bytes undone = SavedNow();
      EXPECT_EQ(UnknownNames(undone, s.page), std::vector<std::string>{}) << Joined(UnknownNames(undone, s.page));
      EXPECT_EQ(Differ(before, LookOf(undone, s.page), {}), 0);
      App::te.on = false;
      App::toast.clear();
      ResetEditState();
    }
}

// A picture deleted with the edit tool leaves the page's resources when the page draws it no more, but stays
// there while a form draws it too, with no resources of its own or with only some.
TEST_F(PageResources, ADeletedPictureStaysForTheFormThatDrawsIt) {
  const struct {
    int page;
    const wchar_t* formWords;
  } pages[] = {{4, L"Form words"}, {7, L"Partial words"}};
  for (const auto& c : pages) {
    SCOPED_TRACE(c.page);
    Open(FixturePath(L"borrowed-resources.pdf"), c.page);
    Bytes was = SavedNow();
    Look before = LookOf(was, c.page);
    SetTool(Tool::Edit);
    Tap(At(c.page, 130, 440));
    DeleteSelected();
    EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);
    Bytes after = SavedNow();
    EXPECT_EQ(UnknownNames(after, c.page), std::vector<std::string>{}) << Joined(UnknownNames(after, c.page));
    Look seen = LookOf(after, c.page);
    EXPECT_NE(Differ(before, seen, {}), 0);
    EXPECT_EQ(Differ(before, seen, {{72, 400, 192, 480}}), 0);
    EXPECT_NE(seen.text.find(c.formWords), std::wstring::npos);
    SetTool(Tool::Select);
    ResetEditState();
  }
}

// Every copy of a page edited before a save draws what the page's form draws: the page written by Extract and by
// Split, the document Combine makes of the open one, and a page inserted after the first edit and typed on.
TEST_F(PageResources, CopiesOfAnEditedPageDrawWhatItsFormDraws) {
  auto type = [](int page) {
    Show(page);
    StartTextEdit(page, 72, 560, L"", -1, false, 200);
    SetWindowTextW(App::hText, L"Typed words");
    EndTextEdit(true);
  };
  auto check = [](const Bytes& file, int page, const Look& before, const std::vector<Area>& typed) {
    EXPECT_EQ(UnknownNames(file, page), std::vector<std::string>{}) << Joined(UnknownNames(file, page));
    Look seen = LookOf(file, page);
    EXPECT_EQ(Differ(before, seen, typed), 0);
    EXPECT_NE(seen.text.find(L"Form words"), std::wstring::npos);
    EXPECT_NE(seen.text.find(L"Typed words"), std::wstring::npos);
  };
  Open(FixturePath(L"borrowed-resources.pdf"), 0);
  const Look before = LookOf(SavedNow(), 0);
  type(0);
  const std::vector<Area> typed = AddedAreas(0);
  ASSERT_FALSE(typed.empty());
  const std::wstring dir = TempDir();
  {
    SCOPED_TRACE("extract");
    ASSERT_TRUE(SavePagesAs({0}, dir + L"\\extracted.pdf"));
    check(ReadBytes(dir + L"\\extracted.pdf"), 0, before, typed);
  }
  {
    SCOPED_TRACE("split");
    ASSERT_EQ(WriteParts({{L"part", {0}}}, dir), 1);
    check(ReadBytes(dir + L"\\part.pdf"), 0, before, typed);
  }
  {
    SCOPED_TRACE("combine");
    BuildFromFiles({L""}, true, L"Combined");
    ASSERT_EQ(g_tabs.size(), 2u);
    check(SavedNow(), 0, before, typed);
    CloseTab(1);
  }
  {
    SCOPED_TRACE("insert after the first edit");
    const int at = FPDF_GetPageCount(g_tab->pdf.doc);
    InsertFileList(at - 1, {FixturePath(L"borrowed-resources.pdf")});
    ASSERT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 2 * at);
    type(at);
    check(SavedNow(), at, before, AddedAreas(at));
  }
}
