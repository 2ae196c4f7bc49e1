// The Office add-in library loaded as a host would: class factory, add-in object, ribbon, export,
// mail and viewer start against fake Office automation objects.
#include <gtest/gtest.h>
#include <windows.h>
#include <oaidl.h>
#include <sddl.h>
#include <algorithm>
#include "core/app.h"
#include "shell/registration.h"
#include "tests/unit/addin_fakes.h"
#include "tests/unit/test_support.h"

// The add-in's interfaces as the host declares them, with external linkage: in an unnamed namespace the
// compiler would take these abstract classes for having no implementation and drop the calls.
struct IDTExt2 : IDispatch {
  // Calls go by vtable slot, so these five methods must keep this order directly after those of
  // IDispatch. Swapping two would silently call the wrong one.
  virtual HRESULT STDMETHODCALLTYPE OnConnection(IDispatch*, int, IDispatch*, SAFEARRAY**) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDisconnection(int, SAFEARRAY**) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY**) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY**) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY**) = 0;
};
struct IRibbonExt : IDispatch {
  // Takes the ribbon id and returns the ribbon XML as a string that the caller frees.
  virtual HRESULT STDMETHODCALLTYPE GetCustomUI(BSTR, BSTR*) = 0;
};

namespace {

// The add-in's class and interface identifiers, as published.
const CLSID CLSID_Addin = {0x7D3C1A52, 0x9B1E, 0x4C6F, {0xA2, 0x41, 0x5E, 0x0F, 0x3B, 0x8C, 0x6D, 0x91}};
// The two interface structs carry no identifier of their own, so each QueryInterface or
// CreateInstance call has to pair the right one of these with the pointer type it casts to.
const IID IID_IDTExtensibility2 = {0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};
const IID IID_IRibbonExtensibility = {0x000C0396, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Under Wine the environment holds Unix paths, and drive Z: is the root of that file system:
// /build/a.dll becomes Z:\build\a.dll. A path that does not start with a slash is returned
// unchanged, and an unset variable gives an empty string.
std::wstring EnvPath(const wchar_t* name) {
  wchar_t buf[1024] = {};
  GetEnvironmentVariableW(name, buf, 1024);
  std::wstring p = buf;
  if (!p.empty() && p[0] == L'/') {
    for (auto& ch : p)
      if (ch == L'/') ch = L'\\';
    p = L"Z:" + p;
  }
  return p;
}

// Loads the add-in from the path in VARNEL_ADDIN and looks up its two COM exports. If loading
// fails the function pointers stay null, which is why SetUp checks module before a test body can
// call them.
struct Library {
  HMODULE module = nullptr;
  HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
  HRESULT(STDAPICALLTYPE* canUnload)() = nullptr;
  Library() {
    module = LoadLibraryW(EnvPath(L"VARNEL_ADDIN").c_str());
    if (!module) return;
    getClassObject = reinterpret_cast<decltype(getClassObject)>(GetProcAddress(module, "DllGetClassObject"));
    canUnload = reinterpret_cast<decltype(canUnload)>(GetProcAddress(module, "DllCanUnloadNow"));
  }
};

Library& Lib() {
  // Loaded at the first call and shared by all tests, so the library's count of live objects
  // carries over from one test to the next.
  static Library lib;
  return lib;
}

// Callers never release the result: the factory's reference counts are fixed, as
// FactoryAnswersOnlyItsClassAndInterfaces checks.
IClassFactory* Factory() {
  IClassFactory* f = nullptr;
  Lib().getClassObject(CLSID_Addin, IID_IClassFactory, reinterpret_cast<void**>(&f));
  return f;
}

// The caller owns the one reference of the new object, and has to release it or later checks of
// canUnload fail. The result is null if creation failed.
IRibbonExt* NewObject() {
  IRibbonExt* r = nullptr;
  Factory()->CreateInstance(nullptr, IID_IRibbonExtensibility, reinterpret_cast<void**>(&r));
  return r;
}

// A pointer, so that a stored 0 can be told from no setting at all: null deletes the value.
void SetLang(DWORD* lang) {
  if (!lang) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\VarnelDesk\\Settings", L"Lang");
    return;
  }
  RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\VarnelDesk\\Settings", L"Lang", REG_DWORD, lang, sizeof(DWORD));
}

// Works like SetLang, with null deleting the value. The size written is in bytes and includes the
// closing zero: a path of 10 characters takes 22.
void SetExePath(const std::wstring* exe) {
  if (!exe) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\VarnelDesk", L"ExePath");
    return;
  }
  RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\VarnelDesk", L"ExePath", REG_SZ, exe->c_str(),
                  static_cast<DWORD>((exe->size() + 1) * sizeof(wchar_t)));
}

std::string Utf8(const std::wstring& w) {
  // The first call measures and the second converts. The test messages need narrow text, which is
  // why wide strings pass through here.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::string ReadText(const std::wstring& path) {
  auto bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The line a started stand-in writes, once complete; a 32-bit program under emulation takes a minute to start.
std::string WaitForLine(const std::wstring& path) {
  // 6000 rounds of 50 ms give five minutes. The closing line break shows that the program has
  // finished writing; without it a test could compare half a line. After the time limit the text
  // so far is returned, so the caller's comparison fails and shows it.
  for (int i = 0; i < 6000; ++i) {
    std::string text = ReadText(path);
    if (!text.empty() && text.back() == '\n') return text;
    Sleep(50);
  }
  return ReadText(path);
}

// The arguments must be given last one first, as the parameter array of a dispatch call holds
// them. The array points into args, which lives until the call returns.
HRESULT InvokeId(IDispatch* d, DISPID id, std::vector<VARIANT> args = {}, VARIANT* result = nullptr) {
  DISPPARAMS p = {args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  return d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &p, result, nullptr, nullptr);
}

class AddinTest : public testing::Test {
 protected:
  // The settings are deleted before each test as well as after it, so values left by an
  // interrupted run or set by the user do not choose the language or the program. A failed
  // assertion here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(Lib().module) << "the add-in library did not load";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    SetLang(nullptr);
    SetExePath(nullptr);
  }
  void TearDown() override {
    SetLang(nullptr);
    SetExePath(nullptr);
    CoUninitialize();
  }
};

