// Loading documents into tabs through PDFium.
#include <gtest/gtest.h>
#include "core/app.h"
#include "core/read_ahead.h"
#include "shell/settings.h"
#include "shell/tabs.h"
#include "ui/theme.h"
#include "tests/unit/test_support.h"

namespace {
struct LoadCase {
  const wchar_t* file;
  const wchar_t* password;
  bool loads;
  int pages;
  const wchar_t* toastStart;  // expected start of App::toast after a failure
};

// The pixels of a page drawn at 300 px wide with its annotations and form fields.
std::vector<uint8_t> DrawPage(FPDF_PAGE page, FPDF_FORMHANDLE form) {
  int w = 300, h = (int)(300 * FPDF_GetPageHeightF(page) / FPDF_GetPageWidthF(page));
  FPDF_BITMAP bmp = FPDFBitmap_Create(w, h, 0);
  FPDFBitmap_FillRect(bmp, 0, 0, w, h, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bmp, page, 0, 0, w, h, 0, FPDF_ANNOT);
  if (form) FPDF_FFLDraw(form, bmp, page, 0, 0, w, h, 0, FPDF_ANNOT);
  auto* bits = static_cast<const uint8_t*>(FPDFBitmap_GetBuffer(bmp));
  std::vector<uint8_t> pixels(bits, bits + (size_t)FPDFBitmap_GetStride(bmp) * h);
  FPDFBitmap_Destroy(bmp);
  return pixels;
}

// Each case loads once as usual and once after the file was read and opened ahead on the worker thread, as
// for the document named on the command line.
class LoadFileTest : public testing::TestWithParam<std::tuple<LoadCase, bool>> {
 protected:
  void SetUp() override {
    g_quiet = true;
    App::toast.clear();
    g_testPw.clear();
  }
  void TearDown() override {
    g_testPw.clear();
    g_tab->pdf.Release();
    g_tab->pdf.bytes.clear();
  }
};

TEST_P(LoadFileTest, LoadsOrReportsClearly) {
  const LoadCase& c = std::get<0>(GetParam());
  g_testPw = c.password;
  std::wstring path = FixturePath(c.file);
  if (std::get<1>(GetParam())) {
    StartReadAhead(path, Utf8(c.password));
    PdfiumStarted();
  }
  EXPECT_EQ(LoadFile(path, false, L""), c.loads) << App::toast.c_str();
  if (c.loads) {
    ASSERT_NE(g_tab->pdf.doc, nullptr);
    EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), c.pages);
    EXPECT_EQ(g_tab->pdf.pages.size(), (size_t)c.pages);
    EXPECT_EQ(g_tab->path, path);
    EXPECT_EQ(g_tab->title, std::wstring(c.file));
    // The password that opened an encrypted file is kept for saving; none for a plain one.
    bool encrypted = FPDF_GetSecurityHandlerRevision(g_tab->pdf.doc) >= 0;
    EXPECT_EQ(g_tab->openPassword, encrypted ? Utf8(c.password) : std::string());
    // A first page drawn ahead is handed over and draws, form fields included, as it does loaded as usual.
    if (std::get<1>(GetParam()) && c.pages > 0) {
      ASSERT_NE(g_tab->pdf.pages[0], nullptr);
      std::vector<uint8_t> drawnAhead = DrawPage(g_tab->pdf.PageForDrawing(0), g_tab->pdf.form);
      ASSERT_TRUE(LoadFile(path, false, L""));
      EXPECT_TRUE(DrawPage(g_tab->pdf.PageForDrawing(0), g_tab->pdf.form) == drawnAhead) << c.file;
    }
  } else {
    EXPECT_EQ(App::toast.rfind(c.toastStart, 0), 0u) << App::toast.size();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, LoadFileTest,
    testing::Combine(testing::Values(LoadCase{L"plain-3p.pdf", L"", true, 3, L""},
                                     LoadCase{L"plain-3p.pdf", L"unused", true, 3, L""},
                                     LoadCase{L"zero-pages.pdf", L"", true, 0, L""},
                                     LoadCase{L"ไทย-เอกสาร.pdf", L"", true, 1, L""},
                                     LoadCase{L"rc4-user.pdf", L"secret", true, 3, L""},
                                     LoadCase{L"aes-user.pdf", L"secret", true, 3, L""},
                                     LoadCase{L"aes256-user.pdf", L"secret", true, 3, L""},
                                     LoadCase{L"owner-only.pdf", L"", true, 3, L""},
                                     LoadCase{L"form-text-check.pdf", L"", true, 1, L""},
                                     LoadCase{L"compress-images.pdf", L"", true, 1, L""},
                                     LoadCase{L"rc4-user.pdf", L"", false, 0, L"PASSWORD REQUIRED"},
                                     LoadCase{L"aes-user.pdf", L"wrong", false, 0, L"PASSWORD REQUIRED"},
                                     LoadCase{L"empty.pdf", L"", false, 0, L"ERROR: This is not a valid PDF"},
                                     LoadCase{L"not-a-pdf.pdf", L"", false, 0, L"ERROR: This is not a valid PDF"},
                                     LoadCase{L"damaged.pdf", L"", false, 0, L"ERROR: This is not a valid PDF"},
                                     LoadCase{L"missing.pdf", L"", false, 0, L"ERROR: Cannot open the file:\n"}),
                     testing::Bool()));

