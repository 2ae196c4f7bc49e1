// Bookmark editing: where new rows go, which rows a delete takes and what it asks, and the outline
// written back (added, renamed, deleted, from a contents page, blank titles, undo); edits of outlines
// past the rows shown and with targets outside the document keep every other item, counts written as
// objects of their own are worked out again, and outlines that cannot be edited in place and pages the file
// does not hold are refused.
// The edited documents are also left in VARNEL_BM_OUT (when set) for e2e.test_bookmark_edit, which
// compares every item with the original through qpdf.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/post.h"
#include "core/save.h"
#include "core/undo.h"
#include "operations/bookmark_edit.h"
#include "operations/operations.h"
#include "operations/outline_edit.h"
#include "shell/bookmarks.h"
#include "tests/unit/doc_test.h"
#include "ui/translations.h"

namespace {

const std::wstring kRefused =
    L"The bookmarks of this file cannot be edited without losing other bookmarks, so the document was left unchanged";

// Folder for files that e2e.test_bookmark_edit checks afterwards; a fresh temporary folder otherwise.
std::wstring OutDir() {
  static const std::wstring dir = OutDirFromEnv(L"VARNEL_BM_OUT");
  return dir;
}

// Items of the current document's outline at every depth, -1 when it cannot be read.
int OutlineItems() {
  post::RawPdf raw;
  int root;
  std::vector<OutlineNode> nodes;
  if (!raw.Load(g_tab->pdf.bytes) || !OutlineNodes(raw, root, nodes)) return -1;
  return (int)nodes.size();
}

// Runs one bookmark command on the row (-1: none selected): 'a' add, 'r' rename, 'd' delete.
void RunEdit(char kind, int row) {
  App::bmSel = row;
  if (kind == 'a') BmAdd();
  else if (kind == 'r') BmRename();
  else BmDelete();
}

// The name under which an edit's result is left for the e2e test: stem-add-3.pdf, stem-add-end.pdf, ...
std::wstring EditName(const std::wstring& doc, char kind, int row) {
  std::wstring what = kind == 'a' ? L"add" : kind == 'r' ? L"rename" : L"delete";
  return doc.substr(0, doc.size() - 4) + L"-" + what + L"-" + (row < 0 ? L"end" : std::to_wstring(row)) + L".pdf";
}

BmItem Row(int level, const wchar_t* title, int page = 0) {
  BmItem b;
  b.level = level;
  b.title = title;
  b.page = page;
  return b;
}

std::wstring Shape(const std::vector<BmItem>& rows) {
  std::wstring s;
  for (auto& r : rows) s += std::to_wstring(r.level) + L":" + r.title + L" ";
  return s;
}

// A top row with two sub-items (one with its own sub-item), then a second top row.
const std::vector<BmItem> kRows = {Row(0, L"A"), Row(1, L"A1"), Row(2, L"A1x"), Row(1, L"A2"), Row(0, L"B")};

TEST(BookmarkRows, AddedRowGoesAfterTheSelectedRowsSubItems) {
  const struct {
    int sel;
    const wchar_t* want;
  } cases[] = {
      {0, L"0:A 1:A1 2:A1x 1:A2 0:N 0:B "},   // top row with two sub-items
      {1, L"0:A 1:A1 2:A1x 1:N 1:A2 0:B "},   // sub-item with a sub-item of its own
      {3, L"0:A 1:A1 2:A1x 1:A2 1:N 0:B "},   // last sub-item
      {4, L"0:A 1:A1 2:A1x 1:A2 0:B 0:N "},   // last row
      {-1, L"0:A 1:A1 2:A1x 1:A2 0:B 0:N "},  // no selection
      {9, L"0:A 1:A1 2:A1x 1:A2 0:B 0:N "},   // stale selection
  };
  for (auto& c : cases) EXPECT_EQ(Shape(BmRowsWithAdded(kRows, c.sel, Row(3, L"N"))), c.want) << c.sel;
  EXPECT_EQ(Shape(BmRowsWithAdded({}, -1, Row(0, L"N"))), L"0:N ");
}

TEST(BookmarkRows, DeleteTakesTheBlockAndAsksAccordingly) {
  const struct {
    int sel;
    const wchar_t* left;
    const wchar_t* question;
  } cases[] = {
      {0, L"0:B ", L"Delete this bookmark and all its sub-items?\n\nA"},
      {1, L"0:A 1:A2 0:B ", L"Delete this bookmark and all its sub-items?\n\nA1"},
      {2, L"0:A 1:A1 1:A2 0:B ", L"Delete this bookmark?\n\nA1x"},
      {4, L"0:A 1:A1 2:A1x 1:A2 ", L"Delete this bookmark?\n\nB"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Shape(BmRowsWithoutBlock(kRows, c.sel)), c.left) << c.sel;
    EXPECT_EQ(BmDeleteQuestion(kRows, c.sel), c.question) << c.sel;
  }
}

class BookmarkEditTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    App::bmSel = -1;
    App::showSide = false;
    App::sideMode = 0;
  }
  void TearDown() override {
    App::bmSel = -1;
    DocTest::TearDown();
  }
  static void Open(const wchar_t* fixture) {
    DocTest::Open(fixture);
    LoadBookmarks();
  }
  static std::wstring Now() {
    if (!g_tab->bmLoaded) LoadBookmarks();
    return Shape(g_tab->bookmarks);
  }
  static bool HasOutlines() {
    const auto& b = g_tab->pdf.bytes;
    const std::string key = "/Outlines";
    return std::search(b.begin(), b.end(), key.begin(), key.end()) != b.end();
  }
};

