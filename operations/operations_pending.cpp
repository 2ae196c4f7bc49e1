// Document operations the shell calls; filled in as each operation is built.
#include "operations/operations.h"

std::wstring g_printErr;

void SetOrganize(bool) {}
std::array<int, 7> OrgLayout() { return {}; }
int OrgHit(POINT) { return -1; }
void OrgDown(POINT) {}
std::vector<int> OrgSelected() { return {}; }
void OrgMoveTo(int) {}
void RotatePages(int, int) {}
void DeletePage(int) {}
void ExtractPage(int) {}
void InsertFiles(int) {}
void MovePage(int, int) {}
bool SavePagesAs(const std::vector<int>&, const std::wstring&) { return false; }
bool MergeDialog(std::vector<std::wstring>&) { return false; }
void BuildFromFiles(const std::vector<std::wstring>&, bool, const std::wstring&) {}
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
void PdfToJpg() {}
void PdfToText() {}
void PdfToWord() {}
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
