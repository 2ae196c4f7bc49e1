// Times VarnelDesk's rewrite road and its save with an open password: save_bench DOC MODE RUNS OUT.
// MODE "rewrite": RewriteDoc (save to memory, parse, write, check, reload) and the result written to
// OUT; MODE "save": SaveTo(OUT), a plain save; MODE "protect": SaveTo(OUT) with the save password "x" (AES-128). Prints the median
// milliseconds and the peak working set in MiB.
#include <windows.h>
#include <psapi.h>
#include <algorithm>
#include <cstdio>
#include <vector>
#include "core/app.h"
#include "core/save.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  FPDF_InitLibrary();
  g_quiet = true;
  if (!LoadFile(argv[1], false, L"")) return 1;
  bool rewrite = lstrcmpW(argv[2], L"rewrite") == 0;
  int runs = std::max(1, _wtoi(argv[3]));
  std::vector<double> ms;
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  for (int i = 0; i < runs; ++i) {
    QueryPerformanceCounter(&t0);
    bool ok;
    if (rewrite) {
      ok = RewriteDoc([](post::RawPdf&) { return true; }, false) && WriteFileBytes(argv[4], g_tab->pdf.bytes);
    } else {
      if (lstrcmpW(argv[2], L"protect") == 0) g_tab->savePassword = "x";
      ok = SaveTo(argv[4]);
    }
    QueryPerformanceCounter(&t1);
    if (!ok) return 1;
    ms.push_back(1000.0 * (t1.QuadPart - t0.QuadPart) / freq.QuadPart);
  }
  std::sort(ms.begin(), ms.end());
  PROCESS_MEMORY_COUNTERS pmc{sizeof(pmc)};
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
  printf("%.1f %.1f\n", ms[ms.size() / 2], pmc.PeakWorkingSetSize / 1048576.0);
  g_tab->pdf.Release();
  FPDF_DestroyLibrary();
  return 0;
}
