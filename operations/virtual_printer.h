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
// One poll of the given spool file; true when a job was taken and opened.
bool PollSpoolFile(const std::wstring& file, SpoolWatch& watch);
// The PowerShell parameters that run the printer script with the action inside it.
std::wstring PrinterScriptParams(const std::wstring& action);
// Whether an open file belongs to this user; replaceable for tests where the file system keeps no owner.
extern bool (*g_spoolOwnedByUser)(HANDLE file);
// The Windows major version, 0 when unknown; replaceable for tests.
extern DWORD (*g_windowsMajor)();
