// Keyboard of the main window, the page-number and find boxes, and full-screen mode.
#pragma once
#include <windows.h>

// Turns a key press into a command, page jump or scroll; true when the key was used. While a form field has the
// focus the field takes the key first (FormKey), and a Delete it leaves removes nothing.
bool OnKey(unsigned vk);
// A key pressed in one of the window's text boxes: runs the window's shortcuts that save, print or leave
// the document (Ctrl+S, Ctrl+Shift+S, Ctrl+P, Ctrl+O, Ctrl+W, Ctrl+Tab), which the box would swallow; their
// commands commit what is typed first. False for every other key, which stays the box's.
bool WindowShortcut(unsigned vk);
// Subclass procedure of the page-number box and the find box.
LRESULT CALLBACK EditProc(HWND box, UINT msg, WPARAM wp, LPARAM lp);
// The edit control procedure EditProc passes on to; stored when the boxes are subclassed.
extern WNDPROC g_oldEdit;
// Enters or leaves full screen (entering needs a document).
void ToggleFullscreen();
