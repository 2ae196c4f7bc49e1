#include "shell/paths.h"
#include <windows.h>

std::wstring BaseName(const std::wstring& path) {
  size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring Stem(const std::wstring& path) {
  std::wstring name = BaseName(path);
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
