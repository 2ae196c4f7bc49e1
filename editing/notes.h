// Comments: annotations read as notes, the note under the pointer, the note menu and the hover tip.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "core/app_types.h"

// PageNotes, the page's comments, is declared in editing/editing.h (the shell calls it).
// The smallest note whose rectangle, grown by 2 points, holds the view point; null for none.
NoteBox* NoteAt(int page, POINT pt);
// Display name of an annotation subtype.
const wchar_t* NoteKind(int subtype);
// Removes annotation `index` of the page, as an undo step (a snapshot).
void DeleteNote(int page, int index);
// The undo step of a note just made on the page: Undo finds it again by its contents and date.
void RecordAddedNote(int page, FPDF_ANNOTATION annot);
// Takes the note of a "note added" step off its page; false when it is not there.
bool RemoveAddedNote(const UndoOp& op);

// The note menu opened by a press on a note at the view point `pt`.
void NoteMenu(const NoteBox& note, POINT pt);

// Texts of the menu and the tip: the title line (author or "(no name)", then the date),
// the contents shown in the menu (empty when there are none), the tip and the full text.
std::wstring NoteTitle(const NoteBox& note);
std::wstring NoteMenuContents(const NoteBox& note);
std::wstring NoteTipText(const NoteBox& note);
std::wstring NoteFullText(const NoteBox& note);
