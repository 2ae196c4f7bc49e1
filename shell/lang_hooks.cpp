// What the language switch reads of the main window.
#include "core/app.h"
#include "ui/lang_shell.h"

int AppLangSet() { return App::langSet; }
HWND AppMainWindow() { return App::hwnd; }
HWND AppFindBox() { return App::hFind; }
bool AppTabDirty() { return g_tab->dirty; }
