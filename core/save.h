// Saving whole documents.
#pragma once
#include <string>

// The Save and Save As commands of the current tab.
bool Save();
bool SaveAs();
// Saves the current tab's document as a whole new file at `path`; true when it was written.
bool SaveTo(const std::wstring& path);
