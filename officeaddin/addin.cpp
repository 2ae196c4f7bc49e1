// The add-in object: host connection, dispatch of the ribbon callbacks and the ribbon definition.
#include "officeaddin/addin.h"

// Implements the COM object through which an Office host shows the add-in's ribbon and runs its
// commands. The host hands over its application object in OnConnection and gets the ribbon XML
// from GetCustomUI, directly or through Invoke. A button's onAction name is turned into an id by
// GetIDsOfNames, and Invoke runs the export, mail or viewer call for that id. The application
// pointer is shared by the export commands and held until disconnection or destruction.
const IID IID_IDTExtensibility2 = {0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}};
const IID IID_IRibbonExtensibility = {0x000C0396, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

struct Callback {
  const wchar_t* name;
  DISPID id;
};
// The ids are the cases of Invoke, and the names are the onAction values in the ribbon XML. A new
// command needs an entry here, a case there and a button that names it.
const Callback kCallbacks[] = {
    {L"GetCustomUI", 1}, {L"OnSavePdf", 100}, {L"OnSaveOnly", 101}, {L"OnEmailPdf", 102}, {L"OnOpenViewer", 103}};

// One object with two interface views and one reference count. Each override that both bases
// declare serves both views, so a call behaves the same through either pointer.
class Addin : public IDTExt2, public IRibbonExt {
 public:
  // IUnknown, IDispatch and the COM add-in interface (the first view).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // COM identity requires the same pointer for every IUnknown query, so IUnknown and IDispatch
    // are answered from the ribbon view, whichever view is asked.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_IRibbonExtensibility)) {
      *out = static_cast<IRibbonExt*>(this);
    } else if (IsEqualIID(riid, IID_IDTExtensibility2)) {
      *out = static_cast<IDTExt2*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs no longer exists once the object has deleted
    // itself.
    LONG n = InterlockedDecrement(&refs);
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count == 0 || !names || !ids) return E_INVALIDARG;
    for (const Callback& c : kCallbacks) {
      // The comparison ignores case, as Automation names do: "onsavepdf" also gives 100.
      if (names[0] && lstrcmpiW(names[0], c.name) == 0) {
        ids[0] = c.id;
        return S_OK;
      }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    if (id == 1) {
      BSTR ribbonId = nullptr;
      // Automation passes arguments in reverse order, so the first one is the last element: index
      // 2 of 3. Without a string there, ribbonId stays null, which does no harm as GetCustomUI
      // does not read it.
      if (params && params->cArgs >= 1 && params->rgvarg && params->rgvarg[params->cArgs - 1].vt == VT_BSTR)
        ribbonId = params->rgvarg[params->cArgs - 1].bstrVal;
      BSTR xml = nullptr;
      HRESULT hr = GetCustomUI(ribbonId, &xml);
      // The string passes to the caller through result; when no result is wanted it has to be
      // freed here, or it would leak.
      if (result) {
        VariantInit(result);
        result->vt = VT_BSTR;
        result->bstrVal = xml;
      } else {
        SysFreeString(xml);
      }
      return hr;
    }
    std::wstring path;
    // The export commands differ in the mode they pass, 0, 1 or 2. They return S_OK whatever the
    // outcome of the export, so the host does not see a failed one as a failed call.
    switch (id) {
      case 100: ExportPdf(app, 0, path); return S_OK;
      case 101: ExportPdf(app, 1, path); return S_OK;
      case 102:
        // The mail step depends on the path that ExportPdf fills in, so it runs only when the
        // export reports success.
        if (ExportPdf(app, 2, path)) MailPdf(path);
        return S_OK;
      case 103: OpenViewer(L""); return S_OK;
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }
  HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* application, int, IDispatch*, SAFEARRAY**) override {
    if (app) app->Release();
    app = application;
    // The pointer is kept beyond this call for later commands, so the object needs a reference of
    // its own.
    if (app) app->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDisconnection(int, SAFEARRAY**) override {
    if (app) app->Release();
    // Clearing the pointer keeps the destructor, or a second disconnection, from releasing it
    // again.
    app = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY**) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY**) override { return S_OK; }
  virtual ~Addin() {
    if (app) app->Release();
    // Balances the increment in NewAddin, not one in a constructor; an object created any other
    // way would upset the count.
    InterlockedDecrement(&g_objects);
  }
  // The ribbon id is ignored, so the language is the only thing that varies the XML. The caller
  // owns the returned string.
  HRESULT STDMETHODCALLTYPE GetCustomUI(BSTR, BSTR* xml) override {
    if (!xml) return E_POINTER;
    std::wstring text = RibbonXml(English());
    *xml = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
  }

 private:
  // Starts at 1 for the creator's reference, which NewAddin hands to its caller.
  volatile LONG refs = 1;
  IDispatch* app = nullptr;
};

