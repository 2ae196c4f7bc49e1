// Context menus of the main window: organise grid, page view, bookmarks panel and thumbnails.
#include "shell/context_menu.h"
#include "core/app.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "shell/bookmarks.h"
#include "shell/commands.h"
#include "ui/menus.h"
#include "shell/view.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
using ui::Dp;

// Builds and shows the right-click menus of the main window. ContextMenu picks the menu from the
// region under the point and passes the point on to a builder. Menu entries carry only a command
// id, so the builders first record what was clicked, in the grid selection, App::ctxPage and
// App::ctxPt, or App::bmSel. The thumbnails menu instead jumps to the page and passes its number
// to Command.
void Sep(HMENU m) { MAdd(m, 0, L"", false); }

// Shows the menu at the point; TrackMenu destroys it and runs the chosen command.
void Show(HMENU m, POINT pt) { TrackMenu(m, {pt.x, pt.y, pt.x, pt.y}, 0); }

void OrganizeMenu(POINT pt) {
  App* a = g_tab;
  int hit = OrgHit(pt);
  // A right-click on an unselected page makes it the only selected one. On a page already selected
  // the whole selection stays, so the menu acts on all of it, and a click beside the pages changes
  // nothing.
  if (hit >= 0 && !a->selPages.count(hit)) {
    a->selPages = {hit};
    a->orgAnchor = hit;
    a->curPage = hit;
  }
  Layout();
  InvalidateRect(App::hwnd, nullptr, FALSE);
  // UpdateWindow paints at once, so the new selection is on screen before the menu comes up.
  UpdateWindow(App::hwnd);
  HMENU m = CreatePopupMenu();
  if (!a->selPages.empty()) {
    MAdd(m, CmdRotatePage, T(L"หมุนขวา 90°"), false);
    MAdd(m, CmdRotateLeft, T(L"หมุนซ้าย 90°"), false);
    Sep(m);
    MAdd(m, CmdDeletePage, T(L"ลบหน้าที่เลือก"), false);
    MAdd(m, CmdExtractPage, T(L"ดึงหน้าที่เลือกออกมา…"), false);
    Sep(m);
    MAdd(m, CmdMovePageUp, T(L"ย้ายหน้าที่เลือกไปก่อนหน้า"), false);
    MAdd(m, CmdMovePageDown, T(L"ย้ายหน้าที่เลือกไปถัดไป"), false);
    Sep(m);
  }
  MAdd(m, CmdInsertFiles, T(L"แทรกไฟล์ตรงนี้…"), false);
  MAdd(m, CmdSelectAllPages, T(L"เลือกทุกหน้า\tCtrl+A"), false);
  Show(m, pt);
}

void PageMenu(POINT pt) {
  App* a = g_tab;
  App::ctxPage = PageAt(pt);
  App::ctxPt = pt;
  HMENU m = CreatePopupMenu();
  if (App::fullscreen) {
    MAdd(m, CmdPrevPage, T(L"หน้าก่อนหน้า"), false);
    MAdd(m, CmdNextPage, T(L"หน้าถัดไป"), false);
    Sep(m);
    MAdd(m, CmdFullscreen, T(L"ออกจากโหมดเต็มจอ\tEsc"), false);
    Show(m, pt);
    return;
  }
  bool editable = !a->ReadOnly();
  // Equal start and end mean an empty selection. Copying is offered for read-only documents too,
  // highlighting is not.
  if (a->selPage >= 0 && a->selStart >= 0 && a->selEnd >= 0 && a->selStart != a->selEnd) {
    MAdd(m, CmdCopy, T(L"คัดลอกข้อความ\tCtrl+C"), false);
    if (editable) MAdd(m, CmdHighlightSelection, T(L"ไฮไลต์ข้อความที่เลือก"), false);
    Sep(m);
  }
  if (editable && (a->selAdded >= 0 || (App::tool == Tool::Edit && a->boxSel))) {
    MAdd(m, CmdDeleteSelected, T(L"ลบสิ่งที่เลือก\tDelete"), false);
    Sep(m);
  }
  if (editable && App::ctxPage >= 0) {
    MAdd(m, CmdNoteHere, T(L"เพิ่มกระดาษโน้ตตรงนี้"), false);
    MAdd(m, CmdTextHere, T(L"เพิ่มข้อความตรงนี้"), false);
    MAdd(m, CmdEditTool, T(L"แก้ไขข้อความและรูปภาพ"), App::tool == Tool::Edit);
    Sep(m);
    if (CtxLink(nullptr)) MAdd(m, CmdRemoveLink, T(L"ลบลิงก์นี้"), false);
    MAdd(m, CmdLinkTool, T(L"สร้างลิงก์ (ลากกำหนดพื้นที่)"), App::tool == Tool::Link);
    MAdd(m, CmdRedactTool, T(L"ทำเครื่องหมายเพื่อปกปิด"), App::tool == Tool::Redact);
    if (!a->redactMarks.empty()) {
      MAdd(m, CmdApplyRedactions, T(L"ดำเนินการปกปิด"), false);
      MAdd(m, CmdClearRedactions, T(L"ล้างเครื่องหมายปกปิด"), false);
    }
    Sep(m);
  }
  MAdd(m, CmdZoomIn, T(L"ขยาย\tCtrl++"), false);
  MAdd(m, CmdZoomOut, T(L"ย่อ\tCtrl+-"), false);
  MAdd(m, CmdFitWidth, T(L"พอดีความกว้าง"), a->zoomMode == 0);
  MAdd(m, CmdFitPage, T(L"พอดีหน้า"), a->zoomMode == 1);
  Sep(m);
  if (editable) {
    MAdd(m, CmdRotatePage, T(L"หมุนหน้านี้"), false);
    MAdd(m, CmdOrganize, T(L"จัดการหน้า"), false);
    Sep(m);
  }
  MAdd(m, CmdFind, T(L"ค้นหา…\tCtrl+F"), false);
  MAdd(m, CmdPrint, T(L"พิมพ์…\tCtrl+P"), false);
  Sep(m);
  MAdd(m, CmdFullscreen, T(L"โหมดเต็มจอ\tF11"), false);
  MAdd(m, CmdProperties, T(L"คุณสมบัติเอกสาร…\tCtrl+D"), false);
  Show(m, pt);
}

