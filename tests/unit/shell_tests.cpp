// Start-up pieces of the shell: path helpers, command line, settings and recent files.
#include <gtest/gtest.h>
#include <windows.h>
#include "core/app.h"
#include "shell/command_line.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "shell/single_instance.h"
#include "tests/unit/test_support.h"

namespace {
// Checks the small start-up functions by feeding them tables of input and comparing what comes
// back. The path, command-line and open-request tests depend only on their arguments, apart from
// one that needs real files and a changed current folder. The settings tests go through the
// registry instead: they store a value, call ReadSettings and look at the globals it fills. Those
// globals outlive a test, so a check means something only after a fresh ReadSettings.
struct PathCase {
  const wchar_t *path, *base, *stem, *ext;
};

TEST(Paths, SplitsNamesAndExtensions) {
  // The stem ends at the last dot of the name, so Report.Final.PDF keeps its first dot, while a
  // dot in a folder name does not count. Extensions come back in lower case and without the dot.
  const PathCase cases[] = {
      {L"C:\\Docs\\Report.Final.PDF", L"Report.Final.PDF", L"Report.Final", L"pdf"},
      {L"C:\\My.Folder\\readme", L"readme", L"readme", L""},
      {L"C:/scans/page.jpeg", L"page.jpeg", L"page", L"jpeg"},
      {L".pdf", L".pdf", L"", L"pdf"},
      {L"name.", L"name.", L"name", L""},
      {L"C:\\Docs\\", L"", L"", L""},
      {L"", L"", L"", L""},
      {L"D:\\เอกสาร\\สัญญา.PDF", L"สัญญา.PDF", L"สัญญา", L"pdf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    EXPECT_EQ(Stem(c.path), c.stem) << c.path;
    EXPECT_EQ(Ext(c.path), c.ext) << c.path;
  }
}

// One file under every spelling that names it; other files, and no file, are never the same.
TEST(Paths, SameFileWhateverTheSpelling) {
  std::wstring dir = TempDir(), file = dir + L"\\Long Report Name.pdf", other = dir + L"\\other.pdf";
  for (const std::wstring& f : {file, other}) {
    // CREATE_NEW fails if the file already exists, so leftovers of an earlier run stop the test
    // here. Each file holds its own path as text, which makes the two differ in content as well as
    // in name.
    HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, f.c_str(), (DWORD)(f.size() * 2), &put, nullptr);
    CloseHandle(h);
  }
  wchar_t shortName[MAX_PATH] = {};
  // On a volume without short names this call gives back the long path, and the short-name case
  // then still holds.
  ASSERT_GT(GetShortPathNameW(file.c_str(), shortName, MAX_PATH), 0u);
  std::wstring upper = file, slashes = file;
  CharUpperBuffW(upper.data(), (DWORD)upper.size());
  for (wchar_t& c : slashes)
    if (c == L'\\') c = L'/';
  std::wstring link = dir + L"\\hard link.pdf";
  // Not every file system has hard links, so the outcome is kept and the link is only compared
  // when it was made.
  bool linked = CreateHardLinkW(link.c_str(), file.c_str(), nullptr) != 0;
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  // The bare file name in the table resolves only while the temporary folder is the current one.
  ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
  struct Case {
    std::wstring a, b;
    bool same;
  } cases[] = {
      {file, file, true},
      {file, upper, true},
      {file, slashes, true},
      {file, dir + L"\\sub\\..\\.\\Long Report Name.pdf", true},
      {file, shortName, true},
      {file, L"Long Report Name.pdf", true},  // relative to the current folder
      {dir + L"\\not yet.pdf", dir + L"\\NOT YET.pdf", true},  // a file still to be written
      {file, other, false},
      {file, dir + L"\\Long Report Name.pdf.bak", false},
      {file, L"", false},
      {L"", L"", false},
  };
  for (const Case& c : cases) {
    // Both orders are tried because the answer must not depend on which path comes first.
    EXPECT_EQ(SameFile(c.a, c.b), c.same) << Utf8(c.a) << " | " << Utf8(c.b);
    EXPECT_EQ(SameFile(c.b, c.a), c.same) << Utf8(c.b) << " | " << Utf8(c.a);
  }
  if (linked) {
    EXPECT_TRUE(SameFile(file, link));  // one file under two names
  }
  // Windows does not remove a folder that is a process's current one, so this has to come before
  // RemoveDirectoryW.
  SetCurrentDirectoryW(cwd);
  for (const std::wstring& f : {file, other, link}) DeleteFileW(f.c_str());
  RemoveDirectoryW(dir.c_str());
}

TEST(CommandLine, DocumentsAndUserOptions) {
  // The b.pdf after --temp takes the first place from a.pdf, which is not moved to the further
  // documents: only c.pdf ends up there.
  CmdLine c = ParseCommandLine({L"a.pdf", L"--temp", L"b.pdf", L"c.pdf", L"--title", L"Scan", L"--new"});
  EXPECT_EQ(c.first, L"b.pdf");
  EXPECT_TRUE(c.temp);
  EXPECT_EQ(c.more, std::vector<std::wstring>{L"c.pdf"});
  EXPECT_EQ(c.title, L"Scan");
  EXPECT_FALSE(MayForward(c));

  // --convert takes everything after it, options included: the four pieces are x.docx, y.png,
  // --lang and th, so the language stays at -1, its value when not given.
  c = ParseCommandLine({L"--convert", L"x.docx", L"y.png", L"--lang", L"th"});
  EXPECT_EQ(c.convert.size(), 4u);
  EXPECT_EQ(c.lang, -1);

  c = ParseCommandLine({L"a.pdf", L"--lang"});  // an option without its value is ignored
  EXPECT_EQ(c.lang, -1);
  EXPECT_TRUE(MayForward(c));

  c = ParseCommandLine({L"--lang", L"th", L"--theme", L"Dark", L"--lang", L"sys"});
  EXPECT_EQ(c.lang, 1);
  EXPECT_EQ(c.theme, 0);  // values match case-sensitively

  // The registration options add up as bits, so several can be given in one call.
  c = ParseCommandLine({L"--unreg-all", L"--reg-default", L"--importsig", L"s.png"});
  EXPECT_EQ(c.reg, kUnregAll | kRegDefault);
  EXPECT_EQ(c.sigImage, L"s.png");
}

TEST(CommandLine, AutomationCodes) {
  CmdLine c = ParseCommandLine({L"--run", L"1009,1009,-1108", L"--tap", L"300,400", L"--tap", L"300",
                                L"--type", L"a", L"--find", L"b", L"--drag", L"100,100,160,40", L"--key", L"34",
                                L"--dbl", L"5,6"});
  // One list keeps all actions in command-line order. A point is packed as x * 4000 + y on a base:
  // 300,400 gives 10000000 + 1200000 + 400 = 11200400, and 5,6 gives 30000000 + 20006. A missing y
  // counts as 0. Typed and searched texts share one list and the code carries the index, so "b" is
  // 80000001; a drag likewise points into its own list.
  std::vector<int> want = {1009, 1009, -1108, 11200400, 11200000, 50000000, 80000001, 60000000, 70000034,
                           30020006};
  EXPECT_EQ(c.actions, want);
  EXPECT_EQ(c.texts, (std::vector<std::wstring>{L"a", L"b"}));
  ASSERT_EQ(c.drags.size(), 1u);
  EXPECT_EQ(c.drags[0], (std::array<int, 4>{100, 100, 160, 40}));
  // A piece that is not a number becomes 0 and keeps its place in the list.
  EXPECT_EQ(ParseCommandLine({L"--run", L"x,12"}).actions, (std::vector<int>{0, 12}));
}

TEST(CommandLine, AnyAutomationOptionKeepsDocumentsHere) {
  const std::vector<std::vector<std::wstring>> keep = {
      {L"a.pdf", L"--shot", L"s.png"},      {L"a.pdf", L"--saveto", L"o.pdf"}, {L"a.pdf", L"--demo"},
      {L"a.pdf", L"--run", L"1009"},        {L"a.pdf", L"--print", L"o.pdf"},  {L"a.pdf", L"--split", L"0|2|C:\\o"},
      {L"a.pdf", L"--mergetest", L"b.pdf"}, {L"a.pdf", L"--printmode", L"nup"}, {L"a.pdf", L"--password", L"x"},
      {L"a.pdf", L"--key", L"34"},          {L"--temp", L"a.pdf"},             {L"--convert", L"a.png"},
  };
  // The second argument serves as the label, so each row needs at least two.
  for (const auto& args : keep) EXPECT_FALSE(MayForward(ParseCommandLine(args))) << args[1];
  EXPECT_TRUE(MayForward(ParseCommandLine({L"a.pdf", L"b.pdf", L"--lang", L"th", L"--title", L"x"})));
  // With no document there is nothing to forward.
  EXPECT_FALSE(MayForward(ParseCommandLine({})));
}

TEST(OpenRequest, DecodesAndRefuses) {
  std::wstring path = L"C:\\a.pdf";
  // The size is in bytes: eight characters and the NUL make 18.
  COPYDATASTRUCT cds{OPEN_TAG, (DWORD)((path.size() + 1) * 2), (void*)path.c_str()};
  std::wstring out;
  EXPECT_TRUE(ReadOpenRequest(&cds, out));
  EXPECT_EQ(out, path);
  cds.cbData = (DWORD)(path.size() * 2);  // without its NUL
  EXPECT_TRUE(ReadOpenRequest(&cds, out));
  EXPECT_EQ(out, path);
  // One byte is less than a single UTF-16 character.
  cds.cbData = 1;
  EXPECT_FALSE(ReadOpenRequest(&cds, out));
  // Size and data would do here, so the refusal can only come from the tag.
  cds = {OPEN_TAG + 1, 10, (void*)path.c_str()};
  EXPECT_FALSE(ReadOpenRequest(&cds, out));
  EXPECT_FALSE(ReadOpenRequest(nullptr, out));
}

// The settings tests own the settings key for their duration.
class Settings : public testing::Test {
 protected:
  // Starts from a missing key, and with quiet mode off because PutSetting writes nothing while it
  // is on.
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    g_quiet = false;
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    g_quiet = false;
  }
  static void Put(const wchar_t* name, int v) { PutSetting(name, v); }
};

