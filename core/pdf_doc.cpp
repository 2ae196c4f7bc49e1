/*
 * Holds an open PDF document with its form environment and loads its pages and text pages on
 * demand. Load opens the bytes, Adopt puts the new document in place of the old one, and Attach
 * connects the form callbacks and makes empty page slots. Pages loaded just for drawing are listed
 * in drawnOnly and closed beyond a bound, while a page asked for through Page leaves that list and
 * stays loaded. Closing runs from the inside out: text page, page, form environment, font,
 * document.
 */
#include "core/pdf_doc.h"
#include "core/passwords.h"
#include "shell/settings.h"
#include <cstddef>
#include <algorithm>

FormHooks g_formHooks;
std::vector<FormTimer> g_formTimers;

// Reads the pointer stored right behind the struct, so info must be the ffi member of an attached
// PdfDoc. Attach asserts that layout at compile time.
PdfDoc* OwnerOf(FPDF_FORMFILLINFO* info) {
  return *reinterpret_cast<PdfDoc**>(reinterpret_cast<char*>(info) + sizeof(FPDF_FORMFILLINFO));
}

namespace {

void FFI_Invalidate(FPDF_FORMFILLINFO* info, FPDF_PAGE page, double, double, double, double) {
  if (g_formHooks.invalidate) g_formHooks.invalidate(OwnerOf(info), page);
}
void FFI_SetCursor(FPDF_FORMFILLINFO*, int) {}

// With no window given, Windows picks the id, and FormTimerProc uses it to find the callback.
// Periods under 50 ms are raised to 50; 0 tells PDFium that no timer was made.
int FFI_SetTimer(FPDF_FORMFILLINFO*, int elapse, TimerCallback callback) {
  UINT period = (UINT)std::max(elapse, 50);
  UINT_PTR id = SetTimer(nullptr, 0, period, FormTimerProc);
  if (!id) return 0;
  g_formTimers.push_back({id, callback, period});
  return (int)id;
}
void FFI_KillTimer(FPDF_FORMFILLINFO*, int id) {
  // The id went out as an int. Going back through unsigned keeps a large one from being
  // sign-extended to a different 64-bit id.
  KillTimer(nullptr, (UINT_PTR)(unsigned)id);
  for (auto it = g_formTimers.begin(); it != g_formTimers.end(); ++it)
    if (it->id == (UINT_PTR)(unsigned)id) { g_formTimers.erase(it); break; }
}
FPDF_SYSTEMTIME FFI_GetLocalTime(FPDF_FORMFILLINFO*) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  FPDF_SYSTEMTIME r;
  r.wYear = st.wYear; r.wMonth = st.wMonth; r.wDayOfWeek = st.wDayOfWeek; r.wDay = st.wDay;
  r.wHour = st.wHour; r.wMinute = st.wMinute; r.wSecond = st.wSecond; r.wMilliseconds = st.wMilliseconds;
  return r;
}
void FFI_OnChange(FPDF_FORMFILLINFO* info) {
  if (g_formHooks.changed) g_formHooks.changed(OwnerOf(info));
}
// Goes through Page, so drawing other pages does not close a page handed to PDFium here.
FPDF_PAGE FFI_GetPage(FPDF_FORMFILLINFO* info, FPDF_DOCUMENT, int index) { return OwnerOf(info)->Page(index); }
FPDF_PAGE FFI_GetCurrentPage(FPDF_FORMFILLINFO* info, FPDF_DOCUMENT) { return OwnerOf(info)->Page(0); }
int FFI_GetRotation(FPDF_FORMFILLINFO*, FPDF_PAGE) { return 0; }
void FFI_ExecuteNamedAction(FPDF_FORMFILLINFO*, FPDF_BYTESTRING) {}
void FFI_SetTextFieldFocus(FPDF_FORMFILLINFO*, FPDF_WIDESTRING, FPDF_DWORD, FPDF_BOOL) {}
void FFI_DoURIAction(FPDF_FORMFILLINFO*, FPDF_BYTESTRING) {}
void FFI_DoGoToAction(FPDF_FORMFILLINFO*, int, int, float*, int) {}