TEST_F(BookmarkEditTest, AddToADocumentWithoutBookmarks) {
  Open(L"plain-3p.pdf");
  g_tab->curPage = 1;
  BmAdd();
  EXPECT_EQ(App::toast, L"Bookmark added (Ctrl+Z to undo)");
  EXPECT_EQ(Now(), L"0:Page 2 ");
  EXPECT_EQ(g_tab->bookmarks[0].page, 1);
  EXPECT_FALSE(g_tab->bookmarks[0].hasY);
  EXPECT_FALSE(g_tab->bmFromToc);
  EXPECT_TRUE(App::showSide);
  EXPECT_EQ(App::sideMode, 1);
  EXPECT_EQ(App::bmSel, -1);
  EXPECT_TRUE(g_tab->dirty);
  Undo();
  EXPECT_EQ(Now(), L"");
}

TEST_F(BookmarkEditTest, AddNextToANestedSelection) {
  Open(L"report-nested-10p.pdf");
  ASSERT_EQ(Now(), L"0:Part 1:One 1:Two ");
  g_tab->curPage = 3;
  App::bmSel = 0;
  BmAdd();
  EXPECT_EQ(Now(), L"0:Part 1:One 1:Two 0:Page 4 ");
  App::bmSel = 1;
  BmAdd();
  EXPECT_EQ(Now(), L"0:Part 1:One 1:Page 4 1:Two 0:Page 4 ");
  EXPECT_EQ(g_tab->bookmarks[2].page, 3);
  EXPECT_EQ(g_tab->bookmarks[1].page, 1);
}

TEST_F(BookmarkEditTest, AddWritesContentsPageRowsAsTheOutline) {
  Open(L"toc-links.pdf");
  ASSERT_TRUE(g_tab->bmFromToc);
  BmAdd();
  EXPECT_FALSE(g_tab->bmFromToc);
  EXPECT_EQ(Now(), L"0:1 Introduction 0:2 Methods 1:2.1 Data sources 0:3 Results 0:4 Discussion 0:Page 1 ");
  EXPECT_TRUE(g_tab->bookmarks[2].hasY);
  EXPECT_NEAR(g_tab->bookmarks[2].y, 500.0, 0.01);
  EXPECT_EQ(g_tab->bookmarks[3].page, 4);
}