// ---------------------------------------------------------------- class factory

TEST_F(AddinTest, FactoryAnswersOnlyItsClassAndInterfaces) {
  // A value that is neither null nor a real object tells the two refusals apart: an unknown class
  // leaves the output as it was, while a known class asked for an unsupported interface sets it to
  // null. IID_IDispatch serves merely as an identifier that is not the add-in's class.
  void* untouched = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(Lib().getClassObject(IID_IDispatch, IID_IClassFactory, &untouched), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(untouched, reinterpret_cast<void*>(0x1234));
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(Lib().getClassObject(CLSID_Addin, IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  IUnknown* unk = nullptr;
  EXPECT_EQ(Lib().getClassObject(CLSID_Addin, IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  // Separate requests give the same factory object.
  EXPECT_EQ(unk, static_cast<IUnknown*>(Factory()));
  // The counts do not move however often they are used: each AddRef gives 2 and each Release 1.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Factory()->AddRef(), 2u);
    EXPECT_EQ(Factory()->Release(), 1u);
  }
}

TEST_F(AddinTest, LiveObjectsDecideUnloading) {
  // No object may be alive at the start, so this also fails if an earlier test in the same process
  // left one unreleased.
  EXPECT_EQ(Lib().canUnload(), S_OK);
  Fake outer;
  void* out = reinterpret_cast<void*>(0x1234);
  // Aggregation is refused without touching the output.
  EXPECT_EQ(Factory()->CreateInstance(&outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(Lib().canUnload(), S_OK);
  // Here the output is set to null, and the library must be unloadable again: an object made for
  // the request may not survive its failed query.
  EXPECT_EQ(Factory()->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Lib().canUnload(), S_OK);

  // The lock is accepted but does not keep the library loaded; live objects alone do.
  EXPECT_EQ(Factory()->LockServer(TRUE), S_OK);
  EXPECT_EQ(Lib().canUnload(), S_OK);
  IRibbonExt* a = NewObject();
  ASSERT_TRUE(a);
  EXPECT_EQ(Lib().canUnload(), S_FALSE);
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(Lib().canUnload(), S_OK);
}

// COM requires that asking any interface of an object for IUnknown gives one and the same pointer,
// as that is how callers tell whether two pointers mean one object.
TEST_F(AddinTest, InterfacesKeepComIdentity) {
  IRibbonExt* ribbon = NewObject();
  ASSERT_TRUE(ribbon);
  IDTExt2* ext = nullptr;
  ASSERT_EQ(ribbon->QueryInterface(IID_IDTExtensibility2, reinterpret_cast<void**>(&ext)), S_OK);
  // The two interfaces have separate vtables and so different addresses within the object. That
  // makes the loop below meaningful: asked through ext, the object must still answer with the
  // ribbon pointer.
  EXPECT_NE(static_cast<void*>(ext), static_cast<void*>(ribbon));
  for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_IRibbonExtensibility}) {
    void* view = nullptr;
    ASSERT_EQ(ext->QueryInterface(*iid, &view), S_OK);
    EXPECT_EQ(view, static_cast<void*>(ribbon));
    // Gives back the reference the query added, so two remain after the loop: one for ribbon and
    // one for ext.
    static_cast<IUnknown*>(view)->Release();
  }
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(ext->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(ext->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // The object holds its host application until disconnected or released.
  Fake app;
  EXPECT_EQ(ext->OnConnection(&app, 0, nullptr, nullptr), S_OK);
  // A Fake starts with one reference, so 2 means that the add-in took exactly one.
  EXPECT_EQ(app.refs, 2);
  EXPECT_EQ(ext->OnDisconnection(0, nullptr), S_OK);
  EXPECT_EQ(app.refs, 1);
  // Connected again and left so: this time the last Release of the add-in object has to give up
  // the application. ext->Release leaves one reference and ribbon->Release none.
  ext->OnConnection(&app, 0, nullptr, nullptr);
  ext->Release();
  EXPECT_EQ(ribbon->Release(), 0u);
  EXPECT_EQ(app.refs, 1);
  EXPECT_EQ(Lib().canUnload(), S_OK);
}

// The class key as Windows merges it into HKEY_CLASSES_ROOT from the user's classes; Wine reads only
// the machine's, so the test copies it there.
const wchar_t kClassKey[] = L"Software\\Classes\\CLSID\\{7D3C1A52-9B1E-4C6F-A241-5E0F3B8C6D91}";

// Registration needs both libraries beside the program: the one for the other architecture only has to
// be there. The user's classes keep their 32-bit view apart from the 64-bit one, as on Windows; the
// class is copied from the view this program reads. Undone on leaving.
struct RegisteredAddin {
  // The libraries this object created, which are the ones the destructor may delete.
  std::vector<std::wstring> placed;
  RegisteredAddin() {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    for (const wchar_t* name : {L"VarnelOffice64.dll", L"VarnelOffice32.dll"}) {
      std::wstring lib = ProgramDir(exe) + name;
      // CREATE_NEW fails if the file exists, so a real library beside the program is neither
      // overwritten nor added to placed.
      HANDLE placeholder = CreateFileW(lib.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      if (placeholder == INVALID_HANDLE_VALUE) continue;
      CloseHandle(placeholder);
      placed.push_back(lib);
    }
    HKEY wow = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\Wow6432Node", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &wow, nullptr);
    RegCloseKey(wow);
    g_quiet = true;
    // Emptied so that any text the test finds afterwards comes from this registration.
    App::toast.clear();
    ToggleOfficeAddin(1);
    HKEY from = nullptr, to = nullptr;
    // The copy needs both keys. If one cannot be opened nothing is copied, and the test notices
    // when CoCreateInstance does not find the class.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kClassKey, 0, KEY_READ, &from) == ERROR_SUCCESS &&
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kClassKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &to, nullptr) ==
            ERROR_SUCCESS)
      RegCopyTreeW(from, nullptr, to);
    if (from) RegCloseKey(from);
    if (to) RegCloseKey(to);
  }
  // Removes the user's registration, the machine's copy of the class, the 32-bit view and the
  // placeholder files, so later tests start without them.
  ~RegisteredAddin() {
    ToggleOfficeAddin(0);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kClassKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Wow6432Node");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\Wow6432Node");
    for (const std::wstring& lib : placed) DeleteFileW(lib.c_str());
  }
};

TEST_F(AddinTest, RegisteredClassCreatesTheAddin) {
  RegisteredAddin registered;
  EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);
  IDTExt2* ext = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_Addin, nullptr, CLSCTX_INPROC_SERVER, IID_IDTExtensibility2,
                             reinterpret_cast<void**>(&ext)),
            S_OK);
  ASSERT_TRUE(ext);
  // Each loaded copy of the library counts its own objects. The count changing in Lib() therefore
  // shows that COM did not load a second copy from elsewhere.
  EXPECT_EQ(Lib().canUnload(), S_FALSE);  // the same library the registration names
  ext->Release();
  EXPECT_EQ(Lib().canUnload(), S_OK);
}

// ---------------------------------------------------------------- dispatch and ribbon

TEST_F(AddinTest, NamesAndDispatchIds) {
  IRibbonExt* a = NewObject();
  struct Case {
    const wchar_t* name;
    HRESULT hr;
    DISPID id;
  } cases[] = {{L"onsavepdf", S_OK, 100},   {L"OnSaveOnly", S_OK, 101},     {L"ONEMAILPDF", S_OK, 102},
               {L"OnOpenViewer", S_OK, 103}, {L"GetCustomUI", S_OK, 1},      {L"Nope", DISP_E_UNKNOWNNAME, -1}};
  for (auto& c : cases) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    DISPID id = 0;
    EXPECT_EQ(a->GetIDsOfNames(IID_NULL, names, 1, 0, &id), c.hr) << Utf8(c.name);
    EXPECT_EQ(id, c.id) << Utf8(c.name);
  }
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"OnSavePdf")};
  DISPID id = 0;
  EXPECT_EQ(a->GetIDsOfNames(IID_NULL, names, 0, 0, &id), E_INVALIDARG);
  EXPECT_EQ(a->GetIDsOfNames(IID_NULL, nullptr, 1, 0, &id), E_INVALIDARG);
  // Neighbours of the valid ids 1 and 100 to 103: 2 lies just above the first, 99 and 104 on
  // either side of the others.
  for (DISPID bad : {2, 99, 104}) EXPECT_EQ(InvokeId(a, bad), DISP_E_MEMBERNOTFOUND) << bad;
  // Starts at 7 so that the 0 below must have been written by the call.
  UINT n = 7;
  EXPECT_EQ(a->GetTypeInfoCount(&n), S_OK);
  EXPECT_EQ(n, 0u);
  a->Release();
}

