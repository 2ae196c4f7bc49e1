// The main window: its class, procedure and creation.
#pragma once
#include <windows.h>

extern const wchar_t* const kMainClass;  // L"VarnelDeskMain"
bool RegisterMainClass(HINSTANCE inst);
HWND CreateMainWindow(HINSTANCE inst);
// The font box of the text tools, made the first time it is needed (most sessions never show it); null
// without a main window.
HWND FontBox();
LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Set while the main message loop runs. Open requests that arrive before it, or inside a dialog, a menu or a
// document load, are answered at once and opened by OpenQueued from the main loop.
extern bool g_loopRunning;
void OpenQueued();
