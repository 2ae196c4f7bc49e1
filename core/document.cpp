// The road from a file to the current tab's document: open, load, install, reload.
#include "core/app.h"
#include <algorithm>
#include <new>
#include "core/busy.h"
#include "core/phase_log.h"
#include "core/read_ahead.h"
#include "core/save.h"
#include "core/signatures.h"
#include "core/undo.h"
#include "core/wait_cursor.h"
#include "editing/content_boxes.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "ui/dialogs.h"
#include "ui/messages.h"
#include "ui/theme.h"
#include "ui/translations.h"

bool g_quiet = false;
int g_busy = 0;
std::wstring g_testPw, g_testCompare, g_pickTest;
int g_prefsTestCat = -1;

const wchar_t* ReadOnlyText() {
  if (!g_tab->isSigned && g_tab->locked)
    return T(L"ส่วนหนึ่งของไฟล์นี้ถูกเข้ารหัสด้วยตัวกรองที่โปรแกรมถอดรหัสไม่ได้ จึงเปิดแบบอ่านอย่างเดียว");
  return T(L"เอกสารนี้ลงนามดิจิทัลแล้ว แก้ไขไม่ได้");
}

std::string Utf8(const std::wstring& s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), (int)s.size(), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring FromUtf8(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
  std::wstring out(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), out.data(), n);
  return out;
}

App* TabHolding(const std::wstring& path, const App* except) {
  for (App* t : g_tabs)
    if (t != except && t->pdf.doc && !t->isNew && SameFile(t->path, path)) return t;
  return nullptr;
}

bool OpenPath(const std::wstring& path, bool asNew, const std::wstring& title) {
  if (App* holding = asNew ? nullptr : TabHolding(path)) {
    SwitchTab((int)(std::find(g_tabs.begin(), g_tabs.end(), holding) - g_tabs.begin()));
    return true;
  }
  BusyScope busy;
  App* remembered = BeginNewTab();
  App* created = g_tab;
  if (LoadFile(path, asNew, title)) {
    App::tool = Tool::Select;
    Layout();
    Repaint();
    return true;
  }
  // The failed tab goes by identity; the remembered tab comes back only when the failed one was current.
  auto it = std::find(g_tabs.begin(), g_tabs.end(), created);
  if (created != remembered && it != g_tabs.end()) {
    bool wasCurrent = g_tab == created;
    g_tabs.erase(it);
    if (wasCurrent) {
      if (std::find(g_tabs.begin(), g_tabs.end(), remembered) == g_tabs.end()) remembered = nullptr;
      if (g_tabs.empty()) g_tabs.push_back(new App());
      g_tab = remembered ? remembered : g_tabs.back();
    }
    delete created;
  }
  Layout();
  UpdatePages(true);
  Layout();
  Repaint();
  return false;
}

bool LoadFile(const std::wstring& path, bool asNew, const std::wstring& title) {
  BusyScope busy;
  WaitCursor wait;
  App* tab = g_tab;  // the tab this load is for, whatever is current after a box
  std::vector<uint8_t> data;
  std::string pw = Utf8(g_testPw);
  FPDF_DOCUMENT opened = nullptr;
  FPDF_PAGE firstPage = nullptr;
  if (!TakeReadAhead(path, pw, data, opened, firstPage) && !ReadFileBytes(path, data)) {
    Error(std::wstring(T(L"เปิดไฟล์ไม่ได้:\n")) + path);
    return false;
  }
  PhaseMark("file read");
  if (opened) {
    tab->pdf.Adopt(std::move(data), opened, DestroyUndoObjects);
  } else {
    for (;;) {
      std::string used;
      if (tab->pdf.Load(std::move(data), pw.empty() ? nullptr : pw.c_str(), DestroyUndoObjects, &used)) {
        pw = used;  // the form the file takes, for every later load and save
        break;
      }
      if (FPDF_GetLastError() != FPDF_ERR_PASSWORD) {
        Error(std::wstring(T(L"ไฟล์นี้ไม่ใช่ PDF ที่ถูกต้อง หรือไฟล์เสียหาย:\n")) + path);
        return false;
      }
      if (g_quiet) {
        App::toast = L"PASSWORD REQUIRED";
        return false;
      }
      std::wstring typed;
      if (!ui::InputBox(App::hwnd, T(L"ต้องใช้รหัสผ่าน"), T(L"ใส่รหัสผ่านเพื่อเปิดเอกสารนี้"), typed, false, true))
        return false;
      pw = Utf8(typed);
      if (!MakeCurrent(tab)) return false;
    }
  }
  PhaseMark("PDFium opened");
  if (!asNew) AddRecent(path);
  SetDoc(asNew ? L"" : path, title.empty() ? BaseName(path) : title, asNew, asNew);
  g_tab->pdf.AdoptPage(0, firstPage);  // after SetDoc, which closes the pages
  if (FPDF_GetSecurityHandlerRevision(g_tab->pdf.doc) >= 0) g_tab->openPassword = pw;
  return true;
}

