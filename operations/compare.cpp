// The Compare with another file command: both documents rendered in gray, compared in cells, drawn
// side by side with the differences tinted red into a new document.
#include "operations/compare.h"
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <fpdf_edit.h>
#include "core/app.h"
#include "core/save.h"
#include "core/wait_cursor.h"
#include "editing/editing.h"
#include "operations/combine.h"
#include "operations/compare_pages.h"
#include "operations/jpeg_export.h"
#include "operations/operations.h"
#include "operations/password_prompt.h"
#include "operations/pixel_budget.h"
#include "shell/paths.h"
#include "shell/tabs.h"
#include "ui/dialogs.h"
#include "ui/messages.h"
#include "ui/progress_box.h"
#include "ui/translations.h"

namespace {
constexpr int kTop = 44, kMargin = 26;

// A buffer of n bytes of the value; false when there is no memory for it.
bool Allocate(std::vector<uint8_t>& buf, size_t n, uint8_t value) {
  try {
    buf.assign(n, value);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Loads the other file, asking for its password as long as a wrong one is given; false when it does not
// load (after reporting) or the prompt was cancelled.
bool LoadOther(PdfDoc& other, std::vector<uint8_t>&& bytes, const std::wstring& path) {
  std::string password;
  Opening opened = OpenAskingPassword(
      BaseName(path), [&](const char* pw) { return other.Load(std::move(bytes), pw); }, password);
  if (opened == Opening::Damaged || (opened == Opening::NeedsPassword && g_quiet))
    Error(T(L"ไฟล์นี้ไม่ใช่ PDF ที่ถูกต้อง หรือไฟล์เสียหาย:\n") + path);
  return opened == Opening::Opened;
}

// The label above one side, placed so that its box starts at the side's left edge, 30 canvas pixels
// below the top of the page.
void AddLabel(FPDF_PAGE page, const std::wstring& text, COLORREF color, int x0, double pageH) {
  FPDF_PAGEOBJECT obj = MakeTextPath(text, 10, color, 0, 255, 0, 0, nullptr);
  if (!obj) return;
  float l, b, r, t;
  FPDFPageObj_GetBounds(obj, &l, &b, &r, &t);
  FPDFPageObj_Transform(obj, 1, 0, 0, 1, x0 / kCompareScale - l, pageH - 30 / kCompareScale - b);
  FPDFPage_InsertObject(page, obj);
}
}  // namespace

int g_compareRenders = 0;
bool (*g_compareStep)(int done, int total) = nullptr;

int MemFileRead(void* param, unsigned long position, unsigned char* buf, unsigned long size) {
  const auto* bytes = static_cast<const std::vector<uint8_t>*>(param);
  if ((unsigned long long)position + size > bytes->size()) return 0;
  if (size) memcpy(buf, bytes->data() + position, size);
  return 1;
}

bool MarkCells(const uint8_t* a, const uint8_t* b, int W, int H, std::vector<uint8_t>& cells) {
  int cw = (W + kCell - 1) / kCell;
  bool any = false;
  for (int y = 0; y < H; ++y) {
    const uint8_t* ra = a + (size_t)y * W;
    const uint8_t* rb = b + (size_t)y * W;
    uint8_t* row = cells.data() + (size_t)(y / kCell) * cw;
    for (int x = 0; x < W; ++x) {
      int d = ra[x] - rb[x];
      if (d > kGrayTolerance || d < -kGrayTolerance) {
        row[x / kCell] = 1;
        any = true;
      }
    }
  }
  return any;
}

void DrawSide(std::vector<uint8_t>& canvas, int W, int H, int x0, const uint8_t* gray, bool hasPage,
              const std::vector<uint8_t>& cells) {
  int cw = (W + kCell - 1) / kCell;
  size_t stride = (size_t)(2 * W + 78) * 3;
  for (int y = 0; y < H; ++y) {
    uint8_t* px = canvas.data() + (size_t)(kTop + y) * stride + (size_t)x0 * 3;
    const uint8_t* src = gray + (size_t)y * W;
    const uint8_t* cellRow = cells.data() + (size_t)(y / kCell) * cw;
    for (int x = 0; x < W; ++x, px += 3) {
      if (x == 0 || x == W - 1 || y == 0 || y == H - 1) {
        px[0] = px[1] = px[2] = 150;
      } else if (!hasPage) {
        px[0] = px[1] = px[2] = 232;
      } else if (cellRow[x / kCell]) {
        int v = src[x];
        px[0] = px[1] = (uint8_t)(v * 9831 / 16384);
        px[2] = (uint8_t)(v / 2 + 128);
      } else {
        px[0] = px[1] = px[2] = src[x];
      }
    }
  }
}

bool RenderGray(PdfDoc& doc, int i, double w, double h, uint8_t* target, int W, int H) {
  int c = std::max(1, (int)(w * kCompareScale)), d = std::max(1, (int)(h * kCompareScale));
  std::vector<uint8_t> bgrx;
  if (!PixelsFit(c, d) || !Allocate(bgrx, (size_t)c * d * 4, 0)) return false;
  FPDF_BITMAP bmp = FPDFBitmap_CreateEx(c, d, FPDFBitmap_BGRx, bgrx.data(), c * 4);
  if (!bmp) return false;
  FPDFBitmap_FillRect(bmp, 0, 0, c, d, 0xFFFFFFFF);
  ++g_compareRenders;
  if (i >= 0 && i < (int)doc.pages.size()) {
    if (FPDF_PAGE page = doc.PageForDrawing(i)) {
      FPDF_RenderPageBitmap(bmp, page, 0, 0, c, d, 0, FPDF_ANNOT);
      if (doc.form) FPDF_FFLDraw(doc.form, bmp, page, 0, 0, c, d, 0, FPDF_ANNOT);
    }
  }
  FPDFBitmap_Destroy(bmp);
  int rows = std::min(H, d), cols = std::min(W, c);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* s = bgrx.data() + (size_t)y * c * 4;
    uint8_t* t = target + (size_t)y * W;
    for (int x = 0; x < cols; ++x, s += 4) t[x] = (uint8_t)((11 * s[0] + 59 * s[1] + 30 * s[2]) / 100);
  }
  return true;
}

void CompareDocs() {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  std::wstring path = g_testCompare;
  if (path.empty()) {
    const wchar_t* filter = g_en ? L"PDF files (*.pdf)\0*.pdf\0" : L"ไฟล์ PDF (*.pdf)\0*.pdf\0";
    auto chosen = OpenDialog(T(L"เลือก PDF ที่จะเปรียบเทียบกับเอกสารนี้"), filter, false, nullptr);
    // The document compared is this tab's, whatever tab a box shown on the way leaves current.
    if (chosen.empty() || !MakeCurrent(a)) return;
    path = chosen[0];
  }
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) {
    Error(T(L"เปิดไฟล์ไม่ได้:\n") + path);
    return;
  }
  PdfDoc other;
  if (!LoadOther(other, std::move(bytes), path) || !MakeCurrent(a)) return;

