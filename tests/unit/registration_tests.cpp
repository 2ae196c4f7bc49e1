// Registration with Windows: path rules, the version branch, the menu toggles and the removal.
// These tests own the program's registrations in the current user's hive for their duration.
#include <gtest/gtest.h>
#include <windows.h>
#include "core/app.h"
#include "shell/registration.h"

namespace {
const wchar_t kClsidKey[] = L"Software\\Classes\\CLSID\\{7D3C1A52-9B1E-4C6F-A241-5E0F3B8C6D91}";
const wchar_t kPdfKey[] = L"Software\\Classes\\.pdf";

bool KeyExists(const std::wstring& key, REGSAM view = 0) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ | view, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// The value as stored: type and exact bytes.
bool ReadValue(const std::wstring& key, const wchar_t* name, DWORD& type, std::wstring& text) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  bool ok = RegQueryValueExW(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  if (ok) {
    text.assign(size / sizeof(wchar_t), L'\0');
    ok = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) == ERROR_SUCCESS;
  }
  RegCloseKey(k);
  return ok;
}

void PutDefault(const std::wstring& key, const std::wstring& value, REGSAM view = 0) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 (DWORD)((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}

std::wstring TestExeDir() {
  wchar_t exe[520] = {};
  GetModuleFileNameW(nullptr, exe, 520);
  return ProgramDir(exe);
}

class Registration : public testing::Test {
 protected:
  void SetUp() override {
    g_quiet = true;
    App::toast.clear();
    UnregisterAll();
  }
  void TearDown() override {
    UnregisterAll();
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kPdfKey, nullptr);
    App::toast.clear();
    g_quiet = false;
  }
};

