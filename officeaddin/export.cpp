// Saving the host's open document as PDF, mailing it through Outlook and starting VarnelDesk.
#include "officeaddin/addin.h"
#include "core/whole_pdf.h"
#include <commdlg.h>
#include <shellapi.h>
#include <vector>

namespace {

struct Text {
  const wchar_t *en, *th;
};
const Text kNoDocument = {L"Open a document first.", L"กรุณาเปิดเอกสารก่อน"};
const Text kSaveFailed = {L"Could not save the PDF.", L"บันทึกเป็น PDF ไม่สำเร็จ"};
const Text kReadOnly = {L"This PDF is read-only and was not replaced:", L"ไฟล์ PDF นี้เป็นแบบอ่านอย่างเดียว จึงไม่ได้บันทึกทับ:"};
const Text kNoRecord = {L"The add-in cannot write to its registry key:", L"ส่วนเสริมเขียนข้อมูลลงในคีย์รีจิสทรีนี้ไม่ได้:"};
const Text kNoOutlook = {L"Could not open a new Outlook message. The PDF was saved here:",
                         L"เปิดอีเมลใหม่ใน Outlook ไม่ได้ ไฟล์ PDF ถูกบันทึกไว้ที่:"};
const Text kFilter = {L"PDF files (*.pdf)", L"ไฟล์ PDF (*.pdf)"};
const Text kSaveTitle = {L"Save as PDF (VarnelDesk)", L"บันทึกเป็น PDF (VarnelDesk)"};

const wchar_t* Pick(const Text& t, bool en) { return en ? t.en : t.th; }

void Message(HWND owner, const std::wstring& text, UINT icon) {
  MessageBoxW(owner, text.c_str(), L"VarnelDesk", MB_OK | icon);
}

// Looks up one member and calls it; arguments in call order (reversed into the parameter array).
HRESULT Call(IDispatch* obj, const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
  if (!obj) return E_POINTER;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = obj->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  if (result) VariantInit(result);
  return obj->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

VARIANT Int(int v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

VARIANT Str(BSTR s) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR;
  x.bstrVal = s;
  return x;
}

// An object-valued member (property or method); null when the call fails or gives no object.
IDispatch* GetObj(IDispatch* obj, const wchar_t* name, WORD flags, std::vector<VARIANT> args = {}) {
  VARIANT r;
  if (FAILED(Call(obj, name, flags, std::move(args), &r))) return nullptr;
  if (r.vt == VT_DISPATCH && r.pdispVal) return r.pdispVal;
  VariantClear(&r);
  return nullptr;
}

// The host writes its export under a name of this shape beside the target, ending in ".pdf" as the
// hosts expect: "~VarnelExport-<process id>-<number>.pdf". Only a whole export takes the target's place,
// so the earlier PDF never leaves its own name.
const wchar_t kExportPrefix[] = L"~VarnelExport-";

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}

// Every export file is recorded, with the id of the process whose host writes it, until the file is
// gone: then a host that ended mid-export leaves a record, and only recorded files are ever deleted. The
// records are kept per computer, as the user's settings may roam to other computers.
std::wstring ExportsKey() {
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  GetComputerNameW(computer, &size);
  return std::wstring(L"Software\\VarnelDesk\\Exports\\") + computer;
}

// False when the record could not be written: then no export file may be made, as nothing would ever
// delete one that a host holds or leaves behind.
bool RecordExport(const std::wstring& path) {
  DWORD pid = GetCurrentProcessId();
  return RegSetKeyValueW(HKEY_CURRENT_USER, ExportsKey().c_str(), path.c_str(), REG_DWORD, &pid, sizeof(pid)) ==
         ERROR_SUCCESS;
}

// A record that stays after its file has gone names no file: a later export finds it gone and tries again.
void ForgetExport(const std::wstring& path) {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, ExportsKey().c_str(), path.c_str());
}

// Deletes an export file and its record; the record stays while the file does.
void DeleteExport(const std::wstring& path) {
  if (DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)
    ForgetExport(path);
}

// Whether another process with this id still runs; one that cannot be looked at counts as running.
bool OtherProcessRuns(DWORD pid) {
  if (pid == GetCurrentProcessId()) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}

