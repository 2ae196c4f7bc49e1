// Page numbers, header and footer, and watermark: each stamp is one path of glyph outlines added as an
// object of one group per run, so that one undo removes the run.
#include "operations/stamping.h"
#include <algorithm>
#include <vector>
#include <fpdf_edit.h>
#include <fpdf_transformpage.h>
#include "core/app.h"
#include "core/wait_cursor.h"
#include "editing/drawn_blocks.h"
#include "editing/editing.h"
#include "operations/leading_number.h"
#include "operations/operations.h"
#include "shell/view.h"
#include "ui/dialogs.h"
#include "ui/messages.h"
#include "ui/strings.h"
#include "ui/translations.h"

namespace {
const COLORREF kNumberInk = RGB(70, 70, 70), kHeaderInk = RGB(60, 60, 60), kWatermarkInk = RGB(150, 150, 150);

FPDF_PAGEOBJECT TextPath(const std::wstring& text, double size, COLORREF color, int alpha) {
  return MakeTextPath(text, size, color, 0, alpha, 0, 0, nullptr);
}

struct Bounds {
  float l = 0, b = 0, r = 0, t = 0;
};
// The fields start at 0, so an object that cannot be measured counts as an empty box at the
// origin.
Bounds BoundsOf(FPDF_PAGEOBJECT obj) {
  Bounds k;
  FPDFPageObj_GetBounds(obj, &k.l, &k.b, &k.r, &k.t);
  return k;
}

// Transforms add up on the object, each applied after the earlier ones, so the order of Move and
// Apply matters.
void Move(FPDF_PAGEOBJECT obj, double e, double f) { FPDFPageObj_Transform(obj, 1, 0, 0, 1, e, f); }
void Apply(FPDF_PAGEOBJECT obj, const Matrix6& m) { FPDFPageObj_Transform(obj, m[0], m[1], m[2], m[3], m[4], m[5]); }

// Takes a fresh number from the tab's counter; the run passes it with every object it adds.
int TakeGroup() { return g_tab->nextGroup++; }

// Where stamps go on a page: its displayed size, its visible box and its quarter turns.
struct Placement {
  double W = 595, H = 842;
  PageBox box{0, 0, 595, 842};
  int rotation = 0;
};
// Loads page i and reads its placement; false when the page does not load.
bool PlacementOf(int i, Placement& at) {
  // When the page does not load, the placement is left as it was and the caller skips the page.
  FPDF_PAGE page = g_tab->pdf.Page(i);
  if (!page) return false;
  g_tab->pdf.PageSize(i, at.W, at.H);
  VisibleBox(page, at.box);
  at.rotation = FPDFPage_GetRotation(page);
  return true;
}

// Drops every page bitmap once, marks the document changed, lays out and shows the toast.
void CloseRun(const wchar_t* toast) {
  ClearCache(-1);
  SetDirty(true);
  Layout();
  Repaint();
  Toast(toast);
}

// Local date as year-month-day, the same in either interface language.
std::wstring Today() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  wchar_t buf[32];
  swprintf(buf, 32, L"%04d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
  return buf;
}
}  // namespace

// Keeps the size between 5 and 72 points whatever was typed: 100 becomes 72 and 2 becomes 5.
double StampSize(const std::wstring& text) { return std::clamp(LeadingNumber(text), 5.0, 72.0); }

double StampMargin(const std::wstring& text) { return std::max(LeadingNumber(text), 0.0) * 72 / 25.4; }

// The file name goes in last, so a placeholder that happens to stand in it is not expanded.
// "<page>/<pages>" on page 2 of 9 gives "2/9".
std::wstring ExpandSlot(const std::wstring& text, int page, int pages, const std::wstring& date,
                        const std::wstring& file) {
  std::wstring t = ReplaceAll(text, L"<page>", std::to_wstring(page));
  t = ReplaceAll(t, L"<pages>", std::to_wstring(pages));
  t = ReplaceAll(t, L"<date>", date);
  return ReplaceAll(t, L"<file>", file);
}

// k counts header left, centre, right as 0 to 2 and the footer as 3 to 5. The result is the lower
// left corner of a w x h text, measured from the bottom left of the page as displayed. With W =
// 595 and w = 95, slot 4 gives x = 250 and y = m.
void SlotCorner(int k, double W, double H, double w, double h, double m, double& x, double& y) {
  int column = k % 3;
  x = column == 0 ? m : column == 1 ? (W - w) * 0.5 : W - m - w;
  y = k < 3 ? H - m - h : m;
}

