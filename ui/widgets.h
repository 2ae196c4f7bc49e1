// The main window's own buttons and scroll bars.
#pragma once
#include <windows.h>
#include <string>

// Which painter draws a button; values outside 0-10 paint as IconButton.
enum class Style : int {
  Card = 0, IconButton = 1, ToolRow = 2, Tab = 3, DocTab = 4, Swatch = 5,
  Primary = 6, Label = 7, Status = 8, Title = 9, Separator = 10
};

// One laid-out button of the main window.
struct Btn {
  RECT rc{};             // client pixels
  int cmd = 0;           // command id; 0: a label that never reacts
  std::string icon;      // icon name; empty: none
  std::wstring text;     // translated label; a card holds up to three lines
  Style style = Style::IconButton;
  unsigned value = 0;    // per style: a COLORREF or a variant number
  bool disabled = false;
  bool active = false;
  int zone = 0;          // 1: inside the scrolling tool pane
};

// Paints one button in its style; hot: under the pointer, pressed: held down.
void DrawBtn(HDC dc, const Btn& b, bool hot, bool pressed);
// The gold colours of the theme (0 icon and status text, 1 signed bar fill, 2 its line,
// 3 and 4 gold primary button fill and hover, 5 its label).
COLORREF Gold(int index);

namespace ui {
// One scroll bar; it takes part only while 0 < page < total.
struct ScrollBar {
  RECT track{};          // the whole bar in client pixels
  bool vertical = true;
  bool hot = false;
  bool dragging = false;
  int total = 0;         // content length
  int page = 0;          // visible length
  int pos = 0;           // 0 .. total - page
  int grab = 0;          // drag point's distance from the thumb's start
  RECT Thumb() const;
  // Starts a thumb drag at the pointer; returns the new position for the caller to apply.
  int Begin(POINT pt);
  // The position for the pointer during a drag.
  int Track(POINT pt) const;
  void Draw(HDC dc) const;
};
}  // namespace ui
