// The interface toolkit: message boxes, notices and toasts, owner-drawn menus.
#include <gtest/gtest.h>
#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "tests/unit/ui_picture.h"
#include "ui/field_dialogs.h"
#include "ui/input_box.h"
#include "ui/menus.h"
#include "ui/messages.h"
#include "ui/theme.h"
#include "ui/translations.h"

using namespace uitest;

// --- Driving a message box from its own loop ---

namespace {
// Key, Close, Click, Release and Drag are posted, so the box handles them after the tick returns.
// Capture is sent and has finished drawing when its tick ends. Quit puts WM_QUIT in the thread's
// queue.
enum class Act { Key, Close, Click, Release, Drag, Quit, Capture };

// Close and Quit ignore both arguments. Capture writes arg into the box's hover field, where -1
// stands for no button. A button index must be lower than the number of buttons the style shows.
struct Step {
  Act act;
  int arg = 0;   // key code, or button index
  int arg2 = 0;  // Drag: the button where the pointer is released
};

// The script for one box and what was seen of it. RunBox keeps a pointer to it while the box is
// open, and DriveTick fills in client and labels, so a fresh Drive is needed for each box.
struct Drive {
  std::vector<Step> steps;
  size_t next = 0;
  // Counts the ticks after the steps have run out, not those that carried out a step.
  int ticks = 0;
  bool overran = false;
  SIZE client{};
  std::vector<std::wstring> labels;
  // Not owned. It must be set before a Capture step runs, because DriveTick draws into it without
  // a null check.
  Canvas* capture = nullptr;
};
// A timer callback gets no pointer of the caller's, so the running script is reached through this
// global. It is set only while RunBox runs.
Drive* g_drive = nullptr;

// Packs the middle of a client rectangle as mouse messages carry it, x in the low word and y in
// the high word: a button from (10, 20) to (110, 52) gives (60, 36).
LPARAM Centre(const RECT& r) { return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// A thread timer: its messages are dispatched by the box's own loop.
void CALLBACK DriveTick(HWND, UINT, UINT_PTR, DWORD) {
  // Carries out at most one step a tick. Windows hands out WM_TIMER after other posted messages,
  // so the box has dealt with one step's input before the next step starts.
  Drive& d = *g_drive;
  HWND box = FindWindowW(L"VarnelMsg", nullptr);
  // A tick that comes before the window exists, or before its state pointer is stored, uses up no
  // step.
  if (!box) return;
  auto* s = reinterpret_cast<ui::MsgState*>(GetWindowLongPtrW(box, GWLP_USERDATA));
  if (!s) return;
  // Empty labels mean that this box has not been recorded yet. They are copied here because the
  // tests compare them after the box has closed.
  if (d.labels.empty()) {
    RECT rc;
    GetClientRect(box, &rc);
    d.client = {rc.right, rc.bottom};
    for (const auto& b : s->buttons) d.labels.push_back(b.second);
  }
  // The last step may still be closing the box, so five more ticks pass freely. The sixth posts
  // WM_CLOSE, without which a box that ignored its input would keep RunBox waiting for ever.
  if (d.next >= d.steps.size()) {
    // Nothing left to do and still open: close it and fail the case.
    if (++d.ticks > 5) {
      d.overran = true;
      PostMessageW(box, WM_CLOSE, 0, 0);
    }
    return;
  }
  const Step& st = d.steps[d.next++];
  switch (st.act) {
    case Act::Key: PostMessageW(box, WM_KEYDOWN, st.arg, 0); break;
    case Act::Close: PostMessageW(box, WM_CLOSE, 0, 0); break;
    case Act::Click:
      // The press and the release are both needed, at the same point: the box answers on the
      // release, and only if the press was on that button.
      PostMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, Centre(s->rects[st.arg]));
      PostMessageW(box, WM_LBUTTONUP, 0, Centre(s->rects[st.arg]));
      break;
    case Act::Release: PostMessageW(box, WM_LBUTTONUP, 0, Centre(s->rects[st.arg])); break;
    case Act::Drag:
      PostMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, Centre(s->rects[st.arg]));
      PostMessageW(box, WM_LBUTTONUP, 0, Centre(s->rects[st.arg2]));
      break;
    // The exit code 5 lets the test recognise this same quit message when the box posts it again.
    case Act::Quit: PostQuitMessage(5); break;
    case Act::Capture:
      // Hover is set directly, so the highlight in the picture does not depend on where the real
      // pointer lies. WM_PRINTCLIENT then paints the client area into the canvas instead of the
      // screen.
      s->hover = st.arg;
      SendMessageW(box, WM_PRINTCLIENT, (WPARAM)d.capture->dc, PRF_CLIENT);
      break;
  }
}

