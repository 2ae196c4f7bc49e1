// Form-field input: the pointer and the keyboard routed to PDFium's form filling.
#pragma once
#include <windows.h>
#include <string>

// The form-field type under the view point, -1 for none (also with tools other than select and
// hand, and on signed documents).
int FormFieldAt(int page, POINT pt);
// A press: focuses the field under the point; true when the press went to a field.
bool FormDown(int page, POINT pt);
// Pointer move or release during a press that went to a field.
void FormMouse(POINT pt, bool up);
// A key while a field has the focus; true when the field took it.
bool FormKey(WPARAM vk);
// A character while a field has the focus.
void FormChar(WPARAM ch);
// The text of a clipboard block of UTF-16 units: up to its first zero, never past its size (a block from
// another program need not end in a zero); false when the block cannot be locked.
bool ClipboardBlockText(HGLOBAL data, std::wstring& text);
