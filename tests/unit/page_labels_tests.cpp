// Page labels through every route that copies, removes or moves pages: each page shows the label it
// showed where it came from, read back as PDFium shows it.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_doc.h>
#include <fpdf_text.h>
#include <functional>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/save.h"
#include "core/undo.h"
#include "operations/operations.h"
#include "operations/organize.h"
#include "operations/page_ops.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "tests/unit/copy_support.h"
#include "tests/unit/test_support.h"
#include "ui/translations.h"

namespace {

using PageLabels = CopyTabsTest;

// The label of each page of the current tab; empty when the document has no labels.
std::vector<std::string> Labels() {
  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  std::vector<std::string> out;
  // Without an open document the loop does not run and the list stays empty.
  for (int i = 0; doc && i < FPDF_GetPageCount(doc); ++i) {
    wchar_t text[64] = {};
    // PDFium takes the buffer size in bytes and returns 0 when a page has no label. One such page
    // empties the whole result, so a document that is only partly labelled never matches a full
    // list.
    if (FPDF_GetPageLabel(doc, i, text, sizeof text) == 0) return {};
    out.push_back(Utf8(text));
  }
  return out;
}

// The text of each page of the current tab.
std::vector<std::string> Texts() {
  std::vector<std::string> out;
  for (int i = 0; i < FPDF_GetPageCount(g_tab->pdf.doc); ++i) {
    FPDF_TEXTPAGE text = FPDFText_LoadPage(g_tab->pdf.Page(i));
    // The buffer starts as zeros and at most 60 characters are asked for, so the text is always
    // terminated. A page whose text cannot be loaded adds an empty string, which keeps later pages
    // at their own positions.
    wchar_t buf[64] = {};
    if (text) FPDFText_GetText(text, 0, 60, reinterpret_cast<unsigned short*>(buf));
    if (text) FPDFText_ClosePage(text);
    out.push_back(Utf8(buf));
  }
  return out;
}

// The position is the page index and the text is what the page shows. Index 0 shows "i" and index
// 9 shows "9", while the tenth page by count is that same index 9.
const std::vector<std::string> kBook = {"i", "1", "2", "3", "4", "5", "6", "7", "8", "9", "App-A", "App-B"};
const std::vector<std::string> kCover = {"Cover", "IV", "V", "VI"};
const std::vector<std::string> kPlain = {"1", "2", "3"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Takes from up to but not including to, so Part(kBook, 0, 2) is "i", "1". There is no range
// check: to must not exceed the size of the list.
std::vector<std::string> Part(const std::vector<std::string>& all, size_t from, size_t to) {
  return std::vector<std::string>(all.begin() + from, all.begin() + to);
}

TEST_F(PageLabels, EveryPageKeepsItsLabel) {
  // run carries out the route and returns false when a step it can check fails, which stops the
  // test before labels are compared.
  const struct Case {
    const char* route;
    std::function<bool()> run;
    std::vector<std::string> labels;  // empty: the result has no labels
  } cases[] = {
      {"split of pages 10-12",
       [] {
         return LoadFixture(L"labels-book-12p.pdf") && SplitAndOpen({9, 10, 11});
       },
       {"9", "App-A", "App-B"}},
      {"split of pages 1-3",
       [] {
         return LoadFixture(L"labels-book-12p.pdf") && SplitAndOpen({0, 1, 2});
       },
       {"i", "1", "2"}},
      {"extract of pages 12 and 1",
       [] {
         // Indices count from 0 and the order asked for is kept, so the last page comes out in
         // front of the first.
         return LoadFixture(L"labels-book-12p.pdf") && ExtractAndOpen({11, 0});
       },
       {"App-B", "i"}},
      {"extract from a document without labels",
       [] { return LoadFixture(L"plain-3p.pdf") && ExtractAndOpen({1}); },
       {}},
      {"combine of two books",
       [] {
         // The last argument equals the number of pages in the result, here 12 + 4.
         return CombineFiles(
             {FixtureCopy(L"labels-book-12p.pdf", L"a.pdf"), FixtureCopy(L"labels-cover-4p.pdf", L"b.pdf")}, 16);
       },
       Join({kBook, kCover})},
      // Pages of a document without labels keep their page numbers.
      {"combine of a book and a document without labels",
       [] {
         // The unlabelled pages show 1 to 3, the numbers they had in their own file, and not 5 to
         // 7.
         return CombineFiles({FixtureCopy(L"labels-cover-4p.pdf", L"a.pdf"), FixtureCopy(L"plain-3p.pdf", L"b.pdf")},
                             7);
       },
       Join({kCover, kPlain})},
      {"combine of documents without labels",
       [] {
         return CombineFiles({FixtureCopy(L"plain-3p.pdf", L"a.pdf"), FixtureCopy(L"plain-3p.pdf", L"b.pdf")}, 6);
       },
       {}},
      {"combine of the open book with another",
       [] {
         return LoadFixture(L"labels-book-12p.pdf") &&
                CombineFiles({L"", FixtureCopy(L"labels-cover-4p.pdf", L"b.pdf")}, 16);
       },
       Join({kBook, kCover})},
      {"insert of a book after page 2",
       [] { return InsertInto(L"labels-book-12p.pdf", 1, {FixtureCopy(L"labels-cover-4p.pdf", L"b.pdf")}, 16); },
       Join({Part(kBook, 0, 2), kCover, Part(kBook, 2, 12)})},
      {"insert of a picture and a document without labels after page 1",
       [] {
         // Both copies go into one folder. The picture counts as a document of one page and shows
         // "1", then the plain document starts again at "1". The total is 12 + 1 + 3 = 16.
         std::wstring dir = TempDir();
         return InsertInto(
             L"labels-book-12p.pdf", 0,
             {FixtureCopy(L"combine\\wide-800.png", L"a.png", dir), FixtureCopy(L"plain-3p.pdf", L"b.pdf", dir)}, 16);
       },
       Join({{"i", "1"}, kPlain, Part(kBook, 1, 12)})},
      {"insert of a book into a document without labels",
       [] { return InsertInto(L"plain-3p.pdf", 0, {FixtureCopy(L"labels-cover-4p.pdf", L"b.pdf")}, 7); },
       Join({{"1"}, kCover, {"2", "3"}})},
      {"insert into a document without labels",
       [] { return InsertInto(L"plain-3p.pdf", 2, {FixturePath(L"plain-3p.pdf")}, 6); },
       {}},
      {"delete of page i", [] { return LoadFixture(L"labels-book-12p.pdf") && RemovePages({0}); }, Part(kBook, 1, 12)},
      {"delete of pages 2 and 11",
       [] {
         // Given in falling order, the indices still mean the pages as they were before the
         // deletion: "App-A" and "1" go.
         return LoadFixture(L"labels-book-12p.pdf") && RemovePages({10, 1});
       },
       {"i", "2", "3", "4", "5", "6", "7", "8", "9", "App-B"}},
      {"undo of a delete",
       [] {
         if (!LoadFixture(L"labels-book-12p.pdf") || !RemovePages({0})) return false;
         Undo();
         return true;
       },
       kBook},
      {"move of page 12 up",
       [] {
         if (!LoadFixture(L"labels-book-12p.pdf")) return false;
         MovePage(11, -1);
         return true;
       },
       Join({Part(kBook, 0, 10), {"App-B", "App-A"}})},
      {"organise move of pages i and 2 to the end",
       [] {
         if (!LoadFixture(L"labels-book-12p.pdf")) return false;
         // Gap 12 is the end of the twelve pages. The selected "i" and "2" go there in document
         // order, so "1" becomes the first page and "3" follows it.
         g_tab->selPages = {0, 2};
         OrgMoveTo(12);
         return true;
       },
       Join({{"1"}, Part(kBook, 3, 12), {"i", "2"}})},
      {"rotation of every page",
       [] {
         if (!LoadFixture(L"labels-book-12p.pdf")) return false;
         RotatePages(0, 11);
         return true;
       },
       kBook},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    // Labels reads the current tab, so tabs left by the previous case are closed first.
    CloseAll();
    ASSERT_TRUE(c.run());
    EXPECT_EQ(Labels(), c.labels);
    EXPECT_EQ(Flaws(), "");
  }
}

// Where the labels cannot be written, a move or a deletion leaves the document as it was, without an undo
// step, and says why once.
TEST_F(PageLabels, PagesStayWhereTheirLabelsCannotBeWritten) {
  const struct Case {
    const char* route;
    std::function<void()> run;
  } cases[] = {
      {"move", [] { MovePage(0, +1); }},
      {"organise move", [] {
         g_tab->selPages = {0};
         OrgMoveTo(12);
       }},
      {"delete", [] { RemovePages({0}); }},
  };
  // Kept so that the real function can be put back after each route.
  auto reload = g_rewriteReload;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    CloseAll();
    ASSERT_TRUE(LoadFixture(L"labels-book-12p.pdf"));
    // The page text shows the order without relying on labels, so a page that moved is noticed
    // even if the labels look right.
    std::vector<std::string> texts = Texts();
    App::toast.clear();
    // Replaced only after the fixture is loaded and put back straight after the route, so the
    // failure hits just the operation under test. No ASSERT lies in between that could leave the
    // failing function in place for later tests.
    g_rewriteReload = [](std::vector<uint8_t>&&) { return false; };
    c.run();
    g_rewriteReload = reload;
    EXPECT_EQ(Texts(), texts);
    EXPECT_EQ(Labels(), kBook);
    EXPECT_TRUE(g_tab->docUndo.empty());
    EXPECT_FALSE(g_tab->dirty);
    EXPECT_EQ(App::toast.rfind(L"ERROR: ", 0), 0u) << Utf8(App::toast.c_str());
    // The general message for a failed move must not take the place of the one that gives the
    // reason.
    EXPECT_EQ(App::toast.find(L"Could not move the page"), std::wstring::npos) << Utf8(App::toast.c_str());
  }
}

}  // namespace
