#include "shell/pdf_default.h"
#include "shell/registration_names.h"
#include <windows.h>
#include <cwchar>
#include <string>
#include <vector>

namespace {
// A registry value as stored: its type and bytes.
struct StoredValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Reads a value of an HKCU key; false when the key or the value is missing or cannot be read.
bool Read(const wchar_t* key, const wchar_t* name, StoredValue& out, REGSAM view = 0) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE | view, &k) != ERROR_SUCCESS) return false;
  LONG r;
  do {  // the value may grow between asking its size and reading it
    DWORD size = 0;
    r = RegQueryValueExW(k, name, nullptr, nullptr, nullptr, &size);
    if (r != ERROR_SUCCESS) break;
    out.data.assign(size, 0);
    r = RegQueryValueExW(k, name, nullptr, &out.type, out.data.data(), &size);
    if (r == ERROR_SUCCESS) out.data.resize(size);
  } while (r == ERROR_MORE_DATA);
  RegCloseKey(k);
  return r == ERROR_SUCCESS;
}

bool Write(const wchar_t* key, const wchar_t* name, const StoredValue& v, REGSAM view = 0) {
  HKEY k;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | view, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return false;
  bool ok = RegSetValueExW(k, name, 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size())) == ERROR_SUCCESS;
  RegCloseKey(k);
  return ok;
}

void Delete(const wchar_t* key, const wchar_t* name, REGSAM view = 0) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE | view, &k) != ERROR_SUCCESS) return;
  RegDeleteValueW(k, name);
  RegCloseKey(k);
}

// The key exists: 1 without subkeys, 2 with; 0 when it is missing.
int KeyState(const wchar_t* key) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
  DWORD subkeys = 0;
  bool leaf = RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr) == ERROR_SUCCESS &&
              subkeys == 0;
  RegCloseKey(k);
  return leaf ? 1 : 2;
}

// A string value naming VarnelDesk's document type or its Applications entry (names compare as Windows
// compares key names).
bool NamesVarnelDesk(const StoredValue& v) {
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return false;
  std::wstring text(reinterpret_cast<const wchar_t*>(v.data.data()), v.data.size() / sizeof(wchar_t));
  text.resize(wcsnlen(text.c_str(), text.size()));
  return lstrcmpiW(text.c_str(), kDocProgId) == 0 || lstrcmpiW(text.c_str(), L"Applications\\VarnelDesk.exe") == 0;
}

StoredValue Text(const wchar_t* s) {
  const BYTE* b = reinterpret_cast<const BYTE*>(s);
  return {REG_SZ, std::vector<BYTE>(b, b + (lstrlenW(s) + 1) * sizeof(wchar_t))};
}
}  // namespace

bool IsOldWindows(unsigned major, unsigned minor) { return major < 6 || (major == 6 && minor < 2); }

bool RunningOnOldWindows() {
  using Fn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto fn = ntdll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
  if (!fn) return false;
  static_assert(sizeof(OSVERSIONINFOW) == 276);
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  if (fn(&v) != 0) return false;
  return IsOldWindows(v.dwMajorVersion, v.dwMinorVersion);
}

void MakePdfDefault() {
  StoredValue before;
  if (Read(kPdfClassKey, nullptr, before) && !NamesVarnelDesk(before) &&
      !Write(kEarlierPdfChoiceKey, L"Default", before))
    return;  // another program's default that could not be kept stays
  Write(kPdfClassKey, nullptr, Text(kDocProgId));
  if (KeyState(kPdfUserChoiceKey) != 1) return;  // none, or subkeys that are not the program's to delete
  StoredValue choice;
  if (Read(kPdfUserChoiceKey, L"Progid", choice) && !NamesVarnelDesk(choice) &&
      !Write(kEarlierPdfChoiceKey, L"UserChoice", choice))
    return;
  RegDeleteKeyW(HKEY_CURRENT_USER, kPdfUserChoiceKey);
}

void RestorePdfDefault(bool oldWindows, REGSAM classesView) {
  StoredValue now, kept;
  if (Read(kPdfClassKey, nullptr, now, classesView) && NamesVarnelDesk(now)) {
    if (Read(kEarlierPdfChoiceKey, L"Default", kept))
      Write(kPdfClassKey, nullptr, kept, classesView);
    else
      Delete(kPdfClassKey, nullptr, classesView);
  }
  StoredValue choice, current;
  if (oldWindows && Read(kEarlierPdfChoiceKey, L"UserChoice", choice) &&
      (KeyState(kPdfUserChoiceKey) == 0 || (Read(kPdfUserChoiceKey, L"Progid", current) && NamesVarnelDesk(current))))
    Write(kPdfUserChoiceKey, L"Progid", choice);
  RegDeleteKeyW(HKEY_CURRENT_USER, kEarlierPdfChoiceKey);
}
