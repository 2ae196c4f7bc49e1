// The Setup wizard: one fixed window with a step sidebar, six pages and three buttons.
#include <shlobj.h>
#include <commctrl.h>
#include "setup/setup.h"

// Builds, draws and drives the wizard's pages from the globals below, which hold every answer
// while controls come and go. Proc turns a button press into SavePage, which copies the controls
// into the globals, and then ShowPage, which destroys those controls and creates the next page's.
// Headings, body text and the sidebar are not controls: Paint draws them from the same globals.
// Showing page 4 posts the message that starts Install, and leaving page 5 calls Finish. ShotPage
// reuses ShowPage and Paint to write a page to a bitmap file.
HINSTANCE g_inst = nullptr;
int g_dpi = 96;
bool g_th = false, g_update = false, g_accept = false, g_ok = false;
std::wstring g_dir, g_oldVersion, g_error;
// The current page's own controls, filled by Ctl and destroyed by the next ShowPage.
std::vector<HWND> g_ctl;
HFONT g_font = nullptr, g_bold = nullptr, g_title = nullptr;
HWND g_wnd = nullptr, g_back = nullptr, g_next = nullptr, g_cancel = nullptr;
int g_page = 0;
bool g_desktop = true, g_start = true, g_default = true, g_addin = true, g_ctx = true, g_run = true;

// Picks by g_th at the moment of the call, so text already given to a control changes only when
// ShowPage runs again.
const wchar_t* Tx(const wchar_t* en, const wchar_t* th) { return g_th ? th : en; }

// Converts layout units, pixels at 96 dpi, to device pixels: at 144 dpi S(30) is 45.
int S(int v) { return MulDiv(v, g_dpi, 96); }

// Reads a text value of the uninstall entry; a missing key, a missing value and one too long for
// the buffer all give an empty string.
std::wstring RegRead(const wchar_t* name) {
  wchar_t buf[520] = {};
  // Bytes, not characters: 520 * 2 - 2 = 1038 keeps the last character zero, so a value stored
  // without a terminator still ends.
  DWORD size = 1038;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"";
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS) buf[0] = 0;
  RegCloseKey(key);
  return buf;
}

// Takes layout units and scales them here, so callers must not apply S themselves. The control
// becomes a child of g_wnd, which must already exist, and its id is what SavePage and Proc look it
// up by.
HWND Ctl(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id, DWORD ex) {
  HWND c = CreateWindowExW(ex, cls, text, style | WS_VISIBLE | WS_CHILD, S(x), S(y), S(w), S(h), g_wnd,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_inst, nullptr);
  SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), TRUE);
  g_ctl.push_back(c);
  return c;
}

void Txt(HDC dc, const std::wstring& text, int x, int y, int w, int h, HFONT font, COLORREF color, UINT flags) {
  // The edges are scaled, not the width and height, so areas that touch in layout units also touch
  // after rounding.
  RECT r{S(x), S(y), S(x + w), S(y + h)};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  HGDIOBJ old = SelectObject(dc, font);
  // Without DT_NOPREFIX an ampersand in a folder name would be drawn as an underline.
  DrawTextW(dc, text.c_str(), -1, &r, flags | DT_NOPREFIX);
  SelectObject(dc, old);
}

