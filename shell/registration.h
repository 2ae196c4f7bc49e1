// Registration with Windows for the current user: PDF handler, Office add-in host, Explorer verb.
#pragma once
#include <string>

// Each registration returns whether the registry holds afterwards what it was to write (or no longer holds
// what it was to remove), read back from the registry itself.

// Writes the PDF handler registration; silent for the command line, with messages from the menu.
bool RegisterDefaultApp(bool silent);
// mode > 0 installs, 0 removes, < 0 toggles and tells the user. Installing the add-in needs both of its
// libraries beside the program.
bool ToggleOfficeAddin(int mode);
bool ToggleContextMenu(int mode);
bool OfficeAddinInstalled();
// Removes every registration and the program's own registry key (--unreg-all).
bool UnregisterAll();

std::wstring AddinKey(const std::wstring& app);
std::wstring CtxKey(const std::wstring& ext);
// The folder of a program path up to and including its last "\" or "/"; empty without one.
std::wstring ProgramDir(const std::wstring& exe);
