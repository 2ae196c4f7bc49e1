// The wait cursor for the life of a long document step; the previous cursor comes back on every way out.
#pragma once
#include <windows.h>

struct WaitCursor {
  HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  WaitCursor() = default;
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  ~WaitCursor() { SetCursor(old); }
};
