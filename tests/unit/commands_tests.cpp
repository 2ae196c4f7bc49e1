// The command dispatcher's guards and table, keys, the page-number and find boxes, and document tabs.
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <set>
#include "core/app.h"
#include "shell/commands.h"
#include "shell/keys.h"
#include "shell/settings.h"
#include "shell/tabs.h"
#include "tests/unit/test_support.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
const wchar_t* kSigned = L"This document is digitally signed and cannot be edited";

int Percent(double zoom) { return (int)std::lround(zoom * 72 / ui::g_dpi * 100); }

// Every test starts and ends with one empty tab, quiet mode and English texts.
class Dispatch : public testing::Test {
 protected:
  void SetUp() override {
    g_quiet = true;
    g_en = true;
    CloseAll();
  }
  void TearDown() override {
    CloseAll();
    App::toast.clear();
    App::tool = Tool::Select;
    App::te.on = false;
    App::continuous = true;
    SetKeys({});
  }
  static void CloseAll() {
    while (g_tabs.size() > 1 || g_tab->pdf.doc) Command(5000, -1);
  }
  static void Open(const wchar_t* name) { OpenPath(FixturePath(name), false, L""); }
  static int Current() { return (int)(std::find(g_tabs.begin(), g_tabs.end(), g_tab) - g_tabs.begin()); }
  // Holds the given keys down for GetKeyState.
  static void SetKeys(std::initializer_list<int> keys) {
    BYTE state[256] = {};
    for (int k : keys) state[k] = 0x80;
    SetKeyboardState(state);
  }

  // What the commands may change, compared as a whole.
  struct State {
    Tool tool;
    int zoomMode, cols, paneTab, sideMode, colorIdx, textAlign, curPage, tabs;
    double zoom, fontSize, thick;
    bool showPane, showSide, continuous, cover, fullscreen, dirty, organize, removeSecurity;
    std::wstring toast;
    size_t marks;
    bool operator==(const State&) const = default;
  };
  static State Snapshot() {
    App* a = g_tab;
    return {App::tool,      a->zoomMode,      App::cols,      App::paneTab,   App::sideMode,
            App::colorIdx,  App::textAlign,   a->curPage,     (int)g_tabs.size(), a->zoom,
            App::fontSize,  App::thick,       App::showPane,  App::showSide,  App::continuous,
            App::cover,     App::fullscreen,  a->dirty,       a->organize,    a->removeSecurity,
            App::toast,     a->redactMarks.size()};
  }
};

TEST(EditCommands, ThirtyFiveIdsIncludingRemoveLink) {
  int count = 0;
  for (int id = -10; id < 10000; ++id) count += IsEditCmd(id) ? 1 : 0;
  EXPECT_EQ(count, 35);
  for (int id : {1001, 1026, 1033, 1037, 1047, 1049, 1051, 1053, 1061, 1063, 1086, 1087, 1096, 1100, 1103, 1105,
                 1107, 1109, 1110, 1112, 1117, 1119})
    EXPECT_TRUE(IsEditCmd(id)) << id;
  for (int id : {1000, 1002, 1003, 1025, 1032, 1038, 1050, 1054, 1060, 1084, 1095, 1098, 1104, 1108, 1111, 1118,
                 5000, 7100, 7200})
    EXPECT_FALSE(IsEditCmd(id)) << id;
}

