// Form-field input: the pointer and the keyboard routed to PDFium's form filling.
#pragma once
#include <windows.h>
#include <string>

// FormFieldAt, FormKey, FormChar and OverFocusedField are declared in editing/editing.h (the shell calls them).

// A press, or a double click when `twice`; `keys` is the mouse message's key state (MK_SHIFT, MK_CONTROL). While
// a field has the focus its handler takes the press first where that field's page lies in the view or its open
// drop-down list does (the list lies outside the field); otherwise the press focuses the field under the point.
// True when the press went to the form; a press it did not take ends the focus.
bool FormDown(int page, POINT pt, UINT keys = 0, bool twice = false);
// Pointer move or release during a press that went to a field.
void FormMouse(POINT pt, bool up, UINT keys = 0);
// Pointer move without a pressed button: while a field has the focus, PDFium follows it where that field's page
// takes the pointer (an open drop-down list marks the item under the pointer).
void FormHover(POINT pt, UINT keys = 0);
// Copy (or, when `cut`, cut) of the text selected in the focused field, as Ctrl+C and Ctrl+X in any text box;
// false when no field has the focus, so that the page's own text selection is copied instead. A password field
// copies and cuts nothing (true: the keys and the Copy command are taken all the same). Every copy or cut of a
// field's text goes through here.
bool CopyFieldText(bool cut);
// The text of a clipboard block of UTF-16 units: up to its first zero, never past its size (a block from
// another program need not end in a zero); false when the block cannot be locked.
bool ClipboardBlockText(HGLOBAL data, std::wstring& text);
