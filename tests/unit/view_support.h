// Documents made in memory for the page-view and window tests.
#pragma once
#include <windows.h>
#include <fpdf_edit.h>
#include <cstdint>
#include <vector>
#include "core/app.h"
#include "shell/view.h"

struct PageSizePt {
  double w, h;
};

// Puts a new document with pages of the given sizes (points) into tab `a` (the current one by default).
inline void MakeDoc(const std::vector<PageSizePt>& pages, App* a = nullptr) {
  App* keep = g_tab;
  if (a) g_tab = a;
  ClearCache(-1);
  g_tab->pdf.Release();
  FPDF_DOCUMENT d = FPDF_CreateNewDocument();
  for (size_t i = 0; i < pages.size(); ++i) FPDF_ClosePage(FPDFPage_New(d, (int)i, pages[i].w, pages[i].h));
  g_tab->pdf.Attach(d);
  g_tab->pagesChanged = true;
  g_tab->curPage = 0;
  g_tab->scrollX = g_tab->scrollY = 0;
  g_tab->navBack.clear();
  g_tab = keep;
}

inline std::vector<PageSizePt> Pages(int n, PageSizePt s = {612, 792}) { return std::vector<PageSizePt>(n, s); }

// Pixels of a rendered bitmap, top-down BGRx.
inline std::vector<uint32_t> BitmapPixels(HBITMAP bmp, int w, int h) {
  std::vector<uint32_t> px((size_t)w * h);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, bmp, 0, h, px.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  return px;
}
