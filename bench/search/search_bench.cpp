// Times VarnelDesk's search of one word through a whole document: search_bench DOC WORD RUNS.
// Prints the median milliseconds of RunSearch and the number of hits.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <vector>
#include "core/app.h"
#include "shell/main_window.h"
#include "shell/search.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  FPDF_InitLibrary();
  g_quiet = true;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  RegisterMainClass(inst);
  CreateMainWindow(inst);
  if (!LoadFile(argv[1], false, L"")) return 1;
  int runs = std::max(1, _wtoi(argv[3]));
  std::vector<double> ms;
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  for (int i = 0; i < runs; ++i) {
    g_tab->lastQuery.clear();  // a new search every run
    SetWindowTextW(App::hFind, argv[2]);
    QueryPerformanceCounter(&t0);
    RunSearch(true);
    QueryPerformanceCounter(&t1);
    ms.push_back(1000.0 * (t1.QuadPart - t0.QuadPart) / freq.QuadPart);
  }
  std::sort(ms.begin(), ms.end());
  printf("%.1f %zu\n", ms[ms.size() / 2], g_tab->matches.size());
  g_tab->pdf.Release();
  FPDF_DestroyLibrary();
  return 0;
}
