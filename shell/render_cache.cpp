// Rendering pages through PDFium into DIB sections, and the caches that keep them.
#include "shell/render_cache.h"
#include "core/app.h"
#include "core/phase_log.h"
#include "shell/settings.h"
#include "shell/view.h"
#include <algorithm>

namespace {
int g_painting = 0;               // nesting of paints under way
std::vector<int> g_dropsAfterPaint;  // pages whose bitmaps the form hook dropped during a paint

int64_t Pixels(const PageBmp& b) { return (int64_t)b.bw * b.bh; }

bool Whole(const PageBmp& b) { return b.x == 0 && b.y == 0 && b.bw == b.w && b.bh == b.h; }

// Drops the view bitmaps of one page, keeping the order of the others.
void DropViewEntries(int page) {
  auto& cache = g_tab->pageCache;
  for (auto it = cache.begin(); it != cache.end();) {
    if (it->page == page) {
      DeleteObject(it->bmp);
      it = cache.erase(it);
    } else {
      ++it;
    }
  }
}

// The last bitmap evicted from the view cache, kept for the next page of its size: drawing into memory
// already in use spares the allocation and the first touch of every pixel.
struct Spare {
  HBITMAP bmp = nullptr;
  void* bits = nullptr;
  int w = 0, h = 0;
} g_spare;

void FreeSpare() {
  if (g_spare.bmp) DeleteObject(g_spare.bmp);
  g_spare = {};
}

// Keeps a bitmap as the spare when it is a 32-bit DIB section. The view cache holds RenderPart's top-down
// ones (GetObject does not report the row order).
void KeepSpare(HBITMAP bmp) {
  FreeSpare();
  DIBSECTION dib{};
  if (GetObjectW(bmp, sizeof(dib), &dib) != sizeof(dib) || !dib.dsBm.bmBits || dib.dsBm.bmBitsPixel != 32) {
    DeleteObject(bmp);
    return;
  }
  g_spare = {bmp, dib.dsBm.bmBits, dib.dsBm.bmWidth, dib.dsBm.bmHeight};
}

// A 32-bit top-down bitmap of bw x bh: the spare when it has that size, else a new one.
HBITMAP NewBitmap(int bw, int bh, void** bits) {
  if (g_spare.bmp && g_spare.w == bw && g_spare.h == bh) {
    HBITMAP bmp = g_spare.bmp;
    *bits = g_spare.bits;
    g_spare = {};
    GdiFlush();  // GDI is done with the memory before it is written directly
    return bmp;
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = bw;
  bi.bmiHeader.biHeight = -bh;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Evicts the least recently drawn bitmaps until `adding` more pixels fit the budget, keeping at least two
// entries (counting the one being added) and never the page being drawn. The last one evicted is kept as
// the spare.
void Trim(int drawing, int64_t adding) {
  auto& cache = g_tab->pageCache;
  int64_t total = adding;
  for (const auto& b : cache) total += Pixels(b);
  size_t keep = adding > 0 ? 1 : 2;
  while (total > kViewCacheBudget) {
    if (cache.size() <= keep) return;
    size_t oldest = 0;
    for (size_t i = 1; i < cache.size(); ++i)
      if (cache[i].lastUse < cache[oldest].lastUse) oldest = i;
    if (cache[oldest].page == drawing) return;
    total -= Pixels(cache[oldest]);
    KeepSpare(cache[oldest].bmp);
    cache.erase(cache.begin() + oldest);
  }
}

HBITMAP Store(int page, int w, int h, int x, int y, int bw, int bh, HBITMAP bmp) {
  PageBmp b;
  b.page = page;
  b.w = w;
  b.h = h;
  b.bmp = bmp;
  b.lastUse = GetTickCount();
  b.x = x;
  b.y = y;
  b.bw = bw;
  b.bh = bh;
  g_tab->pageCache.push_back(b);
  Trim(page, 0);
  return bmp;
}

void FreeAll(std::map<int, HBITMAP>& cache) {
  for (auto& [page, bmp] : cache)
    if (bmp) DeleteObject(bmp);
  cache.clear();
}

void DropOne(std::map<int, HBITMAP>& cache, int page) {
  auto it = cache.find(page);
  if (it == cache.end()) return;
  if (it->second) DeleteObject(it->second);
  cache.erase(it);
}

// Rendering can reach ClearCache (the form hook), so no iterator is held across it: the bitmap is made
// first and entered after.
HBITMAP Lookup(std::map<int, HBITMAP>& cache, int page, int w, int h, PageRenderer render) {
  auto it = cache.find(page);
  if (it != cache.end() && it->second) return it->second;
  HBITMAP bmp = render(page, w, h, 0, 0, w, h);
  HBITMAP& slot = cache[page];
  if (slot && slot != bmp) DeleteObject(slot);
  slot = bmp;
  return bmp;
}
}  // namespace

HBITMAP RenderPart(int page, int w, int h, int x, int y, int bw, int bh) {
  return RenderPartOf(g_tab->pdf, page, w, h, x, y, bw, bh);
}

HBITMAP RenderPartOf(PdfDoc& doc, int page, int w, int h, int x, int y, int bw, int bh) {
  if (bw <= 0 || bh <= 0) return nullptr;
  void* bits = nullptr;
  HBITMAP bmp = NewBitmap(bw, bh, &bits);
  if (!bmp) return nullptr;
  FPDF_PAGE p = doc.PageForDrawing(page);
  FPDF_BITMAP fb = FPDFBitmap_CreateEx(bw, bh, FPDFBitmap_BGRx, bits, bw * 4);
  FPDFBitmap_FillRect(fb, 0, 0, bw, bh, 0xFFFFFFFF);
  if (p) {
    // The page is placed at (-x, -y) at its full size; PDFium clips to the bitmap.
    int flags = FPDF_ANNOT | (g_lcdText ? FPDF_LCD_TEXT : 0);
    FPDF_RenderPageBitmap(fb, p, -x, -y, w, h, 0, flags);
    if (doc.form) FPDF_FFLDraw(doc.form, fb, p, -x, -y, w, h, 0, FPDF_ANNOT);
  }
  FPDFBitmap_Destroy(fb);
  PhaseMark("first page rendered");
  return bmp;
}

HBITMAP RenderPage(int page, int w, int h) { return RenderPart(page, w, h, 0, 0, w, h); }
HBITMAP RenderPage(PdfDoc& doc, int page, int w, int h) { return RenderPartOf(doc, page, w, h, 0, 0, w, h); }

void ClearCache(int page) {
  App* a = g_tab;
  if (page < 0) {
    FreeAll(a->orgCache);
    for (auto& b : a->pageCache) DeleteObject(b.bmp);
    a->pageCache.clear();
    FreeSpare();
    FreeAll(a->thumbCache);
    return;
  }
  DropOne(a->orgCache, page);
  DropViewEntries(page);
  DropOne(a->thumbCache, page);
}

HBITMAP CachedPage(int page, int w, int h, RECT need, POINT& at, PageRenderer render) {
  auto& cache = g_tab->pageCache;
  at = {0, 0};
  if ((int64_t)w * h <= kWholePageCap) {
    for (auto& b : cache)
      if (b.page == page && b.w == w && b.h == h && Whole(b)) {
        b.lastUse = GetTickCount();
        return b.bmp;
      }
    ClearCache(page);
    Trim(page, (int64_t)w * h);  // room first, so the bitmap it evicts can take the page
    if (HBITMAP bmp = render(page, w, h, 0, 0, w, h)) return Store(page, w, h, 0, 0, w, h, bmp);
    // Too large for the memory left: fall back to the visible part.
  }
  need.left = std::max(0L, need.left);
  need.top = std::max(0L, need.top);
  need.right = std::min((LONG)w, need.right);
  need.bottom = std::min((LONG)h, need.bottom);
  if (need.right <= need.left || need.bottom <= need.top) return nullptr;
  for (auto& b : cache)
    if (b.page == page && b.w == w && b.h == h && b.x <= need.left && b.y <= need.top &&
        b.x + b.bw >= need.right && b.y + b.bh >= need.bottom) {
      b.lastUse = GetTickCount();
      at = {b.x, b.y};
      return b.bmp;
    }
  DropViewEntries(page);
  int bw = need.right - need.left, bh = need.bottom - need.top;
  HBITMAP bmp = render(page, w, h, need.left, need.top, bw, bh);
  if (!bmp) return nullptr;
  at = {need.left, need.top};
  return Store(page, w, h, need.left, need.top, bw, bh, bmp);
}

void ThumbCacheBegin() {
  if (g_tab->thumbCache.size() > kThumbCacheMax) FreeAll(g_tab->thumbCache);
}

HBITMAP CachedThumb(int page, int w, int h, PageRenderer render) {
  return Lookup(g_tab->thumbCache, page, w, h, render);
}

void OrgCacheBegin(int thumbW) {
  App* a = g_tab;
  if (thumbW != a->orgCacheW || a->orgCache.size() > kOrgCacheMax) {
    FreeAll(a->orgCache);
    a->orgCacheW = thumbW;
  }
}

HBITMAP CachedOrgThumb(int page, int w, int h, PageRenderer render) {
  return Lookup(g_tab->orgCache, page, w, h, render);
}

CachePaintScope::CachePaintScope() { ++g_painting; }

CachePaintScope::~CachePaintScope() {
  if (--g_painting > 0) return;
  std::vector<int> drops;
  drops.swap(g_dropsAfterPaint);
  for (int page : drops) ClearCache(page);
}

void FormPageInvalidated(PdfDoc* owner, FPDF_PAGE page) {
  if (!g_tab || owner != &g_tab->pdf) return;
  auto& pages = g_tab->pdf.pages;
  int index = -1;
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i] == page) {
      index = (int)i;
      break;
    }
  if (g_painting > 0) {
    // Drawing the form itself reports the page (its selection): the bitmap being drawn stays, the drop
    // waits for the end of the paint, and no new paint is asked for.
    if (index >= 0) g_dropsAfterPaint.push_back(index);
    return;
  }
  if (index >= 0) ClearCache(index);
  if (App::hwnd) InvalidateRect(App::hwnd, nullptr, FALSE);
}
