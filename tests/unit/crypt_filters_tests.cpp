// Streams under crypt filters of their own: attachments encrypted apart from the document and streams
// left in the clear keep what they hold through every save, rewrite and change of protection, or the
// command that would lose them refuses and leaves the document as it was.
#include <gtest/gtest.h>
#include <map>
#include <fpdf_attachment.h>
#include <fpdf_text.h>
#include "core/app.h"
#include "core/save.h"
#include "operations/operations.h"
#include "operations/protect.h"
#include "shell/commands.h"
#include "shell/tabs.h"
#include "tests/unit/doc_test.h"
#include "ui/command_ids.h"

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// What crypt_fixtures.py stores.
const std::map<std::string, std::string> kAttachments = {
    {"notes.txt", Repeat("Attachment one: notes kept through every save.\n", 40)},
    {"table.csv", "name,value\nalpha,1\nbeta,2\ngamma,3\n"},
    {"extra.txt", "Third attachment, an embedded file only by its file specification.\n"},
};
// The attachments of the files whose embedded files are under an /EFF of another method than their own filter.
const std::map<std::string, std::string> kFilesApart = {
    {"table.csv", kAttachments.at("table.csv")},
    {"extra.txt", kAttachments.at("extra.txt")},
};
const char kXmp[] = "Identity metadata kept";
const std::wstring kPartsLocked =
    L"ERROR: Attachments or other parts of this file are encrypted on their own, with a password or a method "
    L"this program cannot undo, so the file's protection cannot be removed or changed";
const wchar_t kReadOnly[] =
    L"Part of this file is encrypted with a crypt filter this program cannot decrypt, so it is open read-only";

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Every attachment of a document as PDFium decodes it, by name.
std::map<std::string, std::string> Attachments(FPDF_DOCUMENT doc) {
  std::map<std::string, std::string> out;
  for (int i = 0; i < FPDFDoc_GetAttachmentCount(doc); ++i) {
    FPDF_ATTACHMENT att = FPDFDoc_GetAttachment(doc, i);
    std::wstring name(FPDFAttachment_GetName(att, nullptr, 0) / 2, L'\0');
    FPDFAttachment_GetName(att, reinterpret_cast<FPDF_WCHAR*>(name.data()), (unsigned long)name.size() * 2);
    name.resize(wcslen(name.c_str()));
    unsigned long size = 0;
    std::string data;
    if (FPDFAttachment_GetFile(att, nullptr, 0, &size) && size) {
      data.resize(size);
      FPDFAttachment_GetFile(att, data.data(), size, &size);
    }
    out[Utf8(name)] = data;
  }
  return out;
}

class CryptFilterTest : public DocTest {};

// The roads out of an encrypted document that keep every page: a plain save, a rewrite first, Remove
// password and a new password.
struct Road {
  const char* name;
  bool rewrite, remove;
  const wchar_t* newPassword;
  const char* opensWith;  // the password the output opens with; nullptr: none
};
const Road kRoads[] = {
    {"save", false, false, nullptr, "user"},
    {"rewrite", true, false, nullptr, "user"},
    {"remove password", false, true, nullptr, nullptr},
    {"protect", false, false, L"new", "new"},
};

// Takes the tab's document out by the road and returns the file written.
std::wstring TakeRoad(const Road& r) {
  if (r.rewrite) {
    EXPECT_TRUE(RewriteDoc([](post::RawPdf&) { return true; }, true)) << Utf8(App::toast);
  }
  if (r.remove) Command(CmdRemovePassword, -1);
  if (r.newPassword) ApplyProtect(r.newPassword, r.newPassword);
  std::wstring path = TempDir() + L"\\out.pdf";
  EXPECT_TRUE(SaveTo(path)) << Utf8(App::toast);
  g_tab->docUndo.clear();
  return path;
}

// Whether a file taken out by the road still holds /Crypt filters: only where it keeps the protection.
bool KeepsCryptFilters(const Road& r) { return r.opensWith && std::string(r.opensWith) == "user"; }

