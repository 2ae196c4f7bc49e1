// The installation behind the wizard's Installing page, and the Finish button.
#include <shlobj.h>
#include <shellapi.h>
#include <commctrl.h>
#include "setup/setup.h"

namespace {

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

void Progress(int pos) {
  SendDlgItemMessageW(g_wnd, 109, PBM_SETPOS, pos, 0);
  Pump();
}

void ProgressAfterFile(int done) {
#ifdef VARNEL_SETUP_TEST_STOP
  // The test build ends here when asked, as a crash or a power cut would after that many files.
  wchar_t after[8] = {};
  if (GetEnvironmentVariableW(L"VARNEL_SETUP_STOP_AFTER_FILE", after, 8) && _wtoi(after) == done)
    TerminateProcess(GetCurrentProcess(), 99);
#endif
  Progress(22 + 12 * (done - 1));
}

std::wstring KnownFolder(int csidl) {
  wchar_t buf[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, 0, buf);
  return buf;
}

void PutString(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
  HKEY k;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &k, nullptr))
    return;
  RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}

void PutDword(const wchar_t* key, const wchar_t* name, DWORD value) {
  HKEY k;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &k, nullptr))
    return;
  RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(k);
}

// A payload resource's bytes, mapped with Setup's image; empty when it is missing.
PayloadFile Payload(int id, const wchar_t* name) {
  HRSRC res = FindResourceW(g_inst, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
  HGLOBAL mem = res ? LoadResource(g_inst, res) : nullptr;
  return {name, mem ? LockResource(mem) : nullptr, res ? SizeofResource(g_inst, res) : 0};
}

// Puts a value of the uninstall entry back as it was: `before` empty, it is deleted, and the entry with it when
// nothing else is left in it.
void RestoreEntryValue(const wchar_t* name, const std::wstring& before) {
  if (!before.empty()) {
    PutString(kUninstallKey, name, before);
    return;
  }
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kUninstallKey, name);
  HKEY k;
  DWORD values = 1, subkeys = 1;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return;
  RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(k);
  if (values == 0 && subkeys == 0) RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKey);
}

// The first add-in library missing in the folder; empty when both are there.
std::wstring MissingAddinLibrary(const std::wstring& dir) {
  for (const wchar_t* name : {L"VarnelOffice64.dll", L"VarnelOffice32.dll"}) {
    std::wstring path = dir + L"\\" + name;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return path;
  }
  return L"";
}

// Whether the user already has a language setting: an update keeps it ("follow Windows" included).
bool LangStored() {
  DWORD value = 0, size = sizeof(value);
  return RegGetValueW(HKEY_CURRENT_USER, L"Software\\VarnelDesk\\Settings", L"Lang", RRF_RT_REG_DWORD, nullptr, &value,
                      &size) == ERROR_SUCCESS;
}

BOOL CALLBACK CollectMainWindow(HWND w, LPARAM lp) {
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  if (wcscmp(cls, L"VarnelDeskMain") == 0) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
  return TRUE;
}
}  // namespace

std::vector<PayloadFile> CarriedFiles() {
  return {Payload(101, L"VarnelDesk.exe"),     Payload(102, L"pdfium.dll"),         Payload(103, L"VarnelDesk.exe"),
          Payload(104, L"pdfium.dll"),         Payload(105, L"VarnelOffice64.dll"), Payload(106, L"VarnelOffice32.dll"),
          Payload(107, L"Uninstall.exe")};
}

int CloseRunningWindows(std::vector<HWND>& asked) {
  struct Found {
    std::vector<HWND> windows;
  } found;
  EnumWindows(CollectMainWindow, reinterpret_cast<LPARAM>(&found.windows));
  for (HWND w : found.windows) {
    bool before = false;
    for (HWND a : asked) before = before || a == w;
    if (!before) {
      PostMessageW(w, WM_CLOSE, 0, 0);
      asked.push_back(w);
    }
  }
  return static_cast<int>(found.windows.size());
}

bool Shortcut(const std::wstring& link, const std::wstring& target) {
  IShellLinkW* sl = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&sl))))
    return false;
  sl->SetPath(target.c_str());
  sl->SetWorkingDirectory(g_dir.c_str());
  sl->SetDescription(L"VarnelDesk");
  IPersistFile* pf = nullptr;
  bool ok = false;
  if (SUCCEEDED(sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf)))) {
    ok = SUCCEEDED(pf->Save(link.c_str(), TRUE));
    pf->Release();
  }
  sl->Release();
  return ok;
}