TEST_F(BookmarkEditTest, RenameAndDelete) {
  Open(L"report-nested-10p.pdf");
  BmRename();  // no selection
  EXPECT_EQ(g_tab->docUndo.size(), 0u);
  App::bmSel = 2;
  BmRename();
  EXPECT_EQ(Now(), L"0:Part 1:One 1:Two (renamed) ");
  EXPECT_EQ(App::toast, L"");
  App::bmSel = 0;
  BmDelete();
  EXPECT_EQ(App::toast, L"Bookmark deleted (Ctrl+Z to undo)");
  EXPECT_EQ(Now(), L"");
  EXPECT_FALSE(HasOutlines());
  Undo();
  EXPECT_EQ(Now(), L"0:Part 1:One 1:Two (renamed) ");
  EXPECT_TRUE(HasOutlines());
}

TEST_F(BookmarkEditTest, DeletingTheOnlyBookmarkRemovesTheOutline) {
  Open(L"plain-3p.pdf");
  BmAdd();
  ASSERT_TRUE(HasOutlines());
  App::bmSel = 0;
  BmDelete();
  EXPECT_EQ(Now(), L"");
  EXPECT_FALSE(HasOutlines());
}

// Each edit, made on the document as opened (current page 2), changes its own item and leaves all
// others: items past the 5000 rows and below level 12 stay, and so do web links, programs, other
// files, named destinations, colours, styles and open states (compared item by item by the e2e test).
TEST_F(BookmarkEditTest, EditsKeepEveryOtherItem) {
  const struct {
    const wchar_t* doc;
    char kind;
    int row;
    int items;  // outline items afterwards, at every depth
    size_t rows;
    int at;  // a row to look at afterwards, and its title
    const wchar_t* title;
  } cases[] = {
      // Web, Chapter (open: Launch, Other file (closed: Named), Action object), Named action,
      // Closed (Inside 1, Inside 2), Last.
      {L"outline-targets.pdf", 'a', 3, 12, 12, 5, L"Page 2"},  // inside the open chapter
      {L"outline-targets.pdf", 'a', -1, 12, 12, 11, L"Page 2"},
      {L"outline-targets.pdf", 'r', 4, 11, 11, 4, L"Named (renamed)"},  // inside a closed item
      {L"outline-targets.pdf", 'd', 7, 8, 8, 7, L"Last"},               // with its two sub-items
      // Deep (a chain down to level 15, open), Many (5200 children, closed), After: the rows stop at
      // level 12 and after 4986 children.
      {L"outline-limits.pdf", 'a', 0, 5219, 5000, 13, L"Page 2"},  // after the chain's hidden levels
      {L"outline-limits.pdf", 'a', -1, 5219, 5000, 13, L"Many"},  // after "After", past the rows
      {L"outline-limits.pdf", 'r', 12, 5218, 5000, 12, L"Level 12 (renamed)"},
      {L"outline-limits.pdf", 'd', 5, 5207, 5000, 5, L"Many"},  // levels 5 to 15
      {L"outline-limits.pdf", 'd', 20, 5217, 5000, 20, L"Child 7"},
      // Open (open: One, Two), Shut (closed: Inside), Plain; every /Count an object of its own.
      {L"outline-indirect-count.pdf", 'a', -1, 7, 7, 6, L"Page 2"},
      {L"outline-indirect-count.pdf", 'a', 1, 7, 7, 2, L"Page 2"},  // inside the open item
      {L"outline-indirect-count.pdf", 'a', 4, 7, 7, 5, L"Page 2"},  // inside the closed item
      {L"outline-indirect-count.pdf", 'd', 1, 5, 5, 1, L"Two"},
  };
  for (auto& c : cases) {
    std::wstring what = EditName(c.doc, c.kind, c.row);
    Open(c.doc);
    g_tab->curPage = 1;
    RunEdit(c.kind, c.row);
    EXPECT_EQ(App::toast, c.kind == 'a'   ? L"Bookmark added (Ctrl+Z to undo)"
                          : c.kind == 'd' ? L"Bookmark deleted (Ctrl+Z to undo)"
                                          : L"")
        << what;
    EXPECT_EQ(OutlineItems(), c.items) << what;
    Now();
    ASSERT_EQ(g_tab->bookmarks.size(), c.rows) << what;
    EXPECT_EQ(g_tab->bookmarks[c.at].title, c.title) << what;
    EXPECT_EQ(g_tab->docUndo.size(), 1u) << what;
    EXPECT_TRUE(WriteFileBytes(OutDir() + L"\\" + what, g_tab->pdf.bytes)) << what;
    int before = c.kind == 'a' ? c.items - 1 : c.kind == 'r' ? c.items : -1;
    Undo();
    if (before >= 0) {
      EXPECT_EQ(OutlineItems(), before) << what;
    }
    TearDown();
    SetUp();
  }
}

