// Splitting: the plan of every mode with its names and messages, safe file names, unique names on writing.
#include <gtest/gtest.h>
#include "core/app.h"
#include "core/save.h"
#include "operations/operations.h"
#include "operations/split.h"
#include "tests/unit/copy_support.h"
#include "tests/unit/test_support.h"
#include "ui/progress_box.h"

namespace {

class SplitTest : public testing::Test {
 protected:
  void SetUp() override { g_quiet = true; }
  void TearDown() override {
    ResetEditState();
    g_tab->pdf.Release();
    g_tab->pdf.bytes.clear();
  }
  // Opens a fixture under the display name Report.pdf.
  static void Open(const wchar_t* fixture) {
    ASSERT_TRUE(LoadFile(FixturePath(fixture), false, L"")) << fixture;
    g_tab->title = L"Report.pdf";
  }
};

struct Part {
  std::wstring name;
  std::vector<int> pages;  // one-based
};

std::vector<Part> Plan(int mode, const std::wstring& arg, std::wstring& err) {
  std::vector<Part> out;
  for (auto& p : SplitPlan(mode, arg, err)) {
    Part q{p.name, {}};
    for (int i : p.pages) q.pages.push_back(i + 1);
    out.push_back(q);
  }
  return out;
}

bool operator==(const Part& a, const Part& b) { return a.name == b.name && a.pages == b.pages; }
void PrintTo(const Part& p, std::ostream* os) {
  *os << std::string(p.name.begin(), p.name.end()) << ":";
  for (int i : p.pages) *os << " " << i;
}

TEST_F(SplitTest, PlansOfEveryModeWithTheirNamesAndMessages) {
  const struct {
    const wchar_t* fixture;
    int mode;
    const wchar_t* arg;
    std::vector<Part> want;
    const wchar_t* err;
  } cases[] = {
      {L"report-7p.pdf", 0, L"3", {{L"Report-1-3", {1, 2, 3}}, {L"Report-4-6", {4, 5, 6}}, {L"Report-7", {7}}}, L""},
      {L"report-7p.pdf", 0, L" +9x", {{L"Report-1-7", {1, 2, 3, 4, 5, 6, 7}}}, L""},
      {L"report-7p.pdf", 0, L"0", {}, L"Pages per file must be a number of 1 or more"},
      {L"report-7p.pdf", 0, L"-2", {}, L"Pages per file must be a number of 1 or more"},
      {L"report-7p.pdf", 0, L"abc", {}, L"Pages per file must be a number of 1 or more"},
      {L"report-10p.pdf", 1, L"1-3, 4-7; 8-",
       {{L"Report-1-3", {1, 2, 3}}, {L"Report-4-7", {4, 5, 6, 7}}, {L"Report-8-10", {8, 9, 10}}}, L""},
      {L"report-10p.pdf", 1, L"1-3,,5", {{L"Report-1-3", {1, 2, 3}}, {L"Report-5", {5}}}, L""},
      {L"report-10p.pdf", 1, L"3-1", {{L"Report-1-3", {1, 2, 3}}}, L""},
      {L"report-10p.pdf", 1, L"1-3, x", {}, L"Invalid page range: x"},
      {L"report-10p.pdf", 1, L"", {}, L"There are no pages to split"},
      {L"report-10p.pdf", 1, L" ; , ", {}, L"There are no pages to split"},
      {L"report-10p.pdf", 3, L"1-2, 5", {{L"Report-selected", {1, 2, 5}}}, L""},
      {L"report-10p.pdf", 3, L"2, 2", {{L"Report-selected", {2, 2}}}, L""},
      {L"report-bm-10p.pdf", 2, L"ignored",
       {{L"Report-1 A/B", {1, 2, 3, 4, 5, 6, 7}}, {L"Report-2 C:", {8, 9, 10}}}, L""},
      {L"report-nested-10p.pdf", 2, L"", {}, L"This document has no bookmarks"},
      {L"report-10p.pdf", 2, L"", {}, L"This document has no bookmarks"},
      {L"zero-pages.pdf", 0, L"1", {}, L"There are no pages to split"},
  };
  for (auto& c : cases) {
    Open(c.fixture);
    std::wstring err;
    EXPECT_EQ(Plan(c.mode, c.arg, err), c.want) << c.mode << " " << std::string(c.arg, c.arg + wcslen(c.arg));
    EXPECT_EQ(err, c.err);
  }
}

TEST(SplitNames, SafeNamesForTheFileSystem) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"Report-1 A/B", L"Report-1 A_B"},
      {L"a\\b:c*d?e\"f<g>h|i", L"a_b_c_d_e_f_g_h_i"},
      {std::wstring(L"tab\there\x1f\0x", 11), L"tab_here__x"},
      {L"dots... . ", L"dots"},
      {L"...", L"_"},
      {L"", L"_"},
      {L"  ", L"_"},
      {std::wstring(99, L'x') + L" y", std::wstring(99, L'x')},  // cut to 100, then the blank goes
      {std::wstring(120, L'z'), std::wstring(100, L'z')},
      {L"ไทย.pdf", L"ไทย.pdf"},
  };
  for (auto& [in, want] : cases) EXPECT_EQ(SafeName(in), want);
}

