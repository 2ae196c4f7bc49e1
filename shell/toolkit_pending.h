// Toolkit functions the window painting and menus use, declared here until the toolkit provides them.
#pragma once
#include <windows.h>
#include <gdiplus.h>
#include "ui/widgets.h"

namespace ui {
extern COLORREF ACCENT_SOFT, ACCENT_LINE, BAR, TABBAR, PRESS, SURFACE;
void FillRound(HDC dc, const RECT& rc, int radius, Gdiplus::Color fill, const Gdiplus::Color* outline);
void DrawIcon(HDC dc, const char* name, int x, int y, int size, Gdiplus::Color color, float width);
}  // namespace ui
void FillAlpha(HDC dc, const RECT& rc, Gdiplus::Color color);
void DrawBtn(HDC dc, const Btn& b, bool hot, bool pressed);
void MAdd(HMENU menu, int id, const wchar_t* text, bool check);
void TrackMenu(HMENU menu, const RECT& at, int mode);
void MenuMeasure(MEASUREITEMSTRUCT* item);
void MenuDraw(DRAWITEMSTRUCT* item);
extern HBRUSH g_editBrush;
bool SystemDark();
