// Preferences and the About window.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <set>
#include "core/app.h"
#include "shell/about.h"
#include "shell/preferences.h"
#include "shell/settings.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include "tests/unit/dialogs_support.h"

namespace {
// Tests Preferences from the stored settings to the pictures, then the About window and the
// Windows description it can show. The fixture puts the option globals and the settings key into a
// known state, Run opens the window and plays the steps, and the tests compare the rows, the
// globals and the registry values afterwards. Input is posted, so a step sees the effect of the
// one before it. Apart from the clear button, which acts at once, the options reach the globals
// and the registry only when the window is accepted.
HWND Prefs() { return TopWindow(L"VarnelPrefs"); }
PrefState& State() { return *reinterpret_cast<PrefState*>(GetWindowLongPtrW(Prefs(), GWLP_USERDATA)); }
// The tests address rows by position, for example 7 for the recent count and 18 for the font.
// Adding or moving a row in Preferences shifts these indexes and they must be updated here.
std::vector<PrefItem>& Rows() { return *State().items; }
POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The option globals with their setting names, in the order they are written.
struct Option {
  const wchar_t* name;
  int* global;
  // The default is what Reset sets and what an unchanged save must store. The other value differs
  // from it, so an option that is not loaded or not written shows up.
  int def, other;
};
const Option kOptions[] = {
    {L"WinRemember", &g_remWin, 1, 0}, {L"StartPane", &g_startPane, 1, 0}, {L"AskLinks", &g_askLinks, 1, 0},
    {L"ZoomOpen", &g_zoomOpen, 0, 3},  {L"LcdText", &g_lcdText, 1, 0},     {L"DefTool", &g_defTool, 0, 1},
    {L"AuthorPc", &g_authorPc, 1, 0},  {L"FormHL", &g_formHL, 1, 0},       {L"FormColor", &g_formColor, 0, 2},
    {L"FsBg", &g_fsBg, 0, 2},          {L"FsClick", &g_fsClick, 1, 0},     {L"FsPageNo", &g_fsPageNo, 1, 0},
    {L"PrScale", &g_prScale, 0, 2},    {L"PrAnnots", &g_prAnnots, 1, 0},   {L"PrGray", &g_prGray, 0, 1},
    {L"PrLast", &g_prLast, 1, 0},
};

// Defaults in every global, no settings key, no recent files.
class Preferences : public testing::Test {
 protected:
  // Resetting before the test removes what earlier runs left behind; resetting after it gives the
  // following suites the defaults.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    // Removes the whole key of the current user, not single values, so that Names can compare the
    // exact set a test has written.
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    for (const auto& o : kOptions) *o.global = o.def;
    g_recentMax = 10;
    g_recent.clear();
    g_author.clear();
    App::fontSize = 14;
    lstrcpyW(App::textFont.lfFaceName, L"Tahoma");
    App::langSet = App::themeSet = 0;
    App::cols = 1;
    App::cover = false;
    App::continuous = true;
    // -1 means no preset page.
    g_prefsTestCat = -1;
    g_en = true;
    ApplyTheme();
  }
  // Returns the names of the values stored directly under the key. A missing key gives an empty
  // set, which is how the tests recognise that nothing was saved.
  static std::set<std::wstring> Names() {
    std::set<std::wstring> names;
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
      // The call replaces n with the length of the name it found, so the buffer size has to be set
      // again for every value.
      DWORD n = 256;
      if (RegEnumValueW(k, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.insert(name);
    }
    RegCloseKey(k);
    return names;
  }
  // The unusual fallback equals no expected value, so a missing entry fails the comparison instead
  // of passing as a default.
  static int Dword(const wchar_t* name) { return ReadSettingInt(name, -12345); }
  // Opens Preferences, runs the steps, then presses a key: Enter, Esc or none (0).
  static void Run(std::vector<Step> steps, UINT endKey = VK_RETURN) {
    // The closing key is a step of its own, after the input of the earlier steps has been handled.
    // With 0 the steps must close the window themselves or the call does not return.
    if (endKey) steps.push_back([endKey] { PostKey(Prefs(), endKey); });
    Drive(steps, [] {
      ShowPreferences();
      return 0;
    });
  }
};

TEST_F(Preferences, EnterWritesEveryValueUnderItsName) {
  std::set<std::wstring> want = {L"RecentMax", L"TextSize", L"Author", L"TextFont", L"Cols", L"Cover"};
  for (const auto& o : kOptions) want.insert(o.name);
  EXPECT_EQ(want.size(), 22u);  // the 18 numbers, the two strings and the view mode
  Run({[] {
    EXPECT_EQ(ClientSize(Prefs()).cx, 820);
    EXPECT_EQ(ClientSize(Prefs()).cy, 540);
    wchar_t title[64] = {};
    GetWindowTextW(Prefs(), title, 64);
    EXPECT_STREQ(title, L"Preferences");
    EXPECT_EQ(Rows().size(), 47u);
    EXPECT_EQ(State().categories.size(), 8u);
    EXPECT_EQ(State().categories[7], L"Privacy");
  }});
  EXPECT_EQ(Names(), want);  // Continuous, Lang and Theme only when changed
  // Options are written even when they were not changed.
  for (const auto& o : kOptions) EXPECT_EQ(Dword(o.name), o.def) << o.name;
  EXPECT_EQ(Dword(L"RecentMax"), 10);
  EXPECT_EQ(Dword(L"TextSize"), 14);
  EXPECT_EQ(GetSettingStr(L"TextFont"), L"Tahoma");
  EXPECT_EQ(GetSettingStr(L"Author"), L"");
  EXPECT_EQ(Dword(L"Cols"), 1);
  EXPECT_EQ(Dword(L"Cover"), 0);
  EXPECT_EQ(App::toast, L"Preferences saved");
}

TEST_F(Preferences, ChangedOptionsAreStored) {
  // The values are set before the window opens, so this covers the whole way: global to row, and
  // on Enter from the row to the registry and back to the global.
  for (const auto& o : kOptions) *o.global = o.other;
  g_author = L"  ";
  Run({[] {
    // What the user changes in the window: language, theme, layout, continuous, recent count.
    auto& rows = Rows();
    *rows[1].value = 2;  // Thai
    *rows[2].value = 2;  // dark
    *rows[9].value = 2;  // book
    *rows[10].value = 0;
    *rows[7].value = 3;  // 20 files
  }});
  for (const auto& o : kOptions) {
    EXPECT_EQ(Dword(o.name), o.other) << o.name;
    EXPECT_EQ(*o.global, o.other) << o.name;
  }
  EXPECT_EQ(GetSettingStr(L"Author"), L"  ");  // as typed, not trimmed
  EXPECT_EQ(AuthorName(), L"  ");
  EXPECT_EQ(Dword(L"Lang"), 2);
  EXPECT_FALSE(g_en);
  EXPECT_EQ(Dword(L"Theme"), 2);
  EXPECT_TRUE(ui::g_dark);
  EXPECT_EQ(Dword(L"Continuous"), 0);
  EXPECT_FALSE(App::continuous);
  // The single layout row is stored as two settings: book means two columns with a cover.
  EXPECT_EQ(Dword(L"Cols"), 2);
  EXPECT_EQ(Dword(L"Cover"), 1);
  // The row holds an index, not a count: index 3 of 5, 10, 15, 20 stands for 20.
  EXPECT_EQ(Dword(L"RecentMax"), 20);
  EXPECT_EQ(g_recentMax, 20);
}

struct ShownCase {
  // A starting value, the option text shown for it, and the number stored after Enter with nothing
  // changed by the user.
  double fontSize;
  int recentMax;
  const wchar_t* sizeShown;
  const wchar_t* recentShown;
  int sizeStored, recentStored;
};

TEST_F(Preferences, OutOfListValuesShowAndStoreTheNearestChoice) {
  // For the size, 13 becomes 12, 13.6 becomes 14 and 40 becomes 36, while 6 and 7 go to 14. A
  // recent count that is not listed becomes 10: that holds for 7 and 13, although 5 and 15 are
  // closer.
  const ShownCase cases[] = {
      {7, 7, L"14", L"10", 14, 10},  {6, 5, L"14", L"5", 14, 5},     {13, 15, L"12", L"15", 12, 15},
      {40, 20, L"36", L"20", 36, 20}, {8, 13, L"8", L"10", 8, 10},    {13.6, 10, L"14", L"10", 14, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fontSize);
    App::fontSize = c.fontSize;
    g_recentMax = c.recentMax;
    Run({[&] {
      auto& rows = Rows();
      EXPECT_EQ(rows[19].options[*rows[19].value], c.sizeShown);
      EXPECT_EQ(rows[7].options[*rows[7].value], c.recentShown);
    }});
    EXPECT_EQ(Dword(L"TextSize"), c.sizeStored);
    EXPECT_EQ(Dword(L"RecentMax"), c.recentStored);
    // Accepting replaces the running value too, not just the stored one.
    EXPECT_EQ(App::fontSize, c.sizeStored);
  }
}

TEST_F(Preferences, CancelWritesNothing) {
  Run({[] {
        PostClick(Prefs(), Centre(Rows()[4].row).x, Centre(Rows()[4].row).y);  // untick a check
      },
       [] {
         // The row works on its own copy: it is already 0 here, while g_remWin is still 1 after
         // Cancel.
         EXPECT_EQ(*Rows()[4].value, 0);
         PostClick(Prefs(), Centre(State().cancelRect).x, Centre(State().cancelRect).y);
       }},
      0);
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(g_remWin, 1);
}

TEST_F(Preferences, FontList) {
  lstrcpyW(App::textFont.lfFaceName, L"No Such Face");
  std::vector<std::wstring> fonts;
  Run({[&] {
    const PrefItem& row = Rows()[18];
    fonts = row.options;
    EXPECT_EQ(*row.value, 0);
  }});
  ASSERT_GE(fonts.size(), 2u);
  EXPECT_EQ(fonts[0], L"No Such Face");  // listed first and selected
  EXPECT_EQ(GetSettingStr(L"TextFont"), L"No Such Face");
  // Starts at 2 because entry 0 is the added face, which stands outside the sorted part. The first
  // pair compared is therefore 1 and 2.
  for (size_t i = 2; i < fonts.size(); ++i) {
    EXPECT_LE(lstrcmpiW(fonts[i - 1].c_str(), fonts[i].c_str()), 0);
    EXPECT_NE(fonts[i - 1], fonts[i]);
  }
  // An installed face is found whatever its letter case and stays where it is.
  std::wstring face = fonts[1];
  CharUpperBuffW(face.data(), (DWORD)face.size());
  lstrcpyW(App::textFont.lfFaceName, face.c_str());
  Run({[&] {
    const PrefItem& row = Rows()[18];
    // Nothing is added this time, so the list is one entry shorter than before.
    EXPECT_EQ(row.options.size(), fonts.size() - 1);
    EXPECT_EQ(lstrcmpiW(row.options[*row.value].c_str(), face.c_str()), 0);
  }});
  // The spelling from the list is stored, not the upper-case one the test put into the font.
  EXPECT_EQ(GetSettingStr(L"TextFont"), fonts[1]);
}

TEST_F(Preferences, RecentFilesButtonAndCount) {
  g_recent = {L"C:\\1.pdf", L"C:\\2.pdf", L"C:\\3.pdf", L"C:\\4.pdf", L"C:\\5.pdf", L"C:\\6.pdf", L"C:\\7.pdf"};
  g_prefsTestCat = 7;
  // The button acts at once; Cancel does not bring the list back.
  Run({[] {
        EXPECT_EQ(State().category, 7);
        EXPECT_FALSE(Rows()[45].used);
        POINT p = Centre(Rows()[45].box);
        PostClick(Prefs(), p.x, p.y);
      },
       [] {
         EXPECT_TRUE(g_recent.empty());
         EXPECT_EQ(Rows()[45].label, L"List cleared");
       }},
      VK_ESCAPE);
  EXPECT_TRUE(g_recent.empty());
  EXPECT_EQ(GetSettingStr(L"Recent"), L"");
  // The name set shows that an empty list was really written and that Esc stored none of the other
  // options.
  EXPECT_EQ(Names(), std::set<std::wstring>{L"Recent"});
  // With an empty list the button is disabled from the start.
  Run({[] { EXPECT_TRUE(Rows()[45].used); }}, VK_ESCAPE);
  // A lower count cuts the list on OK.
  g_recent = {L"C:\\1.pdf", L"C:\\2.pdf", L"C:\\3.pdf", L"C:\\4.pdf", L"C:\\5.pdf", L"C:\\6.pdf", L"C:\\7.pdf"};
  Run({[] { *Rows()[7].value = 0; }});
  EXPECT_EQ(g_recent.size(), 5u);
  // The first five of seven remain, and a separator follows each entry, including the last.
  EXPECT_EQ(GetSettingStr(L"Recent"), L"C:\\1.pdf|C:\\2.pdf|C:\\3.pdf|C:\\4.pdf|C:\\5.pdf|");
}

TEST_F(Preferences, ReopensOnTheLastPage) {
  g_prefsTestCat = 4;
  Run({[] { EXPECT_EQ(State().category, 4); PostKey(Prefs(), VK_DOWN); }}, VK_ESCAPE);
  // Without a preset the window opens on the page it was last closed on, which was 4 + 1 = 5 after
  // the Down key.
  g_prefsTestCat = -1;
  Run({[] { EXPECT_EQ(State().category, 5); }}, VK_ESCAPE);  // the page closed on, also after Cancel
  g_prefsTestCat = 9;                                     // out of range: not taken
  Run({[] { EXPECT_EQ(State().category, 5); }}, VK_ESCAPE);
  // Closing on page 0 also makes it the remembered page, which Reset does not touch.
  g_prefsTestCat = 0;
  Run({[] { EXPECT_EQ(State().category, 0); }}, VK_ESCAPE);
}

TEST_F(Preferences, EveryPageFitsAboveTheFooter) {
  for (int dpi : {96, 144}) {
    // The scale has to be in force before the window opens. At 144 dpi the client is 1230 by 810
    // and the footer takes 90, so content may reach down to 720.
    DpiScope scope(dpi);
    Run({[dpi] {
          PrefState& s = State();
          SIZE client = ClientSize(Prefs());
          EXPECT_EQ(client.cx, MulDiv(820, dpi, 96));
          EXPECT_EQ(client.cy, MulDiv(540, dpi, 96));
          for (int page = 0; page < 8; ++page) {
            // Setting the page and laying it out directly measures all eight pages without posting
            // input or waiting for a repaint.
            s.category = page;
            PrefLayout(s);
            EXPECT_LE(s.contentBottom, client.cy - MulDiv(60, dpi, 96)) << "page " << page << " at " << dpi;
          }
          // The page at closing is remembered, so the first one is put back before Esc.
          s.category = 0;
          PrefLayout(s);
        }},
        VK_ESCAPE);
  }
}

TEST_F(Preferences, QuietModeShowsNothing) {
  // Neither call is wrapped in Drive: a window that did open would wait for input and block the
  // test.
  g_quiet = true;
  ShowPreferences();
  ShowAbout();
  g_quiet = false;
  EXPECT_TRUE(Names().empty());
}

TEST_F(Preferences, AuthorName) {
  wchar_t user[128] = {};
  DWORD n = 128;
  GetUserNameW(user, &n);
  // Only an empty author falls back to the Windows user name; the two spaces in
  // ChangedOptionsAreStored count as a name.
  g_author.clear();
  EXPECT_EQ(AuthorName(), user);
  g_author = L"Somchai";
  EXPECT_EQ(AuthorName(), L"Somchai");
}

TEST_F(Preferences, Pictures) {
  // One recent file keeps the clear button enabled in the pictures; with an empty list it would be
  // drawn as used.
  g_recent = {L"C:\\1.pdf"};
  // Every page in light English and dark Thai; the first page in the other two.
  for (bool dark : {false, true})
    for (bool thai : {false, true}) {
      ThemeScope theme(dark);
      LangScope lang(thai);
      std::wstring suffix = std::wstring(dark ? L"-dark" : L"-light") + (thai ? L"-th" : L"-en");
      // Equal flags mean light English or dark Thai, which show all 8 pages; the two mixed passes
      // show one. That makes 8 + 1 + 1 + 8 = 18 pictures.
      int pages = dark == thai ? 8 : 1;
      std::vector<Step> steps;
      for (int page = 0; page < pages; ++page) {
        // The page and suffix are captured by value because the steps run later, after the loop
        // has ended. Each step leaves with Down, so the next one finds the following page.
        steps.push_back([page, suffix] {
          // The note under the author field names the Windows user, which differs between machines.
          Rows()[23].label = L"user";
          InvalidateRect(Prefs(), nullptr, FALSE);
          ExpectPicture(Prefs(), L"prefs-" + std::to_wstring(page) + suffix);
          PostKey(Prefs(), VK_DOWN);
        });
      }
      // Needed in every pass, because a full pass closes on the last page and the next window
      // would open there.
      g_prefsTestCat = 0;
      Run(steps, VK_ESCAPE);
    }
}

// ---- About ----

HWND About() { return TopWindow(L"VarnelAbout"); }

TEST(About, WindowKeysAndButton) {
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
  } cases[] = {
      {"Space", [](HWND w) { PostKey(w, VK_SPACE); }},
      {"Enter", [](HWND w) { PostKey(w, VK_RETURN); }},
      {"Esc", [](HWND w) { PostKey(w, VK_ESCAPE); }},
      {"close box", [](HWND w) { PostMessageW(w, WM_CLOSE, 0, 0); }},
      {"OK", [](HWND w) { PostClick(w, 552, 264); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drive({[] {
            HWND w = About();
            ASSERT_TRUE(w);
            wchar_t title[32] = {};
            GetWindowTextW(w, title, 32);
            EXPECT_STREQ(title, L"VarnelDesk");
            EXPECT_EQ(ClientSize(w).cx, 620);
            EXPECT_EQ(ClientSize(w).cy, 300);
            // The main window is disabled while About is open and must be enabled again after each
            // way of closing.
            EXPECT_FALSE(IsWindowEnabled(App::hwnd));
            // If either of these inputs closed the window, the second step would no longer find
            // one to act on.
            PostKey(w, 'A');            // other keys do nothing
            PostClick(w, 300, 264);     // nor a click beside the button
          },
           [&] { c.act(About()); }},
          [] {
            ShowAbout();
            return 0;
          });
    EXPECT_FALSE(About());
    EXPECT_TRUE(IsWindowEnabled(App::hwnd));
  }
}

TEST(About, QuitMessageEndsItAndIsSeenAgain) {
  Drive({[] { PostQuitMessage(5); }}, [] {
    ShowAbout();
    return 0;
  });
  MSG m;
  // About ends on WM_QUIT but must pass it on with its exit code. Taking it out of the queue here
  // protects the tests that follow.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(About());
  EXPECT_TRUE(IsWindowEnabled(App::hwnd));
}

TEST(About, WindowsDescription) {
  struct Case {
    // The build decides between Windows 10 and 11: the product text says 10 in both of the first
    // cases, yet 22631 is shown as 11. The service pack text appears where there is no display
    // version, an empty product gives the version number, and a build of 0 is left out.
    const wchar_t *product, *display, *csd;
    unsigned major, minor, build;
    bool native64;
    const wchar_t* want;
  } cases[] = {
      {L"Windows 10 Pro", L"23H2", L"", 10, 0, 22631, true, L"Windows 11 Pro 23H2 (build 22631), 64-bit"},
      {L"Windows 10 Pro", L"22H2", L"", 10, 0, 19045, true, L"Windows 10 Pro 22H2 (build 19045), 64-bit"},
      {L"Windows 7 Ultimate", L"", L"Service Pack 1", 6, 1, 7601, false,
       L"Windows 7 Ultimate Service Pack 1 (build 7601), 32-bit"},
      {L"Windows 8.1 Pro", L"", L"", 6, 3, 9600, true, L"Windows 8.1 Pro (build 9600), 64-bit"},
      {L"", L"", L"", 6, 1, 7601, true, L"Windows 6.1 (build 7601), 64-bit"},
      {L"", L"", L"", 0, 0, 0, false, L"Windows 0.0, 32-bit"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ComposeWindowsName(c.product, c.display, c.csd, c.major, c.minor, c.build, c.native64), c.want);
  // The real name depends on the machine, so only the parts that hold on any of them are checked.
  std::wstring here = WindowsName();
  EXPECT_NE(here.find(L"Windows"), std::wstring::npos);
  EXPECT_NE(here.find(L", 64-bit"), std::wstring::npos);  // this test runs as a 64-bit program
}

TEST(About, Pictures) {
  for (bool dark : {false, true})
    for (bool thai : {false, true}) {
      ThemeScope theme(dark);
      LangScope lang(thai);
      std::wstring name = std::wstring(L"about") + (dark ? L"-dark" : L"-light") + (thai ? L"-th" : L"-en");
      Drive({[&] {
              // The picture is taken while the window is open; Esc then ends the pass, so each of
              // the four windows is built anew under its own theme and language.
              ExpectPicture(About(), name);
              PostKey(About(), VK_ESCAPE);
            }},
            [] {
              ShowAbout();
              return 0;
            });
    }
}
}  // namespace
