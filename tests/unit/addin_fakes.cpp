/*
 * Answers the COM calls the add-in makes to its host and to Outlook, and presses the buttons of
 * the windows it opens. A Fake maps member names to handlers: GetIDsOfNames turns a name into a
 * position in the map, and Invoke turns the position back into the entry, logs the call and runs
 * the handler. Host and FakeOutlook link several Fakes through handlers that return one another
 * and share one log, which keeps the order of calls across objects. DialogAnswerer polls on its
 * own thread because the test thread is blocked while a modal window is open. OwnTempFolder
 * redirects TMP and TEMP until it is destroyed.
 */
#include "tests/unit/addin_fakes.h"
#include <commdlg.h>
#include <algorithm>
#include "tests/unit/test_support.h"

// ---------------------------------------------------------------- fake automation objects

HRESULT Fake::QueryInterface(REFIID riid, void** out) {
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
    *out = this;
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// The id is the 1-based position in the sorted map: with members Attachments and Display, Display
// is 2. Adding a member can shift later ids, while replacing the handler of an existing name does
// not.
HRESULT Fake::GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) {
  int i = 1;
  for (auto& m : members) {
    if (m.first == names[0]) {
      ids[0] = i;
      return S_OK;
    }
    ++i;
  }
  ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT Fake::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* r, EXCEPINFO*, UINT*) {
  auto it = members.begin();
  for (int i = 1; i < id && it != members.end(); ++i) ++it;
  if (it == members.end()) return DISP_E_MEMBERNOTFOUND;
  // Logged before the handler runs, so a call that fails still appears in the log.
  if (log) {
    std::wstring line = it->first + L"(";
    // Arguments in call order: the parameter array holds them reversed.
    for (int k = static_cast<int>(p ? p->cArgs : 0) - 1; k >= 0; --k) {
      // For ExportAsFixedFormat(path, 17) the path is rgvarg[1] and 17 is rgvarg[0], so k runs 1,
      // 0 and the comma follows k = 1 alone.
      VARIANT& v = p->rgvarg[k];
      if (v.vt == VT_BSTR) line += L"BSTR " + std::wstring(v.bstrVal);
      else if (v.vt == VT_I4) line += L"I4 " + std::to_wstring(v.lVal);
      else line += L"VT " + std::to_wstring(v.vt);
      if (k) line += L", ";
    }
    log->push_back(line + L")");
  }
  return it->second(p, r);
}

Fake::Handler StrProp(std::wstring value) {
  return [value](DISPPARAMS*, VARIANT* r) {
    if (r) {
      r->vt = VT_BSTR;
      // Each read allocates a new string, because the caller frees the result it receives.
      r->bstrVal = SysAllocString(value.c_str());
    }
    return S_OK;
  };
}

Fake::Handler ObjProp(IDispatch* obj) {
  // Keeps a plain pointer, so the object must outlive the handler; the reference added below
  // belongs to the caller.
  return [obj](DISPPARAMS*, VARIANT* r) {
    if (r) {
      r->vt = VT_DISPATCH;
      r->pdispVal = obj;
      obj->AddRef();
    }
    return S_OK;
  };
}

const char kExported[] = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";

Host::Host(const std::wstring& appName, const std::wstring& docName, const std::wstring& docPath,
           ExportResult how) {
  // The handlers set here point into this Host (its doc, and itself in Export), so a copy would
  // still act on the original. Each document property and both export methods exist whatever the
  // application is called, which leaves the choice to the add-in.
  app.log = doc.log = &log;
  doc.members[L"Name"] = StrProp(docName);
  doc.members[L"Path"] = StrProp(docPath);
  doc.members[L"ExportAsFixedFormat"] = Export(how);
  doc.members[L"SaveAs"] = Export(how);
  app.members[L"Name"] = StrProp(appName);
  for (const wchar_t* prop : {L"ActiveDocument", L"ActiveWorkbook", L"ActivePresentation"})
    app.members[prop] = ObjProp(&doc);
}

