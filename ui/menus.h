// Owner-drawn popup menus in the theme.
#pragma once
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

// The record of one owner-drawn menu item; lives until the menu's owner releases it.
struct MItem {
  std::wstring text;    // label without the accelerator
  std::wstring accel;   // accelerator text shown at the right; empty for none
  std::string icon;     // icon name; empty for none
  bool checked = false;
  bool submenu = false;
  bool separator = false;
};

// Every item made since the last release, in creation order.
extern std::vector<MItem*> g_mitems;

// Appends an item with a command id (0: a separator); the label splits at its first tab
// into the text and the accelerator.
void MAdd(HMENU menu, int id, const wchar_t* text, bool check);
// Appends an item that opens the submenu.
void MSub(HMENU menu, HMENU sub, const wchar_t* text, const char* icon);
// Shows the menu at a client rectangle of the main window (mode 0: below its left edge;
// 1: left of it from its top; 2: above it ending at its right edge), destroys it, frees
// the items and runs the chosen command. In quiet mode it only destroys and frees.
void TrackMenu(HMENU menu, const RECT& at, int mode);
// A popup menu of (command id, label) items; id 0 is a separator.
void Popup(const RECT& at, const std::vector<std::pair<int, std::wstring>>& items, int mode);
// Measure and draw handlers for the owner window's menu items.
void MenuMeasure(MEASUREITEMSTRUCT* mi);
void MenuDraw(const DRAWITEMSTRUCT* di);
// Gives the menu and its submenus the theme's background.
void MenuApplyTheme(HMENU menu);
// Deletes every item record.
void MenuFree();