// Returns when the box has closed, since MessageBoxThemed runs its own message loop and the timer
// feeds the script into it.
int RunBox(Drive& d, const wchar_t* text, unsigned style) {
  g_drive = &d;
  // With no window, SetTimer ignores the id passed and returns a new one, which KillTimer needs.
  UINT_PTR timer = SetTimer(nullptr, 0, 15, DriveTick);
  int r = ui::MessageBoxThemed(nullptr, text, L"VarnelDesk", style);
  // DriveTick dereferences g_drive without a test, so the timer is stopped before the pointer is
  // cleared.
  KillTimer(nullptr, timer);
  g_drive = nullptr;
  return r;
}
}  // namespace

// In these rows the low hex digit of the style decides the buttons: 0 is OK, 1 OK and Cancel, 3
// Yes, No and Cancel, 4 Yes and No. Esc and closing give Cancel where there is one, otherwise No,
// otherwise OK.
TEST(ThemedBox, ResultsOfEveryInput) {
  // These are button positions, named after the Yes/No/Cancel box. In style 0x41 position 1 is
  // Cancel, so clicking No there gives IDCANCEL; in 0x40 position 0 is OK.
  const int Yes = 0, No = 1, Third = 2;
  struct Case {
    unsigned style;
    std::vector<Step> steps;
    int result;
  } cases[] = {
      {0x23, {{Act::Key, VK_ESCAPE}}, IDCANCEL},
      {0x23, {{Act::Close}}, IDCANCEL},
      {0x23, {{Act::Key, VK_RETURN}}, IDYES},
      {0x23, {{Act::Click, Yes}}, IDYES},
      {0x23, {{Act::Click, No}}, IDNO},
      {0x23, {{Act::Click, Third}}, IDCANCEL},
      {0x23, {{Act::Key, 'N'}}, IDNO},
      {0x24, {{Act::Key, VK_ESCAPE}}, IDNO},
      {0x24, {{Act::Close}}, IDNO},
      {0x24, {{Act::Key, 'Y'}}, IDYES},
      {0x24, {{Act::Key, 'N'}}, IDNO},
      {0x24, {{Act::Key, VK_RETURN}}, IDYES},
      {0x24, {{Act::Key, VK_SPACE}}, IDYES},
      {0x24, {{Act::Key, 'X'}, {Act::Key, VK_TAB}, {Act::Key, 'N'}}, IDNO},  // other keys do nothing
      {0x30, {{Act::Key, VK_RETURN}}, IDOK},
      {0x30, {{Act::Key, VK_SPACE}}, IDOK},
      {0x30, {{Act::Key, VK_ESCAPE}}, IDOK},
      {0x30, {{Act::Close}}, IDOK},
      {0x30, {{Act::Key, 'Y'}, {Act::Key, 'N'}, {Act::Click, Yes}}, IDOK},  // no Yes or No to choose
      {0x40, {{Act::Click, Yes}}, IDOK},
      {0x41, {{Act::Key, VK_ESCAPE}}, IDCANCEL},
      {0x41, {{Act::Key, VK_RETURN}}, IDOK},
      {0x41, {{Act::Click, No}}, IDCANCEL},
      {0x43, {{Act::Key, 'Y'}}, IDYES},
      // A button code other than 0, 1, 3 or 4 shows "OK" alone and Esc or closing mean OK.
      {0x02, {{Act::Key, VK_ESCAPE}}, IDOK},
      {0x32, {{Act::Close}}, IDOK},
      // A release without a press on the button does not answer (the click that opened the box).
      {0x24, {{Act::Release, Yes}, {Act::Key, VK_ESCAPE}}, IDNO},
      // Pressed on one button and released on another: nothing.
      {0x24, {{Act::Drag, Yes, No}, {Act::Key, VK_ESCAPE}}, IDNO},
      // A quit message ends the box like Esc and is posted again.
      {0x24, {{Act::Quit}}, IDNO},
      {0x41, {{Act::Quit}}, IDCANCEL},
  };
  g_en = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << c.style << ", first step " << (int)c.steps[0].act
                                    << " " << std::dec << c.steps[0].arg << ", " << c.steps.size() << " steps");
    Drive d;
    d.steps = c.steps;
    EXPECT_EQ(RunBox(d, L"Question?", c.style), c.result);
    // The closing WM_CLOSE of DriveTick can give the same result as the expected answer, for
    // example IDOK in style 0x30, so the result alone would not show that the steps were ignored.
    EXPECT_FALSE(d.overran);
    MSG m;
    // Takes the quit message out of the queue as well as testing for it. Left there, it would end
    // the next case's box at once.
    bool quit = PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
    EXPECT_EQ(quit, c.steps[0].act == Act::Quit);
    if (quit) {
      EXPECT_EQ(m.wParam, 5u);
    }
    // DriveTick finds the box by its class name, so one left open could receive the next case's
    // input.
    EXPECT_EQ(FindWindowW(L"VarnelMsg", nullptr), nullptr);
  }
}