// Takes a point of the displayed page into the page's own unrotated space and turns the text so
// that it reads upright. For one quarter turn and a box of 0, 0, 595, 842, the point x = 10, y =
// 22 lands at 573, 10, and the text runs up the page. The corners are sorted first, as a box may
// hold them swapped.
Matrix6 SlotMatrix(int rotation, const PageBox& box, double x, double y) {
  double L = std::min(box.l, box.r), R = std::max(box.l, box.r);
  double B = std::min(box.b, box.t), U = std::max(box.b, box.t);
  switch (rotation) {
    case 1: return {0, 1, -1, 0, R - y, B + x};
    case 2: return {-1, 0, 0, -1, R - x, U - y};
    case 3: return {0, -1, 1, 0, L + y, U - x};
    default: return {1, 0, 0, 1, L + x, B + y};
  }
}

// Shrinks the text to at most 80% of the page width, never enlarging it, then turns it by 45
// degrees (0.7071 is both sine and cosine). The offsets put the middle of the text box on the
// middle of the page. With W = 595 and tw = 952, k is 0.5 and s about 0.354.
Matrix6 WatermarkMatrix(double W, double H, double tw, double th) {
  double k = std::min(W * 0.8 / std::max(tw, 1.0), 1.0), s = k * 0.7071;
  return {s, s, -s, s, W * 0.5 - (tw - th) * s * 0.5, H * 0.5 - (tw + th) * s * 0.5};
}

