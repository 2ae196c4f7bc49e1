// Keyboard of the main window, the page-number and find boxes, and full-screen mode.
#include "shell/keys.h"
#include <algorithm>
#include <string>
#include "core/app.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "shell/commands.h"
#include "shell/search.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/theme.h"
#include "ui/translations.h"

// Turns key presses into commands, page jumps and scrolling, and switches full screen on and off.
// OnKey offers a key to a focused form field, the full-screen keys, the organise grid, the Ctrl
// shortcuts, page turning and plain scrolling, in that order, and stops at the first that uses it.
// EditProc handles the two text boxes, keeping Enter, Escape and a few shortcuts and passing the
// rest to g_oldEdit. ToggleFullscreen keeps the former view settings and window placement in
// static variables between its two calls.
WNDPROC g_oldEdit = nullptr;

namespace {
// GetKeyState sets the high bit while a key is down, which makes the signed result negative.
bool Held(int vk) { return GetKeyState(vk) < 0; }

int ViewW() { return App::rcView.right - App::rcView.left; }
int ViewH() { return App::rcView.bottom - App::rcView.top; }

// OnKey returns this result directly, so a Ctrl combination not listed here does not fall through
// to scrolling.
bool CtrlKey(unsigned vk, bool shift) {
  App* a = g_tab;
  switch (vk) {
    case 'O': Command(CmdOpen, -1); return true;
    case 'S': Command(shift ? CmdSaveAs : CmdSave, -1); return true;
    case 'P': Command(CmdPrint, -1); return true;
    case 'N': Command(CmdNewWindow, -1); return true;
    case '0': Command(CmdFitWidth, -1); return true;
    case VK_ADD:
    case VK_OEM_PLUS: Command(CmdZoomIn, -1); return true;
    case VK_SUBTRACT:
    case VK_OEM_MINUS: Command(CmdZoomOut, -1); return true;
    case 'F': Command(CmdFind, -1); return true;
    case 'C': Command(CmdCopy, -1); return true;
    case 'Z': Command(CmdUndo, -1); return true;
    case 'L': Command(CmdFullscreen, -1); return true;
    case 'D': Command(CmdProperties, -1); return true;
    case 'K': Command(CmdPreferences, -1); return true;
    case 'W': Command(CmdCloseCurrentTab, -1); return true;
    case VK_TAB: Command(CmdNextTab, -1); return true;
    case VK_HOME: GoPage(0); return true;
    case VK_END: GoPage(a->pdf.doc ? FPDF_GetPageCount(a->pdf.doc) - 1 : -1); return true;
    default: return false;
  }
}

bool PlainKey(unsigned vk, bool shift) {
  App* a = g_tab;
  int x = a->scrollX, y = a->scrollY, step = ui::Dp(60);
  switch (vk) {
    case VK_ESCAPE:
      // Escape works in two steps: the first press returns to the select tool, the next one clears
      // the selection.
      if (App::tool != Tool::Select) {
        SetTool(Tool::Select);
      } else {
        a->selAdded = -1;
        a->selPage = -1;
        Repaint();
      }
      return true;
    case VK_SPACE:
    // A page step is Dp(40) short of the view height, so a strip of the old view stays visible for
    // the reader.
    case VK_NEXT: ScrollTo(x, y + ViewH() - ui::Dp(40)); return true;
    case VK_PRIOR: ScrollTo(x, y - ViewH() + ui::Dp(40)); return true;
    case VK_HOME: ScrollTo(x, 0); return true;
    case VK_END: ScrollTo(x, a->contentH); return true;
    case VK_LEFT: ScrollTo(x - step, y); return true;
    case VK_RIGHT: ScrollTo(x + step, y); return true;
    case VK_UP: ScrollTo(x, y - step); return true;
    case VK_DOWN: ScrollTo(x, y + step); return true;
    case VK_DELETE:
      if (!a->formFocus) DeleteSelected();  // a Delete meant for a field never removes an object
      return true;
    case VK_F3: Command(shift ? CmdFindPrev : CmdFindNext, -1); return true;
    default: return false;
  }
}

// Single-page mode turns pages at the edges of the current one; returns true when it used the key.
bool PageTurnKey(unsigned vk) {
  App* a = g_tab;
  // The furthest scroll position: content 1200 high in a view of 900 gives 300, and Down turns the
  // page only from there. A page that fits gives 0 and turns at once.
  int bottom = std::max(0, a->contentH - ViewH());
  switch (vk) {
    case VK_SPACE:
    case VK_NEXT:
    case VK_DOWN:
      if (a->scrollY < bottom) return false;
      StepRow(+1);
      return true;
    case VK_PRIOR:
    case VK_UP:
      if (a->scrollY > 0) return false;
      // Going back lands at the end of the previous page, so reading upward continues where it
      // should. When StepRow does not move, the scroll position stays.
      if (StepRow(-1)) ScrollTo(g_tab->scrollX, g_tab->contentH);
      return true;
    case VK_RIGHT:
      // A page wider than the view leaves the arrow to PlainKey, which scrolls sideways.
      if (a->contentW > ViewW()) return false;
      StepRow(+1);
      return true;
    case VK_LEFT:
      if (a->contentW > ViewW()) return false;
      StepRow(-1);
      return true;
    default: return false;
  }
}

bool OrganizeKey(unsigned vk, bool ctrl) {
  switch (vk) {
    case VK_ESCAPE: SetOrganize(false); return true;
    case VK_DELETE: Command(CmdDeletePage, -1); return true;
    case VK_SPACE:
    case VK_NEXT: Command(CmdNextPage, -1); return true;
    case VK_PRIOR: Command(CmdPrevPage, -1); return true;
    case VK_UP:
    case VK_DOWN:
      g_tab->orgScroll += (vk == VK_UP ? -1 : 1) * ui::Dp(80);
      Repaint();
      return true;
    case 'A':
      if (!ctrl) return false;
      Command(CmdSelectAllPages, -1);
      return true;
    default: return false;
  }
}

void PageBoxEnter(HWND box) {
  wchar_t buf[16] = {};
  GetWindowTextW(box, buf, 16);
  // _wtoi yields 0 for text that is no number, so there is no jump and the box is refilled with
  // the current page.
  int n = _wtoi(buf);
  // Cleared before the focus moves, because SetFocus sends WM_KILLFOCUS to the box within the call
  // and EditProc would take it for an abandoned entry. Layout below hides the box.
  App::pageEditing = false;
  SetFocus(App::hwnd);
  if (n > 0) GoPage(n - 1);
  SetWindowTextW(box, std::to_wstring(g_tab->curPage + 1).c_str());
  Layout();
  Repaint();
}

void ClearFind(HWND box) {
  SetWindowTextW(box, L"");
  // The matches, their index and the query are reset before Layout, which shows the counter and
  // arrows only while there are matches.
  g_tab->matches.clear();
  g_tab->matchIdx = -1;
  g_tab->lastQuery.clear();
  Layout();
  Repaint();
  SetFocus(App::hwnd);
}
}  // namespace

