// The themed message box and the notices built on it.
#include "ui/messages.h"
#include "core/busy.h"
#include "core/app.h"
#include "ui/draw.h"
#include "ui/font_fallback.h"
#include "ui/modal.h"
#include "ui/theme.h"
#include "ui/translations.h"

#include <windowsx.h>
#include <algorithm>

namespace ui {
namespace {
const wchar_t kClass[] = L"VarnelMsg";
// MessageBoxThemed passes both styles to AdjustWindowRectEx and to CreateWindowExW; they must stay
// the same in both calls, or the client area no longer has the size the layout was computed for.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

COLORREF Background() { return g_dark ? RGB(43, 45, 49) : RGB(255, 255, 255); }

// Gives -1 for the gaps between buttons and everywhere else. The index serves both rects and
// buttons, so the two vectors must stay parallel.
int ButtonAt(const MsgState& s, POINT pt) {
  for (size_t i = 0; i < s.rects.size(); ++i)
    if (PtInRect(&s.rects[i], pt)) return (int)i;
  return -1;
}

// Only records the answer. The loop in MessageBoxThemed sees done once the dispatch returns and
// closes the window there, so the state stays valid for the rest of the handler.
void Choose(MsgState& s, int code) {
  s.result = code;
  s.done = true;
}

void Paint(HDC dc, const MsgState& s, int w, int h) {
  HBRUSH b = CreateSolidBrush(Background());
  RECT all{0, 0, w, h};
  FillRect(dc, &all, b);
  DeleteObject(b);
  // The footer height of Dp(60) is also built into the layout in MessageBoxThemed; change both
  // together or the buttons leave the footer.
  int footTop = h - Dp(60);
  b = CreateSolidBrush(g_dark ? RGB(36, 38, 42) : RGB(245, 246, 249));
  RECT foot{0, footTop, w, h};
  FillRect(dc, &foot, b);
  DeleteObject(b);
  b = CreateSolidBrush(LINE);
  RECT line{0, footTop, w, footTop + 1};
  FillRect(dc, &line, b);
  DeleteObject(b);

  // 0x10 is the error icon and 0x30 the warning; other values get the accent colour. Flags without
  // icon bits therefore still draw a circle, with the "!" mark chosen below.
  COLORREF circle = s.icon == 0x10 ? RGB(220, 38, 38) : s.icon == 0x30 ? RGB(217, 150, 10) : ACCENT;
  {
    // The inner scope ends the Gdiplus::Graphics before GDI draws text on the same DC, so its
    // output is flushed and lies under the mark.
    Gdiplus::Graphics g(dc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::SolidBrush fill(Argb(circle));
    g.FillEllipse(&fill, Dp(24), Dp(24), Dp(40), Dp(40));
  }
  const wchar_t* mark = s.icon == 0x20 ? L"?" : s.icon == 0x40 ? L"i" : L"!";
  RECT sq{Dp(24), Dp(24), Dp(64), Dp(64)};
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, g_fontTitle ? g_fontTitle : g_font);
  SetTextColor(dc, s.icon == 0x30 ? RGB(40, 30, 6) : ON_ACCENT);
  DrawUiText(dc, mark, 1, &sq, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);

  SelectObject(dc, g_font);
  SetTextColor(dc, TEXT);
  RECT tr = s.textRect;
  DrawUiText(dc, s.text.c_str(), (int)s.text.size(), &tr, DT_WORDBREAK | DT_NOPREFIX);

  SelectObject(dc, g_fontBold ? g_fontBold : g_font);
  for (size_t i = 0; i < s.buttons.size(); ++i) {
    bool hot = s.hover == (int)i;
    RECT r = s.rects[i];
    // The first button is painted as the primary one because it is also the one that Enter and
    // Space choose in MsgProc.
    if (i == 0) {
      FillRound(dc, r, Dp(6), Argb(hot ? ACCENT_HOT : ACCENT), nullptr);
      SetTextColor(dc, ON_ACCENT);
    } else {
      Gdiplus::Color outline = Argb(LINE);
      FillRound(dc, r, Dp(6), Argb(hot ? HOVER : Background()), &outline);
      SetTextColor(dc, TEXT);
    }
    const std::wstring& label = s.buttons[i].second;
    DrawUiText(dc, label.c_str(), (int)label.size(), &r,
               DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  SelectObject(dc, oldFont);
}

// Composes the box in a memory bitmap and copies it over in one step, which avoids flicker when
// hover changes. The bitmap is at least 1 x 1 even for an empty client area, and it must be
// deselected before it can be deleted.
void PaintBuffered(HWND wnd, HDC dc, const MsgState& s) {
  RECT rc;
  GetClientRect(wnd, &rc);
  int w = std::max(1L, rc.right), h = std::max(1L, rc.bottom);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  Paint(mem, s, w, h);
  BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}
}  // namespace

// The user data is null while the window is being created and again once MessageBoxThemed clears
// it, so messages at those times get default handling.
LRESULT CALLBACK MsgProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* s = reinterpret_cast<MsgState*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (!s) return DefWindowProcW(wnd, msg, wp, lp);
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      PaintBuffered(wnd, dc, *s);
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: PaintBuffered(wnd, (HDC)wp, *s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN:
      if (wp == VK_RETURN || wp == VK_SPACE) {
        // buttons[0] exists for every flag value, since MessageBoxThemed adds either Yes and No or
        // OK before it stores the state pointer.
        Choose(*s, s->buttons[0].first);
      } else if (wp == VK_ESCAPE) {
        Choose(*s, s->escResult);
      } else if (wp == 'Y' || wp == 'N') {
        // Y and N answer only if a button with that code exists; on a box with OK alone the loop
        // finds nothing and the key is ignored.
        int want = wp == 'Y' ? IDYES : IDNO;
        for (const auto& b : s->buttons)
          if (b.first == want) Choose(*s, want);
      }
      return 0;
    // Not passed on, since default handling would destroy the window while the message loop still
    // runs.
    case WM_CLOSE: Choose(*s, s->escResult); return 0;
    case WM_MOUSEMOVE: {
      int hover = ButtonAt(*s, pt);
      if (hover != s->hover) {
        s->hover = hover;
        InvalidateRect(wnd, nullptr, FALSE);
      }
      return 0;
    }
    // A button answers only when pressed and released on it, so the release of the
    // click that opened the box cannot answer it.
    case WM_LBUTTONDOWN:
      s->pressed = ButtonAt(*s, pt);
      // With capture, the release reaches this window even when the pointer has left it, so
      // pressed is reset.
      if (s->pressed >= 0) SetCapture(wnd);
      return 0;
    case WM_LBUTTONUP: {
      // Copied first: ReleaseCapture sends WM_CAPTURECHANGED, whose handler sets pressed to -1.
      int down = s->pressed;
      s->pressed = -1;
      if (GetCapture() == wnd) ReleaseCapture();
      if (down >= 0 && ButtonAt(*s, pt) == down) Choose(*s, s->buttons[down].first);
      return 0;
    }
    case WM_CAPTURECHANGED: s->pressed = -1; return 0;
  }
  return DefWindowProcW(wnd, msg, wp, lp);
}

int MessageBoxThemed(HWND owner, const wchar_t* text, const wchar_t* caption, unsigned flags) {
  BusyScope busy;
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MsgProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    // Stays false when registration fails, so the next call tries again.
    registered = RegisterClassW(&wc) != 0;
  }
  if (!g_font) InitFonts();

