// The Apply redactions command: each marked page is rendered, its marks painted black, and the
// page replaced by that picture in one rewrite of the document.
#include "editing/redaction.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <fpdf_annot.h>
#include <fpdf_catalog.h>
#include <fpdf_edit.h>
#include <fpdf_text.h>
#include "core/app.h"
#include "core/reach_syntax.h"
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

// Whether the catalogue names a structure tree, which the redaction removes whether or not the document
// calls itself tagged.
bool HasStructureTree(FPDF_DOCUMENT doc) {
  std::vector<uint8_t> bytes;
  post::RawPdf raw;
  if (!SaveToMemory(doc, FPDF_REMOVE_SECURITY, bytes) || !raw.Load(bytes) || !ValidObj(raw, raw.root))
    return FPDFCatalog_IsTagged(doc);
  std::string tree = post::GetKey(raw.objs[raw.root].body, "/StructTreeRoot");
  int ref = WholeRef(tree);
  return !tree.empty() && tree != "null" && (!ref || ValidObj(raw, ref));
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

// Appends what a page object draws, as PDFium read it: its type; for an image, its pixel size and its
// stream data; for text, its font; for a form, everything within it.
void Describe(FPDF_PAGEOBJECT obj, std::string& out) {
  int type = FPDFPageObj_GetType(obj);
  out += std::to_string(type);
  if (type == FPDF_PAGEOBJ_IMAGE) {
    unsigned int w = 0, h = 0;
    FPDFImageObj_GetImagePixelSize(obj, &w, &h);
    std::string data(FPDFImageObj_GetImageDataRaw(obj, nullptr, 0), '\0');
    if (!data.empty()) FPDFImageObj_GetImageDataRaw(obj, data.data(), data.size());
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : data) hash = (hash ^ c) * 1099511628211ull;
    char buf[64];
    snprintf(buf, sizeof buf, "(%ux%u %llx)", w, h, (unsigned long long)hash);
    out += buf;
  } else if (type == FPDF_PAGEOBJ_TEXT) {
    FPDF_FONT font = FPDFTextObj_GetFont(obj);
    std::string name(font ? FPDFFont_GetBaseFontName(font, nullptr, 0) : 0, '\0');
    if (!name.empty()) FPDFFont_GetBaseFontName(font, name.data(), name.size());
    out.append(1, '(').append(name).append(1, ')');
  } else if (type == FPDF_PAGEOBJ_FORM) {
    out += "[";
    for (int i = 0, n = FPDFFormObj_CountObjects(obj); i < n; ++i) Describe(FPDFFormObj_GetObject(obj, i), out);
    out += "]";
  }
  out += " ";
}

// Whether PDFium draws the annotation on screen or in print: not hidden, printed or not NoView, and
// within the page's visible box.
bool AnnotShown(FPDF_PAGE page, FPDF_ANNOTATION annot) {
  int flags = FPDFAnnot_GetFlags(annot);
  if ((flags & FPDF_ANNOT_FLAG_HIDDEN) || ((flags & FPDF_ANNOT_FLAG_NOVIEW) && !(flags & FPDF_ANNOT_FLAG_PRINT)))
    return false;
  FS_RECTF r{}, box{};
  if (!FPDFAnnot_GetRect(annot, &r) || !FPDF_GetPageBoundingBox(page, &box)) return false;
  float l = std::max(std::min(r.left, r.right), box.left), rt = std::min(std::max(r.left, r.right), box.right);
  float b = std::max(std::min(r.bottom, r.top), box.bottom), t = std::min(std::max(r.bottom, r.top), box.top);
  return l < rt && b < t;
}

// Everything a page draws, down through forms, and the appearances of the annotations it shows.
std::string Drawing(FPDF_PAGE page) {
  std::string out;
  for (int i = 0, n = FPDFPage_CountObjects(page); i < n; ++i) Describe(FPDFPage_GetObject(page, i), out);
  for (int i = 0, n = FPDFPage_GetAnnotCount(page); i < n; ++i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    out += "|";
    if (annot && AnnotShown(page, annot))
      for (int k = 0, m = FPDFAnnot_GetObjectCount(annot); k < m; ++k) Describe(FPDFAnnot_GetObject(annot, k), out);
    if (annot) FPDFPage_CloseAnnot(annot);
  }
  return out;
}

// The page with its annotations rendered small (36 dpi) on white, for what the list of its objects
// does not tell, such as the tiles of a pattern or the glyphs of a Type 3 font; empty when it cannot be.
std::vector<uint8_t> Look(FPDF_PAGE page) {
  int w = std::clamp((int)(FPDF_GetPageWidthF(page) / 2), 1, 2000);
  int h = std::clamp((int)(FPDF_GetPageHeightF(page) / 2), 1, 2000);
  std::vector<uint8_t> px((size_t)w * h * 4);
  FPDF_BITMAP bmp = FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRx, px.data(), w * 4);
  if (!bmp) return {};
  FPDFBitmap_FillRect(bmp, 0, 0, w, h, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bmp, page, 0, 0, w, h, 0, FPDF_ANNOT);
  FPDFBitmap_Destroy(bmp);
  return px;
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
        FPDFPage_GetRotation(p.page) != FPDFPage_GetRotation(q.page) || Drawing(p.page) != Drawing(q.page) ||
        Look(p.page) != Look(q.page))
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
    if (HasStructureTree(a->pdf.doc))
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
  auto held = [&imgs, failed](const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    if (RedactionLeftNothing(before, after, imgs) && RedactionHeld(before, after, imgs)) return true;
    Error(failed);
    return false;
  };
  // A page tree the rewrite cannot follow, or a target that is no page, is refused the same way; content
  // of a page that stays that cannot be read, and forms nested in too many ways, with messages of their own.
  const wchar_t* refusal = failed;
  auto step = [&imgs, &refusal](post::RawPdf& raw) {
    RedactRefusal why = RedactRefusal::None;
    if (RedactRawPages(raw, imgs, &why)) return true;
    if (why == RedactRefusal::Unreadable)
      refusal = T(L"บางหน้าที่ไม่ได้ปกปิดข้อมูลมีเนื้อหาที่โปรแกรมอ่านไม่ได้ และใช้ข้อมูลร่วมกับหน้าที่ทำเครื่องหมายไว้ จึงไม่ได้ปกปิดข้อมูล เอกสารไม่ได้ถูกเปลี่ยนแปลง");
    else if (why == RedactRefusal::TooNested)
      refusal = T(L"บางหน้าของเอกสารนี้วาดฟอร์มภาพที่ซ้อนกันในหลายทางเกินกว่าที่โปรแกรมจะติดตามได้ จึงไม่ได้ปกปิดข้อมูล เอกสารไม่ได้ถูกเปลี่ยนแปลง");
    return false;
  };
  if (!RewriteDoc(step, true, refusal, held)) {
    a->redactMarks = std::move(marks);
    Repaint();
    return;
  }
  App::tool = Tool::Select;
  Layout();
  Repaint();
  Notify(T(L"ปกปิดข้อมูลแล้ว ข้อมูลเดิมใต้แถบดำถูกลบออกจากเอกสาร\n\nกดบันทึกเพื่อเขียนลงไฟล์ (แนะนำให้ใช้ บันทึกเป็น เพื่อเก็บไฟล์ต้นฉบับไว้)"));
}
