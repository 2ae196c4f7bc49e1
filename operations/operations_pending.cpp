// Document operations the shell calls; filled in as each operation is built.
#include "operations/operations.h"

std::wstring g_printErr;

void LoadPrinter(PrintJob&) {}
bool RunPrint(PrintJob&, const wchar_t*) {
  g_printErr = L"printing is not available yet";
  return false;
}
void Print() {}
void ProtectDoc() {}
void CompressDoc() {}
void BmAdd() {}
void BmRename() {}
void BmDelete() {}
void TogglePrinter() {}
void PollSpool() {}
