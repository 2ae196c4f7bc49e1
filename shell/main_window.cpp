// The main window: its class, creation, procedure, closing and the open request.
#include "shell/main_window.h"
#include "core/app.h"
#include "core/busy.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "shell/commands.h"
#include "shell/context_menu.h"
#include "shell/keys.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "shell/single_instance.h"
#include "shell/tabs.h"
#include "ui/font_fallback.h"
#include "ui/menus.h"
#include "ui/progress_box.h"
#include "shell/view.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include <shellapi.h>
#include <windowsx.h>
#include <string>
#include <vector>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

const wchar_t* const kMainClass = L"VarnelDeskMain";
bool g_loopRunning = false;

namespace {
int g_depth = 0;                          // nesting of WndProc calls
bool g_asking = false;                    // the closing questions are up
bool g_sessionAnswered = false;           // a session-end query was answered yes; WM_ENDSESSION tells the rest
int g_endWhileAsking = -1;                // WM_ENDSESSION's wParam when it came while the questions were up
std::vector<std::wstring> g_queuedOpens;  // open requests that arrived during a modal loop or a load
bool g_closeAfterRun = false;             // a close came during a run: it is stopped, then the close goes on
bool g_blockedEnd = false;                // a session-end query was refused for a run, with a reason shown
constexpr UINT_PTR kAfterRunTimer = 4;

bool HasDoc() { return g_tab->pdf.doc != nullptr; }

void Invalidate(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

void OnCreate(HWND hwnd) {
  App::hwnd = hwnd;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  App::hPage = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_NUMBER | ES_CENTER | ES_AUTOHSCROLL, 0, 0, 10, 10,
                               hwnd, nullptr, inst, nullptr);
  App::hFind = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 10, 10, hwnd,
                               nullptr, inst, nullptr);
  CreateTextEdit(hwnd);
  App::hFontBox = nullptr;  // made by FontBox when first needed
  for (HWND c : {App::hPage, App::hFind}) SendMessageW(c, WM_SETFONT, (WPARAM)ui::g_font, TRUE);
  g_oldEdit = (WNDPROC)SetWindowLongPtrW(App::hPage, GWLP_WNDPROC, (LONG_PTR)EditProc);
  SetWindowLongPtrW(App::hFind, GWLP_WNDPROC, (LONG_PTR)EditProc);
  ui::FollowTextFont(App::hFind);  // a search in any script
  DragAcceptFiles(hwnd, TRUE);
  SetTimer(hwnd, 2, 1500, nullptr);
}

void SaveWindowState(HWND hwnd) {
  WINDOWPLACEMENT wp{sizeof(wp)};
  if (!GetWindowPlacement(hwnd, &wp) || g_quiet) return;
  PutSetting(L"WinL", wp.rcNormalPosition.left);
  PutSetting(L"WinT", wp.rcNormalPosition.top);
  PutSetting(L"WinR", wp.rcNormalPosition.right);
  PutSetting(L"WinB", wp.rcNormalPosition.bottom);
  PutSetting(L"ZoomMode", g_zoomMode);
  PutSetting(L"ZoomPct", g_zoomPct);
  bool max = wp.showCmd == SW_SHOWMAXIMIZED || (wp.showCmd == SW_SHOWMINIMIZED && (wp.flags & WPF_RESTORETOMAXIMIZED));
  PutSetting(L"WinMax", max ? 1 : 0);
}

// Commits what is being typed, then asks about every dirty tab, first to last; false when the user cancelled
// one. While the questions are up a second request to close waits for their answers, print jobs stay in the
// spool, and a WM_ENDSESSION is kept for after them.
// The view goes back to the tab it was on when the questions end.
bool ConfirmAllTabs() {
  g_asking = true;
  g_endWhileAsking = -1;
  CommitEveryTab();
  if (App::fullscreen) ToggleFullscreen();
  App* shown = g_tab;
  bool answered = true;
  for (size_t i = 0; i < g_tabs.size() && answered; ++i) {
    if (!g_tabs[i]->dirty) continue;
    SwitchTab((int)i);
    answered = ConfirmClose();
  }
  MakeCurrent(shown);
  g_asking = false;
  return answered;
}

