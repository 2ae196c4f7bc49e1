// Stand-ins for toolkit pieces that are not built yet: rounded shapes, icons and themed menus.
#pragma once
#include <windows.h>
#include <gdiplus.h>

namespace ui {
void FillRound(HDC dc, const RECT& rc, int radius, Gdiplus::Color fill, const Gdiplus::Color* outline);
void DrawIcon(HDC dc, const char* name, int x, int y, int size, Gdiplus::Color color, float width);
}  // namespace ui
void MAdd(HMENU menu, int id, const wchar_t* text, bool check);
void MenuApplyTheme(HMENU menu);
void MenuMeasure(MEASUREITEMSTRUCT* item);
void MenuDraw(DRAWITEMSTRUCT* item);
void MenuFree();