// What each guard answers for every fixed command, id by id; every other id is false for all of them.
TEST(CommandGuards, EachFixedIdKeepsItsRules) {
  struct Case {
    const char* guard;
    bool (*answer)(int);
    std::set<int> trueFor;
  } cases[] = {
      {"NeedsDoc", NeedsDoc,
       {1001, 1002, 1003, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021,
        1022, 1023, 1024, 1025, 1026, 1028, 1032, 1033, 1034, 1035, 1036, 1037, 1047, 1048, 1049, 1050, 1051, 1052,
        1053, 1055, 1058, 1059, 1060, 1061, 1062, 1063, 1106, 1107, 1109, 1110, 1111, 1112, 1113, 1114, 1115, 1116,
        1117}},
      {"IsEditCmd", IsEditCmd,
       {1001, 1026, 1033, 1034, 1035, 1036, 1037, 1047, 1048, 1049, 1051, 1052, 1053, 1061, 1062, 1063, 1086, 1087,
        1096, 1100, 1101, 1102, 1103, 1105, 1106, 1107, 1109, 1110, 1112, 1113, 1114, 1115, 1116, 1117, 1119}},
      {"IsStyleCmd", IsStyleCmd, {1039, 1040, 1041, 1042, 1043, 1044, 1045, 1046, 1089, 1090, 1091, 1092, 1093, 1094}},
      // Save, print, page operations, combine, split, exports, stamping, organize, properties, crop, redaction,
      // compare, compress, protect, bookmarks and removing a link read the document or replace it.
      {"ReadsDoc", ReadsDoc,
       {1001, 1002, 1003, 1047, 1048, 1049, 1050, 1051, 1052, 1053, 1054, 1055, 1058, 1059, 1060, 1061, 1062, 1095,
        1096, 1099, 1106, 1107, 1110, 1111, 1112, 1113, 1114, 1115, 1116, 1119}},
  };
  for (const Case& c : cases) {
    for (int id = 1000; id <= 1119; ++id) EXPECT_EQ(c.answer(id), c.trueFor.count(id) == 1) << c.guard << " " << id;
    for (int id : {-1, 0, 999, 1120, 3000, 4000, 5000, 5001, 6000, 7000, 7100, 7200})
      EXPECT_FALSE(c.answer(id)) << c.guard << " " << id;
  }
}

TEST_F(Dispatch, IdsIgnoredWithoutDocumentChangeNothing) {
  std::vector<int> ids = {1001, 1002, 1003, 1028, 1055, 1106, 1107};
  for (int id = 1007; id <= 1026; ++id) ids.push_back(id);
  for (int id = 1032; id <= 1037; ++id) ids.push_back(id);
  for (int id = 1047; id <= 1053; ++id) ids.push_back(id);
  for (int id = 1058; id <= 1063; ++id) ids.push_back(id);
  for (int id = 1109; id <= 1117; ++id) ids.push_back(id);
  App::colorIdx = 2;
  App::tool = Tool::Select;
  for (int id : ids) {
    State before = Snapshot();
    Command(id, -1);
    EXPECT_TRUE(Snapshot() == before) << id;
  }
  // Commands outside that set still run without a document.
  Command(1033, -1);
  EXPECT_EQ(App::tool, Tool::Select);  // a tool needs a document
  Command(1040, -1);
  EXPECT_EQ(App::colorIdx, 1);
  bool pane = App::showPane;
  Command(1029, -1);
  Command(1029, -1);
  EXPECT_EQ(App::showPane, pane);
}

TEST_F(Dispatch, SignedDocumentRefusesEveryEditCommand) {
  Open(L"plain-3p.pdf");
  ASSERT_TRUE(g_tab->pdf.doc);
  g_tab->isSigned = true;
  for (int id = 1000; id <= 1119; ++id) {
    if (!IsEditCmd(id)) continue;
    App::toast.clear();
    State before = Snapshot();
    Command(id, -1);
    State after = Snapshot();
    EXPECT_EQ(after.toast, kSigned) << id;
    after.toast.clear();
    EXPECT_TRUE(after == before) << id;
  }
  for (int id : {7100, 7209}) {
    App::toast.clear();
    Command(id, -1);
    EXPECT_EQ(App::toast, kSigned) << id;
  }
  // Viewing still works.
  App::toast.clear();
  Command(1016, -1);
  Command(1009, -1);
  EXPECT_EQ(Percent(g_tab->zoom), 120);
  EXPECT_TRUE(App::toast.empty());
}

TEST_F(Dispatch, RemovePasswordMarksTheDocument) {
  Open(L"plain-3p.pdf");
  g_tab->savePassword = "old";
  Command(1063, -1);
  EXPECT_TRUE(g_tab->removeSecurity);
  EXPECT_TRUE(g_tab->dirty);
  EXPECT_TRUE(g_tab->savePassword.empty());
  EXPECT_EQ(App::toast, L"The password and restrictions will be removed when you save (use Save as…)");
}