TEST_F(AddinTest, RibbonDefinitionFollowsTheLanguageAtEveryCall) {
  // One object serves all the cases, so a language remembered at creation or at the first call
  // would fail a later case.
  IRibbonExt* a = NewObject();
  struct Case {
    DWORD* lang;
    const wchar_t* golden;
  };
  DWORD zero = 0, one = 1, two = 2, seven = 7;
  // 1 follows the interface language of Windows: Thai only on a Thai Windows.
  const wchar_t* system =
      (GetUserDefaultUILanguage() & 0x3FF) == LANG_THAI ? L"addin-ribbon-th.xml" : L"addin-ribbon-en.xml";
  // No setting and 0 give English, 1 asks Windows, and both 2 and 7 give Thai.
  for (Case c : {Case{nullptr, L"addin-ribbon-en.xml"}, Case{&zero, L"addin-ribbon-en.xml"}, Case{&one, system},
                 Case{&two, L"addin-ribbon-th.xml"}, Case{&seven, L"addin-ribbon-th.xml"}}) {
    SetLang(c.lang);
    VARIANT r;
    ASSERT_EQ(InvokeId(a, 1, {}, &r), S_OK);  // no ribbon id given
    ASSERT_EQ(r.vt, VT_BSTR);
    // The length comes from the string itself, so text after an embedded zero would be compared
    // too.
    std::string xml = Utf8(std::wstring(r.bstrVal, SysStringLen(r.bstrVal)));
    VariantClear(&r);
    std::wstring golden = EnvPath(L"VARNEL_GOLDEN") + L"\\" + c.golden;
    // Line breaks at the end of the golden file are dropped, because the add-in's XML does not end
    // with one.
    std::string want = ReadText(golden);
    while (!want.empty() && (want.back() == '\n' || want.back() == '\r')) want.pop_back();
    EXPECT_EQ(xml, want) << Utf8(c.golden);
    BSTR direct = nullptr;
    // The direct call has to give the same text as the dispatch call above, and it accepts a null
    // ribbon id.
    EXPECT_EQ(a->GetCustomUI(nullptr, &direct), S_OK);
    EXPECT_EQ(Utf8(direct), xml);
    SysFreeString(direct);
  }
  EXPECT_EQ(a->GetCustomUI(nullptr, nullptr), E_POINTER);
  a->Release();
}

