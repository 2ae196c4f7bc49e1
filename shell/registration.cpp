/*
 * Writes and removes the current user's registry entries that make VarnelDesk a PDF handler, an
 * Office add-in host and an Explorer convert command. The public functions build on small helpers:
 * Put writes a value and reads it back, DeleteTree and DeleteValue remove, and KeyExists and
 * ValueExists confirm. Success is therefore judged from the registry's final state, not from the
 * write calls. UnregisterAll runs the two toggles in removal mode, then undoes the PDF part, and
 * must restore the earlier PDF default before deleting the program's own key.
 */
#include "shell/registration.h"
#include "shell/registration_names.h"
#include "shell/pdf_default.h"
#include "core/app.h"
#include "ui/messages.h"
#include "ui/translations.h"
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <cstring>
#include <vector>

namespace {
// Pairs a registry view with the add-in library of the same bitness. A 32-bit Office looks up COM
// classes in the 32-bit view and can load just a 32-bit library, and likewise for 64-bit.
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

// Whether an HKCU key holds a value of exactly this type and these bytes.
bool Holds(const std::wstring& key, const wchar_t* name, DWORD type, const void* data, DWORD size, REGSAM view = 0) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE | view, &k) != ERROR_SUCCESS) return false;
  std::vector<BYTE> stored(size + sizeof(wchar_t));  // room to see a longer value
  DWORD storedType = REG_NONE, storedSize = static_cast<DWORD>(stored.size());
  // A longer stored value fails here, either by its size or because the query reports more data
  // than fits. Type, size and bytes must all agree.
  bool same = RegQueryValueExW(k, name, nullptr, &storedType, stored.data(), &storedSize) == ERROR_SUCCESS &&
              storedType == type && storedSize == size && memcmp(stored.data(), data, size) == 0;
  RegCloseKey(k);
  return same;
}

// Writes one value into a key of HKCU, creating the key; a key that cannot be created is skipped. True when
// the registry then holds the value.
bool Put(const std::wstring& key, const wchar_t* name, DWORD type, const void* data, DWORD size, REGSAM view = 0) {
  HKEY k;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | view,
                      nullptr, &k, nullptr) == ERROR_SUCCESS) {
    // The result is not checked because Holds decides below. A value that was already right counts
    // as success even when the key cannot be opened for writing.
    RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(k);
  }
  return Holds(key, name, type, data, size, view);
}

bool PutStr(const std::wstring& key, const wchar_t* name, const std::wstring& value, REGSAM view = 0) {
  // The size is in bytes and includes the terminator, so an empty string is stored as two bytes.
  // Holds compares the terminator as well.
  return Put(key, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)), view);
}

// Deletes a subtree below an HKCU key opened with all access; a key that cannot be opened is skipped.
void DeleteTree(const std::wstring& parent, const wchar_t* sub, REGSAM view = 0) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, parent.c_str(), 0, KEY_ALL_ACCESS | view, &k) != ERROR_SUCCESS) return;
  // Nothing is reported from here; callers that care look afterwards whether the key is still
  // there.
  RegDeleteTreeW(k, sub);
  RegCloseKey(k);
}

void DeleteValue(const std::wstring& key, const wchar_t* name) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_WRITE, &k) != ERROR_SUCCESS) return;
  RegDeleteValueW(k, name);
  RegCloseKey(k);
}

bool KeyExists(const std::wstring& key, REGSAM view = 0) {
  HKEY k;
  // A key that cannot be opened for any reason counts as missing.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

bool ValueExists(const std::wstring& key, const wchar_t* name) {
  // With no buffers the call tests presence alone, whatever the value's type.
  return RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// A menu command's registration that Windows did not take completely.
void RegistrationIncomplete() { Error(T(L"ลงทะเบียน VarnelDesk กับ Windows ได้ไม่ครบ กรุณาลองอีกครั้ง")); }

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void AssocChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }
}  // namespace

// Used for installing, removing and detecting the add-in, so the three cannot drift apart.
std::wstring AddinKey(const std::wstring& app) {
  return L"Software\\Microsoft\\Office\\" + app + L"\\Addins\\" + kAddinProgId;
}

// Keys under SystemFileAssociations apply to the extension whichever program is its default, so
// the command appears without taking over the file type.
std::wstring CtxKey(const std::wstring& ext) {
  return L"Software\\Classes\\SystemFileAssociations\\" + ext + L"\\shell\\" + kConvertVerb;
}

std::wstring ProgramDir(const std::wstring& exe) {
  size_t cut = exe.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : exe.substr(0, cut + 1);
}

