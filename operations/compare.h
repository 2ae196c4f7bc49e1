// Comparing the current document with another PDF by their look, page by page.
#pragma once
#include <cstdint>
#include <vector>

struct PdfDoc;

// Resolution of the comparison and its cells.
constexpr double kCompareScale = 110.0 / 72;
constexpr int kCell = 6;
constexpr int kGrayTolerance = 56;           // a pixel pair differs by more than this
constexpr long long kMaxComparePixels = 12000000;

// Sets to 1 each cell ((W + 5) / 6 x (H + 5) / 6, row by row) holding a pixel pair of the two W x H gray
// buffers that differs by more than 56; true when any cell differs.
bool MarkCells(const uint8_t* a, const uint8_t* b, int W, int H, std::vector<uint8_t>& cells);
// Paints one side of the report canvas ((2W + 78) x (H + 70), 3 bytes per pixel) at x0, 44: the frame, the
// page's gray with differing cells tinted red, or light gray for a missing page.
void DrawSide(std::vector<uint8_t>& canvas, int W, int H, int x0, const uint8_t* gray, bool hasPage,
              const std::vector<uint8_t>& cells);
// Renders page i of doc (w x h points) at 110 dpi in gray into the top-left corner of a W x H buffer;
// false, the buffer untouched, when the page's picture exceeds the pixel budget or the memory there is.
bool RenderGray(PdfDoc& doc, int i, double w, double h, uint8_t* target, int W, int H);
// The m_GetBlock reader of an FPDF_FILEACCESS whose m_Param is a std::vector<uint8_t>.
int MemFileRead(void* param, unsigned long position, unsigned char* buf, unsigned long size);

// Counts the pages RenderGray draws (tests read it to see which pairs were drawn).
extern int g_compareRenders;
// Called before each page pair with the pairs done and their count; returning false cancels the run as
// the progress box's Cancel does (tests).
extern bool (*g_compareStep)(int done, int total);

// CompareDocs, the Compare with another file command, is declared in operations/operations.h.
