// Objects the program adds to pages, in object groups, with their object-level undo records.
#pragma once
#include <windows.h>
#include <fpdfview.h>

// Step number for a new undo operation: App::curSeq when set, else a new one.
int NewUndoStep();
// Inserts obj into a page of the current tab and records it as an Added of the group; the
// record is made even when the page cannot be loaded. Does not commit the page.
void AddObj(int page, FPDF_PAGEOBJECT obj, int group);
// Takes the group's objects on the page out of the page into one "deleted" operation.
void RemoveGroup(int group, int page);
// The Delete command: covers the selected content box, or removes the selected group.
void DeleteSelected();
// Turns the text selection into highlight rectangles of one new group.
void FinishHighlight();
// Copies the selected text to the clipboard; says so when the clipboard does not take it.
void CopySelection();
// How CopySelection hands its text to the opened clipboard; replaceable for tests.
extern HANDLE(WINAPI* g_setClipboardData)(UINT format, HANDLE data);
// Forgets the natural box of a lifted form once its object is destroyed or its tab drops it.
void ForgetLiftBox(FPDF_PAGEOBJECT obj);
