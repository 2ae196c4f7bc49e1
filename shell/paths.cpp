/*
 * Splits path strings into name, stem and lower-case extension, and decides whether two paths mean
 * one file. The splitting works on text alone and does not touch the disk. SameFile compares
 * normalised spellings first and opens the files on disk just when those differ.
 */
#include "shell/paths.h"
#include <windows.h>
#include <vector>

std::wstring BaseName(const std::wstring& path) {
  size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring Stem(const std::wstring& path) {
  std::wstring name = BaseName(path);
  // Searching the bare name keeps dots in folder names out: C:\v1.2\readme has the stem readme and
  // an empty Ext. For a.tar.gz the stem is a.tar.
  size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring Ext(const std::wstring& path) {
  std::wstring name = BaseName(path);
  size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return L"";
  std::wstring ext = name.substr(dot + 1);
  if (!ext.empty()) CharLowerBuffW(ext.data(), (DWORD)ext.size());
  return ext;
}

namespace {
// The full path with long names, as far as the file or its folders exist.
std::wstring FullLongPath(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (!n) return path;
  // The sizing call counts the terminator but the filling call does not, so n ends up as the text
  // length.
  std::vector<wchar_t> full(n + 1);
  n = GetFullPathNameW(path.c_str(), (DWORD)full.size(), full.data(), nullptr);
  if (!n || n >= full.size()) return path;
  std::vector<wchar_t> longer(MAX_PATH);
  DWORD m = GetLongPathNameW(full.data(), longer.data(), (DWORD)longer.size());
  if (m >= longer.size()) {
    longer.resize(m + 1);
    m = GetLongPathNameW(full.data(), longer.data(), (DWORD)longer.size());
  }
  // A zero from GetLongPathNameW, as for a file that does not exist, falls back to the full path.
  return m && m < longer.size() ? std::wstring(longer.data(), m) : std::wstring(full.data(), n);
}

bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  // Access 0 queries metadata without asking for read access; the backup flag lets folders open
  // too.
  HANDLE f = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(f, &info) != 0;
  CloseHandle(f);
  // A zero index identifies nothing and would make unrelated files look alike.
  return ok && (info.nFileIndexHigh || info.nFileIndexLow);
}
}  // namespace

bool SameFile(const std::wstring& a, const std::wstring& b) {
  if (a.empty() || b.empty()) return false;
  std::wstring fa = FullLongPath(a), fb = FullLongPath(b);
  if (CompareStringOrdinal(fa.c_str(), (int)fa.size(), fb.c_str(), (int)fb.size(), TRUE) == CSTR_EQUAL) return true;
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!FileIdentity(a, ia) || !FileIdentity(b, ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow && ia.nFileSizeHigh == ib.nFileSizeHigh &&
         ia.nFileSizeLow == ib.nFileSizeLow && CompareFileTime(&ia.ftLastWriteTime, &ib.ftLastWriteTime) == 0;
}
