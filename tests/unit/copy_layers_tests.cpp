// Layers (optional content) through every route that copies pages: each page is drawn on screen and in print
// as in the document it came from, and the result lists the layers its pages use with their default state,
// order, locks and usage.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/post.h"
#include "core/reach_syntax.h"
#include "core/save.h"
#include "operations/operations.h"
#include "operations/page_ops.h"
#include "tests/unit/copy_support.h"
#include "tests/unit/test_support.h"

namespace {

using CopyLayers = CopyTabsTest;

// A page of the current tab as the view draws it and as it prints.
struct Look {
  std::vector<uint32_t> view, print;
};

std::vector<Look> Looks() {
  std::vector<Look> out;
  for (int i = 0; g_tab->pdf.doc && i < FPDF_GetPageCount(g_tab->pdf.doc); ++i) {
    FPDF_PAGE p = g_tab->pdf.Page(i);
    int w = (int)FPDF_GetPageWidthF(p) / 2, h = (int)FPDF_GetPageHeightF(p) / 2;
    std::vector<uint32_t> print((size_t)w * h);
    FPDF_BITMAP b = FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRx, print.data(), w * 4);
    FPDFBitmap_FillRect(b, 0, 0, w, h, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(b, p, 0, 0, w, h, 0, FPDF_ANNOT | FPDF_PRINTING);
    FPDFBitmap_Destroy(b);
    out.push_back({Drawn(i), std::move(print)});
  }
  return out;
}

std::string Str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
std::vector<uint8_t> Vec(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The layers of the current tab's document as saved: "groups: Shown Hidden:off ...; order: ...; locked: ...;
// radio: [...]; usage: Event:groups ...", each group by its name, ":off" where the default configuration hides
// it; empty when the document has no layers.
std::string Layers() {
  std::vector<uint8_t> bytes;
  post::RawPdf raw;
  if (!SaveToMemory(g_tab->pdf.doc, FPDF_REMOVE_SECURITY, bytes) || !raw.Load(bytes)) return "unreadable";
  std::string props = Resolved(raw, post::GetKey(raw.objs[raw.root].body, "/OCProperties"));
  if (props.empty()) return "";
  auto entry = [&](const std::string& dict, const char* key) { return Resolved(raw, post::GetKey(Vec(dict), key)); };
  std::string config = entry(props, "/D");
  auto refs = [&](const std::string& array) {
    std::vector<std::string> el;
    std::vector<int> out;
    ArrayElements(Resolved(raw, array), el);
    for (const std::string& e : el) out.push_back(WholeRef(e));
    return out;
  };
  auto text = [](const std::string& s) {
    std::vector<uint8_t> v = Vec(s);
    size_t pos = 0;
    return Str(post::DecodeString(v, post::Next(v, pos, v.size())));
  };
  auto name = [&](int g) { return ValidObj(raw, g) ? text(post::GetKey(raw.objs[g].body, "/Name")) : "?"; };
  auto names = [&](const std::string& array) {
    std::string out;
    for (int g : refs(array)) out += " " + name(g);
    return out;
  };
  std::vector<int> on = refs(entry(config, "/ON")), off = refs(entry(config, "/OFF"));
  bool baseOff = post::GetKey(Vec(config), "/BaseState") == "/OFF";
  std::string out = "groups:";
  for (int g : refs(entry(props, "/OCGs"))) {
    bool hidden = std::count(off.begin(), off.end(), g) || (baseOff && !std::count(on.begin(), on.end(), g));
    out += " " + name(g) + (hidden ? ":off" : "");
  }
  std::function<std::string(const std::string&)> order = [&](const std::string& array) {
    std::vector<std::string> el;
    std::string o;
    ArrayElements(Resolved(raw, array), el);
    for (const std::string& e : el) {
      if (WholeRef(e)) o += " " + name(WholeRef(e));
      else if (e[0] == '[') o += " [" + order(e) + " ]";
      else o += " (" + text(e) + ")";
    }
    return o;
  };
  out += "; order:" + order(entry(config, "/Order")) + "; locked:" + names(entry(config, "/Locked")) + "; radio:";
  std::vector<std::string> el;
  ArrayElements(entry(config, "/RBGroups"), el);
  for (const std::string& e : el) out += " [" + names(e) + " ]";
  out += "; usage:";
  el.clear();
  ArrayElements(entry(config, "/AS"), el);
  for (const std::string& e : el) {
    std::string usage = Resolved(raw, e);
    out += " " + post::GetKey(Vec(usage), "/Event").substr(1) + ":" + names(entry(usage, "/OCGs"));
  }
  return out;
}

// Page 1 of layers-2p.pdf uses Shown and Hidden, page 2 Hidden, Notes and Screen; Unused is drawn by no page.
const std::string kWhole =
    "groups: Shown Hidden:off Notes Screen Unused:off; order: Shown [ (Extras) Hidden Notes Screen ] Unused; "
    "locked: Notes; radio: [ Shown Unused ]; usage: Print: Screen View: Screen";
const std::string kBoth =
    "groups: Shown Hidden:off Notes Screen; order: Shown [ (Extras) Hidden Notes Screen ]; locked: Notes; "
    "radio: [ Shown ]; usage: Print: Screen View: Screen";
const std::string kFirst =
    "groups: Shown Hidden:off; order: Shown [ (Extras) Hidden ]; locked:; radio: [ Shown ]; usage:";
const std::string kSecond =
    "groups: Hidden:off Notes Screen; order: [ (Extras) Hidden Notes Screen ]; locked: Notes; radio:; "
    "usage: Print: Screen View: Screen";
// layers-base-off.pdf: base state /OFF, On turned on.
const std::string kBase = "groups: On Off:off; order: On Off; locked:; radio:; usage:";

TEST_F(CopyLayers, CopiedPagesShowTheLayersTheirSourceShows) {
  std::map<std::wstring, std::vector<Look>> source;
  for (const wchar_t* f : {L"layers-2p.pdf", L"layers-base-off.pdf", L"plain-3p.pdf"}) {
    ASSERT_TRUE(LoadFixture(f));
    source[f] = Looks();
    CloseAll();
  }
  const std::vector<Look>& two = source[L"layers-2p.pdf"];
  const std::vector<Look>& plain = source[L"plain-3p.pdf"];
  const Look base = source[L"layers-base-off.pdf"][0];
  const struct Case {
    const char* route;
    std::function<bool()> run;
    std::vector<Look> looks;
    std::string layers;
  } cases[] = {
      {"split of page 1", [] { return LoadFixture(L"layers-2p.pdf") && SplitAndOpen({0}); }, {two[0]}, kFirst},
      {"extract of page 2", [] { return LoadFixture(L"layers-2p.pdf") && ExtractAndOpen({1}); }, {two[1]}, kSecond},
      {"extract of pages 2 and 1", [] { return LoadFixture(L"layers-2p.pdf") && ExtractAndOpen({1, 0}); },
       {two[1], two[0]}, kBoth},
      {"split of a page whose base state is off",
       [] { return LoadFixture(L"layers-base-off.pdf") && SplitAndOpen({0}); }, {base}, kBase},
      {"combine of two layered documents",
       [] {
         return CombineFiles({FixtureCopy(L"layers-2p.pdf", L"a.pdf"), FixtureCopy(L"layers-base-off.pdf", L"b.pdf")},
                             3);
       },
       {two[0], two[1], base},
       "groups: Shown Hidden:off Notes Screen On Off:off; order: Shown [ (Extras) Hidden Notes Screen ] On Off; "
       "locked: Notes; radio: [ Shown ]; usage: Print: Screen View: Screen"},
      // Each copy keeps groups of its own.
      {"combine of a document with itself",
       [] {
         return CombineFiles(
             {FixtureCopy(L"layers-base-off.pdf", L"a.pdf"), FixtureCopy(L"layers-base-off.pdf", L"b.pdf")}, 2);
       },
       {base, base}, "groups: On Off:off On Off:off; order: On Off On Off; locked:; radio:; usage:"},
      {"combine of the open layered document and a plain one",
       [] {
         return LoadFixture(L"layers-2p.pdf") && CombineFiles({L"", FixtureCopy(L"plain-3p.pdf", L"b.pdf")}, 5);
       },
       {two[0], two[1], plain[0], plain[1], plain[2]}, kBoth},
      {"combine, then split of page 2",
       [] {
         return CombineFiles({FixtureCopy(L"plain-3p.pdf", L"a.pdf"), FixtureCopy(L"layers-2p.pdf", L"b.pdf")}, 5) &&
                SplitAndOpen({4});
       },
       {two[1]}, kSecond},
      // The document's own layers stay whole, those of the inserted pages join them.
      {"insert of a layered document into another",
       [] { return InsertInto(L"layers-2p.pdf", 0, {FixtureCopy(L"layers-base-off.pdf", L"b.pdf")}, 3); },
       {two[0], base, two[1]},
       "groups: Shown Hidden:off Notes Screen Unused:off On Off:off; order: Shown [ (Extras) Hidden Notes Screen ] "
       "Unused On Off; locked: Notes; radio: [ Shown Unused ]; usage: Print: Screen View: Screen"},
      {"insert of a document whose base state is off into itself",
       [] { return InsertInto(L"layers-base-off.pdf", 0, {FixtureCopy(L"layers-base-off.pdf", L"b.pdf")}, 2); },
       {base, base}, "groups: On Off:off On Off:off; order: On Off On Off; locked:; radio:; usage:"},
      {"insert of a layered document into a plain one",
       [] { return InsertInto(L"plain-3p.pdf", 2, {FixtureCopy(L"layers-2p.pdf", L"b.pdf")}, 5); },
       {plain[0], plain[1], plain[2], two[0], two[1]}, kBoth},
      {"split of a plain document", [] { return LoadFixture(L"plain-3p.pdf") && SplitAndOpen({1}); }, {plain[1]}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    CloseAll();
    ASSERT_TRUE(c.run());
    std::vector<Look> looks = Looks();
    ASSERT_EQ(looks.size(), c.looks.size());
    for (size_t i = 0; i < looks.size(); ++i) {
      EXPECT_EQ(Differing(looks[i].view, c.looks[i].view), 0u) << "page " << i + 1 << " on screen";
      EXPECT_EQ(Differing(looks[i].print, c.looks[i].print), 0u) << "page " << i + 1 << " in print";
    }
    EXPECT_EQ(Layers(), c.layers);
    EXPECT_EQ(Flaws(), "");
  }
  // The whole document saved as it is keeps every group.
  CloseAll();
  ASSERT_TRUE(LoadFixture(L"layers-2p.pdf"));
  EXPECT_EQ(Layers(), kWhole);
}

// Annotations of a hidden layer are not drawn, on screen (form fields too) or in print; one of a layer that is not
// printed shows on screen only. A copy of the page draws them the same.
TEST_F(CopyLayers, AnnotationsOfHiddenLayersAreNotDrawn) {
  const struct Route {
    const char* what;
    std::function<bool()> open;
  } routes[] = {
      {"the document", [] { return LoadFixture(L"layers-annots.pdf"); }},
      {"a split of its page", [] { return LoadFixture(L"layers-annots.pdf") && SplitAndOpen({0}); }},
  };
  // The centre of each square in page points, and whether anything is drawn there on screen and in print (-1: a
  // form field, which the print rendering here leaves to the form).
  const struct Mark {
    const char* what;
    int x, y;
    bool view;
    int print;
  } marks[] = {
      {"green square in a shown layer", 100, 700, true, 1},
      {"red square in a hidden layer", 250, 700, false, 0},
      {"blue square in a layer not printed", 400, 700, true, 0},
      {"magenta square by membership of a hidden layer", 550, 700, false, 0},
      {"yellow field in a hidden layer", 100, 500, false, -1},
      {"cyan field in a shown layer", 250, 500, true, -1},
  };
  auto drawn = [](uint32_t pixel) { return (pixel & 0xFFFFFF) != 0xFFFFFF; };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.what);
    CloseAll();
    ASSERT_TRUE(route.open());
    std::vector<Look> looks = Looks();
    ASSERT_EQ(looks.size(), 1u);
    const int w = 306;  // the page drawn at half size
    for (const Mark& m : marks) {
      SCOPED_TRACE(m.what);
      const size_t at = (size_t)(792 - m.y) / 2 * w + (size_t)m.x / 2;
      ASSERT_LT(at, looks[0].view.size());
      EXPECT_EQ(drawn(looks[0].view[at]), m.view) << "on screen";
      if (m.print >= 0) EXPECT_EQ(drawn(looks[0].print[at]), m.print == 1) << "in print";
    }
  }
}

}  // namespace
