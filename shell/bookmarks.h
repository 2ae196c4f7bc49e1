// The bookmarks panel: the outline (or a contents list) as rows, their visibility, painting and clicks.
#pragma once
#include <windows.h>
#include <vector>

// The rows hold the first kBmMaxRows items of the outline, down to level kBmMaxDepth.
constexpr size_t kBmMaxRows = 5000;
constexpr int kBmMaxDepth = 12;

// Rebuilds the current tab's rows from the outline, or from a contents page when there is no outline.
void LoadBookmarks();
// Indices of the visible rows (every ancestor expanded); loads the rows first when needed.
std::vector<int> BmRows();
// A left click in the side panel in bookmarks mode (client coordinates).
void BookmarkClick(POINT pt);
// Paints the side panel App::rcSide in bookmarks mode.
void PaintBookmarks(HDC dc);
