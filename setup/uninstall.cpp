// Uninstall.exe: has VarnelDesk undo its registrations, removes the program files, shortcuts and
// uninstall entry, and leaves the command processor to delete the uninstaller and its folder.
#include <windows.h>
#include <shlobj.h>
#include <string>
#include "setup/setup.h"
#include "shell/pdf_default.h"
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

// The volume and file number of a folder; false when it cannot be opened.
bool FolderId(const std::wstring& dir, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h = CreateFileW(dir.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(h, &info) != FALSE;
  CloseHandle(h);
  return ok;
}

// Whether two paths name one folder, also when spelt differently (short names, a link to it).
bool SameFolder(std::wstring a, std::wstring b) {
  while (!a.empty() && (a.back() == L'\\' || a.back() == L'/')) a.pop_back();
  while (!b.empty() && (b.back() == L'\\' || b.back() == L'/')) b.pop_back();
  if (a.empty() || b.empty()) return false;
  if (_wcsicmp(a.c_str(), b.c_str()) == 0) return true;
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return FolderId(a, x) && FolderId(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// Whether a folder still holds an installation, whole or midway through an update.
bool HoldsInstallation(const std::wstring& dir) {
  return Exists(dir + L"\\VarnelDesk.exe") || Exists(dir + L"\\Uninstall.exe") || Exists(SwapJournalPath(dir));
}

// Registry keys and values are named as the user sees them; `view` 32 or 64 names the registry view.
std::wstring KeyName(const std::wstring& key, REGSAM view = 0) {
  std::wstring name = L"HKEY_CURRENT_USER\\" + key;
  if (view == KEY_WOW64_32KEY) name += L" (32-bit)";
  return name;
}

bool Gone(LSTATUS status) { return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND; }

void DeleteTree(const std::wstring& parent, const wchar_t* sub, std::vector<std::wstring>& stay, REGSAM view = 0) {
  HKEY k;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, parent.c_str(), 0, KEY_ALL_ACCESS | view, &k);
  if (status == ERROR_SUCCESS) {
    status = RegDeleteTreeW(k, sub);
    RegCloseKey(k);
  }
  if (!Gone(status)) stay.push_back(KeyName(parent + L"\\" + sub, view));
}

void DeleteValue(const wchar_t* key, const wchar_t* name, std::vector<std::wstring>& stay, REGSAM view = 0) {
  HKEY k;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_WRITE | view, &k);
  if (status == ERROR_SUCCESS) {
    status = RegDeleteValueW(k, name);
    RegCloseKey(k);
  }
  if (!Gone(status)) stay.push_back(KeyName(key, view) + L" : " + (name ? name : L"(Default)"));
}

// What VarnelDesk's --unreg-all removes, under fixed names: the add-in, the Explorer verb, the PDF program
// entries and the program's own key with the settings. Returns what could not be removed.
std::vector<std::wstring> RemoveRegistrations() {
  std::vector<std::wstring> stay;
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    DeleteTree(L"Software\\Classes\\CLSID", kAddinClsid, stay, view);
    DeleteTree(L"Software\\Classes", kAddinProgId, stay, view);
  }
  // The rest is written by the installed VarnelDesk, the x64 one on 64-bit Windows: this 32-bit program
  // names the 64-bit view, where the user's classes may be kept apart from its own (the flag is ignored on
  // 32-bit Windows).
  const REGSAM program = KEY_WOW64_64KEY;
  for (const wchar_t* app : kOfficeApps)
    DeleteTree(std::wstring(L"Software\\Microsoft\\Office\\") + app + L"\\Addins", kAddinProgId, stay, program);
  for (const wchar_t* type : kConvertTypes)
    DeleteTree(std::wstring(L"Software\\Classes\\SystemFileAssociations\\") + type + L"\\shell", kConvertVerb, stay,
               program);
  DeleteTree(L"Software\\Classes", kDocProgId, stay, program);
  DeleteTree(L"Software\\Classes\\Applications", L"VarnelDesk.exe", stay, program);
  DeleteValue(L"Software\\Classes\\.pdf\\OpenWithProgids", kDocProgId, stay, program);
  DeleteValue(L"Software\\RegisteredApplications", L"VarnelDesk", stay, program);
  // On old Windows the user's earlier .pdf choice comes back; a default still naming VarnelDesk goes.
  RestorePdfDefault(RunningOnOldWindows(), program);
  wchar_t pdfDefault[64] = {};
  DWORD size = sizeof(pdfDefault) - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, kPdfClassKey, nullptr, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, pdfDefault,
                   &size) == ERROR_SUCCESS &&
      wcscmp(pdfDefault, kDocProgId) == 0)
    DeleteValue(kPdfClassKey, nullptr, stay, program);
  DeleteTree(L"Software", L"VarnelDesk", stay, program);
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return stay;
}

// Deletes a file; false when it is still there.
bool Remove(const std::wstring& path) { return DeleteFileW(path.c_str()) || !Exists(path); }

// The program files of the folder and Setup's temporary files beside them, all but the running uninstaller.
std::vector<std::wstring> FolderFiles(const std::wstring& folder, const std::wstring& self) {
  std::vector<std::wstring> files;
  for (const wchar_t* name : kPayloadNames) files.push_back(folder + L"\\" + name);
  for (const std::wstring& left : SetupLeftovers(folder)) files.push_back(left);
  std::erase_if(files, [&](const std::wstring& path) { return _wcsicmp(path.c_str(), self.c_str()) == 0; });
  return files;
}

