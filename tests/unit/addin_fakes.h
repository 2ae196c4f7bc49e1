// Fake Office automation objects, a fake Outlook, an answerer of the add-in's dialogs and a temporary
// folder of a test's own, for the add-in tests.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A dispatch object whose members are handlers by name; every call is logged.
class Fake : public IDispatch {
 public:
  using Handler = std::function<HRESULT(DISPPARAMS*, VARIANT*)>;
  std::map<std::wstring, Handler> members;
  std::vector<std::wstring>* log = nullptr;
  LONG refs = 1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // owned by the test
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT* r, EXCEPINFO*,
                                   UINT*) override;
};

Fake::Handler StrProp(std::wstring value);
Fake::Handler ObjProp(IDispatch* obj);

// How a fake host's export call ends. The holding ones keep their output open when they return. The
// short ones report success for less than a whole PDF: the 4 bytes "%PDF", the first half of the PDF,
// or the PDF's length with zeros after its first half, as a full disk leaves it.
enum class ExportResult {
  Writes,
  Fails,
  WritesNothing,
  FailsHolding,
  WritesHolding,
  WritesFourBytes,
  WritesHalf,
  DiskFull,
};

// What a complete export writes.
extern const char kExported[];

// A fake Word, Excel or PowerPoint with one open document.
struct Host {
  std::vector<std::wstring> log;
  std::vector<std::wstring> exportedTo;  // the path of every export call
  HANDLE held = INVALID_HANDLE_VALUE;    // the output a holding export keeps open
  Fake app, doc;
  Host(const std::wstring& appName, const std::wstring& docName, const std::wstring& docPath,
       ExportResult how = ExportResult::Writes);
  ~Host() { Release(); }
  // Closes the output a holding export kept open.
  void Release();
  // The calls that changed something (property reads left out).
  std::vector<std::wstring> Calls() const;

 private:
  Fake::Handler Export(ExportResult how);
};

// Answers the add-in's message boxes and save dialogs from another thread, recording their texts; those
// of this process, or of the process given (a stand-in host).
class DialogAnswerer {
 public:
  std::wstring saveAs;  // file name typed into the save dialog; empty: cancel it
  std::vector<std::wstring> boxes;
  std::vector<std::wstring> dialogs;  // "title|file type|file name offered|folder shown"

  explicit DialogAnswerer(DWORD process = GetCurrentProcessId()) : process(process), thread([this] { Loop(); }) {}
  ~DialogAnswerer() { Stop(); }
  void Stop() {
    if (!thread.joinable()) return;
    done = true;
    thread.join();
  }

 private:
  const DWORD process;
  std::atomic<bool> done{false};
  // When each window was first seen or its answer last given. An answer that the window
  // missed (posted while it was still setting itself up) is given again; a window that is neither a
  // message box nor a save dialog is recorded and closed, so that a test fails instead of waiting.
  std::map<HWND, ULONGLONG> seen;
  std::thread thread;

  static BOOL CALLBACK Each(HWND w, LPARAM lp);
  void Loop();
};

class OutlookFactory : public IClassFactory {
 public:
  Fake* app = nullptr;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** out) override {
    return app->QueryInterface(riid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// A fake Outlook registered as the local server of "Outlook.Application" while it lives.
struct FakeOutlook {
  std::vector<std::wstring> log;
  Fake app, mail, attachments;
  OutlookFactory factory;
  DWORD cookie = 0;
  FakeOutlook();
  ~FakeOutlook();
};

// Points the temporary folder (TMP and TEMP) at a fresh folder of its own while it lives, so that an
// export into the temporary folder can be checked by everything the folder holds afterwards.
class OwnTempFolder {
 public:
  std::wstring dir;  // without a closing backslash
  OwnTempFolder();
  ~OwnTempFolder();
  std::wstring Pdf(const std::wstring& base) const { return dir + L"\\" + base + L".pdf"; }
  // The names of the files in the folder, sorted.
  std::vector<std::wstring> Files() const;

 private:
  std::wstring saved[2];
  bool wasSet[2] = {};
};