// Deletes the recorded exports of hosts that ended mid-export, or that still held their file when an
// earlier export failed. Exports of hosts that still run may be in progress and stay, as does the target.
void DeleteLeftExports(const std::wstring& target) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, ExportsKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<std::wstring> ended;
  std::vector<wchar_t> name(16384);
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size()), type = 0, pid = 0, size = sizeof(pid);
    LONG rc = RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(&pid), &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(pid) && !OtherProcessRuns(pid))
      ended.emplace_back(name.data(), nameSize);
  }
  RegCloseKey(key);
  for (const std::wstring& path : ended)
    if (lstrcmpiW(path.c_str(), target.c_str()) != 0) DeleteExport(path);
}

// A free export name in the folder.
std::wstring NewExportName(const std::wstring& folder) {
  std::wstring base = folder + kExportPrefix + std::to_wstring(GetCurrentProcessId()) + L"-";
  DWORD number = GetTickCount();
  std::wstring name;
  do name = base + std::to_wstring(number++) + L".pdf";
  while (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES);
  return name;
}

// Whether an existing target could be replaced now: no one holds it against deletion.
bool Replaceable(const std::wstring& target) {
  HANDLE f = CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  return true;
}

// Puts the finished export in the target's place: over an existing target with ReplaceFileW (which keeps
// the target's attributes and security), else by a rename. On failure the target is as it was.
bool PutInPlace(const std::wstring& exported, const std::wstring& target) {
  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
    return MoveFileExW(exported.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
  if (ReplaceFileW(target.c_str(), exported.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
    return true;
  // Without a backup name this error means the target is gone and the export kept its own name.
  if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
    return MoveFileExW(exported.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
  return false;
}

}  // namespace

bool English() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\VarnelDesk\\Settings", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return true;
  DWORD lang = 0, size = sizeof(lang), type = 0;
  LONG rc = RegQueryValueExW(key, L"Lang", nullptr, &type, reinterpret_cast<BYTE*>(&lang), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_DWORD) return true;
  if (lang == 0) return true;
  if (lang == 1) return (GetUserDefaultUILanguage() & 0x3FF) != LANG_THAI;
  return false;
}

std::wstring GetStr(IDispatch* obj, const wchar_t* name) {
  VARIANT r;
  if (!obj || FAILED(Call(obj, name, DISPATCH_PROPERTYGET, {}, &r))) return L"";
  std::wstring s = (r.vt == VT_BSTR && r.bstrVal) ? std::wstring(r.bstrVal, SysStringLen(r.bstrVal)) : L"";
  VariantClear(&r);
  return s;
}

bool ExportPdf(IDispatch* app, int mode, std::wstring& out) {
  bool en = English();
  std::wstring hostName = GetStr(app, L"Name");
  enum { Word, Excel, PowerPoint } host = hostName.find(L"Word") != std::wstring::npos    ? Word
                                          : hostName.find(L"Excel") != std::wstring::npos ? Excel
                                                                                          : PowerPoint;
  const wchar_t* docProp = host == Word ? L"ActiveDocument" : host == Excel ? L"ActiveWorkbook" : L"ActivePresentation";
  HWND owner = GetActiveWindow();
  IDispatch* doc = app ? GetObj(app, docProp, DISPATCH_PROPERTYGET) : nullptr;
  if (!doc) {
    Message(owner, Pick(kNoDocument, en), MB_ICONINFORMATION);
    return false;
  }
  std::wstring base = GetStr(doc, L"Name");
  size_t dot = base.rfind(L'.');
  if (dot != std::wstring::npos) base.resize(dot);
  std::wstring docFolder = GetStr(doc, L"Path");
  if (docFolder.compare(0, 4, L"http") == 0) docFolder.clear();

  wchar_t file[520] = {};
  lstrcpynW(file, (base + L".pdf").c_str(), 520);
  if (mode == 2) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    lstrcpynW(file, (std::wstring(temp) + base + L".pdf").c_str(), 520);
  } else {
    std::wstring filter = std::wstring(Pick(kFilter, en)) + L'\0' + L"*.pdf" + L'\0';
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file;
    ofn.nMaxFile = 520;
    ofn.lpstrInitialDir = docFolder.empty() ? nullptr : docFolder.c_str();
    ofn.lpstrTitle = Pick(kSaveTitle, en);
    ofn.lpstrDefExt = L"pdf";
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameW(&ofn)) {
      doc->Release();
      return false;
    }
  }
  // A read-only target is refused, as is one that is held open or is a folder, before the host works.
  std::wstring target = file;
  DWORD attr = GetFileAttributesW(file);
  if (attr != INVALID_FILE_ATTRIBUTES) {
    bool readOnly = (attr & FILE_ATTRIBUTE_READONLY) && !(attr & FILE_ATTRIBUTE_DIRECTORY);
    if (readOnly || (attr & FILE_ATTRIBUTE_DIRECTORY) || !Replaceable(target)) {
      doc->Release();
      Message(owner, readOnly ? std::wstring(Pick(kReadOnly, en)) + L"\n" + target : Pick(kSaveFailed, en),
              MB_ICONWARNING);
      return false;
    }
  }
  DeleteLeftExports(target);
  std::wstring exported = NewExportName(FolderOf(target));
  if (!RecordExport(exported)) {
    doc->Release();
    Message(owner,
            std::wstring(Pick(kSaveFailed, en)) + L"\n\n" + Pick(kNoRecord, en) + L"\nHKEY_CURRENT_USER\\" + ExportsKey(),
            MB_ICONWARNING);
    return false;
  }
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  BSTR path = SysAllocString(exported.c_str());
  HRESULT hr;
  if (host == Word)
    hr = Call(doc, L"ExportAsFixedFormat", DISPATCH_METHOD, {Str(path), Int(17)}, nullptr);
  else if (host == PowerPoint)
    hr = Call(doc, L"SaveAs", DISPATCH_METHOD, {Str(path), Int(32)}, nullptr);
  else
    hr = Call(doc, L"ExportAsFixedFormat", DISPATCH_METHOD, {Int(0), Str(path)}, nullptr);
  SysFreeString(path);
  doc->Release();
  SetCursor(previous);
  // A 4-byte "%PDF", a file cut short or a full disk: the host may report success for each.
  if (FAILED(hr) || !IsWholePdf(exported) || !PutInPlace(exported, target)) {
    DeleteExport(exported);  // a file the host still holds stays recorded for a later export
    Message(owner, Pick(kSaveFailed, en), MB_ICONWARNING);
    return false;
  }
  ForgetExport(exported);  // it took the target's place
  out = target;
  if (mode == 0) OpenViewer(out);
  return true;
}

