// The system Open, Save As and folder dialogs, and the installed font families.
#include <gtest/gtest.h>
#include <windows.h>
#include <commdlg.h>
#include "core/app.h"
#include "tests/unit/dialogs_support.h"
#include "tests/unit/test_support.h"
#include "ui/system_dialogs.h"

namespace {
const wchar_t kFilter[] = L"PDF files\0*.pdf\0All files\0*.*\0";

HWND FileDialog() { return TopWindow(L"#32770"); }

// Types names into the dialog's file name box and presses Open.
void Choose(HWND dlg, const std::wstring& names) {
  SetDlgItemTextW(dlg, cmb13, names.c_str());
  PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

// Steps that open the folder in the dialog, then choose names there (the dialog starts in the
// folder it showed last).
std::vector<Step> ChooseIn(const std::wstring& dir, const std::wstring& names) {
  return {[dir] {
            HWND d = FileDialog();
            if (!d) return Again();
            Choose(d, dir);
          },
          [names] { Choose(FileDialog(), names); }};
}

std::wstring MakeFile(const std::wstring& dir, const std::wstring& name) {
  std::wstring path = dir + L"\\" + name;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(f);
  return path;
}

TEST(SystemDialogs, QuietModeAnswersCancelledAtOnce) {
  g_quiet = true;
  EXPECT_TRUE(OpenDialog(L"Open", kFilter, true, nullptr).empty());
  EXPECT_EQ(SaveDialog(L"C:\\x.pdf", kFilter, L"pdf"), L"");
  EXPECT_EQ(PickFolder(L"Folder"), L"");
  g_quiet = false;
  EXPECT_FALSE(FileDialog());
}

TEST(SystemDialogs, OpenResultBuffer) {
  struct Case {
    std::wstring buffer;
    std::vector<std::wstring> paths;
  } cases[] = {
      {std::wstring(L"C:\\docs\\a.pdf\0\0", 15), {L"C:\\docs\\a.pdf"}},
      {std::wstring(L"C:\\docs\0a.pdf\0b c.pdf\0\0", 23), {L"C:\\docs\\a.pdf", L"C:\\docs\\b c.pdf"}},
      {std::wstring(L"C:\\\0a.pdf\0b.pdf\0\0", 17), {L"C:\\\\a.pdf", L"C:\\\\b.pdf"}},  // one backslash added always
      {std::wstring(L"\0\0", 2), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitOpenResult(c.buffer.c_str()), c.paths);
}

TEST(SystemDialogs, OpenDialogChoicesAndCancel) {
  std::wstring dir = TempDir();
  std::wstring a = MakeFile(dir, L"a.pdf"), b = MakeFile(dir, L"b.pdf");
  // Cancel.
  auto none = Drive({[] {
                      HWND d = FileDialog();
                      if (!d) return Again();
                      EXPECT_EQ(GetWindow(d, GW_OWNER), App::hwnd);  // no owner given: the main window
                      PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
                    }},
                    [] { return OpenDialog(L"Open", kFilter, true, nullptr); });
  EXPECT_TRUE(none.empty());
  // One file in multi-select mode comes back as one full path.
  auto one = Drive(ChooseIn(dir, L"b.pdf"), [] { return OpenDialog(L"Open", kFilter, true, nullptr); });
  EXPECT_EQ(one, std::vector<std::wstring>{b});
  auto two = Drive(ChooseIn(dir, L"\"a.pdf\" \"b.pdf\""), [] { return OpenDialog(L"Open", kFilter, true, nullptr); });
  EXPECT_EQ(two, (std::vector<std::wstring>{a, b}));
}

// A stand-in for the system dialog: each call is given the buffer size; the selection needs
// g_need characters.
size_t g_need = 0;
std::vector<DWORD> g_sizes;
bool FakeOpen(OPENFILENAMEW* ofn, DWORD* error) {
  g_sizes.push_back(ofn->nMaxFile);
  if (g_need == 0) {  // cancelled
    *error = 0;
    return false;
  }
  if (ofn->nMaxFile < g_need) {
    ofn->lpstrFile[0] = (wchar_t)(g_need & 0xFFFF);
    *error = FNERR_BUFFERTOOSMALL;
    return false;
  }
  const wchar_t result[] = L"C:\\docs\0a.pdf\0b.pdf\0";
  std::copy(std::begin(result), std::end(result), ofn->lpstrFile);
  return true;
}

TEST(SystemDialogs, OpenDialogGrowsItsBufferForALargeSelection) {
  struct Case {
    size_t need;
    std::vector<DWORD> sizes;
    size_t paths;
  } cases[] = {
      {0, {32768}, 0},                 // Cancel
      {3000, {32768}, 2},              // fits at once
      {40000, {32768, 65536}, 2},      // asked again with room
      {100000, {32768, 65536, 131072}, 2},  // the 16-bit size hint wraps: the buffer doubles
      {size_t(1) << 23, {32768, 65536, 131072, 262144, 524288, 1048576, 2097152, 4194304}, 0},  // gives up
  };
  for (const auto& c : cases) {
    g_need = c.need;
    g_sizes.clear();
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    auto got = AskOpenFiles(ofn, FakeOpen);
    EXPECT_EQ(g_sizes, c.sizes) << c.need;
    EXPECT_EQ(got.size(), c.paths) << c.need;
  }
}

TEST(SystemDialogs, SaveDialogAndFolderCancelled) {
  std::wstring start;
  auto path = Drive({[&] {
                      HWND d = FileDialog();
                      if (!d) return Again();
                      wchar_t buf[1024] = {};
                      GetDlgItemTextW(d, cmb13, buf, 1024);
                      start = buf;
                      PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
                    }},
                    [] { return SaveDialog(L"report.pdf", kFilter, L"pdf"); });
  EXPECT_EQ(path, L"");
  EXPECT_EQ(start, L"report.pdf");
}

TEST(SystemDialogs, SaveDialogTakesTheTypedName) {
  std::wstring dir = TempDir();
  auto path = Drive({[&] {
                      HWND d = FileDialog();
                      if (!d) return Again();
                      SetDlgItemTextW(d, cmb13, (dir + L"\\new").c_str());
                      PostMessageW(d, WM_COMMAND, IDOK, 0);
                    }},
                    [] { return SaveDialog(L"", kFilter, L"pdf"); });
  EXPECT_EQ(path, dir + L"\\new.pdf");  // the default extension is added
}

TEST(InstalledFonts, SortedAndEachOnce) {
  const auto& fonts = InstalledFonts();
  ASSERT_FALSE(fonts.empty());
  EXPECT_EQ(&InstalledFonts(), &fonts);  // built once
  for (size_t i = 0; i < fonts.size(); ++i) {
    EXPECT_NE(fonts[i][0], L'@');
    if (i) {
      EXPECT_LE(lstrcmpiW(fonts[i - 1].c_str(), fonts[i].c_str()), 0);
      EXPECT_NE(fonts[i - 1], fonts[i]);
    }
  }
}

TEST(InstalledFonts, ExactDuplicatesGoEvenWhenCaseVariantsLieBetween) {
  std::vector<std::wstring> names = {L"Arial", L"b", L"ARIAL", L"Arial", L"arial", L"Arial", L"a", L"ARIAL",
                                     L"Tahoma", L"arial", L"Arial"};
  SortFontNames(names);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"ARIAL", L"Arial", L"arial", L"b", L"Tahoma"}));
}
}  // namespace
