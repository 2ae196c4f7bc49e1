// Records of the main window's own buttons and scroll bars.
#pragma once
#include <windows.h>
#include <string>

enum class Style : int {
  Card = 0, IconButton = 1, ToolRow = 2, Tab = 3, DocTab = 4, Swatch = 5,
  Primary = 6, Label = 7, Status = 8, Title = 9, Separator = 10
};

struct Btn {
  RECT rc{};
  int cmd = 0;
  std::string icon;
  std::wstring text;
  Style style = Style::IconButton;
  unsigned value = 0;
  bool disabled = false;
  bool active = false;
  int zone = 0;
};

namespace ui {
struct ScrollBar {
  RECT track{};
  bool vertical = true;
  bool hot = false;
  bool dragging = false;
  int total = 0;
  int page = 0;
  int pos = 0;
  int grab = 0;
  int Begin(POINT pt);
  int Track(POINT pt);
  void Draw(HDC dc) const;
};
}  // namespace ui
