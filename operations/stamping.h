// Page numbers, header and footer, and watermark: text stamped onto pages as glyph outlines.
#pragma once
#include <array>
#include <string>
#include "operations/crop.h"

// A page-space matrix a, b, c, d, e, f.
using Matrix6 = std::array<double, 6>;

// The typed font size as points, 5 .. 72 ("abc" 5, "100" 72, "12.5pt" 12.5).
double StampSize(const std::wstring& text);
// The typed margin in millimetres as points, never negative.
double StampMargin(const std::wstring& text);
// A header or footer text with <page>, <pages>, <date> and <file> replaced, in that order.
std::wstring ExpandSlot(const std::wstring& text, int page, int pages, const std::wstring& date,
                        const std::wstring& file);
// Lower-left corner (x, y) on the displayed page of slot k (0..2 header, 3..5 footer; left, centre,
// right) for a text box of w x h on a displayed page of W x H with margin m.
void SlotCorner(int k, double W, double H, double w, double h, double m, double& x, double& y);
// The matrix that puts a box with its lower-left corner at the origin at the displayed position (x, y)
// of a page with the visible box and /Rotate quarter turns, upright as the page is displayed.
Matrix6 SlotMatrix(int rotation, const PageBox& box, double x, double y);
// The matrix that scales a tw x th text box (lower-left at the origin) to at most 80 % of the page
// width, turns it 45 degrees and centres it on a W x H page.
Matrix6 WatermarkMatrix(double W, double H, double tw, double th);

// The header and footer dialog's values, exactly as typed; kept for the life of the process, all tabs.
struct HeaderFooterValues {
  std::wstring hl, hc, hr, fl, fc = L"<page> / <pages>", fr;
  std::wstring size = L"10", margin = L"10";
  int scope = 0;  // 0 all pages, 1 all but the first, 2 the current page
};
HeaderFooterValues& HeaderFooterMemory();

// AddPageNumbers, AddHeaderFooter and AddWatermark are declared in operations/operations.h.