// Remove password and Protect on files whose attachments are encrypted apart from the document: each
// attachment is decrypted with its own filter, by /Crypt or by /EFF (also one that only its file
// specification calls an embedded file), and written plain or under the new password; no /Crypt filter
// is left behind. The same holds after the file went through a plain save or a rewrite, which keep the
// attachments under the file's protection, also where their keys depend on a generation above 0, which
// no save keeps.
TEST_F(CryptFilterTest, AttachmentsEncryptedOnTheirOwnAreWrittenDecrypted) {
  const struct {
    const wchar_t* fixture;
    const wchar_t* password;
    int revision;
    const std::map<std::string, std::string>& attachments;
    const char* page;
  } cases[] = {
      // Only the attachments are encrypted.
      {L"attach-only-aes256.pdf", L"", 6, kAttachments, "Attachments only"},
      {L"attach-only-aes128.pdf", L"", 4, kAttachments, "Attachments only"},
      {L"attach-only-gen1.pdf", L"", 4, kAttachments, "Attachments only"},
      // Under an /EFF of another method than the document's own filter.
      {L"crypt-eff-untyped.pdf", L"user", 4, kFilesApart, "Attachments apart"},
      {L"crypt-eff-gen1.pdf", L"user", 4, kFilesApart, "Attachments apart"},
  };
  for (const auto& c : cases) {
    for (const char* before : {"", "save", "rewrite"}) {
      for (const wchar_t* newPassword : {static_cast<const wchar_t*>(nullptr), L"new pw"}) {
        SCOPED_TRACE(Utf8(c.fixture) + " " + before + (newPassword ? " protect" : " remove"));
        Open(c.fixture, c.password);
        EXPECT_FALSE(g_tab->locked);
        if (std::string(before) == "rewrite") {
          ASSERT_TRUE(RewriteDoc([](post::RawPdf&) { return true; }, false)) << Utf8(App::toast);
        }
        if (*before) {
          std::wstring kept = TempDir() + L"\\kept.pdf";
          ASSERT_TRUE(SaveTo(kept)) << Utf8(App::toast);
          ASSERT_TRUE(LoadFile(kept, false, L""));
          EXPECT_EQ(FPDF_GetSecurityHandlerRevision(g_tab->pdf.doc), c.revision);
        }
        if (newPassword)
          ApplyProtect(newPassword, newPassword);
        else
          Command(CmdRemovePassword, -1);
        EXPECT_TRUE(g_tab->dirty);
        std::wstring path = TempDir() + L"\\out.pdf";
        ASSERT_TRUE(SaveTo(path)) << Utf8(App::toast);
        std::string pw = newPassword ? Utf8(newPassword) : "";
        Opened back(path, newPassword ? pw.c_str() : nullptr);
        ASSERT_NE(back.doc, nullptr);
        EXPECT_EQ(FPDF_GetSecurityHandlerRevision(back.doc), newPassword ? 4 : -1);
        EXPECT_EQ(Attachments(back.doc), c.attachments);
        EXPECT_EQ(Text(back.bytes).find("/Crypt"), std::string::npos);
        EXPECT_EQ(PageText(back.doc, 0), c.page);
        g_tab->docUndo.clear();
      }
    }
  }
}

// Without the password that opens the attachments, neither command can undo their encryption: both
// refuse at once and change nothing, a save that would drop the protection writes nothing, and a rewrite
// cannot keep the protection either.
TEST_F(CryptFilterTest, AttachmentsUnderAPasswordNotGivenRefuse) {
  Open(L"attach-only-locked.pdf");
  Command(CmdRemovePassword, -1);
  EXPECT_EQ(App::toast, kPartsLocked + L". The document was left unchanged");
  EXPECT_FALSE(g_tab->removeSecurity);
  EXPECT_FALSE(g_tab->dirty);

  App::toast.clear();
  ApplyProtect(L"pw", L"pw");
  EXPECT_EQ(App::toast, kPartsLocked + L". The document was left unchanged");
  EXPECT_TRUE(g_tab->savePassword.empty());
  EXPECT_FALSE(g_tab->dirty);

  g_tab->removeSecurity = true;
  std::wstring path = TempDir() + L"\\out.pdf";
  EXPECT_FALSE(SaveTo(path));
  EXPECT_EQ(App::toast, kPartsLocked + L", and the file was not saved");
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  g_tab->removeSecurity = false;

  EXPECT_FALSE(RewriteDoc([](post::RawPdf&) { return true; }, true));
  EXPECT_EQ(App::toast, L"ERROR: The program cannot keep this file's protection (AES-256) when it rewrites the "
                        L"file, so the document was left unchanged");
  EXPECT_TRUE(g_tab->docUndo.empty());
}

