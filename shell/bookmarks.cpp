// The bookmarks panel: rows from the outline or a contents page, visible rows, clicks and painting.
#include "shell/bookmarks.h"
#include <fpdf_doc.h>
#include "core/app.h"
#include "shell/commands.h"
#include "shell/toc_list.h"
#include "shell/view.h"
#include "ui/draw.h"
#include "ui/font_fallback.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include "ui/widgets.h"

namespace {
// Appends the children of parent (and, depth first, theirs) as rows.
void Walk(App* a, FPDF_BOOKMARK parent, int depth, int parentRow) {
  // The first call passes a null parent, which PDFium takes as the root of the outline. Rows land
  // in pre-order, so a parent stands before all its descendants; BmRows relies on that order.
  FPDF_DOCUMENT doc = a->pdf.doc;
  for (FPDF_BOOKMARK b = FPDFBookmark_GetFirstChild(doc, parent); b; b = FPDFBookmark_GetNextSibling(doc, b)) {
    if (a->bookmarks.size() >= kBmMaxRows) return;
    BmItem row;
    row.level = depth;
    row.parent = parentRow;
    // PDFium reports the title length in bytes of UTF-16, terminator included, so 2 means an empty
    // title and 3 is the least that can hold any text.
    unsigned long size = FPDFBookmark_GetTitle(b, nullptr, 0);
    if (size >= 3) {
      // Rounds down to an even count and adds one more wide character, so the zero-filled buffer
      // stays terminated. A size of 10 gives 12 bytes, or 6 characters.
      unsigned long bytes = (size & ~1UL) + 2;
      std::vector<wchar_t> title(bytes / 2, 0);
      FPDFBookmark_GetTitle(b, title.data(), bytes);
      row.title = title.data();
    }
    FPDF_DEST dest = FPDFBookmark_GetDest(doc, b);
    if (!dest) {
      // An entry without a direct destination may still jump through a GoTo action. Other action
      // types leave dest null, and the row's page is then not set here.
      FPDF_ACTION action = FPDFBookmark_GetAction(b);
      if (action && FPDFAction_GetType(action) == PDFACTION_GOTO) dest = FPDFAction_GetDest(doc, action);
    }
    if (dest) {
      row.page = FPDFDest_GetDestPageIndex(doc, dest);
      FPDF_BOOL hasX = 0, hasY = 0, hasZoom = 0;
      FS_FLOAT x = 0, y = 0, zoom = 0;
      // The height is stored only if the destination names one; otherwise the row stands for the
      // top of its page.
      if (FPDFDest_GetLocationInPage(dest, &hasX, &hasY, &hasZoom, &x, &y, &zoom) && hasY) {
        row.hasY = true;
        row.y = y;
      }
    }
    // The position is kept as an index because the recursive call appends to the same vector, and
    // a reallocation would invalidate a reference to this row.
    int index = (int)a->bookmarks.size();
    a->bookmarks.push_back(std::move(row));
    // Rows at level kBmMaxDepth are still added, but their children are not visited.
    if (depth < kBmMaxDepth) Walk(a, b, depth + 1, index);
    // A first child is appended directly after its parent, so looking at the next row is enough.
    // Children cut off by the row or depth limit do not count, and such a row gets no arrow.
    a->bookmarks[index].hasChildren =
        index + 1 < (int)a->bookmarks.size() && a->bookmarks[index + 1].parent == index;
  }
}

double PageHeightPt(App* a, int page) {
  // Uses the tab's stored height when there is a positive one and asks the document otherwise. The
  // page must not be negative; CurrentRow checks that before calling.
  if (page < (int)a->pageHPt.size() && a->pageHPt[page] > 0) return a->pageHPt[page];
  double w, h;
  a->pdf.PageSize(page, w, h);
  return h;
}

// One line of text, left-aligned, vertically centred, cut with an ellipsis.
void Label(HDC dc, const std::wstring& text, RECT rc, HFONT font, COLORREF color) {
  HGDIOBJ old = SelectObject(dc, font ? font : ui::g_font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  ui::DrawUiText(dc, text.c_str(), (int)text.size(), &rc,
                 DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, old);
}

void Fill(HDC dc, RECT rc, COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &rc, b);
  DeleteObject(b);
}

// The visible row of the reading position: the last one whose target lies at or above it.
int CurrentRow(App* a, const std::vector<int>& rows) {
  // The reading position is taken a little below the top of the view, so a heading just under the
  // edge already counts as reached. The result indexes rows, not a->bookmarks, and is -1 when no
  // row qualifies.
  int threshold = a->scrollY + ui::Dp(40), current = -1;
  for (int i = 0; i < (int)rows.size(); ++i) {
    const BmItem& b = a->bookmarks[rows[i]];
    if (b.page < 0 || b.page >= (int)a->pageY.size()) continue;
    // PDF heights run upwards from the page bottom, so the distance from the top is height minus
    // y. With height 842, y 700 and zoom 1.5 the offset is 213 pixels.
    int offset = b.hasY ? (int)((PageHeightPt(a, b.page) - b.y) * a->zoom) : 0;
    bool passed = App::continuous ? a->pageY[b.page] + offset <= threshold : b.page <= a->curPage;
    if (passed) current = i;
  }
  return current;
}
}  // namespace

void LoadBookmarks() {
  App* a = g_tab;
  a->bookmarks.clear();
  // Set before the document check, so a tab with no document or no bookmarks is not loaded again
  // on every BmRows call.
  a->bmLoaded = true;
  a->bmFromToc = false;
  if (!a->pdf.doc) return;
  Walk(a, nullptr, 0, -1);
  if (a->bookmarks.empty()) BookmarksFromToc(a);
}

