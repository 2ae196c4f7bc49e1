// The main menu and the view menu, built fresh from the current state each time they open.
#include "shell/menus.h"
#include <string>
#include "core/app.h"
#include "shell/commands_internal.h"
#include "shell/paths.h"
#include "shell/registration.h"
#include "shell/settings.h"
#include "ui/menus.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
void Separator(HMENU m) { MAdd(m, 0, L"", false); }

HMENU FileMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, 1000, T(L"เปิด…\tCtrl+O"), false);
  MAdd(m, 1004, T(L"หน้าต่างใหม่\tCtrl+N"), false);
  MAdd(m, 5000, T(L"ปิดแท็บ\tCtrl+W"), false);
  Separator(m);
  if (!g_recent.empty()) {
    HMENU recent = CreatePopupMenu();
    for (size_t i = 0; i < g_recent.size(); ++i) MAdd(recent, 7000 + (int)i, BaseName(g_recent[i]).c_str(), false);
    MSub(m, recent, T(L"ไฟล์ล่าสุด"), "open");
    Separator(m);
  }
  MAdd(m, 1001, T(L"บันทึก\tCtrl+S"), false);
  MAdd(m, 1002, T(L"บันทึกเป็น…\tCtrl+Shift+S"), false);
  Separator(m);
  MAdd(m, 1056, T(L"สร้าง PDF จากรูปภาพ…"), false);
  MAdd(m, 1057, T(L"สร้าง PDF จากไฟล์ Office…"), false);
  MAdd(m, 1054, T(L"รวมไฟล์เป็น PDF เดียว…"), false);
  Separator(m);
  MAdd(m, 1003, T(L"พิมพ์…\tCtrl+P"), false);
  MAdd(m, 1099, T(L"คุณสมบัติเอกสาร…\tCtrl+D"), false);
  return m;
}

HMENU EditMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, 1026, T(L"เลิกทำ\tCtrl+Z"), false);
  MAdd(m, 1025, T(L"คัดลอกข้อความ\tCtrl+C"), false);
  Separator(m);
  MAdd(m, 1022, T(L"ค้นหา…\tCtrl+F"), false);
  Separator(m);
  MAdd(m, 1033, T(L"เพิ่มข้อความ"), false);
  MAdd(m, 1034, T(L"วาด"), false);
  MAdd(m, 1035, T(L"ไฮไลต์ข้อความ"), false);
  MAdd(m, 1036, T(L"แทรกรูปภาพ…"), false);
  MAdd(m, 1037, T(L"ลงนาม…"), false);
  return m;
}

HMENU ViewMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, 1098, T(L"โหมดเต็มจอ\tF11"), App::fullscreen);
  MAdd(m, 1095, T(L"จัดการหน้า"), g_tab->organize);
  MAdd(m, 1028, T(L"ภาพย่อของหน้า"), App::showSide && App::sideMode == 0);
  MAdd(m, 1097, L"Bookmarks", App::showSide && App::sideMode == 1);
  MAdd(m, 1029, T(L"แผงเครื่องมือ"), App::showPane);
  Separator(m);
  FillViewMenu(m);
  Separator(m);
  MAdd(m, 1009, T(L"ขยาย\tCtrl++"), false);
  MAdd(m, 1010, T(L"ย่อ\tCtrl+-"), false);
  return m;
}

