// Editing existing page text: grouping lines into a paragraph, joining their text, opening it in the editor.
#pragma once
#include <string>
#include <vector>
#include "core/app_types.h"

// The text of a box: its objects' texts in the order they run (left to right for text turned by no quarter turns),
// line ends as spaces.
std::wstring BoxText(int page, const ObjBox& box, int turns = 0);
// The lines of the paragraph of a text box among the page's boxes, top line first, at most 80; a line with another
// line of text between it and the paragraph is not taken.
std::vector<ObjBox> ParagraphOf(const ObjBox& box, const std::vector<ObjBox>& boxes);
// Lines joined with one space, Thai to Thai without one.
std::wstring JoinLines(const std::vector<std::wstring>& lines);
// 3 (justify) for three or more lines whose lines but the last end at the right edge, else 0 (left).
int ParagraphAlign(const std::vector<ObjBox>& lines, float unionL, float unionR);
// Why a line cannot be replaced in its own direction: drawn mirrored; slanted or turned off a right angle.
const wchar_t* MirroredRefusal();
const wchar_t* SlantedRefusal();
// Opens the existing text of a box (its paragraph) in the text editor, set as it runs on the page (its quarter
// turn); a line drawn mirrored or slanted is refused with the reason.
void EditExistingText(int page, const ObjBox& box);