void OpenViewer(const std::wstring& path) {
  wchar_t exe[1024] = {};
  DWORD size = sizeof(exe) - sizeof(wchar_t);
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\VarnelDesk", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0;
    if (RegQueryValueExW(key, L"ExePath", nullptr, &type, reinterpret_cast<BYTE*>(exe), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      exe[0] = 0;
    RegCloseKey(key);
  }
  if (exe[0]) {
    std::wstring params = path.empty() ? L"" : L"\"" + path + L"\"";
    HINSTANCE r = ShellExecuteW(nullptr, L"open", exe, params.c_str(), nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(r) > 32) return;
  }
  if (!path.empty()) ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void MailPdf(const std::wstring& path) {
  bool en = English();
  bool shown = false;
  CLSID clsid;
  IDispatch* outlook = nullptr;
  if (SUCCEEDED(CLSIDFromProgID(L"Outlook.Application", &clsid)) &&
      SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                 reinterpret_cast<void**>(&outlook))) &&
      outlook) {
    if (IDispatch* mail = GetObj(outlook, L"CreateItem", DISPATCH_METHOD, {Int(0)})) {
      if (IDispatch* attachments = GetObj(mail, L"Attachments", DISPATCH_PROPERTYGET)) {
        BSTR file = SysAllocString(path.c_str());
        VARIANT r;
        bool added = SUCCEEDED(Call(attachments, L"Add", DISPATCH_METHOD, {Str(file)}, &r));
        if (added) VariantClear(&r);
        SysFreeString(file);
        attachments->Release();
        if (added) shown = SUCCEEDED(Call(mail, L"Display", DISPATCH_METHOD, {}, nullptr));
      }
      mail->Release();
    }
  }
  if (outlook) outlook->Release();
  if (!shown) Message(GetActiveWindow(), std::wstring(Pick(kNoOutlook, en)) + L"\n" + path, MB_ICONINFORMATION);
}
