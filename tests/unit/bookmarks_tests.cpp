// The bookmarks panel: outline rows and their limits, the contents list from a contents page, clicks.
#include <gtest/gtest.h>
#include <windows.h>
#include <gdiplus.h>
#include <string>
#include "core/app.h"
#include "shell/bookmarks.h"
#include "shell/view.h"
#include "shell/main_window.h"
#include "shell/toc_list.h"
#include "tests/unit/test_support.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
class GdiplusEnv : public testing::Environment {
 public:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&token_, &in, nullptr);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

 private:
  ULONG_PTR token_ = 0;
};
const auto* const kGdiplus = testing::AddGlobalTestEnvironment(new GdiplusEnv);

TEST(TocText, TitleAndPrintedNumber) {
  struct Case {
    const wchar_t* text;
    const wchar_t* title;
    int printed;
  };
  const Case cases[] = {
      {L"Chapter name . . . . . . . 17", L"Chapter name", 17},
      {L"Getting Started .......... 1", L"Getting Started", 1},
      {L"Appendix \u2026 8", L"Appendix", 8},
      {L"Closing words\u2026", L"Closing words", -1},       // a final ellipsis counts as a leader
      {L"Overview 12345", L"Overview 12345", -1},           // five digits: not a page number
      {L"Summary 2024", L"Summary 2024", 2024},             // without leader the number stays in the title
      {L"  Intro\t....\t3  ", L"Intro", 3},
      {L"Summary..", L"Summary", -1},                        // trailing dots and spaces go
      {L"1.2 Scope ... 0", L"1.2 Scope", 0},
      {L"42", L"42", 42},
      {L"", L"", -1},
      {L"๑.๒ เบื้องต้น . . . . . . . ๑๒", L"๑.๒ เบื้องต้น", 12},  // Thai digits read as digits
      {L"บทนำ ..... ๗", L"บทนำ", 7},
  };
  for (const auto& c : cases) {
    int printed = -2;
    EXPECT_EQ(TocTitle(c.text, &printed), c.title) << Utf8(c.text);
    EXPECT_EQ(printed, c.printed) << Utf8(c.text);
    EXPECT_EQ(TocTitle(c.text, nullptr), c.title) << Utf8(c.text);
  }
}

TEST(TocText, LevelFromSectionNumber) {
  const std::pair<const wchar_t*, int> cases[] = {
      {L"1 Introduction", 0}, {L"1. Introduction", 0}, {L"2.3 Methods", 1},  {L"2.3.1 Data", 2},
      {L"1.2.3.4.5.6 Deep", 4}, {L"Appendix", 0},      {L".5 Half", 1},       {L"... 3", 0},
      {L"", 0},               {L"๑.๒ เบื้องต้น", 1},   {L"๑.๓.๔ หมายเหตุ", 2}, {L"๑ สิ่งที่ควรรู้", 0},
  };
  for (const auto& [title, level] : cases) EXPECT_EQ(TocLevel(title), level) << Utf8(title);
}

class BookmarksTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_quiet = true;
    HINSTANCE inst = GetModuleHandleW(nullptr);
    RegisterMainClass(inst);
    CreateMainWindow(inst);
  }
  void Open(const std::wstring& file) {
    ASSERT_TRUE(LoadFile(file.find(L'\\') == std::wstring::npos ? FixturePath(file) : file, false, L""));
  }
  void TearDown() override { g_tab->pdf.Release(); }
  const std::vector<BmItem>& Rows() {
    BmRows();
    return g_tab->bookmarks;
  }
};

TEST_F(BookmarksTest, OutlineRows) {
  Open(L"outline-5p.pdf");
  const auto& bm = Rows();
  ASSERT_EQ(bm.size(), 3u);
  const wchar_t* titles[] = {L"Start", L"Middle", L"End"};
  const int pages[] = {0, 2, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bm[i].title, titles[i]);
    EXPECT_EQ(bm[i].page, pages[i]);
    EXPECT_EQ(bm[i].level, 0);
    EXPECT_EQ(bm[i].parent, -1);
    EXPECT_FALSE(bm[i].hasChildren);
  }
  EXPECT_FALSE(g_tab->bmFromToc);
  EXPECT_TRUE(g_tab->bmLoaded);
}

TEST_F(BookmarksTest, LargeOutlineStopsAt5000Rows) {
  Open(L"outline-6000.pdf");
  EXPECT_EQ(BmRows().size(), 5000u);
  EXPECT_EQ(g_tab->bookmarks.back().title, L"Entry 4999");
}

