// Reference for the benchmarks: PDFium alone opening a file and rendering its first page.
#include <windows.h>
#include <fpdfview.h>
#include <cstdio>
#include <vector>

// Loads the whole file into memory, scales page 0 to fit a w by h box, draws it once off screen
// and prints the page count, taking no timings itself.
int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  int w = _wtoi(argv[2]), h = _wtoi(argv[3]);
  FILE* f = _wfopen(argv[1], L"rb");
  if (!f) return 1;
  std::vector<unsigned char> data;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  FPDF_InitLibrary();
  // PDFium reads from this buffer without copying it, so data must stay unchanged until the
  // document is closed.
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument(data.data(), (int)data.size(), nullptr);
  if (!doc) return 1;
  FPDF_PAGE page = FPDF_LoadPage(doc, 0);
  double pw = FPDF_GetPageWidth(page), ph = FPDF_GetPageHeight(page);
  // The smaller ratio keeps the page's proportions: 612 x 792 points in a 306 x 792 box gives 0.5,
  // so 306 x 396 pixels.
  double s = (w / pw) < (h / ph) ? w / pw : h / ph;
  int bw = (int)(pw * s), bh = (int)(ph * s);
  FPDF_BITMAP bmp = FPDFBitmap_Create(bw, bh, 0);
  FPDFBitmap_FillRect(bmp, 0, 0, bw, bh, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bmp, page, 0, 0, bw, bh, 0, FPDF_ANNOT);
  printf("%d pages\n", FPDF_GetPageCount(doc));
  FPDFBitmap_Destroy(bmp);
  FPDF_ClosePage(page);
  FPDF_CloseDocument(doc);
  FPDF_DestroyLibrary();
  return 0;
}
