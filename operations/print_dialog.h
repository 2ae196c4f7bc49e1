// The print dialog: printer, options, a live preview of each sheet side, and the print command.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "operations/print_job.h"

// Print, the whole Print command, is declared in operations/operations.h (the shell calls it).
LRESULT CALLBACK PrintProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Reads the dialog's controls into the job, rebuilds the sheets and refreshes labels and preview.
void PrintCollect(PrintJob& job);
void PrintFillPapers(PrintJob& job);
// The printer the dialog opens with: the first listed, then the default, then the last used
// when remembering it (each only when listed).
std::wstring ChoosePrinter(const std::vector<std::wstring>& printers, const std::wstring& def, bool prLast,
                           const std::wstring& last);
