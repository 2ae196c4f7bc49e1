// The main menu and the view menu, built fresh from the current state each time they open.
#include "shell/menus.h"
#include <string>
#include "core/app.h"
#include "shell/commands_internal.h"
#include "shell/paths.h"
#include "shell/registration.h"
#include "shell/settings.h"
#include "ui/command_ids.h"
#include "ui/menus.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
void Separator(HMENU m) { MAdd(m, 0, L"", false); }

// The text after \t in a label is only drawn. The key press itself reaches OnKey through
// WM_KEYDOWN, so changing a shortcut here does not change which key works.
HMENU FileMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, CmdOpen, T(L"เปิด…\tCtrl+O"), false);
  MAdd(m, CmdNewWindow, T(L"หน้าต่างใหม่\tCtrl+N"), false);
  MAdd(m, CmdCloseCurrentTab, T(L"ปิดแท็บ\tCtrl+W"), false);
  Separator(m);
  // With no recent files both the submenu and its separator are left out; otherwise two separators
  // would stand next to each other.
  if (!g_recent.empty()) {
    HMENU recent = CreatePopupMenu();
    // The command id carries the index: the third file, i = 2, gets CmdRecentFirst + 2. The ids
    // that follow CmdRecentFirst must therefore stay free for as many entries as g_recent can
    // hold.
    for (size_t i = 0; i < g_recent.size(); ++i)
      MAdd(recent, CmdRecentFirst + (int)i, BaseName(g_recent[i]).c_str(), false);
    MSub(m, recent, T(L"ไฟล์ล่าสุด"), "open");
    Separator(m);
  }
  MAdd(m, CmdSave, T(L"บันทึก\tCtrl+S"), false);
  MAdd(m, CmdSaveAs, T(L"บันทึกเป็น…\tCtrl+Shift+S"), false);
  Separator(m);
  MAdd(m, CmdFromImages, T(L"สร้าง PDF จากรูปภาพ…"), false);
  MAdd(m, CmdFromOffice, T(L"สร้าง PDF จากไฟล์ Office…"), false);
  MAdd(m, CmdCombine, T(L"รวมไฟล์เป็น PDF เดียว…"), false);
  Separator(m);
  MAdd(m, CmdPrint, T(L"พิมพ์…\tCtrl+P"), false);
  MAdd(m, CmdProperties, T(L"คุณสมบัติเอกสาร…\tCtrl+D"), false);
  return m;
}

HMENU EditMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, CmdUndo, T(L"เลิกทำ\tCtrl+Z"), false);
  MAdd(m, CmdCopy, T(L"คัดลอกข้อความ\tCtrl+C"), false);
  Separator(m);
  MAdd(m, CmdFind, T(L"ค้นหา…\tCtrl+F"), false);
  Separator(m);
  MAdd(m, CmdAddTextTool, T(L"เพิ่มข้อความ"), false);
  MAdd(m, CmdDrawTool, T(L"วาด"), false);
  MAdd(m, CmdHighlightTool, T(L"ไฮไลต์ข้อความ"), false);
  MAdd(m, CmdInsertImage, T(L"แทรกรูปภาพ…"), false);
  MAdd(m, CmdSign, T(L"ลงนาม…"), false);
  return m;
}

// Reads g_tab directly, so a current tab must exist before this is built.
HMENU ViewMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, CmdFullscreen, T(L"โหมดเต็มจอ\tF11"), App::fullscreen);
  MAdd(m, CmdOrganize, T(L"จัดการหน้า"), g_tab->organize);
  // The two side panels share sideMode, 0 for thumbnails and 1 for bookmarks. showSide is tested
  // as well because sideMode alone does not tell whether the panel is visible; with it hidden
  // neither entry is ticked.
  MAdd(m, CmdThumbnails, T(L"ภาพย่อของหน้า"), App::showSide && App::sideMode == 0);
  MAdd(m, CmdBookmarks, L"Bookmarks", App::showSide && App::sideMode == 1);
  MAdd(m, CmdPaneAllTools, T(L"แผงเครื่องมือ"), App::showPane);
  Separator(m);
  // Appends to this menu instead of making a submenu, so the layout and fit entries sit on the
  // same level as the rest.
  FillViewMenu(m);
  Separator(m);
  MAdd(m, CmdZoomIn, T(L"ขยาย\tCtrl++"), false);
  MAdd(m, CmdZoomOut, T(L"ย่อ\tCtrl+-"), false);
  return m;
}

