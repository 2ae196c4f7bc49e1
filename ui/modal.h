// The themed modal dialog frame: window class "VarnelModal", its controls and message loop.
#pragma once
#include <windows.h>
#include <gdiplus.h>
#include "ui/draw.h"
#include <functional>
#include <vector>

namespace ui {
// State of one running dialog; a local of the function that shows it, kept in the window's user data.
struct ModalState {
  bool done = false;
  int result = 0;                 // 1 OK, 2 cancel
  HWND edit = nullptr;            // the dialog's text field; decides the Enter key
  std::vector<std::vector<Gdiplus::PointF>>* strokes = nullptr;  // signature pad only
  bool drawing = false;
  RECT pad{};                     // signature pad's drawing box, client pixels
  std::function<void(int)> onCommand;  // ids of the dialog's own buttons other than 1, 2 and 100
};

// Cached brushes of the dialog colour (field = false) and the field colour (field = true).
HBRUSH ModalBrush(bool field = false);
COLORREF DialogColor();
COLORREF FieldColor();

// The work area of the monitor the owner is on (of its normal place while it is minimized); the primary
// monitor's without an owner.
RECT WorkAreaOf(HWND owner);
// Top-left corner of every box and dialog of ours, of size w x h: centred on the owner's window rectangle,
// or on the owner's work area while the owner is minimized or when there is none, and always moved wholly
// onto that work area.
POINT CenterOn(HWND owner, int w, int h);

HWND CreateModal(HWND owner, const wchar_t* title, int w, int h, ModalState* state);
HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, unsigned long style, int x, int y, int w, int h,
           int id);
int RunModal(HWND owner, HWND dialog, ModalState* state);
// Shows a window of our own class modally over owner until `done` turns true, then destroys it.
// Open requests wait while it runs.
void RunOwnedWindow(HWND owner, HWND hwnd, const bool& done);
LRESULT CALLBACK ModalProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

void DrawModalButton(DRAWITEMSTRUCT* item);
void DrawModalCheck(HWND control, HDC dc, RECT rc);
LRESULT CALLBACK ThemedComboProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
}  // namespace ui
