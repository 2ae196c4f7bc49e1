// Interface text in any script: the interface fonts draw what they have, and an installed font that has them draws
// the characters they lack (names and titles from the user's files).
#pragma once
#include <windows.h>
#include <string>

namespace ui {
// DrawTextW with the font selected into the DC, and for each character that font lacks a system font that has it.
// The same formats (single line or word-wrapped, alignment, end ellipsis, DT_CALCRECT) and result as DrawTextW.
int DrawUiText(HDC dc, const wchar_t* text, int length, RECT* rc, UINT format);
// GetTextExtentPoint32W of the same drawing.
SIZE UiTextSize(HDC dc, const wchar_t* text, int length);
// The font for a control that shows the text: `base` when it has every character, otherwise `base` made in the
// first installed face that has them all (the system's message font face when none has), kept for the process.
HFONT FontForText(HFONT base, const std::wstring& text);
// Makes an edit control's font follow its text: the font it is given while its text fits it, the one FontForText
// chooses once the text holds characters that font lacks (set, typed or pasted).
void FollowTextFont(HWND edit);
}  // namespace ui