void FreeSigCerts(App& a) {
  for (auto& s : a.sigs)
    if (s.cert) { CertFreeCertificateContext(s.cert); s.cert = nullptr; }
}

void SetDoc(const std::wstring& path, const std::wstring& title, bool isNew, bool dirty) {
  App* a = g_tab;
  a->path = path;
  a->title = title;
  a->isNew = isNew;
  a->fileSize = isNew ? 0 : a->pdf.bytes.size();  // a document with a file was just read from it
  a->objectStreams = post::HasObjectStreams(a->pdf.bytes);
  a->removeSecurity = false;
  a->openPassword.clear();
  a->savePassword.clear();
  a->scrollX = a->scrollY = a->curPage = 0;
  a->organize = false;
  a->selPages.clear();
  a->orgScroll = 0;
  a->docUndo.clear();
  a->navBack.clear();
  a->zoomMode = g_zoomMode;
  if (a->zoomMode == 2) a->zoom = ui::g_dpi * (g_zoomPct / 100.0) / 72;
  if (g_zoomOpen == 1) a->zoomMode = 0;
  else if (g_zoomOpen == 2) a->zoomMode = 1;
  else if (g_zoomOpen == 3) { a->zoomMode = 2; a->zoom = ui::g_dpi / 72.0; }
  App::tool = g_defTool == 1 ? Tool::Hand : Tool::Select;
  ApplyFormLook(a->pdf);
  FreeSigCerts(*a);
  a->sigs = ReadSignatures(a->pdf.doc, a->pdf.bytes);
  a->isSigned = !a->sigs.empty();
  a->locked = HasUnreadableParts(a->pdf.doc, a->openPassword, a->pdf.bytes);
  if (a->ReadOnly()) App::tool = Tool::Select;
  DocChanged(false, "pages laid out");
  SetDirty(dirty);
}

void ResetEditState() {
  App* a = g_tab;
  // Lifted forms of this tab lose their natural boxes with their records.
  for (const Added& r : a->added) g_liftBox.erase(r.obj);
  DestroyUndoObjects();
  a->hidden.clear();
  a->boxSel = false;
  a->bookmarks.clear();
  a->bmLoaded = false;
  a->added.clear();
  a->objBoxes.clear();
  a->noteBoxes.clear();
  a->selAdded = a->selPage = a->selStart = a->selEnd = -1;
  a->matches.clear();
  a->matchIdx = -1;
  a->lastQuery.clear();
  a->inkPts.clear();
  App::drag = 0;
  a->redactMarks.clear();
}

bool ReloadDoc(std::vector<uint8_t>&& bytes) {
  App* a = g_tab;
  int page = a->curPage;
  bool organize = a->organize;
  // The undo objects belong to the old document: they go once the new bytes have loaded and
  // before the old document closes; a failed load keeps them. The bytes keep the file's protection,
  // so they open with the password the tab was opened with, which stays the tab's.
  const char* pw = a->openPassword.empty() ? nullptr : a->openPassword.c_str();
  if (!a->pdf.Load(std::move(bytes), pw, DestroyUndoObjects)) return false;
  DocChanged(true);
  a->organize = organize;
  int n = FPDF_GetPageCount(a->pdf.doc);
  a->curPage = std::max(0, std::min(page, n - 1));
  SetDirty(true);
  Layout();
  Repaint();
  return true;
}

void SetDirty(bool d) {
  g_tab->dirty = d;
  if (App::hwnd) {
    std::wstring t = g_tab->pdf.doc ? (d ? L"*" : L"") + g_tab->title + L" - VarnelDesk" : L"VarnelDesk";
    SetWindowTextW(App::hwnd, t.c_str());
  }
  Layout();
  Repaint();
}
