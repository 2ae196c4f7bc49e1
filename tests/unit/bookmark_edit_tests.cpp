// Bookmark editing: where new rows go, which rows a delete takes and what it asks, and the outline
// written back (added, renamed, deleted, from a contents page, blank titles, undo).
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "core/app.h"
#include "core/undo.h"
#include "operations/bookmark_edit.h"
#include "operations/operations.h"
#include "shell/bookmarks.h"
#include "tests/unit/doc_test.h"

namespace {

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

}  // namespace