// A document read ahead is used only by a load of the same path with the same password; any other load reads
// its file as usual and the one read ahead is closed.
TEST(ReadAhead, OnlyTheSamePathAndPasswordTakeTheDocumentOver) {
  g_quiet = true;
  struct Case {
    const wchar_t* ahead;
    const char* aheadPw;
    const wchar_t* loaded;
    const wchar_t* loadedPw;
    int pages;
  };
  for (const Case& c : {Case{L"zero-pages.pdf", "", L"plain-3p.pdf", L"", 3},
                        Case{L"aes-user.pdf", "wrong", L"aes-user.pdf", L"secret", 3},
                        Case{L"plain-3p.pdf", "", L"zero-pages.pdf", L"", 0}}) {
    g_testPw = c.loadedPw;
    StartReadAhead(FixturePath(c.ahead), c.aheadPw);
    PdfiumStarted();
    EXPECT_TRUE(LoadFile(FixturePath(c.loaded), false, L"")) << App::toast.c_str();
    ASSERT_NE(g_tab->pdf.doc, nullptr);
    EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), c.pages);
    EXPECT_EQ(g_tab->path, FixturePath(c.loaded));
    // Nothing is left over for a later load.
    std::vector<uint8_t> bytes;
    FPDF_DOCUMENT doc = nullptr;
    FPDF_PAGE first = nullptr;
    EXPECT_FALSE(TakeReadAhead(FixturePath(c.ahead), c.aheadPw, bytes, doc, first));
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(first, nullptr);
  }
  g_testPw.clear();
  g_tab->pdf.Release();
  g_tab->pdf.bytes.clear();
}

TEST(PdfDoc, FailedLoadKeepsDocumentAndGivesBytesBack) {
  PdfDoc d;
  std::vector<uint8_t> good = ReadBytes(FixturePath(L"plain-3p.pdf"));
  ASSERT_TRUE(d.Load(std::move(good), nullptr));
  FPDF_DOCUMENT before = d.doc;
  std::vector<uint8_t> locked = ReadBytes(FixturePath(L"aes-user.pdf"));
  const std::vector<uint8_t> copy = locked;
  EXPECT_FALSE(d.Load(std::move(locked), "wrong"));
  EXPECT_EQ(FPDF_GetLastError(), (unsigned long)FPDF_ERR_PASSWORD);
  EXPECT_EQ(locked, copy);
  EXPECT_EQ(d.doc, before);
  EXPECT_NE(d.Page(2), nullptr);
  // The same bytes load with the right password.
  EXPECT_TRUE(d.Load(std::move(locked), "secret"));
  EXPECT_EQ(d.pages.size(), 3u);
}

TEST(PdfDoc, PageCachesAndRanges) {
  PdfDoc d;
  ASSERT_TRUE(d.Load(ReadBytes(FixturePath(L"plain-3p.pdf")), nullptr));
  EXPECT_EQ(d.Page(-1), nullptr);
  EXPECT_EQ(d.Page(3), nullptr);
  EXPECT_EQ(d.Text(3), nullptr);
  double w, h;
  d.PageSize(99, w, h);
  EXPECT_EQ(w, 595);
  EXPECT_EQ(h, 842);
  d.PageSize(0, w, h);
  EXPECT_EQ(w, 612);
  EXPECT_EQ(h, 792);
  FPDF_TEXTPAGE t = d.Text(1);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(d.pages[1], nullptr);
  EXPECT_EQ(d.Text(1), t);
  // Committing a page drops its text page, so the next lookup reads the content again.
  d.Commit(1);
  EXPECT_EQ(d.texts[1], nullptr);
  EXPECT_NE(d.pages[1], nullptr);
  d.ClosePages();
  EXPECT_EQ(d.pages[1], nullptr);
  EXPECT_EQ(d.pages.size(), 3u);
}