TEST_F(SplitTest, WrittenNamesAreUniqueRegardlessOfCase) {
  Open(L"report-10p.pdf");
  std::wstring dir = TempDir();
  std::vector<SplitPart> parts = {
      {L"Report-1-3", {0, 1, 2}}, {L"Report-1-3", {0, 1, 2}}, {L"REPORT-1-3", {4}}, {L"a/b", {9}}, {L"a:b", {8}},
  };
  EXPECT_EQ(WriteParts(parts, dir), 5);
  for (const wchar_t* name :
       {L"Report-1-3.pdf", L"Report-1-3 (2).pdf", L"REPORT-1-3 (3).pdf", L"a_b.pdf", L"a_b (2).pdf"})
    EXPECT_NE(GetFileAttributesW((dir + L"\\" + name).c_str()), INVALID_FILE_ATTRIBUTES) << (void*)name;
  // A folder that cannot be written gets nothing, and says so by the count.
  EXPECT_EQ(WriteParts(parts, dir + L"\\missing\\deeper"), 0);
}

// Each part holds the fields of its own pages, whole and pointing nowhere outside the part: the radio group
// that spans both pages keeps in each part only the button of the part's page.
TEST_F(SplitTest, WrittenPartsKeepTheFieldsOfTheirPages) {
  Open(L"form-tree-2p.pdf");
  std::wstring dir = TempDir();
  EXPECT_EQ(WriteParts({{L"one", {0}}, {L"two", {1}}, {L"both", {1, 0}}}, dir), 3);
  struct Case {
    const wchar_t* name;
    PageWidgets widgets;
  } cases[] = {
      {L"one", {{"person.name.first=Ann@11", "size:off"}}},
      {L"two", {{"person.age=41@11", "size:on"}}},
      {L"both", {{"person.age=41@11", "size:on"}, {"person.name.first=Ann@11", "size:off"}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadFile(dir + L"\\" + c.name + L".pdf", false, L"")) << (void*)c.name;
    EXPECT_EQ(AllWidgets(), c.widgets) << (void*)c.name;
    EXPECT_EQ(Flaws(), "") << (void*)c.name;
  }
}

// The box counts the parts as they are written; Cancel stops the run before the next part, the parts
// written stay whole, and the message says how many of all there are.
TEST_F(SplitTest, PartsAreCountedAndCancelKeepsThoseWritten) {
  Open(L"report-7p.pdf");
  static std::vector<std::wstring> shown;
  static size_t cancelAt;
  ui::g_progressStep = [](const std::wstring& text) {
    shown.push_back(text);
    return shown.size() < cancelAt;
  };
  const std::vector<SplitPart> plan = {{L"a", {0}}, {L"b", {1, 2}}, {L"c", {3}}, {L"d", {4, 5}}, {L"e", {6}}};
  const struct {
    size_t cancelAt;
    std::vector<std::wstring> shown, written;
    const wchar_t* toast;
  } cases[] = {
      {99, {L"Part 1 of 5", L"Part 2 of 5", L"Part 3 of 5", L"Part 4 of 5", L"Part 5 of 5"},
       {L"a.pdf", L"b.pdf", L"c.pdf", L"d.pdf", L"e.pdf"}, L"Split into 5 file(s)"},
      {1, {L"Part 1 of 5"}, {}, L"Split stopped. The files already written are kept: 0 of 5 file(s)"},
      {3, {L"Part 1 of 5", L"Part 2 of 5", L"Part 3 of 5"}, {L"a.pdf", L"b.pdf"},
       L"Split stopped. The files already written are kept: 2 of 5 file(s)"},
  };
  std::wstring dir;
  for (const auto& c : cases) {
    shown.clear();
    cancelAt = c.cancelAt;
    dir = TempDir();
    App::toast.clear();
    SplitInto(plan, dir);
    EXPECT_EQ(shown, c.shown) << c.cancelAt;
    EXPECT_EQ(FilesIn(dir), c.written) << c.cancelAt;
    EXPECT_EQ(App::toast, c.toast) << c.cancelAt;
  }
  ui::g_progressStep = nullptr;
  ASSERT_TRUE(LoadFile(dir + L"\\b.pdf", false, L""));
  EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 2);
}

