// Conversions through Microsoft Office, run by an embedded PowerShell script in a hidden process.
// PdfToWord is declared in operations/operations.h.
#pragma once
#include <string>

// Resource id of the Office script (RCDATA of the program).
constexpr int kOfficeScriptId = 301;

// The Office script as embedded in the program; empty when the resource is missing.
std::string OfficeScript();
// Writes the text to a new temporary ".ps1" file; the path, or empty unless every byte was written.
std::wstring WriteScript(const char* text);
// Runs the Office script with a mode ("topdf", "pdf2word") and two paths; true when it ended
// with exit code 0 and the output exists.
bool OfficeRun(const std::wstring& mode, const std::wstring& in, const std::wstring& out);
// Converts the current document to a Word document at `out`; an existing file there is
// replaced only by a successful conversion, and a file a tab holds is refused. Shows the result.
bool PdfToWordFile(const std::wstring& out);
