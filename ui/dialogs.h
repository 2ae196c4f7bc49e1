// Modal dialogs of the toolkit.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace ui {
bool InputBox(HWND owner, const wchar_t* title, const wchar_t* prompt, std::wstring& value, bool multiLine,
              bool password);
}
std::vector<std::wstring> OpenDialog(const wchar_t* title, const wchar_t* filter, bool multi, HWND owner);
std::wstring SaveDialog(const std::wstring& defaultPath, const wchar_t* filter, const wchar_t* defaultExt);
std::wstring PickFolder(const wchar_t* title);