TEST_F(Settings, DefaultsWhenKeyMissing) {
  ReadSettings();
  EXPECT_EQ(App::langSet, 0);
  EXPECT_EQ(g_zoomMode, 0);
  EXPECT_EQ(g_zoomPct, 100);
  EXPECT_EQ(g_remWin, 1);
  EXPECT_EQ(g_recentMax, 10);
  EXPECT_EQ(App::fontSize, 14);
  EXPECT_EQ(App::cols, 1);
  EXPECT_TRUE(App::continuous);
  EXPECT_FALSE(App::cover);
  EXPECT_TRUE(g_recent.empty());
}

TEST_F(Settings, LimitsApplied) {
  // Values out of range are treated in two ways. Most are moved to the nearest limit, such as
  // ZoomPct 900 to 800, but ZoomMode 7 and DefTool 2 fall back to 0. ZoomPct -3 must give 10: read
  // back as an unsigned number it would be huge and give 800.
  struct Case {
    const wchar_t* name;
    int stored;
    int* global;
    int want;
  } cases[] = {
      {L"ZoomPct", 5, &g_zoomPct, 10},     {L"ZoomPct", 900, &g_zoomPct, 800}, {L"ZoomPct", -3, &g_zoomPct, 10},
      {L"ZoomMode", 7, &g_zoomMode, 0},    {L"ZoomMode", -1, &g_zoomMode, 0},  {L"ZoomMode", 2, &g_zoomMode, 2},
      {L"RecentMax", 0, &g_recentMax, 5},  {L"RecentMax", -4, &g_recentMax, 5}, {L"RecentMax", 13, &g_recentMax, 13},
      {L"RecentMax", 25, &g_recentMax, 20}, {L"FormColor", 7, &g_formColor, 2}, {L"FsBg", -1, &g_fsBg, 0},
      {L"DefTool", 2, &g_defTool, 0},      {L"DefTool", 1, &g_defTool, 1},     {L"ZoomOpen", 9, &g_zoomOpen, 3},
      {L"AskLinks", 5, &g_askLinks, 1},    {L"PrGray", 0, &g_prGray, 0},       {L"PrScale", 3, &g_prScale, 2},
  };
  for (const auto& c : cases) {
    Put(c.name, c.stored);
    ReadSettings();
    EXPECT_EQ(*c.global, c.want) << c.name << " " << c.stored;
  }
  struct TextSize { int stored; double want; } sizes[] = {{3, 6}, {200, 96}, {50, 50}};
  for (auto s : sizes) {
    Put(L"TextSize", s.stored);
    ReadSettings();
    EXPECT_EQ(App::fontSize, s.want);
  }
  // Three columns fall back to 1 and are not cut to 2.
  Put(L"Cols", 3);
  ReadSettings();
  EXPECT_EQ(App::cols, 1);
  Put(L"Cols", 2);
  ReadSettings();
  EXPECT_EQ(App::cols, 2);
}

