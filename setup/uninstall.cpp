// Uninstall.exe: has VarnelDesk undo its registrations, removes the program files, shortcuts and
// uninstall entry, and leaves the command processor to delete the uninstaller and its folder.
#include <windows.h>
#include <shlobj.h>
#include <string>
#include "setup/setup.h"
#include "shell/registration_names.h"

namespace {

bool g_thai = false;
const wchar_t* T2(const wchar_t* en, const wchar_t* th) { return g_thai ? th : en; }

int Box(const std::wstring& text, UINT flags) { return MessageBoxW(nullptr, text.c_str(), L"VarnelDesk", flags); }

std::wstring KnownFolder(int csidl) {
  wchar_t buf[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl, nullptr, 0, buf);
  return buf;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool SameFolder(std::wstring a, std::wstring b) {
  while (!a.empty() && (a.back() == L'\\' || a.back() == L'/')) a.pop_back();
  while (!b.empty() && (b.back() == L'\\' || b.back() == L'/')) b.pop_back();
  return !a.empty() && _wcsicmp(a.c_str(), b.c_str()) == 0;
}

void InUse(const std::wstring& path) {
  Box(std::wstring(T2(L"This file is in use:", L"ไฟล์นี้กำลังถูกใช้งาน:")) + L"\n" + path + L"\n\n" +
          T2(L"Close VarnelDesk, Word, PowerPoint and Excel, then uninstall again.",
             L"กรุณาปิด VarnelDesk, Word, PowerPoint และ Excel แล้วถอนการติดตั้งอีกครั้ง"),
      MB_OK | MB_ICONWARNING);
}

void DeleteTree(const std::wstring& parent, const wchar_t* sub, REGSAM view = 0) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, parent.c_str(), 0, KEY_ALL_ACCESS | view, &k) != ERROR_SUCCESS) return;
  RegDeleteTreeW(k, sub);
  RegCloseKey(k);
}

void DeleteValue(const wchar_t* key, const wchar_t* name) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_WRITE, &k) != ERROR_SUCCESS) return;
  RegDeleteValueW(k, name);
  RegCloseKey(k);
}

// What VarnelDesk's --unreg-all removes, for when VarnelDesk cannot: the add-in, the Explorer verb, the PDF
// program entries and the program's own key, all under fixed names.
void RemoveRegistrations() {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    DeleteTree(L"Software\\Classes\\CLSID", kAddinClsid, view);
    DeleteTree(L"Software\\Classes", kAddinProgId, view);
  }
  for (const wchar_t* app : kOfficeApps)
    DeleteTree(std::wstring(L"Software\\Microsoft\\Office\\") + app + L"\\Addins", kAddinProgId);
  for (const wchar_t* type : kConvertTypes)
    DeleteTree(std::wstring(L"Software\\Classes\\SystemFileAssociations\\") + type + L"\\shell", kConvertVerb);
  DeleteTree(L"Software\\Classes", kDocProgId);
  DeleteTree(L"Software\\Classes\\Applications", L"VarnelDesk.exe");
  DeleteValue(L"Software\\Classes\\.pdf\\OpenWithProgids", kDocProgId);
  DeleteValue(L"Software\\RegisteredApplications", L"VarnelDesk");
  wchar_t pdfDefault[64] = {};
  DWORD size = sizeof(pdfDefault) - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\.pdf", nullptr, RRF_RT_REG_SZ, nullptr, pdfDefault, &size) ==
          ERROR_SUCCESS &&
      wcscmp(pdfDefault, kDocProgId) == 0)
    DeleteValue(L"Software\\Classes\\.pdf", nullptr);
  DeleteTree(L"Software", L"VarnelDesk");
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  LoadDllsFromSystemOnly();  // a DLL put beside the uninstaller is never loaded
  DWORD lang = 0, size = sizeof(lang);
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\VarnelDesk\\Settings", L"Lang", RRF_RT_REG_DWORD, nullptr, &lang,
                   &size) != ERROR_SUCCESS)
    lang = 0;
  g_thai = lang == 2 || (lang == 1 && (GetUserDefaultUILanguage() & 0x3FF) == LANG_THAI);

  wchar_t self[520] = {};
  GetModuleFileNameW(nullptr, self, 520);
  std::wstring me = self, folder = me.substr(0, me.find_last_of(L"\\/"));
  std::wstring exe = folder + L"\\VarnelDesk.exe";

  // VarnelDesk.exe may be gone after an earlier run that stopped at a held file: the uninstall
  // entry still naming this folder lets the removal finish.
  bool haveExe = Exists(exe);
  wchar_t location[520] = {};
  DWORD locSize = sizeof(location) - sizeof(wchar_t);
  bool entryHere = RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"InstallLocation", RRF_RT_REG_SZ, nullptr, location,
                                &locSize) == ERROR_SUCCESS &&
                   SameFolder(location, folder);
  if (!haveExe && !entryHere) {
    Box(T2(L"VarnelDesk was not found next to this uninstaller.", L"ไม่พบ VarnelDesk ในโฟลเดอร์เดียวกับตัวถอนการติดตั้ง"),
        MB_OK | MB_ICONWARNING);
    return 1;
  }
  if (Box(T2(L"Remove VarnelDesk from this computer?", L"ถอนการติดตั้ง VarnelDesk ออกจากเครื่องนี้ใช่หรือไม่?"),
          MB_YESNO | MB_ICONQUESTION) != IDYES)
    return 0;

  // The program files, and the temporary files of an installation that ended midway. Nothing is changed
  // while any of them is held (a running VarnelDesk, Office holding the add-in).
  std::vector<std::wstring> files;
  for (const wchar_t* name : {L"VarnelDesk.exe", L"pdfium.dll", L"VarnelOffice64.dll", L"VarnelOffice32.dll"})
    files.push_back(folder + L"\\" + name);
  for (const std::wstring& left : SetupLeftovers(folder)) files.push_back(left);
  for (const std::wstring& path : files) {
    if (Exists(path) && !Writable(path)) {
      InUse(path);
      return 1;
    }
  }
  // VarnelDesk undoes its registrations; when it is missing, does not start or does not end, they go here.
  bool unregistered = false;
  if (haveExe) {
    std::wstring cmd = L"\"" + exe + L"\" --unreg-all";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      unregistered = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }
  if (!unregistered) RemoveRegistrations();
  for (const std::wstring& path : files) {
    if (!Exists(path)) continue;
    if (!DeleteFileW(path.c_str())) {
      InUse(path);
      return 1;
    }
  }
  DeleteFileW((KnownFolder(CSIDL_DESKTOPDIRECTORY) + L"\\VarnelDesk.lnk").c_str());
  DeleteFileW((KnownFolder(CSIDL_PROGRAMS) + L"\\VarnelDesk.lnk").c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKey);
  Box(T2(L"VarnelDesk has been removed.", L"ถอนการติดตั้ง VarnelDesk เรียบร้อยแล้ว"), MB_OK | MB_ICONINFORMATION);

  // The command processor expands %...% even inside quotes: such paths keep the uninstaller.
  if (me.find(L'%') != std::wstring::npos || folder.find(L'%') != std::wstring::npos) return 0;
  wchar_t sys[MAX_PATH] = {};
  GetSystemDirectoryW(sys, MAX_PATH);
  std::wstring cmdExe = std::wstring(sys) + L"\\cmd.exe";
  std::wstring cmd = L"\"" + cmdExe + L"\" /d /c ping -n 3 127.0.0.1 >nul & del /q \"" + me + L"\" & rmdir \"" + folder + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(cmdExe.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, sys, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  return 0;
}
