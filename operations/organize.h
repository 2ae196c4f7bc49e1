// Organise mode: the page grid, its selection and dragging, and moving pages in place.
#pragma once
#include <windows.h>
#include <array>
#include <vector>
#include <fpdfview.h>

// Grid geometry in view pixels, recomputed from the current tab and view on every call.
struct OrgGrid {
  int cols = 1;    // columns, at least 1
  int cellW = 0;   // cell width: thumbnail and margins
  int cellH = 0;   // cell height: thumbnail, margins and the page number
  int thumbW = 0;
  int thumbH = 0;
  int left = 0;    // x of the first column
  int totalH = 0;  // height of the whole grid
  // The seven numbers in field order, for code that reads the grid as an array.
  operator std::array<int, 7>() const { return {cols, cellW, cellH, thumbW, thumbH, left, totalH}; }
};

// SetOrganize, OrgLayout, OrgHit, OrgSelected and OrgMoveTo are declared in operations/operations.h (the
// shell calls them).

// A left-button press in the grid: selection by plain, Shift and Ctrl press.
void OrgDown(POINT pt);
// Puts the pages in the given order (order[k] = old index of the new page k); one undo step.
bool Reorder(const std::vector<int>& order);

// The page mover; tests replace it to make a move fail halfway.
extern FPDF_BOOL (*g_movePages)(FPDF_DOCUMENT doc, const int* pages, unsigned long count, int dest);
