// Device output: every sheet side becomes one printer page of stretched page rasters.
#include "operations/print_output.h"
#include <algorithm>
#include <cstdlib>
#include "core/app.h"
#include "core/wait_cursor.h"
#include "operations/operations.h"

// Prints a job through GDI. RunPrint builds the sheets, opens the device context and document,
// then sends each entry of PrintOrder through PrintSide, which rasterises the placed pages with
// RenderForPrint and stretches them onto the device. A failing step leaves its name and error code
// here by way of PrintFail, and RunPrint empties the text at its start. The pages come from the
// current tab, and the job's devmode is modified along the way.
std::wstring g_printErr;
int(WINAPI* g_stretchBits)(HDC, int, int, int, int, int, int, int, int, const void*, const BITMAPINFO*, UINT,
                           DWORD) = StretchDIBits;

void PrintFail(const wchar_t* step) {
  // Read before the string work below, which could change the thread's last error.
  unsigned long code = GetLastError();
  g_printErr = std::wstring(step) + L" (" + std::to_wstring(code) + L")";
}

std::vector<uint8_t> RenderForPrint(int page, int width, int height, bool annots, bool gray, bool printing) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  unsigned long long bytes = (unsigned long long)width * (unsigned long long)height * 4;
  if (bytes > (unsigned long long)PTRDIFF_MAX / 2) return {};
  // Ask for the memory first, so that a raster too large for this process gives an empty result.
  void* room = std::malloc((size_t)bytes);
  if (!room) return {};
  std::free(room);
  std::vector<uint8_t> px((size_t)bytes, 0);
  // The bitmap draws straight into px, so px must not be resized or freed before
  // FPDFBitmap_Destroy.
  FPDF_BITMAP bmp = FPDFBitmap_CreateEx(width, height, FPDFBitmap_BGRx, px.data(), width * 4);
  if (!bmp) return {};
  FPDFBitmap_FillRect(bmp, 0, 0, width, height, 0xFFFFFFFF);
  PdfDoc& d = g_tab->pdf;
  if (page >= 0 && page < (int)d.pages.size()) {
    FPDF_PAGE p = d.PageForDrawing(page);
    if (p) {
      int flags = (annots ? FPDF_ANNOT : 0) | (printing ? FPDF_PRINTING : 0);
      FPDF_RenderPageBitmap(bmp, p, 0, 0, width, height, 0, flags);
      // Form fields are a separate pass and must follow the page, or it would cover them.
      if (annots && d.form) FPDF_FFLDraw(d.form, bmp, p, 0, 0, width, height, 0, flags);
    }
  }
  FPDFBitmap_Destroy(bmp);
  if (gray) {
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
      // Bytes run blue, green, red and the weights add up to 100, so v stays within a byte: pure
      // red gives 30 * 255 / 100 = 76.
      uint8_t v = (uint8_t)((11 * px[i] + 59 * px[i + 1] + 30 * px[i + 2]) / 100);
      px[i] = px[i + 1] = px[i + 2] = v;
    }
  }
  return px;
}

std::vector<int> PrintOrder(const PrintJob& job) {
  int n = (int)job.sheets.size();
  std::vector<int> sides;
  for (int s = 0; s < n; ++s) sides.push_back(s);
  // Two-sided copies end on a back: each copy starts on a fresh sheet of paper.
  int faces = 1;
  if (TwoSided(job)) {
    faces = 2;
    if (n % 2) sides.push_back(-1);
  }
  std::vector<int> order;
  if (job.collate) {
    for (int c = 0; c < job.copies; ++c) order.insert(order.end(), sides.begin(), sides.end());
  } else {
    // Without collation the unit repeated is a whole sheet of paper, not a side. Three sides,
    // two-sided, two copies give 0, 1, 0, 1, 2, -1, 2, -1; collated they give 0, 1, 2, -1 twice.
    for (size_t k = 0; k < sides.size(); k += faces)
      for (int c = 0; c < job.copies; ++c)
        order.insert(order.end(), sides.begin() + k, sides.begin() + std::min(sides.size(), k + faces));
  }
  return order;
}

SIZE RasterSize(double dpi, double w, double h, long long budget) {
  long long bw = std::max(1LL, (long long)(dpi * w)), bh = std::max(1LL, (long long)(dpi * h));
  // A 40 x 40 inch cell at 300 dpi starts at 12000 x 12000 and halves once to 6000 x 6000 for a
  // budget of 40 million. The budget must be at least 1, as neither side drops below one pixel.
  while (bw * bh > budget) {
    bw = std::max(1LL, bw / 2);
    bh = std::max(1LL, bh / 2);
  }
  return {(LONG)bw, (LONG)bh};
}

