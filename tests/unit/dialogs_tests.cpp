// The dialogs driven in-process: a thread timer runs scripted steps inside each dialog's own loop.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <functional>
#include "core/app.h"
#include "shell/main_window.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include "tests/unit/dialogs_support.h"

namespace {
// A dialog's client rectangle of one child, in design pixels at the current DPI.
RECT ChildRect(HWND dlg, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  // The RECT is passed as two points and goes from screen to client coordinates. Nothing is scaled
  // back, so a left edge of 14 at 96 DPI reads 21 at 144 DPI.
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

HWND FindChild(HWND dlg, int id) { return GetDlgItem(dlg, id); }

// ---- Modal frame and input box ----

struct InputGeometry {
  bool multi;
  int dpi;
  // The expected sizes and rectangles are real client pixels at the DPI of the case.
  SIZE client;
  RECT edit, ok, cancel;
};

// Checks the layout from a step while the box is open, then leaves it with Escape. The third case
// is the first one times 144 / 96 = 1.5: the edit field's 14, 36, 406, 60 become 21, 54, 609, 90.
TEST(InputBox, ChildrenAndRectangles) {
  const InputGeometry cases[] = {
      {false, 96, {420, 130}, {14, 36, 406, 60}, {226, 90, 312, 118}, {320, 90, 406, 118}},
      {true, 96, {420, 230}, {14, 36, 406, 176}, {226, 190, 312, 218}, {320, 190, 406, 218}},
      {false, 144, {630, 195}, {21, 54, 609, 90}, {339, 135, 468, 177}, {480, 135, 609, 177}},
  };
  for (const auto& c : cases) {
    // Must come before the box is created, since the layout and fonts are taken at the DPI in
    // force then, and it stays until the box has closed.
    DpiScope dpi(c.dpi);
    std::wstring value = L"start";
    bool ok = Drive(
        {[&] {
           HWND dlg = TopWindow(L"VarnelModal");
           // A failed ASSERT leaves only this step, not the test. Escape is then not posted, and
           // an open dialog would have to wait for the script's forced closing.
           ASSERT_TRUE(dlg);
           EXPECT_EQ(ClientSize(dlg).cx, c.client.cx);
           EXPECT_EQ(ClientSize(dlg).cy, c.client.cy);
           EXPECT_FALSE(IsWindowEnabled(App::hwnd));
           HWND edit = FindChild(dlg, 101), ok = FindChild(dlg, 1), cancel = FindChild(dlg, 2);
           EXPECT_EQ(ChildRect(dlg, edit), c.edit);
           EXPECT_EQ(ChildRect(dlg, ok), c.ok);
           EXPECT_EQ(ChildRect(dlg, cancel), c.cancel);
           LONG es = GetWindowLongW(edit, GWL_STYLE);
           EXPECT_EQ((es & ES_MULTILINE) != 0, c.multi);
           EXPECT_EQ((es & ES_WANTRETURN) != 0, c.multi);
           EXPECT_EQ((es & WS_VSCROLL) != 0, c.multi);
           EXPECT_EQ(GetWindowLongW(ok, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
           EXPECT_EQ(GetWindowLongW(cancel, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
           // The owner-draw type takes the place of the default-button type, so the main button is
           // told apart by this window property instead.
           EXPECT_TRUE(GetPropW(ok, L"VarnelPrimary"));
           EXPECT_FALSE(GetPropW(cancel, L"VarnelPrimary"));
           EXPECT_EQ(GetFocus(), edit);
           // The start values 1 and 0 are both wrong on purpose of the check: an unanswered
           // message cannot pass. The expected 0 to 5 spans all of "start", so typing would
           // replace the preset text.
           DWORD from = 1, to = 0;
           SendMessageW(edit, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
           EXPECT_EQ(from, 0u);
           EXPECT_EQ(to, 5u);
           PostKey(edit, VK_ESCAPE);
         }},
        [&] { return ui::InputBox(App::hwnd, L"Title", L"Prompt", value, c.multi, false); });
    EXPECT_FALSE(ok);
    // The owner was disabled while the box was open; it has to be usable again once the call
    // returns.
    EXPECT_TRUE(IsWindowEnabled(App::hwnd));
    EXPECT_FALSE(TopWindow(L"VarnelModal"));
  }
}

// What the user does in the box, and what the box gives back.
struct InputCase {
  const char* name;
  bool multi;
  // Runs as a single step. What it posts is handled after it returns, in the order posted, so text
  // set directly is already in place when the key or click arrives.
  std::function<void(HWND dlg, HWND edit)> act;
  bool result;
  // The variable starts as "old". A cancelled box must leave it alone, even though the field then
  // holds other text.
  std::wstring value;
};

TEST(InputBox, KeysAndButtons) {
  // Replaces the whole text at once, with no key messages, so it works the same in single-line and
  // multi-line fields.
  auto type = [](HWND edit, const wchar_t* text) { SetWindowTextW(edit, text); };
  const InputCase cases[] = {
      {"typed text and Enter", false, [&](HWND, HWND e) { type(e, L"hello"); PostKey(e, VK_RETURN); }, true, L"hello"},
      {"Esc keeps the value", false, [&](HWND, HWND e) { type(e, L"x"); PostKey(e, VK_ESCAPE); }, false, L"old"},
      {"Cancel button", false, [&](HWND d, HWND e) { type(e, L"x"); Click(GetDlgItem(d, 2)); }, false, L"old"},
      {"close box", false, [&](HWND d, HWND e) { type(e, L"x"); PostMessageW(d, WM_CLOSE, 0, 0); }, false, L"old"},
      {"OK with an empty field", false, [&](HWND d, HWND e) { type(e, L""); Click(GetDlgItem(d, 1)); }, true, L""},
      {"Enter on a focused Cancel", false,
       [&](HWND d, HWND e) {
         type(e, L"x");
         // With the focus on Cancel, Enter must press that button and not the primary one. The
         // focus has to move before the key is posted to the button.
         SetFocus(GetDlgItem(d, 2));
         PostKey(GetDlgItem(d, 2), VK_RETURN);
       },
       false, L"old"},
      {"Enter on a focused OK", false,
       [&](HWND d, HWND e) {
         type(e, L"y");
         // The counterpart of the Cancel case: the focused OK button takes Enter and the typed
         // text is handed back.
         SetFocus(GetDlgItem(d, 1));
         PostKey(GetDlgItem(d, 1), VK_RETURN);
       },
       true, L"y"},
      {"Esc in a multi-line field", true, [&](HWND, HWND e) { type(e, L"x"); PostKey(e, VK_ESCAPE); }, false, L"old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring value = L"old";
    bool ok = Drive({[&] {
                      HWND dlg = TopWindow(L"VarnelModal");
                      ASSERT_TRUE(dlg);
                      c.act(dlg, GetDlgItem(dlg, 101));
                    }},
                    [&] { return ui::InputBox(App::hwnd, L"T", L"P", value, c.multi, false); });
    EXPECT_EQ(ok, c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_TRUE(IsWindowEnabled(App::hwnd));
  }
}

// The work is split over three steps because a sent message overtakes posted ones. Enter is posted
// so that the dialog's loop sees it as a real key; only on a later tick is "b" sent, and only
// after that is OK clicked. In one step, "b" would land before the line break.
TEST(InputBox, EnterInMultiLineFieldMakesALineBreak) {
  std::wstring value;
  bool ok = Drive({[&] {
                     HWND edit = GetDlgItem(TopWindow(L"VarnelModal"), 101);
                     SendMessageW(edit, WM_CHAR, L'a', 0);
                     PostKey(edit, VK_RETURN);
                   },
                   [&] { SendMessageW(GetDlgItem(TopWindow(L"VarnelModal"), 101), WM_CHAR, L'b', 0); },
                   [&] { Click(GetDlgItem(TopWindow(L"VarnelModal"), 1)); }},
                  [&] { return ui::InputBox(App::hwnd, L"T", L"P", value, true, false); });
  EXPECT_TRUE(ok);
  // A Windows edit control stores a line break as carriage return and line feed, and the box
  // returns the pair unchanged.
  EXPECT_EQ(value, L"a\r\nb");
}

TEST(InputBox, PasswordFieldIsMasked) {
  std::wstring value = L"secret";
  LONG style = 0;
  Drive({[&] {
          HWND edit = GetDlgItem(TopWindow(L"VarnelModal"), 101);
          // Read while the box is open, because the edit control no longer exists after the call
          // returns.
          style = GetWindowLongW(edit, GWL_STYLE);
          PostKey(edit, VK_RETURN);
        }},
        [&] { return ui::InputBox(App::hwnd, L"T", L"P", value, false, true); });
  EXPECT_TRUE(style & ES_PASSWORD);
  // The mask affects only what is drawn; the value comes back as plain text.
  EXPECT_EQ(value, L"secret");
}

// A quit message that arrives inside the dialog must end it like a cancel, and must also reach the
// loop outside. The box therefore has to post it again with the same exit code, here 7.
TEST(ModalFrame, QuitMessageEndsTheDialogAndIsSeenAgain) {
  std::wstring value = L"v";
  bool ok = Drive({[] { PostQuitMessage(7); }},
                  [&] { return ui::InputBox(App::hwnd, L"T", L"P", value, false, false); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(value, L"v");
  MSG m;
  // Taking the message off the queue matters for the tests that follow: left there, it would end
  // the next dialog at once.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_TRUE(IsWindowEnabled(App::hwnd));
}

TEST(ModalFrame, ChildStylesAndCommands) {
  // The dialog works on this object through a pointer, so it must live until DestroyWindow. No
  // modal loop runs here; the messages are sent directly and have taken effect when SendMessageW
  // returns.
  ui::ModalState st;
  std::vector<int> seen;
  st.onCommand = [&](int id) { seen.push_back(id); };
  HWND dlg = ui::CreateModal(App::hwnd, L"T", 300, 200, &st);
  ASSERT_TRUE(dlg);
  HWND check = ui::Child(dlg, L"BUTTON", L"c", BS_AUTOCHECKBOX, 10, 10, 100, 20, 10);
  HWND radio = ui::Child(dlg, L"BUTTON", L"r", BS_AUTORADIOBUTTON, 10, 40, 100, 20, 11);
  HWND group = ui::Child(dlg, L"BUTTON", L"g", BS_GROUPBOX, 10, 70, 100, 40, 12);
  HWND push = ui::Child(dlg, L"BUTTON", L"p", BS_PUSHBUTTON, 10, 120, 100, 20, 13);
  HWND lower = ui::Child(dlg, L"button", L"l", BS_PUSHBUTTON, 10, 150, 100, 20, 14);
  EXPECT_EQ(GetWindowLongW(check, GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
  EXPECT_EQ(GetWindowLongW(radio, GWL_STYLE) & BS_TYPEMASK, BS_AUTORADIOBUTTON);
  EXPECT_EQ(GetWindowLongW(group, GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
  // A push button is turned into an owner-drawn one, while check boxes, radio buttons and group
  // boxes keep the type they were given.
  EXPECT_EQ(GetWindowLongW(push, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  // The class name is compared exactly.
  EXPECT_EQ(GetWindowLongW(lower, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  EXPECT_EQ((HFONT)SendMessageW(push, WM_GETFONT, 0, 0), ui::g_font);
  // The low word of the parameter is the control id and the high word the notification code. Only
  // a click reaches onCommand, so 13 is recorded and 14 is not.
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(13, BN_CLICKED), (LPARAM)push);
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(14, EN_CHANGE), (LPARAM)lower);  // not a click: ignored
  EXPECT_EQ(seen, std::vector<int>{13});
  // BN_CLICKED is 0, so a bare 2 reads as a click on id 2. It sets done and result in the state;
  // the test destroys the window itself.
  SendMessageW(dlg, WM_COMMAND, 2, 0);
  EXPECT_TRUE(st.done);
  EXPECT_EQ(st.result, 2);
  DestroyWindow(dlg);
}

TEST(ModalFrame, WithoutOwnerCentresOnTheWorkArea) {
  ui::ModalState st;
  HWND dlg = ui::CreateModal(nullptr, L"T", 300, 200, &st);
  ASSERT_TRUE(dlg);
  RECT wa, r;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
  GetWindowRect(dlg, &r);
  // The outer size, frame included, is what gets centred. With a work area from 0 to 1920 and a
  // window 316 wide, left is (1920 - 316) / 2 = 802.
  EXPECT_EQ(r.left, wa.left + (wa.right - wa.left - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, wa.top + (wa.bottom - wa.top - (r.bottom - r.top)) / 2);
  EXPECT_EQ(GetWindow(dlg, GW_OWNER), nullptr);
  DestroyWindow(dlg);
}

TEST(ModalFrame, CentredOnTheOwner) {
  ui::ModalState st;
  HWND dlg = ui::CreateModal(App::hwnd, L"T", 300, 200, &st);
  RECT o, r;
  GetWindowRect(App::hwnd, &o);
  GetWindowRect(dlg, &r);
  // The same sum as for the work area, taken from the owner's outer rectangle. The integer
  // division must match the one used for placing, or an odd difference would be off by a pixel.
  EXPECT_EQ(r.left, o.left + (o.right - o.left - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, o.top + (o.bottom - o.top - (r.bottom - r.top)) / 2);
  EXPECT_EQ(GetWindow(dlg, GW_OWNER), App::hwnd);
  DestroyWindow(dlg);
}

// Push buttons, check boxes, radio buttons and combo boxes as the dialog painters draw them.
TEST(ModalFrame, PainterPictures) {
  for (bool dark : {false, true}) {
    // The theme is set before the controls are made and goes back at the end of each round, after
    // the dialog has been destroyed.
    ThemeScope theme(dark);
    ui::ModalState st;
    HWND dlg = ui::CreateModal(App::hwnd, L"Controls", 420, 230, &st);
    ui::Child(dlg, L"BUTTON", L"Primary", BS_DEFPUSHBUTTON | WS_TABSTOP, 14, 14, 120, 28, 1);
    HWND focused = ui::Child(dlg, L"BUTTON", L"Focused", WS_TABSTOP, 144, 14, 120, 28, 2);
    HWND off = ui::Child(dlg, L"BUTTON", L"Disabled", BS_DEFPUSHBUTTON, 274, 14, 120, 28, 3);
    EnableWindow(off, FALSE);
    ui::Child(dlg, L"BUTTON", std::wstring(300, L'W').c_str(), 0, 14, 52, 380, 28, 4);  // cut to 159 characters
    std::vector<HWND> checks = {
        ui::Child(dlg, L"BUTTON", L"Ticked", BS_AUTOCHECKBOX, 14, 92, 120, 24, 5),
        ui::Child(dlg, L"BUTTON", L"Not ticked", BS_AUTOCHECKBOX, 144, 92, 120, 24, 6),
        ui::Child(dlg, L"BUTTON", L"Disabled", BS_AUTOCHECKBOX, 274, 92, 120, 24, 7),
        ui::Child(dlg, L"BUTTON", L"Chosen", BS_AUTORADIOBUTTON, 14, 122, 120, 24, 8),
        ui::Child(dlg, L"BUTTON", L"Other", BS_AUTORADIOBUTTON, 144, 122, 120, 24, 9),
    };
    for (int id : {5, 7, 8}) SendMessageW(GetDlgItem(dlg, id), BM_SETCHECK, BST_CHECKED, 0);
    // Element 2 is id 7, which was ticked just above, so the picture shows a control both ticked
    // and disabled.
    EnableWindow(checks[2], FALSE);
    for (int i = 0; i < 2; ++i) {
      HWND combo = ui::Child(dlg, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP, 14 + 200 * i, 160, 180, 200, 10 + i);
      // The old window procedure is put on record before the swap, so it is already there when
      // ThemedComboProc gets its first message.
      SetPropW(combo, L"VarnelOldProc", (HANDLE)GetWindowLongPtrW(combo, GWLP_WNDPROC));
      SetWindowLongPtrW(combo, GWLP_WNDPROC, (LONG_PTR)ui::ThemedComboProc);
      // The second shows no text: its item is 500 characters long.
      SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)(i ? std::wstring(500, L'x').c_str() : L"Fit to paper"));
      SendMessageW(combo, CB_SETCURSEL, 0, 0);
    }
    ShowWindow(dlg, SW_SHOWNORMAL);
    SetFocus(focused);
    // No message loop runs in this test, so the pending painting has to be forced here.
    UpdateWindow(dlg);
    // The check boxes and radio buttons are drawn straight onto their windows. This must follow
    // UpdateWindow, whose ordinary painting would otherwise cover the result, and must come before
    // the picture is taken.
    for (HWND c : checks) {
      RECT rc;
      GetClientRect(c, &rc);
      HDC dc = GetDC(c);
      ui::DrawModalCheck(c, dc, rc);
      ReleaseDC(c, dc);
    }
    ExpectPicture(dlg, dark ? L"controls-dark" : L"controls-light");
    DestroyWindow(dlg);
  }
}

TEST(ModalFrame, BrushesFollowTheTheme) {
  ThemeScope light(false);
  LOGBRUSH lb;
  GetObjectW(ui::ModalBrush(), sizeof(lb), &lb);
  EXPECT_EQ(lb.lbColor, RGB(255, 255, 255));
  {
    ThemeScope dark(true);
    // The brush is asked for again under the new theme instead of reusing the earlier handle, and
    // its colour is read from the handle itself.
    GetObjectW(ui::ModalBrush(), sizeof(lb), &lb);
    EXPECT_EQ(lb.lbColor, RGB(43, 45, 49));
    GetObjectW(ui::ModalBrush(true), sizeof(lb), &lb);
    EXPECT_EQ(lb.lbColor, RGB(30, 31, 34));
  }
}
}  // namespace

namespace {
// ---- Signature pad ----

using Strokes = std::vector<std::vector<Gdiplus::PointF>>;

HWND Pad() { return TopWindow(L"VarnelModal"); }

// Needs at least one point. The button goes down at the first, moves through the rest and comes up
// at the last; a single point gives a click with no move. Everything is posted, so the strokes
// exist only when a later step runs or a later posted message is handled.
void Stroke(HWND pad, std::initializer_list<POINT> points) {
  auto it = points.begin();
  PostMessageW(pad, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(it->x, it->y));
  for (++it; it != points.end(); ++it) PostMessageW(pad, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(it->x, it->y));
  POINT last = *(points.end() - 1);
  PostMessageW(pad, WM_LBUTTONUP, 0, MAKELPARAM(last.x, last.y));
}

// The drawing box runs from 14, 36 to 506, 246. A stroke must start inside it, with the right edge
// excluded, but later points are pulled to the nearest edge. So 600, 300 becomes 506, 246, and -9,
// 20 becomes 14, 36, which also needs the coordinates read as signed 16-bit values.
TEST(SignaturePad, LayoutAndClampedStrokes) {
  Strokes strokes;
  bool placed = Drive({[&] {
                         HWND pad = Pad();
                         ASSERT_TRUE(pad);
                         wchar_t title[32] = {};
                         GetWindowTextW(pad, title, 32);
                         EXPECT_STREQ(title, L"Sign");
                         EXPECT_EQ(ClientSize(pad).cx, 520);
                         EXPECT_EQ(ClientSize(pad).cy, 300);
                         EXPECT_EQ(ChildRect(pad, GetDlgItem(pad, 100)), (RECT{14, 258, 100, 286}));
                         EXPECT_EQ(ChildRect(pad, GetDlgItem(pad, 1)), (RECT{312, 258, 412, 286}));
                         EXPECT_EQ(ChildRect(pad, GetDlgItem(pad, 2)), (RECT{420, 258, 506, 286}));
                         EXPECT_FALSE(GetPropW(GetDlgItem(pad, 100), L"VarnelPrimary"));
                         EXPECT_TRUE(GetPropW(GetDlgItem(pad, 1), L"VarnelPrimary"));
                         Stroke(pad, {{5, 5}, {50, 50}});               // starts outside the box: nothing
                         Stroke(pad, {{506, 100}, {480, 100}});         // the right edge is outside too
                         Stroke(pad, {{20, 40}, {600, 300}, {-9, 20}, {100, 100}});
                       },
                       [&] {
                         // The pad fills the caller's vector while it is still open, which is why
                         // this step can look into it.
                         ASSERT_EQ(strokes.size(), 1u);
                         const auto& s = strokes[0];
                         // One point from the button going down and three from the moves;
                         // releasing the button adds none.
                         ASSERT_EQ(s.size(), 4u);
                         EXPECT_EQ(s[0].X, 20);
                         EXPECT_EQ(s[0].Y, 40);
                         EXPECT_EQ(s[1].X, 506);  // clamped, both edges included
                         EXPECT_EQ(s[1].Y, 246);
                         EXPECT_EQ(s[2].X, 14);
                         EXPECT_EQ(s[2].Y, 36);
                         EXPECT_EQ(s[3].X, 100);
                         // The mouse capture must end with the stroke, or clicks elsewhere would
                         // still go to the pad.
                         EXPECT_EQ(GetCapture(), nullptr);
                         Click(GetDlgItem(Pad(), 1));
                       }},
                      [&] { return ui::SignaturePad(App::hwnd, strokes); });
  EXPECT_TRUE(placed);
}

struct PadCase {
  const char* name;
  std::function<void(HWND)> act;
  bool result;
  // The strokes left in the caller's vector, which is not tied to the result: a cancelled pad
  // still leaves what was drawn.
  size_t strokes;
};

// In these cases placing succeeds once there are two points in all. One click gives a single point
// and returns false; two clicks give two strokes of one point each and return true, as does one
// stroke of two points.
TEST(SignaturePad, Results) {
  const PadCase cases[] = {
      {"nothing drawn", [](HWND p) { Click(GetDlgItem(p, 1)); }, false, 0},
      {"one click", [](HWND p) { Stroke(p, {{60, 60}}); Click(GetDlgItem(p, 1)); }, false, 1},
      {"two clicks", [](HWND p) { Stroke(p, {{60, 60}}); Stroke(p, {{90, 90}}); Click(GetDlgItem(p, 1)); }, true, 2},
      {"Cancel keeps the strokes", [](HWND p) { Stroke(p, {{60, 60}, {90, 90}}); Click(GetDlgItem(p, 2)); }, false, 1},
      {"Escape", [](HWND p) { Stroke(p, {{60, 60}, {90, 90}}); PostKey(p, VK_ESCAPE); }, false, 1},
      {"close box", [](HWND p) { Stroke(p, {{60, 60}, {90, 90}}); PostMessageW(p, WM_CLOSE, 0, 0); }, false, 1},
      {"Enter places", [](HWND p) { Stroke(p, {{60, 60}, {90, 90}}); PostKey(p, VK_RETURN); }, true, 1},
      {"Clear empties the caller's vector",
       [](HWND p) {
         Stroke(p, {{60, 60}, {90, 90}});
         // Both clicks are posted after the stroke, so the pad is emptied before the second one
         // tries to place it, and the result is false.
         Click(GetDlgItem(p, 100));
         Click(GetDlgItem(p, 1));
       },
       false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Strokes strokes;
    bool r = Drive({[&] { c.act(Pad()); }}, [&] { return ui::SignaturePad(App::hwnd, strokes); });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(strokes.size(), c.strokes);
  }
  // Strokes passed in are shown and kept.
  Strokes given{{{30, 50}, {200, 120}}};
  // Strokes handed in count like drawn ones: the two points given here are enough to place without
  // drawing more.
  EXPECT_TRUE(Drive({[] { Click(GetDlgItem(Pad(), 1)); }}, [&] { return ui::SignaturePad(App::hwnd, given); }));
  EXPECT_EQ(given.size(), 1u);
}

TEST(SignaturePad, Pictures) {
  for (bool dark : {false, true})
    for (bool thai : {false, true}) {
      ThemeScope theme(dark);
      LangScope lang(thai);
      std::wstring name = std::wstring(L"signature-pad-") + (dark ? L"dark" : L"light") + (thai ? L"-th" : L"-en");
      // One stroke is handed in and the first step draws a second, so the picture covers both ways
      // in. Taking it in the next step gives the posted mouse messages time to be handled.
      Strokes strokes{{{40, 120}, {90, 70}, {140, 170}, {200, 90}, {260, 150}}};
      Drive({[&] { Stroke(Pad(), {{300, 200}, {360, 80}, {420, 200}}); },
             [&] {
               HWND pad = Pad();
               // A fixed focus keeps the picture the same from run to run.
               SetFocus(GetDlgItem(pad, 100));
               ExpectPicture(pad, name);
               PostKey(pad, VK_ESCAPE);
             }},
            [&] { return ui::SignaturePad(App::hwnd, strokes); });
    }
}

TEST(InputBox, Pictures) {
  for (bool dark : {false, true})
    for (bool thai : {false, true}) {
      ThemeScope theme(dark);
      // The language has to be in force before T() is called for the title and prompt, which
      // happens when the box is opened below.
      LangScope lang(thai);
      std::wstring value = L"Quarterly report";
      std::wstring name = std::wstring(L"input-box-") + (dark ? L"dark" : L"light") + (thai ? L"-th" : L"-en");
      // The key is only posted, so the box is still open and unchanged while the picture is taken.
      Drive({[&] { ExpectPicture(TopWindow(L"VarnelModal"), name); PostKey(GetFocus(), VK_ESCAPE); }},
            [&] { return ui::InputBox(App::hwnd, T(L"ต้องใช้รหัสผ่าน"), T(L"ใส่รหัสผ่านเพื่อเปิดเอกสารนี้"), value, false,
                                      false); });
    }
}
}  // namespace

namespace {
// ---- Searchable pick list ----

std::vector<std::wstring> Fonts(int n) {
  std::vector<std::wstring> items;
  for (int i = 0; i < n; ++i) items.push_back(L"Font " + std::to_wstring(i));
  return items;
}

HWND Popup() { return TopWindow(L"VarnelPick"); }
// The popup keeps a pointer to its state in the window's user data. Call this only while the popup
// is open, and don't hold the reference beyond the step.
PickState& StateOfPopup() { return *reinterpret_cast<PickState*>(GetWindowLongPtrW(Popup(), GWLP_USERDATA)); }

// An anchor rectangle in the middle of the primary work area.
RECT MiddleAnchor(int width = 200) {
  RECT wa;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
  // Moving up by 200 leaves room below. In a work area 1040 high the anchor spans 320 to 350, and
  // a popup of 356 with a gap of 2 ends at 708.
  int x = (wa.left + wa.right) / 2, y = (wa.top + wa.bottom) / 2 - 200;
  return {x, y, x + width, y + 30};
}

struct PresetGuard {
  // The preset text is a global that the next list would also pick up, so the destructor clears
  // it. A "-" leaves the list unfiltered in these tests.
  explicit PresetGuard(const wchar_t* text) { g_pickTest = text; }
  ~PresetGuard() { g_pickTest.clear(); }
};

struct FilterCase {
  const wchar_t* search;
  int current;
  size_t shown;
  // sel and top count rows of the filtered list, while result is an index into the full one.
  // Searching "T 2" selects row 0 but returns 2.
  int sel, top, result;
};

// Ten rows are visible. Current 15 gives top 15 - 5 = 10; 38 would give 33 but stops at 40 - 10 =
// 30; 3 would give -2 and stops at 0. The search ignores case and matches inside the text: "font
// 1" finds Font 1 and Font 10 to 19, eleven rows.
TEST(PickList, SearchTopRowAndResult) {
  auto items = Fonts(40);
  const FilterCase cases[] = {
      {L"-", 15, 40, 15, 10, 15},  // the current value centred
      {L"-", 38, 40, 38, 30, 38},  // top clamped to count - rows
      {L"-", 3, 40, 3, 0, 3},
      {L"font 1", 15, 11, 0, 0, 1},  // a search starts at the first match
      {L"T 2", 0, 11, 0, 0, 2},
      {L"zzz", 15, 0, 0, 0, -1},  // Enter with nothing shown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "current " << c.current);
    PresetGuard preset(c.search);
    int r = Drive({[&] {
                    PickState& s = StateOfPopup();
                    EXPECT_EQ(s.shown.size(), c.shown);
                    EXPECT_EQ(s.sel, c.sel);
                    EXPECT_EQ(s.top, c.top);
                    PostKey(s.search, VK_RETURN);
                  }},
                  [&] { return PickFromList(App::hwnd, MiddleAnchor(), items, c.current); });
    EXPECT_EQ(r, c.result);
  }
}

TEST(PickList, MatchesCaseAsTheSystemMapsIt) {
  std::vector<std::wstring> items = {L"Ecole", L"ÉCLAIR", L"Arial", L"Noto Sans Thai", L"ÉCLAT"};
  PresetGuard preset(L"écla");
  std::vector<int> shown;
  // The row list is copied out because the state belongs to the open popup.
  Drive({[&] { shown = StateOfPopup().shown; PostKey(StateOfPopup().search, VK_ESCAPE); }},
        [&] { return PickFromList(App::hwnd, MiddleAnchor(), items, 0); });
  // Both accented names are found by a lower-case search, which a mapping of plain ASCII letters
  // would miss.
  EXPECT_EQ(shown, (std::vector<int>{1, 4}));
}

// Follows one list of 40 through keys, wheel and pointer. Input is posted in one step and its
// effect checked in the next, after the popup's loop has handled it.
TEST(PickList, KeysWheelAndPointer) {
  auto items = Fonts(40);
  PresetGuard preset(L"-");
  int r = Drive({[&] {
                   PickState& s = StateOfPopup();
                   EXPECT_TRUE(IsWindowEnabled(App::hwnd));  // the owner stays enabled
                   EXPECT_EQ(GetFocus(), s.search);
                   wchar_t cue[64] = {};
                   SendMessageW(s.search, EM_GETCUEBANNER, (WPARAM)cue, 64);
                   EXPECT_STREQ(cue, L"Type to search");
                   for (int i = 0; i < 3; ++i) PostKey(s.search, VK_DOWN);
                   PostKey(s.search, VK_NEXT);
                 },
                 [&] {
                   PickState& s = StateOfPopup();
                   // Three rows down and one page of ten: 3 + 10 = 13. The list scrolls just
                   // enough to keep that the last visible row, so top is 13 - 9 = 4.
                   EXPECT_EQ(s.sel, 13);
                   EXPECT_EQ(s.top, 4);
                   PostKey(s.search, VK_PRIOR);
                   for (int i = 0; i < 5; ++i) PostKey(s.search, VK_UP);
                 },
                 [&] {
                   PickState& s = StateOfPopup();
                   // Page up goes from 13 to 3, and the five further steps up stop at 0.
                   EXPECT_EQ(s.sel, 0);
                   EXPECT_EQ(s.top, 0);
                   PostMessageW(s.search, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-240), 0);
                 },
                 [&] {
                   PickState& s = StateOfPopup();
                   // Each notch of 120 scrolls three rows, so -240 moves down by six.
                   EXPECT_EQ(s.top, 6);  // two notches down
                   EXPECT_EQ(s.sel, 0);  // the wheel leaves the selection
                   PostMessageW(s.search, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)120 * 5), 0);
                 },
                 [&] {
                   PickState& s = StateOfPopup();
                   // Five notches up would be 15 rows, but the top stops at 0.
                   EXPECT_EQ(s.top, 0);
                   // Rows begin at 48 and are 30 high: (178 - 48) / 30 is row 4. The top must be
                   // back at 0 for the row to equal the item.
                   PostMessageW(s.popup, WM_MOUSEMOVE, 0, MAKELPARAM(60, 48 + 30 * 4 + 10));
                 },
                 [&] {
                   PickState& s = StateOfPopup();
                   EXPECT_EQ(s.sel, 4);  // the highlight follows the pointer
                   PostMessageW(s.popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 48 + 30 * 7 + 2));
                 }},
                [&] { return PickFromList(App::hwnd, MiddleAnchor(), items, 0); });
  EXPECT_EQ(r, 7);
}

TEST(PickList, ShortListHasNoScrolling) {
  auto items = Fonts(6);
  PresetGuard preset(L"-");
  Drive({[&] {
          PickState& s = StateOfPopup();
          PostMessageW(s.search, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-360), 0);
          PostKey(s.search, VK_NEXT);
        },
         [&] {
           PickState& s = StateOfPopup();
           EXPECT_EQ(s.top, 0);
           // Six items fit in the ten rows, so the wheel moves nothing, and a page down from 2
           // stops at the last item.
           EXPECT_EQ(s.sel, 5);
           PostMessageW(s.popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 48 + 30 * 8));  // below the rows
           PostKey(s.search, VK_ESCAPE);
         }},
        [&] { return PickFromList(App::hwnd, MiddleAnchor(), items, 2); });
}

TEST(PickList, Placement) {
  auto items = Fonts(12);
  RECT wa;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
  struct Case {
    RECT anchor;
    bool above;
    int width;
  } cases[] = {
      {MiddleAnchor(200), false, 300},
      {MiddleAnchor(420), false, 420},
      {RECT{wa.left + 400, wa.bottom - 60, wa.left + 600, wa.bottom - 30}, true, 300},
  };
  // 48 above the rows, ten rows of 30, and 8 more make 356. Twelve items are needed to fill the
  // ten rows.
  int height = 48 + 8 + 300;
  for (const auto& c : cases) {
    RECT r{};
    Drive({[&] {
            GetWindowRect(Popup(), &r);
            PostKey(StateOfPopup().search, VK_ESCAPE);
          }},
          [&] { return PickFromList(App::hwnd, c.anchor, items, 0); });
    // The right edges line up, and the popup is at least 300 wide: with an anchor of 200 it
    // reaches 100 further left, while an anchor of 420 sets the width itself.
    EXPECT_EQ(r.right, c.anchor.right);
    EXPECT_EQ(r.right - r.left, c.width);
    EXPECT_EQ(r.bottom - r.top, height);
    // The popup sits 2 pixels from the anchor. In the last case only 30 pixels remain below, so it
    // opens above instead.
    EXPECT_EQ(r.top, c.above ? c.anchor.top - height - 2 : c.anchor.bottom + 2);
  }
}

TEST(PickList, DismissedByDeactivationAndQuit) {
  auto items = Fonts(12);
  // Activating the main window takes activation from the popup, which must close with -1, as on a
  // cancel, and not return the current item.
  EXPECT_EQ(Drive({[] { SetActiveWindow(App::hwnd); }},
                  [&] { return PickFromList(App::hwnd, MiddleAnchor(), items, 4); }),
            -1);
  EXPECT_EQ(Drive({[] { PostQuitMessage(3); }}, [&] { return PickFromList(App::hwnd, MiddleAnchor(), items, 4); }),
            -1);
  MSG m;
  // The quit message must survive the list's own loop, and is removed here so that it cannot end
  // the next test's dialog.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(Popup());
}

TEST(PickList, Pictures) {
  auto items = Fonts(40);
  for (bool dark : {false, true})
    for (bool thai : {false, true}) {
      ThemeScope theme(dark);
      LangScope lang(thai);
      std::wstring suffix = std::wstring(dark ? L"-dark" : L"-light") + (thai ? L"-th" : L"-en");
      // "-" shows the list with item 12 current; "nothing" matches no item and gives the empty
      // state, saved under names such as pick-list-dark-th-empty.
      for (const wchar_t* search : {L"-", L"nothing"}) {
        PresetGuard preset(search);
        std::wstring name = L"pick-list" + suffix + (search[0] == L'-' ? L"" : L"-empty");
        Drive({[&] { ExpectPicture(Popup(), name); PostKey(StateOfPopup().search, VK_ESCAPE); }},
              [&] { return PickFromList(App::hwnd, MiddleAnchor(), items, 12); });
      }
    }
}
}  // namespace
