/*
 * Lets the user edit the program's options on copies and applies them together after OK.
 * ShowPreferences turns the current globals into list indexes and flags in Copies, BuildRows binds
 * window rows to those fields by pointer, and RunPrefWindow edits through them. On OK the copies
 * are turned back into globals, saved as settings, and pushed to the open tabs, the view, the
 * language and the theme. On Cancel the copies are simply dropped. AuthorName stands apart and
 * reads the saved author.
 */
#include "shell/preferences.h"
#include "core/app.h"
#include "shell/settings.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/settings_window.h"
#include "ui/system_dialogs.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include <windows.h>
#include <algorithm>
#include <iterator>

namespace {
// Working copies of the options while the window is open.
struct Copies {
  // Plain ints, even for yes/no options, because a row refers to its value through an int pointer.
  // Choices hold the zero-based position in their option list.
  int lang, theme, layout, continuous;
  int remWin, startPane, askLinks, zoomOpen, lcdText, defTool, authorPc, formHL, formColor, fsBg, fsClick,
      fsPageNo, prScale, prAnnots, prGray, prLast;
  // Positions in RECENT, SIZES and fonts, not the values themselves: recent 2 means 15 files, size
  // 0 means 8 pt.
  int recent, size, font;
  std::wstring author;
  std::vector<std::wstring> fonts;
};

std::wstring UserName() {
  wchar_t name[128] = {};
  DWORD n = 128;
  // A failed call, including a name too long for the buffer, gives an empty name.
  return GetUserNameW(name, &n) ? std::wstring(name) : std::wstring();
}

// The row keeps the value pointer, so the int behind it must outlive the row. Headings, notes and
// buttons pass none.
PrefItem Row(int category, int kind, const wchar_t* label, int* value = nullptr,
             std::vector<std::wstring> options = {}) {
  PrefItem it;
  it.category = category;
  it.kind = kind;
  it.label = label ? label : L"";
  it.value = value;
  it.options = std::move(options);
  return it;
}

std::vector<std::wstring> Texts(std::initializer_list<const wchar_t*> keys) {
  std::vector<std::wstring> out;
  for (const wchar_t* k : keys) out.push_back(T(k));
  return out;
}

// The rows point into c, which must stay in place and alive until the window closes. For choices
// whose number is stored directly, the option order is also the meaning of the saved setting, so
// reordering or inserting options changes what existing settings select.
std::vector<PrefItem> BuildRows(Copies& c, const std::vector<std::wstring>& sizes, const std::wstring& user) {
  std::vector<PrefItem> r;
  // Matches the 47 rows added below, so the vector is allocated once; a different count costs
  // nothing but a reallocation or spare room.
  r.reserve(47);
  // General
  r.push_back(Row(0, kPrefHeading, T(L"ภาษาและธีม")));
  // Position 0 is English, 1 follows the system and 2 is Thai; the same number goes into the Lang
  // setting.
  r.push_back(Row(0, kPrefChoice, T(L"ภาษา"), &c.lang, {L"English", T(L"ตามระบบ"), L"ไทย"}));
  r.push_back(Row(0, kPrefChoice, T(L"ธีม"), &c.theme, Texts({L"ค่าเริ่มต้นของระบบ", L"สว่าง", L"มืด"})));
  r.push_back(Row(0, kPrefHeading, T(L"เมื่อเริ่มโปรแกรม")));
  r.push_back(Row(0, kPrefCheck, T(L"จำขนาดและตำแหน่งหน้าต่าง"), &c.remWin));
  r.push_back(Row(0, kPrefCheck, T(L"แสดงแผงเครื่องมือทางซ้าย"), &c.startPane));
  r.push_back(Row(0, kPrefHeading, T(L"ไฟล์ล่าสุด")));
  r.push_back(Row(0, kPrefChoice, T(L"จำนวนไฟล์ที่จะจำไว้"), &c.recent, {L"5", L"10", L"15", L"20"}));
  // Page Display
  r.push_back(Row(1, kPrefHeading, T(L"รูปแบบหน้าและการซูมเริ่มต้น")));
  r.push_back(Row(1, kPrefChoice, T(L"รูปแบบหน้า"), &c.layout,
                  Texts({L"หน้าเดียว", L"สองหน้า", L"หนังสือ (หน้าปกแยกเดี่ยว)"})));
  r.push_back(Row(1, kPrefCheck, T(L"เลื่อนหน้าแบบต่อเนื่อง"), &c.continuous));
  r.push_back(Row(1, kPrefChoice, T(L"การซูมเมื่อเปิดเอกสาร"), &c.zoomOpen,
                  Texts({L"ระดับซูมที่ใช้ล่าสุด", L"พอดีความกว้าง", L"พอดีหน้า", L"ขนาดจริง 100%"})));
  r.push_back(Row(1, kPrefHeading, T(L"การแสดงภาพ")));
  r.push_back(Row(1, kPrefCheck, T(L"ทำตัวอักษรให้เรียบสำหรับจอ LCD"), &c.lcdText));
  r.push_back(Row(1, kPrefNote, T(L"ปิดตัวเลือกนี้หากตัวอักษรมีขอบสีบนหน้าจอ")));
  // Editing
  r.push_back(Row(2, kPrefHeading, T(L"เครื่องมือ")));
  r.push_back(Row(2, kPrefChoice, T(L"เครื่องมือเริ่มต้นเมื่อเปิดเอกสาร"), &c.defTool,
                  Texts({L"เลือกข้อความ", L"มือจับ (ลากเพื่อเลื่อน)"})));
  r.push_back(Row(2, kPrefHeading, T(L"ข้อความที่คุณเพิ่ม")));
  // The font options are copied here, so c.fonts must already be sorted and complete; c.font
  // indexes that same order.
  r.push_back(Row(2, kPrefChoice, T(L"ฟอนต์"), &c.font, c.fonts));
  r.push_back(Row(2, kPrefChoice, T(L"ขนาดฟอนต์ (pt)"), &c.size, sizes));
  r.push_back(Row(2, kPrefNote, T(L"การแก้ไขข้อความเดิมจะคงฟอนต์และขนาดเดิมของข้อความนั้น")));
  // Comments and stamps
  r.push_back(Row(3, kPrefHeading, T(L"ผู้เขียน")));
  PrefItem author = Row(3, kPrefText, T(L"ชื่อผู้เขียน"));
  // Row binds ints only, so the text row gets its pointer to the author string separately.
  author.text = &c.author;
  r.push_back(std::move(author));
  r.push_back(Row(3, kPrefNote, (std::wstring(T(L"เว้นว่างไว้เพื่อใช้ชื่อผู้ใช้ Windows: ")) + user).c_str()));
  r.push_back(Row(3, kPrefCheck, T(L"ต่อท้ายชื่อคอมพิวเตอร์ในความคิดเห็น"), &c.authorPc));
  r.push_back(Row(3, kPrefNote, T(L"ใช้กับกระดาษโน้ตและตราประทับที่มีชื่อและวันที่")));
  // Forms
  r.push_back(Row(4, kPrefHeading, T(L"ช่องที่กรอกได้")));
  r.push_back(Row(4, kPrefCheck, T(L"เน้นช่องฟอร์มที่กรอกได้"), &c.formHL));
  r.push_back(Row(4, kPrefChoice, T(L"สีไฮไลต์"), &c.formColor, Texts({L"น้ำเงิน", L"เหลือง", L"เขียว"})));
  // Full Screen
  r.push_back(Row(5, kPrefHeading, T(L"รูปลักษณ์")));
  r.push_back(Row(5, kPrefChoice, T(L"สีพื้นหลัง"), &c.fsBg, Texts({L"ดำ", L"เทาเข้ม", L"ขาว"})));
  r.push_back(Row(5, kPrefCheck, T(L"แสดงเลขหน้าที่มุมจอ"), &c.fsPageNo));
  r.push_back(Row(5, kPrefHeading, T(L"การนำทาง")));
  r.push_back(Row(5, kPrefCheck, T(L"คลิกเพื่อไปหน้าถัดไป"), &c.fsClick));
  r.push_back(Row(5, kPrefNote, T(L"ปุ่มลูกศร Page Up และ Page Down ใช้เปลี่ยนหน้าได้เสมอ กด Esc เพื่อออก")));
  // Printing
  r.push_back(Row(6, kPrefHeading, T(L"ค่าเริ่มต้นของหน้าต่างพิมพ์")));
  r.push_back(Row(6, kPrefChoice, T(L"การปรับขนาดหน้า"), &c.prScale,
                  Texts({L"พอดีกับกระดาษ", L"ขนาดจริง", L"ย่อเฉพาะหน้าที่ใหญ่เกิน"})));
  r.push_back(Row(6, kPrefCheck, T(L"พิมพ์ความคิดเห็นด้วย"), &c.prAnnots));
  r.push_back(Row(6, kPrefCheck, T(L"พิมพ์แบบระดับสีเทา"), &c.prGray));
  r.push_back(Row(6, kPrefHeading, T(L"เครื่องพิมพ์")));
  r.push_back(Row(6, kPrefCheck, T(L"เลือกเครื่องพิมพ์ที่ใช้ครั้งล่าสุดไว้ก่อน"), &c.prLast));
  r.push_back(Row(6, kPrefNote, T(L"มิฉะนั้นจะเลือกเครื่องพิมพ์เริ่มต้นของ Windows ไว้ก่อน")));
  // Privacy
  r.push_back(Row(7, kPrefHeading, T(L"ลิงก์")));
  r.push_back(Row(7, kPrefCheck, T(L"ถามก่อนเปิดลิงก์เว็บในเอกสาร"), &c.askLinks));
  r.push_back(Row(7, kPrefHeading, T(L"ประวัติ")));
  PrefItem clear = Row(7, kPrefButton, T(L"ล้างรายการไฟล์ล่าสุด"));
  // With no recent files there is nothing to clear, so the button starts out marked as used.
  clear.used = g_recent.empty();
  r.push_back(std::move(clear));
  r.push_back(Row(7, kPrefNote,
                  T(L"โปรแกรมไม่ส่งข้อมูลใดออกจากคอมพิวเตอร์นี้ การตั้งค่าทั้งหมดเก็บอยู่ในบัญชีผู้ใช้ Windows ของคุณ")));
  return r;
}
}  // namespace

