// Setup's installation choices: which build fits this Windows, and the registration command line.
#include <gtest/gtest.h>
#include "setup/setup.h"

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

}  // namespace
