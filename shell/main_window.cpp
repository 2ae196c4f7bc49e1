#include "shell/main_window.h"
#include "core/app.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "shell/commands.h"
#include "shell/keys.h"
#include "shell/settings.h"
#include "shell/single_instance.h"
#include "shell/view.h"
#include "ui/theme.h"
#include <windowsx.h>

const wchar_t* const kMainClass = L"VarnelDeskMain";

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

HWND CreateMainWindow(HINSTANCE inst) {
  return CreateWindowExW(0, kMainClass, L"VarnelDesk", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                         CW_USEDEFAULT, ui::Dp(1280), ui::Dp(860), nullptr, nullptr, inst, nullptr);
}

static void OnCreate(HWND hwnd) {
  App::hwnd = hwnd;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  App::hPage = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_NUMBER | ES_CENTER | ES_AUTOHSCROLL, 0, 0, 10, 10,
                               hwnd, nullptr, inst, nullptr);
  App::hFind = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 10, 10, hwnd,
                               nullptr, inst, nullptr);
  App::hText = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0, 0,
                               10, 10, hwnd, (HMENU)501, inst, nullptr);
  g_oldText = (WNDPROC)SetWindowLongPtrW(App::hText, GWLP_WNDPROC, (LONG_PTR)TextProc);
  App::hFontBox = CreateWindowExW(0, L"COMBOBOX", L"",
                                  WS_CHILD | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT, 0,
                                  0, 10, ui::Dp(360), hwnd, (HMENU)502, inst, nullptr);
  for (HWND c : {App::hFontBox, App::hPage, App::hFind}) SendMessageW(c, WM_SETFONT, (WPARAM)ui::g_font, TRUE);
  FillFontBox(L"");
  DragAcceptFiles(hwnd, TRUE);
  SetTimer(hwnd, 2, 1500, nullptr);
}

static void SaveWindowState(HWND hwnd) {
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

static void PaintWindow(HWND hwnd) {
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

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_CREATE: OnCreate(hwnd); return 0;
    case WM_SIZE:
      if (wp != SIZE_MINIMIZED) {
        Layout();
        UpdatePages(true);
        Layout();
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_PAINT: PaintWindow(hwnd); return 0;
    case WM_PRINTCLIENT: Paint((HDC)wp); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_CLOSE: EndTextEdit(true); DestroyWindow(hwnd); return 0;
    case WM_DESTROY: SaveWindowState(hwnd); PostQuitMessage(0); return 0;
    case WM_COPYDATA: {
      std::wstring path;
      if (!ReadOpenRequest(reinterpret_cast<const COPYDATASTRUCT*>(lp), path)) return 0;
      if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
      SetForegroundWindow(hwnd);
      OpenPath(path, false, L"");
      return 1;
    }
    case WM_KEYDOWN:
      if (g_tab->formFocus && FormKey((unsigned)wp)) return 0;
      if (OnKey((unsigned)wp)) return 0;
      break;
    case WM_COMMAND:
      if (HIWORD(wp) == 0 && lp == 0) { Command(LOWORD(wp), -1); return 0; }
      break;
    case WM_TIMER:
      if (wp == 1) { KillTimer(hwnd, 1); App::toast.clear(); InvalidateRect(hwnd, nullptr, FALSE); }
      else if (wp == 2) PollSpool();
      return 0;
    case WM_MOUSEMOVE: OnMove(pt); return 0;
    case WM_LBUTTONDOWN: OnLDown(pt); return 0;
    case WM_LBUTTONUP: OnLUp(pt); return 0;
    case WM_LBUTTONDBLCLK: if (!OnDblClick(pt)) OnLDown(pt); return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}
