// File checks shared by Setup and Uninstall.
#include "setup/setup.h"
#include <cwchar>

namespace {

// The files Setup writes into the install folder.
const wchar_t* const kPayloadNames[] = {L"VarnelDesk.exe", L"pdfium.dll", L"VarnelOffice64.dll",
                                        L"VarnelOffice32.dll", L"Uninstall.exe"};

bool Digits(const std::wstring& s) {
  if (s.empty()) return false;
  for (wchar_t c : s)
    if (c < L'0' || c > L'9') return false;
  return true;
}

// The payload file a leftover stands beside; empty for any other name.
std::wstring LeftoverTarget(const std::wstring& fileName) {
  for (const wchar_t* payload : kPayloadNames) {
    size_t n = wcslen(payload);
    if (fileName.size() < n + 5 || _wcsnicmp(fileName.c_str(), payload, n) != 0 || fileName[n] != L'.') continue;
    std::wstring rest = fileName.substr(n + 1);
    if (rest.size() < 4) continue;
    std::wstring kind = rest.substr(rest.size() - 4);
    if (_wcsicmp(kind.c_str(), L".new") != 0 && _wcsicmp(kind.c_str(), L".old") != 0) continue;
    std::wstring tag = rest.substr(0, rest.size() - 4);
    size_t dash = tag.find(L'-');
    if (dash != std::wstring::npos && Digits(tag.substr(0, dash)) && Digits(tag.substr(dash + 1))) return payload;
  }
  return L"";
}

}  // namespace

bool Writable(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  return true;
}

bool IsSetupLeftover(const std::wstring& fileName) { return !LeftoverTarget(fileName).empty(); }

std::vector<std::wstring> SetupLeftovers(const std::wstring& dir) {
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsSetupLeftover(fd.cFileName))
      found.push_back(dir + L"\\" + fd.cFileName);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return found;
}

void ClearSetupLeftovers(const std::wstring& dir) {
  for (const std::wstring& path : SetupLeftovers(dir)) {
    std::wstring name = path.substr(dir.size() + 1), target = dir + L"\\" + LeftoverTarget(name);
    bool old = _wcsicmp(name.c_str() + name.size() - 4, L".old") == 0;
    if (old && GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
        MoveFileExW(path.c_str(), target.c_str(), 0))
      continue;
    DeleteFileW(path.c_str());
  }
}

void LoadDllsFromSystemOnly() {
  // Looked up: Windows 7 has the function only with its update KB2533623.
  using Fn = BOOL(WINAPI*)(DWORD);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (fn) fn(LOAD_LIBRARY_SEARCH_SYSTEM32);
  else SetDllDirectoryW(L"");
}