// The labels and client size are taken on the first tick that finds the box, so a single Esc is
// script enough. Style 0x05 has a button code without a set of its own and shows OK alone.
TEST(ThemedBox, ButtonsAndClientSize) {
  struct Case {
    unsigned style;
    std::vector<std::wstring> labels;
  } cases[] = {
      {0x23, {L"Yes", L"No", L"Cancel"}}, {0x24, {L"Yes", L"No"}}, {0x30, {L"OK"}},
      {0x41, {L"OK", L"Cancel"}},         {0x05, {L"OK"}},
  };
  g_en = true;
  for (const Case& c : cases) {
    Drive d;
    d.steps = {{Act::Key, VK_ESCAPE}};
    RunBox(d, L"Word", c.style);
    EXPECT_EQ(d.labels, c.labels) << std::hex << c.style;
  }
  // Thai labels in the Thai interface.
  g_en = false;
  Drive th;
  th.steps = {{Act::Key, VK_ESCAPE}};
  RunBox(th, L"Word", 0x23);
  EXPECT_EQ(th.labels, (std::vector<std::wstring>{L"ใช่", L"ไม่", L"ยกเลิก"}));
  g_en = true;

  struct Size {
    int dpi;
    const wchar_t* text;
    int w, h;
  } sizes[] = {{96, L"Word", 468, 148}, {144, L"Word", 702, 222}};
  for (const Size& sz : sizes) {
    // The fonts are made again after each change of g_dpi so that they match it. At 144 dpi
    // everything is half as large again: 468 by 148 becomes 702 by 222.
    ui::g_dpi = sz.dpi;
    ui::InitFonts();
    Drive d;
    d.steps = {{Act::Key, VK_ESCAPE}};
    RunBox(d, sz.text, 0x30);
    EXPECT_EQ(d.client.cx, sz.w) << sz.dpi;
    EXPECT_EQ(d.client.cy, sz.h) << sz.dpi;
  }
  // The scale and fonts are globals shared with the other tests, so they go back to 96 dpi.
  ui::g_dpi = 96;
  ui::InitFonts();
  // A long text grows the box downwards, never wider than the text column.
  std::wstring longText;
  // Forty times eleven characters gives 440, far more than one line holds.
  for (int i = 0; i < 40; ++i) longText += L"many words ";
  Drive d;
  d.steps = {{Act::Key, VK_ESCAPE}};
  RunBox(d, longText.c_str(), 0x40);
  EXPECT_EQ(d.client.cx, 468);
  EXPECT_GT(d.client.cy, 148);
  // A null text is empty.
  Drive n;
  n.steps = {{Act::Key, VK_RETURN}};
  EXPECT_EQ(RunBox(n, nullptr, 0), IDOK);
  EXPECT_EQ(n.client.cx, 468);
}