// /Count of an object, followed when it is an integer object of its own; 0 when there is none.
long CountIn(const post::RawPdf& raw, int obj) {
  std::string value = post::GetKey(raw.objs[obj].body, "/Count");
  int ref = post::FirstRef(value);
  if (ref > 0) value.assign(raw.objs[ref].body.begin(), raw.objs[ref].body.end());
  return strtol(value.c_str(), nullptr, 10);
}

// Counts written as objects of their own are counts: after each edit the root's /Count and those of the two
// items with sub-items are worked out again (the e2e test checks every count of these results through qpdf).
TEST_F(BookmarkEditTest, CountsInObjectsOfTheirOwnAreWorkedOutAgain) {
  const struct {
    char kind;
    int row;
    long root, open, shut;
  } cases[] = {
      {'a', -1, 6, 2, -1},  // a fourth top-level item
      {'a', 1, 6, 3, -1},   // a third item in the open one
      {'a', 4, 5, 2, -2},   // a second item in the closed one
      {'d', 1, 4, 1, -1},   // one item less in the open one
  };
  for (auto& c : cases) {
    std::string what = std::string(1, c.kind) + std::to_string(c.row);
    Open(L"outline-indirect-count.pdf");
    g_tab->curPage = 1;
    RunEdit(c.kind, c.row);
    post::RawPdf raw;
    int root;
    std::vector<OutlineNode> nodes;
    ASSERT_TRUE(raw.Load(g_tab->pdf.bytes) && OutlineNodes(raw, root, nodes)) << what;
    std::vector<int> top;
    for (const OutlineNode& n : nodes)
      if (n.parent < 0) top.push_back(n.obj);
    ASSERT_GE(top.size(), 2u) << what;
    EXPECT_EQ(CountIn(raw, root), c.root) << what;
    EXPECT_EQ(CountIn(raw, top[0]), c.open) << what;
    EXPECT_EQ(CountIn(raw, top[1]), c.shut) << what;
    TearDown();
    SetUp();
  }
}

// A page that the file does not hold (its page tree entry names no object) is no target: adding a bookmark to it
// is refused with a message and the document stays as it was, and the outline edit refuses it whoever asks; the
// page after it takes one.
TEST_F(BookmarkEditTest, APageMissingFromTheFileTakesNoBookmark) {
  Open(L"outline-page-gap.pdf");
  ASSERT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 3);
  ASSERT_EQ(Now(), L"0:Start ");
  std::vector<uint8_t> bytes = g_tab->pdf.bytes;
  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  for (bool english : {true, false}) {
    g_en = english;
    g_tab->curPage = 1;
    BmAdd();
    g_en = true;
    EXPECT_EQ(App::toast, english ? L"ERROR: This page is missing from the file's structure, so no bookmark can "
                                    L"point to it"
                                  : L"ERROR: หน้านี้ไม่มีอยู่ในโครงสร้างของไฟล์ จึงเพิ่มบุ๊กมาร์กที่ชี้ไปยังหน้านี้ไม่ได้");
    EXPECT_EQ(g_tab->pdf.doc, doc);
    EXPECT_TRUE(g_tab->pdf.bytes == bytes);
    EXPECT_TRUE(g_tab->docUndo.empty());
    EXPECT_FALSE(g_tab->dirty);
    EXPECT_EQ(Now(), L"0:Start ");
  }
  post::RawPdf raw;
  ASSERT_TRUE(raw.Load(bytes));
  ASSERT_EQ(raw.Pages(), (std::vector<int>{3, 0, 5}));
  OutlineEdit edit;
  edit.kind = OutlineEdit::Add;
  edit.title = L"Gap";
  edit.page = 1;
  std::vector<uint8_t> before = raw.objs[8].body;
  EXPECT_FALSE(EditOutline(raw, {0}, kBmMaxRows, kBmMaxDepth, edit));
  EXPECT_TRUE(raw.objs[8].body == before);
  g_tab->curPage = 2;
  BmAdd();
  EXPECT_EQ(App::toast, L"Bookmark added (Ctrl+Z to undo)");
  EXPECT_EQ(Now(), L"0:Start 0:Page 3 ");
  EXPECT_EQ(g_tab->bookmarks[1].page, 2);
}