namespace {

// The dialog item functions work with any parent window, so the wizard needs no dialog template.
void Check(int id, bool on) { CheckDlgButton(g_wnd, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool Checked(int id) { return IsDlgButtonChecked(g_wnd, id) == BST_CHECKED; }

// Windows 7 or older: RtlGetVersion below 6.2 (missing or failing counts as newer).
bool Windows7OrOlder() {
  using Fn = LONG(WINAPI*)(OSVERSIONINFOW*);
  // Looked up at run time from ntdll, which is loaded in every process; unlike GetVersionExW, it
  // does not depend on the program's manifest.
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  if (!fn || fn(&v) != 0) return false;
  return v.dwMajorVersion < 7 && v.dwMinorVersion < 2;
}

// Takes device pixels, unlike Txt and Ctl: callers scale with S first, which lets them add an
// exact one-pixel edge.
void FillRect(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc{l, t, r, b};
  HBRUSH br = CreateSolidBrush(c);
  ::FillRect(dc, &rc, br);
  // Each call makes its own brush; keeping it would leak GDI objects with every repaint.
  DeleteObject(br);
}

}  // namespace

// Rebuilds the page even when n is the current one, which is how a language change takes effect.
// Whatever the old controls hold is lost here, so SavePage must run first if it is to be kept.
void ShowPage(int n) {
  for (HWND c : g_ctl) DestroyWindow(c);
  g_ctl.clear();
  g_page = n;
  const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
  switch (n) {
    case 0: {
      // The height of 200 includes the opened list, not just the closed box.
      HWND box = Ctl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP, 216, 250, 180, 200, 102);
      SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"English"));
      SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"ไทย"));
      // The index follows the order of the two strings added above; Proc reads 1 as Thai in the
      // same way.
      SendMessageW(box, CB_SETCURSEL, g_th ? 1 : 0, 0);
      break;
    }
    case 1: {
      HWND e = Ctl(L"EDIT", LicenceText(g_th), ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                   216, 98, 392, 192, 110, WS_EX_CLIENTEDGE);
      SendMessageW(e, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(8, 8));
      // WS_GROUP starts the radio group and the second button joins it, so choosing one clears the
      // other.
      Ctl(L"BUTTON", Tx(L"I accept the terms of the agreement", L"ฉันยอมรับเงื่อนไขและข้อตกลงการใช้งาน"),
          BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 216, 300, 390, 22, 111);
      Ctl(L"BUTTON", Tx(L"I do not accept the terms", L"ฉันไม่ยอมรับเงื่อนไข"), BS_AUTORADIOBUTTON, 216, 326, 390, 22,
          112);
      // Both buttons are new and unchecked, so setting one is enough; an earlier acceptance
      // survives going back and forth.
      Check(g_accept ? 111 : 112, true);
      break;
    }
    case 2:
      Ctl(L"EDIT", g_dir.c_str(), ES_AUTOHSCROLL | WS_TABSTOP, 216, 150, 300, 24, 100, WS_EX_CLIENTEDGE);
      Ctl(L"BUTTON", Tx(L"Browse…", L"เลือก…"), BS_PUSHBUTTON | WS_TABSTOP, 524, 149, 82, 26, 101);
      break;
    case 3:
      Ctl(L"BUTTON", Tx(L"Make VarnelDesk the default program for PDF files", L"ตั้ง VarnelDesk เป็นโปรแกรมเริ่มต้นสำหรับไฟล์ PDF"),
          check, 216, 118, 390, 22, 105);
      Ctl(L"BUTTON", Tx(L"Add the Varnel tab to Word, PowerPoint and Excel", L"เพิ่มแท็บ Varnel ใน Word, PowerPoint และ Excel"),
          check, 216, 148, 390, 22, 106);
      Ctl(L"BUTTON", Tx(L"Add \"Convert to PDF\" to the right-click menu", L"เพิ่ม \"แปลงเป็น PDF\" ในเมนูคลิกขวา"), check,
          216, 178, 390, 22, 107);
      Ctl(L"BUTTON", Tx(L"Create a desktop shortcut", L"สร้างทางลัดบนเดสก์ท็อป"), check, 216, 222, 390, 22, 103);
      Ctl(L"BUTTON", Tx(L"Create a Start menu shortcut", L"สร้างทางลัดในเมนู Start"), check, 216, 252, 390, 22, 104);
      // The ticks come from the globals, so choices are still there when the user returns to this
      // page.
      Check(105, g_default);
      Check(106, g_addin);
      Check(107, g_ctx);
      Check(103, g_desktop);
      Check(104, g_start);
      break;
    case 4: {
      HWND p = Ctl(PROGRESS_CLASSW, L"", 0, 216, 160, 390, 18, 109);
      SendMessageW(p, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
      break;
    }
    case 5:
      if (g_ok) {
        // Made only after a successful installation; SavePage tests g_ok too, before reading this
        // box.
        Ctl(L"BUTTON", Tx(L"Open VarnelDesk now", L"เปิด VarnelDesk ทันที"), check, 216, 250, 390, 22, 108);
        Check(108, g_run);
      }
      break;
  }
  ShowWindow(g_back, n >= 1 && n <= 3 ? SW_SHOW : SW_HIDE);
  ShowWindow(g_cancel, n >= 4 ? SW_HIDE : SW_SHOW);
  // Page 4 blocks Next while the installation runs, and page 1 opens it only once the terms are
  // accepted.
  EnableWindow(g_next, n == 4 ? FALSE : n == 1 ? g_accept : TRUE);
  SetWindowTextW(g_back, Tx(L"Back", L"ย้อนกลับ"));
  SetWindowTextW(g_cancel, Tx(L"Cancel", L"ยกเลิก"));
  const wchar_t* next = n == 5                ? Tx(L"Finish", L"เสร็จสิ้น")
                        : n == 3 && g_update ? Tx(L"Update", L"อัปเดต")
                        : n == 3             ? Tx(L"Install", L"ติดตั้ง")
                                             : Tx(L"Next", L"ถัดไป");
  SetWindowTextW(g_next, next);
  SetWindowTextW(g_wnd, g_update ? Tx(L"VarnelDesk Update", L"อัปเดต VarnelDesk") : Tx(L"VarnelDesk Setup", L"ติดตั้ง VarnelDesk"));
  // Erasing is requested so that the class's white brush clears the previous page's drawn text.
  InvalidateRect(g_wnd, nullptr, TRUE);
  // Posting lets ShowPage return before the installation starts. Every visit to page 4 therefore
  // starts one, which is why ShotPage stays away from it.
  if (n == 4)
    PostMessageW(g_wnd, WM_APP, 0, 0);
  else
    SetFocus(g_next);
}