std::vector<int> BmRows() {
  App* a = g_tab;
  if (!a->bmLoaded) LoadBookmarks();
  std::vector<int> rows;
  const auto& bm = a->bookmarks;
  for (int i = 0; i < (int)bm.size(); ++i) {
    bool visible = true;
    // Climbs from the row to its root and stops at the first collapsed ancestor. A collapsed row
    // itself stays visible; only its descendants are hidden.
    for (int p = bm[i].parent; p >= 0 && p < i; p = bm[p].parent)
      if (!bm[p].expanded) {
        visible = false;
        break;
      }
    if (visible) rows.push_back(i);
  }
  return rows;
}

void BookmarkClick(POINT pt) {
  App* a = g_tab;
  std::vector<int> rows = BmRows();
  const RECT& side = App::rcSide;
  // The header does not scroll with the rows, so it is tested first and without sideScroll. Its
  // right end holds the add button; other clicks there do nothing.
  if (pt.y < side.top + ui::Dp(46)) {
    if (pt.x >= side.right - ui::Dp(48)) {
      App::bmSel = -1;
      Command(CmdAddBookmark, -1);
    }
    return;
  }
  // Must mirror the row geometry in PaintBookmarks. With a 46 pixel header, 30 pixel rows and no
  // scroll, a click 100 pixels below the panel top gives (100 - 46) / 30 = 1, the second row.
  int r = (pt.y + a->sideScroll - side.top - ui::Dp(46)) / ui::Dp(30);
  if (r < 0 || r >= (int)rows.size()) return;
  BmItem& row = a->bookmarks[rows[r]];
  int x = side.left + ui::Dp(10) + row.level * ui::Dp(14);
  // The arrow area folds or unfolds a parent. A parent without a target page does so across its
  // whole width, since it has nowhere to jump.
  if (row.hasChildren && (pt.x < x + ui::Dp(18) || row.page < 0)) {
    row.expanded = !row.expanded;
    Layout();
    Repaint();
    return;
  }
  if (row.page < 0 || row.page >= FPDF_GetPageCount(a->pdf.doc)) return;
  // Saved before GoPage moves the view, so the entry holds the place being left.
  a->navBack.push_back({a->curPage, a->scrollY});
  a->organize = false;
  int page = row.page;
  GoPage(page);
  if (App::continuous && row.hasY && page < (int)a->pageY.size())
    ScrollTo(a->scrollX, ContentTopOfY(page, row.y) - ui::Dp(16));
  Layout();
  Repaint();
}

void PaintBookmarks(HDC dc) {
  App* a = g_tab;
  const RECT side = App::rcSide;
  const int header = ui::Dp(46), rowH = ui::Dp(30);
  Fill(dc, side, ui::PANEL);
  std::vector<int> rows = BmRows();
  int saved = SaveDC(dc);
  // Partly scrolled rows would otherwise paint over the header. The clip is undone by RestoreDC
  // before the header texts are drawn.
  IntersectClipRect(dc, side.left, side.top + header, side.right, side.bottom);
  int current = CurrentRow(a, rows);
  if (rows.empty())
    Label(dc, T(L"เอกสารนี้ไม่มีบุ๊กมาร์ก"),
          {side.left + ui::Dp(14), side.top + ui::Dp(52), side.right - ui::Dp(14), side.top + ui::Dp(76)}, ui::g_font,
          ui::MUTED);
  for (int i = 0; i < (int)rows.size(); ++i) {
    int top = side.top + header + i * rowH - a->sideScroll;
    // Rows wholly above the list area are skipped, and the loop ends at the first one below the
    // panel, so a long outline costs little to paint.
    if (top + rowH < side.top + header) continue;
    if (top > side.bottom) break;
    const BmItem& b = a->bookmarks[rows[i]];
    int x = side.left + ui::Dp(10) + b.level * ui::Dp(14);
    if (i == current)
      ui::FillRound(dc, {side.left + ui::Dp(6), top + 1, side.right - ui::Dp(14), top + rowH - 1}, ui::Dp(5),
                    ui::Argb(ui::ACCENT_SOFT), nullptr);
    if (b.hasChildren)
      ui::DrawIcon(dc, b.expanded ? "down" : "chev", x, top + (rowH - ui::Dp(12)) / 2, ui::Dp(12), ui::Argb(ui::MUTED),
                   2.2f);
    HFONT font = b.level == 0 && ui::g_fontBold ? ui::g_fontBold : ui::g_font;
    Label(dc, b.title, {x + ui::Dp(18), top, side.right - ui::Dp(16), top + rowH}, font,
          i == current ? ui::ACCENT : ui::TEXT);
  }
  RestoreDC(dc, saved);
  Label(dc, L"Bookmarks",
        {side.left + ui::Dp(14), side.top + ui::Dp(8), side.right - ui::Dp(10), side.top + ui::Dp(40)},
        ui::g_fontTitle, ui::TEXT);
  if (a->bmFromToc)
    Label(dc, T(L"จากหน้าสารบัญ"),
          {side.left + ui::Dp(128), side.top + ui::Dp(12), side.right - ui::Dp(46), side.top + ui::Dp(38)},
          ui::g_fontSmall, ui::MUTED);
  ui::DrawIcon(dc, "add", side.right - ui::Dp(40), side.top + ui::Dp(15), ui::Dp(18),
               ui::Argb(a->ReadOnly() ? ui::MUTED : ui::ACCENT), 2.0f);
  Fill(dc, {side.left, side.top, side.left + 1, side.bottom}, ui::LINE);
  App::sbS.Draw(dc);
}
