// The print dialog driven in-process over the stand-in printers.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <winspool.h>
#include <functional>
#include <string>
#include "core/app.h"
#include "operations/operations.h"
#include "operations/print_dialog.h"
#include "shell/settings.h"
#include "tests/unit/dialogs_support.h"
#include "tests/unit/test_support.h"
#include "tests/unit/printer_env.h"

namespace {

// n pages of the given size (points), each with a coloured band and a frame, in the current tab.
void UseDoc(int n, double w = 595, double h = 842) {
  // The tab's old document goes before the new one is built and attached, so a test case replaces
  // the pages of the case before it.
  g_tab->pdf.Release();
  FPDF_DOCUMENT d = FPDF_CreateNewDocument();
  for (int i = 0; i < n; ++i) {
    FPDF_PAGE p = FPDFPage_New(d, i, w, h);
    FPDF_PAGEOBJECT band = FPDFPageObj_CreateNewRect(40, (float)h - 140, (float)w - 80, 80);
    // The colour repeats after six pages: page index 0 gets (40, 90, 200), index 5 gets (190, 90,
    // 75) and index 6 looks like index 0 again.
    FPDFPageObj_SetFillColor(band, 40 + 30 * (i % 6), 90, 200 - 25 * (i % 6), 255);
    FPDFPath_SetDrawMode(band, FPDF_FILLMODE_ALTERNATE, 0);
    FPDFPage_InsertObject(p, band);
    for (int k = 0; k < 8; ++k) {
      // The bars step down 40 points at a time, and their widths cycle through 2/4, 3/4 and 4/4 of
      // the page width less 80. At 595 points wide that is 257.5, 386.25 and 515.
      FPDF_PAGEOBJECT line = FPDFPageObj_CreateNewRect(40, (float)h - 200 - 40 * k, (float)(w - 80) * (k % 3 + 2) / 4, 14);
      FPDFPageObj_SetFillColor(line, 120, 124, 132, 255);
      FPDFPath_SetDrawMode(line, FPDF_FILLMODE_ALTERNATE, 0);
      FPDFPage_InsertObject(p, line);
    }
    // Inserted objects reach the page's content stream here. Without this call they would be lost
    // when the page is closed and loaded again.
    FPDFPage_GenerateContent(p);
    FPDF_ClosePage(p);
  }
  g_tab->pdf.Attach(d);
  g_tab->title = L"dialog test";
  // A test that wants another current page has to set it after UseDoc, as
  // WindowControlsAndFirstState does.
  g_tab->curPage = 0;
}

// Finds the dialog afresh by its window class. WithDialog relies on a null result both to wait for
// the dialog and to see that it has closed.
HWND Dlg() { return TopWindow(L"VarnelPrint"); }
// The dialog keeps a pointer to its PrintJob in the window's user data, so the tests read the live
// job and not a copy of it.
PrintJob* Job(HWND dlg) { return reinterpret_cast<PrintJob*>(GetWindowLongPtrW(dlg, GWLP_USERDATA)); }

// Text beyond 255 characters is cut. For a drop-down list the window text is the selected entry,
// which is how the chosen printer's name is read.
std::wstring Text(HWND w) {
  wchar_t buf[256] = {};
  GetWindowTextW(w, buf, 256);
  return buf;
}

RECT ChildRect(HWND dlg, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  // Passing the RECT as two points converts both corners from screen to dialog client coordinates,
  // the units of kChildren.
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE that a
// user's choice would cause is sent by hand. Without it the dialog would not learn of the change.
void Choose(HWND dlg, int id, int sel) {
  HWND box = GetDlgItem(dlg, id);
  SendMessageW(box, CB_SETCURSEL, sel, 0);
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)box);
}

// No notification is sent by hand here, because a single-line edit control reports EN_CHANGE
// itself when its text is set.
void Type(HWND dlg, int id, const wchar_t* text) { SetWindowTextW(GetDlgItem(dlg, id), text); }

