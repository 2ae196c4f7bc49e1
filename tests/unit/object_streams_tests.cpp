// Whole files of a document that came with object streams keep them, on every route that writes one;
// files that came without them stay without them. Every whole file declares the version its document
// declared, or more where it needs more.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <fpdf_edit.h>
#include "core/app.h"
#include "core/save.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "tests/unit/doc_test.h"

namespace {

std::string Header(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.begin() + 8); }

bool HasTable(const std::vector<uint8_t>& bytes) {
  static const char kXref[] = "\nxref";
  return std::search(bytes.begin(), bytes.end(), kXref, kXref + 5) != bytes.end();
}

int PagesOf(const std::wstring& path, const char* pw) {
  Opened o(path, pw);
  return o.doc ? FPDF_GetPageCount(o.doc) : -1;
}

class ObjectStreamsTest : public DocTest {};

// plain-3p.pdf declared PDF 1.4 (the header has the same length, so its offsets stand).
std::wstring OldVersionCopy(const std::wstring& dir) {
  std::vector<uint8_t> bytes = ReadBytes(FixturePath(L"plain-3p.pdf"));
  memcpy(bytes.data(), "%PDF-1.4", 8);
  const std::wstring path = dir + L"\\old-version.pdf";
  EXPECT_TRUE(WriteFileBytes(path, bytes));
  return path;
}

// Each route writes a file from the objects PDFium or the raw writer gives; the file keeps object streams
// exactly when its document came with them, and opens with its pages (and its password).
TEST_F(ObjectStreamsTest, EveryRouteKeepsWhatTheFileCameWith) {
  const std::wstring dir = TempDir(), old = OldVersionCopy(dir), outlined = FixturePath(L"compress-objstm-outline.pdf"),
                     text = FixturePath(L"compress-objstm-text.pdf");
  const struct {
    const char* route;
    std::wstring file;
    std::function<bool(const std::wstring& out)> write;
    int pages;
    const char* password;  // the written file opens with it only
  } cases[] = {
      {"save", outlined, [](const std::wstring& out) { return SaveTo(out); }, 301, nullptr},
      {"save after a rotation", outlined,
       [](const std::wstring& out) {
         FPDFPage_SetRotation(g_tab->pdf.Page(0), 1);
         return SaveTo(out);
       },
       301, nullptr},
      {"protect", outlined,
       [](const std::wstring& out) {
         g_tab->savePassword = "pw";
         return SaveTo(out);
       },
       301, "pw"},
      {"extract", text, [](const std::wstring& out) { return SavePagesAs({4, 0, 7}, out); }, 3,
       nullptr},
      {"combine", text,
       [](const std::wstring& out) {
         BuildFromFiles({FixturePath(L"plain-3p.pdf"), FixturePath(L"compress-objstm-text.pdf")}, true, L"Both");
         return g_tab->isNew && SaveTo(out);
       },
       303, nullptr},
      {"save without", old, [](const std::wstring& out) { return SaveTo(out); }, 3, nullptr},
      {"protect without", old,
       [](const std::wstring& out) {
         g_tab->savePassword = "pw";
         return SaveTo(out);
       },
       3, "pw"},
      {"combine without", old,
       [](const std::wstring& out) {
         BuildFromFiles({FixturePath(L"plain-3p.pdf"), FixturePath(L"single-1p.pdf")}, true, L"Both");
         return g_tab->isNew && SaveTo(out);
       },
       4, nullptr},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(LoadFile(c.file, false, L"")) << c.route;
    const std::vector<uint8_t> in = ReadBytes(c.file);
    const bool came = post::HasObjectStreams(in);
    const std::wstring out = dir + L"\\" + std::wstring(c.route, c.route + strlen(c.route)) + L".pdf";
    ASSERT_TRUE(c.write(out)) << c.route;
    const std::vector<uint8_t> bytes = ReadBytes(out);
    EXPECT_EQ(post::HasObjectStreams(bytes), came) << c.route;
    EXPECT_EQ(HasTable(bytes), !came) << c.route;
    if (came) {
      EXPECT_GE(Header(bytes), "%PDF-1.5") << c.route;
    } else if (!c.password && strcmp(c.route, "combine without")) {
      EXPECT_EQ(Header(bytes), "%PDF-1.4") << c.route;
    }
    EXPECT_EQ(PagesOf(out, c.password), c.pages) << c.route;
    if (c.password) {
      EXPECT_EQ(PagesOf(out, nullptr), -1) << c.route;
    }
    // Saved unchanged, the file is about as large as it was.
    if (came && !c.password && !strcmp(c.route, "save")) {
      EXPECT_LT(bytes.size(), in.size() + in.size() / 20) << c.route;
    }
    TearDown();
    SetUp();
  }
}

// A file opened with its password keeps that protection and its object streams through Save.
TEST_F(ObjectStreamsTest, AProtectedFileKeepsItsProtection) {
  const std::wstring dir = TempDir(), first = dir + L"\\first.pdf", second = dir + L"\\second.pdf";
  Open(L"compress-objstm-outline.pdf");
  g_tab->savePassword = "secret";
  ASSERT_TRUE(SaveTo(first));
  TearDown();
  SetUp();
  g_testPw = L"secret";
  ASSERT_TRUE(LoadFile(first, false, L""));
  ASSERT_TRUE(g_tab->objectStreams);
  FPDFPage_SetRotation(g_tab->pdf.Page(1), 2);
  ASSERT_TRUE(SaveTo(second));
  const std::vector<uint8_t> bytes = ReadBytes(second);
  EXPECT_TRUE(post::HasObjectStreams(bytes));
  EXPECT_FALSE(HasTable(bytes));
  EXPECT_EQ(PagesOf(second, "secret"), 301);
  EXPECT_EQ(PagesOf(second, nullptr), -1);
  Opened o(second, "secret");
  ASSERT_TRUE(o.doc);
  FPDF_PAGE p = FPDF_LoadPage(o.doc, 1);
  EXPECT_EQ(FPDFPage_GetRotation(p), 2);
  FPDF_ClosePage(p);
}