TEST(Notices, QuietModeAndNoWindow) {
  // The last notice below relies on there being no main window.
  ASSERT_EQ(App::hwnd, nullptr);
  g_quiet = true;
  App::toast.clear();
  // In quiet mode a question is answered yes without a box and leaves the toast alone. Error,
  // Notify and Toast each replace the toast's text, and Error puts "ERROR: " before it.
  EXPECT_TRUE(Ask(L"Delete the page?"));
  EXPECT_EQ(App::toast, L"");
  Error(L"Cannot open the file:\nC:\\docs\\a.pdf");
  EXPECT_EQ(App::toast, L"ERROR: Cannot open the file:\nC:\\docs\\a.pdf");
  Notify(L"Saved");
  EXPECT_EQ(App::toast, L"Saved");
  Toast(L"Text copied");
  EXPECT_EQ(App::toast, L"Text copied");
  g_quiet = false;
  // Before the main window exists a notice becomes the toast even outside quiet mode.
  Notify(L"Not yet");
  EXPECT_EQ(App::toast, L"Not yet");
  App::toast.clear();
}

// --- Where boxes and dialogs appear ---

namespace {
// Shared by the test and NotePlace. A null shown means that nothing has been noted for this case,
// so the test resets the whole record before each box.
struct Placed {
  HWND owner = nullptr;
  HWND shown = nullptr;  // the first box or dialog that came
  RECT rect{};
};
Placed g_placed;

BOOL CALLBACK FirstShown(HWND h, LPARAM lp) {
  // Returning TRUE goes on to the next window and FALSE stops the search. The owner has to be left
  // out by name, because a minimized window still counts as visible.
  if (h == g_placed.owner || !IsWindowVisible(h)) return TRUE;
  *reinterpret_cast<HWND*>(lp) = h;
  return FALSE;
}

// A thread timer, run by the box's own loop: notes where the box or dialog lies, then ends it.
void CALLBACK NotePlace(HWND, UINT, UINT_PTR, DWORD) {
  HWND shown = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FirstShown, (LPARAM)&shown);
  if (!shown) return;
  // The position is noted once, at the first sighting. Later ticks merely repeat the closing
  // messages until the box has gone.
  if (!g_placed.shown) {
    g_placed.shown = shown;
    GetWindowRect(shown, &g_placed.rect);
  }
  PostMessageW(shown, WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageW(shown, WM_CLOSE, 0, 0);
}

RECT WorkArea(HWND w) {
  MONITORINFO mi{sizeof(mi)};
  // A null window gives the primary monitor. For a minimized window Windows goes by the place it
  // had before it was minimized, not by its parked position.
  GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), &mi);
  return mi.rcWork;
}
}  // namespace

