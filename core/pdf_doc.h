// The PDFium binding of one tab's document: document, form-fill environment, page caches.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>
#include <fpdfview.h>
#include <fpdf_formfill.h>
#include <fpdf_edit.h>
#include <fpdf_text.h>

struct PdfDoc;

// How form-fill notifications reach the shell; installed at start-up.
struct FormHooks {
  void (*invalidate)(PdfDoc* owner, FPDF_PAGE page) = nullptr;
  void (*changed)(PdfDoc* owner) = nullptr;
};
extern FormHooks g_formHooks;

struct FormTimer {
  UINT_PTR id = 0;
  void (*callback)(int) = nullptr;
  UINT period = 0;  // milliseconds, at least 50
};
extern std::vector<FormTimer> g_formTimers;

// How many pages loaded only for drawing stay loaded.
constexpr size_t kDrawnPagesKept = 8;

struct PdfDoc {
  FPDF_DOCUMENT doc = nullptr;
  FPDF_FORMHANDLE form = nullptr;
  FPDF_FONT font = nullptr;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> fontBytes;
  FPDF_FORMFILLINFO ffi{};
  PdfDoc* owner = nullptr;  // right behind ffi: form callbacks find their document through it
  std::vector<FPDF_PAGE> pages;
  std::vector<FPDF_TEXTPAGE> texts;
  std::vector<int> drawnOnly;  // pages loaded only to be drawn, least recently drawn first

  PdfDoc() = default;
  PdfDoc(const PdfDoc&) = delete;
  PdfDoc& operator=(const PdfDoc&) = delete;
  ~PdfDoc();

  // beforeRelease runs once the new bytes have opened and before the old document is closed.
  // A password is tried in each of its forms (PasswordForms); `used`, when given, receives the one that opened.
  bool Load(std::vector<uint8_t>&& data, const char* password, void (*beforeRelease)() = nullptr,
            std::string* used = nullptr);
  // Takes over a document PDFium opened from data (which must keep its buffer), as Load does.
  void Adopt(std::vector<uint8_t>&& data, FPDF_DOCUMENT d, void (*beforeRelease)() = nullptr);
  void Attach(FPDF_DOCUMENT d);
  void Release();
  // The page for any use: it stays loaded until ClosePages, since callers keep its handles.
  FPDF_PAGE Page(int i);
  // The page for one drawing call: a page loaded here is closed again once more than kDrawnPagesKept such
  // pages are loaded, unless Page has handed it out meanwhile. The handle must not be kept past the call.
  FPDF_PAGE PageForDrawing(int i);
  // Takes over page i, loaded from this document elsewhere, as a page loaded for drawing; closes it when
  // page i is loaded already.
  void AdoptPage(int i, FPDF_PAGE page);
  FPDF_TEXTPAGE Text(int i);
  // Closes page i and its text page; no handle of them may be held anywhere.
  void Unload(int i);
  void PageSize(int i, double& w, double& h);
  void Commit(int i);
  void ClosePages();
  FPDF_FONT Font();
};

void ApplyFormLook(PdfDoc& d);
void CALLBACK FormTimerProc(HWND, UINT, UINT_PTR id, DWORD);

// The owner of a form-fill info block handed to PDFium.
PdfDoc* OwnerOf(FPDF_FORMFILLINFO* info);
