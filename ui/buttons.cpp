// Painting of the main window's buttons in their eleven styles.
#include "ui/draw.h"
#include "ui/font_fallback.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
using ui::Dp;

// Gold() reads this table: entry 0 colours icons and status text, 3 and 4 fill a primary button at
// rest and hot, and 5 is the text on that fill.
constexpr COLORREF kGoldLight[6] = {RGB(133, 92, 8),   RGB(253, 246, 224), RGB(230, 203, 128),
                                    RGB(190, 140, 24), RGB(168, 122, 16),  RGB(255, 255, 255)};
// Same order as kGoldLight, so one index works in both themes.
constexpr COLORREF kGoldDark[6] = {RGB(240, 203, 110), RGB(52, 43, 20),  RGB(112, 88, 32),
                                   RGB(214, 168, 60),  RGB(232, 190, 86), RGB(40, 30, 6)};

// Falls back to the plain interface font when a bold, small or title font handle is null.
HFONT Or(HFONT f) { return f ? f : ui::g_font; }

// One line of text, transparent, vertically centred, no prefixes, end ellipsis.
void Text(HDC dc, const std::wstring& s, RECT r, HFONT font, COLORREF color, bool centred) {
  if (s.empty()) return;
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  ui::DrawUiText(dc, s.c_str(), (int)s.size(), &r,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | (centred ? DT_CENTER : DT_LEFT));
  // Only the font is put back; the text colour and background mode stay changed on the DC.
  SelectObject(dc, old);
}

// The radius is in design units and is scaled here, while the rectangle must already be in device
// pixels.
void Round(HDC dc, RECT r, int radius, COLORREF fill, const COLORREF* outline = nullptr) {
  Gdiplus::Color line = outline ? ui::Argb(*outline) : Gdiplus::Color();
  ui::FillRound(dc, r, Dp(radius), ui::Argb(fill), outline ? &line : nullptr);
}

