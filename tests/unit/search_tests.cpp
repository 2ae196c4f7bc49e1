// Text search: new searches, stepping with wrap-around, the no-results toast, words broken by a line-end
// hyphen, Thai text.
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <vector>
#include "core/app.h"
#include "shell/main_window.h"
#include "shell/search.h"
#include "shell/view.h"
#include "tests/unit/test_support.h"
#include "ui/translations.h"

namespace {
// A hidden main window made by the program's own code supplies the find box.
class SearchTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_quiet = true;
    g_en = true;
    HINSTANCE inst = GetModuleHandleW(nullptr);
    RegisterMainClass(inst);
    CreateMainWindow(inst);
  }
  void SetUp() override {
    ASSERT_NE(App::hFind, nullptr);
    ASSERT_TRUE(LoadFile(FixturePath(L"search-10p.pdf"), false, L""));
    App::toast.clear();
  }
  void TearDown() override { g_tab->pdf.Release(); }
  // Types the text into the find box and presses Enter (or Shift+Enter).
  void Find(const std::wstring& text, bool forward = true) {
    SetWindowTextW(App::hFind, text.c_str());
    RunSearch(forward);
  }
  int CurrentHitPage() { return g_tab->matches.at(g_tab->matchIdx).page; }
};

// "needle" is on the pages with index 2, 5 and 9; "Filler page" on 0, 1, 3, 4, 6, 7 and 8.
struct StartCase {
  const wchar_t* text;
  int curPage;
  bool forward;
  size_t hits;
  int startIdx;
};

TEST_F(SearchTest, NewSearchStartsAtOrAfterTheCurrentPage) {
  const StartCase cases[] = {
      {L"needle", 4, true, 3, 1},       {L"needle", 4, false, 3, 1},  {L"needle", 0, true, 3, 0},
      {L"needle", 9, false, 3, 2},      {L"NeEdLe", 5, true, 3, 1},   {L"needle", 6, true, 3, 2},
      {L"Filler page", 9, true, 7, 0},  // every hit before the current page: forward wraps to the first
      {L"Filler page", 9, false, 7, 6},  // and backward starts from the last one
      {L"The needle", 5, false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << Utf8(c.text) << " from page " << c.curPage);
    g_tab->lastQuery.clear();
    g_tab->curPage = c.curPage;
    Find(c.text, c.forward);
    EXPECT_EQ(g_tab->lastQuery, c.text);
    ASSERT_EQ(g_tab->matches.size(), c.hits);
    EXPECT_EQ(g_tab->matchIdx, c.startIdx);
    EXPECT_EQ(g_tab->curPage, CurrentHitPage());
    EXPECT_TRUE(App::toast.empty());
  }
}

TEST_F(SearchTest, HitsHaveRectanglesOnTheirPages) {
  Find(L"needle");
  ASSERT_EQ(g_tab->matches.size(), 3u);
  const int pages[] = {2, 5, 9};
  for (int i = 0; i < 3; ++i) {
    const Match& m = g_tab->matches[i];
    EXPECT_EQ(m.page, pages[i]);
    ASSERT_FALSE(m.rects.empty());
    // The headings are set in 24 pt at x = 72, baseline 700 on a 612 x 792 page.
    EXPECT_GT(m.rects[0].left, 72.0f);
    EXPECT_LT(m.rects[0].right, 612.0f);
    EXPECT_NEAR(m.rects[0].top, 718.0, 8.0);
    EXPECT_LT(m.rects[0].bottom, m.rects[0].top);
  }
  // The search leaves no text page loaded that was not loaded before.
  for (auto t : g_tab->pdf.texts) EXPECT_EQ(t, nullptr);
}

TEST_F(SearchTest, SameTextStepsAndWraps) {
  g_tab->curPage = 4;
  Find(L"needle");
  EXPECT_EQ(CurrentHitPage(), 5);
  const std::pair<bool, int> steps[] = {{true, 9}, {true, 2}, {true, 5}, {false, 2}, {false, 9}, {false, 5}};
  for (const auto& [forward, page] : steps) {
    Find(L"needle", forward);
    EXPECT_EQ(CurrentHitPage(), page);
    EXPECT_EQ(g_tab->curPage, page);
  }
  // Only the case changed: a new search, which starts again from the current page.
  g_tab->curPage = 0;
  Find(L"NEEDLE");
  EXPECT_EQ(g_tab->lastQuery, L"NEEDLE");
  EXPECT_EQ(g_tab->matchIdx, 0);
}