TEST_F(Dispatch, ZoomStopsAt800And10Percent) {
  Open(L"plain-3p.pdf");
  struct Case {
    int start, id, times, want;
  } cases[] = {
      {100, 1009, 12, 800}, {100, 1010, 30, 10}, {700, 1009, 1, 800}, {11, 1010, 1, 10}, {100, 1009, 1, 120},
  };
  for (const auto& c : cases) {
    g_tab->zoomMode = 2;
    g_tab->zoom = ui::g_dpi * c.start / 100.0 / 72;
    for (int i = 0; i < c.times; ++i) Command(c.id, -1);
    EXPECT_EQ(Percent(g_tab->zoom), c.want) << c.start << " " << c.id << " x" << c.times;
    EXPECT_EQ(g_tab->zoomMode, 2);
  }
  Command(1012, -1);
  EXPECT_EQ(g_tab->zoomMode, 0);
  Command(1013, -1);
  EXPECT_EQ(g_tab->zoomMode, 1);
  Command(1019, -1);
  EXPECT_EQ(Percent(g_tab->zoom), 200);
}

TEST_F(Dispatch, SizeAndWidthLimits) {
  Open(L"plain-3p.pdf");
  struct Case {
    Tool tool;
    bool editor;
    double start;
    int id;
    double wantSize, wantThick;
  } cases[] = {
      {Tool::AddText, false, 7, 1045, 6, 2},   {Tool::AddText, false, 6, 1045, 6, 2},
      {Tool::AddText, false, 95, 1046, 96, 2}, {Tool::Draw, false, 0.5, 1045, 14, 0.5},
      {Tool::Draw, false, 19.8, 1046, 14, 20}, {Tool::Draw, false, 1, 1045, 14, 0.5},
      {Tool::AddText, true, 7, 1045, 6, 2},    {Tool::AddText, true, 14, 1046, 15, 2},
  };
  for (const auto& c : cases) {
    App::tool = c.tool;
    App::te.on = c.editor;
    App::fontSize = c.tool == Tool::AddText ? c.start : 14;
    App::thick = c.tool == Tool::Draw ? c.start : 2;
    Command(c.id, -1);
    EXPECT_DOUBLE_EQ(App::fontSize, c.wantSize) << c.start << " " << c.id;
    EXPECT_DOUBLE_EQ(App::thick, c.wantThick) << c.start << " " << c.id;
  }
  // The colour commands restyle the open editor's text.
  App::te.on = true;
  Command(1041, -1);
  EXPECT_EQ(App::colorIdx, 2);
  EXPECT_EQ(App::te.color, PALETTE[2]);
  App::te.on = false;
  App::fontSize = 14;
  App::thick = 2;
}

TEST_F(Dispatch, ToolTogglesAndTheirToasts) {
  Open(L"plain-3p.pdf");
  Command(1034, -1);
  EXPECT_EQ(App::tool, Tool::Draw);
  Command(1034, -1);
  EXPECT_EQ(App::tool, Tool::Select);
  Command(1109, -1);
  EXPECT_EQ(App::tool, Tool::Redact);
  EXPECT_EQ(App::toast, L"Drag over what to hide, then choose Apply redactions in the tools pane");
  // Undo with the Redact tool drops the last mark first.
  g_tab->redactMarks.resize(2);
  Command(1026, -1);
  EXPECT_EQ(g_tab->redactMarks.size(), 1u);
  Command(1118, -1);
  EXPECT_TRUE(g_tab->redactMarks.empty());
  App::toast.clear();
  Command(1117, -1);
  EXPECT_EQ(App::tool, Tool::Link);
  EXPECT_EQ(App::toast, L"Drag over the area that should become a link");
  App::toast.clear();
  Command(1117, -1);
  EXPECT_EQ(App::tool, Tool::Select);
  EXPECT_TRUE(App::toast.empty());
}