void Install() {
  bool ok = false;
  // 1. Ask every running VarnelDesk window to close, each once.
  std::vector<HWND> asked;
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (CloseRunningWindows(asked) == 0) break;
    Sleep(100);
    Pump();
  }
  // 2. The folder.
  int rc = SHCreateDirectoryExW(nullptr, g_dir.c_str(), nullptr);
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_EXISTS && rc != ERROR_ALREADY_EXISTS) {
    g_error = std::wstring(Tx(L"Could not create the folder:", L"สร้างโฟลเดอร์ไม่ได้:")) + L"\n" + g_dir + L"\n\n" +
              ErrorAdvice(static_cast<DWORD>(rc), g_th, false);
  } else {
    // 3. The build that fits this Windows.
    BOOL wow64 = FALSE;
    bool answered = IsWow64Process(GetCurrentProcess(), &wow64) != 0;
    bool x64 = UseX64Files(sizeof(void*) == 8, answered, wow64 != FALSE);
    std::vector<PayloadFile> files = {Payload(x64 ? 101 : 103, L"VarnelDesk.exe"),
                                      Payload(x64 ? 102 : 104, L"pdfium.dll"), Payload(105, L"VarnelOffice64.dll"),
                                      Payload(106, L"VarnelOffice32.dll"), Payload(107, L"Uninstall.exe")};
    // 4. The folder is recorded before its first file, so that after a Setup that ends midway the next one
    // finds the folder, offers it and tidies it. One whole set in the folder first (an earlier Setup may have
    // ended midway), then the five files, all or none.
    const std::wstring recorded = RegRead(L"InstallLocation");
    PutString(kUninstallKey, L"InstallLocation", g_dir);
    FileIssue failed;
    if (!TidyInstallFolder(g_dir, failed) || !WritePayload(g_dir, files, failed, ProgressAfterFile)) {
      g_error = BlockedFileText(failed, g_th, false);
      // Nothing of Setup's left in the folder: the record goes back, so that the next Setup offers a choice.
      if (SetupLeftovers(g_dir).empty() && GetFileAttributesW(SwapJournalPath(g_dir).c_str()) == INVALID_FILE_ATTRIBUTES)
        RestoreEntryValue(L"InstallLocation", recorded);
    } else {
      // 5-6. Shortcuts.
      std::wstring exe = g_dir + L"\\VarnelDesk.exe";
      std::wstring desktop = KnownFolder(CSIDL_DESKTOPDIRECTORY) + L"\\VarnelDesk.lnk";
      std::wstring start = KnownFolder(CSIDL_PROGRAMS) + L"\\VarnelDesk.lnk";
      if (g_desktop) Shortcut(desktop, exe);
      if (g_start) Shortcut(start, exe);
      Progress(75);
      // 7. The uninstall entry and the language.
      PutString(kUninstallKey, L"DisplayName", L"VarnelDesk");
      PutString(kUninstallKey, L"DisplayVersion", kSetupVersion);
      PutString(kUninstallKey, L"Publisher", L"VarnelDesk");
      PutString(kUninstallKey, L"DisplayIcon", exe);
      PutString(kUninstallKey, L"InstallLocation", g_dir);
      PutString(kUninstallKey, L"UninstallString", L"\"" + g_dir + L"\\Uninstall.exe\"");
      PutDword(kUninstallKey, L"NoModify", 1);
      PutDword(kUninstallKey, L"NoRepair", 1);
      PutDword(kUninstallKey, L"EstimatedSize", 8000);
      if (!LangStored()) PutDword(L"Software\\VarnelDesk\\Settings", L"Lang", g_th ? 2 : 0);
      Progress(85);
      // 8. The registrations, by VarnelDesk itself; they count only when it ends with 0.
      std::wstring cmd = RegistrationCommand(exe, g_default, g_addin, g_ctx);
      bool registered = true;
      if (!cmd.empty()) {
        ChildRun run = RunChild(cmd, 60000);
        registered = run.outcome == ChildRun::Ended && run.exitCode == 0;
        if (!registered) g_error = RegistrationFailureText(run, g_th, MissingAddinLibrary(g_dir));
      }
      // 9. Tell the shell.
      std::wstring uninstaller = g_dir + L"\\Uninstall.exe";
      for (const std::wstring* p : {&exe, &uninstaller, &desktop, &start})
        SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHW, p->c_str(), nullptr);
      SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSH, nullptr, nullptr);
      Progress(100);
      ok = registered;
    }
  }
  g_ok = ok;
  ShowPage(5);
}

void Finish() {
  if (!g_ok) return;
  if (g_default) {
    using Fn = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto fn =
        reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof(v);
    DWORD major = 10, minor = 0;
    if (fn && fn(&v) == 0) {
      major = v.dwMajorVersion;
      minor = v.dwMinorVersion;
    }
    if (major >= 10) {
      ShellExecuteW(nullptr, L"open", L"ms-settings:defaultapps?registeredAppUser=VarnelDesk", nullptr, nullptr,
                    SW_SHOWNORMAL);
    } else if (major == 6 && minor >= 2) {
      wchar_t sys[MAX_PATH] = {};
      GetSystemDirectoryW(sys, MAX_PATH);
      std::wstring control = std::wstring(sys) + L"\\control.exe";
      ShellExecuteW(nullptr, L"open", control.c_str(), L"/name Microsoft.DefaultPrograms", nullptr, SW_SHOWNORMAL);
    }
  }
  if (g_run) {
    std::wstring exe = g_dir + L"\\VarnelDesk.exe";
    ShellExecuteW(nullptr, L"open", exe.c_str(), nullptr, g_dir.c_str(), SW_SHOWNORMAL);
  }
}
