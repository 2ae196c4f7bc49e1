// Objects the program adds to pages, in object groups, with their object-level undo records.
#pragma once
#include <windows.h>
#include <string>
#include <fpdfview.h>

// AddObj, DeleteSelected, FinishHighlight and CopySelection are declared in editing/editing.h (the shell
// calls them).

// Step number for a new undo operation: App::curSeq when set, else a new one.
int NewUndoStep();
// Takes the group's objects on the page out of the page into one "deleted" operation.
void RemoveGroup(int group, int page);
// Puts the text on the clipboard as CF_UNICODETEXT; says so when the clipboard does not take it (false then, and
// false without a word when the clipboard cannot be opened).
bool PutClipboardText(const std::wstring& text);
// How CopySelection hands its text to the opened clipboard; replaceable for tests.
extern HANDLE(WINAPI* g_setClipboardData)(UINT format, HANDLE data);
// Forgets the natural box of a lifted form once its object is destroyed or its tab drops it.
void ForgetLiftBox(FPDF_PAGEOBJECT obj);
