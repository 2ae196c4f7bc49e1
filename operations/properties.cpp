// The Document properties command: file, page and information entries of the current document.
#include "operations/properties.h"
#include <cwchar>
#include <vector>
#include "core/app.h"
#include <fpdf_doc.h>
#include "core/signatures.h"
#include "operations/operations.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/strings.h"
#include "ui/translations.h"

namespace {
// An empty value adds no line at all, so an entry the document lacks leaves no bare label in the
// summary.
void AddLine(std::wstring& out, const wchar_t* label, const std::wstring& value) {
  if (!value.empty()) out += std::wstring(label) + L": " + value + L"\n";
}

// An information entry of the document; empty when absent or unreadable.
std::wstring MetaText(FPDF_DOCUMENT doc, const char* key) {
  // The first call only measures: PDFium returns the length in bytes of UTF-16 text, its two-byte
  // terminator included, so 2 or less means there is no text.
  unsigned long len = FPDF_GetMetaText(doc, key, nullptr, 0);
  if (len <= 2) return {};
  // One unit more than reported keeps the buffer zero-terminated. "Bob" measures 8 bytes, which
  // makes 4 units and a buffer of 5.
  std::vector<wchar_t> buf(len / 2 + 1, 0);
  FPDF_GetMetaText(doc, key, buf.data(), (unsigned long)(len / 2 * 2));
  return std::wstring(buf.data());
}

// Each unit is cut to its low byte because SigTime is handed narrow text; PDF dates are plain
// ASCII, so nothing is lost on a well-formed one.
std::wstring MetaDate(FPDF_DOCUMENT doc, const char* key) {
  std::wstring text = MetaText(doc, key);
  if (text.empty()) return {};
  std::string narrow;
  for (wchar_t c : text) narrow += (char)(c & 0xFF);
  return SigTime(narrow);
}
}  // namespace

// KB are rounded to whole numbers, so 500 bytes show as "0 KB", while 1,572,864 bytes show as
// "1.50 MB".
std::wstring FileSizeText(uint64_t bytes) {
  wchar_t buf[64];
  if (bytes < 1048576) swprintf(buf, 64, L"%.0f KB", bytes / 1024.0);
  else swprintf(buf, 64, L"%.2f MB", bytes / 1048576.0);
  return buf;
}

// A point is 1/72 inch and an inch 25.4 mm: a width of 595 gives 595 * 25.4 / 72 = 209.9, shown as
// 210.
std::wstring PageSizeText(double width, double height) {
  wchar_t buf[96];
  swprintf(buf, 96, L"%.0f x %.0f mm  (%.2f x %.2f in)", width * 25.4 / 72, height * 25.4 / 72, width / 72,
           height / 72);
  return buf;
}

// Works from the facts alone and never touches the tab; ReadDocFacts does the gathering.
std::wstring PropertiesText(const DocFacts& f) {
  std::wstring out;
  AddLine(out, T(L"ไฟล์"), f.title);
  AddLine(out, T(L"ตำแหน่งไฟล์"), f.path.empty() ? std::wstring(T(L"(ยังไม่ได้บันทึก)")) : f.path);
  if (f.hasSize) AddLine(out, T(L"ขนาดไฟล์"), FileSizeText(f.size));
  AddLine(out, T(L"จำนวนหน้า"), std::to_wstring(f.pages));
  out += std::wstring(T(L"ขนาดของหน้า ")) + std::to_wstring(f.curPage + 1) + L": " + PageSizeText(f.width, f.height) +
         L"\n";
  // The version is stored times ten: 17 splits into 17 / 10 = 1 and 17 % 10 = 7.
  if (f.version > 0) AddLine(out, T(L"รุ่น PDF"), std::to_wstring(f.version / 10) + L"." + std::to_wstring(f.version % 10));
  // Sets the information entries apart from the file facts. When no entry follows, the loop at the
  // end strips this blank line too.
  out += L"\n";
  AddLine(out, T(L"ชื่อเรื่อง"), f.docTitle);
  AddLine(out, T(L"ผู้เขียน"), f.author);
  AddLine(out, T(L"หัวเรื่อง"), f.subject);
  AddLine(out, T(L"คำสำคัญ"), f.keywords);
  AddLine(out, T(L"สร้างด้วย"), f.creator);
  AddLine(out, T(L"โปรแกรมที่สร้าง PDF"), f.producer);
  AddLine(out, T(L"วันที่สร้าง"), f.created);
  AddLine(out, T(L"วันที่แก้ไข"), f.modified);
  if (f.signatures > 0) AddLine(out, T(L"ลายเซ็นดิจิทัล"), std::to_wstring(f.signatures));
  while (!out.empty() && out.back() == L'\n') out.pop_back();
  return out;
}

// Needs a current tab with an open document; ShowProperties checks for the document before
// calling.
DocFacts ReadDocFacts() {
  App* a = g_tab;
  FPDF_DOCUMENT doc = a->pdf.doc;
  DocFacts f;
  f.title = a->title;
  f.path = a->path;
  WIN32_FILE_ATTRIBUTE_DATA attr;
  // The size is that of the file on disk, so unsaved changes do not count. If the query fails,
  // hasSize stays false and the line is left out.
  if (!a->path.empty() && GetFileAttributesExW(a->path.c_str(), GetFileExInfoStandard, &attr)) {
    f.hasSize = true;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    f.size = ((uint64_t)attr.nFileSizeHigh << 32) | attr.nFileSizeLow;
  }
  f.pages = FPDF_GetPageCount(doc);
  f.curPage = a->curPage;
  a->pdf.PageSize(a->curPage, f.width, f.height);
  int v = 0;
  if (FPDF_GetFileVersion(doc, &v)) f.version = v;
  f.docTitle = MetaText(doc, "Title");
  f.author = MetaText(doc, "Author");
  f.subject = MetaText(doc, "Subject");
  f.keywords = MetaText(doc, "Keywords");
  f.creator = MetaText(doc, "Creator");
  f.producer = MetaText(doc, "Producer");
  f.created = MetaDate(doc, "CreationDate");
  f.modified = MetaDate(doc, "ModDate");
  f.signatures = (int)a->sigs.size();
  return f;
}

void ShowProperties() {
  if (!g_tab->pdf.doc) return;
  std::wstring text = PropertiesText(ReadDocFacts());
  if (g_quiet) {
    // No box may wait for an answer in an automation run: the summary becomes the toast.
    App::toast = ReplaceAll(text, L"\n", L" ");
    Repaint();
    return;
  }
  ui::MessageBoxThemed(App::hwnd, text.c_str(), T(L"คุณสมบัติเอกสาร"), MB_OK | MB_ICONINFORMATION);
}
