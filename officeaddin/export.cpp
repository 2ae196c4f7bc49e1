// Saving the host's open document as PDF, mailing it through Outlook and starting VarnelDesk.
#include "officeaddin/addin.h"
#include <commdlg.h>
#include <shellapi.h>
#include <vector>

namespace {

struct Text {
  const wchar_t *en, *th;
};
const Text kNoDocument = {L"Open a document first.", L"กรุณาเปิดเอกสารก่อน"};
const Text kSaveFailed = {L"Could not save the PDF.", L"บันทึกเป็น PDF ไม่สำเร็จ"};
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
  std::wstring folder = GetStr(doc, L"Path");
  if (folder.compare(0, 4, L"http") == 0) folder.clear();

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
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = Pick(kSaveTitle, en);
    ofn.lpstrDefExt = L"pdf";
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameW(&ofn)) {
      doc->Release();
      return false;
    }
  }
  // An earlier file at the target must not pass for this export's result: it waits beside the target
  // until the new file is in place, and comes back when the export fails.
  std::wstring aside;
  if (GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES) {
    aside = std::wstring(file) + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount()) + L".old";
    if (!MoveFileExW(file, aside.c_str(), 0)) {
      doc->Release();
      Message(owner, Pick(kSaveFailed, en), MB_ICONWARNING);
      return false;
    }
  }
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  BSTR path = SysAllocString(file);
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
  if (FAILED(hr) || GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES) {
    if (!aside.empty()) MoveFileExW(aside.c_str(), file, MOVEFILE_REPLACE_EXISTING);
    Message(owner, Pick(kSaveFailed, en), MB_ICONWARNING);
    return false;
  }
  if (!aside.empty()) DeleteFileW(aside.c_str());
  out = file;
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
