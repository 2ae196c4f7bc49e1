// Organise mode: grid geometry, hit test, drop index, selection by press, moving pages in place,
// and the page operations that change the page list.
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <fpdf_edit.h>
#include <set>
#include <vector>
#include "core/app.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "operations/organize.h"
#include "operations/page_ops.h"
#include "tests/unit/test_support.h"
#include "tests/unit/view_support.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
class Organize : public testing::Test {
 protected:
  // The view is 1000 by 800 pixels but starts at (20, 50), so code that forgets to add the view's
  // origin gives wrong positions. The cell width and the key state are reset because tests change
  // both.
  void SetUp() override {
    ui::g_dpi = 96;
    g_quiet = true;
    g_en = true;
    App::hwnd = nullptr;
    App::rcView = {20, 50, 1020, 850};
    App::orgW = 150;
    App::drag = 0;
    App::toast.clear();
    Keys({});
  }
  void TearDown() override {
    // FailedMoveRestoresTheSnapshot swaps this global pointer, and later tests need the real
    // PDFium call back.
    g_movePages = FPDF_MovePages;
    App* a = g_tab;
    a->organize = false;
    a->selPages.clear();
    a->orgAnchor = -1;
    a->orgScroll = 0;
    a->docUndo.clear();
    a->isSigned = false;
    a->dirty = false;
    ClearCache(-1);
    a->pdf.Release();
    // As in Doc, the flag is set before UpdatePages so that the page list is worked out again,
    // here for a tab without a document.
    a->pagesChanged = true;
    UpdatePages(false);
    ui::g_dpi = 96;
    Keys({});
  }
  // Pages told apart by their widths: 100 + index points wide unless sizes are given.
  static void Doc(int n) {
    std::vector<PageSizePt> sizes;
    for (int i = 0; i < n; ++i) sizes.push_back({100.0 + i, 200});
    Doc(sizes);
  }
  static void Doc(const std::vector<PageSizePt>& sizes) {
    MakeDoc(sizes);
    g_tab->pagesChanged = true;
    UpdatePages(false);
  }
  // Subtracting 100 turns each width back into the index the page was created with. If page 3 is
  // moved to the front, its width of 103 makes the list start with 3. This holds only for
  // documents made by Doc(int).
  static std::vector<int> Widths() {
    std::vector<int> w;
    for (int i = 0; i < FPDF_GetPageCount(g_tab->pdf.doc); ++i) {
      FS_SIZEF s{};
      FPDF_GetPageSizeByIndexF(g_tab->pdf.doc, i, &s);
      w.push_back((int)std::lround(s.width) - 100);
    }
    return w;
  }
  // Replaces the whole key state of this thread. The high bit, 0x80, means "down", and keys not
  // listed become "up", so an empty list releases everything.
  static void Keys(std::initializer_list<int> keys) {
    BYTE state[256] = {};
    for (int k : keys) state[k] = 0x80;
    SetKeyboardState(state);
  }
  // The drop index the pointer handlers show for a drag of page 0 to `pt`; nothing is moved.
  static int DropAt(POINT pt) {
    App* a = g_tab;
    a->selPages = {0};
    a->orgScroll = 0;
    App::drag = 0;
    OnLDown(Cell(0));
    // The first move goes 100 pixels both ways, well past the distance that starts a drag, so the
    // second one only has to set the drop index.
    OnMove({Cell(0).x + 100, Cell(0).y + 100});
    OnMove(pt);
    int drop = a->orgDrop;
    // The drag is ended by resetting the state by hand, because a release through OnLUp would
    // carry out the move. The scroll position goes back as well, since moves near an edge scroll
    // the grid.
    App::drag = 0;
    a->orgDragging = false;
    a->orgDrop = a->orgPressed = -1;
    a->orgScroll = 0;
    return drop;
  }
  // Client point inside cell `page` at fractions of the cell size.
  static POINT Cell(int page, double fx = 0.5, double fy = 0.5) {
    OrgGrid g = OrgLayout();
    int x = g.left + (page % g.cols) * g.cellW + (int)(fx * g.cellW);
    int y = App::rcView.top + ui::Dp(10) + (page / g.cols) * g.cellH - g_tab->orgScroll + (int)(fy * g.cellH);
    return {x, y};
  }
};

