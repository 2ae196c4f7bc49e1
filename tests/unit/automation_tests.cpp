// Automation options: action codes, drag steps, print modes, the split value and result files.
#include <gtest/gtest.h>
#include <windows.h>
#include "shell/automation.h"
#include "shell/command_line.h"
#include "tests/unit/test_support.h"

namespace {
// A u8 literal is made of char8_t in C++20 and does not convert to std::string, so the pointer is
// recast; the bytes stay the same UTF-8.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// One option and the two results it must give: the integer it is packed into, and the action that
// integer unpacks to. Kinds without a position expect the point {0, 0}, and tap and double expect
// value 0.
struct CodeCase {
  std::vector<std::wstring> args;
  int code;
  ActionKind kind;
  int value;
  POINT pt;
};

// A position is packed as base + x * 4000 + y, with base 10000000 for a tap and 30000000 for a
// double. So 300,400 gives 10000000 + 1200000 + 400 = 11200400, and dividing the part above the
// base by 4000 gives x back, with y as the remainder. The other kinds add a plain number to their
// base, and a negative code is a button whose value is the code without its sign. The --run rows
// pass a code through unchanged, which reaches the last code of several ranges.
TEST(ActionCodes, OptionToCodeToAction) {
  const CodeCase cases[] = {
      {{L"--tap", L"300,400"}, 11200400, ActionKind::Tap, 0, {300, 400}},
      {{L"--tap", L"300"}, 11200000, ActionKind::Tap, 0, {300, 0}},
      {{L"--tap", L"x,7"}, 10000000, ActionKind::Tap, 0, {0, 0}},  // reading stops at the first bad number
      {{L"--tap", L"3999,3999"}, 25999999, ActionKind::Tap, 0, {3999, 3999}},
      {{L"--tap", L"2,4000"}, 10012000, ActionKind::Tap, 0, {3, 0}},  // y beyond 3999 spills into x
      {{L"--dbl", L"5,6"}, 30020006, ActionKind::Double, 0, {5, 6}},
      {{L"--dbl", L"0,0"}, 30000000, ActionKind::Double, 0, {0, 0}},
      {{L"--type", L"a"}, 50000000, ActionKind::Type, 0, {}},
      {{L"--find", L"b"}, 80000000, ActionKind::Find, 0, {}},
      {{L"--drag", L"1,2,3,4"}, 60000000, ActionKind::Drag, 0, {}},
      {{L"--key", L"34"}, 70000034, ActionKind::Key, 34, {}},
      {{L"--run", L"-1108"}, -1108, ActionKind::Button, 1108, {}},
      {{L"--run", L"0"}, 0, ActionKind::Command, 0, {}},
      {{L"--run", L"9999999"}, 9999999, ActionKind::Command, 9999999, {}},
      {{L"--run", L"29999999"}, 29999999, ActionKind::Tap, 0, {4999, 3999}},
      {{L"--run", L"49999999"}, 49999999, ActionKind::Double, 0, {4999, 3999}},
      {{L"--run", L"59999999"}, 59999999, ActionKind::Type, 9999999, {}},
      {{L"--run", L"69999999"}, 69999999, ActionKind::Drag, 9999999, {}},
      {{L"--run", L"79999999"}, 79999999, ActionKind::Key, 9999999, {}},
      {{L"--run", L"80000002"}, 80000002, ActionKind::Find, 2, {}},
  };
  for (const auto& c : cases) {
    CmdLine cl = ParseCommandLine(c.args);
    // Fatal on purpose: with no action parsed, the index 0 below would read past the end of the
    // vector.
    ASSERT_EQ(cl.actions.size(), 1u) << c.args[1];
    EXPECT_EQ(cl.actions[0], c.code) << c.args[1];
    // Decodes the expected code rather than the parsed one, so an encoding failure does not also
    // show up as a decoding failure.
    Action a = DecodeAction(c.code);
    EXPECT_EQ(a.kind, c.kind) << c.args[1];
    EXPECT_EQ(a.value, c.value) << c.args[1];
    EXPECT_EQ(a.pt.x, c.pt.x) << c.args[1];
    EXPECT_EQ(a.pt.y, c.pt.y) << c.args[1];
  }
}

TEST(ActionCodes, TextListIsSharedByTypeAndFind) {
  CmdLine c = ParseCommandLine({L"--find", L"x", L"--type", L"a", L"--drag", L"0,0,1,1", L"--find", L"b",
                                L"--drag", L"5,5,9,9"});
  // The last digits are list positions. Type and find count through one text list (x = 0, a = 1, b
  // = 2), while drags count separately from 0, so the second drag is 60000001 although three texts
  // came before it.
  EXPECT_EQ(c.actions, (std::vector<int>{80000000, 50000001, 60000000, 80000002, 60000001}));
  EXPECT_EQ(c.texts, (std::vector<std::wstring>{L"x", L"a", L"b"}));
  EXPECT_EQ(DecodeAction(c.actions[3]).value, 2);
  EXPECT_EQ(DecodeAction(c.actions[4]).value, 1);
}

// Step k lies at start + (end - start) * k / 6 in integer arithmetic. From 0 to -7, step 1 is -7 /
// 6 = -1, where rounding down would give -2, and step 5 is -35 / 6 = -5. Step 6 lands exactly on
// the end point.
TEST(ActionCodes, DragStepsTruncateTowardZero) {
  struct Case {
    std::array<int, 4> d;
    // Six equal steps need seven points, both ends included; the loop bound below must match this
    // size.
    std::array<POINT, 7> path;
  } cases[] = {
      {{100, 100, 160, 40}, {{{100, 100}, {110, 90}, {120, 80}, {130, 70}, {140, 60}, {150, 50}, {160, 40}}}},
      {{0, 0, -7, 5}, {{{0, 0}, {-1, 0}, {-2, 1}, {-3, 2}, {-4, 3}, {-5, 4}, {-7, 5}}}},
      {{10, 10, 10, 10}, {{{10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}}}},
  };
  for (const auto& c : cases) {
    auto path = DragPath(c.d);
    for (int k = 0; k < 7; ++k) {
      EXPECT_EQ(path[k].x, c.path[k].x) << "step " << k;
      EXPECT_EQ(path[k].y, c.path[k].y) << "step " << k;
    }
  }
}

TEST(PrintMode, JobOfThePrintOption) {
  PrintJob job = AutomationPrintJob();
  EXPECT_EQ(job.printer, L"Microsoft Print to PDF");
  EXPECT_EQ(job.copies, 1);
  EXPECT_EQ(job.layout, 0);
  // Four per sheet is set even though the layout is 0, which is why modes without nup still expect
  // 4 in the table below.
  EXPECT_EQ(job.perSheet, 4);
  EXPECT_EQ(job.scaleMode, 0);
  EXPECT_EQ(job.scalePct, 100);
  EXPECT_TRUE(job.collate);
  EXPECT_TRUE(job.annots);
  EXPECT_FALSE(job.gray || job.border || job.reverse);
  EXPECT_EQ(job.paperSel, -1);
  for (const auto& p : job.geom) EXPECT_EQ(p, (std::array<double, 6>{8.27, 11.69, 0, 0, 8.27, 11.69}));

  // Keywords are found inside the text without needing separators, as nup4gray shows. A missing
  // number or one below 2 gives 2 per sheet, and one above 16 gives 16. With booklet and nup9
  // together the layout is the booklet's 2, but the 9 is still taken.
  struct Case {
    const wchar_t* mode;
    int layout, perSheet, subset;
    bool gray, reverse, frames;
  } cases[] = {
      {L"nup4gray", 1, 4, 0, true, false, false},
      {L"nup", 1, 2, 0, false, false, false},
      {L"nup2", 1, 2, 0, false, false, false},
      {L"nup-5", 1, 2, 0, false, false, false},
      {L"nup16", 1, 16, 0, false, false, false},
      {L"nup20", 1, 16, 0, false, false, false},  // the largest grid holds 16
      {L"booklet nup9", 2, 9, 0, false, false, false},
      {L"odd,rev,border", 0, 4, 1, false, true, true},
      {L"NUP4 GRAY", 0, 4, 0, false, false, false},  // keywords are case-sensitive
      {L"od", 0, 4, 0, false, false, false},         // shorter than three characters
      {L"", 0, 4, 0, false, false, false},
  };
  for (const auto& c : cases) {
    // Each mode starts from a new job, because flags set by an earlier case would otherwise carry
    // over into the next one.
    PrintJob j = AutomationPrintJob();
    ApplyPrintMode(j, c.mode);
    EXPECT_EQ(j.layout, c.layout) << c.mode;
    EXPECT_EQ(j.perSheet, c.perSheet) << c.mode;
    EXPECT_EQ(j.subset, c.subset) << c.mode;
    EXPECT_EQ(j.gray, c.gray) << c.mode;
    EXPECT_EQ(j.reverse, c.reverse) << c.mode;
    EXPECT_EQ(j.border, c.frames) << c.mode;
  }
}

// The text before the first bar gives the mode by its leading number, so " 3x" is 3 and "abc" is
// 0. The text after the last bar is the folder, and whatever lies between is the ranges, which may
// be empty or contain bars themselves.
TEST(SplitValue, NeedsBothSeparatorsAndAFolder) {
  struct Case {
    const wchar_t* value;
    bool ok;
    int mode;
    const wchar_t *ranges, *folder;
  } cases[] = {
      {L"0|2|C:\\out", true, 0, L"2", L"C:\\out"},
      {L"1|1-3, 5|D:\\แยก", true, 1, L"1-3, 5", L"D:\\แยก"},
      {L"1|1-3|4|C:\\o", true, 1, L"1-3|4", L"C:\\o"},  // ranges run from the first to the last bar
      {L" 3x|1|C:\\o", true, 3, L"1", L"C:\\o"},
      {L"abc||C:\\o", true, 0, L"", L"C:\\o"},
      {L"1|C:\\out", false, 1, L"", L"C:\\out"},  // one bar: a folder, no ranges
      {L"1|1-3|", false, 1, L"1-3", L""},         // no folder
      {L"1-3", false, 1, L"", L""},
      {L"", false, 0, L"", L""},
  };
  for (const auto& c : cases) {
    SplitSpec s;
    EXPECT_EQ(ParseSplitSpec(c.value, s), c.ok) << c.value;
    // Mode and folder are checked for refused values too: "1|C:\\out" fails but still yields mode
    // 1 and its folder.
    EXPECT_EQ(s.mode, c.mode) << c.value;
    EXPECT_EQ(s.folder, c.folder) << c.value;
    // Ranges are compared only for accepted values, so the ranges column of a refused row is not
    // tested.
    if (c.ok) {
      EXPECT_EQ(s.ranges, c.ranges) << c.value;
    }
  }
}

TEST(ResultFile, WritesUtf8WithoutMarkOrLineEnd) {
  std::wstring dir = TempDir();
  // All cases write to this one path, so each write after the first also tests overwriting; the
  // empty text comes last and must leave no bytes behind.
  std::wstring path = dir + L"\\split.log";
  struct Case {
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {L"SPLIT 3", "SPLIT 3"},
      {L"ERROR: ช่วงหน้าไม่ถูกต้อง: x", U8(u8"ERROR: ช่วงหน้าไม่ถูกต้อง: x")},
      {L"PRINT FAILED: C:\\Ünïcode\\€", U8(u8"PRINT FAILED: C:\\Ünïcode\\€")},
      {L"", ""},
  };
  for (const auto& c : cases) {
    WriteResultFile(path, c.text);  // a shorter text replaces a longer one completely
    auto got = ReadBytes(path);
    // Compares raw bytes, so a byte order mark or an added line end would fail here.
    EXPECT_EQ(std::string(got.begin(), got.end()), c.bytes);
  }
  // A file that cannot be created is skipped without a trace.
  WriteResultFile(dir + L"\\missing\\split.log", L"SPLIT 1");
  // The missing parent folder must not be created as a side effect of the failed write.
  EXPECT_EQ(GetFileAttributesW((dir + L"\\missing").c_str()), INVALID_FILE_ATTRIBUTES);
}
}  // namespace