TEST_F(Dispatch, TabsOpenSwitchAndClose) {
  // An empty current tab takes the first document.
  Open(L"plain-3p.pdf");
  EXPECT_EQ(g_tabs.size(), 1u);
  Open(L"single-1p.pdf");
  Open(L"outline-5p.pdf");
  ASSERT_EQ(g_tabs.size(), 3u);
  EXPECT_EQ(Current(), 2);
  App* first = g_tabs[0];
  App* third = g_tabs[2];
  // Next tab wraps from the last to the first; out-of-range ids do nothing.
  Command(5001, -1);
  EXPECT_EQ(g_tab, first);
  Command(3009, -1);
  Command(4003, -1);
  EXPECT_EQ(g_tabs.size(), 3u);
  EXPECT_EQ(g_tab, first);
  // Closing the middle tab makes its right-hand neighbour current.
  Command(4001, -1);
  ASSERT_EQ(g_tabs.size(), 2u);
  EXPECT_EQ(g_tab, third);
  // Closing the last tab makes the new last one current; a dirty tab closes without a question in quiet mode.
  Command(3000, -1);
  Open(L"landscape-2p.pdf");
  g_tab->dirty = true;
  Command(5000, -1);
  ASSERT_EQ(g_tabs.size(), 2u);
  EXPECT_EQ(g_tab, g_tabs[1]);
  // Switching resets the tool; closing the only tab leaves one empty tab.
  App::tool = Tool::Draw;
  Command(3000, -1);
  EXPECT_EQ(App::tool, Tool::Select);
  Command(5000, -1);
  Command(5000, -1);
  ASSERT_EQ(g_tabs.size(), 1u);
  EXPECT_EQ(g_tab->pdf.doc, nullptr);
  Command(5000, -1);
  EXPECT_EQ(g_tabs.size(), 1u);
}

TEST_F(Dispatch, KeysWithCtrlAndSinglePageTurning) {
  Open(L"plain-3p.pdf");
  Open(L"single-1p.pdf");
  SetKeys({VK_CONTROL});
  EXPECT_TRUE(OnKey(VK_TAB));
  EXPECT_EQ(Current(), 0);
  EXPECT_TRUE(OnKey(VK_END));
  EXPECT_EQ(g_tab->curPage, 2);
  EXPECT_TRUE(OnKey(VK_HOME));
  EXPECT_EQ(g_tab->curPage, 0);
  EXPECT_FALSE(OnKey('A'));  // select all exists only in organize mode
  EXPECT_FALSE(OnKey('Q'));
  SetKeys({});
  // Single-page mode: Down at the bottom of a page shows the next one; Up at the top of page 1 stays.
  App::continuous = false;
  g_tab->contentH = 0;
  g_tab->scrollY = 0;
  EXPECT_TRUE(OnKey(VK_DOWN));
  EXPECT_EQ(g_tab->curPage, 1);
  EXPECT_TRUE(OnKey(VK_UP));
  EXPECT_EQ(g_tab->curPage, 0);
  EXPECT_TRUE(OnKey(VK_UP));
  EXPECT_EQ(g_tab->curPage, 0);
  // Esc leaves a tool first, then clears the selection.
  App::tool = Tool::Draw;
  g_tab->selAdded = 3;
  EXPECT_TRUE(OnKey(VK_ESCAPE));
  EXPECT_EQ(App::tool, Tool::Select);
  EXPECT_EQ(g_tab->selAdded, -1);  // choosing a tool drops the selections
  g_tab->selAdded = 3;
  EXPECT_TRUE(OnKey(VK_ESCAPE));
  EXPECT_EQ(App::tool, Tool::Select);
  EXPECT_EQ(g_tab->selAdded, -1);
  EXPECT_FALSE(OnKey('Q'));
}

TEST_F(Dispatch, FullScreenNeedsADocument) {
  EXPECT_TRUE(OnKey(VK_F11));
  EXPECT_FALSE(App::fullscreen);
}

TEST_F(Dispatch, RecentFilesOpenByIndex) {
  std::vector<std::wstring> saved = g_recent;
  g_recent = {FixturePath(L"plain-3p.pdf"), FixturePath(L"outline-5p.pdf")};
  Command(7001, -1);
  EXPECT_EQ(g_tab->title, L"outline-5p.pdf");
  Command(7002, -1);  // no such entry
  Command(7099, -1);
  EXPECT_EQ(g_tabs.size(), 1u);
  EXPECT_EQ(g_tab->title, L"outline-5p.pdf");
  g_recent = saved;
}