namespace {
// Sends one sheet side; false after a failed step, which is recorded.
bool PrintSide(HDC dc, PrintJob& job, int s) {
  // Side -1 has no cells, yet StartPage and EndPage still run and eject the blank face.
  if (StartPage(dc) < 1) {
    PrintFail(L"StartPage");
    return false;
  }
  int dx = GetDeviceCaps(dc, LOGPIXELSX), dy = GetDeviceCaps(dc, LOGPIXELSY);
  int ox = GetDeviceCaps(dc, PHYSICALOFFSETX), oy = GetDeviceCaps(dc, PHYSICALOFFSETY);
  SetStretchBltMode(dc, HALFTONE);
  // GDI requires the brush origin to be set again after switching to HALFTONE.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  for (const PrintCell& c : SheetCells(job, s)) {
    SIZE r = RasterSize(std::min(300, dx), c.w, c.h, kRasterBudget);
    std::vector<uint8_t> px = RenderForPrint(c.page, r.cx, r.cy, job.annots, job.gray, true);
    // Cells count from the paper's corner but the device origin is the printable area's: 0.25 inch
    // at 600 dpi with an offset of 100 becomes 150 - 100 = 50.
    RECT t{(LONG)(c.x * dx) - ox, (LONG)(c.y * dy) - oy, 0, 0};
    t.right = t.left + (LONG)(c.w * dx);
    t.bottom = t.top + (LONG)(c.h * dy);
    if (px.empty()) {
      // An empty raster may leave no error code, so one is set for PrintFail to pick up.
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      PrintFail(L"StretchDIBits");
      return false;
    }
    BITMAPINFO bi{};
    // The negative height marks the rows as running top to bottom, as the renderer writes them.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), r.cx, -r.cy, 1, 32, BI_RGB};
    if (g_stretchBits(dc, t.left, t.top, t.right - t.left, t.bottom - t.top, 0, 0, r.cx, r.cy, px.data(), &bi,
                      DIB_RGB_COLORS, SRCCOPY) < 1) {
      PrintFail(L"StretchDIBits");
      return false;
    }
    if (job.border) FrameRect(dc, &t, (HBRUSH)GetStockObject(BLACK_BRUSH));
  }
  if (EndPage(dc) < 1) {
    PrintFail(L"EndPage");
    return false;
  }
  return true;
}
}  // namespace

bool RunPrint(PrintJob& job, const wchar_t* output) {
  g_printErr.clear();
  BuildSheets(job);
  if (job.sheets.empty() || job.printer.empty()) {
    PrintFail(L"no pages or printer");
    return false;
  }
  WaitCursor wait;
  DEVMODEW* dm = nullptr;
  if (!job.devmode.empty()) {
    ApplyDevmode(job);
    // dm points into job.devmode, which must not be resized until printing ends.
    dm = reinterpret_cast<DEVMODEW*>(job.devmode.data());
  }
  HDC dc = CreateDCW(L"WINSPOOL", job.printer.c_str(), nullptr, dm);
  if (!dc) {
    PrintFail(L"CreateDC");
    return false;
  }
  DOCINFOW di{};
  di.cbSize = sizeof(di);
  di.lpszDocName = g_tab->title.c_str();
  di.lpszOutput = output;
  bool started = StartDocW(dc, &di) >= 1;
  if (!started) PrintFail(L"StartDoc");
  std::vector<int> order = PrintOrder(job);
  bool ok = started;
  if (!started) AbortDoc(dc);
  for (size_t k = 0; ok && k < order.size(); ++k) {
    int s = order[k];
    if (dm) {
      // A blank side that pads a copy keeps the turn of the copy's last side.
      int o = SheetOrient(job, job.sheets[s >= 0 ? s : job.sheets.size() - 1]);
      dm->dmOrientation = o == 1 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
      dm->dmFields |= DM_ORIENTATION;
      // The orientation may change from side to side; ResetDC has to come between pages, so it
      // runs before PrintSide calls StartPage.
      ResetDCW(dc, dm);
    }
    if (!PrintSide(dc, job, s)) {
      AbortDoc(dc);
      ok = false;
    }
  }
  if (ok) {
    if (EndDoc(dc) > 0) {
      ok = true;
    } else {
      PrintFail(L"EndDoc");
      ok = false;
    }
  }
  DeleteDC(dc);
  return ok;
}