// A run behind a progress box owns its document until it ends: a close stops it as Cancel does and goes on
// once it has ended (WaitForRunEnd); a session-end query is refused, with the reason Windows shows, and the
// run goes on; input of the window waits (commands wait in Command). True when the message was taken here.
bool HeldForRun(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (!ui::RunInProgress()) return false;
  result = 0;
  switch (msg) {
    case WM_CLOSE:
      ui::StopRun();
      g_closeAfterRun = true;
      SetTimer(hwnd, kAfterRunTimer, 100, nullptr);
      return true;
    case WM_QUERYENDSESSION:
      ShutdownBlockReasonCreate(hwnd, T(L"VarnelDesk กำลังทำงานที่ใช้เวลานานกับเอกสารอยู่ "
                                        L"รอให้เสร็จหรือกดยกเลิกในหน้าต่างของงานก่อน"));
      g_blockedEnd = true;
      SetTimer(hwnd, kAfterRunTimer, 100, nullptr);
      result = FALSE;
      return true;
    case WM_ENDSESSION:
      // The session ends without our consent: what the run has written stays, the rest is stopped.
      if (wp) ui::StopRun();
      return true;
    case WM_COMMAND: return lp != 0;  // a control's; menu commands go on to Command, which waits for the run
    case WM_DROPFILES: DragFinish((HDROP)wp); return true;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL: return true;
    default: return false;
  }
}

// Once the run has ended and no box is up, a close that came during it goes on, and a refused session end
// no longer gives a reason.
void WaitForRunEnd(HWND hwnd) {
  if (ui::RunInProgress() || g_busy > 0) return;
  KillTimer(hwnd, kAfterRunTimer);
  if (g_blockedEnd) ShutdownBlockReasonDestroy(hwnd);
  g_blockedEnd = false;
  if (g_closeAfterRun) {
    g_closeAfterRun = false;
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }
}

// The session ends or goes on. A window that answered the session-end query yes ends with it (its
// questions are answered), as it would on closing; otherwise it goes on polling.
void EndSession(HWND hwnd, bool ends) {
  bool answered = g_sessionAnswered;
  g_sessionAnswered = false;
  if (ends && answered) DestroyWindow(hwnd);
}

// A WM_ENDSESSION that came while the questions were up takes effect once they are answered.
void EndSessionAfterAsking(HWND hwnd) {
  int ends = g_endWhileAsking;
  g_endWhileAsking = -1;
  if (ends >= 0) EndSession(hwnd, ends != 0);
}

void PaintWindow(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  int w = std::max(1L, rc.right), h = std::max(1L, rc.bottom);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  Paint(mem);
  BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  EndPaint(hwnd, &ps);
}

void SetPointer(HWND hwnd) {
  POINT pt;
  GetCursorPos(&pt);
  ScreenToClient(hwnd, &pt);
  const wchar_t* shape = IDC_ARROW;
  auto onBar = [&](const ui::ScrollBar& s) { return s.page > 0 && s.page < s.total && PtInRect(&s.track, pt); };
  int page = -1;
  if (!HasDoc() || g_tab->organize || !PtInRect(&App::rcView, pt) || PtInRect(&App::rcFloat, pt) ||
      PtInRect(&App::rcZoom, pt) || onBar(App::sbV) || onBar(App::sbH) || (page = PageAt(pt)) < 0) {
    shape = IDC_ARROW;
  } else if (int type = FormFieldAt(page, pt); type >= 0) {
    shape = type == FPDF_FORMFIELD_TEXTFIELD ? IDC_IBEAM : IDC_HAND;
  } else if (App::tool == Tool::Select && LinkAt(page, pt).found) {
    shape = IDC_HAND;
  } else if (OverFocusedField()) {
    shape = IDC_ARROW;  // the open list of a drop-down
  } else {
    switch (App::tool) {
      case Tool::Draw:
      case Tool::Note:
      case Tool::Redact:
      case Tool::Link: shape = IDC_CROSS; break;
      case Tool::Edit: shape = IDC_ARROW; break;
      case Tool::Hand: shape = IDC_SIZEALL; break;
      default: shape = IDC_IBEAM; break;
    }
  }
  SetCursor(LoadCursorW(nullptr, shape));
}

