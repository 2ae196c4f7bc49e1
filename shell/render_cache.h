// The three bitmap caches of a tab: page view, side-panel thumbnails and organise grid.
#pragma once
#include <windows.h>
#include <cstdint>
#include "core/pdf_doc.h"

// Renders the part (x, y, bw, bh) of a page laid out at w x h pixels into a new bw x bh bitmap.
using PageRenderer = HBITMAP (*)(int page, int w, int h, int x, int y, int bw, int bh);
HBITMAP RenderPart(int page, int w, int h, int x, int y, int bw, int bh);
// The same for a page of any tab's document: a top-down 32-bit DIB section (blue, green, red, unused).
HBITMAP RenderPartOf(PdfDoc& doc, int page, int w, int h, int x, int y, int bw, int bh);

constexpr int64_t kViewCacheBudget = 60000000;  // pixels over all view bitmaps
constexpr int64_t kWholePageCap = 50000000;     // larger pages keep only their visible part
constexpr size_t kThumbCacheMax = 400;
constexpr size_t kOrgCacheMax = 600;

// The bitmap of a page at w x h that covers `need` (page pixels, the visible part); `at` receives the bitmap's
// offset within the page. Null when it cannot be rendered (the caller paints white).
HBITMAP CachedPage(int page, int w, int h, RECT need, POINT& at, PageRenderer render = RenderPart);
// Side-panel thumbnails: empties the cache when it is over its bound; call before the first thumbnail of a paint.
void ThumbCacheBegin();
HBITMAP CachedThumb(int page, int w, int h, PageRenderer render = RenderPart);
// Organise grid: empties the cache when the thumbnail width changed or it is over its bound.
void OrgCacheBegin(int thumbW);
HBITMAP CachedOrgThumb(int page, int w, int h, PageRenderer render = RenderPart);

// Marks a paint under way. Cache drops that the form hook asks for meanwhile are kept and applied when the
// outermost paint ends, so no bitmap goes while it is drawn or drawn into.
struct CachePaintScope {
  CachePaintScope();
  ~CachePaintScope();
  CachePaintScope(const CachePaintScope&) = delete;
  CachePaintScope& operator=(const CachePaintScope&) = delete;
};
// The form hook: the appearance of a page of `owner` changed. Outside a paint its bitmaps go and the window
// is repainted; during a paint the drop waits for its end.
void FormPageInvalidated(PdfDoc* owner, FPDF_PAGE page);
