#include "core/read_ahead.h"
#include <windows.h>
#include <algorithm>
#include "core/save.h"

namespace {
struct ReadAhead {
  HANDLE thread = nullptr;
  HANDLE started = nullptr;  // set once PDFium is initialised
  std::wstring path;
  std::string password;
  std::vector<uint8_t> bytes;
  bool read = false;
  FPDF_DOCUMENT doc = nullptr;
  FPDF_PAGE firstPage = nullptr;
};
ReadAhead g_ahead;

// Draws one pixel of the page at the screen's width: the page keeps its parsed content and decoded images,
// so drawing it in the window later costs little more than scaling them.
void WarmUp(FPDF_PAGE page) {
  float w = FPDF_GetPageWidthF(page), h = FPDF_GetPageHeightF(page);
  if (w <= 0 || h <= 0) return;
  FPDF_BITMAP pixel = FPDFBitmap_Create(1, 1, 0);
  if (!pixel) return;
  float s = (float)std::max(GetSystemMetrics(SM_CXSCREEN), 800) / w;
  FS_MATRIX m{s, 0, 0, s, 0, 0};
  FS_RECTF clip{0, 0, 1, 1};
  FPDF_RenderPageBitmapWithMatrix(pixel, page, &m, &clip, 0);
  FPDFBitmap_Destroy(pixel);
}

DWORD WINAPI Work(void*) {
  ReadAhead& a = g_ahead;
  a.read = ReadFileBytes(a.path, a.bytes);
  if (!a.read) return 0;
  WaitForSingleObject(a.started, INFINITE);
  const char* password = a.password.empty() ? nullptr : a.password.c_str();
  a.doc = FPDF_LoadMemDocument(a.bytes.data(), (int)a.bytes.size(), password);
  if (!a.doc) return 0;
  // The page tree is walked now: laying out the view asks for every page's size.
  int n = FPDF_GetPageCount(a.doc);
  double w, h;
  for (int i = 0; i < n; ++i) FPDF_GetPageSizeByIndex(a.doc, i, &w, &h);
  if (n > 0) a.firstPage = FPDF_LoadPage(a.doc, 0);
  if (a.firstPage) WarmUp(a.firstPage);
  return 0;
}
}  // namespace

void StartReadAhead(const std::wstring& path, const std::string& password) {
  if (g_ahead.thread || path.empty()) return;
  g_ahead.path = path;
  g_ahead.password = password;
  g_ahead.started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_ahead.started) g_ahead.thread = CreateThread(nullptr, 0, Work, nullptr, 0, nullptr);
  if (!g_ahead.thread && g_ahead.started) {
    CloseHandle(g_ahead.started);
    g_ahead.started = nullptr;
  }
}

void PdfiumStarted() {
  if (g_ahead.started) SetEvent(g_ahead.started);
}

bool TakeReadAhead(const std::wstring& path, const std::string& password, std::vector<uint8_t>& bytes,
                   FPDF_DOCUMENT& doc, FPDF_PAGE& firstPage) {
  ReadAhead& a = g_ahead;
  doc = nullptr;
  firstPage = nullptr;
  if (!a.thread) return false;
  SetEvent(a.started);  // PDFium is initialised by the time a document is loaded
  WaitForSingleObject(a.thread, INFINITE);
  CloseHandle(a.thread);
  CloseHandle(a.started);
  a.thread = a.started = nullptr;
  bool mine = a.read && path == a.path && password == a.password;
  if (a.doc && !mine) {
    if (a.firstPage) FPDF_ClosePage(a.firstPage);
    FPDF_CloseDocument(a.doc);
  }
  if (mine) {
    bytes = std::move(a.bytes);
    doc = a.doc;
    firstPage = a.firstPage;
  }
  a.doc = nullptr;
  a.firstPage = nullptr;
  a.read = false;
  std::vector<uint8_t>().swap(a.bytes);
  return mine;
}
