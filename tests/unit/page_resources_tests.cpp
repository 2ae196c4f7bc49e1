// The resource entries a page's drawing names stay on the page when PDFium writes its content again: entries of
// forms, patterns and glyphs without resources of their own, and of streams PDFium did not write, in every route
// that changes a page (typed words, stamps, replace, move, delete) and after Undo.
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
#include "shell/main_window.h"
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

// The names that what page object `page` draws looks up in the page's resources and they lack, as
// "/XObject /Im3": its content streams, and the forms and tiling patterns without resources of their own that it
// draws, at any depth.
std::vector<std::string> UnknownNames(const post::RawPdf& raw, int page) {
  static const char* const kKeys[kCategories] = {"/XObject", "/Font",    "/ExtGState", "/ColorSpace",
                                                 "/Pattern", "/Shading", "/Properties"};
  Bytes res = ToBytes(Resolved(raw, InheritedValue(raw, page, "/Resources")));
  if (res.empty()) res = ToBytes("<< >>");
  auto entry = [&](int cat, const std::string& name) {
    Bytes dict = ToBytes(Resolved(raw, post::GetKey(res, kKeys[cat])));
    return dict.empty() ? std::string() : post::GetKey(dict, name.c_str());
  };
  std::vector<int> todo;
  std::string contents = post::GetKey(raw.objs[page].body, "/Contents");
  std::vector<std::string> items;
  if (!ArrayElements(Resolved(raw, contents), items)) items = {contents};
  for (const std::string& item : items) todo.push_back(WholeRef(item));
  std::set<int> seen;
  ContentNames names;
  while (!todo.empty()) {
    int n = todo.back();
    todo.pop_back();
    if (!ValidObj(raw, n) || !seen.insert(n).second) continue;
    Bytes data;
    if (!post::DecodeStream(raw.objs[n], data, 1 << 24, &raw)) return {"(unreadable)"};
    ContentNames more;
    ScanContent(data, more);
    for (int cat = 0; cat < kCategories; ++cat) names.used[cat].insert(more.used[cat].begin(), more.used[cat].end());
    for (int cat : {(int)kXObject, (int)kPattern})
      for (const std::string& name : more.used[cat]) {
        int m = WholeRef(entry(cat, name));
        if (ValidObj(raw, m) && post::GetKey(raw.objs[m].body, "/Resources").empty()) todo.push_back(m);
      }
  }
  std::vector<std::string> out;
  for (int cat : {(int)kXObject, (int)kFont, (int)kExtGState, (int)kPattern})
    for (const std::string& name : names.used[cat])
      if (entry(cat, name).empty()) out.push_back(std::string(kKeys[cat]) + " " + name);
  return out;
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

// The raw comparison: a page whose resources lost entries gets back those that what it draws still names (through
// forms and patterns without resources, at any depth, and streams that were not written again), and no other.
TEST(KeepNamedResources, PutsBackWhatThePageStillNames) {
  const std::string full = "/Font << /F1 10 0 R /F2 11 0 R >> /XObject << /Im3 12 0 R /Fm1 13 0 R /Fm2 14 0 R >> "
                           "/ExtGState << /FXE1 << /ca 0.3 >> /Gone << /CA 0.5 >> >> /Pattern << /P1 15 0 R >>";
  struct Case {
    const char* what;
    std::string content;  // the page's content stream after the edit
    std::string after;    // the page's resources after the edit
    std::vector<std::string> unknownAfter;
    bool put;
  };
  const Case cases[] = {
      {"a form without resources", "/Fm1 Do", "/XObject << /Fm1 13 0 R >>", {}, true},
      {"a form within a form", "/Fm2 Do", "/XObject << /Fm2 14 0 R >>", {}, true},
      {"a pattern without resources", "/Pattern cs /P1 scn 0 0 9 9 re f", "/Pattern << /P1 15 0 R >>", {}, true},
      {"a state a stream set", "/FXE1 gs 0 0 9 9 re f", "/XObject << >>", {}, true},
      {"nothing missing", "/Fm1 Do", full, {}, false},
      {"a name nothing draws any more", "0 0 9 9 re f", "/XObject << >>", {}, false},
      {"a name now standing for another object", "/Fm1 Do",
       "/XObject << /Fm1 13 0 R /Im3 16 0 R >> /Font << /F2 11 0 R >>", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = [&](const std::string& res, const std::string& content) {
      return posttest::Simple({
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + res + " >> /Contents 4 0 R >>",
          StreamObj("", content),
          "null", "null", "null", "null", "null",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
          StreamObj("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                    "\x80"),
          StreamObj("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "/Im3 Do BT /F2 9 Tf (w) Tj ET"),
          StreamObj("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "/Fm1 Do"),
          StreamObj("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 9 9] /XStep 9 /YStep 9", "/Im3 Do"),
          StreamObj("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                    "\x10"),
      });
    };
    post::RawPdf before, after;
    ASSERT_TRUE(before.Load(doc(full, "/Fm1 Do")));
    ASSERT_TRUE(after.Load(doc(c.after, c.content)));
    std::string res = post::GetKey(after.objs[3].body, "/Resources");
    EXPECT_EQ(KeepNamedResources(before, after), c.put);
    EXPECT_EQ(UnknownNames(after, 3), c.unknownAfter) << Joined(UnknownNames(after, 3));
    if (!c.put) {
      EXPECT_EQ(post::GetKey(after.objs[3].body, "/Resources"), res);
    }
    // What nothing draws stays out.
    if (c.after.find("/Gone") == std::string::npos) {
      EXPECT_EQ(post::GetKey(after.objs[3].body, "/Resources").find("/Gone"), std::string::npos);
    }
  }
  // An entry comes back with its object when the file no longer holds it (PDFium saves no object nothing refers
  // to); without the object anywhere it stays out.
  auto file = [](const std::string& res, bool image) {
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /Resources << " + res + " >> /Contents 4 0 R >>",
                                     StreamObj("", "/Im9 Do")};
    if (image) objs.push_back(StreamObj("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8", "\x80"));
    return posttest::Simple(objs);
  };
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "the object held before" : "the object held nowhere");
    post::RawPdf before, after;
    ASSERT_TRUE(before.Load(file("/XObject << /Im9 5 0 R >>", held)));
    ASSERT_TRUE(after.Load(file("", false)));
    EXPECT_EQ(KeepNamedResources(before, after), held);
    EXPECT_EQ(ValidObj(after, 5), held);
    EXPECT_EQ(UnknownNames(after, 3).empty(), held);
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

// Each route that changes a page keeps what the rest of the page draws: on pages whose forms (also nested) and
// pattern have no resources of their own, and on a page whose watermark was saved the day before, typed words, a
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
    bool nextDay;  // a watermark saved the day before
    bool formWords;
  };
  const Shape shapes[] = {
      {"a form without resources", 0, false, true},
      {"a form within a form", 1, false, true},
      {"a pattern without resources", 2, false, false},
      {"a watermark of the day before", 3, true, false},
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
        ASSERT_NE(before.text.find(L"Form words"), std::wstring::npos);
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
        EXPECT_NE(seen.text.find(L"Form words"), std::wstring::npos);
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
// there while a form without resources of its own draws it too.
TEST_F(PageResources, ADeletedPictureStaysForTheFormThatDrawsIt) {
  const int page = 4;
  Open(FixturePath(L"borrowed-resources.pdf"), page);
  Bytes was = SavedNow();
  Look before = LookOf(was, page);
  SetTool(Tool::Edit);
  Tap(At(page, 130, 440));
  DeleteSelected();
  EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);
  Bytes after = SavedNow();
  EXPECT_EQ(UnknownNames(after, page), std::vector<std::string>{}) << Joined(UnknownNames(after, page));
  Look seen = LookOf(after, page);
  EXPECT_NE(Differ(before, seen, {}), 0);
  EXPECT_EQ(Differ(before, seen, {{72, 400, 192, 480}}), 0);
  EXPECT_NE(seen.text.find(L"Form words"), std::wstring::npos);
}
