// The printer query, page ranges and the placement of pages on printed sheets.
#include "operations/print_job.h"
#include <winspool.h>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include "core/app.h"
#include "operations/operations.h"

namespace {
// Works out what goes where on paper, from driver settings to placed pages. LoadPrinter fills the
// job's devmode and paper lists and ends in ReadPaper, which measures the sheet for both
// orientations. ParsePages yields zero-based page numbers, BuildSheets groups the job's pages into
// sides, and SheetCells turns one side into cells in inches, using the geometry SheetOrient picks.
// ReadPaper sees only what is in devmode, so a newly chosen paper affects the geometry only after
// ApplyDevmode has run. Page sizes come from the current tab, g_tab.
DEVMODEW* Dm(std::vector<uint8_t>& bytes) { return reinterpret_cast<DEVMODEW*>(bytes.data()); }

// Decimal value of a digit (ASCII or Thai), -1 for any other character.
int DigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= 0x0E50 && c <= 0x0E59) return c - 0x0E50;
  return -1;
}

// Width and height in points of a page of the current tab, read without loading it.
void PageSizePt(int page, double& w, double& h) {
  w = 595;
  h = 842;
  PdfDoc& d = g_tab->pdf;
  // A loaded page answers directly; otherwise the document is asked by index. The values above
  // stay when neither source gives a size.
  if (page >= 0 && page < (int)d.pages.size() && d.pages[page]) {
    w = FPDF_GetPageWidth(d.pages[page]);
    h = FPDF_GetPageHeight(d.pages[page]);
  } else if (d.doc) {
    double pw = 0, ph = 0;
    if (FPDF_GetPageSizeByIndex(d.doc, page, &pw, &ph)) {
      w = pw;
      h = ph;
    }
  }
  // Place divides by both sizes, so neither may be zero.
  w = std::max(w, 1.0);
  h = std::max(h, 1.0);
}

// Centres a page in the slot x, y, w, h (inches) and appends it; a negative page adds no cell. The
// fit is the smaller of the two ratios: a 612 x 792 point page in a 4 x 6 inch slot gives
// min(0.471, 0.545), so the cell is 4 x 5.18 inches and starts 0.41 inch below the slot's top.
void Place(const PrintJob& job, int page, double x, double y, double w, double h, bool scaled,
           std::vector<PrintCell>& out) {
  if (page < 0) return;
  double pw, ph;
  PageSizePt(page, pw, ph);
  double fit = std::min(w * 72 / pw, h * 72 / ph), scale = fit;
  if (scaled) {
    if (job.scaleMode == 1) scale = 1.0;
    else if (job.scaleMode == 2) scale = std::min(fit, 1.0);
    else if (job.scaleMode != 0) scale = std::max(job.scalePct / 100.0, 0.05);
  }
  double cw = scale * pw / 72, ch = scale * ph / 72;
  // At actual size or a custom scale the page can exceed the slot; the offsets then turn negative
  // and it overhangs equally on both sides.
  out.push_back({page, x + (w - cw) / 2, y + (h - ch) / 2, cw, ch});
}
}  // namespace

// Everything from the previous printer is cleared first, so a failed query leaves an empty devmode
// and paper list, which the other functions accept.
void LoadPrinter(PrintJob& job) {
  job.paperIds.clear();
  job.paperNames.clear();
  job.devmode.clear();
  job.paperSel = -1;
  HANDLE printer = nullptr;
  if (OpenPrinterW(const_cast<wchar_t*>(job.printer.c_str()), &printer, nullptr)) {
    // With no mode flags the call returns the bytes needed, the driver's private tail included.
    LONG size = DocumentPropertiesW(nullptr, printer, const_cast<wchar_t*>(job.printer.c_str()), nullptr, nullptr, 0);
    if (size > 0) {
      job.devmode.assign((size_t)size, 0);
      if (DocumentPropertiesW(nullptr, printer, const_cast<wchar_t*>(job.printer.c_str()), Dm(job.devmode), nullptr,
                              DM_OUT_BUFFER) != IDOK)
        job.devmode.clear();
    }
    ClosePrinter(printer);
  }
  const DEVMODEW* dm = job.devmode.empty() ? nullptr : Dm(job.devmode);
  int n = DeviceCapabilitiesW(job.printer.c_str(), nullptr, DC_PAPERS, nullptr, dm);
  if (n >= 1 && n <= 1999) {
    std::vector<WORD> ids((size_t)n);
    std::vector<wchar_t> names((size_t)n * 64);
    // Ids and names are paired by index, so both calls must return the count the buffers were
    // sized for.
    if (DeviceCapabilitiesW(job.printer.c_str(), nullptr, DC_PAPERS, reinterpret_cast<wchar_t*>(ids.data()), dm) ==
            n &&
        DeviceCapabilitiesW(job.printer.c_str(), nullptr, DC_PAPERNAMES, names.data(), dm) == n) {
      for (int i = 0; i < n; ++i) {
        job.paperIds.push_back(ids[i]);
        const wchar_t* name = names.data() + (size_t)i * 64;
        // A name that fills all 64 characters has no terminator, hence the bounded length.
        job.paperNames.emplace_back(name, wcsnlen(name, 64));
        if (dm && (dm->dmFields & DM_PAPERSIZE) && (WORD)dm->dmPaperSize == ids[i]) job.paperSel = i;
      }
    }
  }
  ReadPaper(job);
}