struct GridCase {
  const char* name;
  std::vector<PageSizePt> pages;
  int viewW;
  int dpi;
  OrgGrid want;
};

TEST_F(Organize, GridGeometryFollowsPageShapesViewAndDpi) {
  const std::vector<PageSizePt> landscape(3, {842, 595}), wide(3, {900, 300});
  const std::vector<PageSizePt> tall = {{612, 792}, {100, 200}, {612, 792}};
  const std::vector<PageSizePt> a4(3, {595, 842});
  // cols, cellW, cellH, thumbW, thumbH, left, totalH
  const GridCase cases[] = {
      {"landscape A4 0.707", landscape, 1000, 96, {5, 180, 151, 150, 105, 63, 171}},
      {"landscape A4 0.707", landscape, 1000, 144, {3, 270, 227, 225, 158, 104, 257}},
      {"3:1 pages stay 0.5", wide, 1000, 96, {5, 180, 121, 150, 75, 63, 141}},
      {"3:1 pages stay 0.5", wide, 1000, 144, {3, 270, 181, 225, 112, 104, 211}},
      {"one tall page makes all 1.8", tall, 1000, 96, {5, 180, 316, 150, 270, 63, 336}},
      {"one tall page makes all 1.8", tall, 1000, 144, {3, 270, 474, 225, 405, 104, 504}},
      {"narrow view: one column, 8 dp margin", a4, 100, 96, {1, 180, 258, 150, 212, 28, 794}},
      {"narrow view: one column, 8 dp margin", a4, 100, 144, {1, 270, 387, 225, 318, 32, 1191}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " at " << c.dpi << " dpi");
    ui::g_dpi = c.dpi;
    // orgW is in pixels, so it has to be scaled again for each dpi: 150 becomes 225 at 144. The
    // dpi must be set first, because Dp depends on it.
    App::orgW = ui::Dp(150);
    App::rcView = {20, 50, 20 + c.viewW, 850};
    Doc(c.pages);
    OrgGrid g = OrgLayout();
    EXPECT_EQ(g.cols, c.want.cols);
    EXPECT_EQ(g.cellW, c.want.cellW);
    EXPECT_EQ(g.cellH, c.want.cellH);
    EXPECT_EQ(g.thumbW, c.want.thumbW);
    EXPECT_EQ(g.thumbH, c.want.thumbH);
    EXPECT_EQ(g.left, c.want.left);
    EXPECT_EQ(g.totalH, c.want.totalH);
  }
}

TEST_F(Organize, HitTestCountsWholeCellsAndNothingElse) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    ui::g_dpi = dpi;
    App::orgW = ui::Dp(150);
    Doc(7);
    g_tab->orgScroll = 0;
    OrgGrid g = OrgLayout();
    // The cases below need a second column for page 1, and the points for pages 6 and 7 assume a
    // grid several columns wide.
    ASSERT_GE(g.cols, 3);
    int top = App::rcView.top + ui::Dp(10);
    // A cell owns its first pixel but not the one after its last. At 96 dpi page 0 covers x 63 to
    // 242, and x 243 already belongs to page 1. Index 7 is the first free place after seven pages,
    // so a point there must miss although it lies inside the grid.
    struct Case {
      POINT pt;
      int page;
    } cases[] = {
        {{g.left, top}, 0},
        {{g.left + g.cellW - 1, top + g.cellH - 1}, 0},  // the margin and label of a cell count
        {{g.left + g.cellW, top}, 1},
        {{g.left - 1, top + 20}, -1},
        {{g.left + g.cols * g.cellW + 2, top + 20}, -1},  // right of the last column
        {{g.left + (7 % g.cols) * g.cellW + 5, top + (7 / g.cols) * g.cellH + 5}, -1},  // after the last page
        {{g.left + (6 % g.cols) * g.cellW + 5, top + (6 / g.cols) * g.cellH + 5}, 6},
    };
    for (const auto& c : cases) EXPECT_EQ(OrgHit(c.pt), c.page) << c.pt.x << "," << c.pt.y;
    // Scrolled by exactly one row, the point that was in page 0 now lies in the first page of the
    // second row, whose index is the column count.
    g_tab->orgScroll = g.cellH;
    EXPECT_EQ(OrgHit({g.left + 2, top + 2}), g.cols);
  }
}

