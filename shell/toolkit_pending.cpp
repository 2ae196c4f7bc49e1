// Plain stand-ins for toolkit functions; each goes when the toolkit's own lands.
#include "shell/toolkit_pending.h"
#include "ui/draw.h"
#include "ui/widgets.h"

namespace ui {
// Gives the window code minimal drawing, menu and scroll bar functions to call. Fills paint square
// rectangles without radius or outline, while icons, buttons and menu items paint nothing.
void FillRound(HDC dc, const RECT& rc, int, Gdiplus::Color fill, const Gdiplus::Color*) {
  Gdiplus::Graphics g(dc);
  Gdiplus::SolidBrush b(fill);
  g.FillRectangle(&b, (INT)rc.left, (INT)rc.top, (INT)(rc.right - rc.left), (INT)(rc.bottom - rc.top));
}
void DrawIcon(HDC, const std::string&, int, int, int, Gdiplus::Color, float) {}
}  // namespace ui

void FillAlpha(HDC dc, const RECT& rc, Gdiplus::Color color) {
  Gdiplus::Graphics g(dc);
  Gdiplus::SolidBrush b(color);
  g.FillRectangle(&b, (INT)rc.left, (INT)rc.top, (INT)(rc.right - rc.left), (INT)(rc.bottom - rc.top));
}
void DrawBtn(HDC, const Btn&, bool, bool) {}
void MAdd(HMENU, int, const wchar_t*, bool) {}
// Destroys the menu without showing it, so the caller gives up the handle by calling this.
void TrackMenu(HMENU menu, RECT, int) { DestroyMenu(menu); }
void MenuMeasure(MEASUREITEMSTRUCT*) {}
void MenuDraw(DRAWITEMSTRUCT*) {}
RECT ui::ScrollBar::Thumb() const { return track; }
// Returning pos unchanged means that a press or drag leaves the scroll position as it was.
int ui::ScrollBar::Begin(POINT) { return pos; }
int ui::ScrollBar::Track(POINT) const { return pos; }
void ui::ScrollBar::Draw(HDC) const {}
