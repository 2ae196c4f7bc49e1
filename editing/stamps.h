// Stamps: framed labels in their own colour, optionally with the author's name and the date.
#pragma once
#include <windows.h>

struct StampRow {
  const wchar_t* th;
  const wchar_t* en;
  COLORREF color;
};
// Row i is stamp i (commands 7100 + i plain, 7200 + i with name and date).
extern const StampRow STAMPS[10];

// StampMenu and PlaceStamp are declared with the editing entry points (editing.h).
