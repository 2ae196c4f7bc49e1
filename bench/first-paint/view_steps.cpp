// Benchmark helper: the page view of a hidden main window, or PDFium alone, on one document.
//   view_steps <pdf> <steps>               first paint, then <steps> pages stepped through in continuous mode
//   view_steps <pdf> <steps> bare <w> <h>  PDFium alone: load, render the first <steps> + 1 pages at w x h
//   view_steps <pdf> <steps> render        the program's page renderer alone over the same pages, no painting
// Prints "first <ms> steps <ms> peak <MB> size <w> <h>"; the view adds "goto <ms> paint <ms>", the time of the
// steps spent in going to the page and in painting the window, and "base <MB> cache <MB>", the working set after
// the first paint and the pixels the page cache holds at the end.
#include <windows.h>
#include <gdiplus.h>
#include <psapi.h>
#include <cstdio>
#include <string>
#include <vector>
#include <fpdfview.h>
#include "core/app.h"
#include "shell/main_window.h"
#include "shell/render_cache.h"
#include "shell/view.h"
#include "ui/theme.h"

namespace {
double Ms() {
  static LARGE_INTEGER f = [] {
    LARGE_INTEGER x;
    QueryPerformanceFrequency(&x);
    return x;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart * 1000.0 / f.QuadPart;
}

double WorkingSetMb() {
  PROCESS_MEMORY_COUNTERS pmc{sizeof(pmc)};
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
  return pmc.WorkingSetSize / 1048576.0;
}

double PeakMb() {
  PROCESS_MEMORY_COUNTERS pmc{sizeof(pmc)};
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
  return pmc.PeakWorkingSetSize / 1048576.0;
}

std::vector<unsigned char> ReadAll(const wchar_t* path) {
  std::vector<unsigned char> data;
  FILE* f = _wfopen(path, L"rb");
  if (!f) return data;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
  fclose(f);
  return data;
}

void RenderBare(FPDF_DOCUMENT doc, int i, int w, int h) {
  FPDF_PAGE page = FPDF_LoadPage(doc, i);
  FPDF_BITMAP bmp = FPDFBitmap_Create(w, h, 0);
  FPDFBitmap_FillRect(bmp, 0, 0, w, h, 0xFFFFFFFF);
  if (page) FPDF_RenderPageBitmap(bmp, page, 0, 0, w, h, 0, FPDF_ANNOT | FPDF_LCD_TEXT);
  FPDFBitmap_Destroy(bmp);
  if (page) FPDF_ClosePage(page);
}

int Bare(const wchar_t* path, int steps, int w, int h) {
  double t0 = Ms();
  FPDF_InitLibrary();
  std::vector<unsigned char> data = ReadAll(path);
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument(data.data(), (int)data.size(), nullptr);
  if (!doc) return 1;
  RenderBare(doc, 0, w, h);
  double t1 = Ms();
  int n = FPDF_GetPageCount(doc);
  for (int i = 1; i <= steps && i < n; ++i) RenderBare(doc, i, w, h);
  double t2 = Ms();
  printf("first %.1f steps %.1f peak %.1f size %d %d\n", t1 - t0, t2 - t1, PeakMb(), w, h);
  FPDF_CloseDocument(doc);
  return 0;
}

int View(const wchar_t* path, int steps, bool renderOnly) {
  double t0 = Ms();
  SetProcessDPIAware();
  Gdiplus::GdiplusStartupInput gsi;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &gsi, nullptr);
  FPDF_InitLibrary();
  ui::InitFonts();
  g_quiet = true;
  App::showPane = false;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  if (!RegisterMainClass(inst) || !CreateMainWindow(inst)) return 1;
  ApplyTheme();
  if (!LoadFile(path, false, L"")) return 1;
  RECT rc;
  GetClientRect(App::hwnd, &rc);
  HDC screen = GetDC(App::hwnd);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
  SelectObject(mem, bmp);
  Paint(mem);
  double t1 = Ms();
  double base = WorkingSetMb();
  int n = FPDF_GetPageCount(g_tab->pdf.doc);
  double go = 0, paint = 0;
  for (int i = 1; i <= steps && i < n; ++i) {
    if (renderOnly) {
      DeleteObject(RenderPage(i, g_tab->pageW[i], g_tab->pageH[i]));
      continue;
    }
    double a = Ms();
    GoPage(i);
    double b = Ms();
    Paint(mem);
    go += b - a;
    paint += Ms() - b;
  }
  double t2 = Ms();
  printf("first %.1f steps %.1f peak %.1f size %d %d", t1 - t0, t2 - t1, PeakMb(), g_tab->pageW[0], g_tab->pageH[0]);
  double cached = 0;
  for (const PageBmp& b : g_tab->pageCache) cached += (double)b.bw * b.bh * 4 / 1048576.0;
  if (!renderOnly) printf(" goto %.1f paint %.1f base %.1f cache %.1f", go, paint, base, cached);
  printf("\n");
  return 0;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  int steps = _wtoi(argv[2]);
  if (argc >= 6 && std::wstring(argv[3]) == L"bare") return Bare(argv[1], steps, _wtoi(argv[4]), _wtoi(argv[5]));
  return View(argv[1], steps, argc >= 4 && std::wstring(argv[3]) == L"render");
}