bool OnKey(unsigned vk) {
  App* a = g_tab;
  bool doc = a->pdf.doc != nullptr;
  bool ctrl = Held(VK_CONTROL), shift = Held(VK_SHIFT);
  // A focused field takes its keys first; what it leaves (function keys, the window's Ctrl shortcuts) follows.
  if (a->formFocus && FormKey(vk)) return true;
  if (vk == VK_F11 || (vk == VK_ESCAPE && App::fullscreen)) {
    Command(CmdFullscreen, -1);
    return true;
  }
  if (a->organize && doc && OrganizeKey(vk, ctrl)) return true;
  if (ctrl) return CtrlKey(vk, shift);
  if (!App::continuous && doc && PageTurnKey(vk)) return true;
  return PlainKey(vk, shift);
}

bool WindowShortcut(unsigned vk) {
  if (!Held(VK_CONTROL) || Held(VK_MENU)) return false;  // Ctrl+Alt is AltGr, which types
  switch (vk) {
    case 'S':
    case 'P':
    case 'O':
    case 'W':
    case VK_TAB: return CtrlKey(vk, Held(VK_SHIFT));
    default: return false;
  }
}

LRESULT CALLBACK EditProc(HWND box, UINT msg, WPARAM wp, LPARAM lp) {
  bool pageBox = box == App::hPage;
  if (msg == WM_KEYDOWN && WindowShortcut((unsigned)wp)) return 0;
  if (msg == WM_KEYDOWN && wp == VK_RETURN) {
    if (pageBox)
      PageBoxEnter(box);
    else
      RunSearch(!Held(VK_SHIFT));
    return 0;
  }
  if (msg == WM_KEYDOWN && wp == VK_ESCAPE) {
    if (pageBox)
      SetFocus(App::hwnd);
    else
      ClearFind(box);
    return 0;
  }
  if (msg == WM_KILLFOCUS && pageBox && App::pageEditing) {
    App::pageEditing = false;
    ShowWindow(box, SW_HIDE);
    Repaint();
  }
  // Enter and Escape also arrive as WM_CHAR after the key press; a single-line edit control would
  // beep at them.
  if (msg == WM_CHAR && (wp == VK_RETURN || wp == VK_ESCAPE)) return 0;
  return CallWindowProcW(g_oldEdit, box, msg, wp, lp);
}

