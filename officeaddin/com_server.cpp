// The library's entry points and its one class factory.
#include "officeaddin/addin.h"

// Gives the host one static class factory and lets it create add-in objects. DllGetClassObject
// checks the class first and then hands out g_factory, whose CreateInstance asks each new object
// for the wanted interface. The shared count g_objects, raised by NewAddin, decides whether
// DllCanUnloadNow lets the library go.
const CLSID CLSID_Addin = {0x7D3C1A52, 0x9B1E, 0x4C6F, {0xA2, 0x41, 0x5E, 0x0F, 0x3B, 0x8C, 0x6D, 0x91}};
volatile LONG g_objects = 0;

namespace {

struct Factory : IClassFactory {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is static: its count never changes.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    IRibbonExt* addin = NewAddin();
    // The object arrives with one reference. A successful QueryInterface adds the caller's own, so
    // Release leaves that one; after a failure Release drops the last.
    HRESULT hr = addin->QueryInterface(riid, out);
    addin->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!IsEqualCLSID(clsid, CLSID_Addin)) return CLASS_E_CLASSNOTAVAILABLE;
  if (!out) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *out = static_cast<IClassFactory*>(&g_factory);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return g_objects != 0 ? S_FALSE : S_OK;
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  // DllMain does nothing for thread events, so the loader need not send them.
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}
