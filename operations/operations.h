// Document operations and printing that the shell calls.
#pragma once
#include <windows.h>
#include <array>
#include <string>
#include <vector>

struct PrintJob {
  std::wstring printer;
  int copies = 1;
  int orientation = 0;   // 0 automatic
  int scaling = 0;       // 0 fit to paper
  int percent = 100;
  int subset = 0;        // 0 all, 1 odd
  int layout = 0;        // 0 one page per sheet, 1 several, 2 booklet
  int perSheet = 4;
  int duplex = 0;
  bool collate = true;
  bool gray = false;
  bool annots = true;
  bool frames = false;
  bool reverse = false;
  // Paper geometry (inches) for portrait [0] and landscape [1]: width, height, offset x, y, printable w, h.
  std::array<std::array<double, 6>, 2> paper{};
  int paperIndex = -1;
  std::vector<int> pages;
};

struct SplitPart {
  std::wstring name;
  std::vector<int> pages;
};

extern std::wstring g_printErr;

void SetOrganize(bool on);
struct OrgGrid;  // operations/organize.h
OrgGrid OrgLayout();
int OrgHit(POINT pt);
void OrgDown(POINT pt);
std::vector<int> OrgSelected();
void OrgMoveTo(int index);
void RotatePages(int first, int last);
void DeletePage(int page);
void ExtractPage(int page);
void InsertFiles(int page);
void MovePage(int page, int step);
bool SavePagesAs(const std::vector<int>& pages, const std::wstring& path);
bool MergeDialog(std::vector<std::wstring>& files);
void BuildFromFiles(const std::vector<std::wstring>& files, bool keepOrder, const std::wstring& title);
std::vector<SplitPart> SplitPlan(int mode, const std::wstring& ranges, std::wstring& error);
int WriteParts(const std::vector<SplitPart>& parts, const std::wstring& folder);
void LoadPrinter(PrintJob& job);
bool RunPrint(PrintJob& job, const wchar_t* output);
void Print();
void SplitDoc();
void PdfToJpg();
bool PdfToText();
void PdfToWord();
void AddPageNumbers();
void AddWatermark();
void CropPages();
void AddHeaderFooter();
void ProtectDoc();
void CompressDoc();
void CompareDocs();
void BmAdd();
void BmRename();
void BmDelete();
void ShowSignatures();
void ShowProperties();
void TogglePrinter();
void PollSpool();
int EncoderClsid(const wchar_t* mime, CLSID* clsid);
