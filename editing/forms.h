// Form-field input: the pointer and the keyboard routed to PDFium's form filling.
#pragma once
#include <windows.h>
#include <string>

// FormFieldAt, FormKey, FormChar and OverFocusedField are declared in editing/editing.h (the shell calls them).

// A press. While a field has the focus its handler takes the press first (an open drop-down list lies
// outside the field); otherwise the press focuses the field under the point. True when the press went to
// the form; a press it did not take ends the focus.
bool FormDown(int page, POINT pt);
// Pointer move or release during a press that went to a field.
void FormMouse(POINT pt, bool up);
// Pointer move without a pressed button: while a field has the focus, PDFium follows it (an open drop-down
// list marks the item under the pointer).
void FormHover(POINT pt);
// The text of a clipboard block of UTF-16 units: up to its first zero, never past its size (a block from
// another program need not end in a zero); false when the block cannot be locked.
bool ClipboardBlockText(HGLOBAL data, std::wstring& text);
