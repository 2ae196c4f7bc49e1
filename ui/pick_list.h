// The searchable pick list: a drop-down popup of choices with a search box.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct PickState {
  const std::vector<std::wstring>* items = nullptr;  // the caller's choices, not copied
  std::vector<int> shown;                            // indices of the items matching the search
  HWND popup = nullptr;
  HWND search = nullptr;
  HBRUSH brush = nullptr;  // field colour, for the search box
  int current = -1;        // item marked with a check
  int sel = 0;             // highlighted row, index into shown
  int top = 0;             // first visible row, index into shown
  int rows = 10;
  int result = -1;
  bool done = false;
};

// Shows the choices under the anchor (screen coordinates) and returns the chosen item's index,
// or -1 when the popup was dismissed. The owner stays enabled and gets the focus back.
int PickFromList(HWND owner, const RECT& anchor, const std::vector<std::wstring>& items, int current);
LRESULT CALLBACK PickProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Recomputes the shown rows from the search text.
void PickFilter(PickState& s);
