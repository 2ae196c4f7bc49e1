// The Apply redactions command: each marked page is rendered, its marks painted black, and the
// page replaced by that picture in one rewrite of the document.
#include "editing/redaction.h"
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <fpdf_annot.h>
#include <fpdf_catalog.h>
#include <fpdf_edit.h>
#include <fpdf_text.h>
#include "core/app.h"
#include "core/save.h"
#include "core/wait_cursor.h"
#include "editing/editing.h"
#include "operations/jpeg_export.h"
#include "operations/print_output.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/translations.h"

namespace {
constexpr double kDpi = 200;
constexpr long long kPixelBudget = 16000000;
constexpr int kQuality = 88;

// The picture of one marked page with its marks blackened; false when the page cannot be loaded,
// rendered, mapped or encoded.
bool PreparePage(int page, PageImg& img) {
  App* a = g_tab;
  if (page < 0 || page >= FPDF_GetPageCount(a->pdf.doc) || page >= (int)a->pdf.pages.size()) return false;
  FPDF_PAGE p = a->pdf.Page(page);
  if (!p) return false;
  double w = 595, h = 842;
  a->pdf.PageSize(page, w, h);
  int pw = 1, ph = 1;
  RedactPixelSize(w, h, pw, ph);
  std::vector<uint8_t> px = RenderForPrint(page, pw, ph, true, false, false);
  if (px.size() != (size_t)pw * (size_t)ph * 4) return false;
  for (const RedactMark& m : a->redactMarks) {
    if (m.page != page) continue;
    int xa = 0, ya = 0, xb = 0, yb = 0;
    if (!FPDF_PageToDevice(p, 0, 0, pw, ph, 0, m.l, m.t, &xa, &ya) ||
        !FPDF_PageToDevice(p, 0, 0, pw, ph, 0, m.r, m.b, &xb, &yb))
      return false;
    BlackenBox(px, pw, ph, std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb));
  }
  std::vector<uint8_t> jpeg = JpegFromBits(px.data(), pw, ph, pw * 4, 4, pw, ph, kQuality);
  if (jpeg.empty()) return false;
  img = {page, w, h, pw, ph, std::move(jpeg)};
  return true;
}

struct OpenDoc {
  FPDF_DOCUMENT doc;
  explicit OpenDoc(const std::vector<uint8_t>& bytes)
      : doc(bytes.size() <= 0x7FFFFFFF ? FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr) : nullptr) {}
  ~OpenDoc() {
    if (doc) FPDF_CloseDocument(doc);
  }
};

struct OpenPage {
  FPDF_PAGE page;
  OpenPage(FPDF_DOCUMENT doc, int i) : page(FPDF_LoadPage(doc, i)) {}
  ~OpenPage() {
    if (page) FPDF_ClosePage(page);
  }
};

bool SameSize(FPDF_PAGE p, double w, double h) {
  return std::fabs(FPDF_GetPageWidthF(p) - w) < 0.01 && std::fabs(FPDF_GetPageHeightF(p) - h) < 0.01;
}

// The page shows the picture alone: one image object of its size, no text, no annotation, upright.
bool OnlyThePicture(FPDF_PAGE p, const PageImg& img) {
  if (!p || FPDFPage_CountObjects(p) != 1 || FPDFPage_GetAnnotCount(p) != 0 || FPDFPage_GetRotation(p) != 0 ||
      !SameSize(p, img.width, img.height))
    return false;
  FPDF_PAGEOBJECT obj = FPDFPage_GetObject(p, 0);
  unsigned int pw = 0, ph = 0;
  if (FPDFPageObj_GetType(obj) != FPDF_PAGEOBJ_IMAGE || !FPDFImageObj_GetImagePixelSize(obj, &pw, &ph) ||
      (int)pw != img.pixelWidth || (int)ph != img.pixelHeight)
    return false;
  FPDF_TEXTPAGE text = FPDFText_LoadPage(p);
  int chars = text ? FPDFText_CountChars(text) : -1;
  if (text) FPDFText_ClosePage(text);
  return chars == 0;
}
}  // namespace

bool RedactionHeld(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                   const std::vector<PageImg>& imgs) {
  OpenDoc was(before), now(after);
  if (!was.doc || !now.doc) return false;
  int count = FPDF_GetPageCount(was.doc);
  if (FPDF_GetPageCount(now.doc) != count) return false;
  size_t next = 0;  // imgs are in ascending page order
  for (int i = 0; i < count; ++i) {
    OpenPage p(now.doc, i);
    if (next < imgs.size() && imgs[next].page == i) {
      if (!OnlyThePicture(p.page, imgs[next++])) return false;
      continue;
    }
    OpenPage q(was.doc, i);
    if (!p.page || !q.page) {
      if (p.page || q.page) return false;
      continue;
    }
    if (!SameSize(p.page, FPDF_GetPageWidthF(q.page), FPDF_GetPageHeightF(q.page)) ||
        FPDFPage_GetRotation(p.page) != FPDFPage_GetRotation(q.page) ||
        FPDFPage_CountObjects(p.page) != FPDFPage_CountObjects(q.page))
      return false;
  }
  return next == imgs.size();
}

