/*
 * Each path travels in its own WM_COPYDATA message, and a failed one does not stop the rest.
 */
#include "shell/single_instance.h"

bool SendOpenRequests(HWND target, const std::vector<std::wstring>& paths) {
  bool all = true;
  for (const auto& p : paths) {
    wchar_t full[520];
    std::wstring path;
    // Made absolute here because the receiving process can have another current directory.
    DWORD n = GetFullPathNameW(p.c_str(), 520, full, nullptr);
    path = (n > 0 && n < 520) ? std::wstring(full, n) : p.substr(0, 519);
    COPYDATASTRUCT cds{};
    cds.dwData = OPEN_TAG;
    // The terminator is counted: 8 characters make 18 bytes, which ReadOpenRequest turns into 9
    // characters before stripping the null.
    cds.cbData = (DWORD)((path.size() + 1) * sizeof(wchar_t));
    cds.lpData = (void*)path.c_str();
    DWORD_PTR result = 0;
    // Only a window that answers 1 has taken the document.
    if (!SendMessageTimeoutW(target, WM_COPYDATA, 0, (LPARAM)&cds, SMTO_ABORTIFHUNG, 15000, &result) || result != 1)
      all = false;
  }
  return all;
}

bool ReadOpenRequest(const COPYDATASTRUCT* cds, std::wstring& path) {
  if (!cds || cds->dwData != OPEN_TAG || cds->cbData < 2 || !cds->lpData) return false;
  path.assign(static_cast<const wchar_t*>(cds->lpData), cds->cbData / 2);
  while (!path.empty() && path.back() == L'\0') path.pop_back();
  return true;
}
