// The main menu (the "Menu" button) and the view menu (the "book" rail button and the View submenu).
#pragma once
#include <windows.h>

// Builds the main menu from the current state; the caller tracks or destroys it.
HMENU BuildMainMenu();
// Builds the main menu and tracks it under the "Menu" button.
void ShowMainMenu();
// Appends the page-layout and zoom-mode items to a menu.
void FillViewMenu(HMENU menu);
