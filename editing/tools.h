// The page tools: choosing one, and finishing their gestures on release.
#pragma once
#include <windows.h>
#include "core/app_types.h"

// Clamps a view point into the rectangle of a page in the view.
POINT ClampToPage(int page, POINT pt);
// Release of an ink stroke: the stroke becomes a path of a new group.
void FinishInk();
// Release of a move or resize of the selected group at pt.
void FinishTransform(int mode, POINT pt);
// Release of a redact or link rectangle at pt.
void FinishRect(POINT pt);