  WaitCursor wait;
  int countA = FPDF_GetPageCount(a->pdf.doc), countB = FPDF_GetPageCount(other.doc);
  int maxCount = std::max(countA, countB), minCount = std::min(countA, countB);
  std::wstring leftName = a->title, rightName = BaseName(path);
  FPDF_DOCUMENT result = FPDF_CreateNewDocument();
  LOGFONTW saved = App::textFont, labelFont{};
  labelFont.lfWeight = 700;
  labelFont.lfCharSet = DEFAULT_CHARSET;
  lstrcpyW(labelFont.lfFaceName, L"Tahoma");
  std::optional<ui::ProgressBox> box;
  auto fail = [&](const wchar_t* message) {
    box.reset();
    if (result) FPDF_CloseDocument(result);
    App::textFont = saved;
    Error(message);
  };
  if (!result) return fail(T(L"เปรียบเทียบไม่สำเร็จ"));
  // The work runs in page steps on this thread, behind a box that shows how far it is and can cancel it;
  // between steps the window answers. A cancelled run leaves nothing behind.
  box.emplace(g_quiet ? nullptr : App::hwnd, T(L"เปรียบเทียบกับไฟล์อื่น"));
  auto step = [&](int done) {
    if (g_compareStep && !g_compareStep(done, maxCount)) return false;
    return box->Step(ui::StepText(T(L"หน้า "), std::min(done + 1, maxCount), maxCount));
  };
  auto cancelled = [&] {
    box.reset();
    FPDF_CloseDocument(result);
    App::textFont = saved;
    Toast(T(L"หยุดเปรียบเทียบแล้ว ไม่ได้สร้างเอกสารผลการเปรียบเทียบ"));
  };
  if (!step(0)) return cancelled();
  // Pairs whose digests agree draw the same: one side is drawn for both and nothing is compared. Text typed
  // into a field and not yet committed is drawn but not saved, so it leaves every pair to be drawn.
  std::vector<std::string> digestsA, digestsB;
  const std::wstring first = T(L"หน้า ") + std::wstring(L"1") + T(L" จาก ") + std::to_wstring(maxCount);
  auto between = [&] { box->Step(first); };  // a Cancel here counts at the first page
  if (!a->formFocus) digestsA = PageDigests(a->pdf.doc, a->dirty ? nullptr : &a->pdf.bytes, between);
  if (!digestsA.empty()) digestsB = PageDigests(other.doc, &other.bytes, between);
  auto same = [&](int i) {
    return i < (int)digestsA.size() && i < (int)digestsB.size() && !digestsA[i].empty() &&
           digestsA[i] == digestsB[i];
  };
  int differing = 0;
  for (int i = 0; i < maxCount; ++i) {
    if (!step(i)) return cancelled();
    double wa = 0, ha = 0, wb = 0, hb = 0;
    if (i < countA) a->pdf.PageSize(i, wa, ha);
    if (i < countB) other.PageSize(i, wb, hb);
    int W = std::max(1, (int)(std::max(wa, wb) * kCompareScale));
    int H = std::max(1, (int)(std::max(ha, hb) * kCompareScale));
    int CW = 2 * W + 78, CH = H + 70;
    // The pair's pictures must fit the pixel budget and the memory there is; a page that does not is
    // too large, not the end of the program.
    const wchar_t* tooLarge = T(L"หน้าใหญ่เกินกว่าจะเปรียบเทียบได้");
    if ((long long)W * H > kMaxComparePixels || !PixelsFit(CW, CH)) return fail(tooLarge);
    std::vector<uint8_t> grayA, grayB, cells, canvas;
    if (!Allocate(grayA, (size_t)W * H, 255) || !Allocate(grayB, (size_t)W * H, 255) ||
        !Allocate(cells, (size_t)((W + 5) / 6) * ((H + 5) / 6), 0))
      return fail(tooLarge);
    const bool alike = i < minCount && same(i);
    if ((i < countA && !RenderGray(a->pdf, i, wa, ha, grayA.data(), W, H)) ||
        (i < countB && !alike && !RenderGray(other, i, wb, hb, grayB.data(), W, H)))
      return fail(tooLarge);
    bool differs;
    if (alike) {
      grayB = grayA;
      differs = false;
    } else if (i < minCount) {
      differs = MarkCells(grayA.data(), grayB.data(), W, H, cells);
    } else {
      std::fill(cells.begin(), cells.end(), 1);
      differs = true;
    }
    if (!Allocate(canvas, (size_t)CW * CH * 3, 255)) return fail(tooLarge);
    DrawSide(canvas, W, H, kMargin, grayA.data(), i < countA, cells);
    DrawSide(canvas, W, H, W + 2 * kMargin, grayB.data(), i < countB, cells);
    std::vector<uint8_t> jpeg = JpegFromBits(canvas.data(), CW, CH, CW * 3, 3, CW, CH, 82);
    canvas = {};
    double pageW = CW / kCompareScale, pageH = CH / kCompareScale;
    FPDF_PAGE page = jpeg.empty() ? nullptr : FPDFPage_New(result, i, pageW, pageH);
    if (!page) return fail(T(L"เปรียบเทียบไม่สำเร็จ"));
    FPDF_PAGEOBJECT image = FPDFPageObj_NewImageObj(result);
    FPDF_FILEACCESS access{};
    access.m_FileLen = (unsigned long)jpeg.size();
    access.m_GetBlock = MemFileRead;
    access.m_Param = &jpeg;
    if (!image || !FPDFImageObj_LoadJpegFileInline(&page, 1, image, &access)) {
      if (image) FPDFPageObj_Destroy(image);
      FPDF_ClosePage(page);
      return fail(T(L"เปรียบเทียบไม่สำเร็จ"));
    }
    FPDFImageObj_SetMatrix(image, pageW, 0, 0, pageH, 0, 0);
    FPDFPage_InsertObject(page, image);

    App::textFont = labelFont;
    COLORREF ink = differs ? RGB(190, 30, 30) : RGB(60, 60, 60);
    auto label = [&](const std::wstring& name, int count) {
      return name + L"   " + (i < count ? T(L"หน้า ") + std::to_wstring(i + 1) : std::wstring(T(L"(ไม่มีหน้านี้)")));
    };
    AddLabel(page, label(leftName, countA), ink, kMargin, pageH);
    AddLabel(page, label(rightName, countB), ink, W + 2 * kMargin, pageH);
    App::textFont = saved;
    FPDFPage_GenerateContent(page);
    FPDF_ClosePage(page);
    if (differs) ++differing;
  }
  other.Release();
  box.reset();

  OpenNewDoc(result, T(L"เปรียบเทียบ ") + Stem(leftName) + L" - " + Stem(rightName));
  std::wstring summary;
  if (!differing) {
    summary = T(L"ไม่พบความแตกต่าง ทั้งสองไฟล์เหมือนกันทุกหน้า");
  } else {
    summary = T(L"พบความแตกต่างใน ") + std::to_wstring(differing) + T(L" จาก ") + std::to_wstring(maxCount) +
              T(L" หน้า") + L"\n" + T(L"ส่วนที่แตกต่างแรเงาด้วยสีแดง ด้านซ้ายคือเอกสารที่เปิดอยู่ ด้านขวาคือไฟล์ที่เลือก");
  }
  if (countA != countB)
    summary += L"\n" + std::wstring(T(L"จำนวนหน้าไม่เท่ากัน: ")) + std::to_wstring(countA) + L" / " + std::to_wstring(countB);
  if (g_quiet || !App::hwnd) App::toast = summary;
  else ui::MessageBoxThemed(App::hwnd, summary.c_str(), L"VarnelDesk", MB_OK | MB_ICONINFORMATION);
}
