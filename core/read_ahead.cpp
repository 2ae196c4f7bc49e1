#include "core/read_ahead.h"
#include <windows.h>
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
};
ReadAhead g_ahead;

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
  return 0;
}
}  // namespace

void StartReadAhead(const std::wstring& path, const std::string& password) {
  if (g_ahead.thread || path.empty()) return;
  g_ahead.path = path;
  g_ahead.password = password;
  g_ahead.started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_ahead.started) g_ahead.thread = CreateThread(nullptr, 0, Work, nullptr, 0, nullptr);
}

void PdfiumStarted() {
  if (g_ahead.started) SetEvent(g_ahead.started);
}

bool TakeReadAhead(const std::wstring& path, const std::string& password, std::vector<uint8_t>& bytes,
                   FPDF_DOCUMENT& doc) {
  ReadAhead& a = g_ahead;
  doc = nullptr;
  if (!a.thread) return false;
  SetEvent(a.started);  // PDFium is initialised by the time a document is loaded
  WaitForSingleObject(a.thread, INFINITE);
  CloseHandle(a.thread);
  CloseHandle(a.started);
  a.thread = a.started = nullptr;
  bool mine = a.read && path == a.path && password == a.password;
  if (a.doc && !mine) FPDF_CloseDocument(a.doc);
  if (mine) {
    bytes = std::move(a.bytes);
    doc = a.doc;
  }
  a.doc = nullptr;
  a.read = false;
  std::vector<uint8_t>().swap(a.bytes);
  return mine;
}