// An encrypted file whose XMP and page contents are stored in the clear by an /Identity crypt filter
// (page 2's Flate-compressed behind it): the pages read as stored, and every road out keeps them: a
// plain save and a rewrite leave the streams in the clear as stored, Remove password writes them plain
// and Protect encrypts them under the new password, without /Crypt filters.
TEST_F(CryptFilterTest, StreamsLeftInTheClearAreReadAndWrittenAsStored) {
  const wchar_t* fixtures[] = {L"crypt-identity-aes128.pdf", L"crypt-identity-aes256.pdf", L"crypt-identity-rc4.pdf"};
  for (const wchar_t* fixture : fixtures) {
    for (const Road& r : kRoads) {
      SCOPED_TRACE(Utf8(fixture) + " " + r.name);
      Open(fixture, L"user");
      EXPECT_EQ(PageText(g_tab->pdf.doc, 0), "Identity page one");
      EXPECT_EQ(PageText(g_tab->pdf.doc, 1), "Identity page two");
      Opened back(TakeRoad(r), r.opensWith);
      ASSERT_NE(back.doc, nullptr);
      EXPECT_EQ(PageText(back.doc, 0), "Identity page one");
      EXPECT_EQ(PageText(back.doc, 1), "Identity page two");
      std::string bytes = Text(back.bytes);
      // The XMP stays readable in the file's bytes unless a new password encrypts it.
      EXPECT_EQ(bytes.find(kXmp) != std::string::npos, r.newPassword == nullptr);
      EXPECT_EQ(bytes.find("/Crypt") != std::string::npos, KeepsCryptFilters(r));
    }
  }
}

// A page under a crypt filter of its own: one that encrypts as the document's filter does is read with it,
// and the document can be changed; one that PDFium does not apply (RC4 in an AES file) opens the file
// read-only, says why to every command that would change it, and a save keeps the page as stored.
TEST_F(CryptFilterTest, APageUnderAnotherFilterIsReadWithItOrOpensReadOnly) {
  Open(L"crypt-same-method.pdf", L"user");
  EXPECT_FALSE(g_tab->locked);
  EXPECT_EQ(PageText(g_tab->pdf.doc, 0), "Own filter page");
  EXPECT_EQ(PageText(g_tab->pdf.doc, 1), "Default filter page");
  std::wstring same = TempDir() + L"\\same.pdf";
  ASSERT_TRUE(SaveTo(same));
  Opened back(same, "user");
  ASSERT_NE(back.doc, nullptr);
  EXPECT_EQ(PageText(back.doc, 0), "Own filter page");

  Open(L"crypt-other-method.pdf", L"user");
  EXPECT_TRUE(g_tab->locked);
  EXPECT_TRUE(g_tab->ReadOnly());
  EXPECT_EQ(PageText(g_tab->pdf.doc, 1), "Default filter page");
  for (int id : {CmdRotatePage, CmdRemovePassword, CmdProtect, CmdDeletePage}) {
    App::toast.clear();
    Command(id, 0);
    EXPECT_EQ(App::toast, kReadOnly) << id;
  }
  EXPECT_FALSE(g_tab->dirty);
  EXPECT_FALSE(g_tab->removeSecurity);
  // Saved as it was stored, the file opens read-only again, for the same page.
  std::wstring other = TempDir() + L"\\other.pdf";
  ASSERT_TRUE(SaveTo(other));
  g_testPw = L"user";
  ASSERT_TRUE(LoadFile(other, false, L""));
  EXPECT_TRUE(g_tab->locked);
  EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 2);
}