  MsgState s;
  s.text = text ? text : L"";
  s.icon = (int)(flags & 0xF0);
  unsigned code = flags & 0xF;
  // 3 is MB_YESNOCANCEL and 4 is MB_YESNO; other codes fall back to OK.
  if (code == 3 || code == 4) {
    s.buttons = {{IDYES, T(L"ใช่")}, {IDNO, T(L"ไม่")}};
    s.escResult = IDNO;
  } else {
    s.buttons = {{IDOK, T(L"ตกลง")}};
    // Esc on a box with "OK" alone means OK, whatever its button code.
    s.escResult = IDOK;
  }
  // The mask drops bit 1, so exactly 1 (MB_OKCANCEL) and 3 (MB_YESNOCANCEL) match: 3 & 0xD is 1,
  // while 4 & 0xD is 4. Cancel then takes over Esc and closing.
  if ((code & 0xD) == 1) {
    s.buttons.push_back({IDCANCEL, T(L"ยกเลิก")});
    s.escResult = IDCANCEL;
  }

  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, g_font);
  RECT m{0, 0, Dp(360), 0};
  // DT_CALCRECT keeps the width of Dp(360) and grows the height, but a single word wider than that
  // widens the rectangle, hence the maximum taken for C below.
  DrawUiText(screen, s.text.c_str(), (int)s.text.size(), &m, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  int tw = m.right - m.left, th = m.bottom - m.top;
  int C = std::max(tw, Dp(360)), H = std::max(th, Dp(40));
  int W = Dp(84) + C + Dp(24), Hc = Dp(24) + H + Dp(24) + Dp(60);
  // Text shorter than the icon is centred beside it. Where Dp(n) is n, a text 16 high gives H = 40
  // and a top of 24 + 12 = 36.
  s.textRect = {Dp(84), Dp(24) + (H - th) / 2, W - Dp(24), Dp(24) + H + Dp(8)};
  s.rects.resize(s.buttons.size());
  int right = W - Dp(20);
  // Placed from the right edge inwards, so the last button ends up rightmost. Where Dp(n) is n and
  // W is 468, No spans 352 to 448 and Yes 246 to 342.
  for (int i = (int)s.buttons.size() - 1; i >= 0; --i) {
    s.rects[i] = {right - Dp(96), Hc - Dp(60) + Dp(14), right, Hc - Dp(14)};
    right -= Dp(96) + Dp(10);
  }

  RECT wr{0, 0, W, Hc};
  AdjustWindowRectEx(&wr, kStyle, FALSE, kExStyle);
  int ww = wr.right - wr.left, wh = wr.bottom - wr.top;
  POINT at = CenterOn(owner, ww, wh);

  HWND wnd = CreateWindowExW(kExStyle, kClass, caption ? caption : L"", kStyle, at.x, at.y, ww, wh, owner, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  if (!wnd) return s.escResult;
  SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
  DarkTitle(wnd);
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(wnd, SW_SHOW);
  SetFocus(wnd);

  MSG msg;
  while (!s.done) {
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    // Quitting or a failed GetMessageW counts as Esc. WM_QUIT is posted again so that the outer
    // message loop ends too.
    if (r == 0 || r == -1) {
      if (r == 0) PostQuitMessage((int)msg.wParam);
      s.result = s.escResult;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (owner) {
    // The owner is enabled before the box is destroyed; otherwise Windows would have to activate
    // some other window.
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
  }
  // s is a local, so the pointer is cleared before DestroyWindow sends its last messages.
  SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
  DestroyWindow(wnd);
  return s.result;
}
}  // namespace ui

void Error(const std::wstring& text) {
  // Unlike Notify, this does not test App::hwnd: with no main window the box still opens, centred
  // on the primary work area.
  if (g_quiet) {
    App::toast = L"ERROR: " + text;
    return;
  }
  ui::MessageBoxThemed(App::hwnd, text.c_str(), L"VarnelDesk", MB_OK | MB_ICONWARNING);
}

void Notify(const std::wstring& text) {
  if (g_quiet || !App::hwnd) {
    App::toast = text;
    return;
  }
  ui::MessageBoxThemed(App::hwnd, text.c_str(), L"VarnelDesk", MB_OK | MB_ICONINFORMATION);
}

bool Ask(const std::wstring& text) {
  if (g_quiet) return true;
  // Esc, closing and a box that could not be created all give IDNO, hence false.
  return ui::MessageBoxThemed(App::hwnd, text.c_str(), L"VarnelDesk", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void Toast(const std::wstring& text) {
  App::toast = text;
  if (!App::hwnd) return;
  // Setting timer 1 again restarts it, so a toast that replaces another gets its full 3.5 seconds.
  SetTimer(App::hwnd, 1, 3500, nullptr);
  InvalidateRect(App::hwnd, nullptr, FALSE);
}
