// The virtual printer: the script's command line, and the poll that takes print jobs over.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <string>
#include <vector>
#include "core/app.h"
#include "operations/operations.h"
#include "operations/virtual_printer.h"
#include "shell/main_window.h"
#include "shell/view.h"
#include "tests/unit/standin_support.h"
#include "tests/unit/test_support.h"

namespace {

HWND MainWindow() {
  static HWND hwnd = [] {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    RegisterMainClass(inst);
    return CreateMainWindow(inst);
  }();
  return hwnd;
}

bool (*const g_realOwnerCheck)(HANDLE) = g_spoolOwnedByUser;
int g_ownerChecks = 0;
bool g_ownerAnswer = true;
bool CountingOwnerCheck(HANDLE) {
  ++g_ownerChecks;
  return g_ownerAnswer;
}

std::string Pdf(size_t padding = 0, bool eof = true) {
  std::string s = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                  "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                  "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
                  "trailer << /Root 1 0 R >>\n";
  if (eof) s += "%%EOF\n";
  s += std::string(padding, ' ');
  return s;
}

void Write(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD w = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &w, nullptr);
  CloseHandle(f);
}

class SpoolTest : public testing::Test {
 protected:
  std::wstring file;
  SpoolWatch watch;
  size_t tabs = 0;
  void SetUp() override {
    MainWindow();
    g_quiet = true;
    g_spoolOwnedByUser = CountingOwnerCheck;
    g_ownerChecks = 0;
    g_ownerAnswer = true;
    file = TempDir() + L"\\printout.pdf";
    tabs = Documents();
  }
  void TearDown() override { DeleteFileW(file.c_str()); }
  bool Poll() { return PollSpoolFile(file, watch); }
  // Open documents, not tabs: the first document takes over the window's empty tab.
  static size_t Documents() {
    size_t n = 0;
    for (App* t : g_tabs) n += t->pdf.doc != nullptr;
    return n;
  }
  size_t Opened() const { return Documents() - tabs; }
};

TEST_F(SpoolTest, StableCompleteJobOpensOnceAsPrintedDocument) {
  EXPECT_FALSE(Poll());  // no file yet
  Write(file, Pdf());
  EXPECT_FALSE(Poll());  // first sight
  EXPECT_TRUE(Poll());   // same size and time twice: taken
  EXPECT_EQ(Opened(), 1u);
  EXPECT_EQ(g_tab->title, L"Printed document");
  EXPECT_TRUE(g_tab->path.empty());
  EXPECT_TRUE(g_tab->dirty);
  EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(Poll());
  EXPECT_EQ(Opened(), 1u);

  // The next job, even of the same size, is taken again.
  Write(file, Pdf());
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Opened(), 2u);
}

TEST_F(SpoolTest, GrowingFileWaitsUntilItStaysTheSame) {
  for (size_t pad = 0; pad < 4; ++pad) {
    Write(file, Pdf(pad * 100));
    EXPECT_FALSE(Poll()) << pad;
  }
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Opened(), 1u);
}

TEST_F(SpoolTest, IncompleteFilesAreReadOnceUntilTheyChange) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"15 bytes", "%PDF-1.4\n%%EOF\n"},
      {"not a PDF", "hello world, this is text " + std::string(100, 'x')},
      {"%%EOF too far from the end", Pdf(2100)},
      {"no %%EOF", Pdf(0, false)},
  };
  for (auto& c : cases) {
    g_ownerChecks = 0;
    watch = SpoolWatch{};
    Write(file, c.bytes);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(Poll()) << c.name;
    EXPECT_EQ(Opened(), 0u) << c.name;
    EXPECT_EQ(g_ownerChecks, c.bytes.empty() ? 0 : 1) << c.name;  // read once, then skipped
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << c.name;
  }
  // Completing the file makes it a job again.
  Write(file, Pdf(10));
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Opened(), 1u);
}