// The version a written file declares as readers take it: the later of its header's and its catalogue's
// (read from PDFium's plain save of it, opened with the first of the passwords that opens it); 0 when it
// does not open.
int DeclaredBy(const std::vector<uint8_t>& bytes) {
  for (const char* pw : {(const char*)nullptr, "pw", "secret"}) {
    FPDF_DOCUMENT d = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), pw);
    if (!d) continue;
    std::vector<uint8_t> plain;
    post::RawPdf raw;
    bool read = SaveToMemory(d, FPDF_REMOVE_SECURITY, plain) && raw.Load(plain);
    FPDF_CloseDocument(d);
    if (!read) return 0;
    raw.version = 0;  // the catalogue's alone
    return std::max(post::HeaderVersion(bytes), post::DeclaredVersion(raw));
  }
  return 0;
}

// Each route writes its whole file declaring the version its document declared, in the header too (the
// later of the file's header and its catalogue's /Version, as readers and PDFium take it), raised only to
// what the file needs: AES-128 for a new password needs 1.6. A document made of pages of others (Extract,
// Combine) declares the latest version of its sources.
TEST_F(ObjectStreamsTest, EveryRouteKeepsTheVersionItsFileDeclares) {
  const std::wstring dir = TempDir();
  const struct {
    const wchar_t* file;
    const wchar_t* password;
    int declared;
  } inputs[] = {
      {L"version-1.4.pdf", L"", 14},
      {L"plain-3p.pdf", L"", 17},
      {L"version-2.0.pdf", L"", 20},
      {L"version-2.0-objstm.pdf", L"", 20},
      {L"version-2.0-aes256.pdf", L"secret", 20},
      {L"version-catalog-2.0.pdf", L"", 20},  // header 1.4, catalogue 2.0
      {L"version-2.0-catalog-1.4.pdf", L"", 20},  // header 2.0, catalogue 1.4
  };
  const struct {
    const char* route;
    int needs;  // the version the written file needs
    std::function<bool(const std::wstring& out)> write;
  } routes[] = {
      {"save", 0, [](const std::wstring& out) { return SaveTo(out); }},
      {"rotate all", 0,
       [](const std::wstring& out) {
         RotatePages(0, FPDF_GetPageCount(g_tab->pdf.doc) - 1);
         return SaveTo(out);
       }},
      {"protect", 16,
       [](const std::wstring& out) {
         g_tab->savePassword = "pw";
         return SaveTo(out);
       }},
      {"remove password", 0,
       [](const std::wstring& out) {
         g_tab->removeSecurity = true;
         return SaveTo(out);
       }},
      {"redaction", 0,
       [](const std::wstring& out) {
         g_tab->redactMarks = {{0, 100, 100, 200, 200}};
         ApplyRedactions();
         return g_tab->redactMarks.empty() && SaveTo(out);
       }},
      {"add bookmark", 0,
       [](const std::wstring& out) {
         const size_t undo = g_tab->docUndo.size();
         g_tab->curPage = 1;
         BmAdd();
         return g_tab->docUndo.size() == undo + 1 && SaveTo(out);
       }},
      {"extract", 0, [](const std::wstring& out) { return SavePagesAs({2, 0}, out); }},
      // the other source declares 1.4
      {"combine", 14,
       [](const std::wstring& out) {
         BuildFromFiles({L"", FixturePath(L"version-1.4.pdf")}, true, L"Both");
         return g_tab->isNew && SaveTo(out);
       }},
  };
  for (const auto& in : inputs) {
    for (const auto& r : routes) {
      const std::string label = std::string(r.route) + " of " + Utf8(in.file);
      g_testPw = in.password;
      ASSERT_TRUE(LoadFile(FixturePath(in.file), false, L"")) << label;
      const std::wstring out = dir + L"\\" + std::to_wstring(&r - routes) + L"-" + in.file;
      ASSERT_TRUE(r.write(out)) << label;
      const std::vector<uint8_t> bytes = ReadBytes(out);
      EXPECT_EQ(post::HeaderVersion(bytes), std::max(in.declared, r.needs)) << label;
      EXPECT_EQ(DeclaredBy(bytes), std::max(in.declared, r.needs)) << label;
      TearDown();
      SetUp();
    }
  }
}

// Reduce file size writes the document again through the raw writer, which keeps its version.
TEST_F(ObjectStreamsTest, ReduceFileSizeKeepsTheVersion) {
  const std::wstring dir = TempDir();
  for (const char* version : {"%PDF-1.4", "%PDF-2.0"}) {
    std::vector<uint8_t> bytes = ReadBytes(FixturePath(L"compress-two-sizes.pdf"));
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "%PDF-1.7");
    memcpy(bytes.data(), version, 8);
    const std::wstring in = dir + L"\\in.pdf", out = dir + L"\\out.pdf";
    ASSERT_TRUE(WriteFileBytes(in, bytes));
    ASSERT_TRUE(LoadFile(in, false, L""));
    CompressDoc();
    ASSERT_EQ(g_tab->docUndo.size(), 1u) << version;
    ASSERT_TRUE(SaveTo(out));
    bytes = ReadBytes(out);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), version);
    TearDown();
    SetUp();
  }
}

}  // namespace