TEST(PdfDoc, ZeroPageDocumentHasEmptyCaches) {
  PdfDoc d;
  ASSERT_TRUE(d.Load(ReadBytes(FixturePath(L"zero-pages.pdf")), nullptr));
  EXPECT_TRUE(d.pages.empty());
  EXPECT_EQ(d.Page(0), nullptr);
  EXPECT_EQ(d.Text(0), nullptr);
  EXPECT_EQ(OwnerOf(&d.ffi), &d);
}

// A document of blank pages, each as wide as 100 points plus its index.
FPDF_DOCUMENT BlankPages(int n) {
  FPDF_DOCUMENT doc = FPDF_CreateNewDocument();
  for (int i = 0; i < n; ++i) FPDF_ClosePage(FPDFPage_New(doc, i, 100 + i, 200));
  return doc;
}

TEST(PdfDoc, PagesLoadedForDrawingCloseBeyondTheBoundUnlessHandedOut) {
  const int kept = (int)kDrawnPagesKept;
  PdfDoc d;
  d.Attach(BlankPages(kept + 6));
  ASSERT_EQ(d.pages.size(), (size_t)kept + 6);
  // Page 0 is drawn, then handed out; page 1 is handed out first, then drawn.
  FPDF_PAGE first = d.PageForDrawing(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(d.Page(0), first);
  FPDF_TEXTPAGE text = d.Text(0);
  ASSERT_NE(text, nullptr);
  FPDF_PAGE second = d.Page(1);
  EXPECT_EQ(d.PageForDrawing(1), second);
  // Page 2 is drawn again after the others, so it is the last of the drawn ones to close.
  for (int i = 2; i < kept + 6; ++i) {
    ASSERT_NE(d.PageForDrawing(i), nullptr) << i;
    if (i == kept + 1) {
      EXPECT_NE(d.PageForDrawing(2), nullptr);
    }
  }
  ASSERT_EQ(d.pages[0], first);
  ASSERT_EQ(d.pages[1], second);
  EXPECT_EQ(d.texts[0], text);
  EXPECT_EQ(FPDF_GetPageWidthF(first), 100.0f);
  EXPECT_EQ(FPDF_GetPageWidthF(second), 101.0f);
  std::vector<int> open;
  for (int i = 2; i < kept + 6; ++i)
    if (d.pages[i]) {
      open.push_back(i);
      EXPECT_EQ(FPDF_GetPageWidthF(d.pages[i]), 100.0f + i) << i;
    }
  std::vector<int> expected{2};
  for (int i = 7; i < kept + 6; ++i) expected.push_back(i);
  EXPECT_EQ(open, expected);
  EXPECT_EQ(d.drawnOnly.size(), kDrawnPagesKept);
  // A closed page loads again when asked for, and closing all pages forgets the drawn ones.
  ASSERT_NE(d.Page(3), nullptr);
  EXPECT_EQ(FPDF_GetPageWidthF(d.pages[3]), 103.0f);
  d.ClosePages();
  EXPECT_TRUE(d.drawnOnly.empty());
  EXPECT_EQ(d.pages[0], nullptr);
  EXPECT_EQ(d.PageForDrawing(-1), nullptr);
  EXPECT_EQ(d.PageForDrawing(kept + 6), nullptr);
}

int g_fired = 0;
void FirstCallback(int) { g_fired = 1; }
void SecondCallback(int) { g_fired = 2; }

// The timers PDFium asks for through the form environment.
TEST(PdfDoc, FormTimers) {
  PdfDoc d;
  ASSERT_TRUE(d.Load(ReadBytes(FixturePath(L"plain-3p.pdf")), nullptr));
  g_formTimers.clear();
  // Periods below 50 ms are raised to 50 ms.
  int a = d.ffi.FFI_SetTimer(&d.ffi, 10, FirstCallback);
  int b = d.ffi.FFI_SetTimer(&d.ffi, 200, FirstCallback);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  ASSERT_EQ(g_formTimers.size(), 2u);
  EXPECT_EQ(g_formTimers[0].period, 50u);
  EXPECT_EQ(g_formTimers[1].period, 200u);
  // With two entries of one id, killing it removes the first entry only.
  g_formTimers.push_back({(UINT_PTR)(unsigned)a, SecondCallback, 50});
  d.ffi.FFI_KillTimer(&d.ffi, a);
  ASSERT_EQ(g_formTimers.size(), 2u);
  EXPECT_EQ(g_formTimers[0].id, (UINT_PTR)(unsigned)b);
  EXPECT_EQ(g_formTimers[1].callback, SecondCallback);
  g_fired = 0;
  FormTimerProc(nullptr, WM_TIMER, (UINT_PTR)(unsigned)a, 0);
  EXPECT_EQ(g_fired, 2);
  // An id already gone changes nothing, and its tick calls nothing.
  d.ffi.FFI_KillTimer(&d.ffi, a);
  d.ffi.FFI_KillTimer(&d.ffi, a);
  ASSERT_EQ(g_formTimers.size(), 1u);
  EXPECT_EQ(g_formTimers[0].id, (UINT_PTR)(unsigned)b);
  g_fired = 0;
  FormTimerProc(nullptr, WM_TIMER, (UINT_PTR)(unsigned)a, 0);
  EXPECT_EQ(g_fired, 0);
  d.ffi.FFI_KillTimer(&d.ffi, b);
  EXPECT_TRUE(g_formTimers.empty());
}

TEST(Tabs, OpenPathSwitchesToOpenFileAndDropsFailedTab) {
  g_quiet = true;
  std::wstring a = FixturePath(L"plain-3p.pdf");
  OpenPath(a, false, L"");
  size_t tabs = g_tabs.size();
  App* first = g_tab;
  ASSERT_NE(first->pdf.doc, nullptr);
  // The same file in another letter case switches instead of loading again.
  std::wstring upper = a;
  CharUpperBuffW(upper.data(), (DWORD)upper.size());
  OpenPath(upper, false, L"");
  EXPECT_EQ(g_tabs.size(), tabs);
  EXPECT_EQ(g_tab, first);
  // A failure removes the new tab and keeps the previous one current.
  OpenPath(FixturePath(L"not-a-pdf.pdf"), false, L"");
  EXPECT_EQ(g_tabs.size(), tabs);
  EXPECT_EQ(g_tab, first);
  // As-new always opens a new, untitled, dirty tab without a path.
  OpenPath(a, true, L"Scan");
  EXPECT_EQ(g_tabs.size(), tabs + 1);
  EXPECT_TRUE(g_tab->path.empty());
  EXPECT_EQ(g_tab->title, L"Scan");
  EXPECT_TRUE(g_tab->isNew);
  EXPECT_TRUE(g_tab->dirty);
}

TEST(Document, Utf8) {
  EXPECT_EQ(Utf8(L""), "");
  EXPECT_EQ(Utf8(L"abc"), "abc");
  EXPECT_EQ(Utf8(L"ก"), "\xE0\xB8\x81");
}
}  // namespace

