// Navigation through page copies and page deletions: bookmarks, links with explicit and named
// destinations and GoTo actions go to the same pages as in their source, and nothing is left pointing
// at a page the result does not hold.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_doc.h>
#include <functional>
#include <string>
#include <vector>
#include "core/app.h"
#include "operations/operations.h"
#include "operations/page_ops.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "tests/unit/copy_support.h"
#include "tests/unit/test_support.h"
#include "ui/translations.h"

namespace {

using PageNav = CopyTabsTest;

// The page (from 1) a destination of the current tab goes to, "-" for none.
std::string PageText(FPDF_DEST d) {
  int p = d ? FPDFDest_GetDestPageIndex(g_tab->pdf.doc, d) : -1;
  return p >= 0 ? std::to_string(p + 1) : "-";
}

// The outline of the current tab, one line per bookmark: indented by level, "title -> page".
std::vector<std::string> Outline() {
  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  std::vector<std::string> out;
  std::function<void(FPDF_BOOKMARK, int)> walk = [&](FPDF_BOOKMARK parent, int level) {
    for (FPDF_BOOKMARK b = FPDFBookmark_GetFirstChild(doc, parent); b && out.size() < 200;
         b = FPDFBookmark_GetNextSibling(doc, b)) {
      wchar_t title[128] = {};
      FPDFBookmark_GetTitle(b, title, sizeof title);
      FPDF_DEST d = FPDFBookmark_GetDest(doc, b);
      FPDF_ACTION a = FPDFBookmark_GetAction(b);
      if (!d && a && FPDFAction_GetType(a) == PDFACTION_GOTO) d = FPDFAction_GetDest(doc, a);
      out.push_back(std::string(level * 2, ' ') + Utf8(title) + " -> " + PageText(d));
      walk(b, level + 1);
    }
  };
  walk(nullptr, 0);
  return out;
}

// The links of the current tab, one line per page that has some: "page: target target ...", a target
// being a page, "uri" or "-" for none.
std::vector<std::string> Links() {
  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  std::vector<std::string> out;
  for (int i = 0; i < FPDF_GetPageCount(doc); ++i) {
    FPDF_PAGE page = FPDF_LoadPage(doc, i);
    std::string line = std::to_string(i + 1) + ":";
    int pos = 0;
    FPDF_LINK link = nullptr;
    bool any = false;
    while (page && FPDFLink_Enumerate(page, &pos, &link)) {
      FPDF_ACTION a = FPDFLink_GetAction(link);
      bool uri = a && FPDFAction_GetType(a) == PDFACTION_URI;
      line += " " + (uri ? std::string("uri") : PageText(FPDFLink_GetDest(doc, link)));
      any = true;
    }
    if (any) out.push_back(line);
    if (page) FPDF_ClosePage(page);
  }
  return out;
}

std::vector<std::string> Shifted(const std::vector<std::string>& lines, int by) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    size_t arrow = l.rfind("-> ");
    std::string page = l.substr(arrow + 3);
    out.push_back(page == "-" ? l : l.substr(0, arrow + 3) + std::to_string(std::stoi(page) + by));
  }
  return out;
}

// hyperref-6p.pdf as it is.
const std::vector<std::string> kOutline = {
    "1 Introduction -> 2", "  1.1 Scope -> 3",   "2 Methods -> 4", "  2.1 Data -> 5", "    2.1.1 Figure -> 5",
    "3 End -> 6",          "Appendix -> -",      "  A Chapter -> 3"};
const std::vector<std::string> kLinks = {"1: 2 4 3 6 5 5 uri", "6: 1 2 5"};

// A copy of a fixture in a fresh folder under a new name.
std::wstring CopyOf(const wchar_t* fixture, const wchar_t* name) {
  std::wstring path = TempDir() + L"\\" + name;
  CopyFileW(FixturePath(fixture).c_str(), path.c_str(), FALSE);
  return path;
}

bool Open(const wchar_t* fixture) { return LoadFile(FixturePath(fixture), false, L""); }