// Runs Print with the steps, which see the open dialog; the last step cancels.
void WithDialog(std::function<void(HWND)> check) {
  Drive({[&] {
           HWND dlg = Dlg();
           // Until the dialog exists the step returns Again(), so the check is not run on a null
           // window.
           if (!dlg) return Again();
           check(dlg);
           // An ASSERT that fails inside the check leaves just the check, so this cancel still
           // runs and the dialog does not stay open for the next case.
           Click(GetDlgItem(dlg, 2));
         }},
        [] {
          Print();
          return 0;
        });
  // Once Print has returned, the dialog must be gone and the main window usable again; it is
  // disabled while the dialog is open.
  EXPECT_FALSE(Dlg());
  EXPECT_TRUE(IsWindowEnabled(App::hwnd));
}

// Positions and sizes are client pixels of the dialog. An id of -1 marks a label, which can be
// told from the other labels just by its place in the list.
struct ChildSpec {
  const wchar_t* cls;
  int id, x, y, w, h;  // h 0: not checked (a combo box's closed height is its own)
};
// Rows are compared by index with the child windows in the order GetWindow returns them. A control
// added or moved in the dialog shifts the rows after it, so row and control must change together.
const ChildSpec kChildren[37] = {
    {L"Static", -1, 22, 13, 340, 22},   {L"ComboBox", 101, 22, 35, 222, 0}, {L"Button", 203, 252, 34, 110, 26},
    {L"Static", -1, 22, 73, 64, 22},    {L"Edit", 102, 88, 70, 44, 24},     {L"Button", 110, 144, 72, 90, 22},
    {L"Button", 111, 234, 72, 130, 22}, {L"Static", -1, 22, 108, 64, 22},   {L"ComboBox", 112, 88, 105, 274, 0},
    {L"Static", -1, 22, 142, 64, 22},   {L"ComboBox", 113, 88, 139, 274, 0}, {L"Static", -1, 22, 176, 340, 22},
    {L"Button", 104, 22, 199, 100, 22}, {L"Button", 105, 126, 199, 236, 22}, {L"Button", 106, 22, 225, 100, 22},
    {L"Edit", 107, 126, 224, 236, 24},  {L"Static", -1, 126, 250, 236, 22},  {L"ComboBox", 114, 22, 273, 196, 0},
    {L"Button", 115, 230, 275, 132, 22}, {L"Static", -1, 22, 310, 340, 22},  {L"ComboBox", 116, 22, 333, 340, 0},
    {L"ComboBox", 108, 22, 367, 236, 0}, {L"Edit", 117, 266, 367, 60, 24},  {L"Static", -1, 332, 370, 20, 22},
    {L"Static", -1, 22, 404, 104, 22},  {L"ComboBox", 118, 130, 401, 62, 0}, {L"Button", 119, 206, 403, 156, 22},
    {L"Static", -1, 22, 438, 80, 22},   {L"ComboBox", 109, 106, 435, 256, 0}, {L"Static", -1, 22, 472, 80, 22},
    {L"ComboBox", 120, 106, 469, 256, 0}, {L"Static", -1, 22, 504, 340, 22}, {L"Button", 201, 386, 644, 40, 30},
    {L"Static", -1, 432, 644, 288, 30}, {L"Button", 202, 726, 644, 40, 30},  {L"Button", 1, 780, 644, 86, 30},
    {L"Button", 2, 872, 644, 86, 30},
};
}  // namespace