void Host::Release() {
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  // Cleared so that the destructor does not close the handle again after an explicit Release.
  held = INVALID_HANDLE_VALUE;
}

std::vector<std::wstring> Host::Calls() const {
  std::vector<std::wstring> out;
  for (auto& l : log)
    if (l.rfind(L"ExportAsFixedFormat", 0) == 0 || l.rfind(L"SaveAs", 0) == 0) out.push_back(l);
  return out;
}

// Writes a small PDF to the path argument of an export call, or the start of one for a holding export.
Fake::Handler Host::Export(ExportResult how) {
  return [this, how](DISPPARAMS* p, VARIANT*) {
    // The path is looked for by type, since its position differs between hosts. It is recorded
    // before any failure, so tests can also check the path of a failed export.
    for (UINT k = 0; k < p->cArgs; ++k)
      if (p->rgvarg[k].vt == VT_BSTR) exportedTo.push_back(p->rgvarg[k].bstrVal);
    if (how == ExportResult::Fails) return E_FAIL;
    if (how == ExportResult::WritesNothing || exportedTo.empty()) return S_OK;
    // Share mode 0: while a holding export keeps this handle, nobody else can open, rename or
    // delete the file.
    HANDLE f = CreateFileW(exportedTo.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return E_FAIL;
    DWORD w;
    bool holding = how == ExportResult::FailsHolding || how == ExportResult::WritesHolding;
    std::string bytes = kExported;
    // The first 9 bytes are the header line "%PDF-1.4\n".
    if (holding) bytes.resize(9);
    if (how == ExportResult::WritesFourBytes) bytes.resize(4);
    // kExported has 77 bytes: WritesHalf leaves 38, and DiskFull keeps 38 and zeros the other 39.
    // Both lose the closing %%EOF.
    if (how == ExportResult::WritesHalf) bytes.resize(bytes.size() / 2);
    if (how == ExportResult::DiskFull) std::fill(bytes.begin() + bytes.size() / 2, bytes.end(), '\0');
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &w, nullptr);
    if (!holding) {
      CloseHandle(f);
      return S_OK;
    }
    held = f;
    return how == ExportResult::FailsHolding ? E_FAIL : S_OK;
  };
}

// ---------------------------------------------------------------- dialogs