// Every box and dialog goes through one placement: over its owner, or over the owner's work area while the
// owner is minimized (Windows keeps a minimized window at -32000, -32000), and always wholly on that work area.
TEST(Placement, EveryBoxAndDialogLiesOnTheWorkArea) {
  const RECT work = WorkArea(nullptr);
  // The size of each owner window. Placed 700 left of and 520 above the work area's corner, it
  // keeps a piece of 100 by 80 pixels inside; the bottom right case leaves a piece of the same
  // size.
  const int w = 800, h = 600;
  enum class State { None, Normal, Minimized };
  struct Owner {
    const char* name;
    State state;
    POINT at;
  } const owners[] = {
      {"no owner", State::None, {}},
      {"minimized", State::Minimized, {work.left + 40, work.top + 40}},
      {"on the screen", State::Normal, {(work.left + work.right - w) / 2, (work.top + work.bottom - h) / 2}},
      {"mostly above and left of the screen", State::Normal, {work.left - 700, work.top - 520}},
      {"mostly beyond the bottom right", State::Normal, {work.right - 100, work.bottom - 80}},
  };
  struct Kind {
    const char* name;
    std::function<void(HWND)> show;
  } const kinds[] = {
      {"message box", [](HWND owner) { ui::MessageBoxThemed(owner, L"Save changes?", L"VarnelDesk", 0x23); }},
      {"input box",
       [](HWND owner) {
         std::wstring value;
         ui::InputBox(owner, L"Password", L"Type the password", value, false, true);
       }},
      {"field dialog",
       [](HWND owner) {
         // FieldsDialog is given no owner, so the window is passed through App::hwnd. It goes back
         // to null because the window is destroyed after the case and the Notices test asserts
         // that there is none.
         App::hwnd = owner;
         std::wstring text;
         std::vector<DlgField> fields{{1, L"Name", &text}};
         FieldsDialog(L"Rename", fields, nullptr, 300);
         App::hwnd = nullptr;
       }},
  };
  bool quiet = g_quiet;
  g_quiet = false;
  for (const Owner& o : owners) {
    for (const Kind& k : kinds) {
      SCOPED_TRACE(testing::Message() << o.name << ", " << k.name);
      HWND owner = nullptr;
      if (o.state != State::None) {
        // The built-in STATIC class serves as a top-level window here without registering a class.
        owner = CreateWindowExW(0, L"STATIC", L"Owner", WS_OVERLAPPEDWINDOW, o.at.x, o.at.y, w, h, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_TRUE(owner);
        ShowWindow(owner, o.state == State::Minimized ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
        ASSERT_EQ(IsIconic(owner) != 0, o.state == State::Minimized);
      }
      // Set before the timer starts, so that the first tick already knows which window to leave
      // out.
      g_placed = Placed{owner};
      UINT_PTR timer = SetTimer(nullptr, 0, 20, NotePlace);
      k.show(owner);
      KillTimer(nullptr, timer);
      ASSERT_TRUE(g_placed.shown);
      // The work area is asked for again by owner: with several monitors, an owner pushed past an
      // edge may belong to a neighbouring one.
      const RECT area = WorkArea(owner), r = g_placed.rect;
      EXPECT_TRUE(r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom)
          << "box at " << r.left << "," << r.top << " - " << r.right << "," << r.bottom << "; work area "
          << area.left << "," << area.top << " - " << area.right << "," << area.bottom;
      // Centring is checked only for an owner wholly inside the work area, as elsewhere the box
      // may have to be shifted to fit. One pixel is allowed for halving odd sizes: a box 469 wide
      // over an owner 800 wide has its centre at 399, not 400.
      if (o.state == State::Normal && o.at.x >= work.left && o.at.y >= work.top && o.at.x + w <= work.right &&
          o.at.y + h <= work.bottom) {
        RECT around;
        GetWindowRect(owner, &around);
        EXPECT_NEAR((r.left + r.right) / 2, (around.left + around.right) / 2, 1);
        EXPECT_NEAR((r.top + r.bottom) / 2, (around.top + around.bottom) / 2, 1);
      }
      if (owner) DestroyWindow(owner);
    }
  }
  g_quiet = quiet;
}

// --- Menus ---

TEST(Menus, AddSplitsLabelsAndChoosesIcons) {
  // The icon follows from the id, not from the label: 1022 gets one with a null label, while 1120,
  // one past the last id with an icon here, gets none.
  struct Case {
    int id;
    const wchar_t* label;
    bool check;
    const wchar_t* text;
    const wchar_t* accel;
    const char* icon;
  } cases[] = {
      {1000, L"Open…\tCtrl+O", false, L"Open…", L"Ctrl+O", "open"},
      {1003, L"A\tB\tC", false, L"A", L"B\tC", "print"},  // only the first tab splits
      {1005, L"\tCtrl+W", false, L"", L"Ctrl+W", "close"},
      {5000, L"Close tab", false, L"Close tab", L"", "close"},
      {1014, L"50%", true, L"50%", L"", ""},
      {7005, L"report.pdf", false, L"report.pdf", L"", ""},
      {1119, L"Link", false, L"Link", L"", "link"},
      {1120, L"Out of range", false, L"Out of range", L"", ""},
      {1022, nullptr, false, L"", L"", "search"},
  };
  HMENU menu = CreatePopupMenu();
  // Drops records left by earlier menus, so that the number of records matches the position in
  // this menu.
  MenuFree();
  int pos = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    MAdd(menu, c.id, c.label, c.check);
    ASSERT_EQ(g_mitems.size(), (size_t)pos + 1);
    const MItem* m = g_mitems.back();
    EXPECT_EQ(m->text, c.text);
    EXPECT_EQ(m->accel, c.accel);
    EXPECT_EQ(m->icon, c.icon);
    EXPECT_EQ(m->checked, c.check);
    EXPECT_FALSE(m->separator);
    EXPECT_FALSE(m->submenu);
    MENUITEMINFOW mi{sizeof mi};
    mi.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoW(menu, pos, TRUE, &mi));
    EXPECT_TRUE(mi.fType & MFT_OWNERDRAW);
    // Windows hands this pointer back when it asks to measure or draw the item, so the record must
    // live as long as the menu does.
    EXPECT_EQ(mi.dwItemData, (ULONG_PTR)m);
    EXPECT_EQ((int)mi.wID, c.id);
    ++pos;
  }
  // Id 0 makes a separator whatever the label and check mark say. It is greyed so that it cannot
  // be chosen.
  MAdd(menu, 0, L"ignored", true);
  EXPECT_TRUE(g_mitems.back()->separator);
  MENUITEMINFOW mi{sizeof mi};
  mi.fMask = MIIM_STATE | MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfoW(menu, pos, TRUE, &mi));
  EXPECT_TRUE(mi.fState & MFS_GRAYED);
  EXPECT_EQ(mi.wID, 0u);

  HMENU sub = CreatePopupMenu();
  MSub(menu, sub, L"Recent\tfiles", "open");
  const MItem* s = g_mitems.back();
  EXPECT_EQ(s->text, L"Recent\tfiles");  // no split for submenus
  EXPECT_TRUE(s->submenu);
  EXPECT_EQ(s->icon, "open");
  // pos still holds the separator's position, 9 after the nine cases, so the submenu is at 10.
  EXPECT_EQ(GetSubMenu(menu, pos + 1), sub);

  // Quiet mode: the menu is destroyed with its submenu and the records freed, nothing shown.
  g_quiet = true;
  TrackMenu(menu, RECT{0, 0, 10, 10}, 0);
  g_quiet = false;
  EXPECT_TRUE(g_mitems.empty());
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_FALSE(IsMenu(sub));
}