TEST_F(BookmarksTest, DeepOutlineStopsAtLevel12) {
  Open(L"outline-deep.pdf");
  EXPECT_EQ(BmRows().size(), 2u);  // rows start collapsed
  const auto& bm = g_tab->bookmarks;
  ASSERT_EQ(bm.size(), 14u);  // levels 0 to 12 of the chain, and the second top-level entry
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(bm[i].level, i);
    EXPECT_EQ(bm[i].parent, i - 1);
    EXPECT_EQ(bm[i].hasChildren, i < 12);
    EXPECT_EQ(bm[i].title, L"Level " + std::to_wstring(i));
  }
  EXPECT_EQ(bm[13].level, 0);
  EXPECT_EQ(bm[13].parent, -1);
  for (auto& b : g_tab->bookmarks) b.expanded = true;
  EXPECT_EQ(BmRows().size(), 14u);
  g_tab->bookmarks[3].expanded = false;
  EXPECT_EQ(BmRows(), (std::vector<int>{0, 1, 2, 3, 13}));
}

TEST_F(BookmarksTest, ContentsPageOfLinks) {
  Open(L"toc-links.pdf");
  const auto& bm = Rows();
  ASSERT_EQ(bm.size(), 5u);
  const wchar_t* titles[] = {L"1 Introduction", L"2 Methods", L"2.1 Data sources", L"3 Results", L"4 Discussion"};
  const int levels[] = {0, 0, 1, 0, 0}, parents[] = {-1, -1, 1, -1, -1}, pages[] = {2, 3, 3, 4, 5};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(bm[i].title, titles[i]);
    EXPECT_EQ(bm[i].level, levels[i]);
    EXPECT_EQ(bm[i].parent, parents[i]);
    EXPECT_EQ(bm[i].page, pages[i]);
    EXPECT_EQ(bm[i].hasChildren, i == 1);
  }
  EXPECT_TRUE(bm[2].hasY);
  EXPECT_DOUBLE_EQ(bm[2].y, 500.0);
  EXPECT_FALSE(bm[0].hasY);
  EXPECT_TRUE(g_tab->bmFromToc);
  // Text pages opened for the heuristic are closed again, except the current page's.
  for (size_t p = 1; p < g_tab->pdf.texts.size(); ++p) EXPECT_EQ(g_tab->pdf.texts[p], nullptr) << p;
}

TEST_F(BookmarksTest, ThreeEntriesAreNoContentsPage) {
  Open(L"toc-links-3.pdf");
  EXPECT_TRUE(BmRows().empty());
  EXPECT_FALSE(g_tab->bmFromToc);
}

TEST_F(BookmarksTest, ContentsLinesWithPrintedPageNumbers) {
  Open(L"toc-lines.pdf");
  const auto& bm = Rows();
  ASSERT_EQ(bm.size(), 5u);
  const wchar_t* titles[] = {L"Getting Started", L"Basic Usage", L"Advanced Topics", L"Appendix Notes", L"Index"};
  // Printed page 1 is found on the page with index 4: offset 3; printed 20 is clamped to the last page.
  const int pages[] = {4, 8, 10, 11, 11};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(bm[i].title, titles[i]);
    EXPECT_EQ(bm[i].page, pages[i]);
    EXPECT_EQ(bm[i].level, 0);
  }
  EXPECT_TRUE(g_tab->bmFromToc);
}

// Section and page numbers in Thai digits give levels and pages like Arabic ones.
TEST_F(BookmarksTest, ContentsLinesWithThaiDigits) {
  Open(L"toc-thai.pdf");
  const auto& bm = Rows();
  ASSERT_EQ(bm.size(), 4u);
  const wchar_t* titles[] = {L"๑ กขฃค", L"๑.๑ ฅฆง", L"๑.๒ จฉช", L"๒ ซฌญฎ"};
  const int levels[] = {0, 1, 1, 0}, parents[] = {-1, 0, 0, -1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bm[i].title, titles[i]);
    EXPECT_EQ(bm[i].level, levels[i]);
    EXPECT_EQ(bm[i].parent, parents[i]);
    EXPECT_EQ(bm[i].page, 3 + i);
  }
  EXPECT_TRUE(g_tab->bmFromToc);
}

