// Registration with Windows: path rules, the version branch, the menu toggles, the .pdf default of old
// Windows and the removal. These tests own the program's registrations and the current user's .pdf choice
// in the registry for their duration.
#include <gtest/gtest.h>
#include <windows.h>
#include <optional>
#include "core/app.h"
#include "shell/pdf_default.h"
#include "shell/registration.h"
#include "shell/registration_names.h"

namespace {
const wchar_t kClsidKey[] = L"Software\\Classes\\CLSID\\{7D3C1A52-9B1E-4C6F-A241-5E0F3B8C6D91}";
const wchar_t kPdfKey[] = L"Software\\Classes\\.pdf";

// False means the key could not be opened for reading, whatever the cause. The view is ORed into
// the access mask: 0 uses the view of the test process itself, while KEY_WOW64_64KEY or
// KEY_WOW64_32KEY picks one side of the keys that Windows keeps separately for 64-bit and 32-bit
// programs.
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
  // The first query passes no buffer and only learns the type and the size in bytes; the second
  // fills a string of that size.
  bool ok = RegQueryValueExW(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  if (ok) {
    // The stored terminating NUL counts as a character here: "ab" written as REG_SZ takes 6 bytes
    // and comes back as 3 characters. Expected values therefore need a NUL appended before they
    // are compared.
    text.assign(size / sizeof(wchar_t), L'\0');
    ok = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) == ERROR_SUCCESS;
  }
  RegCloseKey(k);
  return ok;
}

