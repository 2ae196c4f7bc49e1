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
// What a split run did, in the interface language: "Split into N file(s)" when every part was written;
// else the refusal, or the failure naming the file and the reason, and where the run stopped ("M of N").
std::wstring SplitResultText(const WriteRun& run);
// Writes the parts into the folder as the Split command does and says how it went (SplitResultText): a
// toast when every part was written or Cancel stopped the run, an error when it was refused or a part failed.
void SplitInto(const std::vector<SplitPart>& plan, const std::wstring& folder);
