// A page as PDFium draws it on white at one pixel a point, and the text it extracts.
#pragma once
#include <fpdf_text.h>
#include <fpdfview.h>
#include <cstdint>
#include <string>
#include <vector>

// Rows of w BGRx pixels (4 * w bytes a row), top row first.
inline std::vector<uint8_t> PagePixels(FPDF_PAGE page, int w, int h, int flags = 0) {
  std::vector<uint8_t> px((size_t)w * h * 4, 0xFF);
  FPDF_BITMAP bmp = FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRx, px.data(), w * 4);
  FPDFBitmap_FillRect(bmp, 0, 0, w, h, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bmp, page, 0, 0, w, h, 0, flags);
  FPDFBitmap_Destroy(bmp);
  return px;
}

inline std::wstring ExtractedText(FPDF_PAGE page) {
  std::wstring text;
  if (FPDF_TEXTPAGE t = FPDFText_LoadPage(page)) {
    int n = FPDFText_CountChars(t);
    std::vector<unsigned short> buf(n + 1, 0);
    FPDFText_GetText(t, 0, n, buf.data());
    text.assign(buf.begin(), buf.begin() + n);
    FPDFText_ClosePage(t);
  }
  return text;
}
