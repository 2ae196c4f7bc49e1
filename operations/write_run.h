// What a run that writes one file a step behind a progress box (Split, JPEG export) did, and the words
// that say it when it did not write everything.
#pragma once
#include <string>

struct WriteRun {
  int written = 0;       // files written whole
  int total = 0;         // files the run set out to write
  bool stopped = false;  // Cancel, or the box was stopped from outside, before the last file
  std::wstring refused;  // nothing was written: a tab holds one of the files (HeldFileRefusal)
  std::wstring failed;   // the file the run stopped at, and why (WriteFailureText)
  // Every file the run set out to write was written.
  bool Whole() const { return refused.empty() && failed.empty() && !stopped && written == total; }
};

// The result of a run that is not whole: the refusal; else the failure, when there is one, and on a line
// of its own `stoppedLead` followed by "<written> of <total> file(s)".
std::wstring UnfinishedText(const WriteRun& run, const wchar_t* stoppedLead);
