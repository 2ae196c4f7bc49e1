// The in-place text editor over the page: new text, sticky notes, re-edited added text, replaced page text.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "core/app_types.h"
#include "editing/text_layout.h"

// Quarter turns, counter-clockwise in page space, of the open editor's text: new text stands upright on a page
// shown with /Rotate; re-edited text keeps the turn it was placed with; replaced page text takes its line's.
extern int g_teTurns;
// Page width and height in points as shown: of the loaded page, else by index; 595 x 842 when unknown.
void ShownPageSize(int page, double& w, double& h);
// The turns that make text upright on the page as shown (its /Rotate), 0 to 3.
int UprightTurns(int page);
// The turns of a placed text object, from the direction of its matrix.
int TurnsOf(FPDF_PAGEOBJECT obj);
// The rotation matrix (a, b, c, d) of a number of quarter turns.
void TurnMatrix(int turns, double m[4]);
// Wrap width of new text at page point (x, y) when none is given: the room to the page edge that lies to the
// right on screen, less 36 points, at least 120.
double DefaultWrapWidth(int page, double x, double y, int turns);

// The "M" value of a new note: local time with the UTC offset `bias` minutes (west positive).
std::wstring NoteTime(const SYSTEMTIME& local, long bias);
// The "T" value of a new note: the author, then the computer name in parentheses when AuthorPc is set.
std::wstring NoteAuthor();

// Re-opens added text (an index into App::added) in the editor.
void EditAddedText(int index);
// Why typed text is not put on the page: no installed face has glyphs for all of it.
const wchar_t* NoGlyphsRefusal();
// Commits the editor's typed text (not a note) as one undo step; false, with the page as it was and the user told,
// when no installed face has glyphs for the text.
bool CommitText(const TextEdit& te, const std::wstring& text, int turns);
// Invisible, searchable copies of laid-out lines in the document's added-text font, stretched to the lines'
// widths and added to the group; (x, y) is the text block's top-left corner.
void AddSearchText(int page, int group, const std::vector<LineInfo>& lines, double x, double y, double size,
                   int turns = 0);
