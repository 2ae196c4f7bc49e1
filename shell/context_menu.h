// Context menus of the main window.
#pragma once
#include <windows.h>

// A right-button release at a client point: the menu of the organise grid, the page view, the bookmarks panel
// or the thumbnails, whichever the point is in.
void ContextMenu(POINT pt);