namespace {
// Measures in pixels on the screen's device context, giving MeasureAtBothDpis a width to compare
// that does not come from MenuMeasure.
int TextWidth(HFONT f, const wchar_t* s) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, f);
  SIZE sz{};
  GetTextExtentPoint32W(dc, s, lstrlenW(s), &sz);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return sz.cx;
}

// Draws one menu item into the canvas at (0, y) with the given width and height.
void DrawItem(Canvas& c, const MItem& item, int y, int w, int h, UINT state) {
  // Fills in by hand what Windows would pass for an owner-drawn menu item. Saving and restoring
  // the context keeps fonts, colours or clipping set by MenuDraw from reaching the next drawing.
  DRAWITEMSTRUCT di{};
  di.CtlType = ODT_MENU;
  di.itemState = state;
  di.hDC = c.dc;
  di.rcItem = {0, y, w, y + h};
  di.itemData = (ULONG_PTR)&item;
  int saved = SaveDC(c.dc);
  MenuDraw(&di);
  RestoreDC(c.dc, saved);
}
}  // namespace

TEST(Menus, MeasureAtBothDpis) {
  ui::LoadEmbeddedFonts();
  for (int dpi : {96, 144}) {
    ui::g_dpi = dpi;
    ui::InitFonts();
    MItem print;
    print.text = L"Print…";
    print.accel = L"Ctrl+P";
    MEASUREITEMSTRUCT mi{ODT_MENU};
    mi.itemData = (ULONG_PTR)&print;
    MenuMeasure(&mi);
    // The width is 44 before the text, 34 between text and shortcut and 30 at the end, scaled by
    // Dp. Without a shortcut the 34 drops out too, as the second item shows.
    EXPECT_EQ((int)mi.itemHeight, ui::Dp(32));
    EXPECT_EQ((int)mi.itemWidth, ui::Dp(44) + TextWidth(ui::g_font, L"Print…") + ui::Dp(34) +
                                     TextWidth(ui::g_fontSmall, L"Ctrl+P") + ui::Dp(30));
    MItem plain;
    plain.text = L"Print…";
    mi.itemData = (ULONG_PTR)&plain;
    MenuMeasure(&mi);
    EXPECT_EQ((int)mi.itemWidth, ui::Dp(44) + TextWidth(ui::g_font, L"Print…") + ui::Dp(30));
    MItem sep;
    sep.separator = true;
    mi.itemData = (ULONG_PTR)&sep;
    MenuMeasure(&mi);
    // At 144 dpi, 9 times 1.5 is 13.5, which rounds up to 14.
    EXPECT_EQ((int)mi.itemHeight, dpi == 96 ? 9 : 14);
    EXPECT_EQ((int)mi.itemWidth, dpi == 96 ? 40 : 60);
  }
  ui::g_dpi = 96;
  ui::InitFonts();
}