void OnWheel(HWND hwnd, WPARAM wp, POINT pt) {
  App* a = g_tab;
  int d = GET_WHEEL_DELTA_WPARAM(wp);
  if (GET_KEYSTATE_WPARAM(wp) & MK_CONTROL) {
    Command(d > 0 ? CmdZoomIn : CmdZoomOut, -1);
    return;
  }
  if (a->organize && HasDoc() && PtInRect(&App::rcView, pt)) {
    a->orgScroll += -(ui::Dp(140) * d) / 120;
    Invalidate(hwnd);
    return;
  }
  int step = -(ui::Dp(120) * d) / 120;
  if (PtInRect(&App::rcSide, pt)) {
    a->sideScroll += step;
    SyncScroll();
    Invalidate(hwnd);
    return;
  }
  if (PtInRect(&App::rcPane, pt)) {
    App::paneScroll += step;
    SyncScroll();
    Layout();
    Invalidate(hwnd);
    return;
  }
  if (!App::continuous && HasDoc()) {
    int raw = -(ui::Dp(120) * d);
    int bottom = std::max(0, a->contentH - (int)(App::rcView.bottom - App::rcView.top));
    if (raw >= 120 && a->scrollY >= bottom) {
      StepRow(1);
      return;
    }
    if (raw <= -120 && a->scrollY <= 0) {
      if (StepRow(-1)) ScrollTo(a->scrollX, a->contentH);
      return;
    }
  }
  a->scrollY += step;
  SyncScroll();
  Invalidate(hwnd);
}

void OnDrop(HDROP drop) {
  std::vector<std::wstring> names;
  UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < n; ++i) {
    wchar_t name[520];
    if (DragQueryFileW(drop, i, name, 520)) names.push_back(name);
  }
  DragFinish(drop);
  if (names.empty()) return;
  bool allPdf = true;
  for (const auto& f : names) allPdf = allPdf && Ext(f) == L"pdf";
  if (allPdf) {
    for (const auto& f : names) OpenPath(f, false, L"");
    return;
  }
  BuildFromFiles(names, false, names.size() == 1 ? Stem(names[0]) : std::wstring(T(L"เอกสารใหม่")));
}

void OnDpiChanged(HWND hwnd, WPARAM wp, LPARAM lp) {
  int dpi = HIWORD(wp), old = ui::g_dpi;
  if (dpi != 0 && dpi != old) {
    ui::g_dpi = dpi;
    ui::InitFonts();
    if (g_tab->zoomMode == 2) g_tab->zoom *= (double)dpi / old;
    for (HWND c : {App::hPage, App::hFind, App::hFontBox}) SendMessageW(c, WM_SETFONT, (WPARAM)ui::g_font, TRUE);
  }
  const RECT* r = reinterpret_cast<const RECT*>(lp);
  if (r)
    SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
  UpdatePages(true);
  Layout();
  Invalidate(hwnd);
}

LRESULT OnCtlColorEdit(HWND child, HDC dc) {
  if (child == App::hText) {
    static HBRUSH noteBrush = CreateSolidBrush(RGB(255, 247, 200));
    SetTextColor(dc, App::te.color);
    SetBkColor(dc, App::te.note ? RGB(255, 247, 200) : RGB(255, 255, 255));
    return (LRESULT)(App::te.note ? noteBrush : (HBRUSH)GetStockObject(WHITE_BRUSH));
  }
  SetBkColor(dc, ui::SURFACE);
  SetTextColor(dc, ui::TEXT);
  return (LRESULT)g_editBrush;
}