void AddPageNumbers() {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  if (!g_quiet && ui::MessageBoxThemed(App::hwnd, T(L"ใส่เลขหน้าที่กึ่งกลางด้านล่างของทุกหน้าหรือไม่?"), L"VarnelDesk",
                                       MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  WaitCursor wait;
  int n = FPDF_GetPageCount(a->pdf.doc), group = TakeGroup();
  for (int i = 0; i < n; ++i) {
    Placement at;
    // A page that does not load goes without a number; the others keep theirs, since the number
    // comes from the page index.
    if (!PlacementOf(i, at)) continue;
    FPDF_PAGEOBJECT obj = TextPath(std::to_wstring(i + 1) + L" / " + std::to_wstring(n), 10, kNumberInk, 255);
    if (!obj) {
      Error(T(L"โหลดฟอนต์ไม่สำเร็จ"));
      return;
    }
    // Centred 22 points above the bottom of the page as displayed.
    Bounds k = BoundsOf(obj);
    // Glyph outlines need not start at the origin, and SlotMatrix expects the lower left corner
    // there; without this step the stamp would be off by that distance.
    Move(obj, -k.l, -k.b);
    Apply(obj, SlotMatrix(at.rotation, at.box, (at.W - (k.r - k.l)) * 0.5, 22));
    TagDrawnBlock({obj});
    AddObj(i, obj, group);
    a->pdf.Commit(i);
  }
  CloseRun(T(L"ใส่เลขหน้าแล้ว (กด Ctrl+Z เพื่อเลิกทำ)"));
}

// One set of values for the whole program, handed out by reference: the dialog edits it in place
// and the next call starts from it.
HeaderFooterValues& HeaderFooterMemory() {
  static HeaderFooterValues values;
  return values;
}

void AddHeaderFooter() {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  HeaderFooterValues& v = HeaderFooterMemory();
  auto &hl = v.hl, &hc = v.hc, &hr = v.hr, &fl = v.fl, &fc = v.fc, &fr = v.fr;
  int& scope = v.scope;
  if (g_quiet) hl = L"<file>", hr = L"<date>";
  std::vector<DlgField> fields = {
      {0, T(L"หัวกระดาษ")},
      {1, T(L"ซ้าย"), &hl},
      {1, T(L"กลาง"), &hc},
      {1, T(L"ขวา"), &hr},
      {0, T(L"ท้ายกระดาษ")},
      {1, T(L"ซ้าย"), &fl},
      {1, T(L"กลาง"), &fc},
      {1, T(L"ขวา"), &fr},
      {4, T(L"ใช้ <page> แทนเลขหน้า, <pages> แทนจำนวนหน้า, <date> แทนวันที่, <file> แทนชื่อไฟล์")},
      {1, T(L"ขนาดฟอนต์ (pt)"), &v.size},
      {1, T(L"ระยะห่างจากขอบหน้า (mm)"), &v.margin},
      {3, T(L"ใช้กับ"), nullptr, &scope, {T(L"ทุกหน้า"), T(L"ทุกหน้ายกเว้นหน้าแรก"), T(L"หน้าปัจจุบัน")}},
  };
  if (!FieldsDialog(T(L"หัวกระดาษและท้ายกระดาษ"), fields, nullptr, 480)) return;
  // The order must match the slot numbers of SlotCorner, which places slot k by its index.
  const std::wstring* slots[6] = {&hl, &hc, &hr, &fl, &fc, &fr};
  // Leaves before a group or undo number is taken, so an empty form changes nothing in the
  // document.
  if (std::all_of(slots, slots + 6, [](const std::wstring* s) { return s->empty(); })) return;

  WaitCursor wait;
  double sizePt = StampSize(v.size), m = StampMargin(v.margin);
  std::wstring date = Today();
  int n = FPDF_GetPageCount(a->pdf.doc), group = TakeGroup();
  // One undo number is held in curSeq for the whole run and set back to 0 after the loop. A return
  // added in between would leave it set for later edits.
  a->curSeq = ++a->undoSeq;
  // Scope 1 starts at the second page and scope 2 narrows the loop to the current one. <page>
  // still shows the position in the document, so the second page reads 2 even when the first is
  // skipped.
  int first = scope == 1 ? 1 : 0, last = n - 1;
  if (scope == 2) first = last = a->curPage;
  for (int i = first; i <= last; ++i) {
    Placement at;
    if (!PlacementOf(i, at)) continue;
    // Up to six stamps share one Commit per page, and a page that got none is not committed.
    bool added = false;
    for (int k = 0; k < 6; ++k) {
      if (slots[k]->empty()) continue;
      FPDF_PAGEOBJECT obj = TextPath(ExpandSlot(*slots[k], i + 1, n, date, a->title), sizePt, kHeaderInk, 255);
      if (!obj) continue;
      Bounds b = BoundsOf(obj);
      double x, y;
      SlotCorner(k, at.W, at.H, b.r - b.l, b.t - b.b, m, x, y);
      Move(obj, -b.l, -b.b);
      Apply(obj, SlotMatrix(at.rotation, at.box, x, y));
      TagDrawnBlock({obj});
      AddObj(i, obj, group);
      added = true;
    }
    if (added) a->pdf.Commit(i);
  }
  a->curSeq = 0;
  CloseRun(T(L"ใส่หัวกระดาษและท้ายกระดาษแล้ว (กด Ctrl+Z เพื่อเลิกทำ)"));
}

void AddWatermark() {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  std::wstring text = L"CONFIDENTIAL";
  // No prompt may wait for an answer in an automation run: it takes the default text.
  if (!g_quiet && !ui::InputBox(App::hwnd, T(L"ใส่ลายน้ำ"), T(L"ข้อความลายน้ำ (วางแนวทแยงบนทุกหน้า)"), text, false, false))
    return;
  if (text.empty()) return;
  WaitCursor wait;
  int n = FPDF_GetPageCount(a->pdf.doc), group = TakeGroup();
  for (int i = 0; i < n; ++i) {
    Placement at;
    if (!PlacementOf(i, at)) continue;
    // Made at 60 points and shrunk afterwards by WatermarkMatrix if too wide; an alpha of 90 out
    // of 255 is about 35% opaque.
    FPDF_PAGEOBJECT obj = TextPath(text, 60, kWatermarkInk, 90);
    if (!obj) {
      Error(T(L"โหลดฟอนต์ไม่สำเร็จ"));
      return;
    }
    // Centred and rising to the right on the page as displayed.
    Bounds b = BoundsOf(obj);
    Move(obj, -b.l, -b.b);
    // The watermark is first laid out on the page as displayed, then the whole layout is carried
    // into page space. Swapping the two would misplace it on rotated pages.
    Apply(obj, WatermarkMatrix(at.W, at.H, b.r - b.l, b.t - b.b));
    Apply(obj, SlotMatrix(at.rotation, at.box, 0, 0));
    TagDrawnBlock({obj});
    AddObj(i, obj, group);
    a->pdf.Commit(i);
  }
  CloseRun(T(L"ใส่ลายน้ำแล้ว (กด Ctrl+Z เพื่อเลิกทำ)"));
}
