// The program's main window for the tests that need one: made once per test program, hidden, its client area
// sized on that first call.
#pragma once
#include <windows.h>
#include "shell/main_window.h"

inline HWND TestMainWindow(int width, int height) {
  static HWND hwnd = [&] {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    RegisterMainClass(inst);
    HWND w = CreateMainWindow(inst);
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return w;
  }();
  return hwnd;
}