TEST_F(Organize, DropIndexIsTheNearerGap) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    ui::g_dpi = dpi;
    App::orgW = ui::Dp(150);
    Doc(7);
    // DropAt goes through the general pointer handlers, so organise mode has to be on for the
    // press to reach the grid.
    g_tab->organize = true;
    OrgGrid g = OrgLayout();
    int cols = g.cols;
    // The middle of a cell divides the two gaps: 0.3 lies in the left half and gives the gap
    // before page 0, 0.7 the gap after it.
    EXPECT_EQ(DropAt(Cell(0, 0.3)), 0);
    EXPECT_EQ(DropAt(Cell(0, 0.7)), 1);
    EXPECT_EQ(DropAt(Cell(cols - 1, 0.8)), cols);  // after the last cell of the row
    // A point far to the right still belongs to its own row and takes that row's last gap.
    EXPECT_EQ(DropAt({g.left + cols * g.cellW + 200, Cell(0).y}), cols);
    EXPECT_EQ(DropAt(Cell(6, 0.8)), 7);
    EXPECT_EQ(DropAt({Cell(6).x, App::rcView.bottom + 500}), 7);  // below the grid: last row
    EXPECT_EQ(DropAt({Cell(1, 0.3).x, App::rcView.top - 40}), 1);  // above: first row
  }
}

TEST_F(Organize, PressesSelectWithPlainShiftAndCtrl) {
  Doc(8);
  App* a = g_tab;
  a->organize = true;
  a->orgAnchor = -1;
  // The steps run in order and each builds on the selection and anchor left by the one before.
  // Ctrl on page 4 takes it out of {3, 4, 5}, makes it the anchor and starts no drag. Shift on 5
  // with the anchor at 7 replaces the selection with 5 to 7 and leaves the anchor alone. A plain
  // press on empty space clears the selection but keeps the anchor at 1.
  struct Step {
    std::initializer_list<int> keys;
    int page;
    std::set<int> sel;
    int anchor;
    bool drag;
  } steps[] = {
      {{VK_SHIFT}, 3, {3}, 3, true},  // Shift without an anchor is a plain press
      {{VK_SHIFT}, 5, {3, 4, 5}, 3, true},
      {{VK_CONTROL}, 4, {3, 5}, 4, false},
      {{VK_CONTROL}, 7, {3, 5, 7}, 7, true},
      {{VK_SHIFT}, 5, {5, 6, 7}, 7, true},
      {{}, 1, {1}, 1, true},
      {{}, -1, {}, 1, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "press on " << s.page);
    Keys(s.keys);
    // Cleared before each press, so a step that expects no drag does not see the one the previous
    // step started.
    App::drag = 0;
    // The corner is empty: two rows of 316 end far above the bottom of the view, and the last
    // column ends at x 963, left of 1017.
    OrgDown(s.page >= 0 ? Cell(s.page) : POINT{App::rcView.right - 3, App::rcView.bottom - 3});
    EXPECT_EQ(a->selPages, s.sel);
    EXPECT_EQ(a->orgAnchor, s.anchor);
    EXPECT_EQ(App::drag == DragMode::OrgDrag, s.drag);
    if (s.page >= 0) {
      EXPECT_EQ(a->curPage, s.page);
    }
  }
  // Ctrl or Shift on empty space keeps the selection.
  a->selPages = {2, 4};
  Keys({VK_CONTROL});
  OrgDown({App::rcView.right - 3, App::rcView.bottom - 3});
  EXPECT_EQ(a->selPages, (std::set<int>{2, 4}));
}

