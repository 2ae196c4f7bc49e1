#include "shell/registration.h"
#include "shell/registration_names.h"
#include "shell/pdf_default.h"
#include "core/app.h"
#include "ui/messages.h"
#include "ui/translations.h"
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

namespace {
struct View {
  REGSAM flag;
  const wchar_t* library;
};
const View kViews[] = {{KEY_WOW64_64KEY, L"VarnelOffice64.dll"}, {KEY_WOW64_32KEY, L"VarnelOffice32.dll"}};

std::wstring ExePath() {
  wchar_t buf[520] = {};
  GetModuleFileNameW(nullptr, buf, 520);
  return buf;
}

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

// Writes one value into a key of HKCU, creating the key; a key that cannot be created is skipped.
void Put(const std::wstring& key, const wchar_t* name, DWORD type, const void* data, DWORD size, REGSAM view = 0) {
  HKEY k;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | view,
                      nullptr, &k, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(k);
}

void PutStr(const std::wstring& key, const wchar_t* name, const std::wstring& value, REGSAM view = 0) {
  Put(key, name, REG_SZ, value.c_str(), (DWORD)((value.size() + 1) * sizeof(wchar_t)), view);
}

// Deletes a subtree below an HKCU key opened with all access; a key that cannot be opened is skipped.
void DeleteTree(const std::wstring& parent, const wchar_t* sub, REGSAM view = 0) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, parent.c_str(), 0, KEY_ALL_ACCESS | view, &k) != ERROR_SUCCESS) return;
  RegDeleteTreeW(k, sub);
  RegCloseKey(k);
}

void DeleteValue(const std::wstring& key, const wchar_t* name) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_WRITE, &k) != ERROR_SUCCESS) return;
  RegDeleteValueW(k, name);
  RegCloseKey(k);
}

bool KeyExists(const std::wstring& key) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void AssocChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }
}  // namespace

std::wstring AddinKey(const std::wstring& app) {
  return L"Software\\Microsoft\\Office\\" + app + L"\\Addins\\" + kAddinProgId;
}

std::wstring CtxKey(const std::wstring& ext) {
  return L"Software\\Classes\\SystemFileAssociations\\" + ext + L"\\shell\\" + kConvertVerb;
}

std::wstring ProgramDir(const std::wstring& exe) {
  size_t cut = exe.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : exe.substr(0, cut + 1);
}

void RegisterDefaultApp(bool silent) {
  std::wstring exe = ExePath();
  std::wstring open = Quoted(exe) + L" " + Quoted(L"%1");
  std::wstring progId = std::wstring(L"Software\\Classes\\") + kDocProgId;
  PutStr(progId, L"", L"PDF Document");
  PutStr(progId + L"\\DefaultIcon", L"", Quoted(exe) + L",0");
  PutStr(progId + L"\\shell\\open\\command", L"", open);
  PutStr(L"Software\\Classes\\.pdf\\OpenWithProgids", kDocProgId, L"");
  PutStr(L"Software\\Classes\\Applications\\VarnelDesk.exe\\shell\\open\\command", L"", open);
  const wchar_t caps[] = L"Software\\VarnelDesk\\Capabilities";
  PutStr(caps, L"ApplicationName", L"VarnelDesk");
  PutStr(caps, L"ApplicationDescription", T(L"โปรแกรมอ่านและแก้ไข PDF"));
  PutStr(std::wstring(caps) + L"\\FileAssociations", L".pdf", kDocProgId);
  PutStr(L"Software\\RegisteredApplications", L"VarnelDesk", caps);

  bool old = RunningOnOldWindows();
  if (old) MakePdfDefault();
  AssocChanged();
  if (silent) return;
  if (old) {
    Notify(T(L"ตั้ง VarnelDesk เป็นโปรแกรมเริ่มต้นสำหรับไฟล์ PDF แล้ว"));
    return;
  }
  Notify(T(L"ลงทะเบียน VarnelDesk กับ Windows แล้ว\n\nWindows 8/10/11 ให้ผู้ใช้เป็นคนยืนยันเอง: ในหน้าตั้งค่าที่จะเปิดขึ้น "
           L"ค้นหา .pdf แล้วเลือก VarnelDesk\n(หรือคลิกขวาที่ไฟล์ PDF เลือก เปิดด้วย, เลือกแอปอื่น, VarnelDesk แล้วกด เสมอ)"));
  // A scripted run opens no other program's window.
  if (!g_quiet) ShellExecuteW(App::hwnd, L"open", L"ms-settings:defaultapps", nullptr, nullptr, SW_SHOWNORMAL);
}

