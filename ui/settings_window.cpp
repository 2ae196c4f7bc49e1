/*
 * Runs a self-drawn modal window over the caller's PrefItem rows. RunPrefWindow keeps a PrefState
 * on its stack, hangs it on the window and pumps messages until OK, Cancel or a key ends the loop.
 * PrefLayout computes the rectangles that painting and PrefHit both read, so it has to run again
 * after a change of size or category. Choices and checks write through their value pointers at
 * once, whereas text rows are copied back only on acceptance.
 */
#include "ui/settings_window.h"
#include "core/busy.h"
#include "core/app.h"
#include "shell/settings.h"
#include "shell/view.h"
#include "ui/draw.h"
#include "ui/font_fallback.h"
#include "ui/menus.h"
#include "ui/modal.h"
#include "ui/pick_list.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include <windowsx.h>
#include <algorithm>

namespace {
using ui::Dp;

const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
const DWORD kExStyle = WS_EX_DLGMODALFRAME;

// The flag is set only when registration succeeds, so a failed attempt is repeated on the next
// call.
void RegisterPrefClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW wc{sizeof(wc)};
  wc.lpfnWndProc = PrefProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"VarnelPrefs";
  registered = RegisterClassExW(&wc) != 0;
}

// Null until RunPrefWindow stores the pointer, and again once it clears it before destroying the
// window.
PrefState* StateOf(HWND hwnd) { return reinterpret_cast<PrefState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

COLORREF CardColor() { return ui::g_dark ? RGB(0x24, 0x26, 0x2A) : RGB(0xF7, 0xF8, 0xFA); }

// Leaves its font selected in the dc; Paint puts the earlier one back at the end. A null font
// means ui::g_font.
void Label(HDC dc, const std::wstring& text, RECT rc, HFONT font, COLORREF color, UINT align = DT_LEFT) {
  SelectObject(dc, font ? font : ui::g_font);
  SetTextColor(dc, color);
  ui::DrawUiText(dc, text.c_str(), (int)text.size(), &rc,
                 align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// The radius is in design pixels and is scaled here, unlike that of ui::FillRound. A null outline
// draws the fill alone.
void Round(HDC dc, const RECT& rc, int radius, COLORREF fill, const COLORREF* outline) {
  Gdiplus::Color line = outline ? ui::Argb(*outline) : Gdiplus::Color();
  ui::FillRound(dc, rc, Dp(radius), ui::Argb(fill), outline ? &line : nullptr);
}

// Draws from the rectangles of the last PrefLayout. Rows are painted in list order, so a heading's
// card is filled first and the rows after it land on top. A used button gets no hover look.
void PaintRow(const PrefState& s, HDC dc, int index) {
  const PrefItem& it = (*s.items)[index];
  bool hot = index == s.hotItem && !it.used;
  COLORREF field = ui::FieldColor();
  const RECT& row = it.row;
  const RECT& box = it.box;
  switch (it.kind) {
    case kPrefHeading:
      if (!it.label.empty()) Label(dc, it.label, row, ui::g_fontBold, ui::MUTED);
      Round(dc, box, 8, CardColor(), &ui::LINE);
      break;
    case kPrefChoice: {
      Label(dc, it.label, RECT{row.left + Dp(10), row.top, box.left - Dp(10), row.bottom}, ui::g_font, ui::TEXT);
      Round(dc, box, 6, field, hot ? &ui::ACCENT : &ui::LINE);
      int v = it.value ? *it.value : 0;
      // A value outside the options leaves the box empty instead of indexing past the end; a null
      // value pointer shows option 0.
      if (v >= 0 && v < (int)it.options.size())
        Label(dc, it.options[v], RECT{box.left + Dp(10), box.top, box.right - Dp(28), box.bottom}, ui::g_font,
              ui::TEXT);
      ui::DrawIcon(dc, "down", box.right - Dp(24), (box.top + box.bottom - Dp(14)) / 2, Dp(14), ui::Argb(ui::MUTED),
                   2.0f);
      break;
    }
    case kPrefCheck: {
      int side = Dp(18);
      RECT sq{row.left + Dp(10), (row.top + row.bottom - side) / 2, 0, 0};
      sq.right = sq.left + side;
      sq.bottom = sq.top + side;
      if (it.value && *it.value) {
        Round(dc, sq, 4, ui::ACCENT, nullptr);
        ui::DrawIcon(dc, "check", sq.left + Dp(2), sq.top + Dp(2), Dp(14), ui::Argb(ui::ON_ACCENT), 2.6f);
      } else {
        COLORREF line = hot ? ui::ACCENT : ui::g_dark ? RGB(0x6E, 0x72, 0x7C) : RGB(0x96, 0x9C, 0xA8);
        Round(dc, sq, 4, field, &line);
      }
      Label(dc, it.label, RECT{sq.right + Dp(10), row.top, row.right - Dp(8), row.bottom}, ui::g_font, ui::TEXT);
      break;
    }
    case kPrefText:
      Label(dc, it.label, RECT{row.left + Dp(10), row.top, box.left - Dp(10), row.bottom}, ui::g_font, ui::TEXT);
      // Only the frame is painted here; the EDIT child draws the text. The accent frame follows
      // the focus, which is why PrefProc repaints on the edit's focus notifications.
      Round(dc, box, 6, field, it.edit && GetFocus() == it.edit ? &ui::ACCENT : &ui::LINE);
      break;
    case kPrefNote:
      Label(dc, it.label, RECT{row.left + Dp(10), row.top, row.right - Dp(8), row.bottom}, ui::g_fontSmall,
            ui::MUTED);
      break;
    case kPrefButton:
      Round(dc, box, 6, hot ? ui::HOVER : field, hot ? &ui::ACCENT : &ui::LINE);
      Label(dc, it.label, box, ui::g_font, it.used ? ui::DISABLED : ui::TEXT, DT_CENTER);
      break;
  }
}

void Paint(const PrefState& s, HDC dc, int W, int H) {
  RECT all{0, 0, W, H};
  FillRect(dc, &all, ui::ModalBrush());
  RECT footer{0, H - Dp(60), W, H};
  HBRUSH band = CreateSolidBrush(ui::g_dark ? RGB(0x24, 0x26, 0x2A) : RGB(0xF5, 0xF6, 0xF9));
  FillRect(dc, &footer, band);
  DeleteObject(band);
  RECT rule{0, footer.top, W, footer.top + 1};
  HBRUSH line = CreateSolidBrush(ui::LINE);
  FillRect(dc, &rule, line);
  DeleteObject(line);
  SetBkMode(dc, TRANSPARENT);
  // Kept so that the font the dc came with can be selected again once Label has switched fonts.
  HGDIOBJ oldFont = SelectObject(dc, ui::g_font);
  if (!s.singlePage) {
    Round(dc, s.catPane, 8, CardColor(), &ui::LINE);
    for (int i = 0; i < (int)s.categories.size(); ++i) {
      RECT r = PrefCatRect(s, i);
      bool current = i == s.category;
      if (current) {
        Round(dc, r, 6, ui::ACCENT_SOFT, nullptr);
        RECT bar{r.left, r.top + Dp(7), r.left + Dp(3), r.bottom - Dp(7)};
        HBRUSH accent = CreateSolidBrush(ui::ACCENT);
        FillRect(dc, &bar, accent);
        DeleteObject(accent);
      } else if (i == s.hotCategory) {
        Round(dc, r, 6, ui::HOVER, nullptr);
      }
      Label(dc, s.categories[i], RECT{r.left + Dp(14), r.top, r.right - Dp(6), r.bottom},
            current ? ui::g_fontBold : ui::g_font, current ? ui::ACCENT : ui::TEXT);
    }
    if (s.category >= 0 && s.category < (int)s.categories.size())
      Label(dc, s.categories[s.category], RECT{Dp(242), Dp(16), W - Dp(20), Dp(52)}, ui::g_fontTitle, ui::TEXT);
  }
  for (int i = 0; i < (int)s.items->size(); ++i)
    if ((*s.items)[i].category == s.category) PaintRow(s, dc, i);
  Round(dc, s.okRect, 6, s.hotButton == 0 ? ui::ACCENT_HOT : ui::ACCENT, nullptr);
  Label(dc, s.okText.empty() ? std::wstring(T(L"ตกลง")) : s.okText, s.okRect, ui::g_fontBold, ui::ON_ACCENT,
        DT_CENTER);
  Round(dc, s.cancelRect, 6, s.hotButton == 1 ? ui::HOVER : ui::DialogColor(), &ui::LINE);
  Label(dc, T(L"ยกเลิก"), s.cancelRect, ui::g_fontBold, ui::TEXT, DT_CENTER);
  SelectObject(dc, oldFont);
}

// Draws the whole client area into a bitmap and copies it in one go, so no half-painted state
// shows. The bitmap is made from the window's dc because a fresh memory dc is monochrome. It must
// be deselected before it can be deleted.
void PaintWindow(PrefState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(s.hwnd, &ps);
  RECT rc;
  GetClientRect(s.hwnd, &rc);
  // At least one pixel each way, so an empty client area still gives a valid bitmap size.
  int W = std::max(1L, rc.right), H = std::max(1L, rc.bottom);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, W, H);
  HGDIOBJ old = SelectObject(mem, bmp);
  Paint(s, mem, W, H);
  BitBlt(dc, 0, 0, W, H, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  EndPaint(s.hwnd, &ps);
}

// A choice with fewer than 21 options: a popup menu under its box.
void ChoiceMenu(PrefState& s, PrefItem& it) {
  HMENU menu = CreatePopupMenu();
  // Menu ids start at 1 because TrackPopupMenu returns 0 when the menu is dismissed; option 0 is
  // id 1, and the id is lowered by one again when stored. Needs a non-null value, which Click
  // checks.
  for (int k = 1; k <= (int)it.options.size(); ++k) MAdd(menu, k, it.options[k - 1].c_str(), k - 1 == *it.value);
  MenuApplyTheme(menu);
  POINT p{it.box.left, it.box.bottom + Dp(2)};
  ClientToScreen(s.hwnd, &p);
  int id = (int)TrackPopupMenu(menu, TPM_RETURNCMD, p.x, p.y, 0, s.hwnd, nullptr);
  DestroyMenu(menu);
  MenuFree();
  if (id > 0) *it.value = id - 1;
}

// Acts on what PrefHit found, the footer buttons first, then the categories, then the rows. OK and
// Cancel only set flags; the loop in RunPrefWindow sees them and does the closing.
void Click(PrefState& s, POINT pt) {
  int cat = -1, button = -1;
  int row = PrefHit(s, pt, cat, button);
  // Takes the focus out of a text box, so the arrow keys go to the window and can change the
  // category.
  SetFocus(s.hwnd);
  if (button == 1) {
    s.done = true;
  } else if (button == 0) {
    s.done = true;
    s.accepted = true;
  } else if (cat >= 0 && cat != s.category) {
    s.category = cat;
    // The new page's rows have empty rectangles until this runs, and the old page's edits would
    // stay visible.
    PrefLayout(s);
  } else if (row >= 0) {
    PrefItem& it = (*s.items)[row];
    if (it.kind == kPrefChoice && it.value) {
      if (it.options.size() < 21) {
        ChoiceMenu(s, it);
      } else {
        RECT box = it.box;
        // PickFromList wants the anchor in screen coordinates; the row boxes are in client ones.
        MapWindowPoints(s.hwnd, nullptr, reinterpret_cast<POINT*>(&box), 2);
        int r = PickFromList(s.hwnd, box, it.options, *it.value);
        // A dismissed list returns -1 and the earlier choice stays.
        if (r >= 0) *it.value = r;
      }
    } else if (it.kind == kPrefCheck && it.value) {
      *it.value = *it.value == 0 ? 1 : 0;
    } else if (it.kind == kPrefButton && !it.used) {
      g_recent.clear();
      SaveRecent();
      it.label = T(L"ล้างรายการแล้ว");
      // Makes the action run once per item: later clicks fail the test above, and the row is drawn
      // as disabled.
      it.used = true;
      Layout();
      if (App::hwnd) InvalidateRect(App::hwnd, nullptr, FALSE);
    }
  }
  InvalidateRect(s.hwnd, nullptr, FALSE);
}

// Tab and Shift+Tab move through the visible text boxes.
void TabToEdit(const std::vector<HWND>& edits) {
  // Edits of other categories are hidden by PrefLayout and must not take the focus.
  std::vector<HWND> visible;
  for (HWND e : edits)
    if (IsWindowVisible(e)) visible.push_back(e);
  if (visible.empty()) return;
  int n = (int)visible.size();
  auto at = std::find(visible.begin(), visible.end(), GetFocus());
  int next = 0;
  if (at != visible.end()) {
    int g = (int)(at - visible.begin());
    // Wraps at both ends: with three boxes, Shift+Tab from index 0 gives (0 + 3 - 1) % 3 = 2. When
    // no box has the focus, either direction starts at the first.
    next = GetKeyState(VK_SHIFT) < 0 ? (g + n - 1) % n : (g + 1) % n;
  }
  SetFocus(visible[next]);
  SendMessageW(visible[next], EM_SETSEL, 0, -1);
}

// Takes the client size and adds the frame for the styles the window was created with. The layout
// comes last because it reads the new client size.
void SizeWindow(PrefState& s, int clientW, int clientH) {
  RECT r{0, 0, clientW, clientH};
  AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  POINT at = ui::CenterOn(App::hwnd, w, h);
  if (at.y <= 0) at.y = 0;
  SetWindowPos(s.hwnd, nullptr, at.x, at.y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  PrefLayout(s);
}
}  // namespace

// Rows are 34 design pixels apart but 32 high, so the 2-pixel gap between them hits no category.
// Painting and hit testing share this function and so agree.
RECT PrefCatRect(const PrefState& s, int i) {
  int top = s.catPane.top + Dp(8) + i * Dp(34);
  return {s.catPane.left + Dp(6), top, s.catPane.right - Dp(6), top + Dp(32)};
}

// Walks the items once, moving y down past each row of the current category. At a scale of 1, a
// single page with a titled heading and one check starts at 18: title 18 to 42, card top 46, check
// 52 to 88, card bottom 94, contentBottom 110.
void PrefLayout(PrefState& s) {
  RECT rc;
  GetClientRect(s.hwnd, &rc);
  int W = rc.right, H = rc.bottom;
  s.okRect = {W - Dp(234), H - Dp(47), W - Dp(130), H - Dp(13)};
  s.cancelRect = {W - Dp(120), H - Dp(47), W - Dp(16), H - Dp(13)};
  s.catPane = {Dp(16), Dp(16), Dp(222), H - Dp(76)};
  int L = s.singlePage ? Dp(20) : Dp(242), R = W - Dp(20);
  int y = s.singlePage ? Dp(18) : Dp(64);
  PrefItem* card = nullptr;  // the heading whose card is open
  for (PrefItem& it : *s.items) {
    if (it.category != s.category) {
      // Rows of other categories get empty rectangles, which no point can hit.
      it.row = it.box = RECT{};
      if (it.edit) ShowWindow(it.edit, SW_HIDE);
      continue;
    }
    if (it.kind == kPrefHeading) {
      // A card's height is known only when the next heading or the end of the list is reached, so
      // the open one is closed here and the last one after the loop.
      if (card) {
        card->box.bottom = y + Dp(6);
        y += Dp(22);
      }
      it.row = RECT{L, y, R, y};
      if (!it.label.empty()) {
        it.row.bottom = y + Dp(24);
        y += Dp(28);
      }
      it.box = RECT{L, y, R, y};
      y += Dp(6);
      card = &it;
      continue;
    }
    int h = it.kind == kPrefChoice ? 40 : it.kind == kPrefCheck ? 36 : it.kind == kPrefText ? 40
          : it.kind == kPrefNote ? 26 : 46;
    it.row = RECT{L + Dp(6), y, R - Dp(6), y + Dp(h)};
    y = it.row.bottom;
    if (it.kind == kPrefChoice || it.kind == kPrefText)
      it.box = RECT{R - Dp(284), it.row.top + Dp(5), R - Dp(14), it.row.bottom - Dp(5)};
    else if (it.kind == kPrefButton)
      it.box = RECT{L + Dp(14), it.row.top + Dp(7), L + Dp(294), it.row.bottom - Dp(7)};
    else
      it.box = RECT{};
    if (it.edit) {
      // The edit is smaller than its box, leaving the rounded frame drawn by PaintRow visible
      // around it.
      int eh = Dp(20);
      SetWindowPos(it.edit, nullptr, it.box.left + Dp(10), (it.box.top + it.box.bottom - eh) / 2,
                   it.box.right - it.box.left - Dp(20), eh, SWP_NOZORDER | SWP_NOACTIVATE);
      ShowWindow(it.edit, SW_SHOW);
    }
  }
  if (card) card->box.bottom = y + Dp(6);
  y += Dp(22);
  s.contentBottom = y;
}

// Reports button, category and row independently and leaves precedence to the caller. A check
// answers over its whole row, a choice or button only inside its box; headings, text rows and
// notes are never returned. A used button still is, and Click ignores it.
int PrefHit(const PrefState& s, POINT pt, int& category, int& button) {
  button = PtInRect(&s.okRect, pt) ? 0 : PtInRect(&s.cancelRect, pt) ? 1 : -1;
  category = -1;
  if (!s.singlePage)
    for (int i = 0; i < (int)s.categories.size(); ++i) {
      RECT r = PrefCatRect(s, i);
      if (PtInRect(&r, pt)) {
        category = i;
        break;
      }
    }
  for (int i = 0; i < (int)s.items->size(); ++i) {
    const PrefItem& it = (*s.items)[i];
    if (it.category != s.category) continue;
    if ((it.kind == kPrefCheck && PtInRect(&it.row, pt)) ||
        ((it.kind == kPrefChoice || it.kind == kPrefButton) && PtInRect(&it.box, pt)))
      return i;
  }
  return -1;
}

LRESULT CALLBACK PrefProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  PrefState* s = StateOf(hwnd);
  // Messages sent while the window is being created or destroyed arrive without a state and get
  // default handling.
  if (!s) return DefWindowProcW(hwnd, msg, wp, lp);
  // Meaningful for mouse messages only; the macros keep the sign of negative coordinates.
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_MOUSEMOVE: {
      int cat = -1, button = -1;
      int row = PrefHit(*s, pt, cat, button);
      // Repaints only when the hovered part changes, not on every mouse move.
      if (row != s->hotItem || cat != s->hotCategory || button != s->hotButton) {
        s->hotItem = row;
        s->hotCategory = cat;
        s->hotButton = button;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      // A leave request is used up by one WM_MOUSELEAVE, so it is made again at the first move
      // after that.
      if (!s->tracking) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hwnd, 0};
        s->tracking = TrackMouseEvent(&tme) != FALSE;
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      s->tracking = false;
      s->hotItem = s->hotCategory = s->hotButton = -1;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: Click(*s, pt); return 0;
    // Ends the loop only. Default handling would destroy the window before RunPrefWindow could
    // read the edits and enable the main window.
    case WM_CLOSE: s->done = true; return 0;
    case WM_COMMAND:
      if (HIWORD(wp) == EN_SETFOCUS || HIWORD(wp) == EN_KILLFOCUS) InvalidateRect(hwnd, nullptr, FALSE);
      break;
    case WM_CTLCOLOREDIT:
      SetBkColor((HDC)wp, ui::FieldColor());
      SetTextColor((HDC)wp, ui::TEXT);
      // The control paints with this brush, so it is deleted only after the window and its edits
      // are gone.
      return (LRESULT)s->editBrush;
    // The popup menu of ChoiceMenu is owned by this window, so its measure and draw requests
    // arrive here.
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
    // Painting covers the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintWindow(*s); return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The items must not be added or removed while this runs, since the state and the layout point
// into the vector. If the window can't be created it returns false with category and the items
// unchanged.
bool RunPrefWindow(const wchar_t* title, std::vector<PrefItem>& items, const std::vector<std::wstring>& categories,
                   int& category, bool singlePage, const wchar_t* okText, int width) {
  RegisterPrefClass();
  PrefState s;
  s.items = &items;
  s.categories = categories;
  s.category = category;
  s.singlePage = singlePage;
  if (okText) s.okText = okText;
  HINSTANCE inst = GetModuleHandleW(nullptr);
  // Created hidden at a provisional size; SizeWindow sets the real one before it is shown.
  s.hwnd = CreateWindowExW(kExStyle, L"VarnelPrefs", title, kStyle, 0, 0, 100, 100, App::hwnd, nullptr, inst,
                           nullptr);
  if (!s.hwnd) return false;
  s.editBrush = CreateSolidBrush(ui::FieldColor());
  std::vector<HWND> edits;
  for (PrefItem& it : items) {
    if (it.kind != kPrefText) continue;
    it.edit = CreateWindowExW(0, L"EDIT", it.text ? it.text->c_str() : L"",
                              WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL | (it.password ? ES_PASSWORD : 0), 0, 0, 10,
                              10, s.hwnd, nullptr, inst, nullptr);
    SendMessageW(it.edit, WM_SETFONT, (WPARAM)ui::g_font, TRUE);
    if (!it.password) ui::FollowTextFont(it.edit);
    edits.push_back(it.edit);
  }
  // Set after the edits exist, because from here on PrefProc uses the state.
  SetWindowLongPtrW(s.hwnd, GWLP_USERDATA, (LONG_PTR)&s);
  ui::DarkTitle(s.hwnd);
  SizeWindow(s, Dp(width), Dp(540));
  // The first sizing gives the layout its width and yields contentBottom; the second fits the
  // height to it plus the 60-pixel footer. In the example at PrefLayout that is 110 + 60 = 170.
  if (singlePage) SizeWindow(s, Dp(width), s.contentBottom + Dp(60));
  if (App::hwnd) EnableWindow(App::hwnd, FALSE);
  ShowWindow(s.hwnd, SW_SHOW);
  if (singlePage && !edits.empty()) {
    SetFocus(edits.front());
    SendMessageW(edits.front(), EM_SETSEL, 0, -1);
  } else {
    SetFocus(s.hwnd);
  }
  if (!g_pickTest.empty())
    for (const PrefItem& it : items)
      if (it.category == s.category && it.kind == kPrefChoice && it.options.size() > 20) {
        // Posted, not sent, so the click is handled once the loop below runs. The point lies
        // inside the box, which SizeWindow has already laid out.
        PostMessageW(s.hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(it.box.left + Dp(20), it.box.top + Dp(8)));
        break;
      }
  BusyScope busy;
  MSG m;
  while (!s.done) {
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got == 0) {
      // Puts the quit message back for the outer message loop, which would otherwise never see it.
      // Here it ends the window unaccepted.
      PostQuitMessage((int)m.wParam);
      break;
    }
    if (got == -1) break;
    // Keys are taken before dispatch, so Escape, Enter and Tab work the same when a text box has
    // the focus.
    if (m.message == WM_KEYDOWN) {
      if (m.wParam == VK_ESCAPE) break;
      if (m.wParam == VK_RETURN) {
        s.accepted = true;
        break;
      }
      if (m.wParam == VK_TAB) {
        TabToEdit(edits);
        continue;
      }
      // Only when the window itself has the focus; in a text box the arrows go to the edit. The
      // clamp stops at the first and last category.
      if ((m.wParam == VK_DOWN || m.wParam == VK_UP) && m.hwnd == s.hwnd && !singlePage) {
        int last = std::max((int)s.categories.size() - 1, 0);
        s.category = std::clamp(s.category + (m.wParam == VK_DOWN ? 1 : -1), 0, last);
        PrefLayout(s);
        InvalidateRect(s.hwnd, nullptr, FALSE);
        continue;
      }
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // Must come before DestroyWindow, which takes the child edits and their text with it. The buffer
  // has one extra place for the terminating zero.
  if (s.accepted)
    for (PrefItem& it : items)
      if (it.edit && it.text) {
        int n = GetWindowTextLengthW(it.edit);
        std::vector<wchar_t> buf(n + 1, 0);
        GetWindowTextW(it.edit, buf.data(), n + 1);
        it.text->assign(buf.data());
      }
  category = s.category;
  if (App::hwnd) {
    // The main window is enabled before this one is destroyed; otherwise Windows could activate
    // another program's window instead.
    EnableWindow(App::hwnd, TRUE);
    SetForegroundWindow(App::hwnd);
  }
  SetWindowLongPtrW(s.hwnd, GWLP_USERDATA, 0);
  DestroyWindow(s.hwnd);
  DeleteObject(s.editBrush);
  // The items belong to the caller and outlive the window, so they must not keep dead handles.
  for (PrefItem& it : items) it.edit = nullptr;
  return s.accepted;
}