TEST_F(Dispatch, OrganizeModeCommands) {
  Open(L"outline-5p.pdf");
  // Outside organize mode select-all and rotate-left do nothing.
  Command(1027, -1);
  Command(1096, -1);
  EXPECT_TRUE(g_tab->selPages.empty());
  EXPECT_FALSE(g_tab->dirty);
  g_tab->organize = true;
  Command(1027, -1);
  EXPECT_EQ(g_tab->selPages, (std::set<int>{0, 1, 2, 3, 4}));
  App::orgW = 200;
  double zoom = g_tab->zoom;
  for (int i = 0; i < 20; ++i) Command(1009, -1);
  EXPECT_EQ(App::orgW, 380);
  for (int i = 0; i < 20; ++i) Command(1010, -1);
  EXPECT_EQ(App::orgW, 90);
  EXPECT_EQ(g_tab->zoom, zoom);  // the page zoom stays
  // The steps are interface measures: at 192 dpi every one is twice as many pixels.
  int dpi = ui::g_dpi;
  ui::g_dpi = 192;
  App::orgW = 400;
  Command(1009, -1);
  EXPECT_EQ(App::orgW, 460);
  for (int i = 0; i < 20; ++i) Command(1009, -1);
  EXPECT_EQ(App::orgW, 760);
  for (int i = 0; i < 20; ++i) Command(1010, -1);
  EXPECT_EQ(App::orgW, 180);
  g_tab->orgScroll = 0;
  Command(1008, -1);
  EXPECT_EQ(g_tab->orgScroll, App::rcView.bottom - App::rcView.top - 120);
  ui::g_dpi = dpi;
  g_tab->orgScroll = 0;
  g_tab->organize = false;
}

// The page-number and find boxes, subclassed as the main window does it.
TEST_F(Dispatch, PageBoxAndFindBox) {
  Open(L"outline-5p.pdf");
  HWND page = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | ES_NUMBER, 0, 0, 80, 20, nullptr, nullptr, nullptr, nullptr);
  HWND find = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 80, 20, nullptr, nullptr, nullptr, nullptr);
  App::hPage = page;
  App::hFind = find;
  g_oldEdit = (WNDPROC)SetWindowLongPtrW(page, GWLP_WNDPROC, (LONG_PTR)EditProc);
  SetWindowLongPtrW(find, GWLP_WNDPROC, (LONG_PTR)EditProc);
  struct Case {
    const wchar_t* typed;
    int start, want;
  } cases[] = {{L"3", 0, 2}, {L"", 1, 1}, {L"0", 4, 4}, {L"9999", 0, 4}};
  for (const auto& c : cases) {
    g_tab->curPage = c.start;
    App::pageEditing = true;
    SetWindowTextW(page, c.typed);
    EXPECT_EQ(SendMessageW(page, WM_KEYDOWN, VK_RETURN, 0), 0);
    EXPECT_EQ(g_tab->curPage, c.want) << c.typed;
    EXPECT_FALSE(App::pageEditing);
    wchar_t shown[16] = {};
    GetWindowTextW(page, shown, 16);
    EXPECT_EQ(std::wstring(shown), std::to_wstring(c.want + 1)) << c.typed;
  }
  // Enter and Esc make no character.
  SetWindowTextW(page, L"2");
  EXPECT_EQ(SendMessageW(page, WM_CHAR, VK_RETURN, 0), 0);
  EXPECT_EQ(GetWindowTextLengthW(page), 1);
  // Esc in the find box clears its text and the hits.
  SetWindowTextW(find, L"alpha");
  g_tab->matches.resize(2);
  g_tab->matchIdx = 1;
  g_tab->lastQuery = L"alpha";
  EXPECT_EQ(SendMessageW(find, WM_KEYDOWN, VK_ESCAPE, 0), 0);
  EXPECT_EQ(GetWindowTextLengthW(find), 0);
  EXPECT_TRUE(g_tab->matches.empty());
  EXPECT_EQ(g_tab->matchIdx, -1);
  EXPECT_TRUE(g_tab->lastQuery.empty());
  App::hPage = App::hFind = nullptr;
  DestroyWindow(page);
  DestroyWindow(find);
}
}  // namespace