TEST(Menus, HighlightAndCheckMark) {
  struct Case {
    bool dark;
    UINT state;
    COLORREF at;  // colour beside the icon, inside the highlight
  } cases[] = {
      {false, 0, RGB(255, 255, 255)},          {false, ODS_SELECTED, RGB(236, 238, 246)},
      {false, ODS_SELECTED | ODS_GRAYED, RGB(255, 255, 255)},
      {true, 0, RGB(43, 45, 49)},              {true, ODS_SELECTED, RGB(62, 65, 74)},
      {true, ODS_SELECTED | ODS_DISABLED, RGB(43, 45, 49)},
  };
  MItem item;
  item.text = L"Save";
  item.icon = "save";
  for (const Case& c : cases) {
    App::themeSet = c.dark ? 2 : 1;
    ApplyTheme();
    // Magenta is in neither theme, so a pixel that MenuDraw failed to paint shows up as a wrong
    // colour.
    Canvas cv(200, 32, RGB(255, 0, 255));
    DrawItem(cv, item, 0, 200, 32, c.state);
    // The first point lies inside the highlight, the second in the top right corner outside it,
    // which keeps the menu's background even when the item is selected. A greyed or disabled item
    // gets no highlight.
    EXPECT_EQ(cv.At(7, 16), c.at) << c.dark << " " << c.state;
    EXPECT_EQ(cv.At(198, 0), c.dark ? RGB(43, 45, 49) : RGB(255, 255, 255));
  }
  // A ticked item shows the check mark, not its own icon.
  MItem ticked = item, tickedPlain;
  // One ticked item has an icon and the other has none. Equal pictures, compared over all four
  // bytes of each pixel, prove that the icon was left out.
  ticked.checked = tickedPlain.checked = true;
  tickedPlain.text = item.text;
  Canvas a(200, 32, 0), b(200, 32, 0);
  DrawItem(a, ticked, 0, 200, 32, 0);
  DrawItem(b, tickedPlain, 0, 200, 32, 0);
  EXPECT_EQ(memcmp(a.bits, b.bits, 200 * 32 * 4), 0);
  App::themeSet = 1;
  ApplyTheme();
}

