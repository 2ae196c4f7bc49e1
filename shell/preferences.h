// The Preferences window and the author name it sets.
#pragma once
#include <string>

// Shows Preferences modally over the main window; on OK stores every option, writes the
// settings and refreshes the window. Does nothing in quiet mode.
void ShowPreferences();
// The "Author" setting, or the Windows user name when it is empty.
std::wstring AuthorName();
