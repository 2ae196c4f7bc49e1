// The virtual printer: installing or removing it, and taking over its print jobs.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

// TogglePrinter and PollSpool are declared in operations/operations.h (the shell calls them).

// What one poll remembers of the spool file.
struct SpoolWatch {
  int64_t lastSize = -1;  // -1 no file
  FILETIME lastWrite{};
  bool rejected = false;  // the unchanged file was read and refused
};
// One poll of the given spool file; true when a job was taken and opened. A job taken is first copied
// into the printed-jobs folder under a name of its own, and that copy goes only once a tab holds the
// document; when the open fails or is cancelled the copy stays and the message names it.
bool PollSpoolFile(const std::wstring& file, SpoolWatch& watch);
// The PowerShell parameters that run the printer script with the action inside it.
std::wstring PrinterScriptParams(const std::wstring& action);
// Whether an open file belongs to this user; replaceable for tests where the file system keeps no owner.
extern bool (*g_spoolOwnedByUser)(HANDLE file);
// The Windows major version, 0 when unknown; replaceable for tests.
extern DWORD (*g_windowsMajor)();
// The folder that keeps the printed jobs: the user's Documents folder; replaceable for tests.
extern std::wstring (*g_printedJobsFolder)();
// How the pickup opens a kept job, OpenPath; tests replace it to look at the disk while the open runs.
extern bool (*g_spoolOpen)(const std::wstring& path, bool asNew, const std::wstring& title);