// Pages 0 and 1 need nothing here: Proc stores the language and the acceptance as soon as they
// change.
void SavePage() {
  if (g_page == 2) {
    wchar_t buf[260] = {};
    GetDlgItemTextW(g_wnd, 100, buf, 260);
    g_dir = buf;
    while (!g_dir.empty() && (g_dir.back() == L'\\' || g_dir.back() == L' ')) g_dir.pop_back();
  } else if (g_page == 3) {
    g_desktop = Checked(103);
    g_start = Checked(104);
    g_default = Checked(105);
    g_addin = Checked(106);
    g_ctx = Checked(107);
  } else if (g_page == 5 && g_ok) {
    // Without the g_ok test a failed installation, whose page has no such box, would read as
    // unticked.
    g_run = Checked(108);
  }
}

// Draws everything that is not a control, into whatever DC it is given: the window's for WM_PAINT,
// a memory bitmap for ShotPage. It does not clear the background; the caller or the class brush
// must have done so.
void Paint(HDC dc) {
  RECT client;
  GetClientRect(g_wnd, &client);
  // Leaves a strip for the buttons: at 96 dpi the sidebar ends at 420 - 58 = 362, above the
  // buttons at 376.
  int bottom = client.bottom - S(58);
  FillRect(dc, 0, 0, S(190), bottom, RGB(33, 37, 48));
  // Loaded at the first paint and kept, so repaints reuse one icon.
  static HICON logo = static_cast<HICON>(LoadImageW(g_inst, MAKEINTRESOURCEW(1), IMAGE_ICON, S(56), S(56), 0));
  if (logo) DrawIconEx(dc, S(24), S(28), logo, S(56), S(56), 0, nullptr, DI_NORMAL);
  Txt(dc, L"VarnelDesk", 24, 96, 160, 24, g_bold, RGB(255, 255, 255), DT_WORDBREAK);
  Txt(dc, std::wstring(Tx(L"Version ", L"รุ่น ")) + kSetupVersion, 24, 118, 160, 20, g_font, RGB(160, 166, 180),
      DT_WORDBREAK);

  struct Step {
    int page;
    const wchar_t* label;
  };
  std::vector<Step> steps = {{0, g_update ? Tx(L"Update", L"อัปเดต") : Tx(L"Welcome", L"ยินดีต้อนรับ")},
                             {1, Tx(L"Licence terms", L"เงื่อนไขการใช้งาน")}};
  // An update keeps the recorded folder, so this step is left out just as Proc skips page 2.
  if (!g_update) steps.push_back({2, Tx(L"Folder", L"โฟลเดอร์")});
  steps.push_back({3, Tx(L"Options", L"ตัวเลือก")});
  steps.push_back({4, g_update ? Tx(L"Updating", L"กำลังอัปเดต") : Tx(L"Installing", L"กำลังติดตั้ง")});
  steps.push_back({5, Tx(L"Finish", L"เสร็จสิ้น")});
  for (size_t i = 0; i < steps.size(); ++i) {
    // Rows follow the position in the list, not the page number, so an update shows no gap:
    // Options sits at 176 + 28 * 2 = 232 there and at 260 in a first installation.
    int top = 176 + 28 * static_cast<int>(i);
    const UINT flags = DT_SINGLELINE | DT_VCENTER;
    if (steps[i].page == g_page) {
      FillRect(dc, S(14), S(top), S(18), S(top + 20), RGB(226, 24, 28));
      Txt(dc, steps[i].label, 28, top, 150, 22, g_bold, RGB(255, 255, 255), flags);
    } else {
      // Steps already passed are drawn lighter than those still to come.
      Txt(dc, steps[i].label, 28, top, 150, 22, g_font,
          steps[i].page < g_page ? RGB(190, 195, 205) : RGB(120, 126, 140), flags);
    }
  }
  FillRect(dc, 0, bottom, client.right, bottom + 1, RGB(218, 221, 228));

  // The page's own drawing, then its heading and body.
  const COLORREF dark = RGB(31, 36, 48), gray = RGB(95, 102, 116);
  if (g_page == 0) {
    Txt(dc, Tx(L"Language", L"ภาษา"), 216, 228, 380, 20, g_bold, dark, 0);
    if (g_update) {
      FillRect(dc, S(216), S(138), S(606), S(216), RGB(218, 221, 228));
      // Inset by one device pixel on each side, so the fill beneath shows as a thin border at any
      // resolution.
      FillRect(dc, S(216) + 1, S(138) + 1, S(606) - 1, S(216) - 1, RGB(245, 246, 249));
      FillRect(dc, S(216), S(138), S(220), S(216), RGB(226, 24, 28));
      const UINT one = DT_SINGLELINE;
      Txt(dc, Tx(L"Installed version", L"รุ่นที่ติดตั้งอยู่"), 232, 146, 130, 20, g_font, gray, one);
      // Empty when the uninstall entry has no readable DisplayVersion.
      Txt(dc, g_oldVersion.empty() ? Tx(L"(unknown)", L"(ไม่ทราบ)") : g_oldVersion.c_str(), 366, 146, 232, 20, g_bold,
          dark, one);
      Txt(dc, Tx(L"New version", L"รุ่นใหม่"), 232, 168, 130, 20, g_font, gray, one);
      Txt(dc, kSetupVersion, 366, 168, 232, 20, g_bold, RGB(185, 20, 24), one);
      Txt(dc, Tx(L"Folder", L"โฟลเดอร์"), 232, 190, 130, 20, g_font, gray, one);
      // DT_PATH_ELLIPSIS shortens a long path in the middle and keeps its last part readable.
      Txt(dc, g_dir, 366, 190, 232, 20, g_font, dark, one | DT_PATH_ELLIPSIS);
    }
  } else if (g_page == 2) {
    Txt(dc, Tx(L"About 8 MB of disk space is required.", L"ต้องใช้พื้นที่ดิสก์ประมาณ 8 MB"), 216, 186, 390, 20, g_font,
        gray, 0);
  }

  std::wstring heading, body;
  switch (g_page) {
    case 0:
      if (!g_update) {
        heading = Tx(L"Welcome to VarnelDesk Setup", L"ยินดีต้อนรับสู่การติดตั้ง VarnelDesk");
        body = Tx(L"This wizard installs VarnelDesk on your computer. You can read, edit, sign, combine and convert "
                  L"PDF files, and create PDFs straight from Word, PowerPoint and Excel.\n\nIt installs for your user "
                  L"account only, so no administrator rights are needed.",
                  L"ตัวช่วยนี้จะติดตั้ง VarnelDesk ลงในเครื่องของคุณ ใช้เปิดอ่าน แก้ไข เซ็น รวม และแปลงไฟล์ PDF "
                  L"รวมถึงสร้าง PDF จาก Word, PowerPoint และ Excel ได้โดยตรง\n\nโปรแกรมติดตั้งเฉพาะบัญชีผู้ใช้ของคุณ "
                  L"จึงไม่ต้องใช้สิทธิ์ผู้ดูแลระบบ");
      } else if (g_oldVersion == kSetupVersion) {
        // Chosen only when the version texts are identical; any other recorded version, an empty
        // one included, gets the update wording.
        heading = Tx(L"Reinstall VarnelDesk", L"ติดตั้ง VarnelDesk ซ้ำ");
        body = Tx(L"This version of VarnelDesk is already installed. The wizard will install it again and repair the "
                  L"program files.",
                  L"เครื่องนี้มี VarnelDesk รุ่นนี้อยู่แล้ว ตัวช่วยจะติดตั้งซ้ำเพื่อซ่อมแซมไฟล์โปรแกรม");
      } else {
        heading = Tx(L"Update VarnelDesk", L"อัปเดต VarnelDesk");
        body = Tx(L"VarnelDesk is already installed on this computer. The wizard will update it to the new version.",
                  L"เครื่องนี้มี VarnelDesk ติดตั้งอยู่แล้ว ตัวช่วยจะอัปเดตเป็นรุ่นใหม่ให้");
      }
      if (g_update)
        body += Tx(L"\nYour settings, saved signatures and recent files are kept.",
                   L"\nค่าที่ตั้งไว้ ลายเซ็นที่บันทึก และรายการไฟล์ล่าสุดจะยังอยู่เหมือนเดิม");
      break;
    case 1:
      heading = Tx(L"Licence terms", L"เงื่อนไขและข้อตกลงการใช้งาน");
      body = Tx(L"Please read the terms below. You must accept them to continue.",
                L"โปรดอ่านเงื่อนไขด้านล่าง ต้องยอมรับเงื่อนไขก่อนจึงดำเนินการต่อได้");
      break;
    case 2:
      heading = Tx(L"Choose the install folder", L"เลือกโฟลเดอร์ที่จะติดตั้ง");
      body = Tx(L"Setup will install VarnelDesk in the folder below. To use a different folder, type it or choose "
                L"Browse.",
                L"ตัวติดตั้งจะวาง VarnelDesk ไว้ในโฟลเดอร์ด้านล่าง ถ้าต้องการโฟลเดอร์อื่นให้พิมพ์หรือกดเลือก");
      break;
    case 3:
      heading = Tx(L"Choose options", L"เลือกตัวเลือก");
      body = Tx(L"Select what Setup should do in addition to copying the program.",
                L"เลือกสิ่งที่ต้องการให้ตัวติดตั้งทำเพิ่มเติมจากการวางไฟล์โปรแกรม");
      break;
    case 4:
      heading = g_update ? Tx(L"Updating", L"กำลังอัปเดต") : Tx(L"Installing", L"กำลังติดตั้ง");
      body = g_update ? Tx(L"Please wait while VarnelDesk is being updated.", L"กรุณารอสักครู่ กำลังอัปเดต VarnelDesk")
                      : Tx(L"Please wait while VarnelDesk is being installed.", L"กรุณารอสักครู่ กำลังติดตั้ง VarnelDesk");
      break;
    case 5:
      if (g_ok) {
        heading = g_update ? Tx(L"VarnelDesk is up to date", L"อัปเดต VarnelDesk เรียบร้อยแล้ว")
                           : Tx(L"VarnelDesk is installed", L"ติดตั้ง VarnelDesk เรียบร้อยแล้ว");
        body = Tx(L"Setup has finished. You can start VarnelDesk from the Start menu or the desktop.",
                  L"การติดตั้งเสร็จสมบูรณ์ เปิด VarnelDesk ได้จากเมนู Start หรือเดสก์ท็อป");
        // The notice is left out on Windows 7 or older.
        if (g_default && !Windows7OrOlder())
          body += Tx(L"\n\nDefault program: Windows asks you to confirm this yourself. When you choose Finish, the "
                     L"Default apps settings page opens. Pick VarnelDesk for .pdf there.",
                     L"\n\nโปรแกรมเริ่มต้น: Windows ให้ผู้ใช้ยืนยันเอง เมื่อกดเสร็จสิ้น หน้าตั้งค่าแอปเริ่มต้นจะเปิดขึ้น "
                     L"ให้เลือก VarnelDesk สำหรับ .pdf ในหน้านั้น");
        if (g_addin)
          body += Tx(L"\n\nOffice: restart Word, PowerPoint and Excel to see the Varnel tab.",
                     L"\n\nOffice: ปิดแล้วเปิด Word, PowerPoint และ Excel ใหม่เพื่อให้แท็บ Varnel ปรากฏ");
      } else {
        heading = g_update ? Tx(L"The update could not finish", L"อัปเดตไม่สำเร็จ")
                           : Tx(L"Setup could not finish", L"ติดตั้งไม่สำเร็จ");
        body = g_error;
      }
      break;
  }
  Txt(dc, heading, 216, 26, 400, 34, g_title, dark, DT_SINGLELINE);
  // The body is clipped to this height so that it cannot run into what lies below: on page 1 it
  // ends at 70 + 24 = 94, above the licence box at 98, and on the update page at 70 + 62 = 132,
  // above the version panel at 138.
  int h = g_page == 1 ? 24 : (g_page == 0 && g_update) ? 62 : 180;
  Txt(dc, body, 216, 70, 390, h, g_font, g_page == 5 && !g_ok ? RGB(185, 28, 28) : gray, DT_WORDBREAK);
}