// ---------------------------------------------------------------- export, mail, viewer

std::wstring Format(const wchar_t* pattern, const std::wstring& path) {
  // The pattern must contain %s, otherwise replace throws. "SaveAs(BSTR %s, I4 32)" with
  // C:\t\x.pdf gives "SaveAs(BSTR C:\t\x.pdf, I4 32)", the form in which Fake::Invoke logs a call.
  std::wstring s = pattern;
  size_t at = s.find(L"%s");
  return s.replace(at, 2, path);
}

std::wstring NameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

// The host was given a new name ending in ".pdf" in the target's own folder, not the target.
void ExpectBeside(const std::wstring& exported, const std::wstring& target) {
  // For the target C:\t\Old.pdf slash is 4, so both paths must begin with the five characters
  // C:\t\. No further backslash may follow in the exported path, which rules out a subfolder. The
  // names are compared without regard to case, as Windows does for files.
  size_t slash = target.find_last_of(L'\\');
  EXPECT_EQ(exported.substr(0, slash + 1), target.substr(0, slash + 1)) << Utf8(exported);
  EXPECT_EQ(exported.find(L'\\', slash + 1), std::wstring::npos) << Utf8(exported);
  EXPECT_EQ(exported.substr(exported.size() - 4), L".pdf") << Utf8(exported);
  EXPECT_NE(lstrcmpiW(exported.c_str(), target.c_str()), 0);
}

