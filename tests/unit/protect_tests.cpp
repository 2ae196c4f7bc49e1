// Password protection: matching rules, the UTF-8 save password, taking it back, the dirty flag.
#include <gtest/gtest.h>
#include "core/app.h"
#include "operations/operations.h"
#include "operations/protect.h"
#include "tests/unit/test_support.h"

namespace {

class ProtectTest : public testing::Test {
 protected:
  void SetUp() override {
    g_quiet = true;
    g_testPw.clear();
    ASSERT_TRUE(LoadFile(FixturePath(L"plain-3p.pdf"), false, L""));
    g_tab->savePassword.clear();
    g_tab->removeSecurity = true;
    g_tab->dirty = false;
    App::toast.clear();
  }
  void TearDown() override {
    g_testPw.clear();
    g_tab->savePassword.clear();
    g_tab->removeSecurity = false;
    g_tab->pdf.Release();
    g_tab->pdf.bytes.clear();
  }
};

TEST_F(ProtectTest, MismatchesAreRefusedAndChangeNothing) {
  g_tab->savePassword = "earlier";
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"Secret", L"secret"}, {L"pw", L"pw "}, {L" pw", L"pw"}, {L"pw", L""}, {L"", L"pw"},
  };
  for (auto& [pw, confirm] : cases) {
    App::toast.clear();
    ApplyProtect(pw, confirm);
    EXPECT_EQ(App::toast, L"ERROR: The two passwords do not match") << pw << L"|" << confirm;
    EXPECT_EQ(g_tab->savePassword, "earlier");
    EXPECT_TRUE(g_tab->removeSecurity);
    EXPECT_FALSE(g_tab->dirty);
  }
}

TEST_F(ProtectTest, EqualPasswordsAreKeptAsTypedInUtf8) {
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L" ", " "}, {L"pw 1", "pw 1"}, {L"\u0e23\u0e2b\u0e31\u0e2a", "\xe0\xb8\xa3\xe0\xb8\xab\xe0\xb8\xb1\xe0\xb8\xaa"},
  };
  for (auto& [pw, utf8] : cases) {
    g_tab->removeSecurity = true;
    g_tab->dirty = false;
    App::toast.clear();
    ApplyProtect(pw, pw);
    EXPECT_EQ(g_tab->savePassword, utf8);
    EXPECT_FALSE(g_tab->removeSecurity);
    EXPECT_TRUE(g_tab->dirty);
    EXPECT_EQ(App::toast,
              L"Password set. The file will be encrypted when you save.\n\n"
              L"Keep the password safe: without it this file cannot be opened again.");
  }
}

TEST_F(ProtectTest, EmptyBoxesTakeBackAPasswordWithoutTouchingTheDirtyFlag) {
  ApplyProtect(L"", L"");
  EXPECT_EQ(App::toast, L"");
  EXPECT_FALSE(g_tab->dirty);

  g_tab->savePassword = "pw";
  ApplyProtect(L"", L"");
  EXPECT_EQ(g_tab->savePassword, "");
  EXPECT_EQ(App::toast, L"Password protection cancelled");
  EXPECT_FALSE(g_tab->dirty);
  g_tab->savePassword = "pw";
  g_tab->dirty = true;
  ApplyProtect(L"", L"");
  EXPECT_TRUE(g_tab->dirty);
}

TEST_F(ProtectTest, QuietCommandUsesThePreset) {
  g_testPw = L"pw 1";
  ProtectDoc();
  EXPECT_EQ(g_tab->savePassword, "pw 1");
  EXPECT_TRUE(g_tab->dirty);
}

}  // namespace