// Attachments in generation 1 under a password that was never given: no save writes generation 1, and
// without their key they cannot be encrypted again for generation 0. The document opens read-only, says
// why to every command that would change it, copies no page out, and Save writes the file back as it
// was loaded.
TEST_F(CryptFilterTest, AttachmentsThatCannotBeWrittenAgainOpenReadOnly) {
  Open(L"attach-only-gen1-locked.pdf");
  EXPECT_TRUE(g_tab->locked);
  for (int id : {CmdRemovePassword, CmdProtect, CmdRotatePage}) {
    App::toast.clear();
    Command(id, 0);
    EXPECT_EQ(App::toast, kReadOnly) << id;
  }
  EXPECT_FALSE(g_tab->dirty);
  EXPECT_FALSE(g_tab->removeSecurity);
  App::toast.clear();
  EXPECT_FALSE(ProtectionCanBeDropped());
  EXPECT_EQ(App::toast, kPartsLocked + L". The document was left unchanged");
  std::wstring dir = TempDir();
  EXPECT_FALSE(SavePagesAs({0}, dir + L"\\extract.pdf"));
  EXPECT_EQ(GetFileAttributesW((dir + L"\\extract.pdf").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(SaveTo(dir + L"\\kept.pdf")) << Utf8(App::toast);
  EXPECT_EQ(ReadBytes(dir + L"\\kept.pdf"), ReadBytes(FixturePath(L"attach-only-gen1-locked.pdf")));
}

// A /Crypt filter whose parameters, with those of the filters after it, stand in an array object of their
// own: dropping the /Crypt filter (Remove password, Protect) leaves each filter its own parameters, so the
// predictor stays with the Flate filter and both pages keep their text. A plain save and a rewrite keep
// the filters as they are.
TEST_F(CryptFilterTest, FilterParametersInAnObjectOfTheirOwnStayWithTheirFilters) {
  for (const Road& r : kRoads) {
    SCOPED_TRACE(r.name);
    Open(L"crypt-parms-indirect.pdf", L"user");
    EXPECT_EQ(PageText(g_tab->pdf.doc, 0), "Predicted page one");
    EXPECT_EQ(PageText(g_tab->pdf.doc, 1), "Predicted page two");
    Opened back(TakeRoad(r), r.opensWith);
    ASSERT_NE(back.doc, nullptr);
    EXPECT_EQ(PageText(back.doc, 0), "Predicted page one");
    EXPECT_EQ(PageText(back.doc, 1), "Predicted page two");
    EXPECT_EQ(Text(back.bytes).find("/Crypt") != std::string::npos, KeepsCryptFilters(r));
  }
}

// Pages copied out into a document of their own (Extract, Split, Combine) carry no protection: what a
// crypt filter of their own kept in the clear or encrypted apart is written plain, without /Crypt
// filters, and a document whose parts encrypted apart cannot be decrypted writes nothing and says why.
TEST_F(CryptFilterTest, PagesCopiedOutAreWrittenPlainOrNotAtAll) {
  const struct {
    const wchar_t* fixture;
    const wchar_t* pw;
    std::vector<int> pages;
    std::vector<std::string> text;  // empty: refused
  } cases[] = {
      {L"crypt-identity-aes128.pdf", L"user", {1, 0}, {"Identity page two", "Identity page one"}},
      {L"crypt-identity-rc4.pdf", L"user", {0}, {"Identity page one"}},
      {L"crypt-other-method.pdf", L"user", {0, 1}, {"Own filter page", "Default filter page"}},
      {L"crypt-parms-indirect.pdf", L"user", {1, 0}, {"Predicted page two", "Predicted page one"}},
      {L"attach-only-aes128.pdf", L"", {0}, {"Attachments only"}},
      {L"attach-only-locked.pdf", L"", {0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.fixture));
    std::wstring dir = TempDir();
    auto check = [&](const std::wstring& path) {
      Opened out(path, nullptr);
      ASSERT_NE(out.doc, nullptr);
      ASSERT_EQ(FPDF_GetPageCount(out.doc), (int)c.text.size());
      for (size_t i = 0; i < c.text.size(); ++i) EXPECT_EQ(PageText(out.doc, (int)i), c.text[i]) << i;
      EXPECT_EQ(Text(out.bytes).find("/Crypt"), std::string::npos);
    };
    Open(c.fixture, c.pw);
    bool refused = c.text.empty();
    EXPECT_EQ(ProtectionCanBeDropped(), !refused);
    EXPECT_EQ(App::toast, refused ? kPartsLocked + L". The document was left unchanged" : L"");
    // Extract and Split.
    EXPECT_EQ(SavePagesAs(c.pages, dir + L"\\extract.pdf"), !refused);
    EXPECT_EQ(WriteParts({{L"part", c.pages}}, dir), refused ? 0 : 1);
    if (refused) {
      EXPECT_EQ(GetFileAttributesW((dir + L"\\extract.pdf").c_str()), INVALID_FILE_ATTRIBUTES);
      EXPECT_EQ(GetFileAttributesW((dir + L"\\part.pdf").c_str()), INVALID_FILE_ATTRIBUTES);
      continue;
    }
    check(dir + L"\\extract.pdf");
    check(dir + L"\\part.pdf");
    // Combine: the open document into a new tab, saved as a new file.
    if (c.pages.size() != 2) continue;
    BuildFromFiles({L""}, true, L"Joined");
    ASSERT_EQ(g_tabs.size(), 2u);
    ASSERT_TRUE(SaveTo(dir + L"\\joined.pdf")) << Utf8(App::toast);
    g_tab->dirty = false;
    CloseTab(1);
    std::vector<std::string> both = c.text;
    if (c.pages[0] == 1) std::swap(both[0], both[1]);
    Opened joined(dir + L"\\joined.pdf", nullptr);
    ASSERT_NE(joined.doc, nullptr);
    for (size_t i = 0; i < both.size(); ++i) EXPECT_EQ(PageText(joined.doc, (int)i), both[i]) << i;
    EXPECT_EQ(Text(joined.bytes).find("/Crypt"), std::string::npos);
  }
}

}  // namespace
