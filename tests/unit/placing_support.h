// A laid-out page view for placing objects, and reading back what a page shows.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <algorithm>
#include <cstdint>
#include <vector>
#include "core/app.h"
#include "shell/view.h"
#include "tests/unit/view_support.h"
#include "ui/theme.h"

namespace placetest {
// A document of pages (points) in the current tab, laid out at fit-width in a 1000 x 800 view; page
// `rotated` gets /Rotate of quarter x 90 degrees.
inline void LayOut(const std::vector<PageSizePt>& pages, int quarter = 0) {
  ui::g_dpi = 96;
  App::hwnd = nullptr;
  App::cols = 1;
  App::cover = false;
  App::continuous = true;
  App::fullscreen = false;
  App::rcView = {0, 0, 1000, 800};
  g_quiet = true;
  g_tab->zoomMode = 0;
  g_tab->organize = false;
  ResetEditState();
  MakeDoc(pages);
  if (quarter) FPDFPage_SetRotation(g_tab->pdf.Page(0), quarter);
  g_tab->pagesChanged = true;
  UpdatePages(false);
}

inline void Drop() {
  ResetEditState();
  ClearCache(-1);
  g_tab->pdf.Release();
  g_tab->pagesChanged = true;
  UpdatePages(false);
}

// Bounds of a path's points in page space (its matrix applied), without the line width, which
// PDFium's object bounds include with joins and caps.
inline FS_RECTF PointBox(FPDF_PAGEOBJECT path) {
  FS_MATRIX m{1, 0, 0, 1, 0, 0};
  FPDFPageObj_GetMatrix(path, &m);
  FS_RECTF r{1e9f, -1e9f, -1e9f, 1e9f};  // left, top, right, bottom
  for (int i = 0; i < FPDFPath_CountSegments(path); ++i) {
    float x = 0, y = 0;
    FPDFPathSegment_GetPoint(FPDFPath_GetPathSegment(path, i), &x, &y);
    float px = m.a * x + m.c * y + m.e, py = m.b * x + m.d * y + m.f;
    r.left = std::min(r.left, px);
    r.right = std::max(r.right, px);
    r.bottom = std::min(r.bottom, py);
    r.top = std::max(r.top, py);
  }
  return r;
}

// The page as shown (its /Rotate applied) at one pixel per point, BGRA.
struct Shown {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[(size_t)y * w + x] & 0xFFFFFF; }
  bool Ink(int x, int y) const { return At(x, y) != 0xFFFFFF; }
  // Bounding box of every non-white pixel; right and bottom exclusive. Empty when none.
  RECT InkBox() const {
    RECT r{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Ink(x, y)) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
};

inline Shown Show(int page) {
  Shown s;
  FPDF_PAGE p = g_tab->pdf.Page(page);
  s.w = (int)FPDF_GetPageWidthF(p);
  s.h = (int)FPDF_GetPageHeightF(p);
  s.px.assign((size_t)s.w * s.h, 0);
  FPDF_BITMAP b = FPDFBitmap_CreateEx(s.w, s.h, FPDFBitmap_BGRx, s.px.data(), s.w * 4);
  FPDFBitmap_FillRect(b, 0, 0, s.w, s.h, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(b, p, 0, 0, s.w, s.h, 0, 0);
  FPDFBitmap_Destroy(b);
  return s;
}

// The view centre of a page as the shown page's pixel (rotation applied).
inline POINT ShownCenter(int page) {
  double cx = 0, cy = 0;
  ViewCenter(page, cx, cy);
  FPDF_PAGE p = g_tab->pdf.Page(page);
  int x = 0, y = 0;
  FPDF_PageToDevice(p, 0, 0, (int)FPDF_GetPageWidthF(p), (int)FPDF_GetPageHeightF(p), 0, cx, cy, &x, &y);
  return {x, y};
}
}  // namespace placetest
