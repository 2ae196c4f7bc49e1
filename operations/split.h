// Splitting the current document into several files: planning, safe names, writing, the dialog.
#pragma once
#include <string>
#include <vector>
#include "operations/operations.h"

// SplitPart, SplitPlan, WriteParts and SplitDoc are declared in operations/operations.h (the shell calls them).

// A file name made of the text: no control or reserved characters, at most 100 units, no trailing
// dots or blanks, never empty.
std::wstring SafeName(const std::wstring& name);
// The files WriteParts writes the parts to: folder\<SafeName>.pdf, made unique within the call regardless of
// letter case by " (2)", " (3)", ...
std::vector<std::wstring> PartPaths(const std::vector<SplitPart>& parts, const std::wstring& folder);
// Writes the parts into the folder as the Split command does and says how it went: how many files were
// written, that Cancel stopped the run, or that a tab holds one of the part files (then nothing is written).
void SplitInto(const std::vector<SplitPart>& plan, const std::wstring& folder);
