// Splitting the current document into several files: planning, safe names, writing, the dialog.
#pragma once
#include <string>
#include <vector>
#include "operations/operations.h"

// The parts of the current tab's document for a mode (0 every N pages, 1 page ranges, 3 the ranges into
// one file, any other top-level bookmarks) and its text; empty with err set when the plan fails.
std::vector<SplitPart> SplitPlan(int mode, const std::wstring& arg, std::wstring& err);
// Writes each part as folder\<safe unique name>.pdf; the number of files written.
int WriteParts(const std::vector<SplitPart>& parts, const std::wstring& folder);
// A file name made of the text: no control or reserved characters, at most 100 units, no trailing
// dots or blanks, never empty.
std::wstring SafeName(const std::wstring& name);
// The Split PDF command.
void SplitDoc();
