// Form-field input: the pointer and the keyboard routed to PDFium's form filling.
#pragma once
#include <windows.h>
#include <string>

// FormFieldAt, FormKey and FormChar are declared in editing/editing.h (the shell calls them).

// A press: focuses the field under the point; true when the press went to a field.
bool FormDown(int page, POINT pt);
// Pointer move or release during a press that went to a field.
void FormMouse(POINT pt, bool up);
// The text of a clipboard block of UTF-16 units: up to its first zero, never past its size (a block from
// another program need not end in a zero); false when the block cannot be locked.
bool ClipboardBlockText(HGLOBAL data, std::wstring& text);
