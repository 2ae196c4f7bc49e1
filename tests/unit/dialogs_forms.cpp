// The settings-style window and the field dialogs built on it.
#include <gtest/gtest.h>
#include <windows.h>
#include "core/app.h"
#include "shell/settings.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "tests/unit/dialogs_support.h"

namespace {
// Drives the settings window and the field dialogs with posted input and checks their geometry,
// focus order, results and pictures. Drive gets a list of steps and a call that opens a modal
// window; the steps run while that call is still inside its message loop, and its result comes
// back once the window closes. Clicks and keys are posted, so their effect shows in the next step,
// not in the one that posted them. Steps read the live PrefState through the window's user data,
// while the row vectors stay with the test and can be checked after closing.
HWND Prefs() { return TopWindow(L"VarnelPrefs"); }
// Needs an open window: without one the user data is 0 and the reference would point at nothing.
// Fetch it again in a later step instead of keeping it past the close.
PrefState& State() { return *reinterpret_cast<PrefState*>(GetWindowLongPtrW(Prefs(), GWLP_USERDATA)); }
POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
void ClickAt(const RECT& r) { PostClick(Prefs(), Centre(r).x, Centre(r).y); }
// Posted key messages carry no modifier state, so Shift has to be set in this thread's keyboard
// table, where bit 0x80 means down. The table keeps the value until it is changed, so a test that
// presses Shift must also release it.
void ShiftDown(bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

PrefItem Item(int category, int kind, const wchar_t* label, int* value = nullptr, int options = 0) {
  PrefItem it;
  it.category = category;
  it.kind = kind;
  it.label = label;
  it.value = value;
  // Labels count from 0, so the number in a label equals the option's index. The text pointer is
  // not set here; callers with a text row bind it themselves.
  for (int i = 0; i < options; ++i) it.options.push_back(L"Option " + std::to_wstring(i));
  return it;
}

// Rows 0 to 6 make two cards on the first page and row 7 lies on the second. The expected numbers
// build on each other, so a changed row height moves everything below it.
TEST(SettingsWindow, LayoutAndHitTest) {
  int choice = 1, check = 0;
  std::wstring text = L"abc";
  std::vector<PrefItem> items = {
      Item(0, kPrefHeading, L"A"), Item(0, kPrefChoice, L"Choice", &choice, 3), Item(0, kPrefCheck, L"Check", &check),
      Item(0, kPrefHeading, L""),  Item(0, kPrefText, L"Text"),                 Item(0, kPrefNote, L"Note"),
      Item(0, kPrefButton, L"Go"), Item(1, kPrefCheck, L"Other page", &check),
  };
  items[4].text = &text;
  int category = 0;
  bool ok = Drive(
      {[&] {
        PrefState& s = State();
        EXPECT_EQ(ClientSize(Prefs()).cx, 820);
        EXPECT_EQ(ClientSize(Prefs()).cy, 540);
        // Both buttons are 104 by 34 with a gap of 10. The right margin is 820 - 804 = 16, and the
        // 13 pixels below them centre the 34 in a footer of 60.
        EXPECT_EQ(s.okRect, (RECT{586, 493, 690, 527}));
        EXPECT_EQ(s.cancelRect, (RECT{700, 493, 804, 527}));
        EXPECT_EQ(s.catPane, (RECT{16, 16, 222, 464}));
        EXPECT_EQ(PrefCatRect(s, 2), (RECT{22, 92, 216, 124}));
        EXPECT_EQ(items[0].row, (RECT{242, 64, 800, 88}));
        // The card starts 4 below its title row and adds 6 above and below its rows: 92 + 6 + 40 +
        // 36 + 6 = 180.
        EXPECT_EQ(items[0].box, (RECT{242, 92, 800, 180}));
        EXPECT_EQ(items[1].row, (RECT{248, 98, 794, 138}));
        EXPECT_EQ(items[1].box, (RECT{516, 103, 786, 133}));
        EXPECT_EQ(items[2].row, (RECT{248, 138, 794, 174}));
        // An empty heading takes no title row, so this card begins 16 below the previous one, at
        // 180 + 16 = 196.
        EXPECT_EQ(items[3].box, (RECT{242, 196, 800, 320}));
        EXPECT_EQ(items[4].box, (RECT{516, 207, 786, 237}));
        RECT edit;
        GetWindowRect(items[4].edit, &edit);
        // GetWindowRect gives screen coordinates. The RECT is passed as two points to bring it
        // into the client space used by the other rectangles.
        MapWindowPoints(nullptr, Prefs(), reinterpret_cast<POINT*>(&edit), 2);
        // The edit sits inside the drawn box, 10 in from the sides and 5 from top and bottom: 516
        // + 10 = 526 and 207 + 5 = 212.
        EXPECT_EQ(edit, (RECT{526, 212, 776, 232}));
        EXPECT_EQ(items[5].row, (RECT{248, 242, 794, 268}));
        EXPECT_EQ(items[6].box, (RECT{256, 275, 536, 307}));
        // Rows of a page that is not shown get an empty rectangle, so no click can land on them.
        EXPECT_EQ(items[7].row, (RECT{}));
        // The last card ends at 320 and the bottom margin adds 16.
        EXPECT_EQ(s.contentBottom, 336);
        int cat, button;
        EXPECT_EQ(PrefHit(s, Centre(items[1].box), cat, button), 1);
        EXPECT_EQ(PrefHit(s, POINT{260, 118}, cat, button), -1);  // a choice's label is not clickable
        EXPECT_EQ(PrefHit(s, POINT{700, 156}, cat, button), 2);   // a check's whole row is
        EXPECT_EQ(PrefHit(s, Centre(items[5].row), cat, button), -1);
        EXPECT_EQ(PrefHit(s, Centre(items[6].box), cat, button), 6);
        // The row result is ignored here; the hit on a button or a category comes back through the
        // two output arguments, with -1 for no button.
        PrefHit(s, Centre(s.okRect), cat, button);
        EXPECT_EQ(button, 0);
        PrefHit(s, Centre(PrefCatRect(s, 1)), cat, button);
        EXPECT_EQ(cat, 1);
        EXPECT_EQ(button, -1);
        ClickAt(items[2].row);  // the check toggles at once
        ClickAt(PrefCatRect(s, 1));
      },
       [&] {
         // Both clicks were posted in the previous step and have been handled by now. The check
         // changed the caller's variable before OK was pressed.
         EXPECT_EQ(check, 1);
         EXPECT_EQ(State().category, 1);
         EXPECT_FALSE(IsWindowVisible(items[4].edit));  // edits of other pages are hidden
         ClickAt(State().okRect);
       }},
      [&] { return RunPrefWindow(L"Test", items, {L"One", L"Two"}, category, false, nullptr, 820); });
  EXPECT_TRUE(ok);
  // The page shown at the end is written back to the caller's variable.
  EXPECT_EQ(category, 1);
  EXPECT_EQ(text, L"abc");
  // The rows outlive the window, so their edit handles are cleared rather than left pointing at
  // destroyed windows.
  EXPECT_EQ(items[4].edit, nullptr);
  EXPECT_TRUE(IsWindowEnabled(App::hwnd));
}

// One way to close the window and what must remain afterwards. Checks write through their pointer
// at once and survive a cancel, while text is copied out of the edit only on acceptance; hence the
// first case expects check 1 but still the text "start".
struct EndCase {
  const char* name;
  std::function<void(PrefState&, std::vector<PrefItem>&)> act;
  bool accepted;
  int check;
  const wchar_t* text;
};

TEST(SettingsWindow, EndingAndWhatIsKept) {
  const EndCase cases[] = {
      {"Esc after a toggle", [](PrefState&, auto& it) { ClickAt(it[1].row); PostKey(Prefs(), VK_ESCAPE); }, false, 1,
       L"start"},
      {"close box", [](PrefState&, auto& it) { ClickAt(it[1].row); PostMessageW(Prefs(), WM_CLOSE, 0, 0); }, false, 1,
       L"start"},
      {"Cancel", [](PrefState& s, auto&) { ClickAt(s.cancelRect); }, false, 0, L"start"},
      {"Enter in a text box",
       [](PrefState&, auto& it) {
         SetWindowTextW(it[2].edit, L"typed");
         // The key goes to the edit, not to the window, and must still accept the whole dialog.
         PostKey(it[2].edit, VK_RETURN);
       },
       true, 0, L"typed"},
      {"OK", [](PrefState& s, auto& it) { SetWindowTextW(it[2].edit, L"ok"); ClickAt(s.okRect); }, true, 0, L"ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The variables are fresh for each case and the rows point at them, so no case sees the result
    // of the one before.
    int check = 0;
    std::wstring text = L"start";
    std::vector<PrefItem> items = {Item(0, kPrefHeading, L"H"), Item(0, kPrefCheck, L"Check", &check),
                                   Item(0, kPrefText, L"Text")};
    items[2].text = &text;
    int category = 0;
    bool ok = Drive({[&] { c.act(State(), items); }},
                    [&] { return RunPrefWindow(L"T", items, {}, category, true, nullptr, 580); });
    EXPECT_EQ(ok, c.accepted);
    EXPECT_EQ(check, c.check);
    EXPECT_EQ(text, c.text);
  }
}

// Up to 20 options open as a popup menu and 21 open the searchable list; the two values test both
// sides of that limit.
TEST(SettingsWindow, LongChoicesOpenThePickList) {
  for (int n : {20, 21}) {
    SCOPED_TRACE(n);
    int value = 3;
    std::vector<PrefItem> items = {Item(0, kPrefHeading, L"H"), Item(0, kPrefChoice, L"Choice", &value, n)};
    int category = 0;
    bool menu = false, pick = false;
    Drive({[&] { ClickAt(items[1].box); },
           [&] {
             // #32768 is the window class Windows gives to popup menus.
             menu = TopWindow(L"#32768") != nullptr;
             pick = TopWindow(L"VarnelPick") != nullptr;
             if (menu) {
               // The menu runs its own message loop on this thread, so keys posted to the owner
               // window reach it. It opens with nothing highlighted, so Down lands on entry 0
               // although the value was 3.
               PostKey(Prefs(), VK_DOWN);
               PostKey(Prefs(), VK_RETURN);
             }
             if (pick) {
               PickState& p = *reinterpret_cast<PickState*>(GetWindowLongPtrW(TopWindow(L"VarnelPick"), GWLP_USERDATA));
               // The list starts on the current value, so one Down moves from 3 to 4.
               EXPECT_EQ(p.sel, 3);
               PostKey(p.search, VK_DOWN);
               PostKey(p.search, VK_RETURN);
             }
           },
           [&] { PostKey(Prefs(), VK_ESCAPE); }},
          [&] { return RunPrefWindow(L"T", items, {}, category, true, nullptr, 580); });
    EXPECT_EQ(menu, n == 20);
    EXPECT_EQ(pick, n == 21);
    EXPECT_EQ(value, n == 20 ? 0 : 4);  // changed at once, kept after Esc
  }
}

TEST(SettingsWindow, PickPresetOpensTheFirstLongChoice) {
  int shortValue = 0, longValue = 5;
  std::vector<PrefItem> items = {Item(0, kPrefHeading, L"H"), Item(0, kPrefChoice, L"Short", &shortValue, 4),
                                 Item(0, kPrefChoice, L"Long", &longValue, 30)};
  int category = 0;
  // A non-empty preset opens the pick list without a click and fills in its search. The row with 4
  // options is passed over in favour of the one with 30.
  g_pickTest = L"option 2";
  Drive({[&] {
          HWND pick = TopWindow(L"VarnelPick");
          ASSERT_TRUE(pick);
          PickState& p = *reinterpret_cast<PickState*>(GetWindowLongPtrW(pick, GWLP_USERDATA));
          // The search ignores letter case and matches inside the label: "Option 2" and "Option
          // 20" to "Option 29" make 11. Enter then takes the first of them, index 2.
          EXPECT_EQ(p.shown.size(), 11u);
          PostKey(p.search, VK_RETURN);
        },
         [&] { PostKey(Prefs(), VK_ESCAPE); }},
        [&] { return RunPrefWindow(L"T", items, {}, category, true, nullptr, 580); });
  g_pickTest.clear();
  EXPECT_EQ(longValue, 2);
}

TEST(SettingsWindow, PagesTabsAndTheClearButton) {
  int check = 0;
  std::wstring a = L"a", b = L"b";
  std::vector<PrefItem> items = {Item(0, kPrefHeading, L"H"), Item(0, kPrefCheck, L"C", &check),
                                 Item(1, kPrefHeading, L"H"), Item(1, kPrefText, L"A"),
                                 Item(1, kPrefText, L"B"),    Item(2, kPrefButton, L"Clear")};
  items[3].text = &a;
  items[4].text = &b;
  // RunPrefWindow still opens its window in quiet mode, unlike FieldsDialog, which returns at
  // once. The flag has to be cleared again at the end for the later tests.
  g_quiet = true;  // the button saves the list; nothing may reach the registry here
  g_recent = {L"C:\\a.pdf", L"C:\\b.pdf"};
  int category = 0;
  Drive({[&] {
          PostKey(GetFocus(), VK_TAB);  // no visible edit: nothing happens
          PostKey(Prefs(), VK_UP);      // stays on the first page
        },
         [&] {
           EXPECT_EQ(State().category, 0);
           EXPECT_EQ(GetFocus(), Prefs());
           PostKey(Prefs(), VK_DOWN);
         },
         [&] {
           EXPECT_EQ(State().category, 1);
           SetFocus(items[3].edit);
           PostKey(items[3].edit, VK_DOWN);  // keys in an edit change no page
         },
         [&] {
           EXPECT_EQ(State().category, 1);
           PostKey(items[3].edit, VK_TAB);
         },
         [&] {
           EXPECT_EQ(GetFocus(), items[4].edit);
           // Sent to the window itself, Down changes the page even though an edit had the focus;
           // the same key sent to the edit did not.
           PostKey(Prefs(), VK_DOWN);
         },
         [&] { PostKey(Prefs(), VK_DOWN); },  // stays on the last page
         [&] {
           EXPECT_EQ(State().category, 2);
           ClickAt(items[5].box);
         },
         [&] {
           EXPECT_TRUE(g_recent.empty());
           EXPECT_TRUE(items[5].used);
           EXPECT_EQ(items[5].label, L"List cleared");
           // The list is filled again so that a second clearing would be noticed: one entry must
           // be left in the next step.
           g_recent = {L"C:\\c.pdf"};
           ClickAt(items[5].box);  // a used button does nothing
         },
         [&] {
           EXPECT_EQ(g_recent.size(), 1u);
           PostKey(Prefs(), VK_ESCAPE);
         }},
        [&] { return RunPrefWindow(L"T", items, {L"1", L"2", L"3"}, category, false, nullptr, 820); });
  EXPECT_EQ(category, 2);  // the last page, also after Esc
  g_recent.clear();
  g_quiet = false;
}

TEST(SettingsWindow, QuitMessageEndsItAndIsSeenAgain) {
  int check = 0;
  std::vector<PrefItem> items = {Item(0, kPrefCheck, L"C", &check)};
  int category = 0;
  EXPECT_FALSE(Drive({[] { PostQuitMessage(6); }},
                     [&] { return RunPrefWindow(L"T", items, {}, category, true, nullptr, 580); }));
  // The modal loop consumes WM_QUIT to end itself, so it must post it again with the same exit
  // code for the outer loop. Removing it here also keeps it from ending the next test's window.
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 6u);
  EXPECT_FALSE(Prefs());
  EXPECT_TRUE(IsWindowEnabled(App::hwnd));
}

TEST(SettingsWindow, ShiftTabFromTheFirstEditGoesToTheLast) {
  std::wstring a, b, c;
  std::vector<PrefItem> items = {Item(0, kPrefText, L"A"), Item(0, kPrefText, L"B"), Item(0, kPrefText, L"C")};
  items[0].text = &a;
  items[1].text = &b;
  items[2].text = &c;
  int category = 0;
  Drive({[&] {
          EXPECT_EQ(GetFocus(), items[0].edit);  // single page: the first edit has the focus
          // Shift must stay down until the posted Tab has been handled, so it is released in the
          // next step and not in this one.
          ShiftDown(true);
          PostKey(items[0].edit, VK_TAB);
        },
         [&] {
           ShiftDown(false);
           EXPECT_EQ(GetFocus(), items[2].edit);
           PostKey(Prefs(), VK_ESCAPE);
         }},
        [&] { return RunPrefWindow(L"T", items, {}, category, true, nullptr, 580); });
}

// ---- Field dialogs ----

struct SizeCase {
  // Field kinds as used below: 0 heading, 1 text, 2 tick, 3 choice, 4 note, 5 password.
  std::vector<int> kinds;
  int width;
  SIZE client;
};

// The client width is the requested width plus 90, but at least 580: 490 gives 580 and 491 gives
// 581. A second titled card adds 56 besides its rows: a gap of 16, a title of 28 and padding of
// 12.
TEST(FieldsDialog, ClientSizes) {
  const SizeCase cases[] = {
      {{1}, 480, {580, 146}},              // a card without title: 18 + 6 + 40 + 6 + 22 + 60
      {{1}, 0, {580, 146}},
      {{1}, 490, {580, 146}},
      {{1}, 491, {581, 146}},
      {{1}, 540, {630, 146}},
      {{0, 1, 2, 3, 4}, 480, {580, 276}},  // titled card: 28 + 6 + 40 + 36 + 40 + 26 + 6 + 22
      {{0, 1, 0, 5}, 480, {580, 270}},     // a second heading closes the first card
  };
  for (const auto& c : cases) {
    std::vector<DlgField> fields;
    int v = 0;
    std::wstring t;
    for (int k : c.kinds) {
      DlgField f;
      f.kind = k;
      f.label = L"Field";
      // Only the pointer that fits the kind is bound. Sharing one variable among the fields does
      // no harm, because the dialog is left with Esc.
      if (k == 1 || k == 5) f.text = &t;
      if (k == 2 || k == 3) f.value = &v;
      if (k == 3) f.options = {L"a", L"b"};
      fields.push_back(f);
    }
    SIZE size{};
    Drive({[&] { size = ClientSize(Prefs()); PostKey(Prefs(), VK_ESCAPE); }},
          [&] { return FieldsDialog(L"Form", fields, nullptr, c.width); });
    EXPECT_EQ(size.cx, c.client.cx) << c.width;
    EXPECT_EQ(size.cy, c.client.cy) << c.kinds.size();
  }
}

// The settings window writes checks and choices straight to the caller; a field dialog puts copies
// in between and copies them back on OK. Both endings run the same edits, so only the final button
// decides the outcome.
TEST(FieldsDialog, WorksOnCopies) {
  for (bool confirm : {false, true}) {
    int tick = 0, choice = 1;
    std::wstring name = L"old", pw = L"pw";
    std::vector<DlgField> fields(6);
    fields[0] = {0, L"Heading", nullptr, nullptr, {}};
    fields[1] = {1, L"Name", &name, nullptr, {}};
    fields[2] = {5, L"Password", &pw, nullptr, {}};
    fields[3] = {2, L"Tick", nullptr, &tick, {}};
    fields[4] = {3, L"Choice", nullptr, &choice, {L"a", L"b", L"c"}};
    fields[5] = {3, L"Dead choice", nullptr, nullptr, {L"x", L"y"}};
    bool ok = Drive({[&] {
                       PrefState& s = State();
                       // These are the rows the dialog built from the fields, so their value
                       // pointers lead to the copies.
                       auto& items = *s.items;
                       ASSERT_EQ(items.size(), 6u);  // the first field is a heading: no card inserted
                       EXPECT_EQ(items[1].kind, kPrefText);
                       EXPECT_EQ(items[2].kind, kPrefText);
                       EXPECT_TRUE(GetWindowLongW(items[2].edit, GWL_STYLE) & ES_PASSWORD);
                       EXPECT_FALSE(GetWindowLongW(items[1].edit, GWL_STYLE) & ES_PASSWORD);
                       EXPECT_EQ(GetFocus(), items[1].edit);
                       DWORD from = 1, to = 0;
                       // The start values 1 and 0 cannot pass by accident. A selection from 0 to 3
                       // covers the whole of "old", so typing replaces it.
                       SendMessageW(items[1].edit, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
                       EXPECT_EQ(from, 0u);
                       EXPECT_EQ(to, 3u);
                       SetWindowTextW(items[1].edit, L"new");
                       ClickAt(items[3].row);
                       ClickAt(items[5].box);  // no value: no menu
                     },
                     [&] {
                       EXPECT_FALSE(TopWindow(L"#32768"));
                       EXPECT_EQ(tick, 0);  // the caller's variable waits for OK
                       ClickAt(confirm ? State().okRect : State().cancelRect);
                     }},
                    [&] { return FieldsDialog(L"Form", fields, L"Split", 480); });
    EXPECT_EQ(ok, confirm);
    EXPECT_EQ(name, confirm ? L"new" : L"old");
    EXPECT_EQ(pw, L"pw");
    EXPECT_EQ(tick, confirm ? 1 : 0);
    EXPECT_EQ(choice, 1);
  }
}

TEST(FieldsDialog, QuietModeAcceptsAtOnce) {
  // Quiet mode accepts the fields as they are and opens no window, which is why the call needs no
  // Drive around it.
  g_quiet = true;
  int v = 4;
  std::vector<DlgField> fields(1);
  fields[0] = {2, L"Tick", nullptr, &v, {}};
  EXPECT_TRUE(FieldsDialog(L"Form", fields, nullptr, 480));
  EXPECT_EQ(v, 4);
  EXPECT_FALSE(Prefs());
  g_quiet = false;
}

TEST(FieldsDialog, Pictures) {
  int tick = 1, choice = 1;
  std::wstring range = L"1-3, 7", pw = L"secret";
  std::vector<DlgField> fields(6);
  fields[0] = {0, L"Pages", nullptr, nullptr, {}};
  fields[1] = {1, L"Page ranges", &range, nullptr, {}};
  fields[2] = {5, L"Password", &pw, nullptr, {}};
  fields[3] = {2, L"Keep bookmarks", nullptr, &tick, {}};
  fields[4] = {3, L"Split by", nullptr, &choice, {L"Every N pages", L"Page ranges", L"Bookmarks"}};
  fields[5] = {4, L"A note is one line: text longer than the row is cut with an ellipsis at its end", nullptr,
               nullptr, {}};
  for (bool dark : {false, true})
    for (bool thai : {false, true}) {
      // Both scopes cover one pass and are set before the dialog opens, since it is built and
      // drawn under them. The four passes compare four pictures, such as fields-dark-th.
      ThemeScope theme(dark);
      LangScope lang(thai);
      std::wstring name = std::wstring(L"fields-") + (dark ? L"dark" : L"light") + (thai ? L"-th" : L"-en");
      Drive({[&] {
              ExpectPicture(Prefs(), name);
              PostKey(Prefs(), VK_ESCAPE);
            }},
            [&] { return FieldsDialog(L"Split", fields, thai ? nullptr : L"Split", 480); });
    }
}
}  // namespace