TEST_F(Organize, PlainPressOnSelectionSettlesOnReleaseOrDragsAll) {
  Doc(6);
  App* a = g_tab;
  a->organize = true;
  a->selPages = {1, 3};
  a->orgAnchor = 1;
  // Released without moving: only the pressed page stays selected.
  OnLDown(Cell(3));
  EXPECT_EQ(a->selPages, (std::set<int>{1, 3}));
  OnMove({Cell(3).x + ui::Dp(3), Cell(3).y + ui::Dp(2)});  // under 6 dp: no drag yet
  EXPECT_FALSE(a->orgDragging);
  OnLUp({Cell(3).x + ui::Dp(3), Cell(3).y + ui::Dp(2)});
  EXPECT_EQ(a->selPages, std::set<int>{3});
  EXPECT_EQ(a->orgAnchor, 3);
  EXPECT_TRUE(a->docUndo.empty());
  // Dragged: every selected page moves, in order, to the gap before page 0.
  a->selPages = {1, 3};
  OnLDown(Cell(3));
  OnMove(Cell(0, 0.1));
  EXPECT_TRUE(a->orgDragging);
  EXPECT_EQ(a->orgDrop, 0);
  OnLUp(Cell(0, 0.1));
  // Pages 1 and 3 come out, which leaves 0, 2, 4, 5, and go in before page 0 in their own order.
  // The selection then follows them to their new places, 0 and 1.
  EXPECT_EQ(Widths(), (std::vector<int>{1, 3, 0, 2, 4, 5}));
  EXPECT_EQ(a->selPages, (std::set<int>{0, 1}));
  EXPECT_EQ(a->orgDrop, -1);
  EXPECT_FALSE(a->orgDragging);
}

TEST_F(Organize, DragNearTheEdgesScrollsTheGrid) {
  // Forty pages make eight rows of 316, far more than the view's 800 pixels. With the start at 100
  // there is room to scroll both ways, so no limit affects the numbers.
  Doc(40);
  App* a = g_tab;
  a->organize = true;
  a->selPages = {0};
  a->orgScroll = 100;
  OnLDown(Cell(0));
  // Each move inside the edge zone scrolls one step of 24 dp: 100 becomes 124 at the bottom edge
  // and goes back to 100 at the top. The last move, 300 pixels below the top, is outside both
  // zones.
  OnMove({Cell(0).x + 40, App::rcView.bottom - ui::Dp(10)});
  EXPECT_EQ(a->orgScroll, 100 + ui::Dp(24));
  OnMove({Cell(0).x + 40, App::rcView.top + ui::Dp(10)});
  EXPECT_EQ(a->orgScroll, 100);
  OnMove({Cell(0).x + 40, App::rcView.top + 300});
  EXPECT_EQ(a->orgScroll, 100);
  // Drops the drag without a release, so no page is moved.
  App::drag = 0;
}

