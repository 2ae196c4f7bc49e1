// The print dialog: window class "VarnelPrint", its 37 controls, the preview and the modal loop.
#include "core/busy.h"
#include "operations/operations.h"
#include "operations/print_dialog.h"
#include <commctrl.h>
#include <winspool.h>
#include <algorithm>
#include <cstdio>
#include "core/app.h"
#include "core/wait_cursor.h"
#include "operations/print_output.h"
#include "shell/settings.h"
#include "ui/messages.h"
#include "ui/modal.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
// Runs the modal print dialog. Print lists the printers, loads the chosen one into a PrintJob on
// its own stack, builds the window over that job and pumps messages until job.done is set. The
// window reaches the job through GWLP_USERDATA, so it must be destroyed before Print returns.
// Changes in the controls end in PrintCollect, which copies the controls into the job, rebuilds
// the sheets and marks the preview stale; the next WM_PAINT then renders the sheet again. The job
// goes to RunPrint only when the print button set job.accepted.
const wchar_t* const kClass = L"VarnelPrint";

PrintJob* JobOf(HWND w) { return reinterpret_cast<PrintJob*>(GetWindowLongPtrW(w, GWLP_USERDATA)); }

// Creates one control at 96-dpi coordinates in the dialog's theme.
HWND Control(HWND dlg, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id,
             HFONT font) {
  bool isStatic = wcscmp(cls, L"STATIC") == 0, isButton = wcscmp(cls, L"BUTTON") == 0;
  // Low labels get more height around the same row: one asked for at y 14 with height 18 is made
  // at y 13 with height 22.
  if (isStatic && h <= 18) {
    h = 22;
    y -= 1;
  }
  bool primary = false;
  if (isButton) {
    DWORD type = style & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
      primary = type == BS_DEFPUSHBUTTON;
      // BS_OWNERDRAW is itself a button type, so the old type bits have to go first. WS_TABSTOP
      // survives the mask, and the button is then painted through WM_DRAWITEM.
      style = ((style & ~(DWORD)BS_TYPEMASK) & 0x003FFFFF) | BS_OWNERDRAW;
    }
  }
  style |= WS_CHILD | WS_VISIBLE;
  if (wcscmp(cls, L"EDIT") == 0) style |= WS_BORDER;
  HWND c = CreateWindowExW(0, cls, text, style, ui::Dp(x), ui::Dp(y), ui::Dp(w), ui::Dp(h), dlg,
                           (HMENU)(INT_PTR)id, GetModuleHandleW(nullptr), nullptr);
  if (!c) return nullptr;
  SendMessageW(c, WM_SETFONT, (WPARAM)(font ? font : ui::g_font), TRUE);
  // The default button lost its type to BS_OWNERDRAW above, so a window property carries that fact
  // instead.
  if (primary) SetPropW(c, L"VarnelPrimary", (HANDLE)1);
  // The control's original procedure is kept in the property. Replacing it a second time would
  // store ThemedComboProc as its own predecessor.
  if (wcscmp(cls, L"COMBOBOX") == 0 && !GetPropW(c, L"VarnelOldProc"))
    SetPropW(c, L"VarnelOldProc",
             (HANDLE)SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ui::ThemedComboProc)));
  return c;
}

// `translate` is false for entries shown as they stand, such as the pages-per-sheet numbers.
void AddItems(HWND box, std::initializer_list<const wchar_t*> items, bool translate, int sel) {
  for (const wchar_t* s : items) SendMessageW(box, CB_ADDSTRING, 0, (LPARAM)(translate ? T(s) : s));
  SendMessageW(box, CB_SETCURSEL, sel, 0);
}

// CB_GETCURSEL gives -1 when nothing is selected; that counts as the first entry, so the result
// can be used as an index.
int Sel(HWND box) {
  LRESULT s = SendMessageW(box, CB_GETCURSEL, 0, 0);
  return s < 0 ? 0 : (int)s;
}

