/*
 * Shows a popup list with a search field and returns the index of the chosen item. PickFromList
 * owns the PickState for the length of its message loop; LoopKey takes navigation keys and the
 * wheel before they reach the search field, while PickProc handles the mouse, painting and text
 * changes. Each text change runs PickFilter, which rebuilds the list of matching item indexes. sel
 * and top count positions in that filtered list, whereas current and result are indexes into the
 * caller's items, so shown must translate between them. The loop ends when a handler sets done.
 */
#include "ui/pick_list.h"
#include "core/busy.h"
#include "core/app.h"
#include "ui/draw.h"
#include "ui/font_fallback.h"
#include "ui/modal.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include <commctrl.h>
#include <windowsx.h>
#include <algorithm>

namespace {
using ui::Dp;

void RegisterPickClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DROPSHADOW;
  wc.lpfnWndProc = PickProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"VarnelPick";
  registered = RegisterClassExW(&wc) != 0;
}

PickState* StateOf(HWND hwnd) { return reinterpret_cast<PickState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

int Count(const PickState& s) { return (int)s.shown.size(); }

// The row under a client y, or -1.
int RowAt(const PickState& s, int y) {
  // The rows start below the search area of Dp(48) and are Dp(30) high. Where Dp(n) is n, y = 110
  // with top = 5 gives 5 + 62 / 30 = 7. The last test below excludes the margin under the final
  // visible row.
  if (y < Dp(48)) return -1;
  int row = s.top + (y - Dp(48)) / Dp(30);
  return row >= 0 && row < Count(s) && row < s.top + s.rows ? row : -1;
}

// The lower bound is applied last, so a list shorter than the window gives 0: 3 entries in 10 rows
// give -7, then 0.
void ClampTop(PickState& s) { s.top = std::max(std::min(s.top, Count(s) - s.rows), 0); }

// Scrolls only as far as needed to show the selection: with 10 rows and top = 0, selecting entry
// 10 gives top = 1.
void ScrollToSel(PickState& s) {
  if (s.sel < s.top) s.top = s.sel;
  else if (s.sel >= s.top + s.rows) s.top = s.sel - s.rows + 1;
}

void DrawText1(HDC dc, const wchar_t* text, RECT rc, COLORREF color) {
  SetTextColor(dc, color);
  ui::DrawUiText(dc, text, -1, &rc, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Draws into a memory bitmap and copies it in one step, as WM_ERASEBKGND leaves the background
// alone.
void Paint(PickState& s, HDC target) {
  RECT rc;
  GetClientRect(s.popup, &rc);
  int W = rc.right, H = rc.bottom;
  HDC dc = CreateCompatibleDC(target);
  HBITMAP bmp = CreateCompatibleBitmap(target, std::max(W, 1), std::max(H, 1));
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  FillRect(dc, &rc, ui::ModalBrush());
  HBRUSH line = CreateSolidBrush(ui::LINE);
  FrameRect(dc, &rc, line);
  DeleteObject(line);
  Gdiplus::Color accent = ui::Argb(ui::ACCENT);
  ui::FillRound(dc, RECT{Dp(8), Dp(8), W - Dp(8), Dp(40)}, Dp(6), ui::Argb(ui::FieldColor()), &accent);
  ui::DrawIcon(dc, "search", Dp(16), Dp(16), Dp(16), ui::Argb(ui::MUTED), 1.8f);
  HGDIOBJ oldFont = SelectObject(dc, ui::g_font);
  SetBkMode(dc, TRANSPARENT);
  int count = Count(s);
  if (count == 0) DrawText1(dc, T(L"ไม่พบรายการที่ตรงกับคำค้นหา"), RECT{Dp(16), Dp(48), W - Dp(16), Dp(78)}, ui::MUTED);
  for (int i = s.top; i < count && i < s.top + s.rows; ++i) {
    int r = i - s.top;
    RECT row{Dp(6), Dp(48) + r * Dp(30), W - Dp(12), Dp(48) + (r + 1) * Dp(30)};
    if (i == s.sel)
      ui::FillRound(dc, row, Dp(5), ui::Argb(ui::g_dark ? RGB(62, 65, 74) : RGB(236, 238, 246)), nullptr);
    int item = s.shown[i];
    if (item == s.current)
      ui::DrawIcon(dc, "check", Dp(14), (row.top + row.bottom - Dp(16)) / 2, Dp(16), accent, 2.2f);
    DrawText1(dc, (*s.items)[item].c_str(), RECT{Dp(38), row.top, row.right - Dp(6), row.bottom}, ui::TEXT);
  }
  if (count > s.rows) {
    int track = s.rows * Dp(30);
    // The thumb's share of the track is rows / count, but at least Dp(24). Where Dp(n) is n, 40
    // entries in 10 rows give a track of 300 and a thumb of 75; at top = 15 it starts at 48 + 225
    // * 15 / 30 = 160.
    int length = std::max(track * s.rows / count, Dp(24));
    int d = std::max(count - s.rows, 1);
    int top = Dp(48) + (track - length) * s.top / d;
    ui::FillRound(dc, RECT{W - Dp(8), top, W - Dp(4), top + length}, Dp(2),
                  ui::Argb(ui::g_dark ? RGB(96, 100, 110) : RGB(190, 195, 205)), nullptr);
  }
  SelectObject(dc, oldFont);
  BitBlt(target, 0, 0, W, H, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldBmp);
  DeleteObject(bmp);
  DeleteDC(dc);
}

// Keys and the wheel of the popup's loop; true when the message was taken.
bool LoopKey(PickState& s, const MSG& m) {
  int count = Count(s);
  if (m.message == WM_MOUSEWHEEL) {
    // One wheel notch is 120 and moves three rows; a positive delta scrolls up. The selection
    // stays where it is.
    s.top -= GET_WHEEL_DELTA_WPARAM(m.wParam) / 120 * 3;
    ClampTop(s);
    return true;
  }
  if (m.message != WM_KEYDOWN) return false;
  switch (m.wParam) {
    case VK_RETURN:
      // With no match the result keeps its initial value, and Enter still closes the popup.
      if (s.sel >= 0 && s.sel < count) s.result = s.shown[s.sel];
      s.done = true;
      return true;
    case VK_ESCAPE: s.done = true; return true;
    // The movement keys keep sel between 0 and count - 1. An empty list is skipped, since count -
    // 1 would be -1.
    case VK_PRIOR: if (count) s.sel = std::max(s.sel - s.rows, 0); break;
    case VK_NEXT: if (count) s.sel = std::min(std::max(s.sel + s.rows, 0), count - 1); break;
    case VK_UP: if (count) s.sel = std::min(std::max(s.sel, 1) - 1, count - 1); break;
    case VK_DOWN: if (count) s.sel = std::min(std::max(s.sel, -1) + 1, count - 1); break;
    // Keys not handled here go on to the search field, so typing and moving the caret still work.
    default: return false;
  }
  if (count) ScrollToSel(s);
  return true;
}
}  // namespace

void PickFilter(PickState& s) {
  wchar_t query[128] = {};
  int n = GetWindowTextW(s.search, query, 128);
  // The query and a copy of each item are lowercased, so the substring search ignores case.
  CharLowerBuffW(query, n);
  s.shown.clear();
  for (int i = 0; i < (int)s.items->size(); ++i) {
    if (!n) {
      s.shown.push_back(i);
      continue;
    }
    std::wstring item = (*s.items)[i];
    if (!item.empty()) CharLowerBuffW(item.data(), (DWORD)item.size());
    if (item.find(query) != std::wstring::npos) s.shown.push_back(i);
  }
  s.sel = 0;
  s.top = 0;
  // Without a query the current item is selected and placed near the middle: position 20 with 10
  // rows gives top = 15, which ClampTop lowers near the end of the list. With a query the first
  // match is selected.
  if (!n) {
    auto it = std::find(s.shown.begin(), s.shown.end(), s.current);
    if (it != s.shown.end()) {
      s.sel = (int)(it - s.shown.begin());
      s.top = std::max(s.sel - s.rows / 2, 0);
    }
  }
  ClampTop(s);
  InvalidateRect(s.popup, nullptr, FALSE);
}

LRESULT CALLBACK PickProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  PickState* s = StateOf(hwnd);
  // The state is attached only after the search field has been set up, so notifications from that
  // setup are ignored here.
  if (!s) return DefWindowProcW(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_COMMAND:
      if ((HWND)lp == s->search && HIWORD(wp) == EN_CHANGE) PickFilter(*s);
      break;
    case WM_CTLCOLOREDIT:
      SetBkColor((HDC)wp, ui::FieldColor());
      SetTextColor((HDC)wp, ui::TEXT);
      return (LRESULT)s->brush;
    case WM_MOUSEMOVE: {
      int row = RowAt(*s, GET_Y_LPARAM(lp));
      // A pointer outside the rows leaves the selection alone, so the keyboard choice is not lost.
      if (row >= 0 && row != s->sel) {
        s->sel = row;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      int row = RowAt(*s, GET_Y_LPARAM(lp));
      if (row >= 0) {
        s->result = s->shown[row];
        s->done = true;
      }
      return 0;
    }
    case WM_ACTIVATE:
      // Activating another window dismisses the popup without a choice.
      if (LOWORD(wp) == WA_INACTIVE) s->done = true;
      break;
    case WM_CLOSE: s->done = true; return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(*s, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// items is kept by pointer, so it must stay unchanged until the call returns. Gives -1 when the
// popup cannot be created.
int PickFromList(HWND owner, const RECT& anchor, const std::vector<std::wstring>& items, int current) {
  BusyScope busy;
  RegisterPickClass();
  PickState s;
  s.items = &items;
  s.current = current;
  int w = std::max(Dp(300), (int)(anchor.right - anchor.left));
  int h = Dp(48) + Dp(8) + s.rows * Dp(30);
  // Right-aligned with the anchor and just below it; the popup moves above when its bottom would
  // pass the work area. With h = 356, an anchor from 1000 to 1024 and a work area ending at 1040,
  // y goes from 1026 to 642.
  int x = anchor.right - w, y = anchor.bottom + Dp(2);
  MONITORINFO mi{sizeof(mi)};
  if (GetMonitorInfoW(MonitorFromRect(&anchor, MONITOR_DEFAULTTONEAREST), &mi) && y + h > mi.rcWork.bottom)
    y = anchor.top - h - Dp(2);
  HINSTANCE inst = GetModuleHandleW(nullptr);
  // WS_CLIPCHILDREN keeps Paint from drawing over the search field.
  s.popup = CreateWindowExW(WS_EX_TOOLWINDOW, L"VarnelPick", L"", WS_POPUP | WS_CLIPCHILDREN, x, y, w, h, owner,
                            nullptr, inst, nullptr);
  if (!s.popup) return -1;
  s.brush = CreateSolidBrush(ui::FieldColor());
  s.search = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, Dp(38), Dp(14),
                             w - Dp(38) - Dp(18), Dp(20), s.popup, nullptr, inst, nullptr);
  SendMessageW(s.search, WM_SETFONT, (WPARAM)ui::g_font, TRUE);
  ui::FollowTextFont(s.search);
  SendMessageW(s.search, EM_SETCUEBANNER, TRUE, (LPARAM)T(L"พิมพ์เพื่อค้นหา"));
  if (!g_pickTest.empty()) SetWindowTextW(s.search, g_pickTest == L"-" ? L"" : g_pickTest.c_str());
  SetWindowLongPtrW(s.popup, GWLP_USERDATA, (LONG_PTR)&s);
  // Called directly, because text set before the state was attached did not reach PickFilter; this
  // fills the list for the first time.
  PickFilter(s);
  ShowWindow(s.popup, SW_SHOW);
  SetFocus(s.search);
  MSG m;
  while (!s.done) {
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage((int)m.wParam);
      break;
    }
    if (got == -1) break;
    // Runs before translation and dispatch, so the search field, which has the focus, does not
    // also act on these keys.
    if (LoopKey(s, m)) {
      InvalidateRect(s.popup, nullptr, FALSE);
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // Destroying the popup can send WM_ACTIVATE; with the pointer cleared, PickProc no longer
  // touches the state.
  SetWindowLongPtrW(s.popup, GWLP_USERDATA, 0);
  DestroyWindow(s.popup);
  // Freed only after the window is gone, since WM_CTLCOLOREDIT hands this brush to the search
  // field.
  DeleteObject(s.brush);
  if (owner) SetFocus(owner);
  return s.result;
}