void RedactPixelSize(double w, double h, int& pixelWidth, int& pixelHeight) {
  long long pw = std::max(1LL, (long long)(w / 72 * kDpi));
  long long ph = std::max(1LL, (long long)(h / 72 * kDpi));
  while (pw * ph > kPixelBudget) {
    pw = pw * 3 / 4;
    ph = ph * 3 / 4;
  }
  pixelWidth = (int)std::max(1LL, pw);
  pixelHeight = (int)std::max(1LL, ph);
}

void BlackenBox(std::vector<uint8_t>& px, int width, int height, int x0, int y0, int x1, int y1) {
  int left = std::max(x0 - 1, 0), right = std::min(x1 + 1, width);
  int top = std::max(y0 - 1, 0), bottom = std::min(y1 + 1, height);
  if (left >= right || top >= bottom || px.size() < (size_t)width * (size_t)height * 4) return;
  for (int y = top; y < bottom; ++y)
    std::fill(px.begin() + ((size_t)y * width + left) * 4, px.begin() + ((size_t)y * width + right) * 4, 0);
}

void ApplyRedactions() {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  if (a->redactMarks.empty()) {
    Toast(T(L"ยังไม่ได้ทำเครื่องหมายไว้ เลือกเครื่องมือ ปกปิดข้อมูล แล้วลากครอบสิ่งที่ต้องการซ่อนก่อน"));
    return;
  }
  std::set<int> pages;
  for (const RedactMark& m : a->redactMarks) pages.insert(m.page);
  if (!g_quiet) {
    std::wstring q = T(L"ปกปิดข้อมูลถาวร ") + std::to_wstring(pages.size()) + T(L" หน้าหรือไม่?") + L"\n\n" +
                     T(L"หน้าที่ปกปิดข้อมูลจะถูกแปลงเป็นรูปภาพ ข้อความ รูปภาพ ความคิดเห็น และช่องฟอร์มเดิมของหน้าเหล่านั้นจะถูกลบออกจากไฟล์ ไม่ใช่แค่ถูกปิดทับ") +
                     L"\n" + T(L"ข้อความในหน้าเหล่านั้นจะค้นหาหรือคัดลอกไม่ได้อีก");
    if (FPDFCatalog_IsTagged(a->pdf.doc))
      q += L"\n" + std::wstring(T(L"แท็กของทั้งเอกสารที่ใช้กับเทคโนโลยีช่วยการอ่านจะถูกลบออกด้วย"));
    if (ui::MessageBoxThemed(App::hwnd, q.c_str(), L"VarnelDesk", MB_YESNO | MB_ICONWARNING) != IDYES) return;
  }
  WaitCursor wait;
  CommitFormFocus();
  std::vector<PageImg> imgs;
  for (int page : pages) {
    PageImg img;
    if (!PreparePage(page, img)) {
      Error(T(L"ปกปิดข้อมูลไม่สำเร็จ เอกสารไม่ได้ถูกเปลี่ยนแปลง"));
      return;
    }
    imgs.push_back(std::move(img));
  }
  std::vector<RedactMark> marks = a->redactMarks;
  // Nothing is kept unless the written file, read by the raw layer and by PDFium, has the redacted
  // pages bare, nothing of theirs left, and the others as they were.
  const wchar_t* failed = T(L"ปกปิดข้อมูลไม่สำเร็จ เอกสารไม่ได้ถูกเปลี่ยนแปลง");
  // Content of a page that stays that cannot be read refuses the whole redaction with its own message:
  // the step lets that rewrite through and the check turns it down, so none of it is kept.
  bool unreadable = false;
  auto held = [&imgs, &unreadable, failed](const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    if (unreadable) {
      Error(T(L"บางหน้าที่ไม่ได้ปกปิดข้อมูลมีเนื้อหาที่โปรแกรมอ่านไม่ได้ และใช้ข้อมูลร่วมกับหน้าที่ทำเครื่องหมายไว้ จึงไม่ได้ปกปิดข้อมูล เอกสารไม่ได้ถูกเปลี่ยนแปลง"));
      return false;
    }
    if (RedactionLeftNothing(before, after, imgs) && RedactionHeld(before, after, imgs)) return true;
    Error(failed);
    return false;
  };
  // A page tree the rewrite cannot follow, or a target that is no page, is refused the same way.
  auto step = [&imgs, &unreadable](post::RawPdf& raw) { return RedactRawPages(raw, imgs, &unreadable) || unreadable; };
  if (!RewriteDoc(step, true, failed, held)) {
    a->redactMarks = std::move(marks);
    Repaint();
    return;
  }
  App::tool = Tool::Select;
  Layout();
  Repaint();
  Notify(T(L"ปกปิดข้อมูลแล้ว ข้อมูลเดิมใต้แถบดำถูกลบออกจากเอกสาร\n\nกดบันทึกเพื่อเขียนลงไฟล์ (แนะนำให้ใช้ บันทึกเป็น เพื่อเก็บไฟล์ต้นฉบับไว้)"));
}
