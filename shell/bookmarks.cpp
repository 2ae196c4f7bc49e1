// The bookmarks panel: rows from the outline or a contents page, visible rows, clicks and painting.
#include "shell/bookmarks.h"
#include <fpdf_doc.h>
#include "core/app.h"
#include "shell/commands.h"
#include "shell/toc_list.h"
#include "shell/view.h"
#include "ui/theme.h"

namespace {
constexpr size_t kMaxRows = 5000;
constexpr int kMaxDepth = 12;  // rows exist down to this level

// Appends the children of parent (and, depth first, theirs) as rows.
void Walk(App* a, FPDF_BOOKMARK parent, int depth, int parentRow) {
  FPDF_DOCUMENT doc = a->pdf.doc;
  for (FPDF_BOOKMARK b = FPDFBookmark_GetFirstChild(doc, parent); b; b = FPDFBookmark_GetNextSibling(doc, b)) {
    if (a->bookmarks.size() >= kMaxRows) return;
    BmItem row;
    row.level = depth;
    row.parent = parentRow;
    unsigned long size = FPDFBookmark_GetTitle(b, nullptr, 0);
    if (size >= 3) {
      unsigned long bytes = (size & ~1UL) + 2;
      std::vector<wchar_t> title(bytes / 2, 0);
      FPDFBookmark_GetTitle(b, title.data(), bytes);
      row.title = title.data();
    }
    FPDF_DEST dest = FPDFBookmark_GetDest(doc, b);
    if (!dest) {
      FPDF_ACTION action = FPDFBookmark_GetAction(b);
      if (action && FPDFAction_GetType(action) == PDFACTION_GOTO) dest = FPDFAction_GetDest(doc, action);
    }
    if (dest) {
      row.page = FPDFDest_GetDestPageIndex(doc, dest);
      FPDF_BOOL hasX = 0, hasY = 0, hasZoom = 0;
      FS_FLOAT x = 0, y = 0, zoom = 0;
      if (FPDFDest_GetLocationInPage(dest, &hasX, &hasY, &hasZoom, &x, &y, &zoom) && hasY) {
        row.hasY = true;
        row.y = y;
      }
    }
    int index = (int)a->bookmarks.size();
    a->bookmarks.push_back(std::move(row));
    if (depth < kMaxDepth) Walk(a, b, depth + 1, index);
    a->bookmarks[index].hasChildren =
        index + 1 < (int)a->bookmarks.size() && a->bookmarks[index + 1].parent == index;
  }
}

double PageHeightPt(App* a, int page) {
  double w, h;
  a->pdf.PageSize(page, w, h);
  return h;
}
}  // namespace

void LoadBookmarks() {
  App* a = g_tab;
  a->bookmarks.clear();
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
  if (pt.y < side.top + ui::Dp(46)) {
    if (pt.x >= side.right - ui::Dp(48)) {
      App::bmSel = -1;
      Command(1114, -1);
    }
    return;
  }
  int r = (pt.y + a->sideScroll - side.top - ui::Dp(46)) / ui::Dp(30);
  if (r < 0 || r >= (int)rows.size()) return;
  BmItem& row = a->bookmarks[rows[r]];
  int x = side.left + ui::Dp(10) + row.level * ui::Dp(14);
  if (row.hasChildren && (pt.x < x + ui::Dp(18) || row.page < 0)) {
    row.expanded = !row.expanded;
    Layout();
    Repaint();
    return;
  }
  if (row.page < 0 || row.page >= FPDF_GetPageCount(a->pdf.doc)) return;
  a->navBack.push_back({a->curPage, a->scrollY});
  a->organize = false;
  int page = row.page;
  GoPage(page);
  if (App::continuous && row.hasY && page < (int)a->pageY.size()) {
    a->scrollY = a->pageY[page] + (int)((PageHeightPt(a, page) - row.y) * a->zoom) - ui::Dp(16);
    SyncScroll();
  }
  Layout();
  Repaint();
}