void OnMouseLeave(HWND hwnd) {
  KillTimer(hwnd, 3);
  App::tipOn = false;
  bool any = App::hot >= 0;
  for (ui::ScrollBar* s : {&App::sbV, &App::sbH, &App::sbS, &App::sbP}) any = any || s->hot;
  if (!any) return;
  App::hot = -1;
  for (ui::ScrollBar* s : {&App::sbV, &App::sbH, &App::sbS, &App::sbP}) s->hot = false;
  Invalidate(hwnd);
}

// Brings the window forward and opens a requested document.
void OpenRequested(HWND hwnd, const std::wstring& path) {
  if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  SetForegroundWindow(hwnd);
  OpenPath(path, false, L"");
}

LRESULT Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  if (LRESULT held = 0; HeldForRun(hwnd, msg, wp, lp, held)) return held;
  switch (msg) {
    case WM_CREATE: OnCreate(hwnd); return 0;
    case WM_SIZE:
      if (wp != SIZE_MINIMIZED) {
        Layout();
        UpdatePages(true);
        Layout();
        Invalidate(hwnd);
      }
      return 0;
    case WM_PAINT: PaintWindow(hwnd); return 0;
    case WM_PRINTCLIENT: Paint((HDC)wp); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_CLOSE:
      // A second request (Setup's, say) waits for the answers to the first.
      if (g_asking) return 0;
      if (ConfirmAllTabs()) {
        g_sessionAnswered = false;
        DestroyWindow(hwnd);
      } else {
        EndSessionAfterAsking(hwnd);
      }
      return 0;
    case WM_QUERYENDSESSION: {
      // Logging off, shutting down or an installer's restart: the same questions as closing, then the window
      // state is kept. Until WM_ENDSESSION tells whether the session ends, print jobs stay in the spool.
      if (g_asking) return FALSE;
      bool answered = ConfirmAllTabs();
      g_sessionAnswered = answered;
      if (answered) SaveWindowState(hwnd);
      EndSessionAfterAsking(hwnd);
      return answered ? TRUE : FALSE;
    }
    case WM_ENDSESSION:
      if (g_asking) g_endWhileAsking = wp ? 1 : 0;
      else EndSession(hwnd, wp != 0);
      return 0;
    case WM_DESTROY: SaveWindowState(hwnd); PostQuitMessage(0); return 0;
    case WM_SETTINGCHANGE:
      if (lp && lstrcmpW((const wchar_t*)lp, L"ImmersiveColorSet") == 0 && App::themeSet == 0 &&
          SystemDark() != ui::g_dark)
        ApplyTheme();
      break;
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT && (HWND)wp == hwnd) {
        SetPointer(hwnd);
        return 1;
      }
      break;
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      mm->ptMinTrackSize = {ui::Dp(900), ui::Dp(560)};
      return 0;
    }
    case WM_MEASUREITEM:
      if (reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->CtlType == ODT_MENU) {
        MenuMeasure(reinterpret_cast<MEASUREITEMSTRUCT*>(lp));
        return 1;
      }
      break;
    case WM_DRAWITEM:
      if (reinterpret_cast<DRAWITEMSTRUCT*>(lp)->CtlType == ODT_MENU) {
        MenuDraw(reinterpret_cast<DRAWITEMSTRUCT*>(lp));
        return 1;
      }
      break;
    case WM_COPYDATA: {
      std::wstring path;
      if (!ReadOpenRequest(reinterpret_cast<const COPYDATASTRUCT*>(lp), path)) return 0;
      // A request that arrives inside a dialog, a menu or a load waits for the main loop.
      if (!g_loopRunning || g_busy > 0 || g_depth > 1) g_queuedOpens.push_back(path);
      else OpenRequested(hwnd, path);
      return 1;
    }
    case WM_KEYDOWN:
      if (OnKey((unsigned)wp)) return 0;
      break;
    case WM_SYSKEYDOWN:
      if (wp == VK_LEFT && NavBack()) return 0;
      break;
    case WM_CHAR:
      if (g_tab->formFocus && wp != VK_ESCAPE && !(GetKeyState(VK_CONTROL) & 0x8000)) {
        FormChar((unsigned)wp);
        return 0;
      }
      break;
    case WM_COMMAND:
      if ((HWND)lp == App::hText && App::hText && HIWORD(wp) == EN_CHANGE) {
        TextTyped();
        PlaceTextEdit();
        return 0;
      }
      if ((HWND)lp == App::hFontBox && App::hFontBox) {
        OnFontBox(HIWORD(wp));
        return 0;
      }
      if (HIWORD(wp) == 0 && lp == 0) {
        Command(LOWORD(wp), -1);
        return 0;
      }
      break;
    case WM_TIMER:
      if (wp == 1) {
        KillTimer(hwnd, 1);
        App::toast.clear();
        Invalidate(hwnd);
      } else if (wp == 2) {
        // A print job is taken out of the spool file at once; it opens only outside a dialog, a menu or a load.
        // While the window may be closing, jobs are left in the spool.
        if (g_loopRunning && !g_asking && !g_sessionAnswered) PollSpool(g_depth == 1 && g_busy == 0);
      } else if (wp == kAfterRunTimer) {
        WaitForRunEnd(hwnd);
      } else if (wp == 3) {
        KillTimer(hwnd, 3);
        if (App::hot >= 0 && App::down < 0) {
          App::tipOn = true;
          Invalidate(hwnd);
        }
      }
      return 0;
    case WM_CTLCOLOREDIT: return OnCtlColorEdit((HWND)lp, (HDC)wp);
    case WM_MOUSEMOVE: OnMove(pt, (UINT)wp); return 0;
    case WM_LBUTTONDOWN: OnLDown(pt, (UINT)wp); return 0;
    case WM_LBUTTONUP: OnLUp(pt, (UINT)wp); return 0;
    case WM_LBUTTONDBLCLK:
      if (!OnDblClick(pt, (UINT)wp)) OnLDown(pt, (UINT)wp);
      return 0;
    case WM_MBUTTONDOWN:
      if (HasDoc() && !g_tab->organize && PtInRect(&App::rcView, pt)) {
        SetCapture(hwnd);
        App::drag = DragMode::Pan;
        App::dragStart = pt;
        App::panX = g_tab->scrollX;
        App::panY = g_tab->scrollY;
      }
      return 0;
    case WM_MBUTTONUP:
      if (App::drag == DragMode::Pan) {
        App::drag = DragMode::None;
        ReleaseCapture();
      }
      return 0;
    case WM_RBUTTONUP: ContextMenu(pt); return 0;
    case WM_MOUSEWHEEL:
      ScreenToClient(hwnd, &pt);
      OnWheel(hwnd, wp, pt);
      return 0;
    case WM_DROPFILES: OnDrop((HDROP)wp); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(hwnd); return 0;
    case WM_DPICHANGED: OnDpiChanged(hwnd, wp, lp); return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
}  // namespace

bool RegisterMainClass(HINSTANCE inst) {
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = inst;
  wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kMainClass;
  return RegisterClassExW(&wc) != 0;
}

HWND FontBox() {
  if (App::hFontBox || !App::hwnd) return App::hFontBox;
  App::hFontBox = CreateWindowExW(0, L"COMBOBOX", L"",
                                  WS_CHILD | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT, 0,
                                  0, 10, ui::Dp(360), App::hwnd, (HMENU)502, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(App::hFontBox, WM_SETFONT, (WPARAM)ui::g_font, TRUE);
  return App::hFontBox;
}

HWND CreateMainWindow(HINSTANCE inst) {
  return CreateWindowExW(0, kMainClass, L"VarnelDesk", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                         CW_USEDEFAULT, ui::Dp(1280), ui::Dp(860), nullptr, nullptr, inst, nullptr);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  ++g_depth;
  LRESULT r = Handle(hwnd, msg, wp, lp);
  --g_depth;
  return r;
}

void OpenQueued() {
  while (!g_queuedOpens.empty() && App::hwnd && g_busy == 0) {
    std::wstring path = g_queuedOpens.front();
    g_queuedOpens.erase(g_queuedOpens.begin());
    OpenRequested(App::hwnd, path);
  }
}