namespace {

// Rebuilds the welcome page in the chosen language.
constexpr UINT kRebuildWelcome = WM_APP + 1;

// Changes only the text in the folder box; g_dir follows when SavePage reads the box, so the user
// may still edit the suggestion.
void Browse() {
  BROWSEINFOW bi{};
  bi.hwndOwner = g_wnd;
  bi.lpszTitle = Tx(L"Choose the install folder", L"เลือกโฟลเดอร์ที่จะติดตั้ง");
  // The new dialog style needs COM, which wWinMain initialises before the window is made.
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  if (!pidl) return;
  wchar_t path[MAX_PATH] = {};
  if (SHGetPathFromIDListW(pidl, path)) {
    std::wstring dir = path;
    // A drive root comes back with its backslash: "D:\" becomes "D:", and the box then shows
    // "D:\VarnelDesk" with a single one.
    if (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    SetDlgItemTextW(g_wnd, 100, (dir + L"\\VarnelDesk").c_str());
  }
  // The shell allocated the item list and the caller has to free it.
  CoTaskMemFree(pidl);
}

// Another program's files in the chosen folder are never replaced, nor later removed by the uninstaller:
// VarnelDesk goes into a folder of its own inside it. The box shows that folder and a message says why;
// the page stays, so that the user goes on with it or types another. False when the folder is free or
// holds only VarnelDesk's own files (an uninstaller left behind).
bool AvoidOtherProgramFiles() {
  // Relies on SavePage having just put the box's text into g_dir.
  std::vector<std::wstring> others = OtherProgramFiles(g_dir, CarriedFiles());
  if (others.empty()) return false;
  std::wstring text = Tx(L"This folder holds files of another program:", L"โฟลเดอร์นี้มีไฟล์ของโปรแกรมอื่นอยู่:");
  for (const std::wstring& path : others) text += L"\n" + path;
  g_dir += L"\\VarnelDesk";
  // The box must change along with g_dir, because the next press of Next reads the folder from the
  // box again. That press also repeats this check on the new folder.
  SetDlgItemTextW(g_wnd, 100, g_dir.c_str());
  text += std::wstring(L"\n\n") +
          Tx(L"Setup leaves them as they are and installs VarnelDesk in a folder of its own:",
             L"ตัวติดตั้งจะไม่แตะต้องไฟล์เหล่านี้ และจะติดตั้ง VarnelDesk ในโฟลเดอร์ของตัวเอง:") +
          L"\n" + g_dir + L"\n\n" +
          Tx(L"Choose Next to install there, or type another folder.",
             L"กดถัดไปเพื่อติดตั้งที่โฟลเดอร์นี้ หรือพิมพ์โฟลเดอร์อื่น");
  MessageBoxW(g_wnd, text.c_str(), L"VarnelDesk", MB_OK | MB_ICONINFORMATION);
  return true;
}

}  // namespace

// Uses hwnd rather than g_wnd where it can: messages already arrive while CreateWindowExW runs,
// before g_wnd is set.
LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      // Labels, check boxes and the read-only licence box get the window's white instead of the
      // grey default; a stock brush must not be deleted.
      SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    case WM_CLOSE:
      // Closing is ignored while installing, so the window cannot vanish in the middle of the
      // work. After the last page there is nothing left to cancel, so no question is asked.
      if (g_page == 4) return 0;
      if (g_page == 5 || MessageBoxW(hwnd, Tx(L"Cancel the installation?", L"ยกเลิกการติดตั้งใช่หรือไม่?"), L"VarnelDesk",
                                     MB_YESNO | MB_ICONQUESTION) == IDYES)
        DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // Ends the loop in wWinMain; without it the process would live on with no window.
      PostQuitMessage(0);
      return 0;
    case WM_APP:
      // Reached through the message that ShowPage posts for page 4.
      Install();
      return 0;
    case kRebuildWelcome:
      if (g_page == 0) {
        ShowPage(0);
        // The new box takes the focus of the old one: a keyboard user goes on stepping through the list.
        SetFocus(GetDlgItem(hwnd, 102));
      }
      return 0;
    case WM_COMMAND: {
      int id = LOWORD(wp), code = HIWORD(wp);
      if (id == 102 && code == CBN_SELCHANGE) {
        // The page, this box included, is rebuilt once the box has finished its notification.
        g_th = SendDlgItemMessageW(hwnd, 102, CB_GETCURSEL, 0, 0) == 1;
        PostMessageW(hwnd, kRebuildWelcome, 0, 0);
        return 0;
      }
      if (id == 101) {
        Browse();
        return 0;
      }
      // Stored at once, so that Next is enabled or disabled with the click.
      if ((id == 111 || id == 112) && code == BN_CLICKED) {
        g_accept = id == 111;
        EnableWindow(g_next, g_accept);
        return 0;
      }
      if (id == 10 && g_page >= 1 && g_page <= 3) {
        SavePage();
        // In an update, Back on page 3 goes to page 1; otherwise 3 goes to 2.
        ShowPage(g_update && g_page == 3 ? 1 : g_page - 1);
        return 0;
      }
      if (id == 11 || id == IDOK) {
        // Comes first because the folder tests below read g_dir, and ShowPage destroys the
        // controls that hold the answers.
        SavePage();
        if (g_page == 5) {
          Finish();
          DestroyWindow(hwnd);
        } else if (g_page == 2 && g_dir.size() <= 3) {
          // A bare drive is refused here: "C:\" is already cut to "C:", two characters, while
          // "D:\a" has four and passes.
          MessageBoxW(hwnd, Tx(L"Please enter a folder.", L"กรุณาระบุโฟลเดอร์"), L"VarnelDesk", MB_OK | MB_ICONWARNING);
        } else if (g_page == 2 && AvoidOtherProgramFiles()) {
          // The page stays, with the new folder in the box.
        } else if (g_page <= 3 && (g_page != 1 || g_accept)) {
          // The condition is needed although Next may be disabled, because the Enter key can still
          // arrive as IDOK; it stops page 1 without acceptance and page 4 altogether. An update
          // goes from 1 straight to 3.
          ShowPage(g_update && g_page == 1 ? 3 : g_page + 1);
        }
        return 0;
      }
      if (id == 12 || id == IDCANCEL) {
        // Cancel and Esc take the same path as the close button, including its question and the
        // block on page 4.
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Writes one page as a 32-bit bitmap file and returns whether the pixels were written in full. The
// window is really shown, without taking the focus, since only visible children are copied.
bool ShotPage(int page, const std::wstring& file) {
  page = page < 0 ? 0 : page > 5 ? 5 : page;  // the page tables hold 0 to 5
  if (page == 5) g_ok = true;
  if (page == 4) page = 3;  // the installing page would start the installation
  ShowPage(page);
  ShowWindow(g_wnd, SW_SHOWNOACTIVATE);
  UpdateWindow(g_wnd);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    // Drops any installation request still in the queue, so a picture never starts an
    // installation.
    if (m.message == WM_APP) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  RECT rc;
  GetClientRect(g_wnd, &rc);
  int w = rc.right, h = rc.bottom;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  // A negative height stores the rows from the top down, matching the order in which they are
  // written.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bits belong to the bitmap, so they stay valid only until it is deleted; the file has to be
  // written before that.
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!bmp) {
    DeleteDC(dc);
    return false;
  }
  HGDIOBJ old = SelectObject(dc, bmp);
  // Stands in for the class brush, which does not act on a memory DC.
  FillRect(dc, 0, 0, w, h, RGB(255, 255, 255));
  Paint(dc);
  for (HWND c = GetWindow(g_wnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    // Skips the buttons ShowPage has hidden, such as Back on page 0.
    if (!IsWindowVisible(c)) continue;
    RECT r;
    GetWindowRect(c, &r);
    // Turns the screen rectangle into client coordinates, which are also the positions in the
    // picture; the 2 counts its two corner points.
    MapWindowPoints(nullptr, g_wnd, reinterpret_cast<POINT*>(&r), 2);
    // Each child prints into a picture of its own size, copied in at its position: a child erases its
    // whole clip box and clips to its client rectangle in device units, so printing it straight into
    // the page with a moved viewport origin would wipe the page or lose the child.
    int cw = r.right - r.left, ch = r.bottom - r.top;
    HDC part = CreateCompatibleDC(dc);
    HBITMAP partBmp = CreateCompatibleBitmap(dc, cw, ch);
    if (part && partBmp) {
      HGDIOBJ partOld = SelectObject(part, partBmp);
      FillRect(part, 0, 0, cw, ch, RGB(255, 255, 255));
      // The non-client part is included because the picture has the size of the whole child,
      // borders such as the edit boxes' sunken edge among them.
      SendMessageW(c, WM_PRINT, reinterpret_cast<WPARAM>(part), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
      BitBlt(dc, r.left, r.top, cw, ch, part, 0, 0, SRCCOPY);
      SelectObject(part, partOld);
    }
    if (partBmp) DeleteObject(partBmp);
    if (part) DeleteDC(part);
  }
  // GDI may still hold drawing calls in a batch; they must be finished before the bits are read
  // directly.
  GdiFlush();
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  // The pixels follow the 14-byte file header and the 40-byte info header. At 96 dpi the page is
  // 630 by 420, so the file takes 54 + 4 * 630 * 420 = 1,058,454 bytes. Four bytes a pixel mean
  // that rows need no padding.
  fh.bfOffBits = 54;
  fh.bfSize = 54 + 4 * w * h;
  HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = f != INVALID_HANDLE_VALUE;
  if (ok) {
    DWORD n = 0;
    // Each write needs the one before it to succeed; n ends up with the count of the last, the
    // pixels.
    ok = WriteFile(f, &fh, 14, &n, nullptr) && WriteFile(f, &bi.bmiHeader, 40, &n, nullptr) &&
         WriteFile(f, bits, 4 * w * h, &n, nullptr) && n == static_cast<DWORD>(4 * w * h);
    CloseHandle(f);
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return ok;
}