// Measures on a copy of devmode, so the job's own orientation is untouched. If there is no devmode
// or the driver gives no usable metrics, the default size stands, with the whole sheet printable.
void ReadPaper(PrintJob& job) {
  for (int o = 0; o < 2; ++o) {
    std::array<double, 6> g = o == 0 ? std::array<double, 6>{8.27, 11.69, 0, 0, 8.27, 11.69}
                                     : std::array<double, 6>{11.69, 8.27, 0, 0, 11.69, 8.27};
    if (!job.devmode.empty()) {
      std::vector<uint8_t> copy = job.devmode;
      Dm(copy)->dmOrientation = o == 0 ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
      Dm(copy)->dmFields |= DM_ORIENTATION;
      HDC ic = CreateICW(L"WINSPOOL", job.printer.c_str(), nullptr, Dm(copy));
      if (ic) {
        int dx = GetDeviceCaps(ic, LOGPIXELSX), dy = GetDeviceCaps(ic, LOGPIXELSY);
        if (dx >= 1 && dy >= 1 && GetDeviceCaps(ic, PHYSICALWIDTH) >= 1) {
          // Device units over dots per inch give inches: 4960 units at 600 dpi is about 8.27.
          g = {(double)GetDeviceCaps(ic, PHYSICALWIDTH) / dx, (double)GetDeviceCaps(ic, PHYSICALHEIGHT) / dy,
               (double)GetDeviceCaps(ic, PHYSICALOFFSETX) / dx, (double)GetDeviceCaps(ic, PHYSICALOFFSETY) / dy,
               (double)GetDeviceCaps(ic, HORZRES) / dx,         (double)GetDeviceCaps(ic, VERTRES) / dy};
        }
        DeleteDC(ic);
      }
    }
    job.geom[o] = g;
  }
}

