// Plain stand-ins for toolkit functions; each goes when the toolkit's own lands.
#include "shell/toolkit_pending.h"

namespace ui {
COLORREF ACCENT_SOFT = RGB(238, 242, 255), ACCENT_LINE = RGB(199, 210, 254), BAR = RGB(255, 255, 255);
COLORREF TABBAR = RGB(226, 229, 235), PRESS = RGB(220, 223, 230), SURFACE = RGB(255, 255, 255);

void FillRound(HDC dc, const RECT& rc, int, Gdiplus::Color fill, const Gdiplus::Color*) {
  Gdiplus::Graphics g(dc);
  Gdiplus::SolidBrush b(fill);
  g.FillRectangle(&b, (INT)rc.left, (INT)rc.top, (INT)(rc.right - rc.left), (INT)(rc.bottom - rc.top));
}
void DrawIcon(HDC, const char*, int, int, int, Gdiplus::Color, float) {}
}  // namespace ui

void FillAlpha(HDC dc, const RECT& rc, Gdiplus::Color color) {
  Gdiplus::Graphics g(dc);
  Gdiplus::SolidBrush b(color);
  g.FillRectangle(&b, (INT)rc.left, (INT)rc.top, (INT)(rc.right - rc.left), (INT)(rc.bottom - rc.top));
}
void DrawBtn(HDC, const Btn&, bool, bool) {}
void MAdd(HMENU, int, const wchar_t*, bool) {}
void TrackMenu(HMENU, const RECT&, int) {}
void MenuMeasure(MEASUREITEMSTRUCT*) {}
void MenuDraw(DRAWITEMSTRUCT*) {}
HBRUSH g_editBrush = (HBRUSH)GetStockObject(WHITE_BRUSH);
bool SystemDark() { return false; }
int ui::ScrollBar::Begin(POINT) { return pos; }
int ui::ScrollBar::Track(POINT) { return pos; }
void ui::ScrollBar::Draw(HDC) const {}