const DWORD kFormColors[3] = {0xFFD7BF, 0xA0EEFF, 0xC8EBBE};

// The slot must be empty, or the handle in it would be lost. A failed load leaves it null, so the
// next request tries again.
FPDF_PAGE LoadPage(PdfDoc& d, int i) {
  FPDF_PAGE p = FPDF_LoadPage(d.doc, i);
  if (p && d.form) FORM_OnAfterLoadPage(p, d.form);
  d.pages[i] = p;
  return p;
}

// The text page is built on the page and goes first. The form environment must hear of the closing
// while the page handle is still valid.
void ClosePage(PdfDoc& d, int i) {
  if (d.texts[i]) {
    FPDFText_ClosePage(d.texts[i]);
    d.texts[i] = nullptr;
  }
  if (!d.pages[i]) return;
  if (d.form) FORM_OnBeforeClosePage(d.pages[i], d.form);
  FPDF_ClosePage(d.pages[i]);
  d.pages[i] = nullptr;
}

// Lists page i as loaded only for drawing, closing the least recently drawn beyond the bound.
void KeepDrawn(PdfDoc& d, int i) {
  d.drawnOnly.push_back(i);
  // The front is the least recent, as PageForDrawing moves a page drawn again to the back. With a
  // bound of 2 and pages 4, 7 listed, drawing 4 gives 7, 4; drawing 9 then closes 7.
  while (d.drawnOnly.size() > kDrawnPagesKept) {
    int oldest = d.drawnOnly.front();
    d.drawnOnly.erase(d.drawnOnly.begin());
    ClosePage(d, oldest);
  }
}

}  // namespace

void CALLBACK FormTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  for (auto& t : g_formTimers)
    if (t.id == id) {
      if (t.callback) t.callback((int)id);
      // Leaves at once: the callback may add or kill timers, which changes the list this loop
      // walks.
      return;
    }
}

PdfDoc::~PdfDoc() { Release(); }

// On failure the document already open stays untouched and the caller gets its bytes back. PDFium
// reads from the buffer as long as the document is open, so it is moved along, not copied.
bool PdfDoc::Load(std::vector<uint8_t>&& data, const char* password, void (*beforeRelease)(), std::string* used) {
  std::vector<uint8_t> local = std::move(data);
  FPDF_DOCUMENT d = FPDF_LoadMemDocument(local.data(), (int)local.size(), password);
  if (used) *used = password ? password : "";
  // PDFium tries the bytes as given and, for a non-ASCII password, their Latin-1 or UTF-8 twin; a file
  // written by a reader that converts passwords as its revision defines needs the other forms.
  if (!d && password && FPDF_GetLastError() == FPDF_ERR_PASSWORD) {
    std::vector<std::string> forms = PasswordForms(password);
    for (size_t i = 1; i < forms.size() && !d; ++i) {
      d = FPDF_LoadMemDocument(local.data(), (int)local.size(), forms[i].c_str());
      if (d && used) *used = forms[i];
    }
    // PDFium keeps its last error as the thread's Windows error, which making the forms changes.
    if (!d) SetLastError(FPDF_ERR_PASSWORD);
  }
  if (!d) {
    data = std::move(local);
    return false;
  }
  Adopt(std::move(local), d, beforeRelease);
  return true;
}

// d must have been opened from data. beforeRelease runs while the old document still exists, and
// the old bytes are replaced only after Release has closed the document reading them.
void PdfDoc::Adopt(std::vector<uint8_t>&& data, FPDF_DOCUMENT d, void (*beforeRelease)()) {
  if (beforeRelease) beforeRelease();
  Release();
  bytes = std::move(data);
  Attach(d);
}