TEST_F(Organize, MovingTheSelectionReordersInPlace) {
  Doc(6);
  App* a = g_tab;
  // The target is a gap counted in the old order, before the selected pages are taken out. Moving
  // page 0 to gap 6 of six pages puts it at index 5, because one page in front of that gap has
  // left.
  struct Case {
    std::set<int> sel;
    int at;
    std::vector<int> order;
    std::set<int> after;
  } cases[] = {
      {{1, 3}, 0, {1, 3, 0, 2, 4, 5}, {0, 1}},
      {{0}, 6, {1, 2, 3, 4, 5, 0}, {5}},
      {{4, 5}, 2, {0, 1, 4, 5, 2, 3}, {2, 3}},
  };
  for (const auto& c : cases) {
    Doc(6);
    a->docUndo.clear();
    a->dirty = false;
    a->selPages = c.sel;
    OrgMoveTo(c.at);
    EXPECT_EQ(Widths(), c.order);
    EXPECT_EQ(a->selPages, c.after);
    EXPECT_EQ(a->curPage, *c.after.begin());
    EXPECT_EQ(a->orgAnchor, *c.after.begin());
    // However many pages move together, they make one undo step.
    EXPECT_EQ(a->docUndo.size(), 1u);
    EXPECT_TRUE(a->dirty);
  }
  // Unchanged order, an empty or stale selection: nothing happens, no snapshot.
  for (auto [sel, at] : std::vector<std::pair<std::set<int>, int>>{{{1, 2}, 1}, {{1, 2}, 3}, {{}, 0}, {{9}, 0}}) {
    Doc(6);
    a->docUndo.clear();
    a->dirty = false;
    a->selPages = sel;
    OrgMoveTo(at);
    EXPECT_EQ(Widths(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(a->docUndo.empty());
    EXPECT_FALSE(a->dirty);
  }
}

// Moves the first page to the end, then reports failure, as a move that stopped halfway would.
FPDF_BOOL HalfMove(FPDF_DOCUMENT doc, const int*, unsigned long, int) {
  int first = 0;
  FPDF_MovePages(doc, &first, 1, FPDF_GetPageCount(doc) - 1);
  return 0;
}

TEST_F(Organize, FailedMoveRestoresTheSnapshot) {
  Doc(4);
  App* a = g_tab;
  g_movePages = HalfMove;
  a->selPages = {2};
  OrgMoveTo(0);
  EXPECT_EQ(Widths(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(App::toast, L"ERROR: Could not move the page");
  // The snapshot taken for the move is used to restore the document and must not remain as an undo
  // step.
  EXPECT_TRUE(a->docUndo.empty());
  EXPECT_FALSE(a->dirty);
  App::toast.clear();
  MovePage(1, +1);
  EXPECT_EQ(Widths(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(App::toast, L"ERROR: Could not move the page");
}

TEST_F(Organize, MovePageSwapsWithItsNeighbour) {
  Doc(4);
  App* a = g_tab;
  // The first page has no neighbour above and the last none below, so both calls must do nothing
  // and take no snapshot.
  MovePage(0, -1);
  MovePage(3, +1);
  EXPECT_EQ(Widths(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(a->docUndo.empty());
  MovePage(1, +1);
  EXPECT_EQ(Widths(), (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(a->curPage, 2);
  MovePage(2, -1);
  EXPECT_EQ(Widths(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(a->curPage, 1);
  EXPECT_EQ(a->docUndo.size(), 2u);
}

TEST_F(Organize, EnteringSelectsTheCurrentPageAndLeavingFreesThumbnails) {
  Doc(30);
  App* a = g_tab;
  // With no width set yet, entering the mode has to supply the default, which is 150 pixels at 96
  // dpi.
  App::orgW = 0;
  a->curPage = 17;
  SetOrganize(true);
  ASSERT_TRUE(a->organize);
  EXPECT_EQ(App::orgW, 150);
  OrgGrid g = OrgLayout();
  EXPECT_EQ(a->selPages, std::set<int>{17});
  EXPECT_EQ(a->orgAnchor, 17);
  // The current page's row is placed a third of the 800 pixel view from the top. Page 17 is in row
  // 3 of a 5 column grid, so the scroll position is 3 * 316 - 266 = 682.
  EXPECT_EQ(a->orgScroll, (17 / g.cols) * g.cellH - 800 / 3);
  // A real bitmap is put in by hand because nothing is painted here. The test never deletes it;
  // from now on it belongs to the cache.
  a->orgCache[0] = CreateBitmap(2, 2, 1, 32, nullptr);
  SetOrganize(false);
  EXPECT_FALSE(a->organize);
  EXPECT_TRUE(a->orgCache.empty());
  EXPECT_EQ(a->selPages, std::set<int>{17});
  // A signed document stays out of organise mode.
  a->isSigned = true;
  SetOrganize(true);
  EXPECT_FALSE(a->organize);
  EXPECT_EQ(App::toast, L"This document is digitally signed and cannot be edited");
}

TEST_F(Organize, RotationDeletionAndSavingPages) {
  Doc(3);
  App* a = g_tab;
  // Each call turns all three pages a quarter further, so the rotation reads 1, 2, 3 and then 0
  // again. The undo count below grows by one per call, not per page.
  for (int turn = 1; turn <= 4; ++turn) {
    RotatePages(0, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FPDFPage_GetRotation(a->pdf.Page(i)), turn % 4);
  }
  EXPECT_EQ(a->docUndo.size(), 4u);
  DeletePage(1);
  EXPECT_EQ(Widths(), (std::vector<int>{0, 2}));
  EXPECT_EQ(a->docUndo.size(), 5u);
  std::wstring dir = TempDir();
  // The indices refer to the document after the deletion, where page 1 is the one created with
  // index 2. It is written first, so the first saved page is 102 points wide.
  EXPECT_TRUE(SavePagesAs({1, 0}, dir + L"\\two.pdf"));
  auto bytes = ReadBytes(dir + L"\\two.pdf");
  // PDFium reads from this buffer for as long as the document is open, so bytes has to stay alive
  // until the document is closed.
  FPDF_DOCUMENT saved = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr);
  ASSERT_NE(saved, nullptr);
  FS_SIZEF s{};
  FPDF_GetPageSizeByIndexF(saved, 0, &s);
  EXPECT_EQ(FPDF_GetPageCount(saved), 2);
  EXPECT_NEAR(s.width, 102, 0.01);
  FPDF_CloseDocument(saved);
  // Nothing is written where the file cannot be made, and no page list means no file; each says why, and
  // Extract's message names the file and the reason. A read-only file stays as it was.
  const std::wstring readOnly = dir + L"\\read-only.pdf";
  const std::vector<uint8_t> old = ReadBytes(dir + L"\\two.pdf");
  ASSERT_TRUE(CopyFileW((dir + L"\\two.pdf").c_str(), readOnly.c_str(), FALSE));
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  const struct {
    std::vector<int> pages;
    std::wstring path;
    const wchar_t* reason;
  } failures[] = {
      {{0}, dir + L"\\missing\\x.pdf", L"the folder does not exist"},
      {{}, dir + L"\\none.pdf", L"the document has no such pages"},
      {{5}, dir + L"\\none.pdf", L"the document has no such pages"},
      {{0}, readOnly, L"the file is read-only"},
  };
  // Each failure goes through both routes: SavePagesAs returns the reason through its last
  // argument, and ExtractTo puts the same reason in the toast after the path.
  for (const auto& f : failures) {
    SCOPED_TRACE(f.reason);
    std::wstring why;
    EXPECT_FALSE(SavePagesAs(f.pages, f.path, nullptr, &why));
    EXPECT_EQ(why, f.reason);
    App::toast.clear();
    EXPECT_FALSE(ExtractTo(f.pages, f.path));
    EXPECT_EQ(App::toast, L"ERROR: Could not extract the page:\n" + f.path + L"\n(" + f.reason + L")");
  }
  // Windows does not delete a read-only file, so the attribute is taken off again once the
  // attempts are over.
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes(readOnly), old);
  EXPECT_EQ(GetFileAttributesW((dir + L"\\none.pdf").c_str()), INVALID_FILE_ATTRIBUTES);
  // One page left: refused before any question.
  Doc(1);
  // Emptied so that the check at the end shows that the refused deletion itself took no snapshot.
  a->docUndo.clear();
  DeletePage(0);
  EXPECT_EQ(App::toast, L"ERROR: A document needs at least one page");
  EXPECT_EQ(FPDF_GetPageCount(a->pdf.doc), 1);
  EXPECT_TRUE(a->docUndo.empty());
}
}  // namespace
