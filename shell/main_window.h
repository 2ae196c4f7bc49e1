// The main window: its class, procedure and creation.
#pragma once
#include <windows.h>

extern const wchar_t* const kMainClass;  // L"VarnelDeskMain"
bool RegisterMainClass(HINSTANCE inst);
HWND CreateMainWindow(HINSTANCE inst);
LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