std::wstring StaysText(const std::wstring& installation) {
  return std::wstring(T2(L"VarnelDesk stays installed in:", L"VarnelDesk ยังคงติดตั้งอยู่ใน:")) + L"\n" + installation;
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

  // VarnelDesk.exe may be gone after an earlier run that stopped at a held file, or moved aside by an
  // update that ended midway: the uninstall entry naming this folder, or Setup's journal, lets the
  // removal go on.
  wchar_t location[520] = {};
  DWORD locSize = sizeof(location) - sizeof(wchar_t);
  std::wstring recorded;
  if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"InstallLocation", RRF_RT_REG_SZ, nullptr, location, &locSize) ==
      ERROR_SUCCESS)
    recorded = location;
  bool entryHere = SameFolder(recorded, folder);
  // An uninstaller in another folder than the recorded installation (a copy of it, an older folder) removes
  // only its own folder's files: the entry, the registrations and the shortcuts are that installation's.
  bool elsewhere = !recorded.empty() && !entryHere && HoldsInstallation(recorded);
  if (!Exists(exe) && !entryHere && !Exists(SwapJournalPath(folder))) {
    Box(T2(L"VarnelDesk was not found next to this uninstaller.", L"ไม่พบ VarnelDesk ในโฟลเดอร์เดียวกับตัวถอนการติดตั้ง"),
        MB_OK | MB_ICONWARNING);
    return 1;
  }
  if (!TakeSetupLock()) {
    Box(T2(L"VarnelDesk Setup or its uninstaller is already running. Let it finish, then uninstall again.",
           L"ตัวติดตั้งหรือตัวถอนการติดตั้ง VarnelDesk กำลังทำงานอยู่ กรุณารอให้เสร็จก่อน แล้วถอนการติดตั้งอีกครั้ง"),
        MB_OK | MB_ICONWARNING);
    return 1;
  }
  std::wstring question =
      elsewhere ? T2(L"Remove VarnelDesk from this folder?", L"ถอน VarnelDesk ออกจากโฟลเดอร์นี้ใช่หรือไม่?") +
                      (L"\n" + folder) + L"\n\n" + StaysText(recorded)
                : T2(L"Remove VarnelDesk from this computer?", L"ถอนการติดตั้ง VarnelDesk ออกจากเครื่องนี้ใช่หรือไม่?");
  if (Box(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;

  // Nothing is changed while any file to remove is held (a running VarnelDesk, Office holding the
  // add-in), read-only or protected. The uninstaller's own file is left to the command processor at the end.
  std::vector<std::wstring> checked = FolderFiles(folder, me);
  checked.push_back(SwapJournalPath(folder));
  for (const std::wstring& path : checked) {
    FileBlock block = ReplaceBlock(path);
    if (block != FileBlock::None) {
      Box(BlockedFileText({path, block}, g_thai, true), MB_OK | MB_ICONWARNING);
      return 1;
    }
  }
  // One whole set of program files first, so that the VarnelDesk that undoes the registrations can run.
  FileIssue blocked;
  if (!TidyInstallFolder(folder, blocked, me)) {
    Box(BlockedFileText(blocked, g_thai, true), MB_OK | MB_ICONWARNING);
    return 1;
  }
  // VarnelDesk undoes its registrations; the same fixed names are then removed here whatever it did (it
  // may be missing, fail to start, fail, or not end), so that what stays is known. One that does not end
  // is ended before its files go.
  std::vector<std::wstring> stay;
  if (!elsewhere) {
    if (Exists(exe)) RunChild(L"\"" + exe + L"\" --unreg-all", 60000);
    stay = RemoveRegistrations();
  }
  for (const std::wstring& path : FolderFiles(folder, me))
    if (!Remove(path)) stay.push_back(path);
  if (!elsewhere) {
    for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS}) {
      std::wstring link = KnownFolder(csidl) + L"\\VarnelDesk.lnk";
      if (!Remove(link)) stay.push_back(link);
    }
  }
  // The command processor's del leaves a read-only file.
  DWORD own = GetFileAttributesW(me.c_str());
  if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_READONLY) &&
      !SetFileAttributesW(me.c_str(), own & ~FILE_ATTRIBUTE_READONLY))
    stay.push_back(me);
  // The uninstall entry and the uninstaller stay while anything does: running it again removes the rest.
  if (!stay.empty()) {
    std::wstring list;
    for (const std::wstring& item : stay) list += L"\n" + item;
    Box(std::wstring(T2(L"VarnelDesk could not be removed completely. These items remain:",
                        L"ถอนการติดตั้ง VarnelDesk ได้ไม่ครบ รายการเหล่านี้ยังอยู่:")) +
            L"\n" + list + L"\n\n" +
            T2(L"Close VarnelDesk, Word, PowerPoint and Excel, then uninstall again.",
               L"กรุณาปิด VarnelDesk, Word, PowerPoint และ Excel แล้วถอนการติดตั้งอีกครั้ง"),
        MB_OK | MB_ICONWARNING);
    return 1;
  }
  if (elsewhere) {
    Box(T2(L"VarnelDesk has been removed from this folder:", L"ถอน VarnelDesk ออกจากโฟลเดอร์นี้เรียบร้อยแล้ว:") +
            (L"\n" + folder) + L"\n\n" + StaysText(recorded),
        MB_OK | MB_ICONINFORMATION);
  } else {
    RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKey);
    Box(T2(L"VarnelDesk has been removed.", L"ถอนการติดตั้ง VarnelDesk เรียบร้อยแล้ว"), MB_OK | MB_ICONINFORMATION);
  }

  // The command processor deletes the uninstaller once it has ended, then the folder when nothing else is in it.
  wchar_t sys[MAX_PATH] = {};
  GetSystemDirectoryW(sys, MAX_PATH);
  std::wstring cmdExe = std::wstring(sys) + L"\\cmd.exe";
  std::wstring cmd = SelfRemovalCommand(cmdExe, me, folder);
  if (cmd.empty()) return 0;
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
