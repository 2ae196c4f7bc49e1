// The bookmarks panel: the outline (or a contents list) as rows, their visibility, painting and clicks.
#pragma once
#include <windows.h>
#include <vector>

// Rebuilds the current tab's rows from the outline, or from a contents page when there is no outline.
void LoadBookmarks();
// Indices of the visible rows (every ancestor expanded); loads the rows first when needed.
std::vector<int> BmRows();
// A left click in the side panel in bookmarks mode (client coordinates).
void BookmarkClick(POINT pt);
// Paints the side panel App::rcSide in bookmarks mode.
void PaintBookmarks(HDC dc);
