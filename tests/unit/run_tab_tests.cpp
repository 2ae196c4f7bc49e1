// Runs behind a progress box keep the document they started with: whatever is shown during a run (the closing
// questions, a password box) may leave another tab current, and every part, image, insertion and copied page
// still comes from, or goes into, the run's own tab.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "core/app.h"
#include "operations/combine.h"
#include "operations/jpeg_export.h"
#include "operations/operations.h"
#include "operations/page_ops.h"
#include "operations/split.h"
#include "shell/tabs.h"
#include "tests/unit/copy_support.h"
#include "tests/unit/doc_test.h"
#include "tests/unit/test_support.h"
#include "ui/progress_box.h"

namespace {

// At the step with this text the first tab (the one-page document) becomes current, as a question would leave it.
const wchar_t* g_switchAt = nullptr;
// The step text must match exactly, such as "Part 2 of 10"; otherwise no switch takes place. The
// result is true whether it switched or not.
bool SwitchAtStep(const std::wstring& text) {
  if (g_switchAt && text == g_switchAt) SwitchTab(0);
  return true;
}

// "<stem>-1<ext>" .. "<stem>-<n><ext>", sorted as FilesIn sorts them.
std::vector<std::wstring> Numbered(const std::wstring& stem, int n, const std::wstring& ext) {
  std::vector<std::wstring> names;
  for (int i = 1; i <= n; ++i) names.push_back(stem + L"-" + std::to_wstring(i) + ext);
  // Names sort as text, not by number: "Report-1.pdf", "Report-10.pdf", "Report-2.pdf", because
  // "." comes before "0".
  std::sort(names.begin(), names.end());
  return names;
}

class RunTab : public CopyTabsTest {
 protected:
  void TearDown() override {
    // The hooks are globals, so they are reset before the base class cleans up, even if a test
    // ended early. The compare case relies on this to clear g_testCompare.
    ui::g_progressStep = nullptr;
    g_switchAt = nullptr;
    g_testCompare.clear();
    CopyTabsTest::TearDown();
  }
};

TEST_F(RunTab, EveryRunKeepsTheTabItStartedOn) {
  // The copies get fixed names because the checks expect them in output file names and in the
  // comparison's title.
  const std::wstring dir = TempDir(), report = dir + L"\\Report.pdf", other = dir + L"\\Other.pdf";
  ASSERT_TRUE(CopyFileW(FixturePath(L"report-10p.pdf").c_str(), report.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(FixturePath(L"single-1p.pdf").c_str(), other.c_str(), FALSE));
  const std::wstring three = FixturePath(L"plain-3p.pdf"), seven = FixturePath(L"report-7p.pdf");
  // The lambdas capture this by reference and so see the folder that the loop assigns for each
  // case.
  std::wstring out;
  const struct {
    const char* run;
    const wchar_t* switchAt;
    std::function<void()> start;
    // The tabs are passed in because they are opened anew for each case, after this table is
    // built.
    std::function<void(App* reportTab, App* otherTab)> check;
  } cases[] = {
      {"split", L"Part 2 of 10",
       [&] {
         std::wstring err;
         // The plan "1" gives one page per part, so ten pages become ten files.
         SplitInto(SplitPlan(0, L"1", err), out);
       },
       [&](App*, App*) {
         EXPECT_EQ(App::toast, L"Split into 10 file(s)");
         ASSERT_EQ(FilesIn(out), Numbered(L"Report", 10, L".pdf"));
         for (int i = 1; i <= 10; ++i) {
           Opened part(out + L"\\Report-" + std::to_wstring(i) + L".pdf", nullptr);
           ASSERT_NE(part.doc, nullptr) << i;
           EXPECT_EQ(FPDF_GetPageCount(part.doc), 1) << i;
           // The page text proves the source: a run that followed the switch at part 2 would have
           // read the one-page document from there on.
           EXPECT_EQ(PageText(part.doc, 0), "Report page " + std::to_string(i)) << i;
         }
       }},
      {"JPEG export", L"Page 2 of 10", [&] { EXPECT_EQ(PdfToJpgIn(out), 10); },
       [&](App*, App*) {
         EXPECT_EQ(App::toast, L"Images saved: 10 file(s)");
         EXPECT_EQ(FilesIn(out), Numbered(L"Report", 10, L".jpg"));
       }},
      {"insert", L"File 2 of 2", [&] { InsertFileList(0, {seven, three}); },
       [&](App* reportTab, App* otherTab) {
         EXPECT_EQ(g_tab, reportTab);
         // That is 10 pages of the report plus 3 and 7 inserted ones.
         ASSERT_EQ(FPDF_GetPageCount(reportTab->pdf.doc), 20);
         // After page 1 the files in sorted order: plain-3p.pdf, then report-7p.pdf.
         EXPECT_EQ(PageText(reportTab->pdf.doc, 0), "Report page 1");
         // Index 0 is the report's first page and 1 to 3 are plain-3p.pdf, so report-7p.pdf fills
         // 4 to 10 and the report goes on at 11.
         EXPECT_EQ(PageText(reportTab->pdf.doc, 4), "Report page 1");
         EXPECT_EQ(PageText(reportTab->pdf.doc, 10), "Report page 7");
         EXPECT_EQ(PageText(reportTab->pdf.doc, 11), "Report page 2");
         EXPECT_TRUE(reportTab->dirty);
         // The tab that became current during the run must show no trace of it: no pages, no
         // change mark and no undo step.
         EXPECT_EQ(FPDF_GetPageCount(otherTab->pdf.doc), 1);
         EXPECT_FALSE(otherTab->dirty);
         EXPECT_TRUE(otherTab->docUndo.empty());
       }},
      {"combine", L"File 1 of 2", [&] { BuildFromFiles({L"", seven}, true, L"Joined"); },
       [&](App* reportTab, App* otherTab) {
         ASSERT_EQ(g_tabs.size(), 3u);
         EXPECT_NE(g_tab, reportTab);
         EXPECT_NE(g_tab, otherTab);
         // The report's 10 pages come first and the 7 of the other file follow, so the seam lies
         // between indexes 9 and 10.
         ASSERT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 17);
         EXPECT_EQ(PageText(g_tab->pdf.doc, 9), "Report page 10");
         EXPECT_EQ(PageText(g_tab->pdf.doc, 10), "Report page 1");
       }},
      {"compare", L"Page 2 of 10",
       [&] {
         g_testCompare = seven;
         CompareDocs();
       },
       [&](App*, App*) {
         ASSERT_EQ(g_tabs.size(), 3u);
         // The title names the report, although the other tab was current from the second page on.
         EXPECT_EQ(g_tab->title, L"Compare Report - report-7p");
         EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 10);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    CloseAll();
    // The order matters: the one-page document gets index 0, which SwitchAtStep makes current, and
    // the report, opened last, is the current tab when the run starts.
    ASSERT_TRUE(OpenPath(other, false, L""));
    ASSERT_TRUE(OpenPath(report, false, L""));
    ASSERT_EQ(g_tabs.size(), 2u);
    App* reportTab = g_tab;
    App* otherTab = g_tabs[0];
    out = TempDir();
    App::toast.clear();
    // The switch is armed only after both documents are open, so that opening them cannot set it
    // off.
    g_switchAt = c.switchAt;
    ui::g_progressStep = SwitchAtStep;
    c.start();
    ui::g_progressStep = nullptr;
    g_switchAt = nullptr;
    c.check(reportTab, otherTab);
  }
}

}  // namespace
