// Messages to the user: the themed message box, errors, notices, questions and toasts.
#pragma once
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

// A warning box over the main window; in quiet mode App::toast becomes "ERROR: " + text.
void Error(const std::wstring& text);
// An information box; in quiet mode, or without a main window, App::toast becomes the text.
void Notify(const std::wstring& text);
// A Yes/No question; true for Yes. Always true in quiet mode, without a box.
bool Ask(const std::wstring& text);
// Shows the text as the toast for 3.5 seconds.
void Toast(const std::wstring& text);

namespace ui {
// The state of one open message box.
struct MsgState {
  bool done = false;
  int result = 0;
  int hover = -1;        // button under the pointer
  int escResult = 0;     // result of Esc and of closing
  std::wstring text;
  int icon = 0;          // style & 0xF0
  std::vector<std::pair<int, std::wstring>> buttons;  // result code and label, left to right
  std::vector<RECT> rects;                            // client rectangles of the buttons
  RECT textRect{};
  int pressed = -1;      // button where the left button went down, until it comes up
};

// A modal themed box centred on the owner (the screen when null); the MB_ button and icon
// bits of flags choose its buttons and icon. Returns IDOK, IDCANCEL, IDYES, IDNO, or the
// result of Esc when closed.
int MessageBoxThemed(HWND owner, const wchar_t* text, const wchar_t* caption, unsigned flags);
LRESULT CALLBACK MsgProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
}  // namespace ui
