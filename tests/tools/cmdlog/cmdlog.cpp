// Stand-in program for tests: appends its command line (after the program name) as one UTF-8 line
// to the file named by VARNEL_CMDLOG, then waits VARNEL_CMDLOG_WAIT milliseconds when set and exits with
// VARNEL_CMDLOG_EXIT (0 when unset).
#include <windows.h>
#include <string>

int wmain() {
  wchar_t log[1024];
  if (!GetEnvironmentVariableW(L"VARNEL_CMDLOG", log, 1024)) return 1;
  const wchar_t* p = GetCommandLineW();
  bool quoted = false;
  while (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
    if (*p == L'"') quoted = !quoted;
    ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  std::wstring line = std::wstring(p) + L"\n";
  int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, bytes.data(), n, nullptr, nullptr);
  HANDLE f = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size() - 1), &written, nullptr);
  CloseHandle(f);
  wchar_t number[32];
  if (GetEnvironmentVariableW(L"VARNEL_CMDLOG_WAIT", number, 32)) Sleep(static_cast<DWORD>(_wtoi(number)));
  return GetEnvironmentVariableW(L"VARNEL_CMDLOG_EXIT", number, 32) ? _wtoi(number) : 0;
}
