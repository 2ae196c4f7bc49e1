// The structure tree through page copies: a tagged source gives tagged copies, holding the elements of
// the copied pages, and a parent tree numbered for the document they went into.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/post.h"
#include "core/reach_syntax.h"
#include "operations/combine.h"
#include "operations/operations.h"
#include "operations/page_ops.h"
#include "shell/tabs.h"
#include "tests/unit/copy_support.h"
#include "tests/unit/test_support.h"

namespace {

using CopyTags = CopyTabsTest;

std::string Get(const post::RawPdf&, const std::string& dict, const char* key) {
  std::vector<uint8_t> d(dict.begin(), dict.end());
  return post::GetKey(d, key);
}
std::string Body(const post::RawPdf& raw, int n) { return ValidObj(raw, n) ? BodyText(raw, n) : ""; }

// The current tab's structure, read from its document as saved, with every inconsistency found:
// "marked /Lang role=mapped ... | tree" where the tree reads "S(kid kid ...)" for each element (S@lang for one
// with a language of its own), a kid being an
// element or content: "page.mcid" or "page.annot" (pages from 1). `flaws` lists what does not hold:
// /P that is not the parent, a /Pg that is no page, content the parent tree does not give back, a parent
// tree entry for no element, marked content on a page that no element holds, and a /ParentTreeNextKey
// that is not past every key.
std::string Tags(std::string& flaws) {
  std::vector<uint8_t> bytes;
  post::RawPdf raw;
  flaws.clear();
  if (!SaveToMemory(g_tab->pdf.doc, FPDF_REMOVE_SECURITY, bytes) || !raw.Load(bytes)) return "unreadable";
  std::string cat = Body(raw, raw.root);
  std::vector<int> pages = raw.Pages();
  std::map<int, int> index;
  for (size_t i = 0; i < pages.size(); ++i) index[pages[i]] = (int)i + 1;
  std::string marked = Get(raw, Resolved(raw, Get(raw, cat, "/MarkInfo")), "/Marked");
  std::string out = (marked == "true" ? "marked " : "unmarked ") + Get(raw, cat, "/Lang");
  std::string root = Resolved(raw, Get(raw, cat, "/StructTreeRoot"));
  if (root.empty()) {
    for (size_t n = 1; n < raw.objs.size(); ++n)
      for (const char* key : {"/StructParents", "/StructParent"})
        if (raw.objs[n].present && !post::GetKey(raw.objs[n].body, key).empty())
          flaws += "object " + std::to_string(n) + " numbers into no tree; ";
    return out + " | -";
  }
  std::string roles = Resolved(raw, Get(raw, root, "/RoleMap"));
  std::vector<uint8_t> r(roles.begin(), roles.end());
  EachEntry(r, 0, r.size(), [&](const post::Tok& key, size_t s, size_t e) {
    out += " " + std::string(r.begin() + key.start + 1, r.begin() + key.end) + "=" +
           std::string(r.begin() + s + 1, r.begin() + e);
  });
  out += " |";
  // The parent tree, one level of /Nums as written here and by the fixtures.
  std::map<long long, std::string> parents;
  std::vector<std::string> nums;
  ArrayElements(Resolved(raw, Get(raw, Resolved(raw, Get(raw, root, "/ParentTree")), "/Nums")), nums);
  for (size_t i = 0; i + 1 < nums.size(); i += 2) parents[std::atoll(nums[i].c_str())] = nums[i + 1];
  std::string next = Get(raw, root, "/ParentTreeNextKey");
  if (!parents.empty() && (next.empty() || std::atoll(next.c_str()) <= parents.rbegin()->first))
    flaws += "next key " + next + "; ";
  auto parentOf = [&](int obj, const char* key, long long mcid) {
    std::string k = Get(raw, Body(raw, obj), key);
    auto it = k.empty() ? parents.end() : parents.find(std::atoll(k.c_str()));
    if (it == parents.end()) return 0;
    if (mcid < 0) return WholeRef(it->second);
    std::vector<std::string> el;
    ArrayElements(Resolved(raw, it->second), el);
    return mcid < (long long)el.size() ? WholeRef(el[mcid]) : 0;
  };
  std::set<int> elements;
  std::set<std::pair<int, long long>> held;  // page object, MCID
  std::function<std::string(int, int)> walk = [&](int e, int up) {
    if (!elements.insert(e).second || elements.size() > 1000) return std::string("<again>");
    std::string body = Body(raw, e);
    if (WholeRef(Get(raw, body, "/P")) != up) flaws += "element " + std::to_string(e) + " /P; ";
    int pg = WholeRef(Get(raw, body, "/Pg"));
    if (pg && !index.count(pg)) flaws += "element " + std::to_string(e) + " /Pg; ";
    std::string lang = Get(raw, body, "/Lang");
    std::string s = Get(raw, body, "/S").substr(1) + (lang.empty() ? "" : "@" + lang) + "(", k = Get(raw, body, "/K");
    std::vector<std::string> kids;
    if (!ArrayElements(k, kids) && !k.empty()) kids = {k};
    for (const std::string& kid : kids) {
      std::string d = kid.find_first_not_of("0123456789") == std::string::npos ? "" : Resolved(raw, kid);
      bool content = d.empty() || !Get(raw, d, "/MCID").empty() || !Get(raw, d, "/Obj").empty();
      if (!content) {
        s += walk(WholeRef(kid), e) + " ";
        continue;
      }
      int page = d.empty() || Get(raw, d, "/Pg").empty() ? pg : WholeRef(Get(raw, d, "/Pg"));
      if (!index.count(page)) flaws += "content of " + std::to_string(e) + " on no page; ";
      std::string obj = Get(raw, d, "/Obj");
      if (!obj.empty()) {
        s += std::to_string(index[page]) + ".annot ";
        if (parentOf(WholeRef(obj), "/StructParent", -1) != e) flaws += "annotation of " + std::to_string(e) + "; ";
        continue;
      }
      long long mcid = std::atoll((d.empty() ? kid : Get(raw, d, "/MCID")).c_str());
      s += std::to_string(index[page]) + "." + std::to_string(mcid) + " ";
      held.insert({page, mcid});
      if (parentOf(page, "/StructParents", mcid) != e) flaws += "mcid of " + std::to_string(e) + "; ";
    }
    if (s.back() == ' ') s.pop_back();
    return s + ")";
  };
  int rootObj = WholeRef(Get(raw, cat, "/StructTreeRoot"));
  std::string k = Get(raw, root, "/K");
  std::vector<std::string> tops;
  if (!ArrayElements(k, tops) && !k.empty()) tops = {k};
  for (const std::string& t : tops) out += " " + walk(WholeRef(t), rootObj);
  for (const auto& [key, value] : parents) {
    std::vector<std::string> el;
    if (!ArrayElements(Resolved(raw, value), el)) el = {value};
    for (const std::string& e : el)
      if (e != "null" && !elements.count(WholeRef(e))) flaws += "parent tree " + std::to_string(key) + "; ";
  }
  // Every marked sequence of a page's content belongs to an element of the tree.
  for (size_t i = 0; i < pages.size(); ++i) {
    FPDF_PAGE page = g_tab->pdf.Page((int)i);
    for (int o = 0; page && o < FPDFPage_CountObjects(page); ++o) {
      int mcid = FPDFPageObj_GetMarkedContentID(FPDFPage_GetObject(page, o));
      if (mcid >= 0 && !held.count({pages[i], mcid}))
        flaws += "page " + std::to_string(i + 1) + " mcid " + std::to_string(mcid) + " untagged; ";
    }
  }
  return out;
}

// A copy of a fixture in a fresh folder under a new name.
std::wstring CopyOf(const wchar_t* fixture, const wchar_t* name) {
  std::wstring path = TempDir() + L"\\" + name;
  CopyFileW(FixturePath(fixture).c_str(), path.c_str(), FALSE);
  return path;
}

bool Open(const wchar_t* fixture) { return LoadFile(FixturePath(fixture), false, L""); }

const char* const kEnglish = "marked (en-US) Normal=P |";
const char* const kBoth = "marked (en-US) Normal=P Normal_2=H1 |";

// Every route that copies pages of a tagged document keeps the elements of the pages it copies, with
// their ancestors, and numbers the parent tree for the result: each paragraph, the link's text and its
// annotation come back to the element that holds them.
TEST_F(CopyTags, CopiesKeepTheElementsOfTheirPages) {
  const struct Case {
    const char* route;
    std::function<bool()> run;
    std::string tags;
  } cases[] = {
      {"split of page 1", [] { return Open(L"tagged-2p.pdf") && SplitAndOpen({0}); },
       std::string(kEnglish) + " Document(Normal(1.0))"},
      {"split of page 2", [] { return Open(L"tagged-2p.pdf") && SplitAndOpen({1}); },
       std::string(kEnglish) + " Document(Normal(1.0) Link(1.1 1.annot))"},
      {"split of every page", [] { return Open(L"tagged-2p.pdf") && SplitAndOpen({0, 1}); },
       std::string(kEnglish) + " Document(Normal(1.0) Normal(2.0) Link(2.1 2.annot))"},
      {"extract of page 2", [] { return Open(L"tagged-2p.pdf") && ExtractAndOpen({1}); },
       std::string(kEnglish) + " Document(Normal(1.0) Link(1.1 1.annot))"},
      // The tree keeps its own order; a page copied twice holds its content twice.
      {"extract of pages 2 and 1", [] { return Open(L"tagged-2p.pdf") && ExtractAndOpen({1, 0}); },
       std::string(kEnglish) + " Document(Normal(2.0) Normal(1.0) Link(1.1 1.annot))"},
      {"extract of page 1 twice", [] { return Open(L"tagged-2p.pdf") && ExtractAndOpen({0, 0}); },
       std::string(kEnglish) + " Document(Normal(1.0 2.0))"},
      // Each input's tree is a subtree of one Document element; the second maps /Normal otherwise, so its elements
      // take a name of their own, and it keeps its own language.
      {"combine of two tagged files",
       [] {
         BuildFromFiles({CopyOf(L"tagged-2p.pdf", L"a.pdf"), CopyOf(L"tagged-other-2p.pdf", L"b.pdf")}, true, L"Both");
         return FPDF_GetPageCount(g_tab->pdf.doc) == 4;
       },
       std::string(kBoth) + " Document(Document(Normal(1.0) Normal(2.0) Link(2.1 2.annot)) " +
           "Document@(th-TH)(Normal_2(3.0) Normal_2(4.0)))"},
      // Pages of a plain file make the result tagged only in part: it is not marked, and the tagged
      // copies carry their language.
      {"combine of a plain file and a tagged one",
       [] {
         BuildFromFiles({CopyOf(L"plain-3p.pdf", L"a.pdf"), CopyOf(L"tagged-2p.pdf", L"b.pdf")}, true, L"Both");
         return FPDF_GetPageCount(g_tab->pdf.doc) == 5;
       },
       "unmarked  Normal=P | Document@(en-US)(Normal(4.0) Normal(5.0) Link(5.1 5.annot))"},
      // The inserted tree goes into the host's Document, before its element that starts after it.
      {"insert after page 1",
       [] {
         if (!Open(L"tagged-other-2p.pdf")) return false;
         InsertFileList(0, {CopyOf(L"tagged-2p.pdf", L"t.pdf")});
         return FPDF_GetPageCount(g_tab->pdf.doc) == 4;
       },
       "marked (th-TH) Normal=H1 Normal_2=P | "
       "Document(Normal(1.0) Document@(en-US)(Normal_2(2.0) Normal_2(3.0) Link(3.1 3.annot)) Normal(4.0))"},
      // A tree that cannot be carried (an element in place, which no parent tree can name) stays behind
      // with everything that numbers into it.
      {"split of page 2 of a tree with an element in place",
       [] { return Open(L"tagged-inplace-2p.pdf") && SplitAndOpen({1}); }, "unmarked  | -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    CloseAll();
    ASSERT_TRUE(c.run());
    std::string flaws;
    EXPECT_EQ(Tags(flaws), c.tags);
    EXPECT_EQ(flaws, "");
    EXPECT_EQ(Flaws(), "");
  }
}

}  // namespace
