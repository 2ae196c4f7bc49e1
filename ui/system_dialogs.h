// The Windows Open, Save As and folder dialogs, and the installed font families.
#pragma once
#include <windows.h>
#include <commdlg.h>
#include <string>
#include <vector>

// The owner of a system dialog, restored first when it is minimized: the system places its dialogs over
// their owner, where a minimized one would hide them.
HWND OwnerOnScreen(HWND owner);
// The chosen files as full paths; empty on cancel, on failure and in quiet mode. A null owner
// means the main window.
std::vector<std::wstring> OpenDialog(const wchar_t* title, const wchar_t* filter, bool multi, HWND owner);
// The chosen path; empty on cancel, on failure and in quiet mode.
std::wstring SaveDialog(const std::wstring& defaultPath, const wchar_t* filter, const wchar_t* defaultExt);
// The chosen folder's path; empty on cancel, for a choice without a path and in quiet mode.
std::wstring PickFolder(const wchar_t* title);

// The installed TrueType font families, sorted case-insensitively, each once; built on first use.
const std::vector<std::wstring>& InstalledFonts();
int CALLBACK FontListProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM list);
// Sorts names case-insensitively (exact order among equal ones) and drops exact duplicates.
void SortFontNames(std::vector<std::wstring>& names);
// Runs an Open dialog (show: the system's, or a stand-in) until its result fits the buffer,
// which grows when the dialog reports it too small; the paths, or empty.
using OpenFn = bool (*)(OPENFILENAMEW* ofn, DWORD* error);
std::vector<std::wstring> AskOpenFiles(OPENFILENAMEW ofn, OpenFn show);
// The paths held by an Open dialog result buffer: one full path, or a folder and its names.
std::vector<std::wstring> SplitOpenResult(const wchar_t* buffer);