namespace {
std::wstring CorpusPath(const std::wstring& name) {
  wchar_t buf[1024] = {};
  GetEnvironmentVariableW(L"VARNEL_CORPUS", buf, 1024);
  std::wstring dir = buf;
  if (dir.empty()) return L"";
  for (auto& ch : dir)
    if (ch == L'/') ch = L'\\';
  return L"Z:" + dir + L"\\" + name;
}

struct CorpusCase {
  const wchar_t* file;
  const wchar_t* password;
  int pages;  // -1: must fail with the damaged-file message
};

// Real-world files, broken ones included: they load with the right page count or fail cleanly.
// SetDoc's opening rules: the zoom a document opens at, and the tool it starts with.
TEST(Document, OpeningRules) {
  g_quiet = true;
  g_testPw.clear();
  int dpi = ui::g_dpi;
  ui::g_dpi = 96;
  struct ZoomCase {
    int zoomOpen, lastMode, lastPct;
    int mode;
    double zoom;  // checked for the custom mode only
  };
  const ZoomCase zooms[] = {
      {0, 2, 150, 2, 2.0},        // the last zoom, a custom 150 % at 96 dpi
      {0, 0, 150, 0, 0},          // the last zoom, fit width
      {0, 1, 150, 1, 0},          // the last zoom, fit page
      {1, 2, 150, 0, 0},          // always fit width
      {2, 2, 150, 1, 0},          // always fit page
      {3, 2, 150, 2, 96 / 72.0},  // always 100 %
      {3, 0, 300, 2, 96 / 72.0},
      {7, 2, 50, 2, 96 * 0.5 / 72},  // an unknown setting keeps the last zoom
  };
  std::wstring path = FixturePath(L"plain-3p.pdf");
  for (const ZoomCase& c : zooms) {
    SCOPED_TRACE(testing::Message() << "ZoomOpen " << c.zoomOpen << ", last mode " << c.lastMode);
    g_zoomOpen = c.zoomOpen;
    g_zoomMode = c.lastMode;
    g_zoomPct = c.lastPct;
    g_tab->zoom = 5.0;
    ASSERT_TRUE(LoadFile(path, false, L""));
    EXPECT_EQ(g_tab->zoomMode, c.mode);
    if (c.mode == 2) {
      EXPECT_DOUBLE_EQ(g_tab->zoom, c.zoom);
    }
  }
  g_zoomOpen = 0;
  g_zoomMode = 0;
  g_zoomPct = 100;

  struct ToolCase {
    const char* how;
    int defTool;
    const wchar_t* file;
    bool throughOpenPath;
    Tool tool;
  };
  const ToolCase tools[] = {
      {"first command-line document, hand preferred", 1, L"plain-3p.pdf", false, Tool::Hand},
      {"first command-line document, select preferred", 0, L"plain-3p.pdf", false, Tool::Select},
      {"opened later, hand preferred", 1, L"outline-5p.pdf", true, Tool::Select},
      {"signed, hand preferred", 1, L"sig-adbe.pdf", false, Tool::Select},
  };
  for (const ToolCase& c : tools) {
    SCOPED_TRACE(c.how);
    g_defTool = c.defTool;
    App::tool = Tool::Draw;
    size_t tabs = g_tabs.size();
    if (c.throughOpenPath) {
      OpenPath(FixturePath(c.file), false, L"");
    } else {
      ASSERT_TRUE(LoadFile(FixturePath(c.file), false, L""));
    }
    ASSERT_NE(g_tab->pdf.doc, nullptr);
    EXPECT_EQ(g_tab->title, c.file);
    EXPECT_EQ(App::tool, c.tool);
    if (g_tabs.size() > tabs) CloseTab((int)g_tabs.size() - 1);
  }
  g_defTool = 0;
  ui::g_dpi = dpi;
  FreeSigCerts(*g_tab);
  g_tab->sigs.clear();
  g_tab->isSigned = false;
  g_tab->pdf.Release();
  g_tab->pdf.bytes.clear();
}

TEST(LoadFileCorpus, RealWorldFilesLoadOrFailCleanly) {
  const CorpusCase cases[] = {
      {L"broken-not-a-pdf.pdf", L"", -1},
      {L"broken-fuzzed-unopenable.pdf", L"", -1},
      {L"broken-xref-offsets.pdf", L"", 1},
      {L"broken-xref-prev-loop-30p.pdf", L"", 30},
      {L"broken-damaged-stream.pdf", L"", 1},
      {L"broken-page-tree-loop.pdf", L"", -2},  // -2: either outcome, but no hang or crash
      {L"enc-rc4-40-r2-user.pdf", L"asdfzxcv", 1},
      {L"enc-rc4-128-r3-user.pdf", L"openpassword", 1},
      {L"enc-aes128-r4-user.pdf", L"asdfzxcv", 1},
      {L"enc-aes256-r6-user-restricted.pdf", L"user", 1},
      {L"enc-rc4-128-r4-owner-only.pdf", L"", 1},
      {L"outline-links-xrefstream-113p.pdf", L"", 113},
      {L"thai-truetype-outline-links-5p.pdf", L"", 5},
  };
  if (CorpusPath(L"x").empty() || GetFileAttributesW(CorpusPath(L"SHA256SUMS").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "no real-world corpus";
  g_quiet = true;
  for (const auto& c : cases) {
    std::wstring path = CorpusPath(c.file);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    App::toast.clear();
    g_testPw = c.password;
    bool ok = LoadFile(path, false, L"");
    if (c.pages >= 0) {
      EXPECT_TRUE(ok) << c.file;
      if (ok) {
        EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), c.pages) << c.file;
      }
    } else if (c.pages == -1) {
      EXPECT_FALSE(ok) << c.file;
      EXPECT_EQ(App::toast.rfind(L"ERROR: This is not a valid PDF", 0), 0u) << c.file;
    }
    g_tab->pdf.Release();
  }
  g_testPw.clear();
}
}  // namespace