void WriteText(const std::wstring& path, const std::string& text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // The assertion leaves this helper alone; the calling test goes on and fails at its own checks.
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

// Runs one ribbon callback on an add-in object connected to the host.
void Click(Fake* app, DISPID id) {
  IRibbonExt* a = NewObject();
  IDTExt2* ext = nullptr;
  a->QueryInterface(IID_IDTExtensibility2, reinterpret_cast<void**>(&ext));
  if (app) ext->OnConnection(app, 0, nullptr, nullptr);
  // An empty value takes the place of the ribbon control that Office would pass to the callback.
  VARIANT control;
  VariantInit(&control);
  EXPECT_EQ(InvokeId(a, id, {control}), S_OK);
  // Released without OnDisconnection, so letting go of the host is left to the object's end.
  ext->Release();
  a->Release();
}

TEST_F(AddinTest, MailExportCallsEachHostAndReportsMissingOutlook) {
  struct Case {
    // pdf is the document name without its last extension: Report.final.docx gives Report.final,
    // and NoDot stays as it is. A name with both Word and Excel in it gets the Word call, and an
    // empty application name gets SaveAs.
    const wchar_t *app, *doc, *pdf, *call;
  } cases[] = {
      {L"Microsoft Word", L"Report.final.docx", L"Report.final", L"ExportAsFixedFormat(BSTR %s, I4 17)"},
      {L"Word and Excel", L"NoDot", L"NoDot", L"ExportAsFixedFormat(BSTR %s, I4 17)"},
      {L"Microsoft Excel", L"Book.xlsx", L"Book", L"ExportAsFixedFormat(I4 0, BSTR %s)"},
      {L"Microsoft PowerPoint", L"Deck.pptx", L"Deck", L"SaveAs(BSTR %s, I4 32)"},
      {L"", L"Other.odp", L"Other", L"SaveAs(BSTR %s, I4 32)"},
  };
  for (auto& c : cases) {
    OwnTempFolder temp;
    // The document's folder is a web address, yet the mail export goes to the temporary folder. No
    // FakeOutlook exists in this test, so creating the message fails and the box has to name the
    // saved file.
    Host host(c.app, c.doc, L"https://example.invalid/share");
    DialogAnswerer answer;
    Click(&host.app, 102);
    answer.Stop();
    std::wstring pdf = temp.Pdf(c.pdf);
    // Checked with an assertion because the lines below read element 0.
    ASSERT_EQ(host.exportedTo.size(), 1u) << Utf8(c.doc);
    EXPECT_EQ(host.Calls(), std::vector<std::wstring>{Format(c.call, host.exportedTo[0])});
    ExpectBeside(host.exportedTo[0], pdf);
    EXPECT_EQ(ReadText(pdf), kExported);
    // The finished PDF alone is left, so the name given to the host has gone.
    EXPECT_EQ(temp.Files(), std::vector<std::wstring>{NameOf(pdf)});
    EXPECT_TRUE(answer.dialogs.empty());
    ASSERT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(answer.boxes[0], L"Could not open a new Outlook message. The PDF was saved here:\n" + pdf);
  }
}

TEST_F(AddinTest, MailGoesThroughOutlookInOrder) {
  OwnTempFolder temp;
  // The fakes for the application, the message and its attachments write to one log, so a single
  // comparison covers the order across all three. Attachments() is the property read between the
  // calls.
  FakeOutlook outlook;
  Host host(L"Microsoft Word", L"Memo.docx", L"C:\\docs");
  DialogAnswerer answer;
  Click(&host.app, 102);
  answer.Stop();
  std::wstring pdf = temp.Pdf(L"Memo");
  EXPECT_TRUE(answer.boxes.empty());
  std::vector<std::wstring> want = {L"CreateItem(I4 0)", L"Attachments()", L"Add(BSTR " + pdf + L")", L"Display()"};
  EXPECT_EQ(outlook.log, want);

  // A failed Add shows no message window and reports the saved file.
  outlook.log.clear();
  outlook.attachments.members[L"Add"] = [](DISPPARAMS*, VARIANT*) { return E_FAIL; };
  DialogAnswerer again;
  Click(&host.app, 102);
  again.Stop();
  want = {L"CreateItem(I4 0)", L"Attachments()", L"Add(BSTR " + pdf + L")"};
  EXPECT_EQ(outlook.log, want);
  ASSERT_EQ(again.boxes.size(), 1u);
  EXPECT_NE(again.boxes[0].find(pdf), std::wstring::npos);
}

TEST_F(AddinTest, OnlyACompleteExportReplacesTheEarlierPdf) {
  // A failed export keeps the file the user agreed to replace under its own name; a good one replaces it.
  // An export the host still holds stays beside it until the next export into the folder.
  struct Case {
    // failed says whether the add-in must report an error, held whether the export file must still
    // be there afterwards. WritesHolding counts as failed although the host reports success: its
    // file is incomplete and still open.
    ExportResult how;
    bool failed, held;
  } const cases[] = {
      {ExportResult::Fails, true, false},           {ExportResult::WritesNothing, true, false},
      {ExportResult::FailsHolding, true, true},     {ExportResult::WritesHolding, true, true},
      {ExportResult::WritesFourBytes, true, false}, {ExportResult::WritesHalf, true, false},
      {ExportResult::DiskFull, true, false},        {ExportResult::Writes, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.how));
    OwnTempFolder temp;
    std::wstring pdf = temp.Pdf(L"Old");
    WriteText(pdf, "old bytes");
    FakeOutlook outlook;
    Host host(L"Microsoft Word", L"Old.docx", L"", c.how);
    DialogAnswerer answer;
    Click(&host.app, 102);
    answer.Stop();
    ASSERT_EQ(host.exportedTo.size(), 1u);
    ExpectBeside(host.exportedTo[0], pdf);
    EXPECT_EQ(answer.boxes, c.failed ? std::vector<std::wstring>{L"Could not save the PDF."} : std::vector<std::wstring>{});
    // A failed export must not reach Outlook at all, while a good one must leave calls in its log.
    EXPECT_EQ(outlook.log.empty(), c.failed);
    EXPECT_EQ(ReadText(pdf), c.failed ? "old bytes" : kExported);
    // While the host keeps its output open the file cannot be deleted, so in the held cases it has
    // to be listed beside the old PDF.
    std::vector<std::wstring> files = {L"Old.pdf"};
    if (c.held) files.push_back(NameOf(host.exportedTo[0]));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(temp.Files(), files);

    // Closing the output makes the leftover deletable. The export by the next host, which
    // succeeds, then has to clear it away as well as replace the PDF.
    host.Release();
    Host next(L"Microsoft Word", L"Old.docx", L"");
    DialogAnswerer nextAnswer;
    Click(&next.app, 102);
    nextAnswer.Stop();
    EXPECT_TRUE(nextAnswer.boxes.empty());
    EXPECT_EQ(ReadText(pdf), kExported);
    EXPECT_EQ(temp.Files(), std::vector<std::wstring>{L"Old.pdf"});
  }
  // A target that cannot be replaced: the host is not asked to export over it.
  OwnTempFolder temp;
  std::wstring pdf = temp.Pdf(L"Old");
  // Share mode 0 and the open handle keep the add-in from replacing this file; it is closed after
  // the click and before the folder is deleted.
  HANDLE held = CreateFileW(pdf.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  Host host(L"Microsoft Word", L"Old.docx", L"");
  DialogAnswerer answer;
  Click(&host.app, 102);
  answer.Stop();
  CloseHandle(held);
  EXPECT_TRUE(host.Calls().empty());
  EXPECT_EQ(answer.boxes, std::vector<std::wstring>{L"Could not save the PDF."});
  EXPECT_EQ(temp.Files(), std::vector<std::wstring>{L"Old.pdf"});

  // Without a host there is no document, so both save buttons must stop at a message before any
  // dialog opens.
  DialogAnswerer none;
  Click(nullptr, 100);
  none.Stop();
  EXPECT_EQ(none.boxes, std::vector<std::wstring>{L"Open a document first."});
  DWORD seven = 7;
  SetLang(&seven);
  DialogAnswerer thai;
  Click(nullptr, 101);
  thai.Stop();
  EXPECT_EQ(thai.boxes, std::vector<std::wstring>{L"กรุณาเปิดเอกสารก่อน"});
}

// A read-only PDF is refused before the host exports: its bytes, attribute and folder stay as they were.
void ExpectReadOnlyRefused(DWORD* lang, DISPID button, const std::wstring& text) {
  SCOPED_TRACE(button);
  OwnTempFolder temp;
  std::wstring pdf = temp.Pdf(L"Locked");
  WriteText(pdf, "old bytes");
  SetFileAttributesW(pdf.c_str(), FILE_ATTRIBUTE_READONLY);
  SetLang(lang);
  // The document lies in the temporary folder too, and the workbook's name leads the mail export
  // to the same Locked.pdf.
  Host host(L"Microsoft Excel", L"Locked.xlsx", temp.dir);
  DialogAnswerer answer;
  // Used by buttons 100 and 101, which open the save dialog. Button 102 opens none, hence the 0
  // expected below.
  answer.saveAs = pdf;
  Click(&host.app, button);
  answer.Stop();
  EXPECT_EQ(answer.dialogs.size(), button == 102 ? 0u : 1u);
  EXPECT_TRUE(host.exportedTo.empty());
  EXPECT_EQ(answer.boxes, std::vector<std::wstring>{text + L"\n" + pdf});
  EXPECT_EQ(ReadText(pdf), "old bytes");
  // The attribute has to survive the refusal. OwnTempFolder clears it later in order to delete the
  // file.
  EXPECT_NE(GetFileAttributesW(pdf.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(temp.Files(), std::vector<std::wstring>{L"Locked.pdf"});
}

const wchar_t kReadOnlyEn[] = L"This PDF is read-only and was not replaced:";
const wchar_t kReadOnlyTh[] = L"ไฟล์ PDF นี้เป็นแบบอ่านอย่างเดียว จึงไม่ได้บันทึกทับ:";

TEST_F(AddinTest, ReadOnlyTargetIsRefusedBeforeTheHost) {
  DWORD two = 2;
  ExpectReadOnlyRefused(nullptr, 102, kReadOnlyEn);
  ExpectReadOnlyRefused(&two, 102, kReadOnlyTh);
}

// The same from the save dialog (after its own question whether to replace the file).
TEST_F(AddinTest, SaveDialogRefusesAReadOnlyTarget) {
  DWORD two = 2;
  ExpectReadOnlyRefused(nullptr, 101, kReadOnlyEn);
  ExpectReadOnlyRefused(&two, 100, kReadOnlyTh);
}

// Starts the stand-in Office host with the add-in; its handle, or null.
HANDLE StartOfficeHost(const std::wstring& document, const wchar_t* how) {
  // The command line has the host program, the add-in library, the document and the way to run,
  // the first three in quotes so that spaces in them do no harm.
  std::wstring line = L"\"" + EnvPath(L"VARNEL_OFFICE_HOST") + L"\" \"" + EnvPath(L"VARNEL_ADDIN") + L"\" \"" +
                      document + L"\" " + how;
  STARTUPINFOW si = {sizeof(si)};
  PROCESS_INFORMATION pi = {};
  // The command line is passed as writable memory, because CreateProcessW may change it. The
  // caller closes the returned process handle.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// The records of export files in progress: the computer's own, and another computer's that shares the
// user's settings.
std::wstring ExportsKey(bool thisComputer = true) {
  // The computer's name is part of the key, so that process ids are compared with processes of the
  // computer that recorded them.
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  GetComputerNameW(computer, &size);
  return std::wstring(L"Software\\VarnelDesk\\Exports\\") + (thisComputer ? computer : L"OTHER-COMPUTER");
}

// A record is one registry value: its name is the full path of the export file and its data the id
// of the process exporting it. The key is created if it does not exist.
void RecordExport(const std::wstring& key, const std::wstring& path, DWORD pid) {
  RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), path.c_str(), REG_DWORD, &pid, sizeof(pid));
}

// The paths recorded under the key, sorted.
std::vector<std::wstring> Recorded(const std::wstring& key) {
  std::vector<std::wstring> paths;
  HKEY k;
  // A key that does not exist counts as having no records.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return paths;
  wchar_t name[1024];
  for (DWORD i = 0;; ++i) {
    // Set again in each round, because RegEnumValueW replaces it with the length of the name it
    // returned.
    DWORD size = 1024;
    if (RegEnumValueW(k, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    paths.push_back(name);
  }
  RegCloseKey(k);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A plain successful mail export with Outlook present, expected to show no box. The tests below
// use it to make the add-in clean up what earlier exports left.
void ExportOnce(const wchar_t* document) {
  FakeOutlook outlook;
  Host host(L"Microsoft Word", document, L"");
  DialogAnswerer answer;
  Click(&host.app, 102);
  answer.Stop();
  EXPECT_TRUE(answer.boxes.empty());
}

TEST_F(AddinTest, HostEndedMidExportLeavesTheEarlierPdfInPlace) {
  // Records left by an earlier run would be handled by the exports below and upset the
  // comparisons.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VarnelDesk\\Exports");
  OwnTempFolder temp;
  std::wstring pdf = temp.Pdf(L"Report");
  WriteText(pdf, "old bytes");
  HANDLE crashed = StartOfficeHost(L"Report.docx", L"crash");
  ASSERT_TRUE(crashed);
  ASSERT_EQ(WaitForSingleObject(crashed, 180000), WAIT_OBJECT_0);
  // The process id is read before the handle is closed; the file names further down are built from
  // it.
  DWORD code = 0, ended = GetProcessId(crashed);
  GetExitCodeProcess(crashed, &code);
  CloseHandle(crashed);
  ASSERT_EQ(code, 9u) << "the stand-in host did not reach the export";

  // The earlier PDF under its own name, beside it only the incomplete export, recorded.
  EXPECT_EQ(ReadText(pdf), "old bytes");
  std::vector<std::wstring> files = temp.Files();
  // With two files the next line can take whichever is not Report.pdf as the leftover.
  ASSERT_EQ(files.size(), 2u);
  std::wstring left = temp.dir + L"\\" + (files[0] == L"Report.pdf" ? files[1] : files[0]);
  ExpectBeside(left, pdf);
  EXPECT_EQ(ReadText(left), std::string("%PDF-1.7\n1 0 obj"));
  EXPECT_EQ(Recorded(ExportsKey()), std::vector<std::wstring>{left});

  // The next export deletes only that: not an export of a host that still runs, not the user's own files
  // of the same shape, not another computer's exports (whose hosts do not run here).
  HANDLE running = StartOfficeHost(L"Other.docx", L"wait");
  ASSERT_TRUE(running);
  // Shaped like the add-in's own names, process id and then a number, and recorded below for a
  // process that is running.
  std::wstring inProgress = temp.dir + L"\\~VarnelExport-" + std::to_wstring(GetProcessId(running)) + L"-1.pdf";
  WriteText(inProgress, "%PDF-1.7\n");
  RecordExport(ExportsKey(), inProgress, GetProcessId(running));
  // The process id has ended on this computer, but the record stands under the other computer's
  // key, so neither file nor record may be removed.
  std::wstring othersRecorded = temp.dir + L"\\~VarnelExport-" + std::to_wstring(ended) + L"-98.pdf";
  RecordExport(ExportsKey(false), othersRecorded, ended);
  // The file ending in -99 carries the ended process id but has no record, so it shows that the
  // record decides and not the name. The last two look similar and are not recorded either.
  std::vector<std::wstring> stay = {L"Report.pdf", NameOf(inProgress), NameOf(othersRecorded),
                                    L"~VarnelExport-" + std::to_wstring(ended) + L"-99.pdf", L"~VarnelExport-1-1.pdf",
                                    L"~VarnelExport-2-7.PDF"};
  // Starts at 2 because Report.pdf and the export in progress already exist.
  for (size_t i = 2; i < stay.size(); ++i) WriteText(temp.dir + L"\\" + stay[i], "%PDF-1.7\n");
  ExportOnce(L"Report.docx");
  EXPECT_EQ(ReadText(pdf), kExported);
  std::sort(stay.begin(), stay.end());
  // The crashed host's file is missing from stay, so equality proves that it was deleted and the
  // others kept.
  EXPECT_EQ(temp.Files(), stay);
  EXPECT_EQ(Recorded(ExportsKey()), std::vector<std::wstring>{inProgress});
  EXPECT_EQ(Recorded(ExportsKey(false)), std::vector<std::wstring>{othersRecorded});

  // Once that host has ended, its export goes too.
  TerminateProcess(running, 0);
  // Ending a process takes a moment; the next export must find it gone.
  WaitForSingleObject(running, 10000);
  CloseHandle(running);
  ExportOnce(L"Report.docx");
  stay.erase(std::find(stay.begin(), stay.end(), NameOf(inProgress)));
  EXPECT_EQ(temp.Files(), stay);
  // The record has to go together with its file.
  EXPECT_TRUE(Recorded(ExportsKey()).empty());
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VarnelDesk\\Exports");
}

// This computer's record key, unwritable while it lives: its access list denies everyone setting values
// and creating subkeys (reading stays allowed).
class UnwritableRecords {
 public:
  UnwritableRecords() {
    HKEY key;
    // The key must exist before its access list can be changed.
    RegCreateKeyExW(HKEY_CURRENT_USER, ExportsKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);
    // 0x6 joins the rights to set values (0x2) and to create subkeys (0x4). The denying entry
    // comes before the one that allows everything, and so wins for these two. Changing the access
    // list stays allowed, which the destructor needs.
    SetAccess(L"D:P(D;;0x6;;;WD)(A;;KA;;;WD)");
    DWORD pid = 1;
    // Checks that the denial works: if writing still succeeded, the test would prove nothing about
    // refused exports.
    EXPECT_NE(RegSetKeyValueW(HKEY_CURRENT_USER, ExportsKey().c_str(), L"probe", REG_DWORD, &pid, sizeof(pid)),
              ERROR_SUCCESS)
        << "the record key is still writable";
  }
  ~UnwritableRecords() { SetAccess(L"D:(A;;KA;;;WD)"); }

 private:
  static void SetAccess(const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    HKEY key;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr));
    // Asks for the right to change the access list and no more; a request for full access would be
    // turned down while the denial is in force.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, ExportsKey().c_str(), 0, WRITE_DAC, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
    RegCloseKey(key);
    LocalFree(sd);
  }
};

// An export that could not be recorded would stay for good wherever a host holds it or ends mid-export:
// the add-in says why and makes none. Afterwards exports into the folder go on as before.
TEST_F(AddinTest, ExportThatCannotBeRecordedIsNotMade) {
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VarnelDesk\\Exports");
  const std::wstring refused = L"Could not save the PDF.\n\nThe add-in cannot write to its registry key:\n"
                               L"HKEY_CURRENT_USER\\" + ExportsKey();
  struct Case {
    ExportResult how;  // a host in this process
    bool crashes;      // else the stand-in host in a process of its own, ending mid-export
  } const cases[] = {{ExportResult::FailsHolding, false},
                     {ExportResult::WritesHolding, false},
                     {ExportResult::Writes, false},
                     {ExportResult::Writes, true}};
  for (const Case& c : cases) {
    // Gives 3, 4, 0 and 100, so the two cases that use Writes can be told apart in a failure
    // message.
    SCOPED_TRACE(static_cast<int>(c.how) + (c.crashes ? 100 : 0));
    OwnTempFolder temp;
    std::wstring pdf = temp.Pdf(L"Report");
    WriteText(pdf, "old bytes");
    Host host(L"Microsoft Word", L"Report.docx", L"", c.how);
    {
      // Lives in this inner block so that the key is writable again before ExportOnce runs below.
      UnwritableRecords locked;
      if (c.crashes) {
        HANDLE standIn = StartOfficeHost(L"Report.docx", L"crash");
        ASSERT_TRUE(standIn);
        DialogAnswerer answer(GetProcessId(standIn));
        ASSERT_EQ(WaitForSingleObject(standIn, 180000), WAIT_OBJECT_0);
        answer.Stop();
        DWORD code = 0;
        GetExitCodeProcess(standIn, &code);
        CloseHandle(standIn);
        EXPECT_EQ(code, 4u) << "the stand-in host was asked to export";
        EXPECT_EQ(answer.boxes, std::vector<std::wstring>{refused});
      } else {
        DialogAnswerer answer;
        Click(&host.app, 102);
        answer.Stop();
        // The refusal must come before the host is called, not after an export that is then thrown
        // away.
        EXPECT_TRUE(host.Calls().empty());
        EXPECT_EQ(answer.boxes, std::vector<std::wstring>{refused});
      }
    }
    host.Release();
    EXPECT_EQ(temp.Files(), std::vector<std::wstring>{L"Report.pdf"});
    EXPECT_EQ(ReadText(pdf), "old bytes");
    ExportOnce(L"Report.docx");
    EXPECT_EQ(ReadText(pdf), kExported);
    EXPECT_EQ(temp.Files(), std::vector<std::wstring>{L"Report.pdf"});
    // A finished export leaves no record behind.
    EXPECT_TRUE(Recorded(ExportsKey()).empty());
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VarnelDesk\\Exports");
}

TEST_F(AddinTest, SaveDialogExportsAndOpensTheResult) {
  std::wstring dir = TempDir(), log = dir + L"\\cmdlog.txt", target = dir + L"\\out\\a.pdf";
  // The target lies in a subfolder, so it differs from the folder that the dialog offers.
  CreateDirectoryW((dir + L"\\out").c_str(), nullptr);
  // The program started by the add-in inherits this variable and writes its command line to the
  // file named there.
  SetEnvironmentVariableW(L"VARNEL_CMDLOG", log.c_str());
  std::wstring exe = EnvPath(L"VARNEL_CMDLOG_EXE");
  SetExePath(&exe);
  Host host(L"Microsoft Word", L"Report.final.docx", dir);
  DialogAnswerer answer;
  answer.saveAs = target;
  Click(&host.app, 100);
  // The started program runs on its own after Click has returned, so its line has to be awaited.
  std::string started = WaitForLine(log);
  answer.Stop();
  ASSERT_EQ(answer.dialogs.size(), 1u);
  // The dialog must offer the document's name with .pdf for its last extension, in the document's
  // own folder.
  EXPECT_EQ(answer.dialogs[0], L"Save as PDF (VarnelDesk)|PDF files (*.pdf)|Report.final.pdf|" + dir);
  ASSERT_EQ(host.exportedTo.size(), 1u);
  EXPECT_EQ(host.Calls(), std::vector<std::wstring>{L"ExportAsFixedFormat(BSTR " + host.exportedTo[0] + L", I4 17)"});
  ExpectBeside(host.exportedTo[0], target);
  EXPECT_EQ(ReadText(target), kExported);
  // The program receives the path of the final PDF, in quotes, and not the name the host exported
  // to.
  std::string quoted = "\"";
  quoted += Utf8(target) + "\"\n";
  EXPECT_EQ(started, quoted);
  DeleteFileW(target.c_str());
  RemoveDirectoryW((dir + L"\\out").c_str());

  // Cancelling the dialog exports nothing and starts nothing.
  DeleteFileW(log.c_str());
  Host cancelled(L"Microsoft Word", L"Report.final.docx", L"http://example.invalid/docs");
  // saveAs is left empty, which makes the answerer cancel the dialog.
  DialogAnswerer cancel;
  Click(&cancelled.app, 101);
  cancel.Stop();
  ASSERT_EQ(cancel.dialogs.size(), 1u);
  EXPECT_EQ(cancel.dialogs[0].find(L"http"), std::wstring::npos);  // a web folder is no initial folder
  EXPECT_TRUE(cancel.boxes.empty());
  EXPECT_TRUE(cancelled.Calls().empty());
}

// The viewer button starts the program without arguments; without ExePath it does nothing.
TEST_F(AddinTest, ViewerButtonStartsTheProgram) {
  std::wstring log = TempDir() + L"\\cmdlog.txt";
  SetEnvironmentVariableW(L"VARNEL_CMDLOG", log.c_str());
  std::wstring exe = EnvPath(L"VARNEL_CMDLOG_EXE");
  SetExePath(&exe);
  Click(nullptr, 103);
  // A line with nothing on it means that the program was started without arguments.
  EXPECT_EQ(WaitForLine(log), "\n");
  // Deleted so that the file can exist at the end only if the second click started the program.
  DeleteFileW(log.c_str());
  SetExePath(nullptr);
  Click(nullptr, 103);
  // Nothing signals that a program was not started, so half a second is allowed for one to leave
  // its log.
  Sleep(500);
  EXPECT_EQ(GetFileAttributesW(log.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