bool RegisterDefaultApp(bool silent) {
  std::wstring exe = ExePath();
  // Gives "C:\Apps\VarnelDesk.exe" "%1" for a program in C:\Apps. The quotes keep paths with
  // spaces together as one argument.
  std::wstring open = Quoted(exe) + L" " + Quoted(L"%1");
  std::wstring progId = std::wstring(L"Software\\Classes\\") + kDocProgId;
  // From here on the write stands before "&& ok", so a failed step does not stop the later ones;
  // ok just remembers that something failed.
  bool ok = PutStr(progId, L"", L"PDF Document");
  ok = PutStr(progId + L"\\DefaultIcon", L"", Quoted(exe) + L",0") && ok;
  ok = PutStr(progId + L"\\shell\\open\\command", L"", open) && ok;
  // Here the value's name is what counts: Windows lists the document type by it, and the data
  // stays empty.
  ok = PutStr(L"Software\\Classes\\.pdf\\OpenWithProgids", kDocProgId, L"") && ok;
  ok = PutStr(L"Software\\Classes\\Applications\\VarnelDesk.exe\\shell\\open\\command", L"", open) && ok;
  const wchar_t caps[] = L"Software\\VarnelDesk\\Capabilities";
  ok = PutStr(caps, L"ApplicationName", L"VarnelDesk") && ok;
  ok = PutStr(caps, L"ApplicationDescription", T(L"โปรแกรมอ่านและแก้ไข PDF")) && ok;
  ok = PutStr(std::wstring(caps) + L"\\FileAssociations", L".pdf", kDocProgId) && ok;
  // RegisteredApplications points to the Capabilities key by its path below HKCU, so both must use
  // the same caps string.
  ok = PutStr(L"Software\\RegisteredApplications", L"VarnelDesk", caps) && ok;

  bool old = RunningOnOldWindows();
  if (old) {
    MakePdfDefault();
    // MakePdfDefault returns nothing and may leave another program's default in place, so the
    // outcome is read back. The size covers the terminator, as stored.
    ok = Holds(kPdfClassKey, nullptr, REG_SZ, kDocProgId, sizeof(kDocProgId)) && ok;
  }
  // Sent after the last write, so that Explorer reloads complete associations; it is also sent
  // when some writes failed.
  AssocChanged();
  if (silent) return ok;
  if (!ok) {
    RegistrationIncomplete();
    return false;
  }
  if (old) {
    Notify(T(L"ตั้ง VarnelDesk เป็นโปรแกรมเริ่มต้นสำหรับไฟล์ PDF แล้ว"));
    return true;
  }
  Notify(T(L"ลงทะเบียน VarnelDesk กับ Windows แล้ว\n\nWindows 8/10/11 ให้ผู้ใช้เป็นคนยืนยันเอง: ในหน้าตั้งค่าที่จะเปิดขึ้น "
           L"ค้นหา .pdf แล้วเลือก VarnelDesk\n(หรือคลิกขวาที่ไฟล์ PDF เลือก เปิดด้วย, เลือกแอปอื่น, VarnelDesk แล้วกด เสมอ)"));
  // A scripted run opens no other program's window.
  if (!g_quiet) ShellExecuteW(App::hwnd, L"open", L"ms-settings:defaultapps", nullptr, nullptr, SW_SHOWNORMAL);
  return true;
}

// Word's key stands for the whole add-in; the other Office programs are not looked at.
bool OfficeAddinInstalled() { return KeyExists(AddinKey(L"Word")); }

