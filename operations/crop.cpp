// The Crop pages command: sets each page's crop box from margins given as the page is displayed.
#include "operations/crop.h"
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>
#include <fpdf_transformpage.h>
#include "core/app.h"
#include "core/undo.h"
#include "core/wait_cursor.h"
#include "operations/leading_number.h"
#include "operations/operations.h"
#include "shell/view.h"
#include "ui/field_dialogs.h"
#include "ui/messages.h"
#include "ui/translations.h"

namespace {
// Dialog margins become points, are turned from displayed edges to page-space edges and taken off
// each page's visible box, which is written back as the crop box. Since that box already reflects
// an earlier crop, repeated crops add up: 20 mm twice removes 40 mm. Resetting ignores the margins
// and widens the page to its media box instead. The undo snapshot must come before the first box
// is changed.
constexpr double kMinSide = 36;  // points that must remain across and down

bool SameBox(const PageBox& a, const PageBox& b) {
  return std::fabs(a.l - b.l) < 0.01 && std::fabs(a.b - b.b) < 0.01 && std::fabs(a.r - b.r) < 0.01 &&
         std::fabs(a.t - b.t) < 0.01;
}
}  // namespace

// 72 points over 25.4 mm, so 20 mm gives about 56.69 points.
double MarginPt(const std::wstring& mm) { return std::max(LeadingNumber(mm), 0.0) * (72 / 25.4); }

bool CutBox(const PageBox& box, int rotation, double top, double bottom, double left, double right, PageBox& out) {
  double l = box.l, b = box.b, r = box.r, t = box.t;
  if (l > r) std::swap(l, r);
  if (b > t) std::swap(b, t);
  // Cuts at the left, bottom, right and top of the box in page space.
  double cl = left, cb = bottom, cr = right, ct = top;
  // With one quarter turn the page's left edge is displayed at the top, so a top margin of 50 on a
  // box from 0 to 595 moves its left side to 50.
  switch (rotation) {
    case 1: cl = top, cb = left, cr = bottom, ct = right; break;
    case 2: cl = right, cb = top, cr = left, ct = bottom; break;
    case 3: cl = bottom, cb = right, cr = top, ct = left; break;
    default: break;
  }
  // Exactly 36 points may remain: a width of 595 allows cuts of 559 in total. On failure out is
  // left unwritten.
  if ((r - l) - cl - cr < kMinSide || (t - b) - cb - ct < kMinSide) return false;
  out = {(float)(l + cl), (float)(b + cb), (float)(r - cr), (float)(t - ct)};
  return true;
}

bool VisibleBox(FPDF_PAGE page, PageBox& box) {
  FS_RECTF rc;
  if (!page || !FPDF_GetPageBoundingBox(page, &rc)) return false;
  box = {rc.left, std::min(rc.bottom, rc.top), rc.right, std::max(rc.bottom, rc.top)};
  return box.r > box.l && box.t > box.b;
}

bool RestoreBox(FPDF_PAGE page) {
  PageBox before;
  if (!VisibleBox(page, before)) return false;
  // The box getters read only the page's own dictionary; a crop box wider than any page leaves the
  // visible box equal to the media box, inherited or not.
  FPDFPage_SetCropBox(page, -1e7f, -1e7f, 1e7f, 1e7f);
  PageBox media, now;
  bool ok = VisibleBox(page, media);
  if (ok) {
    FPDFPage_SetCropBox(page, media.l, media.b, media.r, media.t);
    // Reading the box back shows whether the new crop box took effect; SameBox allows for float
    // rounding.
    ok = VisibleBox(page, now) && SameBox(now, media);
  }
  // A page that cannot be restored shows what it showed before.
  if (!ok) FPDFPage_SetCropBox(page, before.l, before.b, before.r, before.t);
  return ok;
}

CropValues& CropMemory() {
  static CropValues values;
  return values;
}

void CropPages() {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  CropValues& v = CropMemory();
  auto &mt = v.mt, &mb = v.mb, &ml = v.ml, &mr = v.mr;
  int &scope = v.scope, &reset = v.reset;
  // Quiet mode overwrites the remembered margins too, as these are references into CropMemory.
  if (g_quiet) mt = mb = ml = mr = L"20";
  std::vector<DlgField> fields = {
      {4, T(L"ระยะที่จะตัดออกจากแต่ละขอบ (มิลลิเมตร)")},
      {1, T(L"ด้านบน"), &mt},
      {1, T(L"ด้านล่าง"), &mb},
      {1, T(L"ด้านซ้าย"), &ml},
      {1, T(L"ด้านขวา"), &mr},
      {3, T(L"ใช้กับ"), nullptr, &scope, {T(L"หน้าปัจจุบัน"), T(L"ทุกหน้า")}},
      {2, T(L"คืนขนาดหน้าเดิม (ยกเลิกการครอบตัด)"), nullptr, &reset},
  };
  if (!FieldsDialog(T(L"ครอบตัดหน้า"), fields, nullptr, 480)) return;
  double top = MarginPt(mt), bottom = MarginPt(mb), left = MarginPt(ml), right = MarginPt(mr);
  // With no margin above zero there is nothing to cut, so no undo step is made and the document is
  // not marked dirty.
  if (!reset && top + bottom + left + right <= 0) return;

  WaitCursor wait;
  PushDocUndo();
  int first = a->curPage, last = a->curPage;
  if (scope == 1) first = 0, last = FPDF_GetPageCount(a->pdf.doc) - 1;
  int skipped = 0, unrestored = 0;
  for (int i = first; i <= last; ++i) {
    if (i < 0 || i >= (int)a->pdf.pages.size()) continue;
    FPDF_PAGE page = a->pdf.Page(i);
    if (!page) continue;
    if (reset) {
      if (!RestoreBox(page)) ++unrestored;
      continue;
    }
    // The 595 x 842 default is used only when the page's bounding box cannot be read.
    PageBox box{0, 0, 595, 842}, cut;
    VisibleBox(page, box);
    if (!CutBox(box, FPDFPage_GetRotation(page), top, bottom, left, right, cut)) {
      ++skipped;
      continue;
    }
    FPDFPage_SetCropBox(page, cut.l, cut.b, cut.r, cut.t);
  }
  DocChanged(true);
  SetDirty(true);
  // One run either resets or crops, so at most one of the two counters is above zero.
  if (unrestored) Toast(T(L"คืนขนาดหน้าเดิมแล้ว แต่บางหน้าคืนขนาดไม่ได้"));
  else if (skipped) Toast(T(L"ครอบตัดแล้ว บางหน้าถูกข้ามเพราะระยะขอบเกินขนาดหน้า"));
  else Toast(reset ? T(L"คืนขนาดหน้าเดิมแล้ว") : T(L"ครอบตัดหน้าแล้ว (กด Ctrl+Z เพื่อเลิกทำ)"));
}