struct RibbonButton {
  const wchar_t *id, *labelEn, *labelTh, *tipEn, *tipTh, *image, *action;
};
// RibbonXml picks these by index, so their order decides which group a button lands in.
const RibbonButton kButtons[] = {
    {L"varnelCreateOpen", L"Create PDF", L"สร้าง PDF", L"Save this document as a PDF and open it in VarnelDesk",
     L"บันทึกเอกสารนี้เป็น PDF แล้วเปิดใน VarnelDesk", L"FileSaveAsPdfOrXps", L"OnSavePdf"},
    {L"varnelCreateOnly", L"Save as PDF only", L"บันทึกเป็น PDF อย่างเดียว", L"Save this document as a PDF without opening it",
     L"บันทึกเอกสารนี้เป็น PDF โดยไม่เปิดไฟล์", L"FileSave", L"OnSaveOnly"},
    {L"varnelAttach", L"Create and Attach to Email", L"สร้างและแนบอีเมล",
     L"Create a PDF and attach it to a new Outlook message", L"สร้าง PDF แล้วแนบในอีเมลใหม่ของ Outlook",
     L"FileSendAsAttachment", L"OnEmailPdf"},
    {L"varnelOpenApp", L"Open VarnelDesk", L"เปิด VarnelDesk",
     L"Open VarnelDesk to edit, sign, combine or convert PDF files", L"เปิด VarnelDesk เพื่อแก้ไข เซ็น รวม หรือแปลงไฟล์ PDF",
     L"FileOpen", L"OnOpenViewer"},
};

// The texts go into the attributes as they stand, so a &, < or double quote in the table must
// already be written as an XML entity.
std::wstring Button(const RibbonButton& b, bool en) {
  const wchar_t* label = en ? b.labelEn : b.labelTh;
  return std::wstring(L"<button id=\"") + b.id + L"\" size=\"large\" label=\"" + label + L"\" screentip=\"" + label +
         L"\" supertip=\"" + (en ? b.tipEn : b.tipTh) + L"\" imageMso=\"" + b.image + L"\" onAction=\"" + b.action +
         L"\"/>";
}

}  // namespace

// The caller receives the first reference and must release it.
IRibbonExt* NewAddin() {
  Addin* addin = new Addin();
  InterlockedIncrement(&g_objects);
  return static_cast<IRibbonExt*>(addin);
}

std::wstring RibbonXml(bool en) {
  std::wstring x = L"<customUI xmlns=\"http://schemas.microsoft.com/office/2009/07/customui\">";
  x += L"<ribbon><tabs><tab id=\"varnelTab\" label=\"Varnel\">";
  x += std::wstring(L"<group id=\"varnelCreate\" label=\"") + (en ? L"Create Varnel" : L"สร้าง Varnel") + L"\">";
  x += Button(kButtons[0], en) + Button(kButtons[1], en) + L"</group>";
  x += std::wstring(L"<group id=\"varnelEmail\" label=\"") + (en ? L"Create and Email" : L"สร้างและส่งอีเมล") + L"\">";
  x += Button(kButtons[2], en) + L"</group>";
  x += L"<group id=\"varnelApp\" label=\"VarnelDesk\">" + Button(kButtons[3], en) + L"</group>";
  x += L"</tab></tabs></ribbon>";
  // The backstage button shares the OnSavePdf callback with the first ribbon button; isDefinitive
  // makes Office close the backstage view when it is clicked.
  x += std::wstring(L"<backstage><button id=\"varnelFileSave\" label=\"") + (en ? L"Save as Varnel" : L"บันทึกเป็น Varnel") +
       L"\" insertBeforeMso=\"TabPrint\" isDefinitive=\"true\" onAction=\"OnSavePdf\"/></backstage>";
  x += L"</customUI>";
  return x;
}
