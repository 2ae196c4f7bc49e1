// The virtual printer: installing or removing it, and taking over its print jobs.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>
#include "operations/printed_jobs.h"

// TogglePrinter and PollSpool are declared in operations/operations.h (the shell calls them).

// What the polls remember of the spool file, and what they took that the window has yet to show.
struct SpoolWatch {
  int64_t lastSize = -1;  // -1 no file
  FILETIME lastWrite{};
  bool settled = false;               // the unchanged file was refused, or taken without being deleted
  bool toldNotKept = false;           // the unchanged job could not be kept, and a message says so
  std::vector<RecordedJob> waiting;   // kept jobs to open
  std::vector<std::wstring> errors;   // messages to show
  SpoolRecord stored;                 // what the registry holds of the file's state
  // A new state of the file: size (-1 no file) and time of the last write.
  void SeeFile(int64_t size, FILETIME written);
};
// One poll of the given spool file. A complete job is recorded, copied into the printed-jobs folder under
// a name of its own and removed from the spool file; this happens at every poll, also while a box is up.
// With mayOpen, OpenTakenJobs follows; true when a job was opened.
bool PollSpoolFile(const std::wstring& file, SpoolWatch& watch, bool mayOpen = true);
// Shows the messages of the polls, then opens the kept jobs as new documents; each kept copy goes only
// once a tab holds the document, and when the open fails or is cancelled it stays and the message names
// it. A copy changed since it was kept (its size or time of last write) is the user's file: it stays
// where it is, unopened. Either way its record goes. True when a job was opened.
bool OpenTakenJobs(SpoolWatch& watch);
// Takes over, when this process begins to poll, what the VarnelDesk that polled before left: the state of
// the spool file, and every recorded job in the order they were taken. A kept copy as it was written, or
// with the bytes of the job the spool file still holds, waits to open (its job is removed from the spool
// file first, if still there); any other file under its name is left alone and its record goes. A copy
// still being written goes while the spool file holds its job, which is then taken again, and is kept
// only when the job has left the spool file and every byte of it reached the copy.
void ResumeLeftJobs(const std::wstring& file, SpoolWatch& watch);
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
