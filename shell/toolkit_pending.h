// Menu functions the window procedure uses, declared here until the toolkit provides them.
#pragma once
#include <windows.h>

void MAdd(HMENU menu, int id, const wchar_t* text, bool check);
void TrackMenu(HMENU menu, RECT at, int mode);
void MenuMeasure(MEASUREITEMSTRUCT* item);
void MenuDraw(DRAWITEMSTRUCT* item);