bool OfficeAddinInstalled() { return KeyExists(AddinKey(L"Word")); }

void ToggleOfficeAddin(int mode) {
  bool install = mode > 0 || (mode < 0 && !OfficeAddinInstalled());
  std::wstring exe = ExePath(), dir = ProgramDir(exe);
  if (install) {
    for (const View& v : kViews) {
      std::wstring lib = dir + v.library;
      if (!FileExists(lib)) {
        Error(T(L"ไม่พบไฟล์ add-in ข้างตัวโปรแกรม:\n") + lib);
        return;
      }
    }
  }
  std::wstring clsidKey = std::wstring(L"Software\\Classes\\CLSID\\") + kAddinClsid;
  for (const View& v : kViews) {
    if (!install) {
      DeleteTree(L"Software\\Classes\\CLSID", kAddinClsid, v.flag);
      DeleteTree(L"Software\\Classes", kAddinProgId, v.flag);
      continue;
    }
    PutStr(clsidKey, L"", L"VarnelDesk Office Add-in", v.flag);
    PutStr(clsidKey + L"\\InprocServer32", L"", dir + v.library, v.flag);
    PutStr(clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment", v.flag);
    PutStr(clsidKey + L"\\ProgID", L"", kAddinProgId, v.flag);
    PutStr(std::wstring(L"Software\\Classes\\") + kAddinProgId + L"\\CLSID", L"", kAddinClsid, v.flag);
  }
  for (const wchar_t* app : kOfficeApps) {
    if (!install) {
      DeleteTree(std::wstring(L"Software\\Microsoft\\Office\\") + app + L"\\Addins", kAddinProgId);
      continue;
    }
    std::wstring key = AddinKey(app);
    PutStr(key, L"FriendlyName", L"VarnelDesk");
    PutStr(key, L"Description", L"Save as Varnel");
    DWORD load = 3;
    Put(key, L"LoadBehavior", REG_DWORD, &load, sizeof(load));
  }
  if (install) PutStr(L"Software\\VarnelDesk", L"ExePath", exe);
  if (mode < 0)
    Notify(install ? T(L"เพิ่มปุ่ม บันทึกเป็น Varnel ใน Word, PowerPoint และ Excel แล้ว (ปิดแล้วเปิดโปรแกรม Office ใหม่)")
                   : T(L"ลบปุ่ม บันทึกเป็น Varnel ออกจาก Office แล้ว"));
}

void ToggleContextMenu(int mode) {
  bool install = mode > 0 || (mode < 0 && !KeyExists(CtxKey(L".docx")));
  std::wstring exe = ExePath();
  for (const wchar_t* ext : kConvertTypes) {
    std::wstring key = CtxKey(ext);
    if (!install) {
      RegDeleteKeyW(HKEY_CURRENT_USER, (key + L"\\command").c_str());
      RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
      continue;
    }
    PutStr(key, L"", T(L"แปลงเป็น PDF ด้วย VarnelDesk"));
    PutStr(key, L"Icon", exe);
    PutStr(key + L"\\command", L"", Quoted(exe) + L" --convert " + Quoted(L"%1"));
  }
  if (mode < 0)
    Notify(install ? T(L"เพิ่มเมนูคลิกขวา “แปลงเป็น PDF ด้วย VarnelDesk” แล้ว") : T(L"ลบเมนูคลิกขวาแล้ว"));
}

void UnregisterAll() {
  ToggleOfficeAddin(0);
  ToggleContextMenu(0);
  DeleteTree(L"Software\\Classes", kDocProgId);
  DeleteTree(L"Software\\Classes\\Applications", L"VarnelDesk.exe");
  DeleteValue(L"Software\\Classes\\.pdf\\OpenWithProgids", kDocProgId);
  DeleteValue(L"Software\\RegisteredApplications", L"VarnelDesk");
  // Before the program's key goes: it holds the .pdf choice of before VarnelDesk became the default.
  RestorePdfDefault(RunningOnOldWindows());
  DeleteTree(L"Software", L"VarnelDesk");
  AssocChanged();
}
