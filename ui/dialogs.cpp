/*
 * Gives each dialog function a fixed result without showing a window: false, an empty list or an
 * empty string.
 */
#include "ui/dialogs.h"

namespace ui {
bool InputBox(HWND, const wchar_t*, const wchar_t*, std::wstring&, bool, bool) { return false; }
}
std::vector<std::wstring> OpenDialog(const wchar_t*, const wchar_t*, bool, HWND) { return {}; }
std::wstring SaveDialog(const std::wstring&, const wchar_t*, const wchar_t*) { return L""; }
std::wstring PickFolder(const wchar_t*) { return L""; }
