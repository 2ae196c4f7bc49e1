// Files a tab holds: every command that writes a file the user names refuses one, as Save As does.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/save.h"
#include "operations/jpeg_export.h"
#include "operations/office_convert.h"
#include "operations/operations.h"
#include "operations/page_ops.h"
#include "operations/split.h"
#include "shell/tabs.h"
#include "tests/unit/doc_test.h"

namespace {

const std::wstring kHeld =
    L"ERROR: This file is open in another tab, so it was not saved. Close that tab first, or save under another "
    L"name:\n";

class HeldFiles : public DocTest {
 protected:
  void TearDown() override {
    while (g_tabs.size() > 1) CloseTab((int)g_tabs.size() - 1);
    DocTest::TearDown();
  }
};

// The source document in the first tab and a file in the second tab; each command is aimed at the file
// a tab holds (the other tab's or the source's own) and must leave it and the folder as they were, with
// the Save As message naming it.
TEST_F(HeldFiles, EveryCommandThatWritesANamedFileRefusesOneATabHolds) {
  const std::wstring dir = TempDir(), source = dir + L"\\Report.pdf";
  ASSERT_TRUE(CopyFileW(FixturePath(L"report-7p.pdf").c_str(), source.c_str(), FALSE));
  // Another tab holds a PDF under each name a command below writes.
  const std::wstring names[] = {L"Held.pdf", L"Held.txt", L"Held.docx", L"Report-2.jpg", L"Report-1-3.pdf"};
  for (const std::wstring& name : names)
    ASSERT_TRUE(CopyFileW(FixturePath(L"single-1p.pdf").c_str(), (dir + L"\\" + name).c_str(), FALSE));
  ASSERT_TRUE(OpenPath(source, false, L""));
  App* sourceTab = g_tab;
  for (const std::wstring& name : names) ASSERT_TRUE(OpenPath(dir + L"\\" + name, false, L"")) << Utf8(name);
  ASSERT_EQ(g_tabs.size(), 1 + std::size(names));
  const struct {
    const char* command;
    std::wstring target;
    std::function<void()> run;
  } cases[] = {
      {"extract", dir + L"\\Held.pdf", [&] { EXPECT_FALSE(ExtractTo({0, 1}, dir + L"\\Held.pdf")); }},
      {"extract over the source", source, [&] { EXPECT_FALSE(ExtractTo({0}, source)); }},
      {"split", dir + L"\\Report-1-3.pdf",
       [&] { SplitInto({{L"Report-4-6", {3, 4, 5}}, {L"Report-1-3", {0, 1, 2}}, {L"Report-7", {6}}}, dir); }},
      {"text", dir + L"\\Held.txt", [&] { EXPECT_FALSE(PdfToTextFile(dir + L"\\Held.txt")); }},
      {"JPEG images", dir + L"\\Report-2.jpg", [&] { EXPECT_EQ(PdfToJpgIn(dir), -1); }},
      {"Word", dir + L"\\Held.docx", [&] { EXPECT_FALSE(PdfToWordFile(dir + L"\\Held.docx")); }},
      {"save as", dir + L"\\Held.pdf", [&] { EXPECT_FALSE(SaveTo(dir + L"\\Held.pdf")); }},
  };
  const std::vector<std::wstring> files = FilesIn(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::vector<uint8_t> before = ReadBytes(c.target);
    SwitchTab(0);
    ASSERT_EQ(g_tab, sourceTab);
    App::toast.clear();
    c.run();
    EXPECT_EQ(App::toast, kHeld + c.target);
    EXPECT_EQ(ReadBytes(c.target), before);
    EXPECT_EQ(FilesIn(dir), files);
    EXPECT_EQ(g_tab->path, source);
  }
  // The --split run says so in its result instead, having written nothing either.
  WriteRun run;
  EXPECT_EQ(WriteParts({{L"Report-7", {6}}, {L"Report-1-3", {0}}}, dir, &run), 0);
  EXPECT_FALSE(run.Whole());
  EXPECT_EQ(L"ERROR: " + SplitResultText(run), kHeld + dir + L"\\Report-1-3.pdf");
  EXPECT_EQ(FilesIn(dir), files);
  // A file no tab holds is written as before.
  App::toast.clear();
  EXPECT_TRUE(ExtractTo({0}, dir + L"\\Free.pdf"));
  EXPECT_EQ(App::toast, L"Saved: Free.pdf");
}

}  // namespace