TEST_F(BookmarksTest, ClicksExpandAndJump) {
  Open(L"outline-deep.pdf");
  App::showSide = true;
  App::sideMode = 1;
  g_tab->sideScroll = 0;
  Relayout();  // the layout places the side panel
  int left = App::rcSide.left, rowY = App::rcSide.top + ui::Dp(46) + ui::Dp(15);
  // The expander of the first row shows its child.
  BookmarkClick({left + ui::Dp(14), rowY});
  EXPECT_TRUE(g_tab->bookmarks[0].expanded);
  ASSERT_EQ(BmRows(), (std::vector<int>{0, 1, 13}));
  EXPECT_TRUE(g_tab->navBack.empty());
  // The title of the second visible row ("Level 1", page 1) jumps there and remembers where the view was.
  g_tab->curPage = 2;
  g_tab->scrollY = 0;
  BookmarkClick({left + ui::Dp(120), rowY + ui::Dp(30)});
  EXPECT_EQ(g_tab->curPage, 1);
  ASSERT_EQ(g_tab->navBack.size(), 1u);
  EXPECT_EQ(g_tab->navBack[0].first, 2);
  EXPECT_FALSE(g_tab->bookmarks[1].expanded);
  // Below the last row nothing happens.
  BookmarkClick({left + ui::Dp(120), rowY + ui::Dp(30) * 5});
  EXPECT_EQ(g_tab->curPage, 1);
  EXPECT_EQ(g_tab->navBack.size(), 1u);
  App::showSide = false;
}

// The panel painted into a bitmap: its background, the current row's highlight, the contents-page note.
class PanelPicture {
 public:
  PanelPicture(int w, int h) : w_(w), h_(h) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(bi.bmiHeader), w, -h, 1, 32, BI_RGB};
    bmp_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, (void**)&bits_, nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bmp_);
    App::rcSide = {0, 0, w, h};
    PaintBookmarks(dc_);
    GdiFlush();
  }
  ~PanelPicture() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bmp_);
  }
  COLORREF At(int x, int y) const {
    uint32_t p = bits_[y * w_ + x];
    return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
  }
  // Pixels in the rectangle that differ from the colour.
  int Differing(RECT r, COLORREF c) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += At(x, y) != c;
    return n;
  }

 private:
  int w_, h_;
  HBITMAP bmp_;
  HDC dc_;
  HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

TEST_F(BookmarksTest, PanelPainting) {
  ui::InitFonts();
  g_en = true;
  Open(L"toc-links.pdf");
  ASSERT_EQ(Rows().size(), 5u);
  g_tab->bookmarks[1].expanded = true;
  // Continuous pages 1000 px apart at 1 px per point; "2 Methods" targets the top of the page with index 3,
  // "2.1 Data sources" the same page 292 points further down (y = 500 on a 792-point page).
  App::continuous = true;
  g_tab->zoom = 1.0;
  g_tab->pageY = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000};
  g_tab->sideScroll = 0;
  int w = ui::Dp(280), h = ui::Dp(400), header = ui::Dp(46), row = ui::Dp(30);
  auto highlighted = [&](const PanelPicture& pic, int i) {
    return pic.At(ui::Dp(8), header + i * row + row / 2) == ui::ACCENT_SOFT;
  };
  const std::pair<int, int> cases[] = {{3000, 1}, {3291, 1}, {3292, 2}, {2999, 0}, {0, -1}};
  for (const auto& [readTo, current] : cases) {
    g_tab->scrollY = readTo - ui::Dp(40);
    PanelPicture pic(w, h);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(highlighted(pic, i), i == current) << readTo << " row " << i;
  }
  g_tab->scrollY = 3000 - ui::Dp(40);
  PanelPicture pic(w, h);
  EXPECT_EQ(pic.At(w / 2, header + 6 * row), ui::PANEL);
  EXPECT_EQ(pic.At(0, h / 2), ui::LINE);
  // Titles, the header and the note "from contents page" are drawn.
  for (int i = 0; i < 5; ++i)
    EXPECT_GT(pic.Differing({ui::Dp(30), header + i * row + 4, w - ui::Dp(16), header + (i + 1) * row - 4},
                            i == 1 ? ui::ACCENT_SOFT : ui::PANEL), 20) << i;
  EXPECT_GT(pic.Differing({ui::Dp(14), ui::Dp(8), ui::Dp(120), ui::Dp(40)}, ui::PANEL), 20);
  EXPECT_GT(pic.Differing({ui::Dp(128), ui::Dp(12), w - ui::Dp(46), ui::Dp(38)}, ui::PANEL), 20);
}

TEST_F(BookmarksTest, EmptyPanelSaysSo) {
  ui::InitFonts();
  Open(L"toc-links-3.pdf");
  int w = ui::Dp(260), h = ui::Dp(200);
  PanelPicture pic(w, h);
  EXPECT_GT(pic.Differing({ui::Dp(14), ui::Dp(52), w - ui::Dp(14), ui::Dp(76)}, ui::PANEL), 20);
  // No note about a contents page.
  EXPECT_EQ(pic.Differing({ui::Dp(128), ui::Dp(12), w - ui::Dp(46), ui::Dp(38)}, ui::PANEL), 0);
}
}  // namespace
