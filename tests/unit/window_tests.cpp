// The main window: layout, tool pane, pointer handling and the window procedure, on a hidden window.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include "core/app.h"
#include "core/busy.h"
#include "core/form_values.h"
#include "core/pdf_doc.h"
#include "editing/editing.h"
#include "operations/jpeg_export.h"
#include "operations/operations.h"
#include "operations/page_ops.h"
#include "operations/split.h"
#include "shell/commands.h"
#include "shell/keys.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/single_instance.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "tests/unit/main_window_support.h"
#include "tests/unit/test_support.h"
#include "tests/unit/view_support.h"
#include "ui/command_ids.h"
#include "ui/progress_box.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
constexpr int kW = 1280, kH = 860;

HWND MainWindow() { return TestMainWindow(kW, kH); }

void ResetTabs() {
  for (App* t : g_tabs) {
    g_tab = t;
    ClearCache(-1);
    t->pdf.Release();
  }
  for (size_t i = 1; i < g_tabs.size(); ++i) delete g_tabs[i];
  g_tabs.resize(1);
  g_tab = g_tabs[0];
  g_tab->dirty = false;
  g_tab->path.clear();
  g_tab->title.clear();
  g_tab->isSigned = false;
  g_tab->organize = false;
  g_tab->matches.clear();
  g_tab->zoomMode = 0;
}

const Btn* Find(int cmd) {
  for (const Btn& b : App::btns)
    if (b.cmd == cmd) return &b;
  return nullptr;
}

POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class Window : public testing::Test {
 protected:
  void SetUp() override {
    ui::g_dpi = 96;
    g_quiet = true;
    g_loopRunning = false;
    MainWindow();
    ResetTabs();
    App::showPane = false;
    App::showSide = false;
    App::sideMode = 0;
    App::fullscreen = false;
    App::continuous = true;
    App::cols = 1;
    App::cover = false;
    App::tool = Tool::Select;
    App::drag = 0;
    App::hot = App::down = -1;
    App::pageEditing = false;
    App::paneTab = 0;
    App::paneScroll = 0;
    App::toast.clear();
    g_recent.clear();
    Relayout();
  }
  void TearDown() override {
    g_quiet = true;
    g_loopRunning = false;
    App::drag = 0;
    App::down = -1;
    ResetTabs();
    Relayout();
  }
  static App& A() { return *g_tab; }
  static void Open(int pages, PageSizePt size = {612, 792}) {
    MakeDoc(Pages(pages, size));
    g_tab->title = L"doc.pdf";
    Relayout();
  }
  static int Height(const RECT& r) { return r.bottom - r.top; }
};

TEST_F(Window, EmptyTabShowsTheStartPage) {
  RECT client;
  GetClientRect(MainWindow(), &client);
  ASSERT_EQ(client.right, kW);
  ASSERT_EQ(client.bottom, kH);
  EXPECT_EQ(Height(App::rcStatus), 0);
  EXPECT_EQ(Height(App::rcOpt), 0);
  EXPECT_TRUE(IsRectEmpty(&App::rcSide));
  EXPECT_TRUE(IsRectEmpty(&App::rcZoom));
  EXPECT_TRUE(IsRectEmpty(&App::rcFloat));
  EXPECT_EQ(App::rcView.top, 80);
  EXPECT_EQ(App::rcView.right, kW - 44);
  for (int cmd : {1068, 1006, 1082, 1000}) EXPECT_NE(Find(cmd), nullptr) << cmd;
  EXPECT_EQ(Find(3000), nullptr);  // no document tab for one empty tab
  EXPECT_TRUE(Find(1028)->disabled);
  bool open = false;
  for (const Btn& b : App::btns) open = open || (b.cmd == 1000 && b.style == Style::Primary);
  EXPECT_TRUE(open);
  EXPECT_EQ(App::welcomeCy, (App::rcView.top + App::rcView.bottom) / 2);
  // Recent files: at most eight rows below the heading, and the block moves up.
  for (int i = 0; i < 10; ++i) g_recent.push_back(L"C:\\docs\\file" + std::to_wstring(i) + L".pdf");
  Layout();
  int rows = 0;
  for (const Btn& b : App::btns) rows += b.cmd >= 7000 && b.cmd < 7100;
  EXPECT_EQ(rows, 8);
  EXPECT_EQ(Find(7000)->text, L"file0.pdf");
  EXPECT_EQ(App::welcomeCy, std::max((App::rcView.top + App::rcView.bottom) / 2 - (24 + 8 * 17), App::rcView.top + 110));
}

TEST_F(Window, DocumentLayout) {
  Open(3);
  EXPECT_EQ(App::rcStatus.top, kH - 30);
  EXPECT_EQ(App::rcZoom.left, kW - 10 - 256);
  EXPECT_EQ(App::rcZTrack.left, App::rcZoom.left + 4 + 26 + 8);
  EXPECT_EQ(App::rcZTrack.right - App::rcZTrack.left, 120);
  EXPECT_EQ(App::rcFloat.right - App::rcFloat.left, 42);
  EXPECT_EQ(App::rcFloat.bottom - App::rcFloat.top, 10 * 34 + 10 * 2 + 6);
  EXPECT_NE(Find(3000), nullptr);
  EXPECT_FALSE(Find(1028)->disabled);
  EXPECT_TRUE(Find(1032)->active);  // the select tool in the floating strip
  SetZoom(2, 96.0 / 72 * 1.256);
  EXPECT_EQ(Find(1011)->text, L"126%");  // rounded half up
  // The page count label sits above the page box.
  EXPECT_EQ(App::rcPageBox.left, App::rcRail.left + 3);
  const Btn* count = nullptr;
  for (const Btn& b : App::btns)
    if (b.style == Style::Label && b.rc.left == App::rcRail.left) count = &b;
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->text, L"3");
  EXPECT_EQ(count->rc.bottom, App::rcPageBox.bottom + 2 + 20);
  // The side panel takes its width from the view.
  App::showSide = true;
  Relayout();
  EXPECT_EQ(App::rcSide.right - App::rcSide.left, 160);
  EXPECT_EQ(App::rcView.right, kW - 44 - 160);
  EXPECT_TRUE(Find(1028)->active);
}

TEST_F(Window, TabWidthsAndSearchHits) {
  Open(2);
  const Btn* tab = Find(3000);
  EXPECT_EQ(tab->rc.right - tab->rc.left, 220);
  EXPECT_TRUE(tab->active);
  for (int i = 0; i < 19; ++i) g_tabs.push_back(new App());
  Layout();
  for (const Btn& b : App::btns) {
    if (b.cmd >= 3000 && b.cmd < 4000) {
      EXPECT_EQ(b.rc.right - b.rc.left, 70);
    }
  }
  EXPECT_EQ(Find(3005)->text, std::wstring(T(L"แท็บใหม่")));
  // Search hits take room from the find field, which keeps its width.
  int findRight = App::rcFind.right;
  A().matches.resize(4);
  A().matchIdx = 1;
  Layout();
  EXPECT_NE(Find(1023), nullptr);
  EXPECT_EQ(App::rcFind.right, findRight - 36 - 36 - 66);
  EXPECT_EQ(App::rcFind.right - App::rcFind.left, 210);
  bool label = false;
  for (const Btn& b : App::btns) label = label || b.text == L"2 / 4";
  EXPECT_TRUE(label);
}

