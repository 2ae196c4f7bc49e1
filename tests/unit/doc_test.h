// A test fixture for commands on the current tab's document: quiet mode, and the document, its edit
// state, its undo steps and the preset password dropped after each test.
#pragma once
#include <gtest/gtest.h>
#include <fpdf_annot.h>
#include <fpdf_text.h>
#include <fpdfview.h>
#include "core/app.h"
#include "core/undo.h"
#include "tests/unit/test_support.h"
#include "ui/messages.h"

// The text of page i as PDFium extracts it.
inline std::string PageText(FPDF_DOCUMENT doc, int i) {
  FPDF_PAGE p = FPDF_LoadPage(doc, i);
  FPDF_TEXTPAGE t = FPDFText_LoadPage(p);
  int n = FPDFText_CountChars(t);
  std::wstring w(n + 1, L'\0');
  FPDFText_GetText(t, 0, n, reinterpret_cast<unsigned short*>(w.data()));
  w.resize(n);
  FPDFText_ClosePage(t);
  FPDF_ClosePage(p);
  return Utf8(w);
}

// The authors of a page's annotations in order, a pop-up's (that of its /Parent) in brackets.
inline std::vector<std::wstring> AnnotAuthors(FPDF_PAGE page) {
  std::vector<std::wstring> out;
  for (int i = 0; page && i < FPDFPage_GetAnnotCount(page); ++i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    bool popup = FPDFAnnot_GetSubtype(annot) == FPDF_ANNOT_POPUP;
    FPDF_ANNOTATION of = popup ? FPDFAnnot_GetLinkedAnnot(annot, "Parent") : nullptr;
    FPDF_WCHAR buf[64] = {};
    FPDFAnnot_GetStringValue(of ? of : annot, "T", buf, sizeof buf);
    std::wstring author;
    for (const FPDF_WCHAR* c = buf; *c; ++c) author += (wchar_t)*c;
    out.push_back(popup ? L"(" + author + L")" : author);
    if (of) FPDFPage_CloseAnnot(of);
    FPDFPage_CloseAnnot(annot);
  }
  return out;
}

// Opens a written file with PDFium; null when it does not open with that password.
struct Opened {
  std::vector<uint8_t> bytes;
  FPDF_DOCUMENT doc = nullptr;
  unsigned long error = 0;
  Opened(const std::wstring& path, const char* pw) : bytes(ReadBytes(path)) {
    doc = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), pw);
    error = doc ? 0 : FPDF_GetLastError();
  }
  ~Opened() {
    if (doc) FPDF_CloseDocument(doc);
  }
};

class DocTest : public testing::Test {
 protected:
  void SetUp() override {
    g_quiet = true;
    App::toast.clear();
  }
  void TearDown() override {
    g_testPw.clear();
    ResetEditState();
    g_tab->docUndo.clear();
    g_tab->pdf.Release();
    g_tab->pdf.bytes.clear();
  }
  // Opens a generated fixture, answering a password prompt with `pw`; the toast of opening is cleared.
  static void Open(const wchar_t* fixture, const wchar_t* pw = L"") {
    g_testPw = pw;
    ASSERT_TRUE(LoadFile(FixturePath(fixture), false, L"")) << fixture;
    App::toast.clear();
  }
};

// A timer callback that answers the themed question box No, keeping its text in g_asked; arm it with
// SetTimer(nullptr, 0, 100, AnswerNo) before the command that asks.
inline std::wstring g_asked;
inline void CALLBACK AnswerNo(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = FindWindowW(L"VarnelMsg", nullptr);
  if (!box) return;
  if (auto* s = reinterpret_cast<ui::MsgState*>(GetWindowLongPtrW(box, GWLP_USERDATA))) g_asked = s->text;
  KillTimer(nullptr, id);
  PostMessageW(box, WM_KEYDOWN, 'N', 0);
}