TEST_F(SpoolTest, HeldOrForeignFilesStay) {
  Write(file, Pdf());
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(Poll());
  EXPECT_FALSE(Poll());
  EXPECT_FALSE(Poll());
  EXPECT_EQ(Opened(), 0u);
  CloseHandle(held);
  g_ownerAnswer = false;
  EXPECT_FALSE(Poll());
  EXPECT_FALSE(Poll());
  EXPECT_EQ(g_ownerChecks, 1);
  EXPECT_EQ(Opened(), 0u);
  EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The real owner check: this user's file passes; a file another account owns does not, where the
// file system keeps the owner that was set.
TEST(SpoolOwner, OnlyThisUsersFilesPass) {
  std::wstring f = TempDir() + L"\\owned.pdf";
  Write(f, Pdf());
  HANDLE h = CreateFileW(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(g_realOwnerCheck(h));
  CloseHandle(h);

  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(sid);
  ASSERT_TRUE(CreateWellKnownSid(WinLocalServiceSid, nullptr, sid, &size));
  DWORD set = SetNamedSecurityInfoW(const_cast<wchar_t*>(f.c_str()), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                    sid, nullptr, nullptr, nullptr);
  h = CreateFileW(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  bool kept = set == ERROR_SUCCESS &&
              GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) ==
                  ERROR_SUCCESS &&
              owner && EqualSid(owner, sid);
  if (sd) LocalFree(sd);
  if (kept) EXPECT_FALSE(g_realOwnerCheck(h));
  CloseHandle(h);
  DeleteFileW(f.c_str());
  if (!kept) GTEST_SKIP() << "the file system keeps no owner";
}

std::wstring ProgramDataSpool() {
  wchar_t dir[MAX_PATH] = {};
  ExpandEnvironmentStringsW(L"%ProgramData%\\VarnelDesk\\spool", dir, MAX_PATH);
  return dir;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int TempScripts() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((std::wstring(temp) + L"*.ps1").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do ++n;
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return n;
}

TEST(TogglePrinter, InstallsAndRemovesThroughOneElevatedScript) {
  MainWindow();
  g_quiet = true;
  PowerShellStandIn ps;
  ASSERT_TRUE(ps.Installed());
  std::wstring spool = ProgramDataSpool();
  RemoveDirectoryW(spool.c_str());
  int scripts = TempScripts();
  g_windowsMajor = [] { return DWORD(10); };  // Wine reports an older Windows

  App::toast.clear();
  TogglePrinter();
  EXPECT_EQ(App::toast, L"VarnelDesk printer installed");
  EXPECT_TRUE(Exists(spool));
  std::string log = ps.Log();
  EXPECT_NE(log.find("-NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -EncodedCommand "), std::string::npos)
      << log;
  EXPECT_EQ(ps.Text(L"encoded.ps1").rfind("$Action = 'install'\n", 0), 0u);

  App::toast.clear();
  TogglePrinter();  // the folder exists: remove
  EXPECT_EQ(App::toast, L"Printer removed");
  EXPECT_FALSE(Exists(spool));
  EXPECT_EQ(ps.Text(L"encoded.ps1").rfind("$Action = 'remove'\n", 0), 0u);

  SetEnvironmentVariableW(L"VARNEL_STANDIN_EXIT", L"1");
  App::toast.clear();
  TogglePrinter();
  SetEnvironmentVariableW(L"VARNEL_STANDIN_EXIT", nullptr);
  EXPECT_EQ(App::toast, L"ERROR: Could not set up the printer");
  EXPECT_FALSE(Exists(spool));
  EXPECT_EQ(TempScripts(), scripts);  // no script file anywhere a user could swap it

  // Before Windows 10 nothing runs.
  ps.ClearLog();
  g_windowsMajor = [] { return DWORD(6); };  // Windows 7
  App::toast.clear();
  TogglePrinter();
  EXPECT_EQ(App::toast,
            L"ERROR: The virtual printer needs Windows 10 or later (it uses the Microsoft Print To PDF driver)");
  EXPECT_TRUE(ps.Log().empty());
}

std::string DecodeScript(const std::wstring& params) {
  std::wstring b64 = params.substr(params.rfind(L' ') + 1);
  std::string bytes;
  uint32_t acc = 0;
  int bits = 0;
  for (wchar_t c : b64) {
    const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* p = c == L'=' ? nullptr : strchr(abc, static_cast<char>(c));
    if (!p) break;
    acc = (acc << 6) | static_cast<uint32_t>(p - abc);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    EXPECT_EQ(bytes[i + 1], 0);
    text += bytes[i];
  }
  return text;
}

TEST(PrinterScript, TravelsInsideTheCommandLine) {
  for (const wchar_t* action : {L"install", L"remove"}) {
    std::wstring params = PrinterScriptParams(action);
    EXPECT_EQ(params.rfind(L"-NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -EncodedCommand ", 0), 0u);
    std::string script = DecodeScript(params);
    EXPECT_EQ(script.rfind("$Action = '" + std::string(action, action + wcslen(action)) + "'\n", 0), 0u);
    for (const char* need : {"'VarnelDesk'", "Microsoft Print To PDF", "Add-PrinterPort", "Add-Printer ",
                             "Remove-Printer ", "Remove-PrinterPort", "'*S-1-5-18:(OI)(CI)F'",
                             "'*S-1-5-32-544:(OI)(CI)F'", "'*S-1-5-32-545:(RX)'", "'*S-1-5-32-545:(RX,WD)'",
                             "'*S-1-3-0:(OI)(CI)(IO)M'", "/inheritance:r", "/setowner", "ReparsePoint", "exit 1"})
      EXPECT_NE(script.find(need), std::string::npos) << need;
    EXPECT_EQ(script.find("-Recurse"), std::string::npos);
    EXPECT_EQ(script.find("S-1-5-32-545:(OI)(CI)M"), std::string::npos);  // users change only their own files
    for (char c : script) EXPECT_TRUE(static_cast<unsigned char>(c) < 128);
  }
}

}  // namespace