TEST_F(Window, OptionBarByMode) {
  Open(2);
  EXPECT_EQ(Height(App::rcOpt), 0);
  App::tool = Tool::AddText;
  Layout();
  EXPECT_EQ(Height(App::rcOpt), 38);
  for (int cmd = 1039; cmd <= 1046; ++cmd) EXPECT_NE(Find(cmd), nullptr) << cmd;
  EXPECT_NE(Find(1089), nullptr);
  EXPECT_EQ(Find(1038)->style, Style::Primary);
  EXPECT_EQ(GetWindowLongW(App::hFontBox, GWL_STYLE) & WS_VISIBLE, WS_VISIBLE);
  App::tool = Tool::Draw;
  App::thick = 2.0;
  Layout();
  EXPECT_EQ(Find(1089), nullptr);
  bool size = false;
  for (const Btn& b : App::btns) size = size || b.text == L"2.0 pt";
  EXPECT_TRUE(size);
  EXPECT_EQ(GetWindowLongW(App::hFontBox, GWL_STYLE) & WS_VISIBLE, 0);
  App::tool = Tool::Hand;
  Layout();
  EXPECT_EQ(Height(App::rcOpt), 0);
  // Organise mode: no zoom label, a Close button at the right.
  App::tool = Tool::Select;
  A().organize = true;
  Layout();
  EXPECT_EQ(Find(1011)->text, L"");
  EXPECT_EQ(Find(1095)->style, Style::Primary);
  EXPECT_TRUE(Find(1049)->disabled);  // nothing selected
  EXPECT_TRUE(IsRectEmpty(&App::rcFloat));
  // A signed document: the signature status, and the organise button of the rail disabled.
  A().organize = false;
  A().isSigned = true;
  Layout();
  EXPECT_EQ(Find(1084)->style, Style::Primary);
  for (const Btn& b : App::btns) {
    if (b.cmd == 1095) {
      EXPECT_TRUE(b.disabled);
    }
  }
}

