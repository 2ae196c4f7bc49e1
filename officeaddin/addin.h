// Office add-in: COM server, add-in object with its ribbon, export to PDF, mail and viewer start.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <string>

// {7D3C1A52-9B1E-4C6F-A241-5E0F3B8C6D91}; VarnelDesk registers the same class.
extern const CLSID CLSID_Addin;
extern const IID IID_IDTExtensibility2;
extern const IID IID_IRibbonExtensibility;
extern volatile LONG g_objects;

// The COM add-in interface the host connects through.
struct IDTExt2 : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* application, int connectMode, IDispatch* addinInst,
                                                 SAFEARRAY** custom) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDisconnection(int removeMode, SAFEARRAY** custom) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY** custom) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY** custom) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY** custom) = 0;
};

// The ribbon interface: the host asks it for the ribbon definition.
struct IRibbonExt : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetCustomUI(BSTR ribbonId, BSTR* xml) = 0;
};

// Creates an add-in object with one reference and no host application; raises g_objects.
IRibbonExt* NewAddin();

// Language of the add-in's texts, read from the settings at every call.
bool English();
// The ribbon definition in the current language.
std::wstring RibbonXml(bool english);
// A string property of an automation object; empty on any failure.
std::wstring GetStr(IDispatch* obj, const wchar_t* name);
// Saves the host's open document as PDF (mode 0 dialog then open, 1 dialog only, 2 temporary folder).
// The host writes a new file beside the target, which replaces the target only when complete; a
// read-only target is refused before the host is called.
bool ExportPdf(IDispatch* app, int mode, std::wstring& out);
// Starts VarnelDesk with the quoted path (or nothing), else opens the PDF with the default handler.
void OpenViewer(const std::wstring& path);
// Attaches the PDF to a new Outlook message and shows it.
void MailPdf(const std::wstring& path);
