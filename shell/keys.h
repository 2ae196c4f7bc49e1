// Keyboard of the main window, the page-number and find boxes, and full-screen mode.
#pragma once
#include <windows.h>

// Turns a key press into a command, page jump or scroll; true when the key was used.
bool OnKey(unsigned vk);
// Subclass procedure of the page-number box and the find box.
LRESULT CALLBACK EditProc(HWND box, UINT msg, WPARAM wp, LPARAM lp);
// The edit control procedure EditProc passes on to; stored when the boxes are subclassed.
extern WNDPROC g_oldEdit;
// Enters or leaves full screen (entering needs a document).
void ToggleFullscreen();
