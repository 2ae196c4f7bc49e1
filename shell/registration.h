// Registration with Windows for the current user: PDF handler, Office add-in host, Explorer verb.
#pragma once
#include <string>

// Writes the PDF handler registration; silent for the command line, with messages from the menu.
void RegisterDefaultApp(bool silent);
// mode > 0 installs, 0 removes, < 0 toggles and tells the user.
void ToggleOfficeAddin(int mode);
void ToggleContextMenu(int mode);
bool OfficeAddinInstalled();
// Removes every registration and the program's own registry key (--unreg-all).
void UnregisterAll();

std::wstring AddinKey(const std::wstring& app);
std::wstring CtxKey(const std::wstring& ext);
// The folder of a program path up to and including its last "\" or "/"; empty without one.
std::wstring ProgramDir(const std::wstring& exe);
