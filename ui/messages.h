// Messages to the user: errors, notices, questions and toasts.
#pragma once
#include <windows.h>
#include <string>

void Error(const std::wstring& text);
void Notify(const std::wstring& text);
bool Ask(const std::wstring& text);
void Toast(const std::wstring& text);

namespace ui {
int MessageBoxThemed(HWND owner, const wchar_t* text, const wchar_t* caption, unsigned flags);
}