void Solid(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// b.text holds up to three lines split at newlines: bold, plain, then small and muted. A missing
// line is empty and Text skips it.
void Card(HDC dc, const Btn& b, bool hot) {
  const RECT& rc = b.rc;
  Round(dc, rc, 6, hot ? ui::HOVER : ui::PANEL, &ui::LINE);
  Solid(dc, {rc.left + Dp(1), rc.top + Dp(8), rc.left + Dp(4), rc.bottom - Dp(8)}, RGB(250, 190, 30));
  size_t n1 = b.text.find(L'\n');
  // Without a first newline n2 is npos too, so both later lines come out empty.
  size_t n2 = n1 == std::wstring::npos ? n1 : b.text.find(L'\n', n1 + 1);
  std::wstring l1 = b.text.substr(0, n1);
  // For "A\nBC\nD", n1 is 1 and n2 is 4, so the count is 4 - 1 - 1 = 2 and gives "BC". With no
  // second newline the count is npos, which takes the rest.
  std::wstring l2 = n1 == std::wstring::npos ? L"" : b.text.substr(n1 + 1, n2 == std::wstring::npos ? n2 : n2 - n1 - 1);
  std::wstring l3 = n2 == std::wstring::npos ? L"" : b.text.substr(n2 + 1);
  int l = rc.left + Dp(12), r = rc.right - Dp(8);
  Text(dc, l1, {l, rc.top + Dp(4), r, rc.top + Dp(24)}, Or(ui::g_fontBold), ui::TEXT, false);
  Text(dc, l2, {l, rc.top + Dp(23), r, rc.top + Dp(43)}, ui::g_font, ui::TEXT, false);
  Text(dc, l3, {l, rc.top + Dp(42), r, rc.top + Dp(60)}, Or(ui::g_fontSmall), ui::MUTED, false);
}

// b.value picks a variant: 1 has an outline, 2 small muted text, 4 a gold icon, 5 a smaller icon.
void IconButton(HDC dc, const Btn& b, bool hot, bool pressed) {
  const RECT& rc = b.rc;
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // The first match wins, so the pressed fill shows only on a hot, enabled button that is neither
  // active nor outlined.
  if (b.active) Round(dc, rc, 5, ui::ACCENT_SOFT);
  else if (b.value == 1) Round(dc, rc, 5, hot ? ui::HOVER : ui::SURFACE, &ui::LINE);
  else if (hot && !b.disabled) Round(dc, rc, 5, pressed ? ui::PRESS : ui::HOVER);
  int start = rc.left;
  if (!b.icon.empty()) {
    int s = Dp(b.value == 5 ? 12 : 20);
    // An icon alone is centred: in a button 40 wide, a 20 pixel icon starts 10 from the left. With
    // text it sits near the left edge and the text follows it.
    int x = b.text.empty() ? rc.left + (w - s) / 2 : rc.left + Dp(7);
    COLORREF c = b.disabled ? ui::DISABLED : b.value == 4 ? Gold(0) : b.active ? ui::ACCENT : ui::ICON;
    ui::DrawIcon(dc, b.icon, x, rc.top + (h - s) / 2, s, ui::Argb(c), 1.7f);
    start = x + s + Dp(6);
  }
  COLORREF c = b.disabled ? ui::DISABLED : b.value == 2 ? ui::MUTED : ui::TEXT;
  Text(dc, b.text, {start, rc.top, rc.right, rc.bottom}, b.value == 2 ? Or(ui::g_fontSmall) : ui::g_font, c,
       b.icon.empty());
}

void ToolRow(HDC dc, const Btn& b, bool hot) {
  const RECT& rc = b.rc;
  if (b.active) Round(dc, rc, 6, ui::ACCENT_SOFT, &ui::ACCENT_LINE);
  else if (hot && !b.disabled) Round(dc, rc, 6, ui::HOVER);
  int s = Dp(18);
  // Here b.value is the icon's colour itself. Zero means the default icon colour, so pure black
  // can't be asked for.
  COLORREF c = b.value ? (COLORREF)b.value : ui::ICON;
  ui::DrawIcon(dc, b.icon, rc.left + Dp(9), rc.top + (rc.bottom - rc.top - s) / 2, s,
               ui::Argb(c, b.disabled ? 100 : 255), 1.8f);
  Text(dc, b.text, {rc.left + Dp(38), rc.top, rc.right - Dp(4), rc.bottom}, ui::g_font,
       b.disabled ? ui::DISABLED : ui::TEXT, false);
}

void Tab(HDC dc, const Btn& b, bool hot) {
  const RECT& rc = b.rc;
  if (hot && !b.active) Round(dc, {rc.left, rc.top + Dp(6), rc.right, rc.bottom - Dp(6)}, 5, ui::HOVER);
  Text(dc, b.text, rc, Or(ui::g_fontBold), b.active ? ui::TEXT : ui::MUTED, true);
  if (b.active) Solid(dc, {rc.left + Dp(8), rc.bottom - Dp(3), rc.right - Dp(8), rc.bottom}, ui::ACCENT);
}

void DocTab(HDC dc, const Btn& b, bool hot) {
  const RECT& rc = b.rc;
  // Reaching 8 units below the button puts the lower corners, of radius 7, past its bottom edge,
  // so the sides run straight down to it.
  if (b.active) Round(dc, {rc.left, rc.top, rc.right, rc.bottom + Dp(8)}, 7, ui::BAR);
  else if (hot)
    Round(dc, {rc.left, rc.top + Dp(2), rc.right, rc.bottom - Dp(3)}, 6,
          ui::g_dark ? RGB(44, 46, 51) : RGB(238, 240, 244));
  // Document tabs lie in the tab bar at the top of the client area.
  Text(dc, b.text, {rc.left + Dp(12), Dp(4), rc.right - Dp(30), Dp(34)}, Or(ui::g_fontBold),
       b.active ? ui::TEXT : ui::MUTED, false);
}

void Swatch(HDC dc, const Btn& b) {
  const RECT& rc = b.rc;
  // b.value is the colour shown; unlike in ToolRow, zero is painted as black.
  Round(dc, rc, 11, (COLORREF)b.value, b.active ? &ui::ACCENT : &ui::LINE);
  if (!b.active) return;
  Gdiplus::Graphics g(dc);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::Pen pen(ui::Argb(ui::ACCENT), 1.5f);
  int l = rc.left - Dp(3), t = rc.top - Dp(3);
  // The ring lies 3 units outside the swatch. With rc from 10 to 32 at scale 1, l is 7 and the
  // width 35 - 7 - 1 = 27, so it ends at 34, the last pixel before the exclusive edge.
  g.DrawEllipse(&pen, l, t, rc.right + Dp(3) - l - 1, rc.bottom + Dp(3) - t - 1);
}

void Primary(HDC dc, const Btn& b, bool hot) {
  bool gold = b.value == 4;
  COLORREF fill = gold ? Gold(hot ? 4 : 3) : hot ? ui::ACCENT_HOT : ui::ACCENT;
  Round(dc, b.rc, 6, fill);
  Text(dc, b.text, b.rc, Or(ui::g_fontBold), gold ? Gold(5) : ui::ON_ACCENT, true);
}

void Status(HDC dc, const Btn& b) {
  COLORREF c = b.value == 1   ? ui::ACCENT
               : b.value == 3 ? (ui::g_dark ? RGB(248, 113, 113) : RGB(220, 38, 38))
               : b.value == 4 ? Gold(0)
                              : ui::MUTED;
  Text(dc, b.text, b.rc, Or(ui::g_fontBold), c, false);
}
}  // namespace

// The theme is read on each call, so a switch shows at the next paint. An index outside 0 to 5
// gives 0, which is black.
COLORREF Gold(int index) {
  if (index < 0 || index > 5) return 0;
  return ui::g_dark ? kGoldDark[index] : kGoldLight[index];
}

void DrawBtn(HDC dc, const Btn& b, bool hot, bool pressed) {
  switch (b.style) {
    case Style::Card: Card(dc, b, hot); break;
    case Style::ToolRow: ToolRow(dc, b, hot); break;
    case Style::Tab: Tab(dc, b, hot); break;
    case Style::DocTab: DocTab(dc, b, hot); break;
    case Style::Swatch: Swatch(dc, b); break;
    case Style::Primary: Primary(dc, b, hot); break;
    case Style::Label:
      Text(dc, b.text, b.rc, b.value == 2 ? Or(ui::g_fontSmall) : ui::g_font, ui::MUTED, b.value == 2);
      break;
    case Style::Status: Status(dc, b); break;
    case Style::Title: Text(dc, b.text, b.rc, Or(ui::g_fontTitle), ui::TEXT, false); break;
    case Style::Separator: Solid(dc, b.rc, ui::LINE); break;
    // Any style without a case above is painted as an icon button, the only painter that uses
    // pressed.
    default: IconButton(dc, b, hot, pressed); break;
  }
}