TEST(PrintDialog, WindowControlsAndFirstState) {
  UseDoc(5);
  // curPage counts from 0, so 2 has to appear in the dialog as "Current page (3)".
  g_tab->curPage = 2;
  // The dialog takes its first state from these remembered settings, so they are set here and not
  // left to whatever an earlier test stored.
  g_prScale = 0;
  g_prAnnots = 1;
  g_prGray = 0;
  WithDialog([](HWND dlg) {
    wchar_t cls[32] = {};
    GetClassNameW(dlg, cls, 32);
    EXPECT_STREQ(cls, L"VarnelPrint");
    EXPECT_EQ(Text(dlg), L"Print");
    EXPECT_EQ(ClientSize(dlg).cx, 980);
    EXPECT_EQ(ClientSize(dlg).cy, 700);
    EXPECT_FALSE(IsWindowEnabled(App::hwnd));
    std::vector<HWND> kids;
    // This walks direct children in sibling order, which is also the order kChildren is written
    // in.
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
    // The count is asserted because the loop below indexes both lists up to 36.
    ASSERT_EQ(kids.size(), 37u);
    for (int i = 0; i < 37; ++i) {
      const ChildSpec& s = kChildren[i];
      wchar_t k[32] = {};
      GetClassNameW(kids[i], k, 32);
      EXPECT_EQ(_wcsicmp(k, s.cls), 0) << "control " << i + 1;
      EXPECT_EQ(GetDlgCtrlID(kids[i]), s.id) << "control " << i + 1;
      RECT r = ChildRect(dlg, kids[i]);
      EXPECT_EQ(r.left, s.x) << "control " << i + 1;
      EXPECT_EQ(r.top, s.y) << "control " << i + 1;
      EXPECT_EQ(r.right - r.left, s.w) << "control " << i + 1;
      if (s.h) {
        EXPECT_EQ(r.bottom - r.top, s.h) << "control " << i + 1;
      }
      LONG style = GetWindowLongW(kids[i], GWL_STYLE);
      if (_wcsicmp(k, L"ComboBox") == 0) {
        EXPECT_TRUE(GetPropW(kids[i], L"VarnelOldProc")) << "control " << i + 1;
        // The combo box type is a number held in two bits: 1 simple, 2 drop-down, 3 drop-down
        // list. Masking with 3 makes an editable drop-down fail the check.
        EXPECT_EQ(style & 3, CBS_DROPDOWNLIST);
      }
    }
    for (int id : {102, 117})
      EXPECT_EQ(GetWindowLongW(GetDlgItem(dlg, id), GWL_STYLE) & (ES_NUMBER | ES_CENTER), ES_NUMBER | ES_CENTER);
    // Button types are numbers and not flags, hence the mask. WS_GROUP on 104 begins the radio
    // group in which the buttons clear one another.
    EXPECT_EQ(GetWindowLongW(GetDlgItem(dlg, 104), GWL_STYLE) & (WS_GROUP | BS_TYPEMASK),
              WS_GROUP | BS_AUTORADIOBUTTON);
    for (int id : {1, 2, 201, 202, 203})
      EXPECT_EQ(GetWindowLongW(GetDlgItem(dlg, id), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW) << id;
    EXPECT_TRUE(GetPropW(GetDlgItem(dlg, 1), L"VarnelPrimary"));
    EXPECT_FALSE(GetPropW(GetDlgItem(dlg, 2), L"VarnelPrimary"));
    EXPECT_EQ(Text(GetDlgItem(dlg, 105)), L"Current page (3)");
    EXPECT_EQ(Text(GetDlgItem(dlg, 102)), L"1");
    EXPECT_EQ(Text(GetDlgItem(dlg, 117)), L"100");
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 104), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 110), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 118), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 113), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, 108), CB_GETCOUNT, 0, 0), 4);
    // Enablement of one page per sheet, one copy.
    struct {
      int id;
      bool on;
    } enabled[] = {{1, true}, {110, false}, {112, true}, {113, true}, {108, true}, {117, false}, {118, false},
                   {119, false}};
    // IsWindowEnabled returns some nonzero value for true, so it is turned into a bool before it
    // is compared.
    for (auto e : enabled) EXPECT_EQ(IsWindowEnabled(GetDlgItem(dlg, e.id)) != FALSE, e.on) << e.id;
    PrintJob* job = Job(dlg);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->sheets.size(), 5u);
    EXPECT_EQ(job->previewRect, (RECT{386, 14, 958, 632}));
    // Five pages, one to a side and one-sided, need five sheets of paper.
    EXPECT_EQ(Text(job->hSheetInfo), L"Paper needed: 5 sheet(s)");
    EXPECT_EQ(Text(job->hSideInfo), L"Side 1 / 5   210 x 297 mm");
    EXPECT_FALSE(job->paperNames.empty());
  });
}

