// Saving whole files, safe replacement of the target, temporary names and the rewrite road.
// Files written here are also left in VARNEL_SAVE_OUT (when set) for e2e.test_save, which checks
// them with qpdf and poppler.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fpdf_annot.h>
#include <fpdf_doc.h>
#include <fpdf_edit.h>
#include <fpdf_text.h>
#include "core/app.h"
#include "core/save.h"
#include "core/undo.h"
#include "operations/operations.h"
#include "shell/tabs.h"
#include "tests/unit/doc_test.h"
#include "tests/unit/post_fixtures.h"

namespace {

const std::wstring kSaveError = L"ERROR: Could not save the file:\n";
const std::wstring kRewriteError =
    L"ERROR: This file has a structure the program cannot rewrite yet, so the document was left unchanged";

// Folder for files that e2e.test_save checks afterwards; a fresh temporary folder otherwise.
std::wstring OutDir() {
  static const std::wstring dir = OutDirFromEnv(L"VARNEL_SAVE_OUT");
  return dir;
}

std::wstring Out(const std::wstring& name) { return OutDir() + L"\\" + name; }

void WriteText(const std::wstring& path, const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD done = 0;
  WriteFile(f, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
  CloseHandle(f);
}

class SaveTest : public DocTest {
 protected:
  void TearDown() override {
    DocTest::TearDown();
    g_rewriteReload = ReloadDoc;
  }
};

// ---------------------------------------------------------------- saving

struct SaveCase {
  const wchar_t* out;       // file name in the output folder
  const wchar_t* fixture;
  const wchar_t* openPw;    // password that opens the fixture
  const char* savePw;       // App::savePassword before saving
  bool removeSecurity;
  const char* readPw;       // password the written file needs (null: none)
};

class SaveRoundTrip : public SaveTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveRoundTrip, WritesAFileThatOpensAsExpected) {
  const SaveCase& c = GetParam();
  Open(c.fixture, c.openPw);
  g_tab->savePassword = c.savePw;
  g_tab->removeSecurity = c.removeSecurity;
  g_tab->dirty = true;
  std::wstring path = Out(c.out);
  ASSERT_TRUE(SaveTo(path)) << App::toast.c_str();
  EXPECT_EQ(App::toast, L"Saved: " + std::wstring(c.out));
  EXPECT_EQ(g_tab->path, path);
  EXPECT_EQ(g_tab->title, c.out);
  EXPECT_FALSE(g_tab->isNew);
  EXPECT_FALSE(g_tab->dirty);
  // Saving changes nothing in memory: the next save protects or unprotects the same way.
  EXPECT_EQ(g_tab->savePassword, c.savePw);
  EXPECT_EQ(g_tab->removeSecurity, c.removeSecurity);

