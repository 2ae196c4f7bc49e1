// The items of the main menu and the view menu: ids, labels, ticks and the recent-files submenu.
#include <gtest/gtest.h>
#include <windows.h>
#include "core/app.h"
#include "shell/menus.h"
#include "shell/settings.h"
#include "ui/menus.h"
#include "ui/translations.h"

namespace {
// Reads the menus that BuildMainMenu and FillViewMenu produce back into plain lists and compares
// them with the expected ids, labels and ticks. Items turns a menu handle into Item values, Ids
// and Ticked reduce those to id lists, and SubNamed finds the handle of a submenu to read next.
// The menus are built from globals (App, g_tab, g_recent), so the fixture sets these before each
// test and a test changes them before it builds its menu. The handles in the lists belong to the
// menu, so submenus must be read before DestroyMenu, which destroys them too.
struct Item {
  int id;  // 0 for separators, -1 for submenus
  std::wstring text, accel;
  bool checked;
  HMENU sub;
};

// The items are owner-drawn, so label, accelerator and tick are taken from the MItem record behind
// dwItemData, not from the menu's own string and state. The strings are copied into the result. A
// null handle gives an empty list, because GetMenuItemCount then returns -1.
std::vector<Item> Items(HMENU m) {
  std::vector<Item> out;
  for (int i = 0; i < GetMenuItemCount(m); ++i) {
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof(mi);
    mi.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_FTYPE;
    EXPECT_TRUE(GetMenuItemInfoW(m, i, TRUE, &mi));
    EXPECT_TRUE(mi.fType & MFT_OWNERDRAW) << i;
    auto* rec = reinterpret_cast<MItem*>(mi.dwItemData);
    // A submenu item is given -1 whatever its own id, so that id lists can be compared with
    // constants.
    Item it{mi.hSubMenu ? -1 : (int)mi.wID, L"", L"", false, mi.hSubMenu};
    if (rec) {
      it.text = rec->text;
      it.accel = rec->accel;
      it.checked = rec->checked;
      EXPECT_EQ(rec->submenu, mi.hSubMenu != nullptr) << i;
      EXPECT_EQ(rec->separator, it.id == 0) << i;
    }
    out.push_back(it);
  }
  return out;
}

std::vector<int> Ids(const std::vector<Item>& items) {
  std::vector<int> ids;
  for (const auto& i : items) ids.push_back(i.id);
  return ids;
}

std::vector<int> Ticked(const std::vector<Item>& items) {
  std::vector<int> ids;
  for (const auto& i : items)
    if (i.checked) ids.push_back(i.id);
  return ids;
}

// A missing label is a non-fatal failure: the test goes on with a null handle, which Items reads
// as an empty menu.
HMENU SubNamed(const std::vector<Item>& items, const wchar_t* text) {
  for (const auto& i : items)
    if (i.sub && i.text == text) return i.sub;
  ADD_FAILURE() << "no submenu " << testing::PrintToString(std::wstring(text));
  return nullptr;
}

class Menus : public testing::Test {
 protected:
  // Mostly non-default values, so that the expected ticks differ from those of a fresh state:
  // language 2 ticks 1078 (1076 + 2), theme 1 ticks 1080 (1079 + 1).
  void SetUp() override {
    g_en = true;
    saved = g_recent;
    App::fullscreen = false;
    App::showSide = true;
    App::sideMode = 1;
    App::showPane = true;
    App::cols = 2;
    App::cover = true;
    App::continuous = true;
    App::langSet = 2;
    App::themeSet = 1;
    App::tool = Tool::Redact;
    g_tab->zoomMode = 2;
    g_tab->organize = false;
  }
  void TearDown() override {
    g_recent = saved;
    App::showSide = false;
    App::sideMode = 0;
    App::cols = 1;
    App::cover = false;
    App::langSet = App::themeSet = 0;
    App::tool = Tool::Select;
    g_tab->zoomMode = 0;
    // The tests destroy their menu before this runs, the same order as in the loop of the view
    // menu test.
    MenuFree();
  }
  std::vector<std::wstring> saved;
};

// What FillViewMenu adds to an empty menu; the View submenu of the main menu holds the same run
// between items of its own.
const std::vector<int> kView = {1072, 1073, 1074, 0, 1075, 0, 1012, 1013, 1016};

TEST_F(Menus, MainMenuWithoutRecentFiles) {
  g_recent.clear();
  HMENU m = BuildMainMenu();
  auto top = Items(m);
  // ASSERT, because the checks below index into the list: top[8] is 1108, after five submenus, a
  // separator and two more submenus.
  ASSERT_EQ(Ids(top), (std::vector<int>{-1, -1, -1, -1, -1, 0, -1, -1, 1108, 0, 1067, 1005}));
  std::vector<std::wstring> subs;
  for (const auto& i : top)
    if (i.sub) subs.push_back(i.text);
  EXPECT_EQ(subs, (std::vector<std::wstring>{L"File", L"Edit", L"View", L"Tools", L"Windows integration",
                                             L"Language", L"Theme"}));
  EXPECT_EQ(top[8].text, L"Preferences…");
  EXPECT_EQ(top[8].accel, L"Ctrl+K");

  auto file = Items(SubNamed(top, L"File"));
  ASSERT_EQ(Ids(file), (std::vector<int>{1000, 1004, 5000, 0, 1001, 1002, 0, 1056, 1057, 1054, 0, 1003, 1099}));
  EXPECT_EQ(file[0].text, L"Open…");
  EXPECT_EQ(file[0].accel, L"Ctrl+O");
  EXPECT_EQ(file[5].accel, L"Ctrl+Shift+S");

  auto edit = Items(SubNamed(top, L"Edit"));
  EXPECT_EQ(Ids(edit), (std::vector<int>{1026, 1025, 0, 1022, 0, 1033, 1034, 1035, 1036, 1037}));

  auto view = Items(SubNamed(top, L"View"));
  std::vector<int> want = {1098, 1095, 1028, 1097, 1029, 0};
  want.insert(want.end(), kView.begin(), kView.end());
  want.insert(want.end(), {0, 1009, 1010});
  ASSERT_EQ(Ids(view), want);
  // Two columns with a cover tick 1074 and continuous ticks 1075; zoom mode 2 ticks nothing.
  EXPECT_EQ(Ticked(view), (std::vector<int>{1097, 1029, 1074, 1075}));
  EXPECT_EQ(view[3].text, L"Bookmarks");

  auto tools = Items(SubNamed(top, L"Tools"));
  EXPECT_EQ(Ids(tools), (std::vector<int>{1055, 1050, 1051, 0, 1047, 1048, 1052, 1053, 1049, 0, 1058, 1060, 1059, 0,
                                          1106, 1107, 1061, 1062, 1063, 1113, 0, 1112, 1111, 1109, 1117, 1114}));
  EXPECT_EQ(Ticked(tools), std::vector<int>{1109});

  EXPECT_EQ(Ids(Items(SubNamed(top, L"Windows integration"))), (std::vector<int>{1083, 1064, 1065, 1066}));
  auto lang = Items(SubNamed(top, L"Language"));
  ASSERT_EQ(Ids(lang), (std::vector<int>{1076, 1077, 1078}));
  EXPECT_EQ(lang[0].text, L"English");
  EXPECT_EQ(lang[2].text, L"ไทย");
  EXPECT_EQ(Ticked(lang), std::vector<int>{1078});
  auto theme = Items(SubNamed(top, L"Theme"));
  EXPECT_EQ(Ids(theme), (std::vector<int>{1079, 1080, 1081}));
  EXPECT_EQ(Ticked(theme), std::vector<int>{1080});
  DestroyMenu(m);
}

TEST_F(Menus, RecentFilesSubmenuListsEveryEntry) {
  // The paths mix backslashes and forward slashes, Thai letters and an upper-case extension; the
  // label is the part after the last separator of either kind, unchanged.
  g_recent = {L"C:\\Docs\\report.pdf", L"D:\\scans\\เอกสาร.pdf", L"E:/x/y/notes.PDF"};
  HMENU m = BuildMainMenu();
  auto file = Items(SubNamed(Items(m), L"File"));
  // Compared with the menu without recent files, a submenu and one more separator stand before
  // 1001.
  ASSERT_EQ(Ids(file),
            (std::vector<int>{1000, 1004, 5000, 0, -1, 0, 1001, 1002, 0, 1056, 1057, 1054, 0, 1003, 1099}));
  EXPECT_EQ(file[4].text, L"Recent files");
  auto recent = Items(SubNamed(file, L"Recent files"));
  // The ids count up from 7000 in the order of g_recent.
  ASSERT_EQ(Ids(recent), (std::vector<int>{7000, 7001, 7002}));
  EXPECT_EQ(recent[0].text, L"report.pdf");
  EXPECT_EQ(recent[1].text, L"เอกสาร.pdf");
  EXPECT_EQ(recent[2].text, L"notes.PDF");
  EXPECT_TRUE(Ticked(recent).empty());
  DestroyMenu(m);
}

TEST_F(Menus, ViewMenuTicksFollowTheView) {
  struct Case {
    int cols;
    bool cover, continuous;
    int zoomMode;
    std::vector<int> ticked;
  } cases[] = {
      {1, true, false, 0, {1072, 1012}},        // single page: the cover setting does not show
      {2, false, true, 1, {1073, 1075, 1013}},  // two pages
      {2, true, true, 2, {1074, 1075}},         // a custom zoom ticks no fit mode; 100 % is never ticked
  };
  for (const auto& c : cases) {
    App::cols = c.cols;
    App::cover = c.cover;
    App::continuous = c.continuous;
    g_tab->zoomMode = c.zoomMode;
    HMENU m = CreatePopupMenu();
    FillViewMenu(m);
    auto items = Items(m);
    ASSERT_EQ(Ids(items), kView);
    EXPECT_EQ(Ticked(items), c.ticked) << c.cols << c.cover;
    EXPECT_EQ(items[8].text, L"Actual size 100%");
    DestroyMenu(m);
    // Called in each round, since the next case builds a new menu within the same test.
    MenuFree();
  }
}
}  // namespace
