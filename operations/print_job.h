// A print run: the job record, the printer query, page ranges and the layout of pages on sheets.
#pragma once
#include <windows.h>
#include <array>
#include <string>
#include <vector>

// One print run, filled by the print dialog or by the --print run.
struct PrintJob {
  HWND dlg = nullptr;
  HWND hPrinterBox = nullptr, hCopies = nullptr, hCollate = nullptr, hGray = nullptr, hPaperBox = nullptr,
       hDuplexBox = nullptr, hAllPages = nullptr, hCurPage = nullptr, hRangeOpt = nullptr, hRange = nullptr,
       hSubsetBox = nullptr, hReverse = nullptr, hLayoutBox = nullptr, hScaleBox = nullptr, hPct = nullptr,
       hPerSheetBox = nullptr, hBorder = nullptr, hOrientBox = nullptr, hContentBox = nullptr,
       hSheetInfo = nullptr, hSideInfo = nullptr;
  std::vector<std::wstring> printers;
  std::wstring printer;
  std::vector<uint8_t> devmode;  // DEVMODEW with the driver's private tail
  // Inches, [0] portrait and [1] landscape sheet: paperW, paperH, offX, offY, areaW, areaH.
  std::array<std::array<double, 6>, 2> geom{{{8.27, 11.69, 0, 0, 8.27, 11.69}, {8.27, 11.69, 0, 0, 8.27, 11.69}}};
  std::vector<WORD> paperIds;
  std::vector<std::wstring> paperNames;
  int paperSel = -1;
  std::vector<int> pages;
  std::vector<std::vector<int>> sheets;  // sides of paper; -1 is an empty slot
  int previewSheet = 0;
  int copies = 1;
  int orientation = 0;  // 0 per sheet, 1 portrait, 2 landscape
  int scaleMode = 0;    // 0 fit, 1 actual size, 2 shrink oversized, 3 custom
  int scalePct = 100;
  int subset = 0;       // 0 all, 1 odd page numbers, 2 even page numbers
  int layout = 0;       // 0 one page per sheet, 1 several, 2 booklet
  int perSheet = 4;
  int duplex = 0;       // 0 one side, 1 long edge, 2 short edge
  bool collate = true;
  bool gray = false;
  bool annots = true;
  bool border = false;
  bool reverse = false;
  bool done = false;
  bool accepted = false;
  RECT previewRect{};
  HBITMAP previewBmp = nullptr;
  int previewW = 0, previewH = 0;
  bool previewValid = false;
};

// One page placed on a sheet; inches from the paper's physical top-left corner.
struct PrintCell {
  int page;
  double x, y, w, h;
};

// Index of each geometry value in a PrintJob::geom block.
enum { kPaperW, kPaperH, kOffX, kOffY, kAreaW, kAreaH };

// LoadPrinter is declared in operations/operations.h (the shell calls it).
void ReadPaper(PrintJob& job);
void ApplyDevmode(PrintJob& job);
std::vector<int> ParsePages(const std::wstring& text, int count);
void BuildSheets(PrintJob& job);
int SheetOrient(const PrintJob& job, const std::vector<int>& sheet);
std::vector<PrintCell> SheetCells(const PrintJob& job, int s);
// True when the sides print on both faces of the paper (booklet or a two-sided mode).
bool TwoSided(const PrintJob& job);
// Sheets of paper the job takes, copies included.
int PaperCount(const PrintJob& job);
