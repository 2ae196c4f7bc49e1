// Sending a laid-out print job to a printer, and the page rasteriser shared with the preview.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>
#include "operations/print_job.h"

// g_printErr and RunPrint are declared in operations/operations.h (the shell calls them).

// Largest raster, in pixels, that one placed page may take; halved until it fits.
inline constexpr long long kRasterBudget = sizeof(void*) == 4 ? 16000000LL : 40000000LL;
// The StretchDIBits used for device output (replaceable for tests).
extern int(WINAPI* g_stretchBits)(HDC, int, int, int, int, int, int, int, int, const void*, const BITMAPINFO*, UINT,
                                  DWORD);

// Page of the current tab as BGRx rows on white; white for a page outside the document,
// empty when the memory cannot be had.
std::vector<uint8_t> RenderForPrint(int page, int width, int height, bool annots, bool gray, bool printing);
// Records a failed step with the thread's last error.
void PrintFail(const wchar_t* step);
// The sides to send, copies and collation applied; -1 is a blank side that pads a two-sided copy.
std::vector<int> PrintOrder(const PrintJob& job);
// Raster size of a cell of w x h inches at dpi dots per inch, halved while above budget pixels.
SIZE RasterSize(double dpi, double w, double h, long long budget);
