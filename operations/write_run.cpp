/*
 * Puts into words how an incomplete run ended; a refusal is returned alone, since then no file was
 * written.
 */
#include "operations/write_run.h"
#include "ui/translations.h"

std::wstring UnfinishedText(const WriteRun& run, const wchar_t* stoppedLead) {
  if (!run.refused.empty()) return run.refused;
  std::wstring text = run.failed.empty() ? std::wstring() : run.failed + L"\n";
  return text + stoppedLead + std::to_wstring(run.written) + T(L" จาก ") + std::to_wstring(run.total) + T(L" ไฟล์");
}