// A part that cannot be written ends the run there: the message and the --split result name the file and the
// reason and say how many of all the parts stand, the old file of that name stays byte for byte, and nothing
// else is left in the folder.
TEST_F(SplitTest, APartThatCannotBeWrittenEndsTheRunNamingFileAndReason) {
  Open(L"report-7p.pdf");
  g_tab->title = L"alpha.pdf";
  std::wstring err;
  const std::vector<SplitPart> plan = SplitPlan(0, L"1", err);
  ASSERT_EQ(plan.size(), 7u);
  static const wchar_t* failAt;  // the step before which the next write fails
  ui::g_progressStep = [](const std::wstring& text) {
    if (failAt && text == failAt) g_saveFaults.failWrites = 1;
    return true;
  };
  const struct {
    const char* name;
    bool share0, readOnly;
    const wchar_t* failWriteAt;
    const wchar_t* reason;
  } cases[] = {
      {"open elsewhere without sharing", true, false, nullptr, L"the file is open in another program"},
      {"read-only", false, true, nullptr, L"the file is read-only"},
      {"a write that fails", false, false, L"Part 3 of 7", L"the disk is full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring dir = TempDir(), old = dir + L"\\alpha-3.pdf";
    // An earlier split left alpha-3.pdf holding other pages.
    ASSERT_EQ(WriteParts({{L"alpha-3", {4, 5, 6}}}, dir), 1);
    const std::vector<uint8_t> before = ReadBytes(old);
    HANDLE held = c.share0 ? CreateFileW(old.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                           : INVALID_HANDLE_VALUE;
    if (c.readOnly) SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_READONLY);
    failAt = c.failWriteAt;
    App::toast.clear();
    SplitInto(plan, dir);
    WriteRun run;
    EXPECT_EQ(WriteParts(plan, dir, &run), 2);
    failAt = nullptr;
    g_saveFaults = SaveFaults{};
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_NORMAL);
    const std::wstring want = L"ERROR: Could not save the file:\n" + old + L"\n(" + c.reason +
                              L")\nSplit stopped. The files already written are kept: 2 of 7 file(s)";
    EXPECT_EQ(App::toast, want);
    EXPECT_EQ(L"ERROR: " + SplitResultText(run), want);
    EXPECT_FALSE(run.Whole());
    EXPECT_EQ(ReadBytes(old), before);
    EXPECT_EQ(FilesIn(dir), (std::vector<std::wstring>{L"alpha-1.pdf", L"alpha-2.pdf", L"alpha-3.pdf"}));
  }
  ui::g_progressStep = nullptr;
}

}  // namespace