HMENU ToolsMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, 1055, T(L"แยกไฟล์ PDF…"), false);
  MAdd(m, 1050, T(L"ดึงหน้านี้ออกมา…"), false);
  MAdd(m, 1051, T(L"แทรกไฟล์ต่อจากหน้านี้…"), false);
  Separator(m);
  MAdd(m, 1047, T(L"หมุนหน้านี้"), false);
  MAdd(m, 1048, T(L"หมุนทุกหน้า"), false);
  MAdd(m, 1052, T(L"ย้ายหน้านี้ขึ้น"), false);
  MAdd(m, 1053, T(L"ย้ายหน้านี้ลง"), false);
  MAdd(m, 1049, T(L"ลบหน้านี้"), false);
  Separator(m);
  MAdd(m, 1058, T(L"ส่งออกเป็นรูป JPG…"), false);
  MAdd(m, 1060, T(L"ส่งออกเป็น Word…"), false);
  MAdd(m, 1059, T(L"ส่งออกเป็นข้อความ…"), false);
  Separator(m);
  MAdd(m, 1106, T(L"ครอบตัดหน้า…"), false);
  MAdd(m, 1107, T(L"หัวกระดาษและท้ายกระดาษ…"), false);
  MAdd(m, 1061, T(L"ใส่เลขหน้า"), false);
  MAdd(m, 1062, T(L"ใส่ลายน้ำ…"), false);
  MAdd(m, 1063, T(L"ลบรหัสผ่าน"), false);
  MAdd(m, 1113, T(L"ป้องกันด้วยรหัสผ่าน…"), false);
  Separator(m);
  MAdd(m, 1112, T(L"ลดขนาดไฟล์…"), false);
  MAdd(m, 1111, T(L"เปรียบเทียบกับไฟล์อื่น…"), false);
  MAdd(m, 1109, T(L"ปกปิดข้อมูล"), App::tool == Tool::Redact);
  MAdd(m, 1117, T(L"สร้างลิงก์"), App::tool == Tool::Link);
  MAdd(m, 1114, T(L"เพิ่มบุ๊กมาร์กของหน้านี้"), false);
  return m;
}

bool PrinterInstalled() {
  wchar_t dir[MAX_PATH] = {};
  ExpandEnvironmentStringsW(L"%ProgramData%\\VarnelDesk\\spool", dir, MAX_PATH);
  DWORD attr = GetFileAttributesW(dir);
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool VerbInstalled() {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, CtxKey(L".docx").c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

HMENU IntegrationMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, 1083, T(L"ปุ่ม บันทึกเป็น Varnel ใน Word, PowerPoint, Excel"), OfficeAddinInstalled());
  MAdd(m, 1064, T(L"ตั้งเป็นโปรแกรม PDF เริ่มต้น…"), false);
  MAdd(m, 1065, T(L"เครื่องพิมพ์ VarnelDesk"), PrinterInstalled());
  MAdd(m, 1066, T(L"เมนูคลิกขวา แปลงเป็น PDF"), VerbInstalled());
  return m;
}

HMENU LanguageMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, 1076, L"English", App::langSet == 0);
  MAdd(m, 1077, T(L"ตามระบบ"), App::langSet == 1);
  MAdd(m, 1078, L"ไทย", App::langSet == 2);
  return m;
}

HMENU ThemeMenu() {
  HMENU m = CreatePopupMenu();
  MAdd(m, 1079, T(L"ค่าเริ่มต้นของระบบ"), App::themeSet == 0);
  MAdd(m, 1080, T(L"สว่าง"), App::themeSet == 1);
  MAdd(m, 1081, T(L"มืด"), App::themeSet == 2);
  return m;
}
}  // namespace

void FillViewMenu(HMENU m) {
  MAdd(m, 1072, T(L"หน้าเดียว"), App::cols == 1);
  MAdd(m, 1073, T(L"สองหน้าเคียงกัน"), App::cols == 2 && !App::cover);
  MAdd(m, 1074, T(L"โหมดหนังสือ (หน้าปกแยกเดี่ยว)"), App::cols == 2 && App::cover);
  Separator(m);
  MAdd(m, 1075, T(L"เลื่อนต่อเนื่อง"), App::continuous);
  Separator(m);
  MAdd(m, 1012, T(L"พอดีความกว้าง"), g_tab->zoomMode == 0);
  MAdd(m, 1013, T(L"พอดีหน้า"), g_tab->zoomMode == 1);
  MAdd(m, 1016, T(L"ขนาดจริง 100%"), false);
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
  MSub(m, ThemeMenu(), T(L"ธีม"), ui::g_dark ? "moon" : "sun");
  MAdd(m, 1108, T(L"การตั้งค่า…\tCtrl+K"), false);
  Separator(m);
  MAdd(m, 1067, T(L"เกี่ยวกับ VarnelDesk"), false);
  MAdd(m, 1005, T(L"ออก"), false);
  return m;
}

void ShowMainMenu() { TrackMenu(BuildMainMenu(), BtnRect(1068), 0); }