HMENU ToolsMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, CmdSplit, T(L"แยกไฟล์ PDF…"), false);
  MAdd(m, CmdExtractPage, T(L"ดึงหน้านี้ออกมา…"), false);
  MAdd(m, CmdInsertFiles, T(L"แทรกไฟล์ต่อจากหน้านี้…"), false);
  Separator(m);
  MAdd(m, CmdRotatePage, T(L"หมุนหน้านี้"), false);
  MAdd(m, CmdRotateAll, T(L"หมุนทุกหน้า"), false);
  MAdd(m, CmdMovePageUp, T(L"ย้ายหน้านี้ขึ้น"), false);
  MAdd(m, CmdMovePageDown, T(L"ย้ายหน้านี้ลง"), false);
  MAdd(m, CmdDeletePage, T(L"ลบหน้านี้"), false);
  Separator(m);
  MAdd(m, CmdToJpg, T(L"ส่งออกเป็นรูป JPG…"), false);
  MAdd(m, CmdToWord, T(L"ส่งออกเป็น Word…"), false);
  MAdd(m, CmdToText, T(L"ส่งออกเป็นข้อความ…"), false);
  Separator(m);
  MAdd(m, CmdCrop, T(L"ครอบตัดหน้า…"), false);
  MAdd(m, CmdHeaderFooter, T(L"หัวกระดาษและท้ายกระดาษ…"), false);
  MAdd(m, CmdPageNumbers, T(L"ใส่เลขหน้า"), false);
  MAdd(m, CmdWatermark, T(L"ใส่ลายน้ำ…"), false);
  MAdd(m, CmdRemovePassword, T(L"ลบรหัสผ่าน"), false);
  MAdd(m, CmdProtect, T(L"ป้องกันด้วยรหัสผ่าน…"), false);
  Separator(m);
  MAdd(m, CmdCompress, T(L"ลดขนาดไฟล์…"), false);
  MAdd(m, CmdCompare, T(L"เปรียบเทียบกับไฟล์อื่น…"), false);
  // Both ticks come from the single App::tool, so at most one of these two entries is on.
  MAdd(m, CmdRedactTool, T(L"ปกปิดข้อมูล"), App::tool == Tool::Redact);
  MAdd(m, CmdLinkTool, T(L"สร้างลิงก์"), App::tool == Tool::Link);
  MAdd(m, CmdAddBookmark, T(L"เพิ่มบุ๊กมาร์กของหน้านี้"), false);
  return m;
}

// Judges by the spool folder alone and does not ask Windows for its list of printers.
bool PrinterInstalled() {
  wchar_t dir[MAX_PATH] = {};
  ExpandEnvironmentStringsW(L"%ProgramData%\\VarnelDesk\\spool", dir, MAX_PATH);
  DWORD attr = GetFileAttributesW(dir);
  // The first test is needed: INVALID_FILE_ATTRIBUTES is 0xFFFFFFFF, which has the directory bit
  // 0x10 set too, so a missing folder would otherwise count as present. A plain file of that name
  // gives false.
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// The current user's .docx key stands for the whole context menu entry; other file types are not
// looked at. Any failure to open it, not just a missing key, reads as not installed.
bool VerbInstalled() {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, CtxKey(L".docx").c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// The printer and context menu ticks are looked up in the file system and the registry at each
// build, so a change made outside the program shows the next time the menu opens.
HMENU IntegrationMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, CmdToggleOfficeAddin, T(L"ปุ่ม บันทึกเป็น Varnel ใน Word, PowerPoint, Excel"), OfficeAddinInstalled());
  MAdd(m, CmdDefaultApp, T(L"ตั้งเป็นโปรแกรม PDF เริ่มต้น…"), false);
  MAdd(m, CmdTogglePrinter, T(L"เครื่องพิมพ์ VarnelDesk"), PrinterInstalled());
  MAdd(m, CmdToggleContextMenu, T(L"เมนูคลิกขวา แปลงเป็น PDF"), VerbInstalled());
  return m;
}

