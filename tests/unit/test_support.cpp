#include "tests/unit/test_support.h"
#include <windows.h>
#include <algorithm>
#include <fstream>
#include <iterator>

std::wstring FixturePath(const std::wstring& name) {
  wchar_t buf[1024] = {};
  GetEnvironmentVariableW(L"VARNEL_FIXTURES", buf, 1024);
  std::wstring dir = buf;
  // The folder is given as a Unix path; Wine maps it under Z:.
  if (!dir.empty() && dir[0] == L'/') {
    for (auto& ch : dir)
      if (ch == L'/') ch = L'\\';
    dir = L"Z:" + dir;
  }
  return dir + L"\\" + name;
}

std::vector<uint8_t> ReadBytes(const std::wstring& path) {
  std::ifstream f(path.c_str(), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::wstring TempDir() {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  // Process ids come round again within one run, and a test program that stopped early leaves its folders:
  // a name already there belongs to another program, so the folder is always a new, empty one.
  static int counter = 0;
  for (;;) {
    std::wstring dir = std::wstring(tmp) + L"varnel-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                       std::to_wstring(++counter);
    if (CreateDirectoryW(dir.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS) return dir;
  }
}

std::wstring CorpusDir() {
  wchar_t buf[1024] = {};
  GetEnvironmentVariableW(L"VARNEL_CORPUS", buf, 1024);
  std::wstring dir = buf;
  for (auto& ch : dir)
    if (ch == L'/') ch = L'\\';
  if (!dir.empty() && dir[0] == L'\\') dir = L"Z:" + dir;
  return dir;
}

std::vector<std::wstring> FilesIn(const std::wstring& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

std::wstring OutDirFromEnv(const wchar_t* var) {
  wchar_t buf[1024] = {};
  GetEnvironmentVariableW(var, buf, 1024);
  std::wstring dir = buf;
  if (dir.empty()) return TempDir();
  for (auto& ch : dir)
    if (ch == L'/') ch = L'\\';
  if (dir[0] == L'\\') dir = L"Z:" + dir;
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}