  if (c.readPw) {
    Opened none(path, nullptr);
    EXPECT_EQ(none.doc, nullptr);
    EXPECT_EQ(none.error, (unsigned long)FPDF_ERR_PASSWORD);
  }
  Opened back(path, c.readPw);
  ASSERT_NE(back.doc, nullptr) << FPDF_GetLastError();
  EXPECT_EQ(FPDF_GetPageCount(back.doc), 3);
  EXPECT_EQ(PageText(back.doc, 1), "Page two beta");
  // Our own writer produced the encrypted files with a save password: R4 and AES-128 for an ASCII password,
  // R6 and AES-256 for any other; P -4.
  const std::string readPw = c.readPw ? c.readPw : "";
  const bool ascii = std::all_of(readPw.begin(), readPw.end(), [](char ch) { return (unsigned char)ch < 0x80; });
  EXPECT_EQ(FPDF_GetSecurityHandlerRevision(back.doc), c.readPw ? (ascii ? 4 : 6) : -1);
  if (*c.savePw) {
    std::string text(back.bytes.begin(), back.bytes.end());
    EXPECT_NE(text.find(ascii ? "/Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2"
                              : "/Filter /Standard /V 5 /R 6 /Length 256 /CF << /StdCF << /CFM /AESV3"),
              std::string::npos);
    EXPECT_EQ(FPDF_GetDocPermissions(back.doc), 0xFFFFFFFCul);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveRoundTrip,
    testing::Values(SaveCase{L"plain.pdf", L"plain-3p.pdf", L"", "", false, nullptr},
                    SaveCase{L"plain-same.pdf", L"plain-3p.pdf", L"", "", false, nullptr},
                    SaveCase{L"aes-x.pdf", L"plain-3p.pdf", L"", "x", false, "x"},
                    SaveCase{L"keeps-encryption.pdf", L"aes-user.pdf", L"secret", "", false, "secret"},
                    SaveCase{L"security-removed.pdf", L"aes-user.pdf", L"secret", "", true, nullptr},
                    SaveCase{L"rc4-to-aes.pdf", L"rc4-user.pdf", L"secret", "x", false, "x"},
                    SaveCase{L"thai-password.pdf", L"plain-3p.pdf", L"",
                             "\xE0\xB8\xA3\xE0\xB8\xAB\xE0\xB8\xB1\xE0\xB8\xAA", false,
                             "\xE0\xB8\xA3\xE0\xB8\xAB\xE0\xB8\xB1\xE0\xB8\xAA"}),
    [](const testing::TestParamInfo<SaveCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(SaveTest, ThaiPasswordOpensAgainThroughLoadFile) {
  Open(L"plain-3p.pdf");
  g_tab->savePassword = Utf8(L"รหัสผ่าน");
  std::wstring path = TempDir() + L"\\ไทย.pdf";
  ASSERT_TRUE(SaveTo(path));
  g_testPw = L"รหัสผ่าน";
  ASSERT_TRUE(LoadFile(path, false, L""));
  EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 3);
  EXPECT_EQ(g_tab->openPassword, Utf8(L"รหัสผ่าน"));
  g_testPw = L"wrong";
  EXPECT_FALSE(LoadFile(path, false, L""));
  EXPECT_EQ(App::toast, L"PASSWORD REQUIRED");
}

TEST_F(SaveTest, SignedDocumentIsWrittenByteForByte) {
  Open(L"sig-adbe.pdf");
  std::vector<uint8_t> original = ReadBytes(FixturePath(L"sig-adbe.pdf"));
  ASSERT_TRUE(g_tab->isSigned);
  // A change in memory does not reach the file.
  FPDFPage_InsertObject(g_tab->pdf.Page(0), FPDFPageObj_CreateNewRect(10, 10, 50, 50));
  g_tab->pdf.Commit(0);
  g_tab->savePassword = "x";
  std::wstring path = Out(L"signed-copy.pdf");
  ASSERT_TRUE(SaveTo(path));
  EXPECT_EQ(ReadBytes(path), original);
  EXPECT_EQ(App::toast, L"Saved: signed-copy.pdf");
}

TEST_F(SaveTest, SaveGoesToTheFileOrToSaveAs) {
  std::wstring dir = TempDir(), path = dir + L"\\doc.pdf";
  ASSERT_TRUE(CopyFileW(FixturePath(L"plain-3p.pdf").c_str(), path.c_str(), FALSE));
  ASSERT_TRUE(LoadFile(path, false, L""));
  FPDFPage_Delete(g_tab->pdf.doc, 2);
  g_tab->pdf.ClosePages();
  SetDirty(true);
  EXPECT_TRUE(Save());
  EXPECT_FALSE(g_tab->dirty);
  Opened back(path, nullptr);
  ASSERT_NE(back.doc, nullptr);
  EXPECT_EQ(FPDF_GetPageCount(back.doc), 2);
  // A new document has no file of its own: Save goes to Save As, whose dialog is cancelled here.
  g_tab->isNew = true;
  SetDirty(true);
  EXPECT_FALSE(Save());
  EXPECT_FALSE(SaveAs());
  EXPECT_TRUE(g_tab->dirty);
  EXPECT_EQ(g_tab->path, path);
  // Without a document both commands do nothing.
  g_tab->pdf.Release();
  EXPECT_FALSE(Save());
  EXPECT_FALSE(SaveAs());
}

// Two tabs never hold one file: saving onto the file another tab holds is refused with the path named,
// whatever spelling the path has, and leaves the file and both tabs as they were; opening that file again
// shows the tab that holds it. A tab saves onto its own file under any spelling.
TEST_F(SaveTest, TwoTabsNeverHoldOneFile) {
  const std::wstring kOtherTab =
      L"ERROR: This file is open in another tab, so it was not saved. Close that tab first, or save under another "
      L"name:\n";
  std::wstring dir = TempDir(), a = dir + L"\\Shared Report.pdf", b = dir + L"\\other.pdf";
  ASSERT_TRUE(CopyFileW(FixturePath(L"plain-3p.pdf").c_str(), a.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(FixturePath(L"single-1p.pdf").c_str(), b.c_str(), FALSE));
  ASSERT_TRUE(OpenPath(a, false, L""));
  App* tabA = g_tab;
  ASSERT_TRUE(OpenPath(b, false, L""));
  App* tabB = g_tab;
  ASSERT_NE(tabA, tabB);
  const std::vector<uint8_t> bytesA = ReadBytes(a);
  wchar_t shortName[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameW(a.c_str(), shortName, MAX_PATH), 0u);
  std::wstring upper = a;
  CharUpperBuffW(upper.data(), (DWORD)upper.size());
  const std::wstring spellings[] = {a, upper, dir + L"/Shared Report.pdf", dir + L"\\x\\..\\Shared Report.pdf",
                                    shortName};
  for (const std::wstring& spelling : spellings) {
    SCOPED_TRACE(Utf8(spelling));
    SwitchTab(1);
    ASSERT_EQ(g_tab, tabB);
    tabB->dirty = true;
    App::toast.clear();
    EXPECT_FALSE(SaveTo(spelling));
    EXPECT_EQ(App::toast, kOtherTab + spelling);
    EXPECT_EQ(ReadBytes(a), bytesA);
    EXPECT_EQ(tabB->path, b);
    EXPECT_TRUE(tabB->dirty);
    EXPECT_EQ(tabA->path, a);
    EXPECT_TRUE(OpenPath(spelling, false, L""));
    EXPECT_EQ(g_tab, tabA);
    EXPECT_EQ(g_tabs.size(), 2u);
  }
  // Onto its own file, and onto a file no tab holds, a save goes ahead.
  SwitchTab(0);
  EXPECT_TRUE(SaveTo(upper));
  SwitchTab(1);
  EXPECT_TRUE(SaveTo(dir + L"\\new.pdf"));
  EXPECT_EQ(tabB->path, dir + L"\\new.pdf");
  while (g_tabs.size() > 1) CloseTab((int)g_tabs.size() - 1);
}

// A failed save leaves the target byte-identical, leaves no file behind, changes nothing in the
// tab and reports the path with the reason.
TEST_F(SaveTest, FailedSaveKeepsTheOriginal) {
  Open(L"plain-3p.pdf");
  std::wstring dir = TempDir();
  std::wstring readOnly = dir + L"\\read-only.pdf";
  WriteText(readOnly, "the only copy");
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  std::wstring folderTarget = dir + L"\\sub";
  CreateDirectoryW(folderTarget.c_str(), nullptr);
  const std::pair<std::wstring, std::wstring> targets[] = {
      {readOnly, L"the file is read-only"},
      {dir + L"\\missing\\x.pdf", L"the folder does not exist"},
      {folderTarget, L"access is denied"},
  };
  g_tab->dirty = true;
  std::wstring pathBefore = g_tab->path, titleBefore = g_tab->title;
  for (const auto& [target, reason] : targets) {
    App::toast.clear();
    EXPECT_FALSE(SaveTo(target));
    EXPECT_EQ(App::toast, kSaveError + target + L"\n(" + reason + L")");
    EXPECT_TRUE(g_tab->dirty);
    EXPECT_EQ(g_tab->path, pathBefore);
    EXPECT_EQ(g_tab->title, titleBefore);
  }
  std::vector<uint8_t> bytes = ReadBytes(readOnly);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the only copy");
  EXPECT_EQ(FilesIn(dir), std::vector<std::wstring>{L"read-only.pdf"});
  EXPECT_EQ(GetFileAttributesW((dir + L"\\missing").c_str()), INVALID_FILE_ATTRIBUTES);
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SaveTest, SaveReplacesAnExistingFileAndLeavesNoTemporaryFile) {
  Open(L"plain-3p.pdf");
  std::wstring dir = TempDir(), path = dir + L"\\existing.pdf";
  WriteText(path, std::string(100000, 'x'));  // longer than the new file
  ASSERT_TRUE(SaveTo(path));
  Opened back(path, nullptr);
  EXPECT_NE(back.doc, nullptr);
  EXPECT_LT(back.bytes.size(), 100000u);
  EXPECT_EQ(FilesIn(dir), std::vector<std::wstring>{L"existing.pdf"});
}

// The save route where the target's folder has no room for a file beside it, or the write itself fails:
// the target is written in place, and a failed write puts back what it held.
TEST_F(SaveTest, SaveRouteWritesInPlaceWhereNothingCanBeMadeBesideTheTarget) {
  struct Case {
    const char* name;
    bool existing, failWrite, linked;
  };
  const Case cases[] = {
      {"over an existing file", true, false, false},
      {"over a file with a second name", true, false, true},
      {"a failed write over an existing file", true, true, false},
      {"a failed write of a new file", false, true, false},
      {"a new file", false, false, false},
  };
  Open(L"plain-3p.pdf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring dir = TempDir(), path = dir + L"\\target.pdf", link = dir + L"\\second-name.pdf";
    const std::string before(50000, 'x');
    if (c.existing) WriteText(path, before);
    if (c.linked) {
      ASSERT_TRUE(CreateHardLinkW(link.c_str(), path.c_str(), nullptr));
    }
    App::toast.clear();
    g_saveFaults.noTempBeside = true;
    g_saveFaults.failWrites = c.failWrite ? 1 : 0;
    bool saved = SaveTo(path);
    g_saveFaults = SaveFaults{};
    EXPECT_EQ(saved, !c.failWrite);
    std::vector<uint8_t> now = ReadBytes(path);
    if (c.failWrite) {
      EXPECT_EQ(App::toast, kSaveError + path + L"\n(the disk is full)");
      EXPECT_EQ(std::string(now.begin(), now.end()), c.existing ? before : std::string());
      EXPECT_EQ(GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES, c.existing);
    } else {
      Opened back(path, nullptr);
      EXPECT_NE(back.doc, nullptr);
      if (c.linked) {
        EXPECT_EQ(ReadBytes(link), now);  // the same file under both names
      }
    }
    std::vector<std::wstring> files = FilesIn(dir);
    EXPECT_EQ(files.size(), (size_t)(c.linked ? 2 : (c.existing || !c.failWrite ? 1 : 0)));
  }
}

// Replacing an existing target keeps what belongs to the file, such as its attributes.
TEST_F(SaveTest, ReplacingATargetKeepsItsAttributes) {
  Open(L"plain-3p.pdf");
  std::wstring dir = TempDir(), path = dir + L"\\kept.pdf";
  WriteText(path, "old");
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SaveTo(path));
  EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  Opened back(path, nullptr);
  EXPECT_NE(back.doc, nullptr);
  EXPECT_EQ(FilesIn(dir), std::vector<std::wstring>{L"kept.pdf"});
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A target whose path fits MAX_PATH in a folder whose own path leaves little room beside it.
TEST_F(SaveTest, TargetInADeepFolderSaves) {
  Open(L"plain-3p.pdf");
  std::wstring dir = TempDir();
  const std::wstring name = L"deep-12.pdf";
  const size_t want = MAX_PATH - 1 - 1 - name.size();  // the folder of a 259-character path
  while (want - dir.size() > 41) {
    dir += L"\\" + std::wstring(40, L'd');
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  }
  dir += L"\\" + std::wstring(want - dir.size() - 1, L'e');
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr)) << dir.size();
  std::wstring path = dir + L"\\" + name;
  ASSERT_EQ(path.size(), (size_t)MAX_PATH - 1);
  ASSERT_TRUE(SaveTo(path)) << Utf8(App::toast);
  ASSERT_TRUE(SaveTo(path)) << Utf8(App::toast);  // and over itself
  Opened back(path, nullptr);
  EXPECT_NE(back.doc, nullptr);
  EXPECT_EQ(FilesIn(dir), std::vector<std::wstring>{name});
}

TEST_F(SaveTest, WriteFileBytes) {
  std::wstring dir = TempDir(), path = dir + L"\\w.bin";
  WriteText(path, "old contents");
  EXPECT_TRUE(WriteFileBytes(path, {}));
  EXPECT_TRUE(ReadBytes(path).empty());
  EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  std::vector<uint8_t> data(3 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7);
  EXPECT_TRUE(WriteFileBytes(path, data));
  EXPECT_EQ(ReadBytes(path), data);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(WriteFileBytes(path, {1, 2, 3}));
  EXPECT_EQ(ReadBytes(path), data);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(WriteFileBytes(dir + L"\\no\\such\\folder.bin", {1}));
  EXPECT_EQ(FilesIn(dir), std::vector<std::wstring>{L"w.bin"});
}

TEST(TempFile, FreshNamesInTheTemporaryFolder) {
  wchar_t tmp[260];
  GetTempPathW(260, tmp);
  std::wstring prefix = std::wstring(tmp) + L"VarnelDesk-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  std::set<std::wstring> seen;
  for (int i = 0; i < 500; ++i) {
    std::wstring p = TempFile(i % 2 ? L".pdf" : L".ps1");
    ASSERT_EQ(p.rfind(prefix, 0), 0u) << p.c_str();
    std::wstring tick = p.substr(prefix.size(), p.size() - prefix.size() - 4);
    EXPECT_FALSE(tick.empty());
    EXPECT_EQ(tick.find_first_not_of(L"0123456789"), std::wstring::npos) << p.c_str();
    EXPECT_EQ(p.substr(p.size() - 4), i % 2 ? L".pdf" : L".ps1");
    EXPECT_TRUE(seen.insert(p).second) << "handed out twice: " << Utf8(p);
    EXPECT_EQ(GetFileAttributesW(p.c_str()), INVALID_FILE_ATTRIBUTES);
    // Half of them are created, as callers do; a later call must not return them either.
    if (i % 4 == 0) WriteText(p, "taken");
  }
  for (const std::wstring& p : seen) DeleteFileW(p.c_str());
}

// A temporary folder that leaves less room than the name needs within MAX_PATH gives whole names.
TEST(TempFile, LongTemporaryFolder) {
  wchar_t old[1024] = {};
  DWORD had = GetEnvironmentVariableW(L"TMP", old, 1024);
  std::wstring dir = TempDir();
  while (dir.size() < 200) {
    dir += L"\\" + std::wstring(40, L't');
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  }
  dir += L"\\" + std::wstring(245 - dir.size() - 1, L'u');
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  SetEnvironmentVariableW(L"TMP", dir.c_str());
  std::wstring p = TempFile(L".pdf");
  SetEnvironmentVariableW(L"TMP", had ? old : nullptr);
  std::wstring prefix = dir + L"\\VarnelDesk-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  EXPECT_EQ(p.rfind(prefix, 0), 0u) << Utf8(p);
  EXPECT_GT(p.size(), (size_t)MAX_PATH);
  EXPECT_EQ(p.substr(p.size() - 4), L".pdf");
}

TEST(MemWriter, CollectsTheWholeSave) {
  std::vector<uint8_t> file = ReadBytes(FixturePath(L"plain-3p.pdf"));
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument(file.data(), (int)file.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  MemWriter w;
  EXPECT_EQ((void*)&w, (void*)&w.fw);
  ASSERT_TRUE(FPDF_SaveAsCopy(doc, &w.fw, 0));
  std::string text(w.data.begin(), w.data.end());
  EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
  EXPECT_NE(text.find("%%EOF"), std::string::npos);
  EXPECT_EQ(PageCountOf(w.data, nullptr), 3);
  std::vector<uint8_t> again;
  EXPECT_TRUE(SaveToMemory(doc, 0, again));
  EXPECT_EQ(PageCountOf(again, nullptr), 3);
  FPDF_CloseDocument(doc);
  EXPECT_FALSE(SaveToMemory(nullptr, 0, again));
  EXPECT_EQ(PageCountOf({'x'}, nullptr), -1);
}

// ---------------------------------------------------------------- rewrite road

// A link made the way the link tool makes one: a URI action "Varnelgoto:<page index>".
void AddProgramLink(int page, int target) {
  FPDF_ANNOTATION annot = FPDFPage_CreateAnnot(g_tab->pdf.Page(page), FPDF_ANNOT_LINK);
  ASSERT_NE(annot, nullptr);
  FS_RECTF rc{100, 700, 300, 650};
  FPDFAnnot_SetRect(annot, &rc);
  ASSERT_TRUE(FPDFAnnot_SetURI(annot, ("Varnelgoto:" + std::to_string(target)).c_str()));
  FPDFPage_CloseAnnot(annot);
}

int DestPage(FPDF_DOCUMENT doc, FPDF_DEST dest, unsigned long* view) {
  unsigned long n = 0;
  FS_FLOAT params[4];
  *view = FPDFDest_GetView(dest, &n, params);
  return FPDFDest_GetDestPageIndex(doc, dest);
}

std::wstring BookmarkTitle(FPDF_BOOKMARK b) {
  wchar_t buf[100] = {};
  FPDFBookmark_GetTitle(b, buf, sizeof buf);
  return buf;
}

TEST_F(SaveTest, RewriteTurnsProgramLinksIntoGoToActionsAndWritesOutlines) {
  Open(L"plain-3p.pdf");
  AddProgramLink(0, 2);
  g_tab->curPage = 1;
  int found = -1;
  ASSERT_TRUE(RewriteDoc([&](post::RawPdf& raw) { return (found = raw.FixGotoLinks()) >= 0; }, true));
  EXPECT_EQ(found, 1);
  EXPECT_EQ(g_tab->docUndo.size(), 1u);
  EXPECT_EQ(g_tab->docUndo[0].page, 1);
  EXPECT_TRUE(g_tab->dirty);
  EXPECT_EQ(g_tab->curPage, 1);

  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  int pos = 0;
  FPDF_LINK link = nullptr;
  ASSERT_TRUE(FPDFLink_Enumerate(g_tab->pdf.Page(0), &pos, &link));
  FPDF_ACTION action = FPDFLink_GetAction(link);
  ASSERT_EQ(FPDFAction_GetType(action), (unsigned long)PDFACTION_GOTO);
  unsigned long view = 0;
  EXPECT_EQ(DestPage(doc, FPDFAction_GetDest(doc, action), &view), 2);
  EXPECT_EQ(view, (unsigned long)PDFDEST_VIEW_FIT);

  std::vector<post::Outline> list = {{0, 0, false, 0, L"One"},
                                     {2, 1, true, 700, L"Two"},
                                     {1, 2, false, 0, L"สาม"},
                                     {0, 2, true, 100, L"Four"}};
  ASSERT_TRUE(RewriteDoc([&](post::RawPdf& raw) { raw.SetOutlines(list); return true; }, false));
  EXPECT_EQ(g_tab->docUndo.size(), 1u);
  doc = g_tab->pdf.doc;
  FPDF_BOOKMARK one = FPDFBookmark_GetFirstChild(doc, nullptr);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(BookmarkTitle(one), L"One");
  EXPECT_EQ(FPDFBookmark_GetCount(one), -2);
  FPDF_BOOKMARK two = FPDFBookmark_GetFirstChild(doc, one);
  FPDF_BOOKMARK three = FPDFBookmark_GetNextSibling(doc, two);
  FPDF_BOOKMARK four = FPDFBookmark_GetNextSibling(doc, one);
  EXPECT_EQ(BookmarkTitle(two), L"Two");
  EXPECT_EQ(BookmarkTitle(three), L"สาม");
  EXPECT_EQ(BookmarkTitle(four), L"Four");
  EXPECT_EQ(FPDFBookmark_GetNextSibling(doc, four), nullptr);
  EXPECT_EQ(DestPage(doc, FPDFBookmark_GetDest(doc, two), &view), 1);
  EXPECT_EQ(view, (unsigned long)PDFDEST_VIEW_XYZ);
  EXPECT_EQ(DestPage(doc, FPDFBookmark_GetDest(doc, four), &view), 2);
  ASSERT_TRUE(WriteFileBytes(Out(L"rewrite-links-outline.pdf"), g_tab->pdf.bytes));
}

// The protection of a file as PDFium saves it (flags 0 keep the encryption) or as the raw writer wrote it.
post::Protection ProtectionOf(const std::vector<uint8_t>& file) {
  post::Protection p;
  EXPECT_TRUE(post::ReadProtection(file, p));
  return p;
}

// A file keeps a protection when it has the same encryption dictionary (method, /O, /U, /P and, for
// AES-256, /OE, /UE and /Perms) and the same first identifier, opens with both passwords and no other,
// and grants the user the same permissions.
void ExpectKept(const std::wstring& path, const post::Protection& before, const char* user, const char* owner,
                unsigned long userPermissions, bool withOutline) {
  SCOPED_TRACE(Utf8(path));
  post::Protection now = ProtectionOf(ReadBytes(path));
  EXPECT_EQ(std::string(now.dict.begin(), now.dict.end()), std::string(before.dict.begin(), before.dict.end()));
  EXPECT_EQ(now.id, before.id);
  Opened wrong(path, "wrong");
  EXPECT_EQ(wrong.doc, nullptr);
  for (const char* pw : {user, owner}) {
    Opened back(path, pw);
    ASSERT_NE(back.doc, nullptr) << pw;
    EXPECT_EQ(FPDF_GetSecurityHandlerRevision(back.doc), before.r);
    EXPECT_EQ(FPDF_GetDocUserPermissions(back.doc), userPermissions);
    EXPECT_EQ(FPDF_GetPageCount(back.doc), 3);
    EXPECT_EQ(PageText(back.doc, 1), "Page two beta");
    EXPECT_EQ(FPDFBookmark_GetFirstChild(back.doc, nullptr) != nullptr, withOutline);
  }
}

// The files e2e.test_save compares with their sources through qpdf: (fixture, password to open it,
// user password, owner password, output name).
struct KeepCase {
  const wchar_t* fixture;
  const wchar_t* openPw;
  const char* user;
  const char* owner;
  const wchar_t* out;
};
const KeepCase kKeepCases[] = {
    {L"owner-only-restricted.pdf", L"", "", "owner", L"kept-owner-only"},
    {L"aes-restricted.pdf", L"user", "user", "owner", L"kept-aes-user"},
    {L"aes-restricted.pdf", L"owner", "user", "owner", L"kept-aes-owner"},
    {L"aes256-restricted.pdf", L"user", "user", "owner", L"kept-aes256-user"},
    {L"aes256-restricted.pdf", L"owner", "user", "owner", L"kept-aes256-owner"},
    {L"rc4-user.pdf", L"secret", "secret", "owner", L"kept-rc4-128"},
    {L"rc4-40-restricted.pdf", L"owner", "user", "owner", L"kept-rc4-40"},
};

// A rewrite keeps the protection of the file whatever password opened it: the reloaded document, the
// file saved after it and the file saved after undoing it are protected as the input was. The tab's
// passwords stay as they were.
TEST_F(SaveTest, RewriteKeepsTheProtectionOfTheFile) {
  for (const KeepCase& c : kKeepCases) {
    SCOPED_TRACE(Utf8(c.out));
    Open(c.fixture, c.openPw);
    std::vector<uint8_t> asOpened;
    ASSERT_TRUE(SaveToMemory(g_tab->pdf.doc, 0, asOpened));
    post::Protection before = ProtectionOf(asOpened);
    Opened source(FixturePath(c.fixture), c.user);
    ASSERT_NE(source.doc, nullptr);
    unsigned long permissions = FPDF_GetDocUserPermissions(source.doc);

    std::vector<post::Outline> list = {{0, 1, false, 0, L"Kept"}};
    ASSERT_TRUE(RewriteDoc([&](post::RawPdf& raw) { raw.SetOutlines(list); return true; }, true))
        << Utf8(App::toast);
    EXPECT_EQ(g_tab->openPassword, Utf8(c.openPw));
    EXPECT_TRUE(g_tab->savePassword.empty());
    EXPECT_FALSE(g_tab->removeSecurity);
    post::Protection reloaded = ProtectionOf(g_tab->pdf.bytes);
    EXPECT_EQ(reloaded.dict, before.dict);
    EXPECT_EQ(reloaded.id, before.id);
    std::wstring path = Out(std::wstring(c.out) + L".pdf");
    ASSERT_TRUE(SaveTo(path));
    ExpectKept(path, before, c.user, c.owner, permissions, true);

    Undo();
    EXPECT_EQ(g_tab->openPassword, Utf8(c.openPw));
    std::wstring undone = Out(std::wstring(c.out) + L"-undone.pdf");
    ASSERT_TRUE(SaveTo(undone));
    ExpectKept(undone, before, c.user, c.owner, permissions, false);
  }
}

// The road of Reduce file size: WriteTabDoc writes a document parsed from the tab's as the tab's
// document, with its protection, and ReloadDoc takes the result with the tab's password. A password
// that does not unlock the file's protection is refused with a message naming it, by WriteTabDoc and by
// the rewrite road, and the document stays as it was.
TEST_F(SaveTest, WriteTabDocKeepsTheProtectionOrNamesIt) {
  for (const wchar_t* fixture : {L"plain-3p.pdf", L"aes256-restricted.pdf"}) {
    SCOPED_TRACE(Utf8(fixture));
    bool encrypted = std::wstring(fixture) != L"plain-3p.pdf";
    Open(fixture, L"user");
    std::vector<uint8_t> asOpened, plain, out;
    ASSERT_TRUE(SaveToMemory(g_tab->pdf.doc, 0, asOpened));
    ASSERT_TRUE(SaveToMemory(g_tab->pdf.doc, FPDF_REMOVE_SECURITY, plain));
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(plain));
    std::wstring why;
    ASSERT_TRUE(WriteTabDoc(raw, out, why));
    EXPECT_TRUE(why.empty());
    post::Protection written;
    EXPECT_EQ(post::ReadProtection(out, written), encrypted);
    if (encrypted) {
      EXPECT_EQ(written.dict, ProtectionOf(asOpened).dict);
      EXPECT_EQ(PageCountOf(out, nullptr), -1);
    }
    EXPECT_EQ(PageCountOf(out, "user"), 3);
    ASSERT_TRUE(ReloadDoc(std::move(out)));
    EXPECT_EQ(g_tab->openPassword, encrypted ? "user" : "");
    EXPECT_EQ(FPDF_GetSecurityHandlerRevision(g_tab->pdf.doc), encrypted ? 6 : -1);
  }

  const std::wstring refusal = L"The program cannot keep this file's protection (AES-256) when it rewrites the "
                               L"file, so the document was left unchanged";
  g_tab->openPassword = "not the password";
  std::vector<uint8_t> plain, out = {1};
  ASSERT_TRUE(SaveToMemory(g_tab->pdf.doc, FPDF_REMOVE_SECURITY, plain));
  post::RawPdf raw;
  ASSERT_TRUE(raw.Load(plain));
  std::wstring why;
  EXPECT_FALSE(WriteTabDoc(raw, out, why));
  EXPECT_EQ(why, refusal);
  size_t snaps = g_tab->docUndo.size();
  FPDF_DOCUMENT before = g_tab->pdf.doc;
  SetDirty(false);
  EXPECT_FALSE(RewriteDoc([](post::RawPdf&) { return true; }, true));
  EXPECT_EQ(App::toast, L"ERROR: " + refusal);
  EXPECT_EQ(g_tab->pdf.doc, before);
  EXPECT_EQ(g_tab->docUndo.size(), snaps);
  EXPECT_FALSE(g_tab->dirty);
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// How often the file holds the name as a whole token.
int NameCount(const std::vector<uint8_t>& bytes, const std::string& name) {
  int n = 0;
  for (auto it = bytes.begin();; it += name.size()) {
    it = std::search(it, bytes.end(), name.begin(), name.end());
    if (it == bytes.end()) return n;
    auto after = it + name.size();
    if (after == bytes.end() || post::IsDelim(*after) || strchr(" \t\r\n\f", *after)) ++n;
  }
}

// No plain copy of a protected document carries its encryption dictionary, the check values of its
// passwords or a crypt filter dictionary only that dictionary used (crypt-filters-apart.pdf keeps /CF and
// /StdCF in objects of their own): not Remove password, nor the plain image a new password is put on, nor
// pages extracted or combined. Each copy opens with its pages; one under a new password holds the new
// dictionary alone.
TEST_F(SaveTest, PlainCopiesHoldNothingOfTheOldProtection) {
  struct Source {
    const wchar_t* fixture;
    const wchar_t* password;
  };
  const Source sources[] = {{L"aes-user.pdf", L"secret"},        {L"aes256-user.pdf", L"secret"},
                            {L"rc4-user.pdf", L"secret"},        {L"rc4-40-restricted.pdf", L"owner"},
                            {L"owner-only.pdf", L""},            {L"crypt-filters-apart.pdf", L"user"}};
  struct Route {
    const char* what;
    std::vector<int> pages;  // the source's pages the copy holds; empty: all
    const char* password;    // the copy opens with it; null: plain
    std::function<bool(const std::wstring&)> write;
  };
  const Route routes[] = {
      {"remove password", {}, nullptr,
       [](const std::wstring& path) {
         g_tab->removeSecurity = true;
         return SaveTo(path);
       }},
      {"new password", {}, "new",
       [](const std::wstring& path) {
         g_tab->savePassword = "new";
         return SaveTo(path);
       }},
      {"extract", {2, 0}, nullptr, [](const std::wstring& path) { return SavePagesAs({2, 0}, path); }},
      {"combine", {}, nullptr,
       [](const std::wstring& path) {
         BuildFromFiles({L""}, true, L"Joined");
         bool saved = g_tabs.size() == 2 && SaveTo(path);
         while (g_tabs.size() > 1) CloseTab((int)g_tabs.size() - 1);
         return saved;
       }},
  };
  for (const Source& s : sources) {
    for (const Route& r : routes) {
      SCOPED_TRACE(Utf8(s.fixture) + " " + r.what);
      Open(s.fixture, s.password);
      std::vector<uint8_t> asOpened;
      ASSERT_TRUE(SaveToMemory(g_tab->pdf.doc, 0, asOpened));
      post::Protection old = ProtectionOf(asOpened);
      std::vector<std::string> checks;
      for (const char* key : {"/O", "/U", "/OE", "/UE", "/Perms"})
        for (const std::string& v : posttest::StringsIn(Bytes(post::GetKey(old.dict, key)))) checks.push_back(v);
      ASSERT_GE(checks.size(), 2u);
      std::vector<std::string> texts;
      for (int i = 0; i < FPDF_GetPageCount(g_tab->pdf.doc); ++i) texts.push_back(PageText(g_tab->pdf.doc, i));
      if (!r.pages.empty()) texts = {texts[r.pages[0]], texts[r.pages[1]]};

      std::wstring path = TempDir() + L"\\copy.pdf";
      ASSERT_TRUE(r.write(path)) << Utf8(App::toast);
      g_tab->removeSecurity = false;
      g_tab->savePassword.clear();
      Opened copy(path, r.password);
      ASSERT_NE(copy.doc, nullptr);
      ASSERT_EQ(FPDF_GetPageCount(copy.doc), (int)texts.size());
      for (int i = 0; i < (int)texts.size(); ++i) EXPECT_EQ(PageText(copy.doc, i), texts[i]) << i;
      const int dictionaries = r.password ? 1 : 0;
      EXPECT_EQ(NameCount(copy.bytes, "/Standard"), dictionaries);
      EXPECT_EQ(NameCount(copy.bytes, "/CF"), dictionaries);
      EXPECT_EQ(NameCount(copy.bytes, "/CFM"), dictionaries);
      std::vector<std::string> found;
      if (r.password) {
        found = posttest::StringsIn(ProtectionOf(copy.bytes).dict);
      } else {
        post::RawPdf raw;
        ASSERT_TRUE(raw.Load(copy.bytes));
        for (const post::Obj& o : raw.objs)
          for (const std::string& v : posttest::StringsIn(o.body)) found.push_back(v);
      }
      for (const std::string& v : checks) EXPECT_EQ(std::count(found.begin(), found.end(), v), 0);
    }
  }
}

// Every failing rewrite reports the same message and leaves the document, its undo stack and its
// dirty flag as they were.
TEST_F(SaveTest, FailedRewriteChangesNothing) {
  struct Case {
    const char* what;
    std::function<bool(post::RawPdf&)> step;
    bool reloadFails;
  };
  const Case cases[] = {
      {"step refuses", [](post::RawPdf&) { return false; }, false},
      {"no step", nullptr, false},
      {"pages lost", [](post::RawPdf& raw) {
         int pages = post::FirstRef(post::GetKey(raw.objs[raw.root].body, "/Pages"));
         std::string empty = "<< /Type /Pages /Kids [] /Count 0 >>";
         raw.objs[pages].body.assign(empty.begin(), empty.end());
         return true;
       }, false},
      {"reload fails", [](post::RawPdf&) { return true; }, true},
  };
  Open(L"plain-3p.pdf");
  PushDocUndo();
  for (bool dirty : {false, true}) {
    for (const Case& c : cases) {
      SetDirty(dirty);
      App::toast.clear();
      FPDF_DOCUMENT before = g_tab->pdf.doc;
      g_rewriteReload = c.reloadFails ? +[](std::vector<uint8_t>&&) { return false; } : ReloadDoc;
      EXPECT_FALSE(RewriteDoc(c.step, true)) << c.what;
      EXPECT_EQ(App::toast, kRewriteError) << c.what;
      EXPECT_EQ(g_tab->pdf.doc, before) << c.what;
      EXPECT_EQ(g_tab->docUndo.size(), 1u) << c.what;
      EXPECT_EQ(g_tab->dirty, dirty) << c.what;
      EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 3);
    }
  }
}

// Every real-world document that PDFium opens goes through the rewrite road: either it is
// rewritten (e2e.test_save compares pages, text and qpdf's verdict with the input) or it is refused
// with the rewrite message and stays as it was. The list of outcomes goes to corpus.txt.
TEST_F(SaveTest, CorpusGoesThroughTheRewriteRoad) {
  std::wstring corpus = CorpusDir();
  std::vector<std::wstring> names = corpus.empty() ? std::vector<std::wstring>{} : FilesIn(corpus);
  std::erase_if(names, [](const std::wstring& n) { return n.size() < 4 || n.substr(n.size() - 4) != L".pdf"; });
  std::sort(names.begin(), names.end());
  if (names.empty()) GTEST_SKIP() << "no corpus (VARNEL_CORPUS)";
  std::wstring outDir = Out(L"corpus");
  CreateDirectoryW(outDir.c_str(), nullptr);
  std::string results;
  int rewritten = 0, refused = 0;
  for (const std::wstring& name : names) {
    std::wstring path = corpus + L"\\" + name;
    const wchar_t* used = nullptr;
    for (const wchar_t* pw : {L"", L"asdfzxcv", L"openpassword", L"user"}) {
      g_testPw = pw;
      if (LoadFile(path, false, L"")) { used = pw; break; }
    }
    if (!used) {
      results += "unopened|" + Utf8(name) + "\n";
      continue;
    }
    App::toast.clear();
    FPDF_DOCUMENT before = g_tab->pdf.doc;
    int pages = FPDF_GetPageCount(before);
    SetDirty(false);
    if (RewriteDoc([](post::RawPdf& raw) { raw.FixGotoLinks(); return true; }, true)) {
      ++rewritten;
      EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), pages) << Utf8(name);
      EXPECT_EQ(g_tab->docUndo.size(), 1u);
      EXPECT_TRUE(WriteFileBytes(outDir + L"\\" + name, g_tab->pdf.bytes));
      results += "rewritten|" + Utf8(name) + "|" + Utf8(used) + "\n";
    } else {
      ++refused;
      EXPECT_EQ(App::toast, kRewriteError) << Utf8(name);
      EXPECT_EQ(g_tab->pdf.doc, before) << Utf8(name);
      EXPECT_TRUE(g_tab->docUndo.empty()) << Utf8(name);
      EXPECT_FALSE(g_tab->dirty) << Utf8(name);
      results += "refused|" + Utf8(name) + "\n";
    }
  }
  WriteText(Out(L"corpus.txt"), results);
  std::printf("corpus: %d rewritten, %d refused\n", rewritten, refused);
  EXPECT_GT(rewritten, 0);
}

}  // namespace
