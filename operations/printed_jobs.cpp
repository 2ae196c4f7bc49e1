// The registry records of the spool pickup: one binary value per taken job under "Jobs", named by its kept
// copy, and one per spool file under "Spool".
#include "operations/printed_jobs.h"
#include <algorithm>
#include <cstring>

namespace {

// Keeps the pickup's records as fixed-size binary values in the current user's registry, under two
// subkeys of the key that g_printedJobsKey returns. The default key ends in the computer name, so
// each machine has its own set. Writers pack numbers and times with Ticks and Put64 at fixed
// offsets, and readers reverse this with Get64 and Time, so both sides must change together.
std::wstring DefaultKey() {
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  GetComputerNameW(computer, &size);
  return std::wstring(L"Software\\VarnelDesk\\PrintedJobs\\") + computer;
}

std::wstring JobsKey() { return g_printedJobsKey() + L"\\Jobs"; }
std::wstring SpoolKey() { return g_printedJobsKey() + L"\\Spool"; }

// The packed forms of the records, as stored; a job record of the shorter form has no copy time.
const DWORD kJobBytes = 32, kJobBytesWithoutCopy = 24, kSpoolBytes = 20;

// Joins the two halves into one integer, which can be stored and compared directly.
uint64_t Ticks(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }
FILETIME Time(uint64_t ticks) { return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

void Put64(BYTE* at, uint64_t v) { memcpy(at, &v, 8); }
uint64_t Get64(const BYTE* at) {
  uint64_t v;
  memcpy(&v, at, 8);
  return v;
}

}  // namespace

// Called anew for every access, so a replacement takes effect at once; it must not be null.
std::wstring (*g_printedJobsKey)() = DefaultKey;

// Layout: size at 0, spoolWrite at 8, taken at 16, copyWrite at 24. An existing value of the same
// name is overwritten.
bool RecordJob(const std::wstring& kept, const JobRecord& job) {
  BYTE data[kJobBytes];
  Put64(data, static_cast<uint64_t>(job.size));
  Put64(data + 8, Ticks(job.spoolWrite));
  Put64(data + 16, Ticks(job.taken));
  Put64(data + 24, Ticks(job.copyWrite));
  return RegSetKeyValueW(HKEY_CURRENT_USER, JobsKey().c_str(), kept.c_str(), REG_BINARY, data, kJobBytes) ==
         ERROR_SUCCESS;
}

void ForgetJob(const std::wstring& kept) {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, JobsKey().c_str(), kept.c_str());
}

std::vector<RecordedJob> RecordedJobs() {
  std::vector<RecordedJob> jobs;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, JobsKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return jobs;
  // Registry value names have at most 16383 characters, so any name fits with its terminator.
  std::vector<wchar_t> name(16384);
  std::vector<std::wstring> unreadable;
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size()), type = 0, size = kJobBytes;
    BYTE data[kJobBytes];
    LONG rc = RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, data, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;
    std::wstring kept(name.data(), nameSize);
    if (type != REG_BINARY || (size != kJobBytes && size != kJobBytesWithoutCopy) || kept.empty()) {
      // Deletion waits until the enumeration is over, because removing a value now would shift the
      // indexes still to be read.
      unreadable.push_back(kept);
      continue;
    }
    // The 24-byte form ends before this field, so its copy time reads as zero.
    uint64_t copyWrite = size == kJobBytes ? Get64(data + 24) : 0;
    jobs.push_back({kept, {static_cast<int64_t>(Get64(data)), Time(Get64(data + 8)), Time(Get64(data + 16)),
                           Time(copyWrite)}});
  }
  RegCloseKey(key);
  for (const std::wstring& kept : unreadable) ForgetJob(kept);
  // Oldest taken first; jobs with equal times keep their enumeration order.
  std::stable_sort(jobs.begin(), jobs.end(), [](const RecordedJob& a, const RecordedJob& b) {
    return Ticks(a.job.taken) < Ticks(b.job.taken);
  });
  return jobs;
}

void StoreSpoolRecord(const std::wstring& spoolFile, const SpoolRecord& record) {
  // Zero flags mean there is nothing to remember, so the value is removed rather than stored.
  if (!record.flags) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, SpoolKey().c_str(), spoolFile.c_str());
    return;
  }
  BYTE data[kSpoolBytes];
  Put64(data, static_cast<uint64_t>(record.size));
  Put64(data + 8, Ticks(record.written));
  memcpy(data + 16, &record.flags, 4);
  RegSetKeyValueW(HKEY_CURRENT_USER, SpoolKey().c_str(), spoolFile.c_str(), REG_BINARY, data, kSpoolBytes);
}

SpoolRecord StoredSpoolRecord(const std::wstring& spoolFile) {
  SpoolRecord record;
  BYTE data[kSpoolBytes];
  DWORD type = 0, size = kSpoolBytes;
  // A missing value, another type or a size other than 20 bytes yields the default record.
  if (RegGetValueW(HKEY_CURRENT_USER, SpoolKey().c_str(), spoolFile.c_str(), RRF_RT_REG_BINARY, &type, data,
                   &size) != ERROR_SUCCESS ||
      size != kSpoolBytes)
    return record;
  record.size = static_cast<int64_t>(Get64(data));
  record.written = Time(Get64(data + 8));
  memcpy(&record.flags, data + 16, 4);
  return record;
}