// PDFium keeps the address of ffi, so this object must not move while form is open.
void PdfDoc::Attach(FPDF_DOCUMENT d) {
  static_assert(offsetof(PdfDoc, owner) == offsetof(PdfDoc, ffi) + sizeof(FPDF_FORMFILLINFO),
                "owner must follow ffi");
  doc = d;
  ffi = FPDF_FORMFILLINFO{};
  ffi.version = 1;
  owner = this;
  ffi.FFI_Invalidate = FFI_Invalidate;
  // No FFI_OutputSelectedRect: with it PDFium leaves drawing the chosen row of a list and the selected text of a
  // field to the caller; without it PDFium draws them.
  ffi.FFI_SetCursor = FFI_SetCursor;
  ffi.FFI_SetTimer = FFI_SetTimer;
  ffi.FFI_KillTimer = FFI_KillTimer;
  ffi.FFI_GetLocalTime = FFI_GetLocalTime;
  ffi.FFI_OnChange = FFI_OnChange;
  ffi.FFI_GetPage = FFI_GetPage;
  ffi.FFI_GetCurrentPage = FFI_GetCurrentPage;
  ffi.FFI_GetRotation = FFI_GetRotation;
  ffi.FFI_ExecuteNamedAction = FFI_ExecuteNamedAction;
  ffi.FFI_SetTextFieldFocus = FFI_SetTextFieldFocus;
  ffi.FFI_DoURIAction = FFI_DoURIAction;
  ffi.FFI_DoGoToAction = FFI_DoGoToAction;
  form = FPDFDOC_InitFormFillEnvironment(doc, &ffi);
  if (form) {
    // Field type 0 applies the colour to all field types; ApplyFormLook later sets the user's
    // choice.
    FPDF_SetFormFieldHighlightColor(form, 0, kFormColors[0]);
    FPDF_SetFormFieldHighlightAlpha(form, 80);
  }
  int n = doc ? FPDF_GetPageCount(doc) : 0;
  pages.assign(n, nullptr);
  texts.assign(n, nullptr);
  drawnOnly.clear();
}

void PdfDoc::Release() {
  ClosePages();
  if (form) { FPDFDOC_ExitFormFillEnvironment(form); form = nullptr; }
  if (font) { FPDFFont_Close(font); font = nullptr; }
  if (doc) {
    FPDF_CloseDocument(doc);
    doc = nullptr;
  }
}

// Taking the page off the drawn list makes the handle outlast later drawing; it then stays open
// until Unload, ClosePages or Release.
FPDF_PAGE PdfDoc::Page(int i) {
  if (i < 0 || i >= (int)pages.size()) return nullptr;
  if (pages[i]) {
    auto drawn = std::find(drawnOnly.begin(), drawnOnly.end(), i);
    if (drawn != drawnOnly.end()) drawnOnly.erase(drawn);
    return pages[i];
  }
  return LoadPage(*this, i);
}

// The handle is good only until enough other pages have been drawn to push this one out. A page
// already loaded through Page is returned without being listed, so drawing does not close it.
FPDF_PAGE PdfDoc::PageForDrawing(int i) {
  if (i < 0 || i >= (int)pages.size()) return nullptr;
  auto drawn = std::find(drawnOnly.begin(), drawnOnly.end(), i);
  if (drawn != drawnOnly.end()) {
    drawnOnly.erase(drawn);
    drawnOnly.push_back(i);
    return pages[i];
  }
  if (pages[i]) return pages[i];
  FPDF_PAGE p = LoadPage(*this, i);
  if (p) KeepDrawn(*this, i);
  return p;
}

// Takes ownership of the handle: it is closed here when the index is out of range or the slot is
// already filled.
void PdfDoc::AdoptPage(int i, FPDF_PAGE page) {
  if (!page) return;
  if (i < 0 || i >= (int)pages.size() || pages[i]) {
    FPDF_ClosePage(page);
    return;
  }
  if (form) FORM_OnAfterLoadPage(page, form);
  pages[i] = page;
  KeepDrawn(*this, i);
}

