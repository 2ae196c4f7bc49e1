// A plain page view: the current page fitted into the client area, and the toast.
#include "shell/view.h"
#include "core/app.h"
#include "ui/theme.h"
#include <algorithm>

// Shows one page at a time, scaled to fit the client area, with the toast drawn over it.
// UpdatePages reloads the page sizes and pulls curPage back into range, GoPage moves curPage and
// asks for a repaint, and Paint draws from the page cache, calling RenderPage on a miss.
// PageChanged commits an edit, then drops the bitmaps and boxes derived from that page. Coordinate
// mapping gives fixed results here: PageToDev returns a far off-screen point and PageAt returns
// -1.
void Layout() {
  if (!App::hwnd) return;
  GetClientRect(App::hwnd, &App::rcView);
}

void UpdatePages(bool) {
  App* a = g_tab;
  int n = a->pdf.doc ? FPDF_GetPageCount(a->pdf.doc) : 0;
  a->pageWPt.assign(n, 0);
  a->pageHPt.assign(n, 0);
  for (int i = 0; i < n; ++i) a->pdf.PageSize(i, a->pageWPt[i], a->pageHPt[i]);
  a->pagesChanged = false;
  // With 4 pages left and curPage at 7 this gives 3; with no pages, n - 1 is -1 and max keeps it
  // at 0.
  if (a->curPage >= n) a->curPage = std::max(0, n - 1);
}

// A negative page empties the whole cache. The cache owns its bitmaps, so each one is deleted
// before its entry goes.
void ClearCache(int page) {
  App* a = g_tab;
  for (auto it = a->pageCache.begin(); it != a->pageCache.end();) {
    if (page < 0 || it->page == page) {
      DeleteObject(it->bmp);
      it = a->pageCache.erase(it);
    } else {
      ++it;
    }
  }
}

void GoPage(int page) {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  int n = FPDF_GetPageCount(a->pdf.doc);
  a->curPage = std::clamp(page, 0, std::max(0, n - 1));
  Repaint();
}

void PageChanged(int page) {
  g_tab->pdf.Commit(page);
  ClearCache(page);
  g_tab->objBoxes.erase(page);
  g_tab->noteBoxes.erase(page);
  SetDirty(true);
}

void DevToPage(int, POINT, double& x, double& y) { x = y = 0; }
POINT PageToDev(int, double, double) { return {-32000, -32000}; }
int PageAt(POINT) { return -1; }
void SyncScroll() {}

HBITMAP RenderPage(int page, int w, int h) {
  FPDF_PAGE p = g_tab->pdf.Page(page);
  if (!p || w <= 0 || h <= 0) return nullptr;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  // A negative height makes the DIB top-down, so its first row in memory is the top row PDFium
  // writes.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp) return nullptr;
  // PDFium draws straight into the DIB's memory. Rows of 32-bit pixels need no padding, so the
  // stride is exactly w * 4.
  FPDF_BITMAP fb = FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRx, bits, w * 4);
  FPDFBitmap_FillRect(fb, 0, 0, w, h, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(fb, p, 0, 0, w, h, 0, FPDF_ANNOT);
  if (g_tab->pdf.form) FPDF_FFLDraw(g_tab->pdf.form, fb, p, 0, 0, w, h, 0, FPDF_ANNOT);
  FPDFBitmap_Destroy(fb);
  return bmp;
}

void Paint(HDC dc) {
  RECT rc;
  GetClientRect(App::hwnd, &rc);
  HBRUSH bg = CreateSolidBrush(ui::BG);
  FillRect(dc, &rc, bg);
  DeleteObject(bg);
  App* a = g_tab;
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, ui::g_font);
  if (a->pdf.doc && !a->pdf.pages.empty()) {
    int margin = ui::Dp(16);
    double w, h;
    a->pdf.PageSize(a->curPage, w, h);
    int availW = rc.right - 2 * margin, availH = rc.bottom - 2 * margin;
    // The tighter direction wins: a 600 x 800 page in a 900 x 800 area gets min(1.5, 1.0) = 1.0.
    double scale = std::min(availW / w, availH / h);
    int pw = std::max(1, (int)(w * scale)), ph = std::max(1, (int)(h * scale));
    HBITMAP bmp = nullptr;
    for (auto& c : a->pageCache)
      if (c.page == a->curPage && c.w == pw && c.h == ph) bmp = c.bmp;
    if (!bmp && (bmp = RenderPage(a->curPage, pw, ph))) {
      // Bitmaps of this page at other sizes go first; a failed render leaves the cache as it was.
      ClearCache(a->curPage);
      a->pageCache.push_back({a->curPage, pw, ph, bmp, GetTickCount()});
    }
    if (bmp) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, bmp);
      int x = (rc.right - pw) / 2, y = margin;
      BitBlt(dc, x, y, pw, ph, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
    }
  }
  if (!App::toast.empty()) {
    RECT t = {rc.left, rc.bottom - ui::Dp(48), rc.right, rc.bottom - ui::Dp(16)};
    SIZE sz;
    GetTextExtentPoint32W(dc, App::toast.c_str(), (int)App::toast.size(), &sz);
    RECT box = {(rc.right - sz.cx) / 2 - ui::Dp(16), t.top, (rc.right + sz.cx) / 2 + ui::Dp(16), t.bottom};
    HBRUSH b = CreateSolidBrush(RGB(32, 33, 36));
    FillRect(dc, &box, b);
    DeleteObject(b);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, App::toast.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  SelectObject(dc, oldFont);
}

void Repaint() {
  if (App::hwnd) InvalidateRect(App::hwnd, nullptr, FALSE);
}
