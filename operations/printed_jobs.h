// What the spool pickup keeps in the registry so that a VarnelDesk ending at any moment loses no print
// job: the jobs taken out of the spool file and not yet shown, and what was last done with the spool file.
// Only the one VarnelDesk that polls the spool writes here.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

// A job taken out of the spool file into a kept copy, recorded before the copy is made and forgotten once
// a tab holds the document or a message has named the copy.
struct JobRecord {
  int64_t size = 0;        // bytes of the job
  FILETIME spoolWrite{};   // the spool file's time of last write when the job was taken
  FILETIME taken{};        // when it was taken; the records are handed on in this order
  FILETIME copyWrite{};    // the kept copy's time of last write once it is whole; zero until then
};
struct RecordedJob {
  std::wstring kept;  // the kept copy's path; while it is written, this path + ".part"
  JobRecord job;
};

bool RecordJob(const std::wstring& kept, const JobRecord& job);
void ForgetJob(const std::wstring& kept);
// Every recorded job, in the order they were taken.
std::vector<RecordedJob> RecordedJobs();

// What was done with one state of the spool file: size and time of last write, and the flags of SpoolWatch.
struct SpoolRecord {
  int64_t size = -1;
  FILETIME written{};
  uint32_t flags = 0;  // 0: nothing to remember
  bool operator==(const SpoolRecord& o) const {
    return size == o.size && CompareFileTime(&written, &o.written) == 0 && flags == o.flags;
  }
};
// Writes the record of the spool file at the path, or removes it when its flags are 0.
void StoreSpoolRecord(const std::wstring& spoolFile, const SpoolRecord& record);
// The stored record of the spool file; flags 0 when there is none.
SpoolRecord StoredSpoolRecord(const std::wstring& spoolFile);

// The registry key under the current user that holds the records: one per computer, as the ids of its
// files and the poll are; replaceable for tests.
extern std::wstring (*g_printedJobsKey)();
