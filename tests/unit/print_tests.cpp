// Print jobs: page ranges, sheets and placement, the order of sides, rasters and device output
// on the stand-in printers.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <algorithm>
#include <string>
#include "core/app.h"
#include "operations/operations.h"
#include "operations/print_job.h"
#include "operations/print_output.h"
#include "tests/unit/test_support.h"
#include "tests/unit/printer_env.h"

namespace {

// Points are 72 to the inch, so 595 x 842 is about 8.26 x 11.69 inches, an A4 page.
struct Size {
  double w, h;
};

// Puts a document of pages of the given sizes (points) into the current tab; red pages are filled red.
void UseDoc(const std::vector<Size>& sizes, bool red = false) {
  g_tab->pdf.Release();
  FPDF_DOCUMENT d = FPDF_CreateNewDocument();
  for (size_t i = 0; i < sizes.size(); ++i) {
    FPDF_PAGE p = FPDFPage_New(d, (int)i, sizes[i].w, sizes[i].h);
    if (red) {
      // The rectangle covers the whole page, so a sample taken anywhere inside it should be red.
      FPDF_PAGEOBJECT r = FPDFPageObj_CreateNewRect(0, 0, (float)sizes[i].w, (float)sizes[i].h);
      FPDFPageObj_SetFillColor(r, 255, 0, 0, 255);
      FPDFPath_SetDrawMode(r, FPDF_FILLMODE_ALTERNATE, 0);
      FPDFPage_InsertObject(p, r);
      FPDFPage_GenerateContent(p);
    }
    FPDF_ClosePage(p);
  }
  g_tab->pdf.Attach(d);
  g_tab->title = L"print test";
}

std::vector<Size> Portrait(int n) { return std::vector<Size>(n, Size{595, 842}); }
// Pages of 1 x 1.4 inches, printed at actual size: small rasters keep device output quick.
std::vector<Size> Small(int n) { return std::vector<Size>(n, Size{72, 100}); }

// Page lists hold indices from 0, so Range(3) is {0, 1, 2}, the whole of a 3-page document.
std::vector<int> Range(int n) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = i;
  return v;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search moves on by one character, so overlapping matches would count as well. The pattern
  // "%%Page: " used below cannot overlap itself, and its colon keeps "%%Pages:" from matching.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The string is built from the byte range, so zero bytes in the output do not cut it short.
std::string ReadText(const std::wstring& path) {
  auto b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}
}  // namespace

