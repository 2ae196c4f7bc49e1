// Office conversion: the embedded script, its temporary file, the PowerShell command line and
// the PDF to Word command, run against the PowerShell stand-in.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/save.h"
#include "operations/office_convert.h"
#include "tests/unit/standin_support.h"
#include "tests/unit/test_support.h"
#include "ui/translations.h"

namespace {
PowerShellStandIn* g_ps = nullptr;

class Office : public testing::Test {
 protected:
  static void SetUpTestSuite() { g_ps = new PowerShellStandIn(); }
  static void TearDownTestSuite() {
    delete g_ps;
    g_ps = nullptr;
  }
  void SetUp() override {
    g_quiet = true;
    g_en = true;
    App::hwnd = nullptr;
    App::toast.clear();
    ASSERT_TRUE(g_ps->Installed());
    g_ps->ClearLog();
  }
  // g_tab is a global that outlives the test, so a document loaded by one test has to go before
  // the next one starts.
  void TearDown() override {
    g_tab->pdf.Release();
    g_tab->pdf.bytes.clear();
  }
  // Searches only the top level of the temp folder. No match makes FindFirstFileW return
  // INVALID_HANDLE_VALUE, which gives the empty list the tests ask for after each run.
  static std::vector<std::wstring> LeftInTemp() {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((std::wstring(tmp) + L"VarnelDesk-*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return found;
    // FindFirstFileW has already filled fd with the first match, so the body must run once before
    // FindNextFileW overwrites it.
    do found.push_back(fd.cFileName);
    while (FindNextFileW(h, &fd));
    FindClose(h);
    return found;
  }
  static bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
};

TEST_F(Office, ScriptIsPlainAsciiWithTheAutomationCalls) {
  std::string s = OfficeScript();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0], '\n');
  // The loop variable is unsigned because a signed char above 0x7F would be negative and pass the
  // comparison.
  for (unsigned char c : s) ASSERT_LT(c, 0x80);
  EXPECT_NE(s.find("param([string]$Mode, [string]$In, [string]$Out)"), std::string::npos);
  // These are substring checks: they prove that each part is present, not where it stands or in
  // which order it runs.
  for (const char* part : {"Word.Application", "Excel.Application", "PowerPoint.Application", "[ref]16",
                           "ExportAsFixedFormat($Out, 17)", "ExportAsFixedFormat(0, $Out)", "SaveAs($Out, 32)",
                           "Workbooks.Open($In, 0, $true)", "Presentations.Open($In, -1, 0, 0)", "'pdf2word'",
                           "POWERPNT", "throw 'unsupported'", "exit 0", "exit 1", "$ErrorActionPreference = 'Stop'"})
    EXPECT_NE(s.find(part), std::string::npos) << part;
  for (const char* ext : {"'.doc'", "'.docx'", "'.rtf'", "'.odt'", "'.xls'", "'.xlsx'", "'.xlsm'", "'.csv'", "'.ppt'",
                          "'.pptx'", "'.pps'", "'.ppsx'"})
    EXPECT_NE(s.find(ext), std::string::npos) << ext;
  // Macros stay off: every open follows its application's AutomationSecurity = 3.
  size_t opens = 0;
  // Each search starts one character after the last match, so every open is visited once. From
  // there rfind looks backwards for the nearest object creation and the nearest guard. The guard
  // has to lie after the creation, so one that belongs to an earlier application does not count.
  for (size_t at = s.find(".Open("); at != std::string::npos; at = s.find(".Open(", at + 1)) {
    ++opens;
    size_t app = s.rfind("New-Object -ComObject", at);
    size_t guard = s.rfind("AutomationSecurity = 3", at);
    EXPECT_TRUE(app != std::string::npos && guard != std::string::npos && guard > app) << "open at " << at;
  }
  // The count is exact, so adding or removing an open in the script means changing this number
  // too.
  EXPECT_EQ(opens, 4u);
  // PowerPoint quits only when the script started it.
  EXPECT_NE(s.find("if (-not $running) { $ppt.Quit() }"), std::string::npos);
}

TEST_F(Office, WriteScriptMakesANewFileWithTheExactBytes) {
  // Both files exist at the same time, so equal names would mean that one call overwrote the
  // other. The first text mixes a bare line feed with CR LF, which makes any newline translation
  // visible in the bytes.
  std::wstring a = WriteScript("\nline one\r\nline two"), b = WriteScript("");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_NE(a.find(L"VarnelDesk-"), std::wstring::npos);
  // Windows PowerShell refuses a -File argument whose name does not end in .ps1.
  EXPECT_EQ(a.substr(a.size() - 4), L".ps1");
  auto bytes = ReadBytes(a);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\nline one\r\nline two");
  EXPECT_TRUE(ReadBytes(b).empty());
  DeleteFileW(a.c_str());
  DeleteFileW(b.c_str());
}

TEST_F(Office, RunPassesQuotedPathsAndCleansUp) {
  // The spaces in the folder and in both file names are the point here: without quotes each path
  // would reach PowerShell as several arguments.
  std::wstring dir = TempDir() + L"\\with space";
  CreateDirectoryW(dir.c_str(), nullptr);
  std::wstring in = dir + L"\\my doc.docx", out = dir + L"\\out file.pdf";
  CopyFileW(FixturePath(L"office\\my doc.docx").c_str(), in.c_str(), FALSE);
  CopyFileW(FixturePath(L"office\\my doc.pdf").c_str(), (dir + L"\\my doc.pdf").c_str(), FALSE);
  EXPECT_TRUE(OfficeRun(L"topdf", in, out));
  EXPECT_TRUE(Exists(out));
  std::string log = g_ps->Log();
  std::string head = "powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -File \"";
  // With a start position of 0, rfind can match only at the beginning, so this is a "starts with"
  // test. The changing part of the script's name falls between head and tail and is left out of
  // both.
  EXPECT_EQ(log.rfind(head, 0), 0u) << log;
  std::string tail = ".ps1\" topdf \"" + Utf8(in) + "\" \"" + Utf8(out) + "\"\r\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  EXPECT_NE(log.find("\\VarnelDesk-"), std::string::npos);
  EXPECT_EQ(g_ps->Script(), OfficeScript());
  EXPECT_TRUE(LeftInTemp().empty());
  // A failing script, and a script that ends well without output, are both failures.
  for (const wchar_t* name : {L"fail.docx", L"noout.xlsx"}) {
    std::wstring o = dir + L"\\" + name + L".pdf";
    EXPECT_FALSE(OfficeRun(L"topdf", FixturePath(std::wstring(L"office\\") + name), o)) << Utf8(name);
    EXPECT_FALSE(Exists(o));
  }
  EXPECT_TRUE(LeftInTemp().empty());
}

TEST_F(Office, PdfToWordConvertsAnUnencryptedCopyAndKeepsOldOutputOnFailure) {
  auto bytes = ReadBytes(FixturePath(L"aes-user.pdf"));
  ASSERT_TRUE(g_tab->pdf.Load(std::move(bytes), "secret"));
  g_tab->title = L"aes-user.pdf";
  std::wstring dir = TempDir();
  std::wstring out = dir + L"\\aes-user.docx";
  // Output is already there before the first run, so success also means that an existing file was
  // replaced.
  ASSERT_TRUE(WriteFileBytes(out, {'o', 'l', 'd'}));
  EXPECT_TRUE(PdfToWordFile(out));
  EXPECT_EQ(App::toast, L"Saved: aes-user.docx");
  auto word = ReadBytes(out);
  EXPECT_EQ(std::string(word.begin(), word.end()), "stand-in Word document\r\n");
  auto input = ReadBytes(g_ps->Dir() + L"\\pdf2word-input.pdf");
  ASSERT_FALSE(input.empty());
  EXPECT_EQ(PageCountOf(input, nullptr), 3);  // opens without a password
  EXPECT_NE(g_ps->Log().find(" pdf2word \""), std::string::npos);
  // A failed conversion leaves the file that was there as it was.
  std::wstring failDir = dir + L"\\fail";
  // The same open document is converted again; only the output path differs from the run that
  // succeeded.
  CreateDirectoryW(failDir.c_str(), nullptr);
  std::wstring kept = failDir + L"\\kept.docx";
  ASSERT_TRUE(WriteFileBytes(kept, {'o', 'l', 'd'}));
  App::toast.clear();
  EXPECT_FALSE(PdfToWordFile(kept));
  EXPECT_EQ(ReadBytes(kept), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(App::toast, L"ERROR: Could not convert to Word (Microsoft Word 2013 or later is required)");
  WIN32_FIND_DATAW fd;
  // Looks beside the output for a half-finished working file. LeftInTemp would not see it, since
  // it searches another folder and a prefix without the tilde.
  HANDLE h = FindFirstFileW((failDir + L"\\~VarnelDesk-*").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  EXPECT_TRUE(LeftInTemp().empty());
}

// The copy Word gets keeps nothing of the file's protection, also where attachments that cannot be
// decrypted go as stored (attach-only-locked.pdf): no encryption dictionary, and it opens plain.
TEST_F(Office, TheCopyForWordHoldsNoEncryptionDictionary) {
  const std::pair<const wchar_t*, const char*> cases[] = {{L"aes-user.pdf", "secret"},
                                                          {L"attach-only-locked.pdf", ""}};
  for (const auto& [fixture, password] : cases) {
    SCOPED_TRACE(Utf8(fixture));
    ASSERT_TRUE(g_tab->pdf.Load(ReadBytes(FixturePath(fixture)), password));
    // Counted before the conversion, as the number the copy must match.
    int pages = FPDF_GetPageCount(g_tab->pdf.doc);
    // Removes the copy kept from the previous case; otherwise a run that hands over no file could
    // pass on the old one.
    DeleteFileW((g_ps->Dir() + L"\\pdf2word-input.pdf").c_str());
    EXPECT_TRUE(PdfToWordFile(TempDir() + L"\\copy.docx"));
    auto input = ReadBytes(g_ps->Dir() + L"\\pdf2word-input.pdf");
    // Built from iterators, so zero bytes inside the PDF do not cut the text short before the
    // searches.
    std::string text(input.begin(), input.end());
    EXPECT_EQ(PageCountOf(input, nullptr), pages);
    EXPECT_EQ(text.find("/Standard"), std::string::npos);
    EXPECT_EQ(text.find("/Encrypt"), std::string::npos);
    g_tab->pdf.Release();
  }
}

TEST_F(Office, StandInKeepsAnEncodedCommand) {
  // "Write-Output 'hi'" in UTF-16LE, base64.
  std::wstring cmd = L"powershell.exe -NoProfile -EncodedCommand VwByAGkAdABlAC0ATwB1AHQAcAB1AHQAIAAnAGgAaQAnAA==";
  wchar_t sys[MAX_PATH];
  GetSystemDirectoryW(sys, MAX_PATH);
  std::wstring exe = std::wstring(sys) + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write to its command line, so it gets the string's own buffer and not a
  // literal. The full path is passed as the application name, so no search order decides which
  // executable starts.
  ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &si, &pi));
  WaitForSingleObject(pi.hProcess, INFINITE);
  // Starts as a failure, so the check below cannot pass if the exit code is never read.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(g_ps->Text(L"encoded.ps1"), "Write-Output 'hi'");
}
}  // namespace
