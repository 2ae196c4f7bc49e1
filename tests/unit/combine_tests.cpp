// Combining files into new documents, inserting files into the open one, and the list edits of
// the Combine files dialog. Office files go through the PowerShell stand-in.
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <fpdf_attachment.h>
#include <fpdf_edit.h>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/form_values.h"
#include "core/nav_read.h"
#include "core/pdf_text.h"
#include "core/post_decode.h"
#include "core/undo.h"
#include "operations/combine.h"
#include "operations/operations.h"
#include "operations/page_ops.h"
#include "operations/split.h"
#include "shell/tabs.h"
#include "tests/unit/copy_support.h"
#include "tests/unit/dialogs_support.h"
#include "tests/unit/standin_support.h"
#include "tests/unit/test_support.h"
#include "tests/unit/view_support.h"
#include "ui/progress_box.h"
#include "ui/translations.h"

namespace {
PowerShellStandIn* g_ps = nullptr;

// Copies fixtures into a fresh folder under new names, in that order; the full paths.
std::vector<std::wstring> Copies(const std::vector<std::pair<const wchar_t*, const wchar_t*>>& files) {
  std::wstring dir = TempDir();
  std::vector<std::wstring> out;
  for (const auto& [fixture, name] : files) {
    out.push_back(dir + L"\\" + name);
    CopyFileW(FixturePath(fixture).c_str(), out.back().c_str(), FALSE);
  }
  return out;
}


class Combine : public CopyTabsTest {
 protected:
  static void SetUpTestSuite() { g_ps = new PowerShellStandIn(); }
  static void TearDownTestSuite() {
    delete g_ps;
    g_ps = nullptr;
  }
  // Widths of the current document's pages, in points.
  static std::vector<int> Widths() {
    std::vector<int> w;
    for (int i = 0; g_tab->pdf.doc && i < FPDF_GetPageCount(g_tab->pdf.doc); ++i) {
      FS_SIZEF s{};
      FPDF_GetPageSizeByIndexF(g_tab->pdf.doc, i, &s);
      w.push_back((int)std::lround(s.width));
    }
    return w;
  }
  // A folder holding one-page PDFs named after the given widths, and a few unusable files.
  static std::wstring Folder() {
    std::wstring dir = TempDir();
    auto write = [&](const std::wstring& name, std::vector<double> widths) {
      FPDF_DOCUMENT d = FPDF_CreateNewDocument();
      for (size_t i = 0; i < widths.size(); ++i) FPDF_ClosePage(FPDFPage_New(d, (int)i, widths[i], 300));
      g_tab->pdf.Release();
      g_tab->pdf.Attach(d);
      std::vector<int> all;
      for (size_t i = 0; i < widths.size(); ++i) all.push_back((int)i);
      SavePagesAs(all, dir + L"\\" + name);
      g_tab->pdf.Release();
    };
    write(L"a.pdf", {200});
    write(L"b.pdf", {300, 301});
    write(L"c.pdf", {400});
    CopyFileW(FixturePath(L"not-a-pdf.pdf").c_str(), (dir + L"\\bad.pdf").c_str(), FALSE);
    CopyFileW(FixturePath(L"empty.pdf").c_str(), (dir + L"\\empty.pdf").c_str(), FALSE);
    CopyFileW(FixturePath(L"rc4-user.pdf").c_str(), (dir + L"\\locked.pdf").c_str(), FALSE);
    CopyFileW(FixturePath(L"not-a-pdf.pdf").c_str(), (dir + L"\\notes.txt").c_str(), FALSE);
    return dir;
  }
};

TEST_F(Combine, BuildsInSortedOrUserOrderIntoANewTab) {
  std::wstring d = Folder();
  struct Case {
    std::vector<std::wstring> files;
    bool keepOrder;
    std::vector<int> widths;
  } cases[] = {
      {{d + L"\\c.pdf", d + L"\\a.pdf", d + L"\\b.pdf"}, false, {200, 300, 301, 400}},
      {{d + L"\\c.pdf", d + L"\\a.pdf", d + L"\\b.pdf"}, true, {400, 200, 300, 301}},
  };
  for (const auto& c : cases) {
    CloseAll();
    BuildFromFiles(c.files, c.keepOrder, L"Joined");
    EXPECT_EQ(Widths(), c.widths);
    EXPECT_EQ(g_tab->title, L"Joined");
    EXPECT_TRUE(g_tab->path.empty());
    EXPECT_TRUE(g_tab->isNew);
    EXPECT_TRUE(g_tab->dirty);
    EXPECT_TRUE(g_tab->pdf.bytes.empty());
    EXPECT_TRUE(App::toast.empty());
  }
  // The empty entry stands for the open document; the result opens beside it.
  CloseAll();
  OpenPath(d + L"\\c.pdf", false, L"");
  ASSERT_EQ(g_tabs.size(), 1u);
  BuildFromFiles({d + L"\\b.pdf", L""}, true, L"With open");
  EXPECT_EQ(g_tabs.size(), 2u);
  EXPECT_EQ(Widths(), (std::vector<int>{300, 301, 400}));
}

// Combining and inserting count the files in a box; Cancel before a file leaves nothing: no new tab, or the
// document as it was, with no undo step, and says so.
TEST_F(Combine, FilesAreCountedAndCancelLeavesNothing) {
  std::wstring d = Folder();
  const std::vector<std::wstring> files = {d + L"\\a.pdf", d + L"\\b.pdf", d + L"\\c.pdf"};
  static std::vector<std::wstring> shown;
  static size_t cancelAt;
  ui::g_progressStep = [](const std::wstring& text) {
    shown.push_back(text);
    return shown.size() < cancelAt;
  };
  const std::vector<std::wstring> all = {L"File 1 of 3", L"File 2 of 3", L"File 3 of 3"};
  for (size_t at : {99, 1, 2, 3}) {
    SCOPED_TRACE(at);
    const std::vector<std::wstring> want(all.begin(), all.begin() + std::min<size_t>(at, 3));
    CloseAll();
    shown.clear();
    cancelAt = at;
    BuildFromFiles(files, true, L"Joined");
    EXPECT_EQ(shown, want);
    EXPECT_EQ(g_tabs.size(), 1u);
    EXPECT_EQ(Widths(), at == 99 ? (std::vector<int>{200, 300, 301, 400}) : std::vector<int>{});
    EXPECT_EQ(App::toast, at == 99 ? L"" : L"Combine stopped. No new document was made");

    CloseAll();
    ASSERT_TRUE(OpenPath(d + L"\\c.pdf", false, L""));
    shown.clear();
    InsertFileList(0, files);
    EXPECT_EQ(shown, want);
    EXPECT_EQ(Widths(), at == 99 ? (std::vector<int>{400, 200, 300, 301, 400}) : std::vector<int>{400});
    EXPECT_EQ(g_tab->dirty, at == 99);
    EXPECT_EQ(g_tab->docUndo.size(), at == 99 ? 1u : 0u);
    EXPECT_EQ(App::toast, at == 99 ? L"" : L"Insert stopped. The document is as it was");
  }
  ui::g_progressStep = nullptr;
}

// Each unusable file is named with its reason, whether nothing is combined or the rest is.
TEST_F(Combine, UnusableFilesAreNamedWithTheirReasons) {
  std::wstring d = Folder();
  const struct {
    const wchar_t* name;
    const wchar_t* reason;
  } unusable[] = {
      {L"bad.pdf", L"not a valid PDF, or the file is damaged"},
      {L"empty.pdf", L"the file is empty"},
      {L"gone.pdf", L"the file cannot be read"},
      {L"locked.pdf", L"it needs a password to open"},  // no prompt in quiet mode
      {L"notes.txt", L"not a PDF, a picture or an Office document"},
  };
  std::vector<std::wstring> files;
  std::wstring lines;
  for (const auto& u : unusable) {
    files.push_back(d + L"\\" + u.name);
    lines += std::wstring(L"\n") + u.name + L" (" + u.reason + L")";
  }
  // Only unusable files: no tab, the list after the message.
  BuildFromFiles(files, false, L"x");
  EXPECT_EQ(App::toast, L"ERROR: Could not create the PDF Files that could not be converted:" + lines);
  EXPECT_EQ(g_tab->pdf.doc, nullptr);
  EXPECT_EQ(g_tabs.size(), 1u);
  // Some usable: the rest is combined and the others are reported.
  App::toast.clear();
  files.push_back(d + L"\\a.pdf");
  BuildFromFiles(files, false, L"x");
  EXPECT_EQ(Widths(), std::vector<int>{200});
  EXPECT_EQ(App::toast, L"ERROR: Skipped files that could not be converted:" + lines);
  // Inserted, they are named the same way.
  App::toast.clear();
  InsertFileList(0, files);
  EXPECT_EQ(Widths(), (std::vector<int>{200, 200}));
  EXPECT_EQ(App::toast, L"ERROR: These files could not be inserted:" + lines);
  // The open document entry without a document fails by the tab's title.
  CloseAll();
  App::toast.clear();
  g_tab->title = L"";
  BuildFromFiles({L""}, true, L"x");
  EXPECT_EQ(App::toast, L"ERROR: Could not create the PDF Files that could not be converted:\n (no document is open)");
}

// A PDF that needs a password has it asked for in the box Compare shows, titled with the file's name, for
// as long as a wrong one is typed; a file whose box is cancelled says why it was left out.
TEST_F(Combine, ProtectedPdfsAskForTheirPassword) {
  std::wstring locked = Copies({{L"rc4-user.pdf", L"locked.pdf"}})[0];
  auto type = [](const wchar_t* text, std::wstring* title = nullptr) -> Step {
    return [=] {
      HWND box = TopWindow(L"VarnelModal");
      if (!box) return Again();
      if (title) {
        wchar_t buf[256] = {};
        GetWindowTextW(box, buf, 256);
        *title = buf;
      }
      if (text) SetWindowTextW(GetDlgItem(box, 101), text);
      Click(GetDlgItem(box, text ? 1 : 2));
    };
  };
  std::wstring title;
  struct Case {
    const char* what;
    std::vector<Step> answers;
    bool added;
    const wchar_t* reason;
  } cases[] = {
      {"the password", {type(L"secret", &title)}, true, L""},
      {"a wrong one, then the password", {type(L"wrong"), type(L"secret")}, true, L""},
      {"a wrong one, then cancel", {type(L"wrong"), type(nullptr)}, false, L"the password is wrong"},
      {"cancel", {type(nullptr)}, false, L"it needs a password to open"},
  };
  g_quiet = false;
  for (const Case& c : cases) {
    CloseAll();
    OpenPath(FixturePath(L"single-1p.pdf"), false, L"");
    std::wstring why;
    bool unsettled = false;
    bool added = Drive(c.answers, [&] { return AppendFile(g_tab->pdf.doc, locked, -1, unsettled, &why); });
    EXPECT_EQ(added, c.added) << c.what;
    EXPECT_EQ(why, c.reason) << c.what;
    EXPECT_EQ(Widths().size(), c.added ? 4u : 1u) << c.what;
  }
  g_quiet = true;
  EXPECT_EQ(title, L"Password required - locked.pdf");
}

TEST_F(Combine, InsertingFilesIsOneStepInSortedOrder) {
  std::wstring d = Folder();
  OpenPath(FixturePath(L"plain-3p.pdf"), false, L"");
  App* a = g_tab;
  ASSERT_EQ(Widths(), (std::vector<int>{612, 612, 612}));
  InsertFileList(0, {d + L"\\c.pdf", d + L"\\bad.pdf", d + L"\\b.pdf"});
  EXPECT_EQ(Widths(), (std::vector<int>{612, 300, 301, 400, 612, 612}));
  EXPECT_EQ(a->docUndo.size(), 1u);
  EXPECT_EQ(App::toast, L"ERROR: These files could not be inserted:\nbad.pdf (not a valid PDF, or the file is damaged)");
  // Nothing usable: still one snapshot and a changed document.
  a->dirty = false;
  InsertFileList(5, {d + L"\\notes.txt", d + L"\\empty.pdf"});
  EXPECT_EQ(Widths().size(), 6u);
  EXPECT_EQ(a->docUndo.size(), 2u);
  EXPECT_TRUE(a->dirty);
  EXPECT_EQ(App::toast, L"ERROR: These files could not be inserted:\nempty.pdf (the file is empty)\nnotes.txt (not a PDF, a "
                       L"picture or an Office document)");
  // After the last page: appended.
  InsertFileList(5, {d + L"\\a.pdf"});
  EXPECT_EQ(Widths().back(), 200);
  // A file inserted at index 2 becomes the third page; plain pages need no settling.
  bool unsettled = false;
  EXPECT_TRUE(AppendFile(a->pdf.doc, d + L"\\a.pdf", 2, unsettled));
  EXPECT_EQ(Widths()[2], 200);
  EXPECT_TRUE(AppendFile(a->pdf.doc, FixturePath(L"combine\\wide-800.png"), 2, unsettled));
  EXPECT_FALSE(unsettled);
  EXPECT_EQ(Widths()[2], 600);
  EXPECT_EQ(Widths()[3], 200);
}

TEST_F(Combine, OfficeFilesConvertThroughPowerShell) {
  ASSERT_TRUE(g_ps->Installed());
  std::wstring office = FixturePath(L"office");
  BuildFromFiles({office + L"\\my doc.docx", office + L"\\fail.docx", office + L"\\noout.xlsx"}, false, L"Office");
  EXPECT_EQ(Widths(), (std::vector<int>{595, 595}));
  EXPECT_EQ(App::toast,
            L"ERROR: Skipped files that could not be converted:\nfail.docx (Office files need Microsoft Office installed)"
            L"\nnoout.xlsx (Office files need Microsoft Office installed)");
  std::string log = g_ps->Log();
  EXPECT_NE(log.find("topdf \"" + Utf8(office) + "\\my doc.docx\""), std::string::npos) << log;
  // Neither scripts nor intermediate PDFs stay behind.
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((std::wstring(tmp) + L"VarnelDesk-*").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << Utf8(fd.cFileName);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

TEST_F(Combine, FileKindsByExtension) {
  for (const wchar_t* e : {L"jpeg", L"png", L"jpg", L"bmp", L"gif", L"tif", L"tiff"}) EXPECT_TRUE(IsImageExt(e));
  for (const wchar_t* e : {L"doc", L"docx", L"rtf", L"odt", L"xls", L"xlsx", L"xlsm", L"csv", L"ppt", L"pptx",
                           L"pps", L"ppsx"})
    EXPECT_TRUE(IsOfficeExt(e));
  for (const wchar_t* e : {L"pdf", L"PNG", L"txt", L"", L"webp"}) EXPECT_FALSE(IsImageExt(e) || IsOfficeExt(e));
}

TEST_F(Combine, DialogListEdits) {
  using List = std::vector<std::wstring>;
  struct Case {
    List files;
    int id, sel;
    List added;
    List after;
    int select;
  } cases[] = {
      {{L"a", L"b", L"c"}, 202, 2, {}, {L"a", L"b"}, 1},  // Remove on the last: the new last
      {{L"a", L"b", L"c"}, 202, 0, {}, {L"b", L"c"}, 0},
      {{L"a"}, 202, 0, {}, {}, -1},                           // the only entry: nothing selected
      {{L"a", L"b", L"c"}, 203, 0, {}, {L"a", L"b", L"c"}, 0},  // up on the first
      {{L"a", L"b", L"c"}, 203, 2, {}, {L"a", L"c", L"b"}, 1},
      {{L"a", L"b", L"c"}, 204, 2, {}, {L"a", L"b", L"c"}, 2},  // down on the last
      {{L"a", L"b", L"c"}, 204, 0, {}, {L"b", L"a", L"c"}, 1},
      {{L"a", L"b"}, 202, -1, {}, {L"a", L"b"}, -1},  // no selection: nothing
      {{L"", L"z"}, 201, 0, {L"y", L"x"}, {L"", L"z", L"x", L"y"}, 2},  // added sorted, first added selected
  };
  for (const auto& c : cases) {
    List files = c.files;
    EXPECT_EQ(MergeListCommand(files, c.id, c.sel, c.added), c.select) << c.id << " at " << c.sel;
    EXPECT_EQ(files, c.after) << c.id << " at " << c.sel;
  }
  // Quiet runs confirm at once with the list unchanged.
  List files = {L"a"};
  EXPECT_TRUE(MergeDialog(files));
  EXPECT_EQ(files, List{L"a"});
}
}  // namespace


// Pages whose widgets hang below parent fields: PDFium's import left the parents in the closed source
// document. The inserted pages keep fields and values under names of their own, with the form defaults
// they were drawn with, in one undo step.
TEST_F(Combine, InsertedFormPagesKeepTheirFields) {
  std::vector<std::wstring> files =
      Copies({{L"form-tree-2p.pdf", L"a-tree.pdf"}, {L"form-radio-twins.pdf", L"b-twins.pdf"},
              {L"form-text-check.pdf", L"c-check.pdf"}});
  OpenPath(FixturePath(L"form-text-check.pdf"), false, L"");
  PageWidgets before = AllWidgets();
  ASSERT_EQ(before, (PageWidgets{{"name=@24", "agree:off"}}));
  InsertFileList(0, files);
  EXPECT_EQ(App::toast, L"");
  PageWidgets want = {
      {"name=@24", "agree:off"},
      {"person.name.first=Ann@11", "size:off"},
      {"person.age=41@11", "size:on"},
      // The source's two groups named "choice" stay one field, as they were.
      {"choice:off", "choice:off", "pick:off", "pick:off", "pick:on"},
      {"choice:on", "choice:off"},
      {"name_2=@24", "agree_2:off"},
  };
  EXPECT_EQ(AllWidgets(), want);
  std::string form;
  EXPECT_EQ(Flaws(&form), "");
  EXPECT_NE(form.find("/Cour"), std::string::npos) << form;
  EXPECT_NE(form.find("/Helv"), std::string::npos) << form;
  // Only the tree form asked viewers to draw its fields anew: its fields were drawn instead.
  EXPECT_EQ(form.find("/NeedAppearances"), std::string::npos) << form;
  EXPECT_EQ(g_tab->docUndo.size(), 1u);
  Undo();
  EXPECT_EQ(AllWidgets(), before);
}

// A document the copies cannot be joined to stays as it was, without an undo step, and says why.
TEST_F(Combine, InsertThatCannotBeSettledLeavesTheDocument) {
  OpenPath(FixturePath(L"plain-3p.pdf"), false, L"");
  auto reload = g_rewriteReload;
  g_rewriteReload = [](std::vector<uint8_t>&&) { return false; };
  InsertFileList(0, {FixturePath(L"form-tree-2p.pdf")});
  g_rewriteReload = reload;
  EXPECT_EQ(Widths().size(), 3u);
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_FALSE(g_tab->dirty);
  EXPECT_EQ(Flaws(), "");
  EXPECT_NE(App::toast.find(L"ERROR: "), std::wstring::npos);
}

// A document with an open password keeps it when the copied fields are joined to its form.
TEST_F(Combine, InsertedFormPagesInAProtectedDocument) {
  g_testPw = L"pw";
  ASSERT_TRUE(LoadFile(FixturePath(L"reorder-pw.pdf"), false, L""));
  g_testPw.clear();
  InsertFileList(2, {FixturePath(L"form-tree-2p.pdf")});
  EXPECT_EQ(App::toast, L"");
  EXPECT_GE(FPDF_GetSecurityHandlerRevision(g_tab->pdf.doc), 0);
  PageWidgets want = {{"name=kept@12"}, {}, {}, {"person.name.first=Ann@11", "size:off"}, {"person.age=41@11", "size:on"}};
  EXPECT_EQ(AllWidgets(), want);
  EXPECT_EQ(Flaws(), "");
}

// Combining: each source's fields keep their names unless another source took them first; the open
// document may close before the result is used; a copied signature signs nothing in the new document,
// which stays editable.
TEST_F(Combine, CombinedFormsKeepTheirFieldsUnderNamesOfTheirOwn) {
  std::vector<std::wstring> files = Copies({{L"form-tree-2p.pdf", L"tree.pdf"}, {L"form-signed.pdf", L"signed.pdf"}});
  OpenPath(FixturePath(L"form-tree-2p.pdf"), false, L"");
  BuildFromFiles({L"", files[0], files[1]}, true, L"Joined");
  ASSERT_EQ(g_tabs.size(), 2u);
  CloseTab(0);
  ASSERT_EQ(g_tabs.size(), 1u);
  PageWidgets want = {
      {"person.name.first=Ann@11", "size:off"},
      {"person.age=41@11", "size:on"},
      {"person_2.name.first=Ann@11", "size_2:off"},
      {"person_2.age=41@11", "size_2:on"},
      {"name=@24", "agree:off"},
  };
  EXPECT_EQ(AllWidgets(), want);
  EXPECT_EQ(Flaws(), "");
  EXPECT_FALSE(g_tab->isSigned);
  EXPECT_TRUE(g_tab->isNew);
  EXPECT_TRUE(g_tab->dirty);
  EXPECT_EQ(App::toast, L"");
}

// Real forms inserted into a plain document: every field keeps its name, type and value, and the result
// points at nothing it lacks.
TEST_F(Combine, CorpusFormsInsertedKeepEveryField) {
  std::wstring corpus = CorpusDir();
  auto values = [] {
    std::vector<std::wstring> out;
    for (const FormFieldValue& f : ReadFormValues(g_tab->pdf)) {
      std::wstring v = f.name + L"|" + std::to_wstring(f.type) + L"|" + f.value;
      for (const std::wstring& c : f.chosen) v += L"|" + c;
      out.push_back(v);
    }
    return out;
  };
  int tried = 0;
  for (const wchar_t* name : {L"form-all-field-types.pdf", L"form-text-radio-check-combo.pdf",
                              L"form-xrefstream-push-list.pdf", L"annots-markup-many-types.pdf"}) {
    std::wstring path = corpus + L"\\" + name;
    if (corpus.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    ++tried;
    CloseAll();
    ASSERT_TRUE(LoadFile(path, false, L"")) << Utf8(name);
    std::vector<std::wstring> want = values();
    int pages = FPDF_GetPageCount(g_tab->pdf.doc);
    CloseAll();
    OpenPath(FixturePath(L"plain-3p.pdf"), false, L"");
    InsertFileList(1, {path});
    EXPECT_EQ(App::toast, L"") << Utf8(name);
    EXPECT_EQ(Widths().size(), 3u + pages) << Utf8(name);
    EXPECT_EQ(values(), want) << Utf8(name);
    EXPECT_EQ(Flaws(), "") << Utf8(name);
  }
  if (!tried) GTEST_SKIP() << "no corpus";
}

// The routes that copy pages, each leaving its result in the current tab: Insert into an opened fixture,
// Combine into a new tab, Extract and Split into files opened afterwards.
struct CopyCase {
  const char* what;
  std::function<void()> run;
};

void OpenFixture(const wchar_t* name) { ASSERT_TRUE(LoadFile(FixturePath(name), false, L"")) << (void*)name; }

void OpenWritten(const std::wstring& path) { ASSERT_TRUE(LoadFile(path, false, L"")) << Utf8(path); }

// Extracts pages of a fixture as SavePagesAs does and opens the result.
void Extract(const wchar_t* fixture, const std::vector<int>& pages) {
  OpenFixture(fixture);
  std::wstring path = TempDir() + L"\\extracted.pdf";
  ASSERT_TRUE(SavePagesAs(pages, path));
  OpenWritten(path);
}

// Splits a fixture into parts and opens part `open`.
void Split(const wchar_t* fixture, const std::vector<std::vector<int>>& parts, size_t open) {
  OpenFixture(fixture);
  std::wstring dir = TempDir();
  std::vector<SplitPart> plan;
  for (size_t i = 0; i < parts.size(); ++i) plan.push_back({L"part" + std::to_wstring(i), parts[i]});
  ASSERT_EQ(WriteParts(plan, dir), (int)parts.size());
  OpenWritten(dir + L"\\part" + std::to_wstring(open) + L".pdf");
}

// A form that asks viewers to draw its fields anew (the tree form) copied beside one whose fields are drawn
// by appearances of their own: by every route, each page looks as it did in its own document, and the
// result asks only when all its fields come from forms that asked.
TEST_F(Combine, PagesKeepTheirLookBesideFormsThatAskForAppearances) {
  const wchar_t* kTree = L"form-tree-2p.pdf";
  const wchar_t* kLooks = L"form-looks.pdf";
  std::map<std::wstring, std::vector<std::vector<uint32_t>>> looks;
  for (const wchar_t* f : {kTree, kLooks}) {
    CloseAll();
    OpenFixture(f);
    looks[f] = AllDrawn();
  }
  ASSERT_EQ(looks[kTree].size(), 2u);
  std::vector<std::wstring> files = Copies({{kTree, L"asks.pdf"}, {kLooks, L"own.pdf"}});
  const std::wstring asks = files[0], own = files[1];
  using From = std::vector<std::pair<const wchar_t*, int>>;  // the source page of each page of the result
  struct Case {
    CopyCase route;
    From pages;
    bool asking;
  } cases[] = {
      {{"insert an asking form", [&] { OpenFixture(kLooks); InsertFileList(0, {asks}); }},
       {{kLooks, 0}, {kTree, 0}, {kTree, 1}}, false},
      {{"insert into an asking form", [&] { OpenFixture(kTree); InsertFileList(0, {own}); }},
       {{kTree, 0}, {kLooks, 0}, {kTree, 1}}, false},
      {{"combine", [&] { BuildFromFiles({own, asks}, true, L"Joined"); }}, {{kLooks, 0}, {kTree, 0}, {kTree, 1}}, false},
      {{"combine, asking first", [&] { BuildFromFiles({asks, own}, true, L"Joined"); }},
       {{kTree, 0}, {kTree, 1}, {kLooks, 0}}, false},
      {{"combine asking forms", [&] { BuildFromFiles({asks, asks}, true, L"Joined"); }},
       {{kTree, 0}, {kTree, 1}, {kTree, 0}, {kTree, 1}}, true},
      {{"extract", [&] { Extract(kTree, {1}); }}, {{kTree, 1}}, true},
      {{"split", [&] { Split(kTree, {{1, 0}}, 0); }}, {{kTree, 1}, {kTree, 0}}, true},
  };
  for (const Case& c : cases) {
    CloseAll();
    App::toast.clear();
    c.route.run();
    EXPECT_EQ(App::toast, L"") << c.route.what;
    EXPECT_EQ(Flaws(), "") << c.route.what;
    EXPECT_EQ(FormEntry("/NeedAppearances"), c.asking ? "true" : "") << c.route.what;
    std::vector<std::vector<uint32_t>> drawn = AllDrawn();
    ASSERT_EQ(drawn.size(), c.pages.size()) << c.route.what;
    for (size_t i = 0; i < drawn.size(); ++i)
      EXPECT_EQ(Differing(drawn[i], looks[c.pages[i].first][c.pages[i].second]), 0u) << c.route.what << ", page " << i;
  }
}

// The calculated fields of a form (totals.all on page 2, then sum and totals.half on page 1) keep their
// calculation order by every route, after the order of the document they join.
TEST_F(Combine, CopiedCalculatedFieldsKeepTheirOrder) {
  const wchar_t* kCalc = L"form-calc-2p.pdf";
  std::wstring calc = Copies({{kCalc, L"calc.pdf"}})[0];
  using Names = std::vector<std::string>;
  const Names own = {"totals.all", "sum", "totals.half"};
  const Names twice = {"totals.all", "sum", "totals.half", "totals_2.all", "sum_2", "totals_2.half"};
  struct Case {
    CopyCase route;
    Names order;
  } cases[] = {
      {{"as opened", [&] { OpenFixture(kCalc); }}, own},
      {{"insert", [&] { OpenFixture(kCalc); InsertFileList(0, {calc}); }}, twice},
      {{"insert into a plain document", [&] { OpenFixture(L"plain-3p.pdf"); InsertFileList(2, {calc}); }}, own},
      {{"combine", [&] { OpenFixture(kCalc); BuildFromFiles({calc, FixturePath(L"plain-3p.pdf"), L""}, true, L"J"); }},
       twice},
      {{"extract page 2", [&] { Extract(kCalc, {1}); }}, {"totals.all"}},
      {{"extract both pages", [&] { Extract(kCalc, {1, 0}); }}, own},
      {{"split, page 1", [&] { Split(kCalc, {{0}, {1}}, 0); }}, {"sum", "totals.half"}},
      {{"split, page 2", [&] { Split(kCalc, {{0}, {1}}, 1); }}, {"totals.all"}},
  };
  for (const Case& c : cases) {
    CloseAll();
    App::toast.clear();
    c.route.run();
    EXPECT_EQ(App::toast, L"") << c.route.what;
    EXPECT_EQ(CalcOrder(), c.order) << c.route.what;
    EXPECT_EQ(Flaws(), "") << c.route.what;
  }
}

// Names are compared as text: "person" written in UTF-16 and "size" (in UTF-16LE, below a field without a
// name) are the names of the tree form, so the second copy takes names of its own, whichever comes first.
TEST_F(Combine, NamesThatDifferOnlyInEncodingAreOneName) {
  std::vector<std::wstring> files = Copies({{L"form-tree-2p.pdf", L"a.pdf"}, {L"form-tree-utf16.pdf", L"b.pdf"}});
  const PageWidgets first = {{"person.name.first=Ann@11", "size:off"}, {"person.age=41@11", "size:on"}};
  const PageWidgets second = {{"person_2.name.first=Ann@11", "size_2:off"}, {"person_2.age=41@11", "size_2:on"}};
  PageWidgets both = first;
  both.insert(both.end(), second.begin(), second.end());
  CopyCase cases[] = {
      {"as opened", [&] { OpenFixture(L"form-tree-utf16.pdf"); }},
      {"combine", [&] { BuildFromFiles({files[0], files[1]}, true, L"J"); }},
      {"combine, encoded first", [&] { BuildFromFiles({files[1], files[0]}, true, L"J"); }},
      {"insert", [&] { OpenFixture(L"form-tree-2p.pdf"); InsertFileList(1, {files[1]}); }},
      {"insert into the encoded form", [&] { OpenFixture(L"form-tree-utf16.pdf"); InsertFileList(1, {files[0]}); }},
  };
  for (const CopyCase& c : cases) {
    CloseAll();
    App::toast.clear();
    c.run();
    EXPECT_EQ(App::toast, L"") << c.what;
    EXPECT_EQ(AllWidgets(), std::string(c.what) == "as opened" ? first : both) << c.what;
    EXPECT_EQ(Flaws(), "") << c.what;
  }
}

// Field trees deeper than 64 and than 10,000 levels ("deep" above nameless fields, then "one" on page 1 and
// "two" on page 2) are copied whole by every route: no field loses its kids, and each page keeps its field.
TEST_F(Combine, DeepFieldTreesAreCopiedWhole) {
  for (const wchar_t* kDeep : {L"form-deep.pdf", L"form-deep-10000.pdf"}) {
    const std::string from = Utf8(kDeep);
    std::wstring deep = Copies({{kDeep, L"deep.pdf"}})[0];
    const std::string one = "deep.one=First@12", two = "deep.two=Second@12";
    struct Case {
      CopyCase route;
      PageWidgets widgets;
    } cases[] = {
        {{"as opened", [&] { OpenFixture(kDeep); }}, {{one}, {two}}},
        {{"insert", [&] { OpenFixture(L"plain-3p.pdf"); InsertFileList(0, {deep}); }}, {{}, {one}, {two}, {}, {}}},
        {{"combine", [&] { BuildFromFiles({deep, deep}, true, L"J"); }},
         {{one}, {two}, {"deep_2.one=First@12"}, {"deep_2.two=Second@12"}}},
        {{"extract", [&] { Extract(kDeep, {1}); }}, {{two}}},
        {{"split", [&] { Split(kDeep, {{0}, {1}}, 0); }}, {{one}}},
    };
    for (const Case& c : cases) {
      CloseAll();
      App::toast.clear();
      c.route.run();
      EXPECT_EQ(App::toast, L"") << from << ", " << c.route.what;
      EXPECT_EQ(AllWidgets(), c.widgets) << from << ", " << c.route.what;
      EXPECT_EQ(Flaws(), "") << from << ", " << c.route.what;
    }
  }
}

std::vector<uint8_t> ToVec(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
std::string ToStr(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The scripts of the current tab's fields as saved: "full name /key: script" for each action of each field's
// /AA, with those run next, and "(UTF-16)" before a script written in UTF-16.
std::vector<std::string> FieldScripts() {
  std::vector<uint8_t> bytes;
  post::RawPdf raw;
  if (!SaveToMemory(g_tab->pdf.doc, FPDF_REMOVE_SECURITY, bytes) || !raw.Load(bytes)) return {"unreadable"};
  auto text = [](const std::vector<uint8_t>& b) {
    std::string s(b.begin(), b.end());
    return std::string(s.compare(0, 2, "\xFE\xFF") == 0 ? "(UTF-16) " : "") + Utf8(TextOf(s));
  };
  auto resolved = [&](const std::string& v) { return WholeRef(v) ? BodyText(raw, WholeRef(v)) : v; };
  std::vector<std::string> out;
  for (size_t n = 1; n < raw.objs.size(); ++n) {
    std::string aa = raw.objs[n].present ? resolved(post::GetKey(raw.objs[n].body, "/AA")) : "";
    if (aa.empty()) continue;
    std::string name;
    std::set<int> seen;
    for (int f = (int)n; ValidObj(raw, f) && seen.insert(f).second; f = WholeRef(post::GetKey(raw.objs[f].body, "/Parent"))) {
      std::vector<uint8_t> t = ToVec(post::GetKey(raw.objs[f].body, "/T"));
      size_t pos = 0;
      post::Tok tok = post::Next(t, pos, t.size());
      if (tok.kind == 3 || tok.kind == 4) name = Utf8(TextOf(ToStr(post::DecodeString(t, tok)))) + (name.empty() ? "" : "." + name);
    }
    std::vector<uint8_t> dict = ToVec(aa);
    EachEntry(dict, 0, dict.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
      std::vector<std::string> actions = {std::string(dict.begin() + vs, dict.begin() + ve)};
      for (size_t i = 0; i < actions.size() && i < 10; ++i) {
        std::string a = resolved(actions[i]);
        std::vector<std::string> next;
        if (ArrayElements(a, next)) {
          actions.insert(actions.end(), next.begin(), next.end());
          continue;
        }
        std::vector<uint8_t> action = ToVec(a);
        std::string js = post::GetKey(action, "/JS"), more = post::GetKey(action, "/Next");
        if (!more.empty()) actions.push_back(more);
        std::vector<uint8_t> script;
        if (int r = WholeRef(js); r && raw.objs[r].hasStream) {
          post::DecodeStream(raw.objs[r], script, 1 << 20, &raw);
        } else {
          std::vector<uint8_t> v = ToVec(resolved(js));
          size_t pos = 0;
          post::Tok tok = post::Next(v, pos, v.size());
          script = post::DecodeString(v, tok);
        }
        out.push_back(name + " " + std::string(dict.begin() + key.start, dict.begin() + key.end) + ": " + text(script));
      }
    });
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Fields renamed by a copy keep scripts that name the fields of their own copy, in their own encodings (a
// string of PDFDocEncoding with a bullet, a UTF-16 string, a compressed stream, an action run next); names
// that only begin like a field's ("NX"), or hold one after other text, stay.
TEST_F(Combine, RenamedFieldsScriptsNameTheirOwnCopy) {
  const wchar_t* kScripts = L"form-scripts.pdf";
  std::wstring copy = Copies({{kScripts, L"scripts.pdf"}})[0];
  auto scripts = [](const std::string& n, const std::string& t) {
    return std::vector<std::string>{
        n + ".REM1 /K: this.getField('" + n + ".REM2').value;",
        n + ".REM1 /K: this.getField(\"" + t + ".TOTREM\").calculate = true;",
        t + ".TOTREM /C: AFSimple_Calculate(\"SUM\", new Array (\"" + n + ".REM1\", \"" + n + ".REM2\"));",
        t + ".TOTREM /F: event.value = this.getField('" + n + ".REM1').value + this.getField(\"NX\").value; "
            "this.getField('" + n + "');",
        t + ".TOTREM /K: /* \u2022 */ AFNumber_Keystroke(2, 0, 0, 0, '', true); this.getField('" + t + ".TOTREM');",
        t + ".TOTREM /V: (UTF-16) if (event.value > this.getField(\"" + n + ".REM2\").value) app.alert(\"\u00dcber N\");",
    };
  };
  std::vector<std::string> own = scripts("N", "T"), both = own, second = scripts("N_2", "T_2");
  both.insert(both.end(), second.begin(), second.end());
  std::sort(own.begin(), own.end());
  std::sort(both.begin(), both.end());
  struct Case {
    CopyCase route;
    std::vector<std::string> scripts;
  } cases[] = {
      {{"as opened", [&] { OpenFixture(kScripts); }}, own},
      {{"combine", [&] { BuildFromFiles({copy, copy}, true, L"J"); }}, both},
      {{"insert", [&] { OpenFixture(kScripts); InsertFileList(0, {copy}); }}, both},
      {{"extract", [&] { Extract(kScripts, {0}); }}, own},
  };
  for (const Case& c : cases) {
    CloseAll();
    App::toast.clear();
    c.route.run();
    EXPECT_EQ(App::toast, L"") << c.route.what;
    EXPECT_EQ(FieldScripts(), c.scripts) << c.route.what;
    EXPECT_EQ(Flaws(), "") << c.route.what;
  }
}

// A signature field still to be signed is a field like any other and joins the form of the copy; a signed
// field stays out of it, as its signature covers another file, so no copy counts as signed.
TEST_F(Combine, SignatureFieldsStillToBeSignedAreCopiedAsFields) {
  auto formNames = [] {
    std::vector<std::string> listed = ListedFields("/Fields");
    return std::set<std::string>(listed.begin(), listed.end());
  };
  const std::set<std::string> fields = {"Later", "agree", "name"};
  for (const wchar_t* src : {L"form-sig-blank.pdf", L"form-sig-blank-value.pdf", L"form-sig-blank-zeros.pdf",
                             L"form-signed-and-blank.pdf"}) {
    const std::string from = Utf8(src);
    std::wstring copy = Copies({{src, L"src.pdf"}})[0];
    CopyCase cases[] = {
        {"combine", [&] { BuildFromFiles({copy, FixturePath(L"plain-3p.pdf")}, true, L"J"); }},
        {"extract", [&] { Extract(src, {0}); }},
        {"split", [&] { Split(src, {{0}}, 0); }},
    };
    for (const CopyCase& c : cases) {
      CloseAll();
      App::toast.clear();
      c.run();
      EXPECT_EQ(App::toast, L"") << from << ", " << c.what;
      EXPECT_FALSE(g_tab->isSigned) << from << ", " << c.what;
      EXPECT_EQ(formNames(), fields) << from << ", " << c.what;
      EXPECT_EQ(Flaws(), "") << from << ", " << c.what;
    }
  }
}

namespace {
// What of a signature the current tab's document holds as saved: signature fields and widgets, signature
// values, signed byte ranges and signature permissions, one line each; empty when it holds none.
std::string SignatureParts() {
  std::vector<uint8_t> bytes;
  post::RawPdf raw;
  if (!SaveToMemory(g_tab->pdf.doc, FPDF_REMOVE_SECURITY, bytes) || !raw.Load(bytes)) return "unreadable";
  std::string found;
  for (size_t n = 1; n < raw.objs.size(); ++n) {
    if (!raw.objs[n].present) continue;
    const std::vector<uint8_t>& b = raw.objs[n].body;
    for (const char* key : {"/FT", "/Type"})
      if (post::GetKey(b, key) == "/Sig") found += "object " + std::to_string(n) + " " + key + " /Sig; ";
    for (const char* key : {"/ByteRange", "/Perms", "/DocMDP"})
      if (!post::GetKey(b, key).empty()) found += "object " + std::to_string(n) + " " + key + "; ";
  }
  return found;
}

// How many pixels of two drawings differ by more than the edges of text may (all of them when the sizes
// differ): an appearance drawn as a widget's and the same drawn by the page's content blend the edges of
// their text differently.
size_t FarApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size()) + 1;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs((int)(a[i] >> shift & 255) - (int)(b[i] >> shift & 255)) > 96) {
        ++n;
        break;
      }
  return n;
}
}  // namespace

// A page copied from a signed document, by every route, looks as it did, its signature drawn where it
// showed (also over content that leaves a clip in force), and its fields stay fields; but the copy carries no signature to be checked against bytes it never
// signed: no signature field or widget, no signature value.
TEST_F(Combine, CopiesOfSignedPagesLookAsTheyDidAndCarryNoSignature) {
  for (const wchar_t* src : {L"sig-kid.pdf", L"sig-deep.pdf", L"sig-inherited.pdf", L"sig-wrapped.pdf",
                             L"sig-adbe.pdf", L"form-signed.pdf", L"sig-open-clip.pdf"}) {
    const std::string from = Utf8(src);
    CloseAll();
    OpenFixture(src);
    ASSERT_TRUE(g_tab->isSigned) << from;
    const std::vector<uint32_t> look = Drawn(0);
    const std::vector<std::string> fields = Widgets(0);
    std::wstring copy = Copies({{src, L"src.pdf"}})[0];
    struct Case {
      CopyCase route;
      int page;  // where the copied page is in the result
    } cases[] = {
        {{"combine", [&] { BuildFromFiles({copy, FixturePath(L"plain-3p.pdf")}, true, L"J"); }}, 0},
        {{"insert", [&] { OpenFixture(L"plain-3p.pdf"); InsertFileList(0, {copy}); }}, 1},
        {{"extract", [&] { Extract(src, {0}); }}, 0},
        {{"split", [&] { Split(src, {{0}}, 0); }}, 0},
    };
    for (const Case& c : cases) {
      CloseAll();
      App::toast.clear();
      c.route.run();
      EXPECT_EQ(App::toast, L"") << from << ", " << c.route.what;
      EXPECT_FALSE(g_tab->isSigned) << from << ", " << c.route.what;
      EXPECT_EQ(SignatureParts(), "") << from << ", " << c.route.what;
      EXPECT_EQ(Flaws(), "") << from << ", " << c.route.what;
      EXPECT_EQ(FarApart(Drawn(c.page), look), 0u) << from << ", " << c.route.what;
      std::vector<std::string> unsignedFields;  // the source's widgets but its signature's
      for (const std::string& w : fields)
        if (w.find("Signature1") == std::string::npos) unsignedFields.push_back(w);
      EXPECT_LT(unsignedFields.size(), fields.size()) << from;
      EXPECT_EQ(Widgets(c.page), unsignedFields) << from << ", " << c.route.what;
    }
  }
}

namespace {
// The files attached to the current tab's document, "name=content" in the order of its name tree as saved.
std::vector<std::string> AttachedFiles() {
  std::vector<uint8_t> bytes;
  post::RawPdf raw;
  if (!SaveToMemory(g_tab->pdf.doc, FPDF_REMOVE_SECURITY, bytes) || !raw.Load(bytes)) return {"unreadable"};
  auto vec = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  std::string names = Resolved(raw, post::GetKey(raw.objs[raw.root].body, "/Names"));
  std::vector<std::string> out;
  nav::EachTreeNode(raw, post::GetKey(vec(names), "/EmbeddedFiles"), 100, [&](const std::vector<uint8_t>& node) {
    std::vector<std::string> el;
    ArrayElements(Resolved(raw, post::GetKey(node, "/Names")), el);
    for (size_t i = 0; i + 1 < el.size(); i += 2) {
      std::vector<uint8_t> key = vec(el[i]);
      size_t pos = 0;
      std::vector<uint8_t> name = post::DecodeString(key, post::Next(key, pos, key.size()));
      out.push_back(std::string(name.begin(), name.end()) + "=");
    }
  });
  // The contents as PDFium reads them, in the same order.
  for (int i = 0; i < (int)out.size(); ++i) {
    FPDF_ATTACHMENT file = FPDFDoc_GetAttachment(g_tab->pdf.doc, i);
    unsigned long size = 0;
    if (!file || !FPDFAttachment_GetFile(file, nullptr, 0, &size)) continue;
    std::string data(size, '\0');
    FPDFAttachment_GetFile(file, data.data(), size, &size);
    out[i] += data;
  }
  return out;
}
}  // namespace

// Files attached to a combined or inserted document stay attached to the result beside the others, a name
// another document holds taking a name of its own.
TEST_F(Combine, AttachedFilesOfEveryDocumentAreKept) {
  const std::string kData = "data.csv=a,b\n1,2\n", kFirst = "notes.txt=first notes\n",
                    kOther = "notes.txt=other notes\n";
  std::vector<std::wstring> files = Copies({{L"attached-two.pdf", L"two.pdf"}, {L"attached-one.pdf", L"one.pdf"}});
  const std::wstring two = files[0], one = files[1];
  const struct Case {
    CopyCase route;
    std::vector<std::string> attached;
  } cases[] = {
      {{"combine of two and one", [&] { BuildFromFiles({two, one}, true, L"J"); }},
       {kData, kFirst, "notes.txt_2=other notes\n"}},
      {{"combine of one and two", [&] { BuildFromFiles({one, two}, true, L"J"); }},
       {kData, kOther, "notes.txt_2=first notes\n"}},
      {{"combine of one with itself and a plain document",
        [&] { BuildFromFiles({one, FixturePath(L"plain-3p.pdf"), one}, true, L"J"); }},
       {kOther, "notes.txt_2=other notes\n"}},
      {{"combine of the open document and one",
        [&] { OpenFixture(L"attached-two.pdf"); BuildFromFiles({L"", one}, true, L"J"); }},
       {kData, kFirst, "notes.txt_2=other notes\n"}},
      {{"insert of one into two", [&] { OpenFixture(L"attached-two.pdf"); InsertFileList(0, {one}); }},
       {kData, kFirst, "notes.txt_2=other notes\n"}},
      {{"insert of two into a plain document", [&] { OpenFixture(L"plain-3p.pdf"); InsertFileList(2, {two}); }},
       {kData, kFirst}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route.what);
    CloseAll();
    App::toast.clear();
    c.route.run();
    EXPECT_EQ(App::toast, L"");
    EXPECT_EQ(AttachedFiles(), c.attached);
    EXPECT_EQ(Flaws(), "");
  }
}