TEST(PrintDialog, CollectReadsEveryControl) {
  // act works the controls as a user would and expect then reads the job and labels. A new
  // document and a new dialog are made for each case, so control changes do not carry over.
  struct Case {
    const char* name;
    int pages;
    std::function<void(HWND)> act;
    std::function<void(HWND, PrintJob&)> expect;
  } cases[] = {
      {"booklet of 10", 10, [](HWND d) { Choose(d, 116, 2); },
       [](HWND d, PrintJob& j) {
         // job.sheets counts printed sides, not paper. Ten pages are filled up to 12, four go on a
         // piece of paper, so there are 6 sides on 3 sheets.
         EXPECT_EQ(j.sheets.size(), 6u);
         EXPECT_EQ(Text(j.hSheetInfo), L"Paper needed: 3 sheet(s)  (two-sided)");
         // A booklet settles two-sided printing and page scale by itself, so both boxes are
         // switched off.
         EXPECT_FALSE(IsWindowEnabled(j.hDuplexBox));
         EXPECT_FALSE(IsWindowEnabled(j.hScaleBox));
         EXPECT_TRUE(IsWindowEnabled(j.hBorder));
       }},
      {"7 pages, long edge, 2 copies", 7,
       [](HWND d) {
         Choose(d, 113, 1);
         Type(d, 102, L"2");
       },
       [](HWND d, PrintJob& j) {
         EXPECT_EQ(j.copies, 2);
         EXPECT_EQ(j.duplex, 1);
         // Seven sides take 4 sheets with the last back blank, and two copies make 8.
         EXPECT_EQ(Text(j.hSheetInfo), L"Paper needed: 8 sheet(s)  (two-sided)");
         EXPECT_TRUE(IsWindowEnabled(j.hCollate));
       }},
      {"copies 0", 3, [](HWND d) { Type(d, 102, L"0"); }, [](HWND, PrintJob& j) { EXPECT_EQ(j.copies, 1); }},
      {"copies empty", 3, [](HWND d) { Type(d, 102, L""); }, [](HWND, PrintJob& j) { EXPECT_EQ(j.copies, 1); }},
      {"copies 5000", 3, [](HWND d) { Type(d, 102, L"5000"); },
       [](HWND, PrintJob& j) {
         // Copies are held between 1 and 999: 5000 becomes 999, and 3 pages times 999 gives the
         // 2997 sheets below.
         EXPECT_EQ(j.copies, 999);
         EXPECT_EQ(Text(j.hSheetInfo), L"Paper needed: 2997 sheet(s)");
       }},
      {"percent 2", 3,
       [](HWND d) {
         // Entry 3 is the custom scale, and choosing it is what enables the percent field.
         Choose(d, 108, 3);
         Type(d, 117, L"2");
       },
       [](HWND, PrintJob& j) {
         EXPECT_EQ(j.scaleMode, 3);
         // The percentage is held between 5 and 800, so 2 is raised to 5. The next case types 1000
         // without choosing custom scale and still gets 800, so the field is read in other modes
         // too.
         EXPECT_EQ(j.scalePct, 5);
         EXPECT_TRUE(IsWindowEnabled(j.hPct));
       }},
      {"percent 1000", 3, [](HWND d) { Type(d, 117, L"1000"); }, [](HWND, PrintJob& j) { EXPECT_EQ(j.scalePct, 800); }},
      {"typing a range", 5, [](HWND d) { Type(d, 107, L"4-2, 5"); },
       [](HWND d, PrintJob& j) {
         // Typing in the range field moves the radio choice there without a click.
         EXPECT_EQ(SendMessageW(j.hRangeOpt, BM_GETCHECK, 0, 0), BST_CHECKED);
         EXPECT_EQ(SendMessageW(j.hAllPages, BM_GETCHECK, 0, 0), BST_UNCHECKED);
         // A span written backwards is read forwards: "4-2" gives pages 2, 3, 4, and with 5 added
         // the indices are 1 to 4.
         EXPECT_EQ(j.pages, (std::vector<int>{1, 2, 3, 4}));
         EXPECT_EQ(Text(j.hSideInfo), L"Side 1 / 4   210 x 297 mm");
       }},
      {"a range of no page", 5, [](HWND d) { Type(d, 107, L"9"); },
       [](HWND d, PrintJob& j) {
         // Page 9 of a 5-page document is dropped, which leaves no side to print, so the print
         // button goes off.
         EXPECT_TRUE(j.sheets.empty());
         EXPECT_EQ(Text(j.hSideInfo), L"No pages to print");
         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1)));
       }},
      {"current page", 5,
       [](HWND d) {
         // BM_SETCHECK neither clears the other radio buttons nor notifies the dialog, so the old
         // choice is cleared and BN_CLICKED sent by hand.
         SendMessageW(GetDlgItem(d, 104), BM_SETCHECK, BST_UNCHECKED, 0);
         SendMessageW(GetDlgItem(d, 105), BM_SETCHECK, BST_CHECKED, 0);
         SendMessageW(d, WM_COMMAND, MAKEWPARAM(105, BN_CLICKED), (LPARAM)GetDlgItem(d, 105));
       },
       [](HWND, PrintJob& j) { EXPECT_EQ(j.pages, (std::vector<int>{0})); }},
      {"16 per sheet, stepping sides", 40,
       [](HWND d) {
         // Several pages per sheet must be chosen first, since box 118 is disabled for one page
         // per sheet.
         Choose(d, 116, 1);
         Choose(d, 118, 4);
         Click(GetDlgItem(d, 202));
       },
       [](HWND d, PrintJob& j) {
         EXPECT_EQ(j.perSheet, 16);
         // 40 pages at 16 to a side fill two sides and leave 8 for a third. The click on 202 moves
         // the preview to index 1, shown as "Side 2 / 3".
         EXPECT_EQ(j.sheets.size(), 3u);
         EXPECT_EQ(j.previewSheet, 1);
         EXPECT_EQ(Text(j.hSideInfo), L"Side 2 / 3   210 x 297 mm");
         EXPECT_TRUE(IsWindowEnabled(j.hPerSheetBox));
         EXPECT_FALSE(IsWindowEnabled(j.hScaleBox));
       }},
      {"odd pages, reversed, landscape, document only", 5,
       [](HWND d) {
         Choose(d, 114, 1);
         SendMessageW(GetDlgItem(d, 115), BM_SETCHECK, BST_CHECKED, 0);
         Choose(d, 109, 2);
         Choose(d, 120, 1);
       },
       [](HWND, PrintJob& j) {
         // Odd page numbers 1, 3 and 5 are indices 0, 2 and 4; reversing puts 4 first.
         EXPECT_EQ(j.sheets, (std::vector<std::vector<int>>{{4}, {2}, {0}}));
         EXPECT_EQ(j.orientation, 2);
         EXPECT_FALSE(j.annots);
         EXPECT_EQ(Text(j.hSideInfo), L"Side 1 / 3   297 x 210 mm");
       }},
  };
  for (auto& c : cases) {
    UseDoc(c.pages);
    WithDialog([&](HWND dlg) {
      PrintJob* job = Job(dlg);
      ASSERT_TRUE(job);
      c.act(dlg);
      // Messages still queued after the step are handled before expect looks, so changes the
      // dialog makes on a posted message are seen too.
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      // The case name is added to failures reported from inside expect, whose own messages do not
      // name the case.
      SCOPED_TRACE(c.name);
      c.expect(dlg, *job);
    });
  }
}