// langSet is 0 for English, 1 for the system's language and 2 for Thai. The two language names
// bypass T so that each stays readable to its own speakers whatever language is active.
HMENU LanguageMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, CmdLangEnglish, L"English", App::langSet == 0);
  MAdd(m, CmdLangSystem, T(L"ตามระบบ"), App::langSet == 1);
  MAdd(m, CmdLangThai, L"ไทย", App::langSet == 2);
  return m;
}

// Here 0 means follow the system, unlike langSet, where that is 1. WM_SETTINGCHANGE relies on the
// same 0 to decide whether to follow a colour change in Windows.
HMENU ThemeMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, CmdThemeSystem, T(L"ค่าเริ่มต้นของระบบ"), App::themeSet == 0);
  MAdd(m, CmdThemeLight, T(L"สว่าง"), App::themeSet == 1);
  MAdd(m, CmdThemeDark, T(L"มืด"), App::themeSet == 2);
  return m;
}
}  // namespace

// Adds to a menu the caller has made and leaves its ownership there.
void FillViewMenu(HMENU m) {
  MAdd(m, CmdSinglePage, T(L"หน้าเดียว"), App::cols == 1);
  // cover matters only with two columns: cols 2 ticks this entry without cover and book mode with
  // it, while cols 1 ticks the single page whatever cover holds.
  MAdd(m, CmdTwoPages, T(L"สองหน้าเคียงกัน"), App::cols == 2 && !App::cover);
  MAdd(m, CmdBookMode, T(L"โหมดหนังสือ (หน้าปกแยกเดี่ยว)"), App::cols == 2 && App::cover);
  Separator(m);
  MAdd(m, CmdContinuous, T(L"เลื่อนต่อเนื่อง"), App::continuous);
  Separator(m);
  // Any zoomMode other than 0 or 1, such as the 2 that OnDpiChanged rescales, leaves both fit
  // entries unticked.
  MAdd(m, CmdFitWidth, T(L"พอดีความกว้าง"), g_tab->zoomMode == 0);
  MAdd(m, CmdFitPage, T(L"พอดีหน้า"), g_tab->zoomMode == 1);
  MAdd(m, CmdZoom100, T(L"ขนาดจริง 100%"), false);
}

HMENU BuildMainMenu() {
  HMENU m = CreatePopupMenu();
  MSub(m, FileMenu(), T(L"ไฟล์"), "pages");
  MSub(m, EditMenu(), T(L"แก้ไข"), "pen");
  MSub(m, ViewMenu(), T(L"มุมมอง"), "book");
  MSub(m, ToolsMenu(), T(L"เครื่องมือ"), "merge");
  MSub(m, IntegrationMenu(), T(L"การเชื่อมต่อกับ Windows"), "plug");
  Separator(m);
  MSub(m, LanguageMenu(), T(L"ภาษา"), "text");
  // The icon follows the theme in effect, not the setting: with themeSet 0 on a dark Windows the
  // moon shows while the system entry is ticked inside.
  MSub(m, ThemeMenu(), T(L"ธีม"), ui::g_dark ? "moon" : "sun");
  MAdd(m, CmdPreferences, T(L"การตั้งค่า…\tCtrl+K"), false);
  Separator(m);
  MAdd(m, CmdAbout, T(L"เกี่ยวกับ VarnelDesk"), false);
  MAdd(m, CmdExit, T(L"ออก"), false);
  return m;
}

void ShowMainMenu() { TrackMenu(BuildMainMenu(), BtnRect(CmdMainMenu), 0); }