bool ToggleOfficeAddin(int mode) {
  // With a negative mode the current state decides: Word's key present means remove, absent means
  // install.
  bool install = mode > 0 || (mode < 0 && !OfficeAddinInstalled());
  std::wstring exe = ExePath(), dir = ProgramDir(exe);
  // Both libraries are checked before anything is written, so a missing one leaves the registry as
  // it was. Removal skips this and works without the files.
  if (install) {
    for (const View& v : kViews) {
      std::wstring lib = dir + v.library;
      if (!FileExists(lib)) {
        Error(T(L"ไม่พบไฟล์ add-in ข้างตัวโปรแกรม:\n") + lib);
        return false;
      }
    }
  }
  std::wstring clsidKey = std::wstring(L"Software\\Classes\\CLSID\\") + kAddinClsid;
  std::wstring progIdKey = std::wstring(L"Software\\Classes\\") + kAddinProgId;
  bool ok = true;
  for (const View& v : kViews) {
    if (!install) {
      DeleteTree(L"Software\\Classes\\CLSID", kAddinClsid, v.flag);
      DeleteTree(L"Software\\Classes", kAddinProgId, v.flag);
      // Checked in each view, since the class key exists separately in the 32-bit and 64-bit
      // views.
      ok = ok && !KeyExists(clsidKey, v.flag) && !KeyExists(progIdKey, v.flag);
      continue;
    }
    ok = PutStr(clsidKey, L"", L"VarnelDesk Office Add-in", v.flag) && ok;
    // The same key name receives a different library in each view: VarnelOffice64.dll in the
    // 64-bit one, VarnelOffice32.dll in the 32-bit one.
    ok = PutStr(clsidKey + L"\\InprocServer32", L"", dir + v.library, v.flag) && ok;
    ok = PutStr(clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment", v.flag) && ok;
    ok = PutStr(clsidKey + L"\\ProgID", L"", kAddinProgId, v.flag) && ok;
    ok = PutStr(progIdKey + L"\\CLSID", L"", kAddinClsid, v.flag) && ok;
  }
  // These keys need no view flag, because this part of HKCU is shared by 32-bit and 64-bit
  // programs.
  for (const wchar_t* app : kOfficeApps) {
    if (!install) {
      DeleteTree(std::wstring(L"Software\\Microsoft\\Office\\") + app + L"\\Addins", kAddinProgId);
      ok = ok && !KeyExists(AddinKey(app));
      continue;
    }
    std::wstring key = AddinKey(app);
    ok = PutStr(key, L"FriendlyName", L"VarnelDesk") && ok;
    ok = PutStr(key, L"Description", L"Save as Varnel") && ok;
    // 3 is Office's value for an add-in that is connected and loads at startup.
    DWORD load = 3;
    ok = Put(key, L"LoadBehavior", REG_DWORD, &load, sizeof(load)) && ok;
  }
  // Removing the add-in leaves this value behind; it goes with the program's key in UnregisterAll.
  if (install) ok = PutStr(L"Software\\VarnelDesk", L"ExePath", exe) && ok;
  if (mode < 0 && install && !ok) {
    RegistrationIncomplete();
  } else if (mode < 0) {
    Notify(install ? T(L"เพิ่มปุ่ม บันทึกเป็น Varnel ใน Word, PowerPoint และ Excel แล้ว (ปิดแล้วเปิดโปรแกรม Office ใหม่)")
                   : T(L"ลบปุ่ม บันทึกเป็น Varnel ออกจาก Office แล้ว"));
  }
  return ok;
}

bool ToggleContextMenu(int mode) {
  // The .docx key stands for the whole set of types when toggling.
  bool install = mode > 0 || (mode < 0 && !KeyExists(CtxKey(L".docx")));
  std::wstring exe = ExePath();
  bool ok = true;
  for (const wchar_t* ext : kConvertTypes) {
    std::wstring key = CtxKey(ext);
    if (!install) {
      // RegDeleteKeyW refuses a key that has subkeys, so command must go before its parent.
      RegDeleteKeyW(HKEY_CURRENT_USER, (key + L"\\command").c_str());
      RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
      ok = ok && !KeyExists(key);
      continue;
    }
    // The default value is the menu text, fixed in the language in use at installation; a later
    // language change does not rewrite it.
    ok = PutStr(key, L"", T(L"แปลงเป็น PDF ด้วย VarnelDesk")) && ok;
    ok = PutStr(key, L"Icon", exe) && ok;
    ok = PutStr(key + L"\\command", L"", Quoted(exe) + L" --convert " + Quoted(L"%1")) && ok;
  }
  if (mode < 0 && install && !ok)
    RegistrationIncomplete();
  else if (mode < 0)
    Notify(install ? T(L"เพิ่มเมนูคลิกขวา “แปลงเป็น PDF ด้วย VarnelDesk” แล้ว") : T(L"ลบเมนูคลิกขวาแล้ว"));
  return ok;
}

bool UnregisterAll() {
  // Mode 0 removes without messages. The second call stands before "&& ok" so that it runs even if
  // the first failed.
  bool ok = ToggleOfficeAddin(0);
  ok = ToggleContextMenu(0) && ok;
  DeleteTree(L"Software\\Classes", kDocProgId);
  DeleteTree(L"Software\\Classes\\Applications", L"VarnelDesk.exe");
  // Just the program's own value is deleted, since other programs list their document types in the
  // same key.
  DeleteValue(L"Software\\Classes\\.pdf\\OpenWithProgids", kDocProgId);
  DeleteValue(L"Software\\RegisteredApplications", L"VarnelDesk");
  // Before the program's key goes: it holds the .pdf choice of before VarnelDesk became the default.
  RestorePdfDefault(RunningOnOldWindows());
  DeleteTree(L"Software", L"VarnelDesk");
  AssocChanged();
  // Whether the earlier .pdf default came back is not part of this result.
  return ok && !KeyExists(std::wstring(L"Software\\Classes\\") + kDocProgId) &&
         !KeyExists(L"Software\\Classes\\Applications\\VarnelDesk.exe") &&
         !ValueExists(L"Software\\Classes\\.pdf\\OpenWithProgids", kDocProgId) &&
         !ValueExists(L"Software\\RegisteredApplications", L"VarnelDesk") && !KeyExists(L"Software\\VarnelDesk");
}
