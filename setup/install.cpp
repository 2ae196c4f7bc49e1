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

void ProgressAfterFile(int done) { Progress(22 + 12 * (done - 1)); }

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

bool WriteResource(int id, const std::wstring& path) {
  HRSRC res = FindResourceW(g_inst, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
  HGLOBAL mem = res ? LoadResource(g_inst, res) : nullptr;
  const void* data = mem ? LockResource(mem) : nullptr;
  DWORD size = res ? SizeofResource(g_inst, res) : 0;
  if (!data || size == 0) return false;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(f, data, size, &written, nullptr) && written == size;
  ok = FlushFileBuffers(f) && ok;
  CloseHandle(f);
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

std::wstring ProcessTag() { return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount()); }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

bool WritePayload(const std::wstring& dir, const std::vector<PayloadFile>& files, std::wstring& failedPath,
                  void (*progress)(int done)) {
  std::wstring tag = ProcessTag();
  std::vector<std::wstring> targets, fresh, aside;
  for (const PayloadFile& f : files) {
    targets.push_back(dir + L"\\" + f.name);
    fresh.push_back(dir + L"\\" + f.name + L"." + tag + L".new");
    aside.push_back(dir + L"\\" + f.name + L"." + tag + L".old");
  }
  auto cleanUp = [&](size_t movedAside, size_t movedIn) {
    for (size_t i = 0; i < movedIn; ++i) DeleteFileW(targets[i].c_str());
    for (size_t i = 0; i < movedAside; ++i)
      if (Exists(aside[i])) MoveFileExW(aside[i].c_str(), targets[i].c_str(), MOVEFILE_REPLACE_EXISTING);
    for (const std::wstring& f : fresh) DeleteFileW(f.c_str());
  };
  // 1. Every new file complete beside its target.
  for (size_t i = 0; i < files.size(); ++i) {
    if (!WriteResource(files[i].resource, fresh[i])) {
      failedPath = targets[i];
      cleanUp(0, 0);
      return false;
    }
    if (progress) progress(static_cast<int>(i) + 1);
  }
  // 2. Every old file replaceable: a running program or a loaded library refuses.
  for (size_t i = 0; i < files.size(); ++i) {
    if (Exists(targets[i]) && !Writable(targets[i])) {
      failedPath = targets[i];
      cleanUp(0, 0);
      return false;
    }
  }
  // 3. Old files aside, new ones in; any failure puts the old ones back.
  for (size_t i = 0; i < files.size(); ++i) {
    if (Exists(targets[i]) && !MoveFileExW(targets[i].c_str(), aside[i].c_str(), 0)) {
      failedPath = targets[i];
      cleanUp(i, 0);
      return false;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (!MoveFileExW(fresh[i].c_str(), targets[i].c_str(), 0)) {
      failedPath = targets[i];
      cleanUp(files.size(), i);
      return false;
    }
  }
  for (const std::wstring& old : aside) DeleteFileW(old.c_str());
  return true;
}

namespace {
BOOL CALLBACK CollectMainWindow(HWND w, LPARAM lp) {
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  if (wcscmp(cls, L"VarnelDeskMain") == 0) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
  return TRUE;
}
}  // namespace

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
    g_error = std::wstring(Tx(L"Could not create the folder:", L"สร้างโฟลเดอร์ไม่ได้:")) + L"\n" + g_dir;
  } else {
    // 3. The build that fits this Windows.
    BOOL wow64 = FALSE;
    bool answered = IsWow64Process(GetCurrentProcess(), &wow64) != 0;
    bool x64 = UseX64Files(sizeof(void*) == 8, answered, wow64 != FALSE);
    std::vector<PayloadFile> files = {{x64 ? 101 : 103, L"VarnelDesk.exe"},
                                      {x64 ? 102 : 104, L"pdfium.dll"},
                                      {105, L"VarnelOffice64.dll"},
                                      {106, L"VarnelOffice32.dll"},
                                      {107, L"Uninstall.exe"}};
    // 4. The five files, all or none, after the temporary files of an installation that ended midway.
    ClearSetupLeftovers(g_dir);
    std::wstring failed;
    if (!WritePayload(g_dir, files, failed, ProgressAfterFile)) {
      g_error = std::wstring(Tx(L"Could not write this file:", L"เขียนไฟล์นี้ไม่ได้:")) + L"\n" + failed + L"\n\n" +
                Tx(L"Close VarnelDesk, Word, PowerPoint and Excel, then run Setup again.",
                   L"กรุณาปิด VarnelDesk, Word, PowerPoint และ Excel แล้วรันตัวติดตั้งอีกครั้ง");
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
      PutDword(L"Software\\VarnelDesk\\Settings", L"Lang", g_th ? 2 : 0);
      Progress(85);
      // 8. The registrations, by VarnelDesk itself.
      std::wstring cmd = RegistrationCommand(exe, g_default, g_addin, g_ctx);
      if (!cmd.empty()) {
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
          WaitForSingleObject(pi.hProcess, 60000);
          CloseHandle(pi.hThread);
          CloseHandle(pi.hProcess);
        }
      }
      // 9. Tell the shell.
      std::wstring uninstaller = g_dir + L"\\Uninstall.exe";
      for (const std::wstring* p : {&exe, &uninstaller, &desktop, &start})
        SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHW, p->c_str(), nullptr);
      SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSH, nullptr, nullptr);
      Progress(100);
      ok = true;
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
