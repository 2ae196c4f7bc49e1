/*
 * Runs themed modal windows on nested message loops and paints their controls. CreateModal stores
 * a pointer to the caller's ModalState in the window's user data, Child adds controls, and
 * RunModal pumps messages until ModalProc sets done in that state or a key ends the loop.
 * RunOwnedWindow does the same for a window with its own procedure and done flag, and also
 * destroys it. The state or flag must outlive the loop, since the window procedure writes to it
 * while messages are dispatched. The painting code takes its background brushes from ModalBrush,
 * which follows the current theme.
 */
#include "ui/modal.h"
#include "core/busy.h"
#include "ui/draw.h"
#include "ui/font_fallback.h"
#include "ui/signature_pad.h"
#include "ui/theme.h"
#include <windowsx.h>
#include <algorithm>

namespace ui {
namespace {
const wchar_t* const kModalClass = L"VarnelModal";
// Window property that marks a default button. Child sets it, because turning the button
// owner-drawn erases BS_DEFPUSHBUTTON from its style, and DrawModalButton reads it.
const wchar_t* const kPrimary = L"VarnelPrimary";
// Window property from which ThemedComboProc takes the combo's previous window procedure.
const wchar_t* const kOldProc = L"VarnelOldProc";

void RegisterModalClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = ModalProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = kModalClass;
  registered = RegisterClassExW(&wc) != 0;
}

// Null until CreateModal has stored the state, so ModalProc has to allow for messages sent during
// creation.
ModalState* StateOf(HWND hwnd) { return reinterpret_cast<ModalState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// A push button of the dialog, made owner-drawn by Child: Enter presses it.
bool IsDialogButton(HWND dialog, HWND w) {
  if (!w || GetParent(w) != dialog) return false;
  wchar_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  return lstrcmpiW(cls, L"BUTTON") == 0 && (GetWindowLongW(w, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
}

void DrawLabel(HDC dc, HFONT font, const wchar_t* text, RECT rc, COLORREF color, UINT align) {
  HGDIOBJ old = SelectObject(dc, font ? font : g_font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  DrawUiText(dc, text, -1, &rc, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, old);
}
}  // namespace

COLORREF DialogColor() { return g_dark ? RGB(43, 45, 49) : RGB(255, 255, 255); }
COLORREF FieldColor() { return g_dark ? RGB(30, 31, 34) : RGB(255, 255, 255); }

// Keeps one brush for each of the two kinds and remakes it when the theme's colour has changed.
// The cache owns the brushes: callers must not delete one, nor hold it across a theme change, when
// the old brush is deleted.
HBRUSH ModalBrush(bool field) {
  static HBRUSH brushes[2] = {};
  static COLORREF made[2] = {};
  int i = field ? 1 : 0;
  COLORREF want = field ? FieldColor() : DialogColor();
  if (!brushes[i] || made[i] != want) {
    if (brushes[i]) DeleteObject(brushes[i]);
    brushes[i] = CreateSolidBrush(want);
    made[i] = want;
  }
  return brushes[i];
}

RECT WorkAreaOf(HWND owner) {
  HMONITOR monitor = nullptr;
  WINDOWPLACEMENT place{sizeof(place)};
  // A minimized window lies far off the screen; the monitor it goes back to is the one of its normal place.
  if (owner && IsIconic(owner) && GetWindowPlacement(owner, &place))
    monitor = MonitorFromRect(&place.rcNormalPosition, MONITOR_DEFAULTTOPRIMARY);
  else if (owner)
    monitor = MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY);
  else
    monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{sizeof(info)};
  if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
  // Fallback when the monitor cannot be queried: the whole primary screen, which
  // SystemParametersInfoW narrows to the work area if it succeeds.
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

// w and h are the outer window size in pixels, frame included.
POINT CenterOn(HWND owner, int w, int h) {
  RECT work = WorkAreaOf(owner);
  RECT around = work;
  if (owner && !IsIconic(owner) && !GetWindowRect(owner, &around)) around = work;
  // For example, a window 400 wide over an owner from 1700 to 1900 gets x = 1700 + (200 - 400) / 2
  // = 1600; on a work area ending at 1920 the limit below moves it to 1520.
  POINT at{around.left + (around.right - around.left - w) / 2, around.top + (around.bottom - around.top - h) / 2};
  // Wholly on the work area; a window larger than it keeps its top-left corner there.
  at.x = std::max(work.left, std::min(at.x, work.right - w));
  at.y = std::max(work.top, std::min(at.y, work.bottom - h));
  return at;
}

// w and h are the client size before Dp scaling; the frame is added here. The window starts
// hidden, so controls can be added before RunModal shows it. Returns null if creation fails.
HWND CreateModal(HWND owner, const wchar_t* title, int w, int h, ModalState* state) {
  RegisterModalClass();
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU, ex = WS_EX_DLGMODALFRAME;
  RECT r{0, 0, Dp(w), Dp(h)};
  AdjustWindowRectEx(&r, style, FALSE, ex);
  int ww = r.right - r.left, wh = r.bottom - r.top;
  POINT at = CenterOn(owner, ww, wh);
  HWND dlg = CreateWindowExW(ex, kModalClass, title, style, at.x, at.y, ww, wh, owner, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  if (!dlg) return nullptr;
  SetWindowLongPtrW(dlg, GWLP_USERDATA, (LONG_PTR)state);
  DarkTitle(dlg);
  return dlg;
}

// Position and size are given before Dp scaling. Class names are compared with case, so only
// "BUTTON", "EDIT" and "STATIC" in capitals get the special treatment.
HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, unsigned long style, int x, int y, int w, int h,
           int id) {
  style |= WS_CHILD | WS_VISIBLE;
  bool primary = false;
  if (wcscmp(cls, L"BUTTON") == 0) {
    unsigned long type = style & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
      primary = type == BS_DEFPUSHBUTTON;
      // The button type is a number in the low bits, not a set of flags, so the old type must be
      // cleared before BS_OWNERDRAW is put in. Check boxes, radio buttons and other types keep
      // theirs.
      style = (style & ~(unsigned long)BS_TYPEMASK) | BS_OWNERDRAW;
    }
  } else if (wcscmp(cls, L"EDIT") == 0) {
    style |= WS_BORDER;
  }
  // For a child window the menu parameter carries the control id.
  HWND c = CreateWindowExW(0, cls, text, style, Dp(x), Dp(y), Dp(w), Dp(h), parent, (HMENU)(INT_PTR)id,
                           GetModuleHandleW(nullptr), nullptr);
  if (!c) return nullptr;
  // The value 1 has no meaning of its own; DrawModalButton only tests that the property is not
  // null.
  if (primary) SetPropW(c, kPrimary, (HANDLE)1);
  SendMessageW(c, WM_SETFONT, (WPARAM)g_font, TRUE);
  // Labels and text fields may show names in any script: their font follows their text.
  if (wcscmp(cls, L"EDIT") == 0 && !(style & ES_PASSWORD)) FollowTextFont(c);
  else if (wcscmp(cls, L"STATIC") == 0 && text) SendMessageW(c, WM_SETFONT, (WPARAM)FontForText(g_font, text), TRUE);
  return c;
}

// Returns 1 for OK and 2 for cancel, or the result left in the state when done is set. The dialog
// is not destroyed here, unlike in RunOwnedWindow, so its controls can still be read afterwards
// and the caller must dispose of it.
int RunModal(HWND owner, HWND dialog, ModalState* state) {
  BusyScope busy;
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(dialog, SW_SHOWNORMAL);
  // Starts as cancel, so Esc, WM_QUIT and a failed GetMessageW need only leave the loop.
  int result = 2;
  MSG m;
  for (;;) {
    // Tested before waiting: a handler may have set done during the last dispatch, and GetMessageW
    // could then block with nothing more to come.
    if (state->done) {
      result = state->result;
      break;
    }
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got == 0) {
      // Posted again so that the loop outside this dialog also receives the quit.
      PostQuitMessage((int)m.wParam);
      break;
    }
    if (got == -1) break;
    // Caught ahead of IsDialogMessageW, so Esc cancels whichever control has the focus.
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) break;
    if (m.message == WM_KEYDOWN && m.wParam == VK_RETURN) {
      HWND focus = GetFocus();
      // Enter confirms only from the single-line text field; a focused button is pressed.
      if (state->edit && focus == state->edit && !(GetWindowLongW(state->edit, GWL_STYLE) & ES_MULTILINE)) {
        result = 1;
        break;
      }
      if (IsDialogButton(dialog, focus)) {
        // Sends the click notification that the button itself would send, so ModalProc handles
        // Enter and a mouse click in the same way.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED), (LPARAM)focus);
        continue;
      }
    }
    // Handles Tab and the other dialog keys; a message it has processed must not be dispatched a
    // second time.
    if (!IsDialogMessageW(dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // Esc and Enter in the text field end the loop without passing through ModalProc, so the state
  // gets its result here.
  state->result = result;
  if (owner) {
    // Enabled while the dialog still exists, so that activation can return to the owner when the
    // dialog goes away.
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
  }
  return result;
}

// done is a reference that the window's own procedure changes during dispatch. The loop does no
// dialog key handling, so Tab, Enter and Esc reach that procedure as ordinary keys. hwnd is no
// longer valid on return.
void RunOwnedWindow(HWND owner, HWND hwnd, const bool& done) {
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(hwnd, SW_SHOW);
  SetFocus(hwnd);
  BusyScope busy;
  MSG m;
  while (!done) {
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage((int)m.wParam);
      break;
    }
    if (got == -1) break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  if (owner) {
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
  }
  // The user data is cleared first, so a procedure that looks up its state there finds null during
  // destruction.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
}

LRESULT CALLBACK ModalProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  ModalState* s = StateOf(hwnd);
  switch (msg) {
    case WM_COMMAND: {
      if (!s) break;
      int id = LOWORD(wp);
      // Ids 1 and 2 end the dialog before onCommand is consulted, whatever the notification code.
      if (id == 1 || id == 2) {
        s->result = id;
        s->done = true;
        return 0;
      }
      // A high word of 0 is BN_CLICKED, so the callback gets clicks but not notifications such as
      // EN_CHANGE. With that word zero, wp is the bare id.
      if (s->onCommand && HIWORD(wp) == 0) {
        s->onCommand((int)wp);
        return 0;
      }
      if (id == 100 && s->strokes) {
        s->strokes->clear();
        // TRUE asks for an erase, which wipes the old strokes from the window.
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      }
      break;
    }
    case WM_CLOSE:
      if (s) {
        s->result = 2;
        s->done = true;
      }
      // Returned even without a state: default handling would destroy the window under the running
      // loop.
      return 0;
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect((HDC)wp, &rc, ModalBrush());
      return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      SetBkMode((HDC)wp, TRANSPARENT);
      SetTextColor((HDC)wp, TEXT);
      return (LRESULT)ModalBrush();
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      // Edit and list text is drawn on an opaque background, so its colour must match the field
      // brush returned below.
      SetBkColor((HDC)wp, FieldColor());
      SetTextColor((HDC)wp, TEXT);
      return (LRESULT)ModalBrush(true);
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (di->CtlType != ODT_BUTTON) break;
      DrawModalButton(di);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint are needed even with no pad to draw: they validate the window, and
      // without them WM_PAINT would keep coming.
      HDC dc = BeginPaint(hwnd, &ps);
      if (s && s->strokes) PaintSignaturePad(dc, s);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (s && s->strokes) PadMouse(hwnd, s, msg, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void DrawModalButton(DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  RECT rc = item->rcItem;
  // Fills the whole rectangle first, because the rounded shape leaves the corners uncovered.
  FillRect(dc, &rc, ModalBrush());
  InflateRect(&rc, -1, -1);
  bool primary = GetPropW(item->hwndItem, kPrimary) != nullptr;
  bool disabled = (item->itemState & ODS_DISABLED) != 0;
  bool pressed = (item->itemState & ODS_SELECTED) != 0;
  bool focused = GetFocus() == item->hwndItem;
  if (primary && !disabled) {
    FillRound(dc, rc, 6, Argb(pressed ? ACCENT_HOT : ACCENT), nullptr);
  } else {
    // Focus shows as an accent outline; an enabled primary button is filled with the accent
    // already and gets none.
    Gdiplus::Color outline = Argb(focused ? ACCENT : LINE);
    FillRound(dc, rc, 6, Argb(pressed ? PRESS : DialogColor()), &outline);
  }
  wchar_t text[160] = {};
  GetWindowTextW(item->hwndItem, text, 160);
  // Disabled takes precedence over primary, matching the fill chosen above.
  COLORREF color = disabled ? DISABLED : primary ? ON_ACCENT : TEXT;
  DrawLabel(dc, g_fontBold, text, rc, color, DT_CENTER);
}

void DrawModalCheck(HWND control, HDC dc, RECT rc) {
  LONG style = GetWindowLongW(control, GWL_STYLE);
  LONG type = style & BS_TYPEMASK;
  bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
  bool enabled = IsWindowEnabled(control) != FALSE;
  bool focused = GetFocus() == control;
  FillRect(dc, &rc, ModalBrush());
  int s = Dp(16);
  // The mark is centred on the row's height: with s = 16 and a row from 0 to 24 it spans 4 to 20.
  // A radius of s / 2 turns the square into a circle for radio buttons.
  RECT box{rc.left + 1, (rc.top + rc.bottom - s) / 2, rc.left + 1 + s, 0};
  box.bottom = box.top + s;
  int radius = radio ? s / 2 : 4;
  COLORREF fill, line;
  if (enabled && checked) {
    fill = line = ACCENT;
  } else {
    fill = g_dark ? RGB(30, 31, 34) : RGB(255, 255, 255);
    if (!enabled) line = DISABLED;
    else if (focused) line = ACCENT;
    else line = g_dark ? RGB(120, 124, 134) : RGB(140, 146, 158);
  }
  Gdiplus::Color outline = Argb(line);
  FillRound(dc, box, radius, Argb(fill), &outline);
  COLORREF mark = enabled ? ON_ACCENT : DISABLED;
  if (checked && radio) {
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    RECT dot{cx - 3, cy - 3, cx + 3, cy + 3};
    FillRound(dc, dot, 3, Argb(mark), nullptr);
  } else if (checked) {
    DrawIcon(dc, "check", box.left + 2, box.top + 2, s - 4, Argb(mark), 2.6f);
  }
  wchar_t text[200] = {};
  GetWindowTextW(control, text, 200);
  RECT label{box.right + 7, rc.top, rc.right, rc.bottom};
  HFONT font = (HFONT)SendMessageW(control, WM_GETFONT, 0, 0);
  DrawLabel(dc, font, text, label, enabled ? TEXT : DISABLED, DT_LEFT);
}

// Paints the closed combo box itself and leaves other messages to the previous procedure, or to
// DefWindowProcW when the property is absent.
LRESULT CALLBACK ThemedComboProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto old = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kOldProc));
  switch (msg) {
    case WM_NCDESTROY:
      // This is the last message a window receives: the property is removed and the old procedure
      // put back before it handles the message itself.
      RemovePropW(hwnd, kOldProc);
      if (old) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)old);
        return CallWindowProcW(old, hwnd, msg, wp, lp);
      }
      return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(dc, &rc, ModalBrush());
      bool enabled = IsWindowEnabled(hwnd) != FALSE;
      RECT box = rc;
      InflateRect(&box, -1, -1);
      Gdiplus::Color outline = Argb(GetFocus() == hwnd ? ACCENT : LINE);
      FillRound(dc, box, 5, Argb(enabled ? FieldColor() : DialogColor()), &outline);
      int sel = (int)SendMessageW(hwnd, CB_GETCURSEL, 0, 0);
      if (sel >= 0) {
        LRESULT len = SendMessageW(hwnd, CB_GETLBTEXTLEN, sel, 0);
        // CB_GETLBTEXT takes no buffer size, so the length is checked first: 499 characters and
        // the terminator just fit. A longer item, or an error reply of -1, leaves the box without
        // text.
        if (len >= 0 && len <= 499) {
          wchar_t text[500] = {};
          SendMessageW(hwnd, CB_GETLBTEXT, sel, (LPARAM)text);
          // The 24 pixels kept free at the right hold the arrow, which is 12 wide and starts 20
          // from the edge.
          RECT tr{box.left + 8, box.top, box.right - 24, box.bottom};
          HFONT font = (HFONT)SendMessageW(hwnd, WM_GETFONT, 0, 0);
          DrawLabel(dc, font, text, tr, enabled ? TEXT : DISABLED, DT_LEFT);
        }
      }
      DrawIcon(dc, "down", box.right - 20, (box.top + box.bottom - 12) / 2, 12, Argb(enabled ? MUTED : DISABLED),
               2.0f);
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return old ? CallWindowProcW(old, hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}
}  // namespace ui
