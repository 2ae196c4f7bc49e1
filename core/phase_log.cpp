// Benchmark build only: see phase_log.h.
#include "core/phase_log.h"
#ifdef VARNEL_PHASE_LOG
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
struct Mark {
  const char* name;
  LONGLONG at;
};
std::vector<Mark> g_marks;
LONGLONG g_start = 0;  // process creation on the counter's scale

LONGLONG Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

LONGLONG Frequency() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return f.QuadPart;
}

// The process creation time moved onto the performance counter's scale: the counter now, less the time the
// system clock says has passed since creation.
LONGLONG CreationOnCounter() {
  FILETIME created, exited, kernel, user, now;
  LONGLONG counter = Now();
  GetSystemTimePreciseAsFileTime(&now);
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return counter;
  auto ticks = [](const FILETIME& f) { return ((LONGLONG)f.dwHighDateTime << 32) | f.dwLowDateTime; };
  LONGLONG since = ticks(now) - ticks(created);  // 100 ns units
  if (since < 0) since = 0;
  return counter - since * Frequency() / 10000000;
}
}  // namespace

void PhaseMark(const char* name) {
  if (!g_start) g_start = CreationOnCounter();
  for (const Mark& m : g_marks)
    if (std::strcmp(m.name, name) == 0) return;
  g_marks.push_back({name, Now()});
}

void PhaseWrite() {
  wchar_t path[520];
  DWORD n = GetEnvironmentVariableW(L"VARNEL_PHASES", path, 520);
  if (n == 0 || n >= 520) return;
  FILE* f = _wfopen(path, L"a");
  if (!f) return;
  double freq = (double)Frequency();
  std::string line;
  for (const Mark& m : g_marks) {
    char item[96];
    std::snprintf(item, sizeof item, "%s%s=%.1f", line.empty() ? "" : "\t", m.name, (m.at - g_start) * 1000.0 / freq);
    line += item;
  }
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}
#endif
