// Document operations the shell calls; filled in as each operation is built.
#include "operations/operations.h"

std::vector<SplitPart> SplitPlan(int, const std::wstring&, std::wstring& error) {
  error = L"splitting is not available yet";
  return {};
}
int WriteParts(const std::vector<SplitPart>&, const std::wstring&) { return 0; }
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
