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

void Sep(HMENU m) { MAdd(m, 0, L"", false); }

// Shows the menu at the point; TrackMenu destroys it and runs the chosen command.
void Show(HMENU m, POINT pt) { TrackMenu(m, {pt.x, pt.y, pt.x, pt.y}, 0); }

void OrganizeMenu(POINT pt) {
  App* a = g_tab;
  int hit = OrgHit(pt);
  if (hit >= 0 && !a->selPages.count(hit)) {
    a->selPages = {hit};
    a->orgAnchor = hit;
    a->curPage = hit;
  }
  Layout();
  InvalidateRect(App::hwnd, nullptr, FALSE);
  UpdateWindow(App::hwnd);
  HMENU m = CreatePopupMenu();
  if (!a->selPages.empty()) {
    MAdd(m, 1047, T(L"หมุนขวา 90°"), false);
    MAdd(m, 1096, T(L"หมุนซ้าย 90°"), false);
    Sep(m);
    MAdd(m, 1049, T(L"ลบหน้าที่เลือก"), false);
    MAdd(m, 1050, T(L"ดึงหน้าที่เลือกออกมา…"), false);
    Sep(m);
    MAdd(m, 1052, T(L"ย้ายหน้าที่เลือกไปก่อนหน้า"), false);
    MAdd(m, 1053, T(L"ย้ายหน้าที่เลือกไปถัดไป"), false);
    Sep(m);
  }
  MAdd(m, 1051, T(L"แทรกไฟล์ตรงนี้…"), false);
  MAdd(m, 1027, T(L"เลือกทุกหน้า\tCtrl+A"), false);
  Show(m, pt);
}

void PageMenu(POINT pt) {
  App* a = g_tab;
  App::ctxPage = PageAt(pt);
  App::ctxPt = pt;
  HMENU m = CreatePopupMenu();
  if (App::fullscreen) {
    MAdd(m, 1007, T(L"หน้าก่อนหน้า"), false);
    MAdd(m, 1008, T(L"หน้าถัดไป"), false);
    Sep(m);
    MAdd(m, 1098, T(L"ออกจากโหมดเต็มจอ\tEsc"), false);
    Show(m, pt);
    return;
  }
  bool editable = !a->isSigned;
  if (a->selPage >= 0 && a->selStart >= 0 && a->selEnd >= 0 && a->selStart != a->selEnd) {
    MAdd(m, 1025, T(L"คัดลอกข้อความ\tCtrl+C"), false);
    if (editable) MAdd(m, 1102, T(L"ไฮไลต์ข้อความที่เลือก"), false);
    Sep(m);
  }
  if (editable && (a->selAdded >= 0 || (App::tool == Tool::Edit && a->boxSel))) {
    MAdd(m, 1103, T(L"ลบสิ่งที่เลือก\tDelete"), false);
    Sep(m);
  }
  if (editable && App::ctxPage >= 0) {
    MAdd(m, 1100, T(L"เพิ่มกระดาษโน้ตตรงนี้"), false);
    MAdd(m, 1101, T(L"เพิ่มข้อความตรงนี้"), false);
    MAdd(m, 1086, T(L"แก้ไขข้อความและรูปภาพ"), App::tool == Tool::Edit);
    Sep(m);
    if (CtxLink(nullptr)) MAdd(m, 1119, T(L"ลบลิงก์นี้"), false);
    MAdd(m, 1117, T(L"สร้างลิงก์ (ลากกำหนดพื้นที่)"), App::tool == Tool::Link);
    MAdd(m, 1109, T(L"ทำเครื่องหมายเพื่อปกปิด"), App::tool == Tool::Redact);
    if (!a->redactMarks.empty()) {
      MAdd(m, 1110, T(L"ดำเนินการปกปิด"), false);
      MAdd(m, 1118, T(L"ล้างเครื่องหมายปกปิด"), false);
    }
    Sep(m);
  }
  MAdd(m, 1009, T(L"ขยาย\tCtrl++"), false);
  MAdd(m, 1010, T(L"ย่อ\tCtrl+-"), false);
  MAdd(m, 1012, T(L"พอดีความกว้าง"), a->zoomMode == 0);
  MAdd(m, 1013, T(L"พอดีหน้า"), a->zoomMode == 1);
  Sep(m);
  if (editable) {
    MAdd(m, 1047, T(L"หมุนหน้านี้"), false);
    MAdd(m, 1095, T(L"จัดการหน้า"), false);
    Sep(m);
  }
  MAdd(m, 1022, T(L"ค้นหา…\tCtrl+F"), false);
  MAdd(m, 1003, T(L"พิมพ์…\tCtrl+P"), false);
  Sep(m);
  MAdd(m, 1098, T(L"โหมดเต็มจอ\tF11"), false);
  MAdd(m, 1099, T(L"คุณสมบัติเอกสาร…\tCtrl+D"), false);
  Show(m, pt);
}

void BookmarkMenu(POINT pt) {
  App* a = g_tab;
  std::vector<int> rows = BmRows();
  int header = App::rcSide.top + Dp(46);
  int r = pt.y >= header ? (pt.y - header + a->sideScroll) / Dp(30) : -1;
  App::bmSel = r >= 0 && r < (int)rows.size() ? rows[r] : -1;
  HMENU m = CreatePopupMenu();
  MAdd(m, 1114, T(L"เพิ่มบุ๊กมาร์กของหน้าปัจจุบัน"), false);
  if (App::bmSel >= 0) {
    MAdd(m, 1115, T(L"เปลี่ยนชื่อ…"), false);
    MAdd(m, 1116, T(L"ลบบุ๊กมาร์กนี้"), false);
  }
  Show(m, pt);
}

void ThumbnailMenu(POINT pt) {
  App* a = g_tab;
  int page = -1;
  for (int i = 0; i < (int)a->thumbY.size(); ++i) {
    int top = a->thumbY[i] + App::rcSide.top - a->sideScroll;
    if (top <= pt.y && pt.y <= top + a->thumbH[i] + Dp(20)) {
      page = i;
      break;
    }
  }
  if (page < 0) return;
  GoPage(page);
  if (g_quiet) return;
  int last = (int)a->thumbY.size() - 1;
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 1047, T(L"หมุนหน้า 90°"));
  AppendMenuW(m, MF_STRING | (page == 0 ? MF_GRAYED : 0), 1052, T(L"ย้ายขึ้น"));
  AppendMenuW(m, MF_STRING | (page == last ? MF_GRAYED : 0), 1053, T(L"ย้ายลง"));
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING, 1050, T(L"ดึงหน้านี้ออกมา…"));
  AppendMenuW(m, MF_STRING, 1051, T(L"แทรกไฟล์ต่อจากหน้านี้…"));
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING, 1049, T(L"ลบหน้า"));
  POINT screen = pt;
  ClientToScreen(App::hwnd, &screen);
  int id = TrackPopupMenu(m, TPM_RETURNCMD, screen.x, screen.y, 0, App::hwnd, nullptr);
  DestroyMenu(m);
  if (id) Command(id, page);
}
}  // namespace

void ContextMenu(POINT pt) {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  if (a->organize && PtInRect(&App::rcView, pt)) OrganizeMenu(pt);
  else if (PtInRect(&App::rcView, pt) && !PtInRect(&App::rcFloat, pt) && !App::te.on) PageMenu(pt);
  else if (PtInRect(&App::rcSide, pt) && App::sideMode == 1 && App::rcSide.right > App::rcSide.left) BookmarkMenu(pt);
  else if (PtInRect(&App::rcSide, pt) && App::sideMode == 0) ThumbnailMenu(pt);
}