FPDF_TEXTPAGE PdfDoc::Text(int i) {
  if (i < 0 || i >= (int)texts.size()) return nullptr;
  if (!texts[i] && i < (int)pages.size()) {
    // Page, not PageForDrawing: a page with a text page must not be closed by drawing others.
    FPDF_PAGE p = Page(i);
    if (!p) return nullptr;
    texts[i] = FPDFText_LoadPage(p);
  }
  return texts[i];
}

void PdfDoc::Unload(int i) {
  if (i < 0 || i >= (int)pages.size()) return;
  // An entry left behind would make PageForDrawing return the emptied slot instead of loading the
  // page again.
  drawnOnly.erase(std::remove(drawnOnly.begin(), drawnOnly.end(), i), drawnOnly.end());
  ClosePage(*this, i);
}

// Sizes are in points, and A4 stands in when none can be read. A page not loaded is measured
// without loading it. The minimum of 1 keeps divisions by the size valid.
void PdfDoc::PageSize(int i, double& w, double& h) {
  w = 595;
  h = 842;
  if (i >= 0 && i < (int)pages.size() && pages[i]) {
    w = FPDF_GetPageWidth(pages[i]);
    h = FPDF_GetPageHeight(pages[i]);
  } else if (doc) {
    double pw, ph;
    if (FPDF_GetPageSizeByIndex(doc, i, &pw, &ph)) { w = pw; h = ph; }
  }
  if (w < 1) w = 1;
  if (h < 1) h = 1;
}

// Writes the page's edited objects into its content, loading the page if needed. The text page
// describes the earlier state, so it is dropped and Text builds a new one.
void PdfDoc::Commit(int i) {
  if (i < 0) return;
  if (i < (int)pages.size()) {
    if (FPDF_PAGE p = Page(i)) FPDFPage_GenerateContent(p);
  }
  if (i < (int)texts.size() && texts[i]) {
    FPDFText_ClosePage(texts[i]);
    texts[i] = nullptr;
  }
}

void PdfDoc::ClosePages() {
  for (auto& t : texts)
    if (t) { FPDFText_ClosePage(t); t = nullptr; }
  for (size_t i = 0; i < pages.size(); ++i) ClosePage(*this, (int)i);
  // Counted afresh, so the slots fit after pages were added or removed.
  int n = doc ? FPDF_GetPageCount(doc) : 0;
  pages.assign(n, nullptr);
  texts.assign(n, nullptr);
  drawnOnly.clear();
}

// Loads the first usable font of the three and keeps it until Release. When none loads, the result
// is null and the next call tries again.
FPDF_FONT PdfDoc::Font() {
  if (font || !doc) return font;
  wchar_t win[260] = {};
  GetWindowsDirectoryW(win, 260);
  for (const wchar_t* name : {L"\\Fonts\\tahoma.ttf", L"\\Fonts\\LeelawUI.ttf", L"\\Fonts\\arial.ttf"}) {
    std::wstring path = std::wstring(win) + name;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) continue;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(f, &size) && size.QuadPart < 2147483647LL && size.QuadPart > 0;
    DWORD got = 0;
    if (ok) {
      fontBytes.assign((size_t)size.QuadPart, 0);
      ok = ReadFile(f, fontBytes.data(), (DWORD)size.QuadPart, &got, nullptr) && got == (DWORD)size.QuadPart;
    }
    CloseHandle(f);
    if (!ok) continue;
    font = FPDFText_LoadFont(doc, fontBytes.data(), (uint32_t)fontBytes.size(), FPDF_FONT_TRUETYPE, 1);
    if (font) return font;
  }
  return font;
}

void ApplyFormLook(PdfDoc& d) {
  if (!d.form) return;
  // Clamped because the setting indexes a table of three colours. Alpha 0 hides the highlight.
  int k = std::clamp(g_formColor, 0, 2);
  FPDF_SetFormFieldHighlightColor(d.form, 0, kFormColors[k]);
  FPDF_SetFormFieldHighlightAlpha(d.form, g_formHL ? 80 : 0);
}
