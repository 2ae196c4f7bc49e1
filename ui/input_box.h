// The one-field text prompt.
#pragma once
#include <windows.h>
#include <string>

namespace ui {
// Shows a prompt with one text field holding value; on OK value takes the field's text and
// the result is true; otherwise value is left as it was.
bool InputBox(HWND owner, const wchar_t* title, const wchar_t* prompt, std::wstring& value, bool multiLine,
              bool password);
}  // namespace ui