// A fatal assertion leaves only the function it stands in, so a key that cannot be created fails
// the test but the caller still runs on.
void PutDefault(const std::wstring& key, const std::wstring& value, REGSAM view = 0) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // A null name addresses the key's default value. The size is in bytes and includes the NUL, so
  // an empty value is stored as 2 bytes.
  RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 (DWORD)((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}

// The result keeps its trailing separator, so callers append a file name directly.
std::wstring TestExeDir() {
  wchar_t exe[520] = {};
  GetModuleFileNameW(nullptr, exe, 520);
  return ProgramDir(exe);
}

// A string value as stored: its type and text, the terminating NUL included.
struct Stored {
  DWORD type;
  std::wstring text;
  // Type and text must both match: the same text stored as REG_SZ and as REG_EXPAND_SZ is
  // different, which is how the tests notice a default that was put back with the wrong type.
  bool operator==(const Stored&) const = default;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Stored. Without
// it, a failed comparison would print raw bytes.
void PrintTo(const Stored& v, std::ostream* os) { *os << "type " << v.type << " " << testing::PrintToString(v.text); }

// An empty optional means that the value could not be read. A stored empty string is something
// else: its text holds one NUL.
std::optional<Stored> Get(const wchar_t* key, const wchar_t* name) {
  Stored v{};
  if (!ReadValue(key, name, v.type, v.text)) return std::nullopt;
  return v;
}

// The text is expected to carry its NUL already, as Sz builds it, so nothing is added to the size,
// unlike in PutDefault. The key is created if it is missing.
void Set(const wchar_t* key, const wchar_t* name, const Stored& v) {
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, v.type, v.text.c_str(),
                            static_cast<DWORD>(v.text.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// Appending the character L'\0' really lengthens the string, whereas a NUL in a literal would end
// it. Sz(L"x") holds 2 characters, just as ReadValue returns them.
Stored Sz(const wchar_t* s, DWORD type = REG_SZ) { return {type, std::wstring(s) + L'\0'}; }

// Only the default value of .pdf goes, so other values and subkeys there survive; the two choice
// keys are deleted whole. Failures are ignored because the keys are often absent.
void ClearPdfChoice() {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kPdfKey, nullptr);
  RegDeleteTreeW(HKEY_CURRENT_USER, kPdfUserChoiceKey);
  RegDeleteTreeW(HKEY_CURRENT_USER, kEarlierPdfChoiceKey);
}

class Registration : public testing::Test {
 protected:
  void SetUp() override {
    g_quiet = true;
    App::toast.clear();
    // Unregistering comes before clearing, here and in TearDown, because removal may put back an
    // earlier .pdf default, which then has to be cleared as well. Doing this before the test also
    // removes what an aborted run left behind.
    UnregisterAll();
    ClearPdfChoice();
  }
  void TearDown() override {
    UnregisterAll();
    ClearPdfChoice();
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
  // The folder runs up to and including the last separator of either kind, so a search for one
  // kind alone would cut the two mixed paths short. A bare file name gives an empty folder.
  for (const auto& c : cases) EXPECT_EQ(ProgramDir(c.exe), c.dir) << c.exe;
  EXPECT_EQ(AddinKey(L"Word"), L"Software\\Microsoft\\Office\\Word\\Addins\\VarnelDesk.OfficeAddin");
  EXPECT_EQ(CtxKey(L".docx"), L"Software\\Classes\\SystemFileAssociations\\.docx\\shell\\VarnelDesk.Convert");
}

TEST(RegistrationPaths, OldWindowsAreVistaAndSevenAndBefore) {
  struct Case {
    unsigned major, minor;
    bool old;
  } cases[] = {{5, 1, true}, {5, 2, true}, {6, 0, true}, {6, 1, true}, {6, 2, false}, {6, 3, false}, {10, 0, false}};
  // The border lies between 6.1 and 6.2, and the major number decides first: 5.2 is old despite
  // its higher minor number, and 10.0 is new despite its minor number of 0.
  for (const auto& c : cases) EXPECT_EQ(IsOldWindows(c.major, c.minor), c.old) << c.major << "." << c.minor;
}

TEST_F(Registration, MenuTogglesTheVerbOnAllThirteenTypes) {
  const wchar_t* exts[] = {L".doc", L".docx", L".xls", L".xlsx", L".ppt", L".pptx", L".rtf",
                           L".png", L".jpg", L".jpeg", L".bmp", L".gif", L".tif"};
  // The argument -1 switches to the opposite of the present state, which is "not installed" after
  // SetUp; 1, used further down, asks for installation outright.
  ToggleContextMenu(-1);
  EXPECT_EQ(App::toast, L"Right-click menu “Convert to PDF with VarnelDesk” added");
  wchar_t exe[520] = {};
  GetModuleFileNameW(nullptr, exe, 520);
  for (const wchar_t* ext : exts) {
    DWORD type = 0;
    std::wstring v;
    ASSERT_TRUE(ReadValue(CtxKey(ext) + L"\\command", nullptr, type, v)) << ext;
    EXPECT_EQ(type, (DWORD)REG_SZ);
    // Both the program path and %1 are quoted, so that paths with spaces reach the program as
    // single arguments.
    EXPECT_EQ(v, L"\"" + std::wstring(exe) + L"\" --convert \"%1\"" + std::wstring(1, L'\0')) << ext;
  }
  EXPECT_FALSE(KeyExists(CtxKey(L".pdf")));

  // The toggle looks only at .docx: removed by hand, the menu installs again everywhere.
  RegDeleteKeyW(HKEY_CURRENT_USER, (CtxKey(L".docx") + L"\\command").c_str());
  // RegDeleteKeyW refuses a key that still has subkeys, so the command key had to go first.
  RegDeleteKeyW(HKEY_CURRENT_USER, CtxKey(L".docx").c_str());
  // The other types still carry the verb at this point; the missing .docx key alone makes the
  // toggle install rather than remove.
  ToggleContextMenu(-1);
  EXPECT_TRUE(KeyExists(CtxKey(L".docx") + L"\\command"));

  ToggleContextMenu(-1);
  EXPECT_EQ(App::toast, L"Right-click menu removed");
  for (const wchar_t* ext : exts) EXPECT_FALSE(KeyExists(CtxKey(ext))) << ext;
}

TEST_F(Registration, AddinNeedsBothLibrariesButRemovesWithout) {
  // The test program has no add-in libraries beside it.
  ASSERT_FALSE(OfficeAddinInstalled());
  // Nothing is installed yet, so the toggle tries to install and stops at the missing library. The
  // checks below make sure that it stopped before writing any keys.
  ToggleOfficeAddin(-1);
  EXPECT_EQ(App::toast, L"ERROR: The add-in file is missing next to the program:\n" + TestExeDir() +
                            L"VarnelOffice64.dll");
  EXPECT_FALSE(OfficeAddinInstalled());
  EXPECT_FALSE(KeyExists(kClsidKey, KEY_WOW64_64KEY));
  EXPECT_FALSE(KeyExists(L"Software\\VarnelDesk"));

  // An installation made by another copy of the program is removed from both views and all three hosts.
  for (const wchar_t* app : {L"Word", L"PowerPoint", L"Excel"}) PutDefault(AddinKey(app), L"");
  // A COM class is registered separately for 64-bit and 32-bit programs, so each view gets its own
  // entry and is checked on its own afterwards.
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    PutDefault(std::wstring(kClsidKey) + L"\\InprocServer32", L"x.dll", view);
    PutDefault(L"Software\\Classes\\VarnelDesk.OfficeAddin\\CLSID", L"{7D3C1A52-9B1E-4C6F-A241-5E0F3B8C6D91}", view);
  }
  // Another program's add-in under the same parent key shows that removal takes only VarnelDesk's
  // own key and not the whole Addins branch.
  PutDefault(L"Software\\Microsoft\\Office\\Word\\Addins\\Other.Addin", L"");
  ASSERT_TRUE(OfficeAddinInstalled());
  // This is the same call as before, but it now finds an installation and removes it, although the
  // libraries are still missing.
  ToggleOfficeAddin(-1);
  EXPECT_EQ(App::toast, L"Save as Varnel button removed from Office");
  for (const wchar_t* app : {L"Word", L"PowerPoint", L"Excel"}) EXPECT_FALSE(KeyExists(AddinKey(app))) << app;
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    EXPECT_FALSE(KeyExists(kClsidKey, view));
    EXPECT_FALSE(KeyExists(L"Software\\Classes\\VarnelDesk.OfficeAddin", view));
  }
  EXPECT_TRUE(KeyExists(L"Software\\Microsoft\\Office\\Word\\Addins\\Other.Addin"));
  // This key belongs to no registration of the program, so the test deletes it itself.
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Word\\Addins\\Other.Addin");
}

// Each registration answers from what the registry holds afterwards. A volatile key takes no lasting subkey,
// as a key Windows refuses to write would.
TEST_F(Registration, RegistrationsReportWhatTheRegistryHolds) {
  const std::wstring verb = CtxKey(L".tif"), docType = L"Software\\Classes\\VarnelDesk.Document";
  const std::wstring missing = L"ERROR: The add-in file is missing next to the program:\n" + TestExeDir() +
                               L"VarnelOffice64.dll";
  const std::wstring incomplete = L"ERROR: VarnelDesk could not be registered with Windows completely. Please try again.";
  struct Case {
    const char* what;
    std::wstring volatileKey;  // created before registering; empty for none
    // A plain function pointer is enough because the lambdas below capture nothing.
    bool (*registration)();
    bool registered;
    std::wstring toast;
  } const cases[] = {
      {"the verb", L"", [] { return ToggleContextMenu(1); }, true, L""},
      {"the verb, one type's key refused", verb, [] { return ToggleContextMenu(1); }, false, L""},
      {"the verb from the menu, one type's key refused", verb, [] { return ToggleContextMenu(-1); }, false, incomplete},
      {"the handler", L"", [] { return RegisterDefaultApp(true); }, true, L""},
      {"the handler, its command key refused", docType, [] { return RegisterDefaultApp(true); }, false, L""},
      {"the add-in without its libraries", L"", [] { return ToggleOfficeAddin(1); }, false, missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    App::toast.clear();
    if (!c.volatileKey.empty()) {
      // Its parent lasting, so that later registrations are not refused.
      const std::wstring parent = c.volatileKey.substr(0, c.volatileKey.rfind(L'\\'));
      HKEY k = nullptr;
      // Missing parents would be created with the same options as the key itself. Creating the
      // .tif verb key directly as volatile could thus make its shell key volatile too, and a
      // lasting verb could not be written there later.
      ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, parent.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(k);
      // With docType volatile, for example, writing values into it still works, but creating its
      // lasting command subkey fails. The registration is thus left halfway.
      ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, c.volatileKey.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE,
                                nullptr, &k, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(k);
    }
    EXPECT_EQ(c.registration(), c.registered);
    // An empty expected toast is a check too: when the verb is asked for with 1, failure shows
    // only in the return value, while the menu's -1 also tells the user.
    EXPECT_EQ(App::toast, c.toast);
    EXPECT_TRUE(UnregisterAll());  // also after a registration left halfway
    EXPECT_FALSE(KeyExists(verb) || KeyExists(docType));
  }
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
    // Registering may have changed the default, so it is written again to let removal meet exactly
    // this value. The name must match as a whole: "varneldesk.document.old" only begins like
    // VarnelDesk's own and is kept.
    if (c.before) PutDefault(kPdfKey, c.before);  // the default as another program may have left it
    UnregisterAll();
    DWORD type = 0;
    std::wstring v;
    bool present = ReadValue(kPdfKey, nullptr, type, v);
    // In the case without an earlier default, kept is false because removal must not leave one
    // behind either.
    EXPECT_EQ(present, c.kept) << (c.before ? c.before : L"(none)");
    if (c.kept) {
      EXPECT_EQ(v, std::wstring(c.before) + std::wstring(1, L'\0'));
    }
    EXPECT_FALSE(KeyExists(L"Software\\Classes\\VarnelDesk.Document"));
    EXPECT_FALSE(KeyExists(L"Software\\VarnelDesk"));
  }
}

// Old Windows: VarnelDesk becomes the .pdf default, and its removal gives the user's earlier default and
// choice back, unless something newer took VarnelDesk's place in the meantime.
TEST_F(Registration, PdfDefaultOfOldWindowsComesBackAtRemoval) {
  const std::optional<Stored> none;
  const Stored other = Sz(L"Other.Document"), choice = Sz(L"Other.Choice");
  struct Case {
    const char* name;
    std::optional<Stored> defaultBefore, choiceBefore;
    bool choiceHasSubkey;
    int registrations;
    // Empty here means that nothing is written between registering and removal, whereas empty in
    // the "After" fields means that the value must be absent.
    std::optional<Stored> defaultBetween, choiceBetween;  // written after registering
    bool oldAtRemoval;
    std::optional<Stored> defaultAfter, choiceAfter;
  } const cases[] = {
      {"nothing before", none, none, false, 1, none, none, true, none, none},
      {"another program's default and the user's choice", other, choice, false, 1, none, none, true, other, choice},
      {"an expandable default, registered twice", Sz(L"%Other%.Document", REG_EXPAND_SZ), choice, false, 2, none,
       none, true, Sz(L"%Other%.Document", REG_EXPAND_SZ), choice},
      {"values naming VarnelDesk are not kept", Sz(L"varneldesk.document"), Sz(L"Applications\\VarnelDesk.exe"),
       false, 1, none, none, true, none, none},
      {"a newer default and choice stay", other, choice, false, 1, Sz(L"Third.Document"), Sz(L"Third.Choice"), true,
       Sz(L"Third.Document"), Sz(L"Third.Choice")},
      {"a choice of VarnelDesk made since", other, choice, false, 1, none, Sz(L"VarnelDesk.Document"), true, other,
       choice},
      {"removed on newer Windows: no choice written", other, choice, false, 1, none, none, false, other, none},
      {"a choice with subkeys stays", none, choice, true, 1, none, none, true, none, choice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPdfChoice();
    if (c.defaultBefore) Set(kPdfKey, nullptr, *c.defaultBefore);
    if (c.choiceBefore) Set(kPdfUserChoiceKey, L"Progid", *c.choiceBefore);
    if (c.choiceHasSubkey) Set((std::wstring(kPdfUserChoiceKey) + L"\\Sub").c_str(), nullptr, Sz(L"x"));
    // A second registration finds VarnelDesk itself as the default and must not keep that over the
    // earlier one. The expandable default, registered twice, still has to come back with its type.
    for (int i = 0; i < c.registrations; ++i) MakePdfDefault();
    EXPECT_EQ(Get(kPdfKey, nullptr), Sz(L"VarnelDesk.Document"));
    // Taking over the default deletes the user's choice key, except when it has a subkey; then the
    // key and its Progid stay as they were.
    EXPECT_EQ(KeyExists(kPdfUserChoiceKey), c.choiceHasSubkey);
    if (c.defaultBetween) Set(kPdfKey, nullptr, *c.defaultBetween);
    if (c.choiceBetween) Set(kPdfUserChoiceKey, L"Progid", *c.choiceBetween);
    // Passing false stands for removal on newer Windows: the default is still given back, but the
    // choice is not written.
    RestorePdfDefault(c.oldAtRemoval);
    EXPECT_EQ(Get(kPdfKey, nullptr), c.defaultAfter);
    EXPECT_EQ(Get(kPdfUserChoiceKey, L"Progid"), c.choiceAfter);
    EXPECT_EQ(KeyExists(std::wstring(kPdfUserChoiceKey) + L"\\Sub"), c.choiceHasSubkey);
    // The kept copy is dropped in every case, even where a newer default or choice meant that it
    // was not used.
    EXPECT_FALSE(KeyExists(kEarlierPdfChoiceKey));
  }
}

TEST_F(Registration, RemovalPutsBackTheKeptDefaultBeforeRemovingTheProgramKey) {
  Set(kPdfKey, nullptr, Sz(L"Other.Document"));
  RegisterDefaultApp(true);
  MakePdfDefault();  // as registering on old Windows does
  EXPECT_EQ(Get(kEarlierPdfChoiceKey, L"Default"), Sz(L"Other.Document"));
  UnregisterAll();
  // Giving the default back needs the kept copy, so that step has to come before anything that
  // deletes the copy.
  EXPECT_EQ(Get(kPdfKey, nullptr), Sz(L"Other.Document"));
  EXPECT_FALSE(KeyExists(L"Software\\VarnelDesk"));
}
}  // namespace