// On a page turned by any quarter the hit is scrolled into view: its rectangle, as the view draws the page, lies
// inside the view. Each page's hit sits where its turn takes it far down the page.
TEST_F(SearchTest, TheHitIsBroughtIntoViewOnEveryTurn) {
  ASSERT_TRUE(LoadFile(FixturePath(L"search-rotated.pdf"), false, L""));
  g_tab->curPage = 0;
  Find(L"needle");
  ASSERT_EQ(g_tab->matches.size(), 4u);
  for (int turn = 0; turn < 4; ++turn) {
    const Match& m = g_tab->matches.at(g_tab->matchIdx);
    ASSERT_EQ(m.page, turn);
    EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(m.page)), turn);
    const FS_RECTF& r = m.rects[0];
    RECT hit{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (POINT c : {PageToDev(m.page, r.left, r.bottom), PageToDev(m.page, r.right, r.top)}) {
      hit = {std::min(hit.left, c.x), std::min(hit.top, c.y), std::max(hit.right, c.x), std::max(hit.bottom, c.y)};
    }
    SCOPED_TRACE(testing::Message() << "turned " << turn * 90 << ": hit " << hit.top << ".." << hit.bottom
                                    << ", view " << App::rcView.top << ".." << App::rcView.bottom);
    EXPECT_GE(hit.top, App::rcView.top);
    EXPECT_LE(hit.bottom, App::rcView.bottom);
    EXPECT_GE(hit.left, App::rcView.left);
    EXPECT_LE(hit.right, App::rcView.right);
    Find(L"needle");
  }
}

TEST_F(SearchTest, NoResultsShowsToastAndKeepsTheView) {
  GoPage(3);  // in continuous mode the current page follows the scroll position
  Find(L"zzz");
  EXPECT_EQ(App::toast, L"No results for “zzz”");
  EXPECT_TRUE(g_tab->matches.empty());
  EXPECT_EQ(g_tab->matchIdx, -1);
  EXPECT_EQ(g_tab->curPage, 3);
}

TEST_F(SearchTest, EmptySearchForgetsTheLastQuery) {
  Find(L"needle");
  ASSERT_EQ(g_tab->matches.size(), 3u);
  Find(L"");
  EXPECT_TRUE(g_tab->matches.empty());
  EXPECT_EQ(g_tab->matchIdx, -1);
  EXPECT_TRUE(g_tab->lastQuery.empty());
  // The same text again searches afresh instead of stepping through an empty list.
  Find(L"needle");
  EXPECT_EQ(g_tab->matches.size(), 3u);
  EXPECT_GE(g_tab->matchIdx, 0);
}

TEST_F(SearchTest, LongQueryIsCutTo255Characters) {
  Find(std::wstring(300, L'q'));
  EXPECT_EQ(g_tab->lastQuery, std::wstring(255, L'q'));
  EXPECT_EQ(App::toast, L"No results for “" + std::wstring(255, L'q') + L"”");
}

TEST_F(SearchTest, WithoutDocumentNothingHappens) {
  g_tab->pdf.Release();
  Find(L"needle");
  EXPECT_TRUE(g_tab->matches.empty());
  EXPECT_TRUE(App::toast.empty());
}

TEST_F(SearchTest, WordsBrokenByALineEndHyphen) {
  // Four lines of 14 pt Helvetica with baselines 18 pt apart from 700 down: "contin-" ends line 1 and
  // "compli-" line 3; line 2 holds "complicated" whole and line 4 "well-known".
  ASSERT_TRUE(LoadFile(FixturePath(L"text-hyphen.pdf"), false, L""));
  const struct {
    const wchar_t* text;
    std::vector<std::vector<int>> lines;  // the lines each hit's rectangles lie on, hit by hit
  } cases[] = {
      {L"continues", {{1, 2}}},
      {L"complicated", {{2}, {3, 4}}},
      {L"COMPLICATED", {{2}, {3, 4}}},
      {L"continues on the", {{1, 2}}},
      {L"line  continues", {{1, 2}}},
      {L"just as complicated.", {{3, 4}}},
      {L"contin", {{1}}},
      {L"ues", {{2}}},
      {L"well-known", {{4}}},
      {L"continuesx", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    g_tab->lastQuery.clear();
    g_tab->curPage = 0;
    Find(c.text);
    std::vector<std::vector<int>> got;
    for (const Match& m : g_tab->matches) {
      std::set<int> lines;
      for (const FS_RECTF& r : m.rects) lines.insert((int)std::lround((700 - (r.top + r.bottom) / 2) / 18) + 1);
      got.emplace_back(lines.begin(), lines.end());
    }
    EXPECT_EQ(got, c.lines);
  }
}

TEST_F(SearchTest, ThaiText) {
  wchar_t dir[1024] = {};
  if (!GetEnvironmentVariableW(L"VARNEL_CORPUS", dir, 1024)) GTEST_SKIP() << "no corpus";
  std::wstring path = L"Z:" + std::wstring(dir) + L"/thai-truetype-outline-links-5p.pdf";
  for (auto& ch : path)
    if (ch == L'/') ch = L'\\';
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no Thai document";
  ASSERT_TRUE(LoadFile(path, false, L""));
  Find(L"ภาษาไทย");
  ASSERT_EQ(g_tab->matches.size(), 4u);
  for (const auto& m : g_tab->matches) EXPECT_EQ(m.page, 3);
  EXPECT_EQ(g_tab->curPage, 3);
}
}  // namespace