void ToggleFullscreen() {
  static WINDOWPLACEMENT wp{sizeof(WINDOWPLACEMENT)};
  static LONG_PTR style = 0;
  static int zm = 0;
  static double sc = 1.0;
  static bool cont = true;
  static int cols = 1;
  static bool cover = false;
  App* a = g_tab;
  HWND w = App::hwnd;
  if (!App::fullscreen) {
    if (!a->pdf.doc || !w) return;
    // The open editor is committed and organise mode left before the settings are saved and the
    // tool is reset.
    EndTextEdit(true);
    if (a->organize) SetOrganize(false);
    wp.length = sizeof(wp);
    GetWindowPlacement(w, &wp);
    style = GetWindowLongPtrW(w, GWL_STYLE);
    zm = a->zoomMode;
    sc = a->zoom;
    cont = App::continuous;
    cols = App::cols;
    cover = App::cover;
    MONITORINFO mi{sizeof(mi)};
    GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &mi);
    App::fullscreen = true;
    App::tool = Tool::Select;
    a->boxSel = false;
    a->selAdded = -1;
    App::continuous = false;
    // One page at a time; the "Cols" setting keeps the user's choice.
    App::cols = 1;
    App::cover = false;
    a->zoomMode = 1;
    LONG_PTR s = style & ~(LONG_PTR)(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    SetWindowLongPtrW(w, GWL_STYLE, s | WS_POPUP);
    // rcMonitor is the whole screen of the monitor the window is on, taskbar included.
    const RECT& r = mi.rcMonitor;
    SetWindowPos(w, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    // The first Layout sets the full-screen view rectangle, UpdatePages works from it, and the
    // second Layout takes up the new page sizes.
    Layout();
    UpdatePages(true);
    Layout();
    Repaint();
    App::toast = T(L"กด Esc เพื่อออกจากโหมดเต็มจอ คลิกหรือใช้ปุ่มลูกศรเพื่อเปลี่ยนหน้า");
    SetTimer(w, 1, 3500, nullptr);
    Repaint();
    return;
  }
  App::fullscreen = false;
  App::continuous = cont;
  App::cols = cols;
  App::cover = cover;
  a->zoomMode = zm;
  a->zoom = sc;
  App::toast.clear();
  if (w) {
    SetWindowLongPtrW(w, GWL_STYLE, style);
    SetWindowPlacement(w, &wp);
    // Moves and resizes nothing; SWP_FRAMECHANGED makes Windows recompute the frame for the
    // restored style.
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  Layout();
  UpdatePages(true);
  Layout();
  Repaint();
}
