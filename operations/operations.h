// Document operations and printing that the shell calls.
#pragma once
#include <windows.h>
#include <array>
#include <string>
#include <vector>
#include "operations/print_job.h"

struct SplitPart {
  std::wstring name;
  std::vector<int> pages;
};

extern std::wstring g_printErr;

void SetOrganize(bool on);
#include "operations/organize.h"  // OrgGrid, OrgLayout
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
