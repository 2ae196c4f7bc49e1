// Test stand-in for an Office host that ends while it exports: loads the add-in library, connects it
// to a fake Word whose open document is <document name>, and clicks "Create and Attach to Email", so the
// export goes into %TEMP% without a dialog.
//
// usage: officehost.exe <add-in library> <document name> crash|wait
//   crash: the export writes the start of a PDF to the path it is given and the process ends at once
//          (exit code 9), as a host that crashes mid-export; 4 when the add-in did not ask for the export;
//   wait:  sleeps for a minute without loading anything (a running process to be ended by the test).
#include <windows.h>
#include <oaidl.h>
#include <functional>
#include <map>
#include <string>

struct IDTExt2 : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE OnConnection(IDispatch*, int, IDispatch*, SAFEARRAY**) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDisconnection(int, SAFEARRAY**) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY**) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY**) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY**) = 0;
};

namespace {

const CLSID CLSID_Addin = {0x7D3C1A52, 0x9B1E, 0x4C6F, {0xA2, 0x41, 0x5E, 0x0F, 0x3B, 0x8C, 0x6D, 0x91}};
const IID IID_IDTExtensibility2 = {0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};

// A static automation object whose members are handlers by name.
class Fake : public IDispatch {
 public:
  using Handler = std::function<HRESULT(DISPPARAMS*, VARIANT*)>;
  std::map<std::wstring, Handler> members;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    *out = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    DISPID i = 1;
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
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* r, EXCEPINFO*,
                                   UINT*) override {
    auto it = members.begin();
    for (DISPID i = 1; i < id && it != members.end(); ++i) ++it;
    return it == members.end() ? DISP_E_MEMBERNOTFOUND : it->second(p, r);
  }
};

Fake::Handler Value(VARIANT v) {
  return [v](DISPPARAMS*, VARIANT* r) mutable {
    if (r) VariantCopy(r, &v);
    return S_OK;
  };
}

// Writes the start of a PDF to the path argument and ends the process before the export is complete.
HRESULT CrashWhileExporting(DISPPARAMS* p, VARIANT*) {
  for (UINT k = 0; k < p->cArgs; ++k) {
    if (p->rgvarg[k].vt != VT_BSTR) continue;
    HANDLE f = CreateFileW(p->rgvarg[k].bstrVal, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (f != INVALID_HANDLE_VALUE) WriteFile(f, "%PDF-1.7\n1 0 obj", 16, &written, nullptr);
  }
  TerminateProcess(GetCurrentProcess(), 9);
  return E_FAIL;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  if (lstrcmpW(argv[3], L"wait") == 0) {
    Sleep(60000);
    return 0;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HMODULE lib = LoadLibraryW(argv[1]);
  auto getClassObject =
      lib ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(GetProcAddress(lib, "DllGetClassObject"))
          : nullptr;
  IClassFactory* factory = nullptr;
  if (!getClassObject || FAILED(getClassObject(CLSID_Addin, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
    return 3;
  IDTExt2* addin = nullptr;
  if (FAILED(factory->CreateInstance(nullptr, IID_IDTExtensibility2, reinterpret_cast<void**>(&addin)))) return 3;

  Fake app, doc;
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(L"Microsoft Word");
  app.members[L"Name"] = Value(v);
  v.bstrVal = SysAllocString(argv[2]);
  doc.members[L"Name"] = Value(v);
  v.bstrVal = SysAllocString(L"");
  doc.members[L"Path"] = Value(v);
  v.vt = VT_DISPATCH;
  v.pdispVal = &doc;
  app.members[L"ActiveDocument"] = Value(v);
  doc.members[L"ExportAsFixedFormat"] = CrashWhileExporting;

  addin->OnConnection(&app, 0, nullptr, nullptr);
  VARIANT control;
  VariantInit(&control);
  DISPPARAMS params = {&control, nullptr, 1, 0};
  addin->Invoke(102, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  return lstrcmpW(argv[3], L"crash") == 0 ? 4 : 0;  // a crash never comes back here
}