// Combine of two fixtures into a new 12-page document, which becomes the tab.
bool CombineOf(const wchar_t* first, const wchar_t* second) {
  BuildFromFiles({CopyOf(first, L"a.pdf"), CopyOf(second, L"b.pdf")}, true, L"Both");
  return g_tab->pdf.doc && FPDF_GetPageCount(g_tab->pdf.doc) == 12;
}

// hyperref-6p.pdf inserted after page 2 of the 7-page host.
bool InsertIntoHost(const wchar_t* host) {
  if (!Open(host)) return false;
  InsertFileList(1, {CopyOf(L"hyperref-6p.pdf", L"nav.pdf")});
  return FPDF_GetPageCount(g_tab->pdf.doc) == 13;
}

// Every route that copies or removes pages leaves each bookmark and link going to the page it went to,
// explicit and named destinations and GoTo actions alike, and drops what goes to a page the result lacks.
TEST_F(PageNav, BookmarksAndLinksFollowTheirPages) {
  const struct Case {
    const char* route;
    std::function<bool()> run;
    std::vector<std::string> outline, links;
  } cases[] = {
      {"split of every page", [] { return Open(L"hyperref-6p.pdf") && SplitAndOpen({0, 1, 2, 3, 4, 5}); }, kOutline,
       kLinks},
      {"split of pages 1-3",
       [] { return Open(L"hyperref-6p.pdf") && SplitAndOpen({0, 1, 2}); },
       {"1 Introduction -> 2", "  1.1 Scope -> 3", "Appendix -> -", "  A Chapter -> 3"},
       {"1: 2 3 uri"}},
      {"split of pages 4-6",
       [] { return Open(L"hyperref-6p.pdf") && SplitAndOpen({3, 4, 5}); },
       {"2 Methods -> 1", "  2.1 Data -> 2", "    2.1.1 Figure -> 2", "3 End -> 3"},
       {"3: 2"}},
      // Bookmarks whose own page is not in the part stay, without a destination, above children that are.
      {"extract of pages 3 and 5",
       [] { return Open(L"hyperref-6p.pdf") && ExtractAndOpen({2, 4}); },
       {"1 Introduction -> -", "  1.1 Scope -> 1", "2 Methods -> -", "  2.1 Data -> 2", "    2.1.1 Figure -> 2",
        "Appendix -> -", "  A Chapter -> 1"},
       {}},
      // A link to a page copied after its own.
      {"extract of pages 6 and 1", [] { return Open(L"hyperref-6p.pdf") && ExtractAndOpen({5, 0}); },
       {"3 End -> 1"}, {"1: 2", "2: 1 uri"}},
      {"combine of two copies", [] { return CombineOf(L"hyperref-6p.pdf", L"hyperref-6p.pdf"); },
       {},
       {"1: 2 4 3 6 5 5 uri", "6: 1 2 5", "7: 8 10 9 12 11 11 uri", "12: 7 8 11"}},
      // The inserted copy's bookmarks go before the host's first top-level bookmark after them; its names
      // (the same as the host's) take names of their own.
      {"insert after page 2", [] { return InsertIntoHost(L"hyperref-host-7p.pdf"); },
       {"1 Introduction -> 2", "  1.1 Scope -> 9", "1 Introduction -> 4", "  1.1 Scope -> 5", "2 Methods -> 6",
        "  2.1 Data -> 7", "    2.1.1 Figure -> 7", "3 End -> 8", "Appendix -> -", "  A Chapter -> 5",
        "2 Methods -> 10", "  2.1 Data -> 11", "    2.1.1 Figure -> 11", "3 End -> 12", "Appendix -> -",
        "  A Chapter -> 9"},
       {"1: 2 10 9 12 11 11 uri", "3: 4 6 5 8 7 7 uri", "8: 3 4 7", "12: 1 2 11"}},
      // A name for a page that is gone (a page outside the page tree, an object the file lacks) goes with the
      // links that use it, and takes nothing else along; so does a name tree written in objects of its own.
      {"split of every page, a name for a page gone",
       [] { return Open(L"hyperref-stale-6p.pdf") && SplitAndOpen({0, 1, 2, 3, 4, 5}); }, kOutline, kLinks},
      {"split of pages 4-6, a name for an object missing",
       [] { return Open(L"hyperref-missing-6p.pdf") && SplitAndOpen({3, 4, 5}); },
       {"2 Methods -> 1", "  2.1 Data -> 2", "    2.1.1 Figure -> 2", "3 End -> 3"},
       {"3: 2"}},
      {"split of every page, a name tree in objects of its own",
       [] { return Open(L"hyperref-indirect-6p.pdf") && SplitAndOpen({0, 1, 2, 3, 4, 5}); }, kOutline, kLinks},
      {"combine of a file with a name for a page gone and one with its names in objects",
       [] { return CombineOf(L"hyperref-stale-6p.pdf", L"hyperref-indirect-6p.pdf"); },
       {},
       {"1: 2 4 3 6 5 5 uri", "6: 1 2 5", "7: 8 10 9 12 11 11 uri", "12: 7 8 11"}},
      // The host's section.2 went with its pages: what used it stays without a destination or goes, and
      // does not jump into the inserted copy's section.2.
      {"insert after page 2 of a host whose section.2 is gone",
       [] { return InsertIntoHost(L"hyperref-gone-host-7p.pdf"); },
       {"1 Introduction -> 2", "  1.1 Scope -> 9", "1 Introduction -> 4", "  1.1 Scope -> 5", "2 Methods -> 6",
        "  2.1 Data -> 7", "    2.1.1 Figure -> 7", "3 End -> 8", "Appendix -> -", "  A Chapter -> 5",
        "2 Methods -> -", "  2.1 Data -> 11", "    2.1.1 Figure -> 11", "3 End -> 12", "Appendix -> -",
        "  A Chapter -> 9"},
       {"1: 2 9 12 11 11 uri", "3: 4 6 5 8 7 7 uri", "8: 3 4 7", "12: 1 2 11"}},
      {"delete of page 4",
       [] { return Open(L"hyperref-6p.pdf") && RemovePages({3}); },
       {"1 Introduction -> 2", "  1.1 Scope -> 3", "2 Methods -> -", "  2.1 Data -> 4", "    2.1.1 Figure -> 4",
        "3 End -> 5", "Appendix -> -", "  A Chapter -> 3"},
       {"1: 2 3 5 4 4 uri", "5: 1 2 4"}},
      {"delete of pages 1 and 6",
       [] { return Open(L"hyperref-6p.pdf") && RemovePages({5, 0}); },
       {"1 Introduction -> 1", "  1.1 Scope -> 2", "2 Methods -> 3", "  2.1 Data -> 4", "    2.1.1 Figure -> 4",
        "Appendix -> -", "  A Chapter -> 2"},
       {}},
      {"move of page 6 up",
       [] {
         if (!Open(L"hyperref-6p.pdf")) return false;
         MovePage(5, -1);
         return true;
       },
       {"1 Introduction -> 2", "  1.1 Scope -> 3", "2 Methods -> 4", "  2.1 Data -> 6", "    2.1.1 Figure -> 6",
        "3 End -> 5", "Appendix -> -", "  A Chapter -> 3"},
       {"1: 2 4 3 5 6 6 uri", "5: 1 2 6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    CloseAll();
    ASSERT_TRUE(c.run());
    std::vector<std::string> outline = c.outline;
    if (outline.empty()) {  // the combined copies: each file's bookmarks in turn
      outline = kOutline;
      for (const std::string& l : Shifted(kOutline, 6)) outline.push_back(l);
    }
    EXPECT_EQ(Outline(), outline);
    EXPECT_EQ(Links(), c.links);
    EXPECT_EQ(Flaws(), "");
  }
}

}  // namespace
