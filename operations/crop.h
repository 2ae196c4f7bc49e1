// Cropping pages: margins in millimetres as the page is displayed, or back to the whole page.
#pragma once
#include <string>
#include <fpdfview.h>

// A page box in page space: left, bottom, right, top.
struct PageBox {
  float l = 0, b = 0, r = 0, t = 0;
};

// A margin text in millimetres as points; text that is no number and negative values count as 0.
double MarginPt(const std::wstring& mm);
// The box left after cutting the margins of the displayed page (points) from box on a page of the given
// /Rotate quarter turns; false when less than 36 pt would remain across or down.
bool CutBox(const PageBox& box, int rotation, double top, double bottom, double left, double right, PageBox& out);
// The visible box of a loaded page: its crop box within its media box, either possibly inherited.
bool VisibleBox(FPDF_PAGE page, PageBox& box);
// Makes the page's whole media box (possibly inherited) its visible area; true when it reads back so.
// Otherwise the page keeps its visible area.
bool RestoreBox(FPDF_PAGE page);

// The crop dialog's values, exactly as typed; kept for the life of the process, shared by all tabs.
struct CropValues {
  std::wstring mt = L"0", mb = L"0", ml = L"0", mr = L"0";  // millimetres off the displayed top, bottom, left, right
  int scope = 0;  // 0 the current page, 1 all pages
  int reset = 0;  // restore the whole media box instead
};
CropValues& CropMemory();

// CropPages, the Crop pages command, is declared in operations/operations.h.