bool Ticked(HWND b) { return SendMessageW(b, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// An empty field gives 0, so callers have to clamp the result to their own range.
int Number(HWND edit) {
  wchar_t buf[16] = {};
  GetWindowTextW(edit, buf, 16);
  return _wtoi(buf);
}

COLORREF Pick(COLORREF dark, COLORREF light) { return ui::g_dark ? dark : light; }

// A solid brush kept until its colour changes.
HBRUSH CachedBrush(HBRUSH& brush, COLORREF& color, COLORREF want) {
  // A brush returned for a WM_CTLCOLOR message must outlive that message and is not freed by
  // Windows, hence one kept brush per use. The null test matters because the stored colour starts
  // at 0, which is also a valid colour.
  if (!brush || color != want) {
    if (brush) DeleteObject(brush);
    brush = CreateSolidBrush(want);
    color = want;
  }
  return brush;
}

void FillColor(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Renders the previewed sheet at s pixels per inch into the job's cached bitmap.
void RenderPreview(PrintJob& job, HDC dc, int w, int h, double s) {
  // GDI cannot delete a bitmap that is still selected into a DC; this method and PaintPreview both
  // select the old object back before they finish.
  if (job.previewBmp) DeleteObject(job.previewBmp);
  job.previewBmp = CreateCompatibleBitmap(dc, w, h);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, job.previewBmp);
  RECT all{0, 0, w, h};
  FillRect(mem, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
  SetStretchBltMode(mem, HALFTONE);
  // GDI requires the brush origin to be set again after switching to HALFTONE.
  SetBrushOrgEx(mem, 0, 0, nullptr);
  for (const PrintCell& c : SheetCells(job, job.previewSheet)) {
    // Cell positions and sizes are in inches. A cell 8.5 wide at 60 pixels per inch becomes 510
    // pixels, and a tiny one still gets 1.
    int cw = std::max(1, (int)(c.w * s)), ch = std::max(1, (int)(c.h * s));
    RECT t{(int)(c.x * s), (int)(c.y * s), 0, 0};
    t.right = t.left + cw;
    t.bottom = t.top + ch;
    // A cell far larger than the sheet is rendered smaller and stretched.
    SIZE r = RasterSize(1.0, cw, ch, kRasterBudget);
    std::vector<uint8_t> px = RenderForPrint(c.page, r.cx, r.cy, job.annots, job.gray, false);
    // A page that yields no pixels leaves its cell white, and the other cells are still drawn.
    if (!px.empty()) {
      BITMAPINFO bi{};
      // The negative height marks the rows as running from top to bottom.
      bi.bmiHeader = {sizeof(BITMAPINFOHEADER), r.cx, -r.cy, 1, 32, BI_RGB};
      // Pixels of the exact cell size are copied one to one; only a reduced raster is stretched.
      if (r.cx == cw && r.cy == ch)
        SetDIBitsToDevice(mem, t.left, t.top, cw, ch, 0, 0, 0, ch, px.data(), &bi, DIB_RGB_COLORS);
      else
        StretchDIBits(mem, t.left, t.top, cw, ch, 0, 0, r.cx, r.cy, px.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    }
    if (job.border) FrameRect(mem, &t, (HBRUSH)GetStockObject(BLACK_BRUSH));
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  // PaintPreview compares this size with the one it needs, to decide whether the bitmap can be
  // used again.
  job.previewW = w;
  job.previewH = h;
  job.previewValid = true;
}

// Scales the sheet to the tighter of the two directions and centres it. At 96 dpi the area is 572
// x 618, less 32 each way; paper of 8 x 10 inches gives min(540 / 8, 586 / 10) = 58.6 pixels per
// inch and a sheet 468 pixels wide.
void PaintPreview(PrintJob& job, HDC dc) {
  const RECT& pr = job.previewRect;
  FillColor(dc, pr, Pick(RGB(28, 29, 32), RGB(232, 234, 238)));
  // Without sheets there is nothing to index; otherwise PrintCollect has already brought
  // previewSheet into range.
  if (job.sheets.empty()) return;
  const auto& g = job.geom[SheetOrient(job, job.sheets[job.previewSheet])];
  int pad = ui::Dp(32);
  double s = std::min((pr.right - pr.left - pad) / g[kPaperW], (pr.bottom - pr.top - pad) / g[kPaperH]);
  int w = std::max(1, (int)(g[kPaperW] * s)), h = std::max(1, (int)(g[kPaperH] * s));
  int x = pr.left + (pr.right - pr.left - w) / 2, y = pr.top + (pr.bottom - pr.top - h) / 2;
  int off = ui::Dp(3);
  // The shadow comes before the sheet, which then covers all but a strip along its right and
  // bottom edges.
  FillColor(dc, {x + off, y + off, x + off + w, y + off + h}, Pick(RGB(14, 14, 16), RGB(200, 204, 212)));
  // Rendering pages is the slow part, so a plain repaint, as when the window is uncovered, only
  // copies the kept bitmap.
  if (!job.previewValid || !job.previewBmp || job.previewW != w || job.previewH != h) RenderPreview(job, dc, w, h, s);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, job.previewBmp);
  BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  RECT frame{x, y, x + w, y + h};
  HBRUSH b = CreateSolidBrush(RGB(170, 175, 186));
  FrameRect(dc, &frame, b);
  DeleteObject(b);
}

// Opens the driver's own settings box on the job's DEVMODE, which serves as both input and output.
// What follows runs whichever button closed that box.
void ShowProperties(PrintJob& job) {
  if (job.devmode.empty()) return;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<wchar_t*>(job.printer.c_str()), &printer, nullptr)) return;
  auto* dm = reinterpret_cast<DEVMODEW*>(job.devmode.data());
  DocumentPropertiesW(job.dlg, printer, const_cast<wchar_t*>(job.printer.c_str()), dm, dm,
                      DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  ClosePrinter(printer);
  // The user may have changed the paper in the driver's box, so the list is brought in line.
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the paper branch of OnCommand does not run. A paper
  // that is not listed leaves the selection as it was.
  for (size_t i = 0; i < job.paperIds.size(); ++i)
    if (job.paperIds[i] == (WORD)dm->dmPaperSize) {
      job.paperSel = (int)i;
      SendMessageW(job.hPaperBox, CB_SETCURSEL, i, 0);
    }
  ReadPaper(job);
  PrintCollect(job);
}

// Ids 1 and 2 equal IDOK and IDCANCEL, the ids IsDialogMessageW uses for its keyboard commands, so
// these cases can run without a click.
void OnCommand(PrintJob& job, int id, int code) {
  switch (id) {
    case 2: job.done = true; return;
    case 1:
      // The controls are read once more so that the job matches what is shown; with no sheets the
      // dialog stays open.
      PrintCollect(job);
      if (!job.sheets.empty()) {
        job.accepted = true;
        job.done = true;
      }
      return;
    case 201:
    case 202:
      // This may step one past either end: going back from sheet 0 gives -1, which PrintCollect
      // clamps to 0.
      job.previewSheet += id == 201 ? -1 : 1;
      PrintCollect(job);
      return;
    case 203: ShowProperties(job); return;
  }
  if (id == 101 && code == CBN_SELCHANGE) {
    LRESULT s = SendMessageW(job.hPrinterBox, CB_GETCURSEL, 0, 0);
    // With no valid selection the job keeps its present printer.
    if (s >= 0 && s < (LRESULT)job.printers.size()) job.printer = job.printers[s];
    {
      WaitCursor wait;
      // The printer is loaded first because PrintFillPapers lists the paper names held in the job.
      LoadPrinter(job);
      PrintFillPapers(job);
    }
    PrintCollect(job);
  } else if (id == 112 && code == CBN_SELCHANGE) {
    job.paperSel = (int)SendMessageW(job.hPaperBox, CB_GETCURSEL, 0, 0);
    {
      WaitCursor wait;
      ApplyDevmode(job);
      ReadPaper(job);
    }
    PrintCollect(job);
  } else if (id == 107 && code == EN_CHANGE) {
    // Typing a range selects the range option. BM_SETCHECK does not clear the other radio buttons,
    // and PrintCollect tests the current-page button first, so a tick left there would override
    // the range.
    SendMessageW(job.hRangeOpt, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(job.hAllPages, BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(job.hCurPage, BM_SETCHECK, BST_UNCHECKED, 0);
    PrintCollect(job);
  } else if (code == 0 || code == 1 || (code == EN_CHANGE && (id == 102 || id == 117))) {
    // Code 0 is BN_CLICKED and 1 is CBN_SELCHANGE, so ticks and list choices arrive here. The
    // copies and scale fields add EN_CHANGE; other notifications, such as focus changes, are
    // ignored.
    PrintCollect(job);
  }
}

// Builds the dialog's window and its controls over the job; null when the window cannot be made.
HWND CreatePrintWindow(PrintJob& job) {
  static bool reg = false;
  if (!reg) {
    // No background brush is set, because PrintProc fills the background itself in the theme's
    // colour. A failed registration leaves `reg` false, so the next call tries again.
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = PrintProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    reg = RegisterClassExW(&wc) != 0;
  }
  const DWORD style = WS_POPUPWINDOW | WS_DLGFRAME | WS_CLIPCHILDREN;
  RECT r{0, 0, ui::Dp(980), ui::Dp(700)};
  // 980 x 700 is the client area that the control coordinates below refer to; the frame is added
  // around it.
  AdjustWindowRect(&r, WS_POPUPWINDOW | WS_DLGFRAME, FALSE);
  int ww = r.right - r.left, wh = r.bottom - r.top;
  POINT at = ui::CenterOn(App::hwnd, ww, wh);
  HWND dlg = CreateWindowExW(WS_EX_DLGMODALFRAME, kClass, T(L"พิมพ์"), style, at.x, at.y, ww, wh, App::hwnd, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  if (!dlg) return nullptr;
  // This has to come before the controls are made, since PrintProc handles their messages only
  // once it can find the job.
  SetWindowLongPtrW(dlg, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&job));
  ui::DarkTitle(dlg);
  job.dlg = dlg;

  HFONT bold = ui::g_fontBold ? ui::g_fontBold : ui::g_font;
  const DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, check = BS_AUTOCHECKBOX | WS_TABSTOP;
  const DWORD push = BS_PUSHBUTTON | WS_TABSTOP, number = ES_CENTER | ES_NUMBER | WS_TABSTOP;
  auto C = [&](const wchar_t* cls, const wchar_t* text, DWORD st, int x, int y, int w, int h, int id,
               HFONT font = nullptr) { return Control(dlg, cls, text, st, x, y, w, h, id, font); };
  std::wstring current = std::wstring(T(L"หน้าปัจจุบัน")) + L" (" + std::to_wstring(g_tab->curPage + 1) + L")";

  C(L"STATIC", T(L"เครื่องพิมพ์"), 0, 22, 14, 340, 18, -1, bold);
  // For a drop-down list the height covers the opened list, hence 300 in a row of low controls.
  job.hPrinterBox = C(L"COMBOBOX", L"", list, 22, 35, 222, 300, 101);
  C(L"BUTTON", T(L"คุณสมบัติ…"), push, 252, 34, 110, 26, 203);
  C(L"STATIC", T(L"จำนวนชุด"), 0, 22, 74, 64, 18, -1);
  job.hCopies = C(L"EDIT", L"1", number, 88, 70, 44, 24, 102);
  job.hCollate = C(L"BUTTON", T(L"เรียงชุด"), check, 144, 72, 90, 22, 110);
  job.hGray = C(L"BUTTON", T(L"ระดับสีเทา"), check, 234, 72, 130, 22, 111);
  C(L"STATIC", T(L"กระดาษ"), 0, 22, 109, 64, 18, -1);
  job.hPaperBox = C(L"COMBOBOX", L"", list, 88, 105, 274, 320, 112);
  C(L"STATIC", T(L"การพิมพ์สองด้าน"), 0, 22, 143, 64, 18, -1);
  job.hDuplexBox = C(L"COMBOBOX", L"", list, 88, 139, 274, 320, 113);
  C(L"STATIC", T(L"หน้าที่จะพิมพ์"), 0, 22, 177, 340, 18, -1, bold);
  // WS_GROUP opens the radio group; the two buttons after it carry no such flag and so belong to
  // the same group.
  job.hAllPages = C(L"BUTTON", T(L"ทุกหน้า"), BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 22, 199, 100, 22, 104);
  job.hCurPage = C(L"BUTTON", current.c_str(), BS_AUTORADIOBUTTON, 126, 199, 236, 22, 105);
  job.hRangeOpt = C(L"BUTTON", T(L"เฉพาะหน้า"), BS_AUTORADIOBUTTON, 22, 225, 100, 22, 106);
  job.hRange = C(L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, 126, 224, 236, 24, 107);
  C(L"STATIC", T(L"ตัวอย่าง: 1-5, 8, 11-13"), 0, 126, 251, 236, 18, -1);
  job.hSubsetBox = C(L"COMBOBOX", L"", list, 22, 273, 196, 320, 114);
  job.hReverse = C(L"BUTTON", T(L"เรียงย้อนกลับ"), check, 230, 275, 132, 22, 115);
  C(L"STATIC", T(L"การปรับขนาดและจัดการหน้า"), 0, 22, 311, 340, 18, -1, bold);
  job.hLayoutBox = C(L"COMBOBOX", L"", list, 22, 333, 340, 320, 116);
  job.hScaleBox = C(L"COMBOBOX", L"", list, 22, 367, 236, 320, 108);
  job.hPct = C(L"EDIT", L"100", number, 266, 367, 60, 24, 117);
  C(L"STATIC", L"%", 0, 332, 371, 20, 18, -1);
  C(L"STATIC", T(L"จำนวนหน้าต่อแผ่น"), 0, 22, 405, 104, 18, -1);
  job.hPerSheetBox = C(L"COMBOBOX", L"", list, 130, 401, 62, 320, 118);
  job.hBorder = C(L"BUTTON", T(L"พิมพ์เส้นขอบหน้า"), check, 206, 403, 156, 22, 119);
  C(L"STATIC", T(L"แนวกระดาษ"), 0, 22, 439, 80, 18, -1);
  job.hOrientBox = C(L"COMBOBOX", L"", list, 106, 435, 256, 320, 109);
  C(L"STATIC", T(L"เนื้อหา"), 0, 22, 473, 80, 18, -1);
  job.hContentBox = C(L"COMBOBOX", L"", list, 106, 469, 256, 320, 120);
  job.hSheetInfo = C(L"STATIC", L"", 0, 22, 505, 340, 18, -1);
  C(L"BUTTON", L"<", push, 386, 644, 40, 30, 201);
  job.hSideInfo = C(L"STATIC", L"", SS_CENTER | SS_CENTERIMAGE, 432, 644, 288, 30, -1);
  C(L"BUTTON", L">", push, 726, 644, 40, 30, 202);
  C(L"BUTTON", T(L"พิมพ์"), BS_DEFPUSHBUTTON | WS_TABSTOP, 780, 644, 86, 30, 1);
  C(L"BUTTON", T(L"ยกเลิก"), push, 872, 644, 86, 30, 2);

  for (size_t i = 0; i < job.printers.size(); ++i) {
    SendMessageW(job.hPrinterBox, CB_ADDSTRING, 0, (LPARAM)job.printers[i].c_str());
    if (job.printers[i] == job.printer) SendMessageW(job.hPrinterBox, CB_SETCURSEL, i, 0);
  }
  PrintFillPapers(job);
  // The order of entries in these lists is their meaning: PrintCollect stores the selected index,
  // and layout 1 is several pages per sheet, layout 2 the booklet, and scaleMode 3 the custom
  // percentage.
  AddItems(job.hDuplexBox, {L"พิมพ์ด้านเดียว", L"สองด้าน พลิกตามขอบยาว", L"สองด้าน พลิกตามขอบสั้น"}, true, 0);
  AddItems(job.hSubsetBox, {L"ทุกหน้าในช่วง", L"เฉพาะหน้าคี่", L"เฉพาะหน้าคู่"}, true, 0);
  AddItems(job.hLayoutBox, {L"หนึ่งหน้าต่อแผ่น", L"หลายหน้าต่อแผ่น", L"แบบเล่มหนังสือ"}, true, 0);
  // The custom percentage, index 3, is not preselected: a g_prScale of 3 is clamped to 2.
  AddItems(job.hScaleBox, {L"พอดีกับกระดาษ", L"ขนาดจริง", L"ย่อเฉพาะหน้าที่ใหญ่เกิน", L"กำหนดสเกลเอง"}, true,
           std::clamp(g_prScale, 0, 2));
  // Must stay in step with NUP in PrintCollect; index 1 starts the dialog at 4 pages per sheet.
  AddItems(job.hPerSheetBox, {L"2", L"4", L"6", L"9", L"16"}, false, 1);
  AddItems(job.hOrientBox, {L"อัตโนมัติ (ตามแต่ละหน้า)", L"แนวตั้ง", L"แนวนอน"}, true, 0);
  AddItems(job.hContentBox, {L"เอกสารและความคิดเห็น", L"เฉพาะเอกสาร"}, true, g_prAnnots ? 0 : 1);
  SendMessageW(job.hCollate, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(job.hAllPages, BM_SETCHECK, BST_CHECKED, 0);
  if (g_prGray) SendMessageW(job.hGray, BM_SETCHECK, BST_CHECKED, 0);
  job.previewRect = {ui::Dp(386), ui::Dp(14), ui::Dp(958), ui::Dp(632)};
  return dlg;
}
}  // namespace

// Later matches override earlier ones: the first printer, then the default, then the last used if
// `prLast` is set. With A, B and C listed, default B and last C, the result is C; were C no longer
// listed, it would be B. Names must match exactly, including case.
std::wstring ChoosePrinter(const std::vector<std::wstring>& printers, const std::wstring& def, bool prLast,
                           const std::wstring& last) {
  if (printers.empty()) return L"";
  auto listed = [&](const std::wstring& name) {
    return std::find(printers.begin(), printers.end(), name) != printers.end();
  };
  std::wstring chosen = printers[0];
  if (listed(def)) chosen = def;
  if (prLast && listed(last)) chosen = last;
  return chosen;
}

void PrintFillPapers(PrintJob& job) {
  SendMessageW(job.hPaperBox, CB_RESETCONTENT, 0, 0);
  for (const auto& name : job.paperNames) SendMessageW(job.hPaperBox, CB_ADDSTRING, 0, (LPARAM)name.c_str());
  // A negative paperSel leaves the list with nothing selected.
  if (job.paperSel >= 0) SendMessageW(job.hPaperBox, CB_SETCURSEL, job.paperSel, 0);
  EnableWindow(job.hPaperBox, !job.paperNames.empty());
}

// The order matters: the fields are read before BuildSheets uses the job, and previewSheet is
// clamped to the new sheet count before it serves as an index.
void PrintCollect(PrintJob& job) {
  static const int NUP[5] = {2, 4, 6, 9, 16};
  int count = g_tab->pdf.doc ? FPDF_GetPageCount(g_tab->pdf.doc) : 0;
  job.pages.clear();
  if (Ticked(job.hCurPage)) {
    job.pages.push_back(g_tab->curPage);
  } else if (Ticked(job.hRangeOpt)) {
    wchar_t buf[512] = {};
    GetWindowTextW(job.hRange, buf, 512);
    job.pages = ParsePages(buf, count);
  } else {
    for (int i = 0; i < count; ++i) job.pages.push_back(i);
  }
  job.copies = std::clamp(Number(job.hCopies), 1, 999);
  // Only the job's value is clamped, not the text in the field, so typing 150 can pass through 1,
  // taken as 5, and then 15.
  job.scalePct = std::clamp(Number(job.hPct), 5, 800);
  job.collate = Ticked(job.hCollate);
  job.gray = Ticked(job.hGray);
  job.reverse = Ticked(job.hReverse);
  job.border = Ticked(job.hBorder);
  job.duplex = Sel(job.hDuplexBox);
  job.subset = Sel(job.hSubsetBox);
  job.layout = Sel(job.hLayoutBox);
  job.scaleMode = Sel(job.hScaleBox);
  job.perSheet = NUP[std::min(Sel(job.hPerSheetBox), 4)];
  job.orientation = Sel(job.hOrientBox);
  job.annots = Sel(job.hContentBox) == 0;

  // Disabling a control does not reset it; the job still holds the value it shows.
  EnableWindow(job.hScaleBox, job.layout == 0);
  EnableWindow(job.hPct, job.layout == 0 && job.scaleMode == 3);
  EnableWindow(job.hPerSheetBox, job.layout == 1);
  EnableWindow(job.hBorder, job.layout != 0);
  EnableWindow(job.hDuplexBox, job.layout != 2);
  EnableWindow(job.hCollate, job.copies > 1);

  BuildSheets(job);
  int n = (int)job.sheets.size();
  job.previewSheet = n ? std::clamp(job.previewSheet, 0, n - 1) : 0;

  std::wstring papers = std::wstring(T(L"กระดาษที่ต้องใช้: ")) + std::to_wstring(PaperCount(job)) + T(L" แผ่น");
  if (TwoSided(job)) papers += std::wstring(L"  ") + T(L"(สองด้าน)");
  SetWindowTextW(job.hSheetInfo, papers.c_str());
  std::wstring side = T(L"ไม่มีหน้าที่จะพิมพ์");
  if (n) {
    const auto& g = job.geom[SheetOrient(job, job.sheets[job.previewSheet])];
    wchar_t size[64];
    // Paper sizes are held in inches: 8.5 x 11 is shown as 216 x 279 mm.
    swprintf(size, 64, L"   %.0f x %.0f mm", g[kPaperW] * 25.4, g[kPaperH] * 25.4);
    side = std::wstring(T(L"ด้าน ")) + std::to_wstring(job.previewSheet + 1) + L" / " + std::to_wstring(n) + size;
  }
  SetWindowTextW(job.hSideInfo, side.c_str());
  EnableWindow(GetDlgItem(job.dlg, 1), n > 0 && !job.printer.empty());
  // Clearing the flag forces a new render even at the same size. Only the preview area is
  // invalidated, and without an erase, because PaintPreview fills its own background.
  job.previewValid = false;
  InvalidateRect(job.dlg, &job.previewRect, FALSE);
}

LRESULT CALLBACK PrintProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Static, so the brushes are shared by later openings of the dialog.
  static HBRUSH fieldBrush = nullptr, dialogBrush = nullptr;
  static COLORREF fieldColor = 0, dialogColor = 0;
  PrintJob* job = JobOf(hwnd);
  // Messages sent while CreateWindowExW runs arrive before the job is attached.
  if (!job) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintPreview(*job, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      FillColor((HDC)wp, r, Pick(RGB(43, 45, 49), RGB(255, 255, 255)));
      // Nonzero tells Windows that the background is already erased.
      return 1;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (di->CtlType != ODT_BUTTON) break;
      ui::DrawModalButton(di);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMCUSTOMDRAW*>(lp);
      // Check boxes and radio buttons keep their native types and are themed through custom draw.
      // Only the header may be read until the code shows that the structure really is an
      // NMCUSTOMDRAW.
      if (nm->hdr.code != NM_CUSTOMDRAW) break;
      wchar_t cls[16] = {};
      GetClassNameW(nm->hdr.hwndFrom, cls, 16);
      LONG type = GetWindowLongW(nm->hdr.hwndFrom, GWL_STYLE) & BS_TYPEMASK;
      if (_wcsicmp(cls, L"BUTTON") != 0 || (type != BS_AUTOCHECKBOX && type != BS_AUTORADIOBUTTON)) break;
      if (nm->dwDrawStage != CDDS_PREPAINT) break;
      ui::DrawModalCheck(nm->hdr.hwndFrom, nm->hdc, nm->rc);
      // Keeps the button from painting itself over what was just drawn.
      return CDRF_SKIPDEFAULT;
    }
    case WM_COMMAND:
      // hSideInfo is the last control whose handle the job receives. Until it exists, a command
      // could make PrintCollect read controls that are not there yet.
      if (!job->hSideInfo) break;
      OnCommand(*job, LOWORD(wp), HIWORD(wp));
      return 0;
    // Only ends the loop; Print destroys the window itself, after enabling the main window.
    case WM_CLOSE: job->done = true; return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      COLORREF c = Pick(RGB(30, 31, 34), RGB(255, 255, 255));
      SetBkColor((HDC)wp, c);
      SetTextColor((HDC)wp, ui::TEXT);
      return (LRESULT)CachedBrush(fieldBrush, fieldColor, c);
    }
    // Disabled edit fields also send WM_CTLCOLORSTATIC, so they take the dialog's colour instead
    // of the field colour.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      SetBkMode((HDC)wp, TRANSPARENT);
      SetTextColor((HDC)wp, ui::TEXT);
      return (LRESULT)CachedBrush(dialogBrush, dialogColor, Pick(RGB(43, 45, 49), RGB(255, 255, 255)));
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void Print() {
  PrintJob job;
  DWORD needed = 0, returned = 0;
  // The first call has no buffer and only reports the size needed.
  EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &returned);
  if (needed) {
    std::vector<BYTE> buf(needed + 16, 0);
    if (EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, buf.data(), needed, &needed,
                      &returned)) {
      auto* info = reinterpret_cast<PRINTER_INFO_4W*>(buf.data());
      // The names point into `buf`, so they are copied into strings before it goes out of scope.
      for (DWORD i = 0; i < returned; ++i)
        if (info[i].pPrinterName) job.printers.push_back(info[i].pPrinterName);
    }
  }
  if (job.printers.empty()) {
    Error(T(L"ไม่พบเครื่องพิมพ์ในคอมพิวเตอร์นี้"));
    return;
  }
  // A scripted run has nobody to answer the dialog.
  if (g_quiet) return;
  wchar_t def[512] = {};
  DWORD defLen = 512;
  // Without a default printer the name is empty, and ChoosePrinter falls back to the others.
  if (!GetDefaultPrinterW(def, &defLen)) def[0] = 0;
  job.printer = ChoosePrinter(job.printers, def, g_prLast != 0, g_lastPrinter);
  {
    WaitCursor wait;
    // Needed before the window is built, since that fills the paper list from the job.
    LoadPrinter(job);
  }
  HWND dlg = CreatePrintWindow(job);
  if (!dlg) return;
  // Brings the enabled states, texts and sheets in line with the starting values before the window
  // is shown.
  PrintCollect(job);
  if (App::hwnd) EnableWindow(App::hwnd, FALSE);
  ShowWindow(dlg, SW_SHOWNORMAL);
  BusyScope busy;  // open requests wait until the dialog ends
  MSG m;
  while (!job.done) {
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got == 0) {
      // GetMessageW took WM_QUIT off the queue; it is posted again so that the application's own
      // loop ends too. `accepted` is still false, so nothing is printed.
      PostQuitMessage((int)m.wParam);
      break;
    }
    if (got == -1) break;
    // Leaving the loop here counts as cancelling, since `accepted` stays false.
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) break;
    if (IsDialogMessageW(dlg, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  if (App::hwnd) {
    // The main window is enabled before the dialog is destroyed; otherwise Windows could activate
    // another application's window.
    EnableWindow(App::hwnd, TRUE);
    SetForegroundWindow(App::hwnd);
  }
  DestroyWindow(dlg);
  // RenderPreview leaves its last bitmap in the job, and it is released here on both the accepted
  // and the cancelled path.
  if (job.previewBmp) DeleteObject(job.previewBmp);
  job.previewBmp = nullptr;
  if (!job.accepted) return;
  // The printer is remembered only for an accepted dialog, and before printing, so a failed print
  // keeps the choice.
  g_lastPrinter = job.printer;
  PutSettingStr(L"LastPrinter", job.printer);
  // `busy` lives until Print returns, so it covers the printing as well.
  if (RunPrint(job, nullptr)) {
    Toast(T(L"ส่งไปยังเครื่องพิมพ์แล้ว"));
  } else {
    Error(std::wstring(T(L"พิมพ์ไม่สำเร็จ ตรวจสอบเครื่องพิมพ์แล้วลองอีกครั้ง")) + L"\n\n" + g_printErr);
  }
}
