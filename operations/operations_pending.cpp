// Document operations the shell calls; filled in as each operation is built.
#include "operations/operations.h"

std::wstring g_printErr;

std::vector<SplitPart> SplitPlan(int, const std::wstring&, std::wstring& error) {
  error = L"splitting is not available yet";
  return {};
}
int WriteParts(const std::vector<SplitPart>&, const std::wstring&) { return 0; }
void LoadPrinter(PrintJob&) {}
bool RunPrint(PrintJob&, const wchar_t*) {
  g_printErr = L"printing is not available yet";
  return false;
}
void Print() {}
void SplitDoc() {}
void AddPageNumbers() {}
void AddWatermark() {}
void CropPages() {}
void AddHeaderFooter() {}
void ProtectDoc() {}
void CompressDoc() {}
void CompareDocs() {}
void BmAdd() {}
void BmRename() {}
void BmDelete() {}
void ShowSignatures() {}
void ShowProperties() {}
void TogglePrinter() {}
void PollSpool() {}