void BookmarkMenu(POINT pt) {
  App* a = g_tab;
  std::vector<int> rows = BmRows();
  int header = App::rcSide.top + Dp(46);
  // Rows are Dp(30) high, so 75 units below the header with no scrolling is row 2. The test
  // against the header is needed because integer division rounds toward zero: a point 10 units
  // above it would otherwise count as row 0.
  int r = pt.y >= header ? (pt.y - header + a->sideScroll) / Dp(30) : -1;
  App::bmSel = r >= 0 && r < (int)rows.size() ? rows[r] : -1;
  HMENU m = CreatePopupMenu();
  MAdd(m, CmdAddBookmark, T(L"เพิ่มบุ๊กมาร์กของหน้าปัจจุบัน"), false);
  if (App::bmSel >= 0) {
    MAdd(m, CmdRenameBookmark, T(L"เปลี่ยนชื่อ…"), false);
    MAdd(m, CmdDeleteBookmark, T(L"ลบบุ๊กมาร์กนี้"), false);
  }
  Show(m, pt);
}

void ThumbnailMenu(POINT pt) {
  App* a = g_tab;
  int page = -1;
  for (int i = 0; i < (int)a->thumbY.size(); ++i) {
    // thumbY holds positions in the scrolled content; adding the panel top and taking off the
    // scroll gives client coordinates.
    int top = a->thumbY[i] + App::rcSide.top - a->sideScroll;
    if (top <= pt.y && pt.y <= top + a->thumbH[i] + Dp(20)) {
      page = i;
      break;
    }
  }
  if (page < 0) return;
  GoPage(page);
  // With g_quiet set only the page jump happens, and no menu opens to wait for input.
  if (g_quiet) return;
  int last = (int)a->thumbY.size() - 1;
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, CmdRotatePage, T(L"หมุนหน้า 90°"));
  AppendMenuW(m, MF_STRING | (page == 0 ? MF_GRAYED : 0), CmdMovePageUp, T(L"ย้ายขึ้น"));
  AppendMenuW(m, MF_STRING | (page == last ? MF_GRAYED : 0), CmdMovePageDown, T(L"ย้ายลง"));
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING, CmdExtractPage, T(L"ดึงหน้านี้ออกมา…"));
  AppendMenuW(m, MF_STRING, CmdInsertFiles, T(L"แทรกไฟล์ต่อจากหน้านี้…"));
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING, CmdDeletePage, T(L"ลบหน้า"));
  POINT screen = pt;
  ClientToScreen(App::hwnd, &screen);
  // TPM_RETURNCMD hands back the chosen id instead of posting WM_COMMAND, so the menu can be
  // destroyed before the command runs and the page can go along with it. Zero means the menu was
  // dismissed.
  int id = TrackPopupMenu(m, TPM_RETURNCMD, screen.x, screen.y, 0, App::hwnd, nullptr);
  DestroyMenu(m);
  if (id) Command(id, page);
}
}  // namespace

void ContextMenu(POINT pt) {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  // The organise test comes first, so the page menu cannot open over the grid. Outside organise
  // mode, a click on the floating strip or while the in-place editor is open gets no page menu.
  if (a->organize && PtInRect(&App::rcView, pt)) OrganizeMenu(pt);
  else if (PtInRect(&App::rcView, pt) && !PtInRect(&App::rcFloat, pt) && !App::te.on) PageMenu(pt);
  else if (PtInRect(&App::rcSide, pt) && App::sideMode == 1 && App::rcSide.right > App::rcSide.left) BookmarkMenu(pt);
  else if (PtInRect(&App::rcSide, pt) && App::sideMode == 0) ThumbnailMenu(pt);
}