// Text counts pages from 1 and the result from 0, with order and repeats kept. An open or
// unreadable end runs to the last page, so "2-x" of 5 gives 1 to 4. Spans are cut to the document:
// "0-2" gives 0 and 1, and "4-9;2" gives 3, 4, 1. A single number outside the document adds
// nothing.
TEST(PrintPages, RangesFromText) {
  struct Case {
    const wchar_t* text;
    int count;
    std::vector<int> pages;
  } cases[] = {
      {L"1-3, 5", 10, {0, 1, 2, 4}},
      {L"3-1", 10, {0, 1, 2}},
      {L"8-", 10, {7, 8, 9}},
      {L"2-x", 5, {1, 2, 3, 4}},
      {L"1,1", 5, {0, 0}},
      {L"0", 5, {}},
      {L"12", 5, {}},
      {L"0-2", 5, {0, 1}},
      {L"1 - 3", 5, {0, 1, 2}},
      {L"1 3", 5, {0, 2}},
      {L"a-3", 5, {2}},            // a hyphen before a number only separates
      {L"4-9;2", 5, {3, 4, 1}},
      {L"", 5, {}},
      {L"pages", 5, {}},
      {L"๒-๓", 5, {1, 2}},         // Thai digits
      {L"99999999999", 5, {}},     // too long for 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePages(c.text, c.count), c.pages) << testing::PrintToString(c.text);
  auto big = ParsePages(L"1-200000, 3", 200000);
  // The list stops at 100000 entries, so the span is cut at index 99999 and the ", 3" after it
  // adds nothing.
  ASSERT_EQ(big.size(), 100000u);
  EXPECT_EQ(big.back(), 99999);
}

// An inner list is one printed side, and -1 is an empty place on it. Eight booklet pages pair as 7
// 0, 1 6, 5 2, 3 4. Five pages use the same pattern with indices 5, 6 and 7 turned into -1.
TEST(PrintSheets, BookletSubsetAndReverse) {
  struct Case {
    const char* name;
    // Layout 0 puts one page on a side, 1 puts perSheet pages and 2 makes a booklet; perSheet has
    // no effect on the results of 0 and 2. Subset 1 keeps odd page numbers and 2 even ones.
    int pages, layout, perSheet, subset;
    bool reverse;
    std::vector<std::vector<int>> sheets;
  } cases[] = {
      {"booklet of 5", 5, 2, 4, 0, false, {{-1, 0}, {1, -1}, {-1, 2}, {3, 4}}},
      {"booklet of 8", 8, 2, 4, 0, false, {{7, 0}, {1, 6}, {5, 2}, {3, 4}}},
      {"booklet of none", 0, 2, 4, 0, false, {}},
      {"odd of 5", 5, 0, 4, 1, false, {{0}, {2}, {4}}},
      {"odd of 5 reversed", 5, 0, 4, 1, true, {{4}, {2}, {0}}},
      {"even of 5", 5, 0, 4, 2, false, {{1}, {3}}},
      {"3 per sheet of 7", 7, 1, 3, 0, false, {{0, 1, 2}, {3, 4, 5}, {6}}},
  };
  for (const auto& c : cases) {
    PrintJob job;
    job.pages = Range(c.pages);
    job.layout = c.layout;
    job.perSheet = c.perSheet;
    job.subset = c.subset;
    job.reverse = c.reverse;
    BuildSheets(job);
    EXPECT_EQ(job.sheets, c.sheets) << c.name;
  }
}

TEST(PrintSheets, InitialJobAndA4WithoutSettings) {
  PrintJob job;
  // Inches: paper and printable area are the same size and both offsets are zero, so there are no
  // margins.
  const std::array<double, 6> a4{8.27, 11.69, 0, 0, 8.27, 11.69};
  EXPECT_EQ(job.geom[0], a4);
  // Until ReadPaper runs, the landscape entry is still upright. ReadPaper swaps its sides even
  // when there are no printer settings to read.
  EXPECT_EQ(job.geom[1], a4);
  EXPECT_EQ(job.copies, 1);
  EXPECT_EQ(job.scalePct, 100);
  EXPECT_EQ(job.perSheet, 4);
  EXPECT_EQ(job.paperSel, -1);
  EXPECT_TRUE(job.collate && job.annots);
  EXPECT_FALSE(job.gray || job.border || job.reverse || job.done || job.accepted || job.previewValid);
  ReadPaper(job);
  EXPECT_EQ(job.geom[0], a4);
  EXPECT_EQ(job.geom[1], (std::array<double, 6>{11.69, 8.27, 0, 0, 11.69, 8.27}));
}

TEST(PrintSheets, OrientationAndCells) {
  struct Case {
    const char* name;
    std::vector<Size> doc;
    int layout, perSheet, orientation, scaleMode;
    // The value is also the index into job.geom: 0 upright, 1 landscape.
    int orient;         // of sheet 0
    int cells, cols;    // placed cells, distinct x positions among them
  } cases[] = {
      {"2 per sheet, portrait pages", Portrait(2), 1, 2, 0, 0, 1, 2, 2},
      {"2 per sheet, landscape pages", {{842, 595}, {842, 595}}, 1, 2, 0, 0, 0, 2, 1},
      {"4 per sheet", Portrait(4), 1, 4, 0, 0, 0, 4, 2},
      {"6 per sheet", Portrait(6), 1, 6, 0, 0, 1, 6, 3},
      {"3 per sheet: 4 x 4", Portrait(3), 1, 3, 0, 0, 0, 3, 3},
      {"20 per sheet: 16 placed", Portrait(20), 1, 20, 0, 0, 0, 16, 4},
      {"one landscape page", {{842, 595}}, 0, 4, 0, 0, 1, 1, 1},
      {"landscape forced", Portrait(1), 0, 4, 2, 0, 1, 1, 1},
      {"booklet", Portrait(4), 2, 4, 0, 0, 1, 2, 2},
  };
  for (const auto& c : cases) {
    UseDoc(c.doc);
    PrintJob job;
    // Without this, geom[1] would still hold upright paper and landscape sheets would be laid out
    // to the wrong size.
    ReadPaper(job);
    job.pages = Range((int)c.doc.size());
    job.layout = c.layout;
    job.perSheet = c.perSheet;
    job.orientation = c.orientation;
    BuildSheets(job);
    ASSERT_FALSE(job.sheets.empty()) << c.name;
    // With orientation 0 the sheet follows the pages: two upright pages turn it to landscape and
    // sit side by side, while two wide pages keep it upright and stack in one column. Orientation
    // 2 forces landscape.
    EXPECT_EQ(SheetOrient(job, job.sheets[0]), c.orient) << c.name;
    auto cells = SheetCells(job, 0);
    EXPECT_EQ((int)cells.size(), c.cells) << c.name;
    // Distinct x positions give the number of columns. They are compared with a tolerance because
    // they come from floating-point sums.
    std::vector<double> xs;
    for (const auto& cell : cells)
      if (std::none_of(xs.begin(), xs.end(), [&](double x) { return std::abs(x - cell.x) < 0.01; }))
        xs.push_back(cell.x);
    EXPECT_EQ((int)xs.size(), c.cols) << c.name;
    const auto& g = job.geom[c.orient];
    for (const auto& cell : cells) {
      // The small allowance keeps rounding in the cell arithmetic from failing a cell that lies
      // exactly on the paper's edge.
      EXPECT_GE(cell.x, -1e-9) << c.name;
      EXPECT_LE(cell.x + cell.w, g[kPaperW] + 1e-9) << c.name;
      EXPECT_LE(cell.y + cell.h, g[kPaperH] + 1e-9) << c.name;
    }
  }
  // The 4 x 4 grid of 3 per sheet: cells of a quarter of the area less the gaps.
  UseDoc(Portrait(3));
  PrintJob job;
  ReadPaper(job);
  job.pages = Range(3);
  job.layout = 1;
  job.perSheet = 3;
  BuildSheets(job);
  auto cells = SheetCells(job, 0);
  // Four columns share 8.27 inches less three gaps of 0.12, so a cell is 1.9775 wide and the next
  // one starts 2.0975 further on.
  double cw = (8.27 - 3 * 0.12) / 4;
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_NEAR(cells[1].x - cells[0].x, cw + 0.12, 1e-9);
  // A side index past the end or below zero gives no cells, so a caller may ask without checking
  // the index first.
  EXPECT_TRUE(SheetCells(job, 1).empty());
  EXPECT_TRUE(SheetCells(job, -1).empty());
}

TEST(PrintSheets, ScaleModesOfOnePagePerSheet) {
  UseDoc({{1440, 1440}, {144, 144}});  // 20 x 20 in and 2 x 2 in
  // Mode 0 fits the page to the area, enlarging if needed; 1 keeps the actual size; 2 shrinks but
  // does not enlarge; 3 uses pct. The 20 inch page at 50 percent is 10 wide. In the last row 1
  // percent is raised to 5, and 5 percent of 2 inches is 0.1.
  struct Case {
    int page, mode, pct;
    double w;  // placed width, inches
  } cases[] = {
      {0, 0, 100, 8.27}, {0, 1, 100, 20}, {0, 2, 100, 8.27}, {0, 3, 50, 10},
      {1, 0, 100, 8.27}, {1, 1, 100, 2},  {1, 2, 100, 2},    {1, 3, 1, 0.1},
  };
  for (const auto& c : cases) {
    PrintJob job;
    job.pages = {c.page};
    job.scaleMode = c.mode;
    job.scalePct = c.pct;
    BuildSheets(job);
    // ReadPaper is not called, so both geom entries are still upright A4 and the centre expected
    // below holds for either orientation.
    auto cells = SheetCells(job, 0);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_NEAR(cells[0].w, c.w, 1e-9) << c.page << " mode " << c.mode;
    // Centred on the area, overhanging both sides alike when larger.
    EXPECT_NEAR(cells[0].x + cells[0].w / 2, 8.27 / 2, 1e-9);
    EXPECT_NEAR(cells[0].y + cells[0].h / 2, 11.69 / 2, 1e-9);
  }
}

TEST(PrintOutput, OrderOfSides) {
  // An order entry is an index into job.sheets, and -1 is a blank back. Collated two-sided output
  // blanks the back of an odd last side, so the next copy starts on a new sheet. Uncollated output
  // repeats front and back together: 0, 1, 0, 1, then 2, 3, 2, 3.
  struct Case {
    const char* name;
    int sides, copies, duplex, layout;
    bool collate;
    std::vector<int> order;
  } cases[] = {
      {"one-sided collated", 2, 3, 0, 0, true, {0, 1, 0, 1, 0, 1}},
      {"one-sided uncollated", 2, 3, 0, 0, false, {0, 0, 0, 1, 1, 1}},
      {"two-sided collated", 7, 2, 1, 0, true, {0, 1, 2, 3, 4, 5, 6, -1, 0, 1, 2, 3, 4, 5, 6, -1}},
      {"two-sided uncollated", 7, 2, 1, 0, false, {0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, -1, 6, -1}},
      {"two-sided even", 4, 2, 2, 0, false, {0, 1, 0, 1, 2, 3, 2, 3}},
      {"one copy two-sided", 3, 1, 1, 0, true, {0, 1, 2, -1}},
  };
  UseDoc(Portrait(8));
  for (const auto& c : cases) {
    PrintJob job;
    job.pages = Range(c.sides);
    job.copies = c.copies;
    job.duplex = c.duplex;
    job.layout = c.layout;
    job.collate = c.collate;
    BuildSheets(job);
    EXPECT_EQ(PrintOrder(job), c.order) << c.name;
    // This ties the paper count to what is really sent: 7 sides in two copies are 8 sheets and 16
    // entries, blanks included.
    EXPECT_EQ((int)PrintOrder(job).size(), PaperCount(job) * (TwoSided(job) ? 2 : 1)) << c.name;
  }
}

TEST(PrintOutput, RasterSizeWithinBudget) {
  // The budget is in pixels. 40 inches at 300 dpi is 12000 a side, 144 million pixels; halving to
  // 6000 gives 36 million, which fits 40 million. For 16 million it is halved again to 3000. A
  // side does not fall below 1 pixel.
  struct Case {
    double dpi, w, h;
    long long budget;
    LONG bw, bh;
  } cases[] = {
      {300, 8.27, 11.69, 40000000, 2481, 3507},
      {300, 40, 40, 40000000, 6000, 6000},
      {300, 40, 40, 16000000, 3000, 3000},
      {300, 0.001, 0.001, 40000000, 1, 1},
      {1, 20000, 20000, 40000000, 5000, 5000},
  };
  for (const auto& c : cases) {
    SIZE s = RasterSize(c.dpi, c.w, c.h, c.budget);
    EXPECT_EQ(s.cx, c.bw) << c.w << " x " << c.h << " at " << c.budget;
    EXPECT_EQ(s.cy, c.bh) << c.w << " x " << c.h << " at " << c.budget;
  }
  // The device rectangle of an A4 cell at 600 dpi.
  EXPECT_EQ((long)(8.27 * 600), 4962);
  // The cast drops the fraction, so these lines check that the products do not land just below the
  // whole number and lose a pixel.
  EXPECT_EQ((long)(11.69 * 600), 7014);
  // At 4 bytes a pixel the budget allows about 160 MB, and 64 MB in a 32-bit process, where
  // address space is short.
  EXPECT_EQ(kRasterBudget, sizeof(void*) == 4 ? 16000000 : 40000000);
}

TEST(PrintOutput, RenderColoursAndBlankPages) {
  UseDoc({{100, 100}}, true);
  // Bytes are in blue, green, red order. Pure red turns to grey as about 0.299 x 255, which is 76.
  // Page -1, used for blank sides, and an index past the document both give white.
  struct Case {
    int page;
    bool gray;
    uint8_t b, g, r;
  } cases[] = {{0, false, 0, 0, 255}, {0, true, 76, 76, 76}, {-1, false, 255, 255, 255}, {1, true, 255, 255, 255}};
  for (const auto& c : cases) {
    auto px = RenderForPrint(c.page, 20, 10, true, c.gray, true);
    ASSERT_EQ(px.size(), 20u * 10 * 4);
    // Rows are 20 pixels of 4 bytes with no padding, so 5 * 80 + 40 is row 5, pixel 10, in the
    // middle of the raster.
    EXPECT_EQ(px[5 * 80 + 40], c.b) << c.page << c.gray;
    EXPECT_EQ(px[5 * 80 + 41], c.g) << c.page << c.gray;
    EXPECT_EQ(px[5 * 80 + 42], c.r) << c.page << c.gray;
  }
  // Memory that cannot be had gives an empty raster.
  EXPECT_TRUE(RenderForPrint(0, 2000000000, 2000000000, false, false, false).empty());
}

TEST(PrintOutput, DevmodeEdits) {
  struct Case {
    int layout, duplex;
    bool gray;
    short dmDuplex, dmColor;
  } cases[] = {
      {2, 0, false, DMDUP_HORIZONTAL, DMCOLOR_COLOR},
      {2, 1, true, DMDUP_HORIZONTAL, DMCOLOR_MONOCHROME},
      {0, 1, false, DMDUP_VERTICAL, DMCOLOR_COLOR},
      {0, 2, false, DMDUP_HORIZONTAL, DMCOLOR_COLOR},
      {1, 0, false, DMDUP_SIMPLEX, DMCOLOR_COLOR},
  };
  for (const auto& c : cases) {
    PrintJob job;
    job.devmode.assign(sizeof(DEVMODEW), 0);
    // dm points into the job's own buffer, so the checks below see the edits as long as
    // ApplyDevmode changes the buffer in place.
    auto* dm = reinterpret_cast<DEVMODEW*>(job.devmode.data());
    // The 5 must come back as 1: copies are already repeated in the order of sides, so a driver
    // count above 1 would multiply them.
    dm->dmCopies = 5;
    // The custom length and width flags must be gone afterwards, so that the size chosen by
    // dmPaperSize is what counts.
    dm->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
    job.paperIds = {1, 9};
    // paperSel is an index into paperIds, so 1 picks paper id 9.
    job.paperSel = 1;
    job.layout = c.layout;
    job.duplex = c.duplex;
    job.gray = c.gray;
    ApplyDevmode(job);
    EXPECT_EQ(dm->dmDuplex, c.dmDuplex);
    EXPECT_EQ(dm->dmColor, c.dmColor);
    EXPECT_EQ(dm->dmCopies, 1);
    EXPECT_EQ(dm->dmPaperSize, 9);
    EXPECT_EQ(dm->dmFields, (DWORD)(DM_PAPERSIZE | DM_COPIES | DM_COLOR | DM_DUPLEX));
  }
  PrintJob empty;
  // A job without printer settings is left as it is, since there is no DEVMODE to write to.
  ApplyDevmode(empty);
  EXPECT_TRUE(empty.devmode.empty());
}

TEST(PrintDevice, StandInPrinterPapersAndGeometry) {
  PrintJob job;
  job.printer = kPdfPrinter;
  LoadPrinter(job);
  ASSERT_FALSE(job.devmode.empty());
  ASSERT_FALSE(job.paperIds.empty());
  EXPECT_EQ(job.paperIds.size(), job.paperNames.size());
  // The spooler returns paper names in fields of 64 characters, with no terminating zero when a
  // name fills its field, so a longer name would mean reading into the next one.
  for (const auto& n : job.paperNames) EXPECT_LE(n.size(), 64u);
  // A selection of -1 would index outside paperIds on the next line, hence the assert.
  ASSERT_GE(job.paperSel, 0);
  EXPECT_EQ(job.paperIds[job.paperSel], DMPAPER_A4);
  EXPECT_NEAR(job.geom[0][kPaperW], 8.27, 0.01);
  EXPECT_NEAR(job.geom[0][kPaperH], 11.69, 0.01);
  EXPECT_NEAR(job.geom[0][kOffX], 0.25, 0.01);
  EXPECT_NEAR(job.geom[1][kPaperW], 11.69, 0.01);
  // Unlike the defaults, a real device has margins, so its printable area is smaller than its
  // paper.
  EXPECT_LT(job.geom[0][kAreaW], job.geom[0][kPaperW]);

  PrintJob none;
  none.printer = L"No Such Printer";
  LoadPrinter(none);
  // A printer that cannot be opened leaves the job at its defaults, with A4 paper and nothing
  // selected.
  EXPECT_TRUE(none.devmode.empty());
  EXPECT_TRUE(none.paperIds.empty());
  EXPECT_EQ(none.paperSel, -1);
  EXPECT_EQ(none.geom[0], (std::array<double, 6>{8.27, 11.69, 0, 0, 8.27, 11.69}));
}

// Stands in for StretchDIBits when a test makes the device output fail.
int WINAPI FailingStretch(HDC, int, int, int, int, int, int, int, int, const void*, const BITMAPINFO*, UINT, DWORD) {
  // Zero is how StretchDIBits reports failure; the error code is set too, so the run has a
  // definite last error to find.
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

TEST(PrintDevice, CopiesTwoSidedAndFailures) {
  std::wstring dir = TempDir();
  struct Case {
    const char* name;
    int pages, copies, duplex, layout;
    bool collate;
    std::vector<Size> doc;
    // Blank backs count as sides: 7 pages become 8 a copy, 16 for two. The 5-page booklet fills 4
    // sides. A null ticket skips the check for the two-sided setting.
    int sides;
    const char* ticket;
  } cases[] = {
      {"7 pages long edge, 2 copies", 7, 2, 1, 0, true, Small(7), 16, "sides=two-sided-long-edge"},
      {"uncollated", 7, 2, 1, 0, false, Small(7), 16, "sides=two-sided-long-edge"},
      {"one-sided", 3, 2, 0, 0, true, Small(3), 6, nullptr},
      {"booklet of 5", 5, 1, 0, 2, true, Small(5), 4, "sides=two-sided-short-edge"},
  };
  int k = 0;
  for (const auto& c : cases) {
    UseDoc(c.doc);
    PrintJob job;
    job.printer = kPdfPrinter;
    LoadPrinter(job);
    job.pages = Range(c.pages);
    job.copies = c.copies;
    job.duplex = c.duplex;
    job.layout = c.layout;
    job.collate = c.collate;
    // Actual size keeps the small pages small on paper; fitting them would enlarge them to the
    // whole area and make the rasters much bigger.
    job.scaleMode = 1;
    std::wstring out = dir + L"\\out" + std::to_wstring(k++) + L".ps";
    ASSERT_TRUE(RunPrint(job, out.c_str())) << c.name << ": " << testing::PrintToString(g_printErr);
    // A successful run must leave no error text behind.
    EXPECT_EQ(g_printErr, L"");
    std::string ps = ReadText(out);
    EXPECT_EQ(Count(ps, "%%Page: "), c.sides) << c.name;
    if (c.ticket) {
      EXPECT_NE(ps.find(c.ticket), std::string::npos) << c.name;
    }
  }
  // A landscape page turns its side.
  UseDoc({{100, 72}});
  PrintJob wide;
  wide.printer = kPdfPrinter;
  LoadPrinter(wide);
  wide.pages = {0};
  wide.scaleMode = 1;
  std::wstring out = dir + L"\\wide.ps";
  ASSERT_TRUE(RunPrint(wide, out.c_str()));
  EXPECT_NE(ReadText(out).find("-90 rotate"), std::string::npos);

  // A failed stretch stops the run.
  PrintJob failing;
  failing.printer = kPdfPrinter;
  LoadPrinter(failing);
  failing.pages = {0};
  g_stretchBits = FailingStretch;
  // This is an EXPECT and not an ASSERT, so the real function is put back on the next line even if
  // the check fails.
  EXPECT_FALSE(RunPrint(failing, (dir + L"\\fail.ps").c_str()));
  g_stretchBits = StretchDIBits;
  // rfind from position 0 compared with 0 is a "starts with" test; what follows the bracket is
  // left open.
  EXPECT_EQ(g_printErr.rfind(L"StretchDIBits (", 0), 0u) << testing::PrintToString(g_printErr);

  // An empty page list or printer name is refused with one message, while an unknown printer gets
  // as far as CreateDC and fails there.
  struct Fail {
    const wchar_t* printer;
    std::vector<int> pages;
    const wchar_t* err;
  } fails[] = {
      {kPdfPrinter, {}, L"no pages or printer ("},
      {L"", {0}, L"no pages or printer ("},
      {L"No Such Printer", {0}, L"CreateDC ("},
  };
  for (const auto& f : fails) {
    PrintJob job;
    job.printer = f.printer;
    job.pages = f.pages;
    EXPECT_FALSE(RunPrint(job, (dir + L"\\none.ps").c_str()));
    EXPECT_EQ(g_printErr.rfind(f.err, 0), 0u) << testing::PrintToString(g_printErr);
    EXPECT_EQ(g_printErr.back(), L')');
  }
  // RemoveDirectoryW removes just an empty directory, so the output files are deleted first; k
  // holds the number of cases printed.
  for (int i = 0; i < k; ++i) DeleteFileW((dir + L"\\out" + std::to_wstring(i) + L".ps").c_str());
  for (const wchar_t* name : {L"\\wide.ps", L"\\fail.ps"}) DeleteFileW((dir + name).c_str());
  RemoveDirectoryW(dir.c_str());
}