TEST_F(Settings, TextFontOnlyWhenOneTo31Characters) {
  // lfFaceName has room for 32 characters including the NUL, so a name of 32 no longer fits and
  // the default is used.
  PutSettingStr(L"TextFont", std::wstring(32, L'x'));
  ReadSettings();
  EXPECT_STREQ(App::textFont.lfFaceName, L"Tahoma");
  PutSettingStr(L"TextFont", L"Garuda");
  ReadSettings();
  EXPECT_STREQ(App::textFont.lfFaceName, L"Garuda");
  // Deleting the key in TearDown does not reset App, so the face name is put back by hand.
  lstrcpyW(App::textFont.lfFaceName, L"Tahoma");
}

TEST_F(Settings, RecentListRoundTrip) {
  std::wstring dir = TempDir();
  std::vector<std::wstring> files;
  for (int i = 0; i < 20; ++i) {
    files.push_back(dir + L"\\f" + std::to_wstring(i) + L".pdf");
    // The files only have to exist, since reading the list drops paths that are missing.
    CloseHandle(CreateFileW(files.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  }
  // Empty pieces and missing files are skipped.
  PutSettingStr(L"Recent", files[0] + L"||" + dir + L"\\gone.pdf|" + files[1] + L"|");
  ReadSettings();
  EXPECT_EQ(g_recent, (std::vector<std::wstring>{files[0], files[1]}));
  // A path listed in another letter case moves to the front as written now.
  std::wstring upper = files[1];
  CharUpperBuffW(upper.data(), (DWORD)upper.size());
  AddRecent(upper);
  EXPECT_EQ(g_recent, (std::vector<std::wstring>{upper, files[0]}));
  EXPECT_EQ(GetSettingStr(L"Recent"), upper + L"|" + files[0] + L"|");
  // The list is cut to RecentMax entries.
  std::wstring all;
  for (auto& f : files) all += f + L"|";
  PutSettingStr(L"Recent", all);
  // 15 lies within the limits of 5 to 20 and below the 20 files, so it alone decides the length.
  // The cut is made at the end, which keeps the first entry.
  Put(L"RecentMax", 15);
  ReadSettings();
  EXPECT_EQ(g_recent.size(), 15u);
  EXPECT_EQ(g_recent.front(), files[0]);
}

TEST_F(Settings, QuietModeWritesNothing) {
  g_quiet = true;
  PutSetting(L"Lang", 2);
  // The list may still hold entries from an earlier test, so it is compared with itself and not
  // with an empty one.
  std::vector<std::wstring> before = g_recent;
  AddRecent(L"C:\\x.pdf");
  EXPECT_EQ(g_recent, before);
  HKEY k;
  // SetUp deleted the key, so a key that can be opened here would mean that something was written
  // in quiet mode.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &k), ERROR_SUCCESS);
}
}  // namespace
