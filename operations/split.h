// Splitting the current document into several files: planning, safe names, writing, the dialog.
#pragma once
#include <string>

// SplitPart, SplitPlan, WriteParts and SplitDoc are declared in operations/operations.h (the shell calls them).

// A file name made of the text: no control or reserved characters, at most 100 units, no trailing
// dots or blanks, never empty.
std::wstring SafeName(const std::wstring& name);