TEST(RegistrationPaths, ProgramFolderAndKeys) {
  struct Case {
    const wchar_t *exe, *dir;
  } cases[] = {
      {L"C:\\Program Files\\VarnelDesk\\VarnelDesk.exe", L"C:\\Program Files\\VarnelDesk\\"},
      {L"C:\\Apps/Varnel/VarnelDesk.exe", L"C:\\Apps/Varnel/"},    // "/" after the last "\"
      {L"C:/Apps\\Varnel\\VarnelDesk.exe", L"C:/Apps\\Varnel\\"},  // "\" after the last "/"
      {L"\\\\server\\share\\v.exe", L"\\\\server\\share\\"},
      {L"VarnelDesk.exe", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramDir(c.exe), c.dir) << c.exe;
  EXPECT_EQ(AddinKey(L"Word"), L"Software\\Microsoft\\Office\\Word\\Addins\\VarnelDesk.OfficeAddin");
  EXPECT_EQ(CtxKey(L".docx"), L"Software\\Classes\\SystemFileAssociations\\.docx\\shell\\VarnelDesk.Convert");
}

TEST(RegistrationPaths, OldWindowsAreVistaAndSevenAndBefore) {
  struct Case {
    unsigned major, minor;
    bool old;
  } cases[] = {{5, 1, true}, {5, 2, true}, {6, 0, true}, {6, 1, true}, {6, 2, false}, {6, 3, false}, {10, 0, false}};
  for (const auto& c : cases) EXPECT_EQ(IsOldWindows(c.major, c.minor), c.old) << c.major << "." << c.minor;
}

TEST_F(Registration, MenuTogglesTheVerbOnAllThirteenTypes) {
  const wchar_t* exts[] = {L".doc", L".docx", L".xls", L".xlsx", L".ppt", L".pptx", L".rtf",
                           L".png", L".jpg", L".jpeg", L".bmp", L".gif", L".tif"};
  ToggleContextMenu(-1);
  EXPECT_EQ(App::toast, L"Right-click menu “Convert to PDF with VarnelDesk” added");
  wchar_t exe[520] = {};
  GetModuleFileNameW(nullptr, exe, 520);
  for (const wchar_t* ext : exts) {
    DWORD type = 0;
    std::wstring v;
    ASSERT_TRUE(ReadValue(CtxKey(ext) + L"\\command", nullptr, type, v)) << ext;
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(v, L"\"" + std::wstring(exe) + L"\" --convert \"%1\"" + std::wstring(1, L'\0')) << ext;
  }
  EXPECT_FALSE(KeyExists(CtxKey(L".pdf")));

  // The toggle looks only at .docx: removed by hand, the menu installs again everywhere.
  RegDeleteKeyW(HKEY_CURRENT_USER, (CtxKey(L".docx") + L"\\command").c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, CtxKey(L".docx").c_str());
  ToggleContextMenu(-1);
  EXPECT_TRUE(KeyExists(CtxKey(L".docx") + L"\\command"));

  ToggleContextMenu(-1);
  EXPECT_EQ(App::toast, L"Right-click menu removed");
  for (const wchar_t* ext : exts) EXPECT_FALSE(KeyExists(CtxKey(ext))) << ext;
}

TEST_F(Registration, AddinNeedsBothLibrariesButRemovesWithout) {
  // The test program has no add-in libraries beside it.
  ASSERT_FALSE(OfficeAddinInstalled());
  ToggleOfficeAddin(-1);
  EXPECT_EQ(App::toast, L"ERROR: The add-in file is missing next to the program:\n" + TestExeDir() +
                            L"VarnelOffice64.dll");
  EXPECT_FALSE(OfficeAddinInstalled());
  EXPECT_FALSE(KeyExists(kClsidKey, KEY_WOW64_64KEY));
  EXPECT_FALSE(KeyExists(L"Software\\VarnelDesk"));

  // An installation made by another copy of the program is removed from both views and all three hosts.
  for (const wchar_t* app : {L"Word", L"PowerPoint", L"Excel"}) PutDefault(AddinKey(app), L"");
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    PutDefault(std::wstring(kClsidKey) + L"\\InprocServer32", L"x.dll", view);
    PutDefault(L"Software\\Classes\\VarnelDesk.OfficeAddin\\CLSID", L"{7D3C1A52-9B1E-4C6F-A241-5E0F3B8C6D91}", view);
  }
  PutDefault(L"Software\\Microsoft\\Office\\Word\\Addins\\Other.Addin", L"");
  ASSERT_TRUE(OfficeAddinInstalled());
  ToggleOfficeAddin(-1);
  EXPECT_EQ(App::toast, L"Save as Varnel button removed from Office");
  for (const wchar_t* app : {L"Word", L"PowerPoint", L"Excel"}) EXPECT_FALSE(KeyExists(AddinKey(app))) << app;
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    EXPECT_FALSE(KeyExists(kClsidKey, view));
    EXPECT_FALSE(KeyExists(L"Software\\Classes\\VarnelDesk.OfficeAddin", view));
  }
  EXPECT_TRUE(KeyExists(L"Software\\Microsoft\\Office\\Word\\Addins\\Other.Addin"));
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Word\\Addins\\Other.Addin");
}

TEST_F(Registration, RemovalClearsThePdfDefaultOnlyWhenItIsOurs) {
  struct Case {
    const wchar_t* before;  // null: no default value
    bool kept;
  } cases[] = {{L"VarnelDesk.Document", false}, {L"Other.Document", true}, {L"varneldesk.document.old", true},
               {nullptr, false}};
  for (const auto& c : cases) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kPdfKey, nullptr);
    if (c.before) PutDefault(kPdfKey, c.before);
    RegisterDefaultApp(true);
    if (c.before) PutDefault(kPdfKey, c.before);  // the default as another program may have left it
    UnregisterAll();
    DWORD type = 0;
    std::wstring v;
    bool present = ReadValue(kPdfKey, nullptr, type, v);
    EXPECT_EQ(present, c.kept) << (c.before ? c.before : L"(none)");
    if (c.kept) {
      EXPECT_EQ(v, std::wstring(c.before) + std::wstring(1, L'\0'));
    }
    EXPECT_FALSE(KeyExists(L"Software\\Classes\\VarnelDesk.Document"));
    EXPECT_FALSE(KeyExists(L"Software\\VarnelDesk"));
  }
}
}  // namespace
