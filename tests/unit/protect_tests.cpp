// Password protection: matching rules, the UTF-8 save password, taking it back, the dirty flag.
#include <gtest/gtest.h>
#include "core/app.h"
#include "core/passwords.h"
#include "core/post.h"
#include "core/save.h"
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

// Only the password commands change a file's protection: over a rewrite of a protected file, a password
// set here saves AES-128 under that password alone, the remove-password command saves the file plain,
// and with neither the file keeps its own protection.
TEST_F(ProtectTest, OnlyThePasswordCommandsChangeTheProtectionOverARewrite) {
  struct Case {
    const char* what;
    const wchar_t* newPassword;  // set with the Protect command; null: not used
    bool remove;                 // the remove-password command
    const char* opensWith;       // null: opens without a password
    const char* refused;         // a password that no longer opens the saved file
    int revision;
  };
  const Case cases[] = {
      {"kept", nullptr, false, "user", "new", 6},
      {"new password", L"new", false, "new", "user", 4},
      {"removed", nullptr, true, nullptr, nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_testPw = L"user";
    ASSERT_TRUE(LoadFile(FixturePath(L"aes256-restricted.pdf"), false, L""));
    if (c.newPassword) ApplyProtect(c.newPassword, c.newPassword);
    if (c.remove) {
      g_tab->removeSecurity = true;
      g_tab->savePassword.clear();
    }
    ASSERT_TRUE(RewriteDoc([](post::RawPdf&) { return true; }, true)) << Utf8(App::toast);
    std::wstring path = TempDir() + L"\\saved.pdf";
    ASSERT_TRUE(SaveTo(path));
    std::vector<uint8_t> bytes = ReadBytes(path);
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), c.opensWith);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(FPDF_GetSecurityHandlerRevision(doc), c.revision);
    EXPECT_EQ(FPDF_GetPageCount(doc), 3);
    if (c.newPassword) {
      EXPECT_EQ(FPDF_GetDocPermissions(doc), 0xFFFFFFFCul);
    }
    FPDF_CloseDocument(doc);
    if (c.refused) {
      EXPECT_EQ(PageCountOf(bytes, c.refused), -1);
    }
    g_tab->docUndo.clear();
  }
}

// A saved password opens the file in the byte forms readers send: an ASCII one keeps AES-128; any other
// goes to AES-256, where every reader sends UTF-8, the typed bytes opening it as user password and the
// SASLprep form (the Thai sara am decomposes) as owner password.
TEST_F(ProtectTest, SavedPasswordsOpenInTheFormsReadersSend) {
  const std::string thai = "\xe0\xb8\x99\xe0\xb9\x89\xe0\xb8\xb3";        // น้ำ
  const std::string thaiPrepared = "\xe0\xb8\x99\xe0\xb9\x89\xe0\xb9\x8d\xe0\xb8\xb2";  // น้ํา
  ASSERT_EQ(SaslPrepared(thai), thaiPrepared);
  const struct {
    const wchar_t* typed;
    int revision;
    std::vector<std::string> opens;  // exact bytes handed to PDFium
    std::vector<std::string> refused;
  } cases[] = {
      {L"pw 1", 4, {"pw 1"}, {"PW 1"}},
      {L"caf\u00e9", 6, {"caf\xc3\xa9"}, {"cafe"}},
      {L"\u0e19\u0e49\u0e33", 6, {thai, thaiPrepared}, {"\xe0\xb8\x99"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(Utf8(c.typed));
    ASSERT_TRUE(LoadFile(FixturePath(L"plain-3p.pdf"), false, L""));
    ApplyProtect(c.typed, c.typed);
    std::wstring path = TempDir() + L"\\protected.pdf";
    ASSERT_TRUE(SaveTo(path)) << Utf8(App::toast);
    std::vector<uint8_t> bytes = ReadBytes(path);
    for (const std::string& pw : c.opens) {
      FPDF_DOCUMENT doc = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), pw.c_str());
      ASSERT_NE(doc, nullptr) << pw;
      EXPECT_EQ(FPDF_GetSecurityHandlerRevision(doc), c.revision);
      EXPECT_EQ(FPDF_GetDocPermissions(doc), 0xFFFFFFFCul);
      FPDF_CloseDocument(doc);
    }
    for (const std::string& pw : c.refused) EXPECT_EQ(PageCountOf(bytes, pw.c_str()), -1) << pw;
    post::Protection protection;
    ASSERT_TRUE(post::ReadProtection(bytes, protection));
    EXPECT_TRUE(post::Unlock(protection, c.opens.back()));
  }
}

// A file another program wrote with the password as its revision defines it opens with the password as
// typed, and a rewrite and a save afterwards keep working with the form that opened it.
TEST_F(ProtectTest, FilesWithDefinedPasswordFormsOpenAsTyped) {
  const std::string thai = "\xe0\xb8\x99\xe0\xb9\x89\xe0\xb8\xb3";
  std::wstring prepared6 = TempDir() + L"\\prepared6.pdf";
  {
    // Revision 6 under the SASLprep form alone, as a reader that prepares passwords writes it.
    std::vector<uint8_t> plain = ReadBytes(FixturePath(L"plain-3p.pdf")), enc;
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(plain));
    std::string form = SaslPrepared(thai);
    ASSERT_TRUE(raw.Write(enc, &form, &form));
    ASSERT_EQ(PageCountOf(enc, thai.c_str()), -1);
    ASSERT_TRUE(WriteFileBytes(prepared6, enc));
  }
  const struct {
    std::wstring path;
    const wchar_t* typed;
  } cases[] = {
      {FixturePath(L"pdfdoc-user.pdf"), L"\u20ac5\u2014ok"},  // PDFDocEncoding A0 35 84 6F 6B
      {FixturePath(L"pdfdoc-owner.pdf"), L"\u2022owner\u20ac"},  // the owner password, 80 ... A0
      {prepared6, L"\u0e19\u0e49\u0e33"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(Utf8(c.typed));
    g_testPw = c.typed;
    ASSERT_TRUE(LoadFile(c.path, false, L"")) << Utf8(App::toast);
    g_tab->removeSecurity = false;
    g_tab->savePassword.clear();
    EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 3);
    ASSERT_TRUE(RewriteDoc([](post::RawPdf&) { return true; }, true)) << Utf8(App::toast);
    std::wstring out = TempDir() + L"\\kept.pdf";
    ASSERT_TRUE(SaveTo(out)) << Utf8(App::toast);
    std::vector<uint8_t> bytes = ReadBytes(out);
    EXPECT_EQ(PageCountOf(bytes, g_tab->openPassword.c_str()), 3);
    EXPECT_EQ(PageCountOf(bytes, nullptr), -1);
    g_tab->docUndo.clear();
  }
}

}  // namespace