// Real documents with long and deep outlines: a rename of the deepest row shown, the deletion of the
// second row and an add at the end each keep every other item.
TEST_F(BookmarkEditTest, CorpusOutlinesStayWhole) {
  std::wstring corpus = CorpusDir();
  int tried = 0;
  for (const wchar_t* name : {L"bench-text-outline-links-2415p.pdf", L"bench-deep-outline-pdf14-983p.pdf"}) {
    std::wstring path = corpus + L"\\" + name;
    if (corpus.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    ++tried;
    ASSERT_TRUE(LoadFile(path, false, L""));
    LoadBookmarks();
    ASSERT_GT(g_tab->bookmarks.size(), 2u);
    int deepest = 0;
    for (int i = 0; i < (int)g_tab->bookmarks.size(); ++i)
      if (g_tab->bookmarks[i].level > g_tab->bookmarks[deepest].level) deepest = i;
    const struct {
      char kind;
      int row;
    } edits[] = {{'r', deepest}, {'d', 1}, {'a', -1}};
    for (auto& e : edits) {
      std::wstring what = L"corpus-" + EditName(name, e.kind, e.row);
      ASSERT_TRUE(LoadFile(path, false, L""));
      LoadBookmarks();
      g_tab->curPage = 1;
      RunEdit(e.kind, e.row);
      EXPECT_EQ(App::toast.rfind(L"ERROR", 0), std::wstring::npos) << Utf8(what) << " " << Utf8(App::toast);
      EXPECT_EQ(g_tab->docUndo.size(), 1u) << Utf8(what);
      EXPECT_TRUE(WriteFileBytes(OutDir() + L"\\" + what, g_tab->pdf.bytes));
      TearDown();
      SetUp();
    }
  }
  if (!tried) GTEST_SKIP() << "no corpus documents with deep outlines (VARNEL_CORPUS)";
}

// Outlines whose items cannot be edited in place are refused with a message, in either language,
// and the document, its undo steps and its changed state stay as they were.
TEST_F(BookmarkEditTest, OutlinesThatCannotBeKeptWholeAreRefused) {
  const struct {
    const wchar_t* doc;
    char kind;
    int row;
    bool english;
  } cases[] = {
      {L"outline-cycle.pdf", 'r', 0, true},   // two items that follow each other round
      {L"outline-cycle.pdf", 'a', -1, false},
      {L"outline-direct.pdf", 'd', 0, true},  // an item written into the root
      {L"outline-direct.pdf", 'a', 0, true},
  };
  for (auto& c : cases) {
    std::wstring what = EditName(c.doc, c.kind, c.row);
    Open(c.doc);
    ASSERT_FALSE(g_tab->bookmarks.empty()) << what;
    std::vector<uint8_t> bytes = g_tab->pdf.bytes;
    FPDF_DOCUMENT doc = g_tab->pdf.doc;
    size_t rows = g_tab->bookmarks.size();
    g_en = c.english;
    RunEdit(c.kind, c.row);
    g_en = true;
    std::wstring message = c.english ? kRefused
                                     : L"แก้ไขบุ๊กมาร์กของไฟล์นี้ไม่ได้โดยไม่ให้บุ๊กมาร์กอื่นสูญหาย จึงไม่ได้เปลี่ยนแปลงเอกสาร";
    EXPECT_EQ(App::toast, L"ERROR: " + message) << what;
    EXPECT_EQ(g_tab->pdf.doc, doc) << what;
    EXPECT_TRUE(g_tab->pdf.bytes == bytes) << what;
    EXPECT_TRUE(g_tab->docUndo.empty()) << what;
    EXPECT_FALSE(g_tab->dirty) << what;
    EXPECT_EQ(g_tab->bookmarks.size(), rows) << what;
    TearDown();
    SetUp();
  }
}

}  // namespace