void ApplyDevmode(PrintJob& job) {
  // dmDuplex, just before dmYResolution, is the furthest field written here, so a shorter buffer
  // is left alone.
  if (job.devmode.size() < offsetof(DEVMODEW, dmYResolution)) return;
  DEVMODEW* dm = Dm(job.devmode);
  if (job.paperSel >= 0 && job.paperSel < (int)job.paperIds.size()) {
    dm->dmPaperSize = (short)job.paperIds[job.paperSel];
    // The length and width flags are dropped so that the paper id alone decides the size.
    dm->dmFields &= ~(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    dm->dmFields |= DM_PAPERSIZE;
  }
  if (job.layout == 2) dm->dmDuplex = DMDUP_HORIZONTAL;
  else dm->dmDuplex = job.duplex == 1 ? DMDUP_VERTICAL : job.duplex == 2 ? DMDUP_HORIZONTAL : DMDUP_SIMPLEX;
  dm->dmColor = job.gray ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
  // PrintOrder repeats the sides for each copy; a driver count above 1 would multiply them again.
  dm->dmCopies = 1;
  dm->dmFields |= DM_COPIES | DM_COLOR | DM_DUPLEX;
}

// Keeps the typed order and duplicates, and treats any other character as a separator. With count
// 6, "3-1, 5-" gives 0, 1, 2, 4, 5: a backward range is read upwards and an open one runs to the
// end.
std::vector<int> ParsePages(const std::wstring& text, int count) {
  std::vector<int> out;
  size_t i = 0, n = text.size();
  // Reads a digit run; numbers too long for 32 bits saturate.
  auto number = [&](size_t& p) {
    long long v = 0;
    for (; p < n && DigitValue(text[p]) >= 0; ++p) v = std::min(v * 10 + DigitValue(text[p]), 2147483647LL);
    return (int)v;
  };
  auto skipSpaces = [&](size_t p) {
    while (p < n && text[p] == L' ') ++p;
    return p;
  };
  for (;;) {
    while (i < n && DigitValue(text[i]) < 0) ++i;
    if (i >= n) break;
    int a = number(i), b = a;
    size_t p = skipSpaces(i);
    if (p < n && text[p] == L'-') {
      size_t q = skipSpaces(p + 1);
      if (q < n && DigitValue(text[q]) >= 0) {
        b = number(q);
      } else {
        // Taking the larger value keeps an open range that starts past the end empty; count alone
        // would select the last page.
        b = std::max(a, count);
      }
      i = q;
    }
    int first = std::max(1, std::min(a, b)), last = std::min(count, std::max(a, b));
    for (int k = first; k <= last && out.size() < 100000; ++k) out.push_back(k - 1);
  }
  return out;
}

void BuildSheets(PrintJob& job) {
  std::vector<int> list;
  for (int p : job.pages) {
    // Pages are zero-based, so an even p is an odd page number.
    if (job.subset == 1 && p % 2 != 0) continue;
    if (job.subset == 2 && p % 2 == 0) continue;
    list.push_back(p);
  }
  if (job.reverse) std::reverse(list.begin(), list.end());
  job.sheets.clear();
  if (job.layout == 0) {
    for (int p : list) job.sheets.push_back({p});
  } else if (job.layout == 1) {
    size_t per = (size_t)std::max(job.perSheet, 2);
    for (size_t k = 0; k < list.size(); k += per)
      job.sheets.emplace_back(list.begin() + k, list.begin() + std::min(list.size(), k + per));
  } else {
    while (list.size() % 4) list.push_back(-1);
    size_t n = list.size();
    // Fronts hold the later page on the left, backs on the right. Six pages are padded to eight
    // slots, giving the sides (blank, 1), (2, blank), (6, 3), (4, 5).
    for (size_t k = 0; k < n / 2; ++k) {
      if (k % 2 == 0) job.sheets.push_back({list[n - 1 - k], list[k]});
      else job.sheets.push_back({list[k], list[n - 1 - k]});
    }
  }
}

// Returns the index into geom: 0 portrait, 1 landscape. Unless the job forces one, the first real
// page on the side decides.
int SheetOrient(const PrintJob& job, const std::vector<int>& sheet) {
  if (job.orientation != 0) return job.orientation - 1;
  int page = -1;
  for (int p : sheet)
    if (p >= 0) {
      page = p;
      break;
    }
  double w = 1, h = 1.4;
  if (page >= 0) PageSizePt(page, w, h);
  if (job.layout == 0) return page >= 0 && w > h ? 1 : 0;
  if (job.layout == 2) return h >= w ? 1 : 0;
  bool turn = job.perSheet == 2 || job.perSheet == 6;
  // Grids of 2 and 6 lie across the page direction: two portrait pages give a landscape sheet,
  // four a portrait one.
  return (w > h) != turn ? 1 : 0;
}

std::vector<PrintCell> SheetCells(const PrintJob& job, int s) {
  std::vector<PrintCell> out;
  if (s < 0 || s >= (int)job.sheets.size()) return out;
  const std::vector<int>& sheet = job.sheets[s];
  int o = SheetOrient(job, sheet);
  const auto& g = job.geom[o];
  if (job.layout == 0) {
    if (!sheet.empty()) Place(job, sheet[0], g[kOffX], g[kOffY], g[kAreaW], g[kAreaH], true, out);
    return out;
  }
  // These values serve the booklet: two halves with no gap, meeting at the fold.
  int longCount = 2, shortCount = 1;
  double gap = 0;
  if (job.layout == 1) {
    gap = 0.12;
    switch (job.perSheet) {
      case 2: longCount = 2, shortCount = 1; break;
      case 4: longCount = 2, shortCount = 2; break;
      case 6: longCount = 3, shortCount = 2; break;
      case 9: longCount = 3, shortCount = 3; break;
      default: longCount = 4, shortCount = 4; break;
    }
  }
  int cols = o == 1 ? longCount : shortCount, rows = o == 1 ? shortCount : longCount;
  // Gaps lie only between cells: four per sheet on an 8.27 x 11.69 area gives cells of 4.075 x
  // 5.785 inches.
  double cw = (g[kAreaW] - (cols - 1) * gap) / cols, ch = (g[kAreaH] - (rows - 1) * gap) / rows;
  for (int i = 0; i < (int)sheet.size() && i < cols * rows; ++i) {
    int col = i % cols, row = i / cols;
    Place(job, sheet[i], g[kOffX] + col * (cw + gap), g[kOffY] + row * (ch + gap), cw, ch, false, out);
  }
  return out;
}

bool TwoSided(const PrintJob& job) { return job.layout == 2 || job.duplex != 0; }

int PaperCount(const PrintJob& job) {
  int n = (int)job.sheets.size();
  // An odd side count still uses a whole last sheet per copy: 5 sides, two-sided, 2 copies take 3
  // * 2 = 6 sheets.
  return (TwoSided(job) ? (n + 1) / 2 : n) * job.copies;
}
