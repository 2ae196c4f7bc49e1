#pragma once
// Main-window state read by ApplyLang(); defined by the application shell.

#include <windows.h>

int AppLangSet();       // the language setting (App::langSet)
HWND AppMainWindow();   // App::hwnd; null until the main window exists
HWND AppFindBox();      // App::hFind
bool AppTabDirty();     // dirty flag of the current tab
void SetDirty(bool d);  // marks the current tab, rebuilds the title, lays out and repaints