TEST(PrintDialog, RememberedSettings) {
  UseDoc(2);
  g_prScale = 3;  // never starts on custom scale
  g_prAnnots = 0;
  g_prGray = 1;
  WithDialog([](HWND dlg) {
    PrintJob& j = *Job(dlg);
    // The saved custom scale, 3, is replaced by entry 2 on opening, and job.scaleMode follows the
    // box.
    EXPECT_EQ(SendMessageW(j.hScaleBox, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(j.hContentBox, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageW(j.hGray, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(j.gray);
    EXPECT_FALSE(j.annots);
    EXPECT_EQ(j.scaleMode, 2);
  });
  // The settings are globals, so the values that other tests start from are put back.
  g_prScale = 0;
  g_prAnnots = 1;
  g_prGray = 0;
}

TEST(PrintDialog, PreselectedPrinter) {
  // The last used printer wins if prLast is set and the name is in the list, then the default
  // printer if listed, then the first in the list. With no printers the result is empty. In the
  // fifth row neither "a" nor "b" matches by case, so the first entry, "A", is taken.
  struct Case {
    std::vector<std::wstring> printers;
    std::wstring def;
    bool prLast;
    std::wstring last, chosen;
  } cases[] = {
      {{L"A", L"B", L"C"}, L"B", true, L"C", L"C"},
      {{L"A", L"B", L"C"}, L"B", false, L"C", L"B"},
      {{L"A", L"B", L"C"}, L"B", true, L"Gone", L"B"},
      {{L"A", L"B", L"C"}, L"Gone", true, L"", L"A"},
      {{L"A", L"B"}, L"b", true, L"a", L"A"},  // names compare exactly
      {{}, L"A", true, L"A", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ChoosePrinter(c.printers, c.def, c.prLast, c.last), c.chosen);

  // The second half runs the same rule through the real dialog, with a default printer that
  // differs from the last used one so that the two outcomes can be told apart.
  ASSERT_TRUE(SetDefaultPrinterW(kPdfPrinter));
  UseDoc(1);
  std::wstring keep = g_lastPrinter;
  g_lastPrinter = kSecondPrinter;
  for (int prLast : {1, 0}) {
    g_prLast = prLast;
    WithDialog([&](HWND dlg) {
      EXPECT_EQ(Job(dlg)->printer, prLast ? kSecondPrinter : kPdfPrinter);
      EXPECT_EQ(Text(Job(dlg)->hPrinterBox), prLast ? kSecondPrinter : kPdfPrinter);
    });
  }
  g_prLast = 1;
  g_lastPrinter = keep;
}

TEST(PrintDialog, PicturesInBothThemes) {
  ASSERT_TRUE(SetDefaultPrinterW(kPdfPrinter));
  // Ignoring the last used printer fixes the name shown in the pictures to the default set above.
  g_prLast = 0;
  UseDoc(6);
  g_tab->curPage = 0;
  for (bool dark : {false, true}) {
    // The theme must be in place before the dialog opens and last until it has closed, so the
    // scope object encloses WithDialog.
    ThemeScope theme(dark);
    WithDialog([&](HWND dlg) {
      if (dark) {
        // The dark run also switches to several pages per sheet and ticks 119, so the two pictures
        // cover different dialog states as well as different colours.
        Choose(dlg, 116, 1);
        Choose(dlg, 118, 0);
        SendMessageW(GetDlgItem(dlg, 119), BM_SETCHECK, BST_CHECKED, 0);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(119, BN_CLICKED), (LPARAM)GetDlgItem(dlg, 119));
      }
      // RDW_UPDATENOW makes the dialog and its children paint before the call returns. A plain
      // invalidate would leave the painting queued and the picture could show an older state.
      RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      ExpectPicture(dlg, dark ? L"print-dark" : L"print-light");
    });
  }
  g_prLast = 1;
}
