// Times VarnelDesk's Compare of two documents: compare_bench LEFT RIGHT. Prints the milliseconds of
// CompareDocs, the pages it drew, and its summary on one line.
#include <windows.h>
#include <cstdio>
#include "core/app.h"
#include "operations/compare.h"
#include "operations/operations.h"
#include "shell/main_window.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  FPDF_InitLibrary();
  g_quiet = true;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  RegisterMainClass(inst);
  CreateMainWindow(inst);
  if (!LoadFile(argv[1], false, L"")) return 1;
  g_testCompare = argv[2];
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&t0);
  CompareDocs();
  QueryPerformanceCounter(&t1);
  std::wstring summary = App::toast;
  for (wchar_t& c : summary)
    if (c == L'\n') c = L' ';
  printf("%.0f %d %ls\n", 1000.0 * (t1.QuadPart - t0.QuadPart) / freq.QuadPart, g_compareRenders, summary.c_str());
  FPDF_DestroyLibrary();
  return 0;
}