BOOL CALLBACK DialogAnswerer::Each(HWND w, LPARAM lp) {
  auto* self = reinterpret_cast<DialogAnswerer*>(lp);
  wchar_t cls[64] = {}, title[256] = {};
  GetClassNameW(w, cls, 64);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  // #32770 is the window class of system dialogs, message boxes included. Returning TRUE goes on
  // to the next window.
  if (!IsWindowVisible(w) || pid != self->process || wcscmp(cls, L"#32770") != 0) return TRUE;
  GetWindowTextW(w, title, 256);
  ULONGLONG now = GetTickCount64();
  // For a window already seen the stored time stays and first is false.
  auto [at, first] = self->seen.try_emplace(w, now);
  if (wcscmp(title, L"VarnelDesk") == 0) {  // the add-in's message box, recorded once
    wchar_t text[1024] = {};
    GetDlgItemTextW(w, 0xFFFF, text, 1024);
    if (first) self->boxes.push_back(text);
    PostMessageW(w, WM_COMMAND, IDOK, 0);
    return TRUE;
  }
  // A window that stays open is answered again after 3 seconds, not at each 50 ms poll, which
  // would keep retyping the name.
  bool again = !first && now - at->second > 3000;
  if (!first && !again) return TRUE;
  at->second = now;
  if (!IsWindowEnabled(w)) return TRUE;  // a question of its own is open above it
  HWND name = GetDlgItem(w, 0x47c);      // the file-name combo box
  if (!name) name = GetDlgItem(w, 0x480);
  if (!name) {
    if (GetDlgItem(w, IDYES)) {  // the save dialog's question before replacing a file
      PostMessageW(w, WM_COMMAND, IDYES, 0);
    } else if (again) {
      wchar_t text[1024] = {};
      GetDlgItemTextW(w, 0xFFFF, text, 1024);
      self->boxes.push_back(std::wstring(L"unexpected window: ") + title + L"|" + text);
      PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
  }
  wchar_t file[1024] = {};
  GetWindowTextW(name, file, 1024);
  wchar_t folder[1024] = {};
  SendMessageW(w, CDM_GETFOLDERPATH, 1024, reinterpret_cast<LPARAM>(folder));
  wchar_t type[256] = {};
  GetDlgItemTextW(w, 0x470, type, 256);  // the file type box
  // Recorded before the name is overwritten below, so it holds what the add-in offered.
  if (first) self->dialogs.push_back(std::wstring(title) + L"|" + type + L"|" + file + L"|" + folder);
  if (self->saveAs.empty()) {
    PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
  } else {
    SetWindowTextW(name, self->saveAs.c_str());
    // Posted, not sent: the dialog may open its replace question while handling OK, and this
    // thread must be free to answer it.
    PostMessageW(w, WM_COMMAND, IDOK, 0);
  }
  return TRUE;
}

// The recorded vectors have no lock, so a test reads them after Stop has joined this thread.
void DialogAnswerer::Loop() {
  while (!done) {
    EnumWindows(Each, reinterpret_cast<LPARAM>(this));
    Sleep(50);
  }
}

// ---------------------------------------------------------------- fake Outlook

namespace {
// The registry text in FakeOutlook's constructor spells the same identifier, 38 characters plus
// the closing zero; change both together.
const CLSID kFakeOutlook = {0x5E1C0A11, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
}  // namespace

HRESULT OutlookFactory::QueryInterface(REFIID riid, void** out) {
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *out = this;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

FakeOutlook::FakeOutlook() {
  app.log = mail.log = attachments.log = &log;
  app.members[L"CreateItem"] = ObjProp(&mail);
  mail.members[L"Attachments"] = ObjProp(&attachments);
  mail.members[L"Display"] = [](DISPPARAMS*, VARIANT*) { return S_OK; };
  attachments.members[L"Add"] = [](DISPPARAMS*, VARIANT*) { return S_OK; };
  factory.app = &app;
  // HKEY_CLASSES_ROOT: Wine looks up ProgIDs among the machine's classes only.
  RegSetKeyValueW(HKEY_CLASSES_ROOT, L"Outlook.Application\\CLSID", nullptr, REG_SZ,
                  L"{5E1C0A11-2B3C-4D5E-8F90-A1B2C3D4E5F6}", 39 * sizeof(wchar_t));
  CoRegisterClassObject(kFakeOutlook, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}

FakeOutlook::~FakeOutlook() {
  // Revoked first, so that no new object is requested from members about to be destroyed.
  CoRevokeClassObject(cookie);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Outlook.Application");
  RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Outlook.Application");
}

// ---------------------------------------------------------------- temporary folder

namespace {
const wchar_t* const kTempVariables[2] = {L"TMP", L"TEMP"};
}  // namespace

OwnTempFolder::OwnTempFolder() : dir(TempDir()) {
  for (int i = 0; i < 2; ++i) {
    wchar_t buf[1024] = {};
    // An unset variable gives 0 and is removed again by the destructor instead of being restored
    // as empty text.
    wasSet[i] = GetEnvironmentVariableW(kTempVariables[i], buf, 1024) != 0;
    saved[i] = buf;
    SetEnvironmentVariableW(kTempVariables[i], dir.c_str());
  }
}

OwnTempFolder::~OwnTempFolder() {
  for (int i = 0; i < 2; ++i) SetEnvironmentVariableW(kTempVariables[i], wasSet[i] ? saved[i].c_str() : nullptr);
  for (const std::wstring& name : Files()) {
    std::wstring path = dir + L"\\" + name;
    // DeleteFileW refuses read-only files, and RemoveDirectoryW below needs an empty folder.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
  RemoveDirectoryW(dir.c_str());
}

std::vector<std::wstring> OwnTempFolder::Files() const { return FilesIn(dir); }
