// Setup's installation choices: which build fits this Windows, the registration command line, and the
// temporary files an installation that ended midway leaves in the install folder.
#include <gtest/gtest.h>
#include <algorithm>
#include "setup/setup.h"
#include "tests/unit/test_support.h"

namespace {

TEST(SetupBuildChoice, ProcessWidthAndWow64Answers) {
  struct Case {
    bool process64, answered, wow64, x64;
  } const cases[] = {
      {true, true, false, true},    // a 64-bit Setup: 64-bit Windows
      {true, false, false, true},   // ... whatever IsWow64Process says
      {false, true, true, true},    // 32-bit Setup on 64-bit Windows
      {false, true, false, false},  // 32-bit Windows
      {false, false, true, false},  // the question failed: the 32-bit files
      {false, false, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UseX64Files(c.process64, c.answered, c.wow64), c.x64)
        << c.process64 << " " << c.answered << " " << c.wow64;
}

TEST(SetupRegistration, CommandLineKeepsTrailingBlanks) {
  const std::wstring exe = L"C:\\Users\\a b\\VarnelDesk\\VarnelDesk.exe";
  const std::wstring q = L"\"" + exe + L"\" ";
  struct Case {
    bool def, addin, ctx;
    std::wstring want;
  } const cases[] = {
      {true, true, true, q + L"--reg-default --reg-addin --reg-ctx"},
      {false, false, true, q + L"--reg-ctx"},
      {true, false, false, q + L"--reg-default "},
      {false, true, false, q + L"--reg-addin "},
      {true, true, false, q + L"--reg-default --reg-addin "},
      {false, false, false, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(RegistrationCommand(exe, c.def, c.addin, c.ctx), c.want);
}

TEST(SetupLeftovers, OnlySetupsOwnTemporaryFiles) {
  struct Case {
    const wchar_t* name;
    bool leftover;
  } const cases[] = {
      {L"VarnelDesk.exe.1234-56789.new", true},
      {L"pdfium.dll.8-9.old", true},
      {L"VARNELOFFICE64.DLL.8-9.OLD", true},
      {L"VarnelOffice32.dll.77-1.new", true},
      {L"Uninstall.exe.3-4.old", true},
      {L"VarnelDesk.exe", false},
      {L"VarnelDesk.exe.backup.old", false},  // not Setup's tag: the user's own file
      {L"VarnelDesk.exe.12.new", false},
      {L"VarnelDesk.exe.-5.new", false},
      {L"VarnelDesk.exe.1-2.tmp", false},
      {L"notes.txt.1-2.old", false},
      {L"VarnelDesk.exe1-2.old", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSetupLeftover(c.name), c.leftover) << testing::PrintToString(c.name);
}

TEST(SetupLeftovers, ClearingPutsBackAnOldFileWhoseTargetIsGone) {
  std::wstring dir = TempDir();
  auto write = [&](const wchar_t* name, const char* text) {
    HANDLE f = CreateFileW((dir + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(f, text, static_cast<DWORD>(strlen(text)), &n, nullptr);
    CloseHandle(f);
  };
  auto read = [&](const wchar_t* name) {
    std::vector<uint8_t> b = ReadBytes(dir + L"\\" + name);
    return std::string(b.begin(), b.end());
  };
  // Ended after moving pdfium.dll aside: its old copy comes back. VarnelDesk.exe is in place: the
  // temporary files beside it go.
  write(L"VarnelDesk.exe", "current program");
  write(L"VarnelDesk.exe.10-20.new", "new program");
  write(L"VarnelDesk.exe.10-20.old", "old program");
  write(L"pdfium.dll.10-20.old", "old library");
  write(L"pdfium.dll.10-20.new", "new library");
  write(L"notes.txt", "the user's");
  write(L"VarnelDesk.exe.backup.old", "the user's");
  std::vector<std::wstring> found = SetupLeftovers(dir);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::wstring>{dir + L"\\VarnelDesk.exe.10-20.new", dir + L"\\VarnelDesk.exe.10-20.old",
                                              dir + L"\\pdfium.dll.10-20.new", dir + L"\\pdfium.dll.10-20.old"}));
  ClearSetupLeftovers(dir);
  EXPECT_TRUE(SetupLeftovers(dir).empty());
  EXPECT_EQ(read(L"VarnelDesk.exe"), "current program");
  EXPECT_EQ(read(L"pdfium.dll"), "old library");
  EXPECT_EQ(read(L"notes.txt"), "the user's");
  EXPECT_EQ(read(L"VarnelDesk.exe.backup.old"), "the user's");
  for (const wchar_t* name : {L"VarnelDesk.exe", L"pdfium.dll", L"notes.txt", L"VarnelDesk.exe.backup.old"})
    DeleteFileW((dir + L"\\" + name).c_str());
  EXPECT_TRUE(RemoveDirectoryW(dir.c_str())) << "files left in the folder";
}

}  // namespace