std::wstring AuthorName() { return g_author.empty() ? UserName() : g_author; }

void ShowPreferences() {
  static const int RECENT[] = {5, 10, 15, 20};
  static const int SIZES[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36};
  // Static, so the category last viewed is reopened the next time within the same run; it is not
  // saved as a setting.
  static int lastCat = 0;
  if (g_quiet) return;
  Copies c{};
  c.lang = App::langSet;
  c.theme = App::themeSet;
  // Folds two settings into one choice: one column is 0, two columns are 1, two columns with a
  // separate cover are 2. SetViewMode below gets the reverse mapping. The cover flag is ignored
  // with one column.
  c.layout = App::cols == 1 ? 0 : 1 + (App::cover ? 1 : 0);
  c.continuous = App::continuous ? 1 : 0;
  c.remWin = g_remWin, c.startPane = g_startPane, c.askLinks = g_askLinks, c.zoomOpen = g_zoomOpen;
  c.lcdText = g_lcdText, c.defTool = g_defTool, c.authorPc = g_authorPc, c.formHL = g_formHL;
  c.formColor = g_formColor, c.fsBg = g_fsBg, c.fsClick = g_fsClick, c.fsPageNo = g_fsPageNo;
  c.prScale = g_prScale, c.prAnnots = g_prAnnots, c.prGray = g_prGray, c.prLast = g_prLast;
  c.author = g_author;
  // Position 1, 10 files, stands in when the current limit is not one of the four offered.
  c.recent = 1;
  for (int i = 0; i < 4; ++i)
    if (g_recentMax == RECENT[i]) c.recent = i;
  // Rounds to whole points, then picks the largest listed size that is not greater. 13.6 becomes
  // 14 and gives position 5; 13 gives position 4, so OK would store 12 pt. Sizes under 8 keep the
  // 14 pt preset, and sizes over 36 end at 36.
  int v = (int)(App::fontSize + 0.5);
  c.size = 5;  // 14 pt
  if (v >= 8)
    for (int i = 0; i < 12; ++i)
      if (SIZES[i] <= v) c.size = i;
  c.fonts = InstalledFonts();
  SortFontNames(c.fonts);
  // The position is looked up after sorting, since sorting moves the names. The comparison ignores
  // case.
  c.font = -1;
  for (int i = 0; i < (int)c.fonts.size(); ++i)
    if (lstrcmpiW(c.fonts[i].c_str(), App::textFont.lfFaceName) == 0) c.font = i;
  // A current font that is not installed goes to the front of the list, so that pressing OK
  // without touching the font keeps it instead of switching to another.
  if (c.font < 0) {
    c.fonts.insert(c.fonts.begin(), App::textFont.lfFaceName);
    c.font = 0;
  }
  std::vector<std::wstring> sizes;
  for (int s : SIZES) sizes.push_back(std::to_wstring(s));
  std::vector<PrefItem> rows = BuildRows(c, sizes, UserName());
  std::vector<std::wstring> cats = Texts({L"ทั่วไป", L"การแสดงหน้า", L"การแก้ไข", L"ความคิดเห็นและตราประทับ",
                                          L"แบบฟอร์ม", L"โหมดเต็มจอ", L"การพิมพ์", L"ความเป็นส่วนตัว"});
  // A test category from 0 to 7 overrides the remembered one; other values are ignored.
  int page = g_prefsTestCat >= 0 && g_prefsTestCat <= 7 ? g_prefsTestCat : lastCat;
  bool ok = RunPrefWindow(T(L"การตั้งค่า"), rows, cats, page, false, nullptr, 820);
  // Stored before the result is checked, so the category is remembered after Cancel as well.
  lastCat = page;
  if (!ok) return;

  g_remWin = c.remWin, g_startPane = c.startPane, g_askLinks = c.askLinks, g_zoomOpen = c.zoomOpen;
  g_lcdText = c.lcdText, g_defTool = c.defTool, g_author = c.author, g_authorPc = c.authorPc;
  g_formHL = c.formHL, g_formColor = c.formColor, g_fsBg = c.fsBg, g_fsClick = c.fsClick;
  g_fsPageNo = c.fsPageNo, g_prScale = c.prScale, g_prAnnots = c.prAnnots, g_prGray = c.prGray;
  g_prLast = c.prLast;
  g_recentMax = RECENT[std::min(c.recent, 3)];
  // Lowering the limit takes effect at once: going from 20 to 5 drops the entries after the fifth
  // and saves the shortened list.
  if ((int)g_recent.size() > g_recentMax) {
    g_recent.resize(g_recentMax);
    SaveRecent();
  }
  // The limit of 32 counts the terminator and is the size of lfFaceName, so at most 31 characters
  // are copied.
  if (c.font >= 0 && c.font < (int)c.fonts.size()) lstrcpynW(App::textFont.lfFaceName, c.fonts[c.font].c_str(), 32);
  App::fontSize = SIZES[std::min(c.size, 11)];
  // Built after the globals are assigned, so it carries the new values. A new integer option needs
  // an entry here as well as its copy in and out; otherwise it would be lost when the program
  // ends.
  const std::pair<const wchar_t*, int> dwords[] = {
      {L"WinRemember", g_remWin}, {L"StartPane", g_startPane}, {L"AskLinks", g_askLinks},
      {L"ZoomOpen", g_zoomOpen},  {L"LcdText", g_lcdText},     {L"DefTool", g_defTool},
      {L"AuthorPc", g_authorPc},  {L"FormHL", g_formHL},       {L"FormColor", g_formColor},
      {L"FsBg", g_fsBg},          {L"FsClick", g_fsClick},     {L"FsPageNo", g_fsPageNo},
      {L"PrScale", g_prScale},    {L"PrAnnots", g_prAnnots},   {L"PrGray", g_prGray},
      {L"PrLast", g_prLast},      {L"RecentMax", g_recentMax}, {L"TextSize", (int)App::fontSize},
  };
  for (const auto& [name, value] : dwords) PutSetting(name, value);
  PutSettingStr(L"Author", g_author);
  PutSettingStr(L"TextFont", App::textFont.lfFaceName);
  // The form look belongs to a document, so the tabs in the background get it too, not just the
  // current one.
  for (App* tab : g_tabs) ApplyFormLook(tab->pdf);
  ClearCache(-1);
  // Both sides are compared as bool, and the setting is written just when it changed.
  if ((c.continuous != 0) != App::continuous) {
    App::continuous = c.continuous != 0;
    PutSetting(L"Continuous", App::continuous ? 1 : 0);
  }
  SetViewMode(c.layout == 0 ? 1 : 2, c.layout == 2);
  // langSet must be set before ApplyLang, which takes no argument. This comes before the closing
  // toast so that its text is looked up after the change.
  if (c.lang != App::langSet) {
    App::langSet = c.lang;
    PutSetting(L"Lang", c.lang);
    ApplyLang();
  }
  if (c.theme != App::themeSet) {
    App::themeSet = c.theme;
    PutSetting(L"Theme", c.theme);
    ApplyTheme();
  }
  Layout();
  if (App::hwnd) InvalidateRect(App::hwnd, nullptr, FALSE);
  Toast(T(L"บันทึกการตั้งค่าแล้ว"));
}