// --- The picture: message boxes and a menu in both themes ---

TEST(Picture, MessageBoxesAndMenuInBothThemes) {
  ui::LoadEmbeddedFonts();
  ui::g_dpi = 96;
  ui::InitFonts();
  g_en = true;
  const int rowH = 230;
  // One row for each theme, with the boxes at x = 10 and 488 and the menu at 966. The step of 478
  // is a box's width of 468 plus a gap of 10.
  Canvas sheet(1236, 2 * rowH, RGB(128, 128, 128));
  for (int dark = 0; dark < 2; ++dark) {
    App::themeSet = dark ? 2 : 1;
    ApplyTheme();
    int top = dark * rowH + 10;
    struct Box {
      unsigned style;
      const wchar_t* text;
      int hover;
    } boxes[] = {{0x23, L"Save the changes to \"Report.pdf\" before closing?", 1},
                 {dark ? 0x30u : 0x10u, L"Cannot open the file:\nC:\\Documents\\Quarterly report with a long name.pdf", -1}};
    for (int i = 0; i < 2; ++i) {
      Canvas box(468, 200, RGB(128, 128, 128));
      Drive d;
      d.capture = &box;
      // The capture has to come before Esc, while the window still exists. RunBox also leaves the
      // client size in d, which limits the copy to the part the box covers.
      d.steps = {{Act::Capture, boxes[i].hover}, {Act::Key, VK_ESCAPE}};
      RunBox(d, boxes[i].text, boxes[i].style);
      BitBlt(sheet.dc, 10 + i * 478, top, d.client.cx, d.client.cy, box.dc, 0, 0, SRCCOPY);
    }
    // A menu: plain, hovered, ticked, disabled, separator, submenu, no icon.
    struct Row {
      // An id of -1 marks the submenu row and 0 the separator.
      int id;
      const wchar_t* label;
      bool check;
      UINT state;
    } rows[] = {{1000, L"Open…\tCtrl+O", false, 0},   {1001, L"Save\tCtrl+S", false, ODS_SELECTED},
                {1095, L"Thumbnails", true, 0},         {1003, L"Print…\tCtrl+P", false, ODS_GRAYED},
                {0, nullptr, false, ODS_GRAYED},        {-1, L"Recent files", false, 0},
                {7000, L"report & notes.pdf", false, 0}};
    HMENU menu = CreatePopupMenu(), sub = CreatePopupMenu();
    // Each row adds one record, so g_mitems and rows run in step, and the drawing loop below can
    // take an item's state from rows by the same index.
    for (const Row& r : rows)
      if (r.id >= 0) MAdd(menu, r.id, r.label, r.check);
      else MSub(menu, sub, r.label, "open");
    // All items are drawn at the width of the widest, so it has to be known before the first is
    // drawn.
    int w = 0;
    for (MItem* m : g_mitems) {
      MEASUREITEMSTRUCT mi{ODT_MENU};
      mi.itemData = (ULONG_PTR)m;
      MenuMeasure(&mi);
      w = std::max(w, (int)mi.itemWidth);
    }
    int y = top;
    for (size_t i = 0; i < g_mitems.size(); ++i) {
      MEASUREITEMSTRUCT mi{ODT_MENU};
      mi.itemData = (ULONG_PTR)g_mitems[i];
      MenuMeasure(&mi);
      Canvas item(w, mi.itemHeight, 0);
      DrawItem(item, *g_mitems[i], 0, w, mi.itemHeight, rows[i].state);
      BitBlt(sheet.dc, 966, y, w, mi.itemHeight, item.dc, 0, 0, SRCCOPY);
      y += mi.itemHeight;
    }
    // The menu goes first because its items point to the records that MenuFree releases.
    // Destroying it also destroys the submenu attached to it.
    DestroyMenu(menu);
    MenuFree();
  }
  App::themeSet = 1;
  ApplyTheme();
  ExpectLikeGolden(sheet, L"ui_boxes.png");
}