TEST_F(Window, FullScreenLeavesOnlyTheView) {
  Open(2);
  App::fullscreen = true;
  Relayout();
  EXPECT_TRUE(App::btns.empty());
  RECT client;
  GetClientRect(MainWindow(), &client);
  EXPECT_TRUE(EqualRect(&App::rcView, &client));
  EXPECT_EQ(GetWindowLongW(App::hFind, GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_EQ(A().pageW[0], kW);  // fit width without margins
  EXPECT_EQ(A().pageX[0], 0);
  // Without a document full screen lays out normally.
  ResetTabs();
  Relayout();
  EXPECT_FALSE(App::btns.empty());
  App::fullscreen = false;
}

// Full screen shows one page at a time, whatever the column mode; leaving it brings the mode back.
TEST_F(Window, FullScreenFromTwoPagesShowsOnePageFitted) {
  HWND w = MainWindow();
  RECT before;
  GetWindowRect(w, &before);
  struct Case {
    int cols;
    bool cover, continuous;
  };
  for (Case c : {Case{2, false, true}, Case{2, true, true}, Case{2, true, false}, Case{1, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.cols << (c.cover ? " cover" : "") << (c.continuous ? " continuous" : ""));
    Open(4, {612, 792});
    App::cols = c.cols;
    App::cover = c.cover;
    App::continuous = c.continuous;
    A().zoomMode = 0;
    Relayout();
    GoPage(2);
    ToggleFullscreen();
    ASSERT_TRUE(App::fullscreen);
    EXPECT_EQ(App::cols, 1);
    int shown = 0;
    for (char on : A().pageShown) shown += on;
    EXPECT_EQ(shown, 1);
    int cur = A().curPage;
    EXPECT_TRUE(A().pageShown[cur]);
    int viewW = App::rcView.right - App::rcView.left, viewH = App::rcView.bottom - App::rcView.top;
    EXPECT_TRUE(A().pageH[cur] == viewH || A().pageW[cur] == viewW) << A().pageW[cur] << "x" << A().pageH[cur];
    EXPECT_LE(A().pageH[cur], viewH);
    EXPECT_LE(A().pageW[cur], viewW);
    ToggleFullscreen();
    EXPECT_FALSE(App::fullscreen);
    EXPECT_EQ(App::cols, c.cols);
    EXPECT_EQ(App::cover, c.cover);
    EXPECT_EQ(App::continuous, c.continuous);
    EXPECT_EQ(A().zoomMode, 0);
  }
  ShowWindow(w, SW_HIDE);
  SetWindowPos(w, nullptr, before.left, before.top, before.right - before.left, before.bottom - before.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST_F(Window, ToolPaneRows) {
  App::showPane = true;
  Relayout();
  EXPECT_EQ(App::rcPane.right, 260);
  EXPECT_EQ(App::rcPaneBody.top, App::rcPane.top + 46);
  EXPECT_EQ(App::rcView.left, 260);
  int enabled = 0, rows = 0;
  for (const Btn& b : App::btns) {
    if (b.zone != 1 || b.style != Style::ToolRow) continue;
    ++rows;
    if (!b.disabled) {
      ++enabled;
      EXPECT_TRUE(b.cmd == 1054 || b.cmd == 1056 || b.cmd == 1057) << b.cmd;
    }
  }
  EXPECT_EQ(enabled, 3);
  EXPECT_GT(rows, 25);
  EXPECT_EQ(Find(1110), nullptr);  // no redaction marks
  EXPECT_GT(App::paneH, App::rcPaneBody.bottom - App::rcPaneBody.top);
  // Every tab fills, and an unknown tab fills as Sign with the All tools heading.
  for (int tab : {1, 2, 3, 4, 9}) {
    App::paneTab = tab;
    Layout();
    int zone1 = 0;
    for (const Btn& b : App::btns) zone1 += b.zone == 1;
    EXPECT_GT(zone1, 3) << tab;
  }
  EXPECT_NE(Find(1084), nullptr);
  // The comment tab lists comments only with a document.
  App::paneTab = 4;
  Layout();
  EXPECT_EQ(Find(6000), nullptr);
  bool heading = false;
  for (const Btn& b : App::btns) heading = heading || b.text.find(L"(0)") != std::wstring::npos;
  EXPECT_FALSE(heading);
  Open(2);
  App::paneTab = 4;
  Layout();
  heading = false;
  for (const Btn& b : App::btns) heading = heading || b.text.find(L"(0)") != std::wstring::npos;
  EXPECT_TRUE(heading);
  // Scrolling the pane moves its rows.
  App::paneTab = 0;
  Layout();
  int top = Find(1054)->rc.top;
  App::paneScroll = 50;
  Layout();
  EXPECT_EQ(Find(1054)->rc.top, top - 50);
}

TEST_F(Window, OpenRequestChecksTagAndSize) {
  HWND w = MainWindow();
  std::wstring path = FixturePath(L"plain-3p.pdf");
  COPYDATASTRUCT cds{OPEN_TAG ^ 1, (DWORD)((path.size() + 1) * 2), (void*)path.c_str()};
  EXPECT_EQ(SendMessageW(w, WM_COPYDATA, 0, (LPARAM)&cds), 0);
  cds = {OPEN_TAG, 1, (void*)path.c_str()};
  EXPECT_EQ(SendMessageW(w, WM_COPYDATA, 0, (LPARAM)&cds), 0);
  EXPECT_EQ(A().pdf.doc, nullptr);
  g_loopRunning = true;
  cds = {OPEN_TAG, (DWORD)((path.size() + 1) * 2), (void*)path.c_str()};
  EXPECT_EQ(SendMessageW(w, WM_COPYDATA, 0, (LPARAM)&cds), 1);
  EXPECT_EQ(g_tabs.size(), 1u);  // the empty tab took it
  std::wstring other = FixturePath(L"single-1p.pdf");
  cds = {OPEN_TAG, (DWORD)(other.size() * 2), (void*)other.c_str()};  // without its NUL
  EXPECT_EQ(SendMessageW(w, WM_COPYDATA, 0, (LPARAM)&cds), 1);
  ASSERT_EQ(g_tabs.size(), 2u);
  EXPECT_EQ(g_tab->path, other);
  g_loopRunning = false;
}

BOOL CALLBACK FirstOtherWindow(HWND h, LPARAM lp) {
  if (h == App::hwnd || !IsWindowVisible(h)) return TRUE;
  *reinterpret_cast<HWND*>(lp) = h;
  return FALSE;
}

// Finds a visible window of this thread other than the main window (a message box or dialog).
HWND OtherWindow(DWORD thread) {
  HWND found = nullptr;
  EnumThreadWindows(thread, FirstOtherWindow, (LPARAM)&found);
  return found;
}

HGLOBAL DropOf(const std::wstring& file) {
  size_t bytes = sizeof(DROPFILES) + (file.size() + 2) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GHND, bytes);
  auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
  df->pFiles = sizeof(DROPFILES);
  df->fWide = TRUE;
  memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), file.c_str(), file.size() * sizeof(wchar_t));
  GlobalUnlock(mem);
  return mem;
}

TEST_F(Window, OpenRequestDuringAModalWaitsForTheMainLoop) {
  HWND w = MainWindow();
  Open(2);
  g_loopRunning = true;
  g_quiet = false;  // the failed load below shows a message box, which runs its own loop
  std::wstring path = FixturePath(L"plain-3p.pdf");
  DWORD uiThread = GetCurrentThreadId();
  LRESULT answer = -1;
  std::thread helper([&] {
    HWND box = nullptr;
    for (int i = 0; i < 200 && !(box = OtherWindow(uiThread)); ++i) Sleep(25);
    COPYDATASTRUCT cds{OPEN_TAG, (DWORD)((path.size() + 1) * 2), (void*)path.c_str()};
    answer = SendMessageW(w, WM_COPYDATA, 0, (LPARAM)&cds);
    if (box) PostMessageW(box, WM_CLOSE, 0, 0);
    if (box) PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  // Dropping a missing PDF: OpenPath reports the failure while the load runs.
  SendMessageW(w, WM_DROPFILES, (WPARAM)DropOf(L"Z:\\no\\such\\file.pdf"), 0);
  helper.join();
  g_quiet = true;
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(g_tabs.size(), 1u);  // nothing was opened under the running load
  EXPECT_EQ(A().title, L"doc.pdf");
  OpenQueued();
  ASSERT_EQ(g_tabs.size(), 2u);
  EXPECT_EQ(g_tab->path, path);
  g_loopRunning = false;
}

// Finds the single-line edit field of a box.
BOOL CALLBACK EditChild(HWND h, LPARAM lp) {
  wchar_t cls[16] = {};
  GetClassNameW(h, cls, 16);
  if (lstrcmpiW(cls, L"EDIT") != 0) return TRUE;
  *reinterpret_cast<HWND*>(lp) = h;
  return FALSE;
}

// A queued request opens between messages; its load shows a box (an error or the password box), and a
// second request arrives during that box. The second waits, and each document ends in its own tab.
TEST_F(Window, RequestDuringTheBoxOfAQueuedLoadWaitsItsTurn) {
  struct Case {
    const wchar_t* first;
    const wchar_t* password;  // typed into the password box; null answers the box with Escape
    bool firstOpens;
  };
  const Case cases[] = {{L"Z:\\no\\such\\file.pdf", nullptr, false},
                        {L"aes-user.pdf", nullptr, false},
                        {L"aes-user.pdf", L"secret", true}};
  HWND w = MainWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Utf8(c.first) << (c.password ? " typed" : " cancelled"));
    ResetTabs();
    Open(2);
    A().dirty = true;
    App* before = g_tab;
    std::wstring first = c.first[0] == L'Z' ? std::wstring(c.first) : FixturePath(c.first);
    std::wstring second = FixturePath(L"plain-3p.pdf");
    COPYDATASTRUCT cds{OPEN_TAG, (DWORD)((first.size() + 1) * 2), (void*)first.c_str()};
    ASSERT_EQ(SendMessageW(w, WM_COPYDATA, 0, (LPARAM)&cds), 1);  // before the main loop: queued
    ASSERT_EQ(g_tabs.size(), 1u);
    g_loopRunning = true;
    g_quiet = false;
    DWORD uiThread = GetCurrentThreadId();
    LRESULT answer = -1;
    std::thread helper([&] {
      HWND box = nullptr;
      for (int i = 0; i < 200 && !(box = OtherWindow(uiThread)); ++i) Sleep(25);
      COPYDATASTRUCT more{OPEN_TAG, (DWORD)((second.size() + 1) * 2), (void*)second.c_str()};
      answer = SendMessageW(w, WM_COPYDATA, 0, (LPARAM)&more);
      if (!box) return;
      HWND edit = nullptr;
      EnumChildWindows(box, EditChild, (LPARAM)&edit);
      if (c.password && edit) {
        SendMessageW(edit, WM_SETTEXT, 0, (LPARAM)c.password);
        PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
      } else {
        PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
      }
    });
    OpenQueued();  // between messages, as the main loop calls it
    helper.join();
    g_quiet = true;
    g_loopRunning = false;
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(g_tabs.size(), c.firstOpens ? 3u : 2u);
    EXPECT_EQ(g_tabs[0], before);
    EXPECT_TRUE(before->dirty);
    EXPECT_EQ(before->title, L"doc.pdf");
    ASSERT_NE(before->pdf.doc, nullptr);
    EXPECT_EQ(FPDF_GetPageCount(before->pdf.doc), 2);
    if (c.firstOpens) {
      EXPECT_EQ(g_tabs[1]->path, first);
      ASSERT_NE(g_tabs[1]->pdf.doc, nullptr);
    }
    EXPECT_EQ(g_tabs.back()->path, second);
    EXPECT_EQ(g_tab, g_tabs.back());
    EXPECT_EQ(g_busy, 0);
    Relayout();
    HDC screen = GetDC(w), mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, kW, kH);
    HGDIOBJ old = SelectObject(mem, bmp);
    SendMessageW(w, WM_PRINTCLIENT, (WPARAM)mem, 0);  // the tab strip paints every listed tab
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(w, screen);
  }
}

TEST_F(Window, RequestsBeforeTheMainLoopAreQueued) {
  std::wstring path = FixturePath(L"outline-5p.pdf");
  COPYDATASTRUCT cds{OPEN_TAG, (DWORD)((path.size() + 1) * 2), (void*)path.c_str()};
  EXPECT_EQ(SendMessageW(MainWindow(), WM_COPYDATA, 0, (LPARAM)&cds), 1);
  EXPECT_EQ(A().pdf.doc, nullptr);
  OpenQueued();
  EXPECT_EQ(A().path, path);
}

// Answers the message boxes of the user-interface thread with the given keys, one box each; counts them.
// Before each answer, `first` (when given) is sent to the window that asks, as another program would.
struct BoxAnswers {
  std::thread helper;
  std::atomic<int> answered = 0;
  BoxAnswers(DWORD uiThread, std::vector<WPARAM> keys, std::function<void()> first = {})
      : helper([this, uiThread, keys, first] {
          for (WPARAM key : keys) {
            HWND box = nullptr;
            for (int i = 0; i < 200 && !(box = OtherWindow(uiThread)); ++i) Sleep(25);
            if (!box) return;
            if (first) first();
            ++answered;
            PostMessageW(box, WM_KEYDOWN, key, 0);
            for (int i = 0; i < 200 && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(25);
          }
        }) {}
  ~BoxAnswers() {
    if (helper.joinable()) helper.join();
  }
};

TEST_F(Window, EndOfSessionAsksLikeClosingAndKeepsTheWindowState) {
  Open(2);
  A().dirty = true;
  g_tabs.push_back(new App());
  MakeDoc(Pages(1), g_tabs.back());
  g_tabs.back()->dirty = true;
  RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  g_quiet = false;
  g_zoomPct = 135;
  {
    // Cancel on the first question: the session may not end and nothing is stored.
    BoxAnswers answers(GetCurrentThreadId(), {VK_ESCAPE});
    EXPECT_EQ(SendMessageW(MainWindow(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
    answers.helper.join();
    EXPECT_EQ(answers.answered, 1);
    EXPECT_EQ(ReadSettingInt(L"ZoomPct", 0), 0);
  }
  {
    // No for both tabs: each is asked, then placement and zoom are stored.
    BoxAnswers answers(GetCurrentThreadId(), {'N', 'N'});
    EXPECT_EQ(SendMessageW(MainWindow(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    answers.helper.join();
    EXPECT_EQ(answers.answered, 2);
    EXPECT_EQ(ReadSettingInt(L"ZoomPct", 0), 135);
    EXPECT_NE(ReadSettingInt(L"WinR", 0), 0);
    SendMessageW(MainWindow(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // the session goes on
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  g_quiet = true;
  g_zoomPct = 100;
  for (App* t : g_tabs) t->dirty = false;
}

// Dispatches this thread's messages until `done` holds, for at most ten seconds.
void PumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(10);
  }
}

// Text typed into a form field reaches the document only when the field loses the focus. Every way out of
// the window commits it first, so the question comes; Cancel keeps the window, and the text in the document.
TEST_F(Window, EveryWayOutAsksAboutTextStillBeingTyped) {
  struct Way {
    const char* name;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
  } ways[] = {{"close request (Setup's)", WM_CLOSE, 0, 0},
              {"title-bar close", WM_SYSCOMMAND, SC_CLOSE, 0},
              {"Alt+F4", WM_SYSKEYDOWN, VK_F4, 1 | (KF_ALTDOWN << 16)},
              {"Menu > Exit", WM_COMMAND, CmdExit, 0},
              {"session end", WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP}};
  HWND w = MainWindow();
  g_formHooks.changed = TabDocChanged;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ResetTabs();
    ASSERT_TRUE(LoadFile(FixturePath(L"form-text-check.pdf"), false, L""));
    Relayout();
    POINT field = PageToDev(0, 300, 550);  // in the text field, which covers (80, 200)-(530, 600)
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(field.x, field.y));
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(field.x, field.y));
    for (wchar_t c : std::wstring(L"abc")) SendMessageW(w, WM_CHAR, c, 1);
    ASSERT_TRUE(A().formFocus);
    ASSERT_FALSE(A().dirty);  // typed, not yet in the document
    g_quiet = false;
    BoxAnswers answers(GetCurrentThreadId(), {VK_ESCAPE});
    LRESULT result = SendMessageW(w, way.msg, way.wp, way.lp);
    PumpUntil([&] { return answers.answered == 1 && !OtherWindow(GetCurrentThreadId()); });  // Alt+F4 posts
    answers.helper.join();
    g_quiet = true;
    EXPECT_EQ(answers.answered, 1);
    if (way.msg == WM_QUERYENDSESSION) {
        EXPECT_EQ(result, FALSE);
    }
    EXPECT_TRUE(IsWindow(w));
    EXPECT_FALSE(A().formFocus);
    EXPECT_TRUE(A().dirty);
    std::vector<FormFieldValue> values = ReadFormValues(A().pdf);
    const FormFieldValue* name = FindField(values, L"name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->value, L"abc");
    A().dirty = false;
  }
  g_formHooks.changed = nullptr;
}

// Closing from the taskbar, Setup's close request and the session-end query can come while the window is
// minimized, where Windows keeps it at (-32000, -32000): the question lies wholly on the work area of the
// window's monitor, where it can be seen and answered.
TEST_F(Window, AQuestionAskedWhileMinimizedIsOnTheScreen) {
  struct Way {
    const char* name;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
  } ways[] = {{"close from the taskbar", WM_SYSCOMMAND, SC_CLOSE, 0},
              {"close request (Setup's)", WM_CLOSE, 0, 0},
              {"session end", WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP}};
  HWND w = MainWindow();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Open(1);
    A().dirty = true;
    ShowWindow(w, SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(IsIconic(w));
    RECT box{};
    bool seen = false, visible = false;
    DWORD uiThread = GetCurrentThreadId();
    g_quiet = false;
    std::thread helper([&] {
      HWND b = nullptr;
      for (int i = 0; i < 200 && !(b = OtherWindow(uiThread)); ++i) Sleep(25);
      if (!b) return;
      seen = true;
      visible = IsWindowVisible(b) != 0;
      GetWindowRect(b, &box);
      PostMessageW(b, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    SendMessageW(w, way.msg, way.wp, way.lp);
    helper.join();
    g_quiet = true;
    ASSERT_TRUE(seen);
    EXPECT_TRUE(visible);
    MONITORINFO mi{sizeof(mi)};
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &mi));
    const RECT& area = mi.rcWork;
    EXPECT_TRUE(box.left >= area.left && box.top >= area.top && box.right <= area.right && box.bottom <= area.bottom)
        << "box at " << box.left << "," << box.top << " - " << box.right << "," << box.bottom << "; work area "
        << area.left << "," << area.top << " - " << area.right << "," << area.bottom;
    EXPECT_TRUE(IsWindow(w));  // Cancel keeps the window
    EXPECT_TRUE(A().dirty);
    A().dirty = false;
    ShowWindow(w, SW_SHOWNOACTIVATE);
    ShowWindow(w, SW_HIDE);
  }
  Relayout();
}

// A main window of its own, for tests in which it ends; the shared window and its controls come back after.
class OwnWindow {
 public:
  OwnWindow() : saved_{App::hwnd, App::hPage, App::hFind, App::hText, App::hFontBox} {
    App::hFontBox = nullptr;
    hwnd = CreateMainWindow(GetModuleHandleW(nullptr));
  }
  ~OwnWindow() {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    Ended();
    App::hwnd = saved_[0];
    App::hPage = saved_[1];
    App::hFind = saved_[2];
    App::hText = saved_[3];
    App::hFontBox = saved_[4];
  }
  // Whether the window ended the message loop (its WM_QUIT is taken).
  static bool Ended() {
    MSG m;
    return PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
  }
  HWND hwnd;

 private:
  HWND saved_[5];
};

// Restart Manager and logging off ask with WM_QUERYENDSESSION, then tell with WM_ENDSESSION whether the
// session ends. A window that answered yes ends with it, keeping its state; one that goes on closes
// normally afterwards.
TEST_F(Window, AfterASessionEndQueryTheWindowEndsOrGoesOn) {
  struct Step {
    UINT msg;
    WPARAM wp;
    LRESULT result;
  };
  struct Case {
    const char* name;
    std::vector<WPARAM> answers;  // to the questions about one changed tab; none: no tab is changed
    std::vector<Step> steps;
    bool ends;
  } cases[] = {
      {"answered, the session ends", {}, {{WM_QUERYENDSESSION, 0, TRUE}, {WM_ENDSESSION, TRUE, 0}}, true},
      {"answered No, the session ends", {'N'}, {{WM_QUERYENDSESSION, 0, TRUE}, {WM_ENDSESSION, TRUE, 0}}, true},
      {"answered, the session goes on", {}, {{WM_QUERYENDSESSION, 0, TRUE}, {WM_ENDSESSION, FALSE, 0}}, false},
      {"cancelled, the session goes on", {VK_ESCAPE}, {{WM_QUERYENDSESSION, 0, FALSE}, {WM_ENDSESSION, FALSE, 0}},
       false},
      {"cancelled, the session ends without it", {VK_ESCAPE},
       {{WM_QUERYENDSESSION, 0, FALSE}, {WM_ENDSESSION, TRUE, 0}}, false},
      {"answered, then a close request", {}, {{WM_QUERYENDSESSION, 0, TRUE}, {WM_CLOSE, 0, 0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetTabs();
    Open(1);
    A().dirty = !c.answers.empty();
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    g_zoomPct = 135;
    OwnWindow own;
    ASSERT_TRUE(own.hwnd);
    g_quiet = false;
    for (const Step& step : c.steps) {
      bool asks = step.msg == WM_QUERYENDSESSION && !c.answers.empty();
      BoxAnswers answers(GetCurrentThreadId(), asks ? c.answers : std::vector<WPARAM>{});
      EXPECT_EQ(SendMessageW(own.hwnd, step.msg, step.wp, ENDSESSION_CLOSEAPP), step.result) << step.msg;
      answers.helper.join();
      EXPECT_EQ(answers.answered, asks ? 1 : 0) << step.msg;
    }
    EXPECT_EQ(!IsWindow(own.hwnd), c.ends);
    EXPECT_EQ(OwnWindow::Ended(), c.ends);
    if (c.ends) {
        EXPECT_EQ(ReadSettingInt(L"ZoomPct", 0), 135);
    }
    // A window that goes on closes on request: nothing is left waiting.
    g_quiet = true;
    if (!c.ends) {
      SendMessageW(own.hwnd, WM_CLOSE, 0, 0);
      EXPECT_FALSE(IsWindow(own.hwnd));
      EXPECT_TRUE(OwnWindow::Ended());
    }
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
  g_zoomPct = 100;
  A().dirty = false;
}

// A WM_ENDSESSION can come while the questions of its query are still up (the sender stopped waiting for
// the answer): it takes effect once they are answered.
TEST_F(Window, ASessionEndDuringTheQuestionsWaitsForTheAnswers) {
  for (BOOL ends : {TRUE, FALSE}) {
    SCOPED_TRACE(ends ? "the session ends" : "the session goes on");
    ResetTabs();
    Open(1);
    A().dirty = true;
    OwnWindow own;
    ASSERT_TRUE(own.hwnd);
    g_quiet = false;
    HWND window = own.hwnd;
    LRESULT told = -1;
    BoxAnswers answers(GetCurrentThreadId(), {'N'},
                       [&] { told = SendMessageW(window, WM_ENDSESSION, ends, ENDSESSION_CLOSEAPP); });
    EXPECT_EQ(SendMessageW(own.hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
    answers.helper.join();
    g_quiet = true;
    EXPECT_EQ(answers.answered, 1);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(!IsWindow(own.hwnd), ends == TRUE);
    EXPECT_EQ(OwnWindow::Ended(), ends == TRUE);
    if (!ends) {
      SendMessageW(own.hwnd, WM_CLOSE, 0, 0);
      EXPECT_FALSE(IsWindow(own.hwnd));
    }
  }
  A().dirty = false;
}

// Long work behind a progress box lets the window's messages through between its steps. The messages of the
// window are sent from the step whose text is `at`, as they come from outside while the box is up.
struct RunMessages {
  static inline HWND window = nullptr;
  static inline std::wstring at;
  static inline std::vector<std::array<LPARAM, 3>> messages;  // msg, wParam, lParam
  static inline std::vector<LRESULT> results;
  static bool Step(const std::wstring& text) {
    if (text != at || !results.empty()) return true;
    bool quiet = g_quiet;
    g_quiet = false;  // questions would be asked
    for (const auto& m : messages) results.push_back(SendMessageW(window, (UINT)m[0], (WPARAM)m[1], m[2]));
    g_quiet = quiet;
    return true;
  }
  RunMessages(HWND w, std::wstring step, std::vector<std::array<LPARAM, 3>> sent) {
    window = w;
    at = std::move(step);
    messages = std::move(sent);
    results.clear();
    ui::g_progressStep = Step;
  }
  ~RunMessages() { ui::g_progressStep = nullptr; }
};

// One run behind a box, started on the current tab, with what it leaves when it ran to its end or stopped.
struct LongRun {
  const char* name;
  const wchar_t* at;  // a step in the middle of the run
  std::function<void(const std::wstring& dir)> start;
  std::function<void(const std::wstring& dir, App* tab, bool stopped)> check;
};

std::vector<LongRun> Runs() {
  auto copies = [](const std::wstring& dir) {
    std::vector<std::wstring> files;
    for (const wchar_t* name : {L"in-a.pdf", L"in-b.pdf", L"in-c.pdf"}) {
      files.push_back(dir + L"\\" + name);
      CopyFileW(FixturePath(L"report-7p.pdf").c_str(), files.back().c_str(), FALSE);
    }
    return files;
  };
  auto pagesOf = [](App* tab) { return tab->pdf.doc ? FPDF_GetPageCount(tab->pdf.doc) : -1; };
  return {
      {"insert", L"File 2 of 3", [=](const std::wstring& dir) { InsertFileList(0, copies(dir)); },
       [=](const std::wstring&, App* tab, bool stopped) {
         EXPECT_EQ(pagesOf(tab), stopped ? 3 : 24);
         EXPECT_FALSE(tab->copiesUnsettled);
       }},
      {"split", L"Part 2 of 3",
       [](const std::wstring& dir) {
         CreateDirectoryW((dir + L"\\parts").c_str(), nullptr);
         SplitInto({{L"a", {0}}, {L"b", {1}}, {L"c", {2}}}, dir + L"\\parts");
       },
       [](const std::wstring& dir, App*, bool stopped) {
         const std::vector<std::wstring> all = {L"a.pdf", L"b.pdf", L"c.pdf"}, first = {L"a.pdf"};
         EXPECT_EQ(FilesIn(dir + L"\\parts"), stopped ? first : all);
       }},
      {"JPEG export", L"Page 2 of 3",
       [](const std::wstring& dir) {
         CreateDirectoryW((dir + L"\\jpg").c_str(), nullptr);
         PdfToJpgIn(dir + L"\\jpg");
       },
       [](const std::wstring& dir, App*, bool stopped) {
         EXPECT_EQ(FilesIn(dir + L"\\jpg").size(), stopped ? 1u : 3u);
       }},
      {"combine", L"File 2 of 2",
       [](const std::wstring&) { BuildFromFiles({L"", FixturePath(L"report-7p.pdf")}, true, L"combined"); },
       [=](const std::wstring&, App* tab, bool stopped) {
         ASSERT_EQ(g_tabs.size(), stopped ? 2u : 3u);
         if (!stopped) {
             EXPECT_EQ(pagesOf(g_tabs.back()), 10);  // the run's document, then the file
         }
         EXPECT_EQ(pagesOf(tab), 3);
       }},
  };
}

// The run's document: a copy of a 3-page fixture whose first page is turned, so it is changed; another tab
// with changes of its own comes first.
App* OpenRunDocument(const std::wstring& dir) {
  ResetTabs();
  EXPECT_TRUE(LoadFile(FixturePath(L"single-1p.pdf"), false, L""));
  g_tab->dirty = true;
  std::wstring path = dir + L"\\doc.pdf";
  CopyFileW(FixturePath(L"plain-3p.pdf").c_str(), path.c_str(), FALSE);
  g_tabs.push_back(new App());
  g_tab = g_tabs.back();
  EXPECT_TRUE(LoadFile(path, false, L""));
  RotatePages(0, 0);
  EXPECT_TRUE(g_tab->dirty);
  return g_tab;
}

// A close that comes during a run (the title bar's X, Exit, an installer's close request) never saves, asks
// about or closes a document in the middle of a change: the run stops as Cancel stops it, and then the usual
// questions come. Yes then saves the document as it was before the run, without the copy's working entries.
TEST_F(Window, ACloseDuringARunStopsItThenAsks) {
  struct Way {
    const char* name;
    std::array<LPARAM, 3> message;
  } ways[] = {{"close request", {WM_CLOSE, 0, 0}},
              {"title-bar close", {WM_SYSCOMMAND, SC_CLOSE, 0}},
              {"Menu > Exit", {WM_COMMAND, CmdExit, 0}}};
  for (const LongRun& run : Runs()) {
    for (const Way& way : ways) {
      if (way.message[0] != WM_CLOSE && std::string(run.name) != "insert") continue;
      SCOPED_TRACE(std::string(run.name) + ", " + way.name);
      std::wstring dir = TempDir();
      App* tab = OpenRunDocument(dir);
      OwnWindow own;
      ASSERT_TRUE(own.hwnd);
      {
        BoxAnswers answers(GetCurrentThreadId(), {'N', 'Y'});
        {
          RunMessages during(own.hwnd, run.at, {way.message});
          run.start(dir);
          EXPECT_EQ(RunMessages::results.size(), 1u);
        }
        EXPECT_TRUE(IsWindow(own.hwnd));
        EXPECT_EQ(answers.answered, 0);  // nothing was asked during the run
        EXPECT_EQ(g_tab, tab);
        run.check(dir, tab, true);
        // The close goes on once the run has ended: No for the other tab, Yes for the run's document.
        g_quiet = false;
        PumpUntil([&] { return !IsWindow(own.hwnd); });
        g_quiet = true;
        answers.helper.join();
        EXPECT_EQ(answers.answered, 2);
      }
      EXPECT_FALSE(IsWindow(own.hwnd));
      std::vector<uint8_t> saved = ReadBytes(dir + L"\\doc.pdf");
      EXPECT_EQ(std::search(saved.begin(), saved.end(), "/VarnelCopy", "/VarnelCopy" + 11), saved.end());
      FPDF_DOCUMENT doc = FPDF_LoadMemDocument(saved.data(), (int)saved.size(), nullptr);
      ASSERT_NE(doc, nullptr);
      EXPECT_EQ(FPDF_GetPageCount(doc), 3);
      FPDF_PAGE first = FPDF_LoadPage(doc, 0);
      EXPECT_EQ(FPDFPage_GetRotation(first), 1);  // the change made before the run is saved
      FPDF_ClosePage(first);
      FPDF_CloseDocument(doc);
      for (App* t : g_tabs) t->dirty = false;
    }
  }
}

// A session-end query during a run (log-off, shut-down, Restart Manager) is refused at once, without
// questions, and the run goes on with the document it started on to its end; the window stays.
TEST_F(Window, ASessionEndQueryDuringARunIsRefusedAndTheRunGoesOn) {
  for (const LongRun& run : Runs()) {
    SCOPED_TRACE(run.name);
    std::wstring dir = TempDir();
    App* tab = OpenRunDocument(dir);
    OwnWindow own;
    ASSERT_TRUE(own.hwnd);
    BoxAnswers answers(GetCurrentThreadId(), {VK_ESCAPE});
    {
      RunMessages during(own.hwnd, run.at,
                         {{WM_QUERYENDSESSION, 0, (LPARAM)ENDSESSION_LOGOFF}, {WM_ENDSESSION, FALSE, 0}});
      run.start(dir);
      EXPECT_EQ(RunMessages::results, (std::vector<LRESULT>{FALSE, 0}));
    }
    answers.helper.join();
    EXPECT_EQ(answers.answered, 0);
    EXPECT_TRUE(IsWindow(own.hwnd));
    if (std::string(run.name) != "combine") {
        EXPECT_EQ(g_tab, tab);
    }
    run.check(dir, tab, false);
    DWORD start = GetTickCount();
    PumpUntil([&] { return GetTickCount() - start > 500; });  // nothing is left waiting to close the window
    EXPECT_TRUE(IsWindow(own.hwnd));
    EXPECT_FALSE(OwnWindow::Ended());
    for (App* t : g_tabs) t->dirty = false;
  }
}

// Commands and input that reach the window during a run wait: the document is neither saved, changed nor
// closed under it.
TEST_F(Window, CommandsAndInputDuringARunDoNotTouchItsDocument) {
  std::wstring dir = TempDir();
  App* tab = OpenRunDocument(dir);
  const std::vector<uint8_t> before = ReadBytes(dir + L"\\doc.pdf");
  POINT middle = Centre(App::rcView);
  LPARAM at = MAKELPARAM(middle.x, middle.y);
  {
    RunMessages during(MainWindow(), L"File 2 of 3",
                       {{WM_COMMAND, CmdSave, 0},
                        {WM_COMMAND, CmdRotateAll, 0},
                        {WM_COMMAND, CmdCloseCurrentTab, 0},
                        {WM_KEYDOWN, VK_DELETE, 0},
                        {WM_LBUTTONDOWN, MK_LBUTTON, at},
                        {WM_LBUTTONUP, 0, at}});
    Runs()[0].start(dir);
  }
  EXPECT_EQ(g_tabs.size(), 2u);
  EXPECT_EQ(g_tab, tab);
  Runs()[0].check(dir, tab, false);
  EXPECT_EQ(ReadBytes(dir + L"\\doc.pdf"), before);
  FPDF_PAGE second = FPDF_LoadPage(tab->pdf.doc, 1);
  EXPECT_EQ(FPDFPage_GetRotation(second), 0);
  FPDF_ClosePage(second);
  for (App* t : g_tabs) t->dirty = false;
}

// Only the box's own Escape stops a run; an Escape meant for another window goes there.
TEST_F(Window, OnlyTheBoxsOwnEscapeStopsARun) {
  static bool toBox;
  for (bool box : {false, true}) {
    SCOPED_TRACE(box ? "Escape to the box" : "Escape to the main window");
    toBox = box;
    std::wstring dir = TempDir();
    App* tab = OpenRunDocument(dir);
    g_quiet = false;
    ui::g_progressStep = [](const std::wstring& text) {
      if (text == L"File 2 of 3") {
        HWND target = toBox ? FindWindowW(L"VarnelModal", nullptr) : MainWindow();
        PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0);
      }
      return true;
    };
    Runs()[0].start(dir);
    ui::g_progressStep = nullptr;
    g_quiet = true;
    Runs()[0].check(dir, tab, box);
    for (App* t : g_tabs) t->dirty = false;
  }
}

// When the user calls a close or a session end off, the view goes back to the tab it was on.
TEST_F(Window, CallingACloseOffShowsTheTabItWasOn) {
  for (UINT msg : {(UINT)WM_CLOSE, (UINT)WM_QUERYENDSESSION}) {
    SCOPED_TRACE(msg);
    ResetTabs();
    Open(1);
    A().dirty = true;
    for (int i = 0; i < 2; ++i) {
      g_tabs.push_back(new App());
      MakeDoc(Pages(1), g_tabs.back());
      g_tabs.back()->dirty = i == 1;
    }
    App* shown = g_tabs[1];
    SwitchTab(1);
    g_quiet = false;
    BoxAnswers answers(GetCurrentThreadId(), {'N', VK_ESCAPE});
    SendMessageW(MainWindow(), msg, 0, 0);
    answers.helper.join();
    g_quiet = true;
    EXPECT_EQ(answers.answered, 2);
    EXPECT_TRUE(IsWindow(MainWindow()));
    EXPECT_EQ(g_tab, shown);
    for (App* t : g_tabs) t->dirty = false;
  }
}

TEST_F(Window, ZoomCommandsStopAt800And10Percent) {
  Open(2);
  struct Case {
    double from;
    int cmd;
    double want;
  } cases[] = {{700, 1009, 800}, {800, 1009, 800}, {100, 1009, 120}, {11, 1010, 10}, {10, 1010, 10},
               {120, 1010, 100}};
  for (const auto& c : cases) {
    SetZoom(2, 96.0 * c.from / 100 / 72);
    Command(c.cmd, -1);
    EXPECT_NEAR(ZoomPercent(A().zoom), c.want, 1e-6) << c.from << " " << c.cmd;
    EXPECT_EQ(g_zoomPct, (int)(c.want + 0.5));
    EXPECT_EQ(Find(1011)->text, std::to_wstring((int)(c.want + 0.5)) + L"%");
  }
}

TEST_F(Window, WheelTurnsPagesInSinglePageMode) {
  App::continuous = false;
  Open(3);
  SetZoom(1);  // fit page: the page fits, so the scroll is at its end
  POINT c = Centre(App::rcView);
  ClientToScreen(MainWindow(), &c);
  SendMessageW(MainWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-120), MAKELPARAM(c.x, c.y));
  EXPECT_EQ(A().curPage, 1);
  SendMessageW(MainWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(c.x, c.y));
  EXPECT_EQ(A().curPage, 0);
  SendMessageW(MainWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(c.x, c.y));
  EXPECT_EQ(A().curPage, 0);  // nothing before page 1
  // Continuous: a notch scrolls 120 px.
  App::continuous = true;
  Relayout();
  int y = A().scrollY;
  SendMessageW(MainWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-120), MAKELPARAM(c.x, c.y));
  EXPECT_EQ(A().scrollY, y + 120);
}

TEST_F(Window, PressesOutsideThePages) {
  Open(10);
  App::showSide = true;
  Relayout();
  // A thumbnail opens its page.
  int y = App::rcSide.top + A().thumbY[2] - A().sideScroll + 5;
  OnLDown({App::rcSide.left + 40, y});
  OnLUp({App::rcSide.left + 40, y});
  EXPECT_EQ(A().curPage, 2);
  // The page box starts editing the page number.
  POINT box = Centre(App::rcPageBox);
  OnMove(box);
  OnLDown(box);
  OnLUp(box);
  EXPECT_TRUE(App::pageEditing);
  wchar_t text[16];
  GetWindowTextW(App::hPage, text, 16);
  EXPECT_STREQ(text, L"3");
  App::pageEditing = false;
  Layout();
  // The zoom slider zooms while dragged.
  POINT track{App::rcZTrack.right - 1, Centre(App::rcZTrack).y};
  OnLDown(track);
  EXPECT_EQ(App::drag, DragMode::Zoom);
  EXPECT_NEAR(ZoomPercent(A().zoom), 100 + 800 * (119.0 / 120 - 0.5), 1e-6);
  OnMove({App::rcZTrack.left, track.y});
  EXPECT_NEAR(ZoomPercent(A().zoom), 10, 1e-6);
  OnLUp({App::rcZTrack.left, track.y});
  EXPECT_EQ(App::drag, 0);
  // Full screen: a click goes to the next page.
  App::fullscreen = true;
  App::continuous = false;
  Relayout();
  int page = A().curPage;
  OnLDown(Centre(App::rcView));
  OnLUp(Centre(App::rcView));
  EXPECT_EQ(A().curPage, page + 1);
  App::fullscreen = false;
}

TEST_F(Window, ButtonsRunOnReleaseOverThemselves) {
  Open(3);
  g_quiet = true;
  const Btn* next = Find(1008);
  const Btn* prev = Find(1007);
  ASSERT_TRUE(next && prev);
  POINT n = Centre(next->rc), p = Centre(prev->rc);
  OnMove(n);
  EXPECT_EQ(App::btns[App::hot].cmd, 1008);
  OnLDown(n);
  EXPECT_EQ(App::btns[App::down].cmd, 1008);
  OnLUp(p);  // released over another button: nothing runs
  EXPECT_EQ(App::down, -1);
  EXPECT_EQ(A().curPage, 0);
  OnLDown(n);
  OnLUp(n);
  EXPECT_EQ(A().curPage, 1);
  // Labels and disabled buttons never react.
  ResetTabs();
  Relayout();
  OnMove(Centre(Find(1028)->rc));
  EXPECT_EQ(App::hot, -1);
}

TEST_F(Window, ScrollBarsDragAndHover) {
  Open(10);
  App::showSide = true;
  Relayout();
  ASSERT_GT(App::sbV.total, App::sbV.page);
  RECT thumb = App::sbV.Thumb();
  POINT p = Centre(thumb);
  OnMove(p);
  EXPECT_TRUE(App::sbV.hot);
  OnLDown(p);
  EXPECT_EQ(App::drag, DragMode::VScroll);
  EXPECT_TRUE(App::sbV.dragging);
  OnMove({p.x, p.y + 100});
  int range = App::sbV.total - App::sbV.page, travel = Height(App::sbV.track) - Height(thumb);
  EXPECT_NEAR(A().scrollY, (double)range * 100 / travel, 1);
  OnLUp({p.x, p.y + 100});
  EXPECT_FALSE(App::sbV.dragging);
  EXPECT_EQ(App::drag, 0);
  // The side panel's bar scrolls the thumbnails.
  POINT s = Centre(App::sbS.Thumb());
  OnLDown(s);
  EXPECT_EQ(App::drag, DragMode::SideScroll);
  OnMove({s.x, s.y + 50});
  EXPECT_GT(A().sideScroll, 0);
  OnLUp({s.x, s.y + 50});
  // Leaving the window clears every hover.
  OnMove(Centre(App::sbV.Thumb()));
  SendMessageW(MainWindow(), WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(App::sbV.hot);
  EXPECT_EQ(App::hot, -1);
}

TEST_F(Window, TooltipTimerShowsTheTip) {
  Open(2);
  OnMove(Centre(Find(1009)->rc));
  ASSERT_GE(App::hot, 0);
  EXPECT_FALSE(App::tipOn);
  SendMessageW(MainWindow(), WM_TIMER, 3, 0);
  EXPECT_TRUE(App::tipOn);
  OnLDown(Centre(Find(1009)->rc));  // a press hides it
  EXPECT_FALSE(App::tipOn);
  OnLUp(Centre(Find(1009)->rc));
}

TEST_F(Window, DraggingATabReordersTheTabs) {
  Open(2);
  App* first = g_tab;
  for (int i = 0; i < 2; ++i) {
    g_tabs.push_back(new App());
    MakeDoc(Pages(1), g_tabs.back());
  }
  Layout();
  RECT t0 = Find(3000)->rc, t1 = Find(3001)->rc;
  OnMove(Centre(t0));
  OnLDown(Centre(t0));
  OnMove({(t1.left + t1.right) / 2 + 5, Centre(t1).y});
  EXPECT_EQ(g_tabs[1], first);
  EXPECT_EQ(App::btns[App::down].cmd, 3001);
  OnLUp({(t1.left + t1.right) / 2 + 5, Centre(t1).y});
  EXPECT_EQ(g_tab, first);
}

TEST_F(Window, HandToolPansTheView) {
  App::tool = Tool::Hand;
  Open(5);
  SetZoom(2, 3.0);
  A().scrollX = 100;
  A().scrollY = 300;
  SyncScroll();
  POINT s = Centre(App::rcView);
  OnLDown(s);
  EXPECT_EQ(App::drag, DragMode::Pan);
  OnMove({s.x - 40, s.y - 70});
  EXPECT_EQ(A().scrollX, 140);
  EXPECT_EQ(A().scrollY, 370);
  OnLUp({s.x - 40, s.y - 70});
  EXPECT_EQ(App::drag, 0);
  // The middle button pans with any tool.
  App::tool = Tool::Select;
  SendMessageW(MainWindow(), WM_MBUTTONDOWN, 0, MAKELPARAM(s.x, s.y));
  SendMessageW(MainWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(s.x + 10, s.y + 20));
  EXPECT_EQ(A().scrollY, 350);
  SendMessageW(MainWindow(), WM_MBUTTONUP, 0, MAKELPARAM(s.x + 10, s.y + 20));
  EXPECT_EQ(App::drag, 0);
}
}  // namespace
