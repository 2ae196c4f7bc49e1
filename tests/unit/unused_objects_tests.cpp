// A whole file a save writes holds only the objects it still uses: nothing deleted, no drawing PDFium made
// for the screen, no old cross-reference stream. A deleted comment leaves nothing of its author or text.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <fpdf_annot.h>
#include "core/app.h"
#include "core/post_decode.h"
#include "core/post_internal.h"
#include "core/save.h"
#include "editing/notes.h"
#include "operations/operations.h"
#include "tests/unit/doc_test.h"
#include "tests/unit/post_fixtures.h"

namespace {

// What the deleted comment and its reply said: their authors and texts.
const char* const kDeleted[] = {"Reviewer", "PRIVATE-NOTE-QZX 4711", "Replier", "REPLY-TEXT-KJW 9023"};

// The objects of a file with one cross-reference table (encrypted or not) that its trailer does not reach
// through the references of every object's value.
std::vector<int> Unreached(const std::vector<uint8_t>& d) {
  post::RawPdf head;
  std::vector<int64_t> table;
  std::vector<uint8_t> encrypt, trailer;
  size_t xref = 0;
  if (!post::ReadTables(head, d, table, encrypt) || !post::SingleTable(d, xref, trailer)) return {-1};
  std::vector<char> seen(table.size(), 0);
  std::vector<int> stack;
  post::Refs(trailer, 0, trailer.size(), stack);
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    size_t s, e;
    int gen;
    if (n <= 0 || (size_t)n >= table.size() || seen[n] || !post::ObjectAt(d, table, n, s, e, gen)) continue;
    seen[n] = 1;
    post::Refs(d, s, e, stack);
  }
  std::vector<int> out;
  for (size_t n = 1; n < table.size(); ++n)
    if (table[n] > 0 && !seen[n]) out.push_back((int)n);
  return out;
}

// Every string of the stretch of PDF syntax, decoded, one after the other: the letters a content stream shows.
std::string Letters(const std::vector<uint8_t>& text) {
  std::string out;
  for (const std::string& s : posttest::StringsIn(text)) out += s;
  return out;
}

// The deleted comment's words an unencrypted file still holds, in any object, referenced or not: in a string,
// in a stream's decoded data, or in the letters it shows.
std::vector<std::string> DeletedWordsIn(const std::vector<uint8_t>& file) {
  post::RawPdf raw;
  if (!raw.Load(file)) return {"(unreadable)"};
  std::vector<std::string> found;
  for (const post::Obj& o : raw.objs) {
    std::vector<std::string> texts = {Letters(o.body)};
    std::vector<uint8_t> data;
    if (o.hasStream && post::DecodeStream(o, data, 1 << 26, &raw)) {
      texts.emplace_back(data.begin(), data.end());
      texts.push_back(Letters(data));
    }
    for (const std::string& t : texts)
      for (const char* word : kDeleted)
        if (t.find(word) != std::string::npos) found.push_back(word);
  }
  return found;
}

// The first page drawn with its annotations, as the view draws it: PDFium makes the pop-ups' drawings.
void Show(FPDF_PAGE page) {
  FPDF_BITMAP bmp = FPDFBitmap_Create(120, 160, 0);
  FPDFBitmap_FillRect(bmp, 0, 0, 120, 160, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bmp, page, 0, 0, 120, 160, 0, FPDF_ANNOT);
  FPDFBitmap_Destroy(bmp);
}


class UnusedObjects : public DocTest {};

// The comment of note-thread.pdf (with its pop-up and a reply) is deleted after the page was shown, and the
// file written by each route: from a plain file, an encrypted one and one with object streams (whose old
// cross-reference stream PDFium carries along). The copy holds the other note and its pop-up, every object
// it holds is reached from its trailer, and, where it can be read unencrypted, none holds the comment's words.
TEST_F(UnusedObjects, ADeletedCommentLeavesNothingInTheFile) {
  const struct Source {
    const wchar_t* fixture;
    const wchar_t* password;
  } sources[] = {{L"note-thread.pdf", L""}, {L"note-thread-aes.pdf", L"secret"}, {L"note-thread-objstm.pdf", L""}};
  const struct Route {
    const char* what;
    const char* password;  // the copy opens with it; null: that of the source
    std::function<bool(const std::wstring&)> write;
  } routes[] = {
      {"save", nullptr, [](const std::wstring& path) { return SaveTo(path); }},
      // The bytes before object streams are packed again.
      {"save image", nullptr,
       [](const std::wstring& path) {
         std::vector<uint8_t> bytes;
         return SaveBytes(g_tab->pdf.doc, false, "", g_tab->openPassword, bytes) == SaveResult::Ok &&
                WriteFileBytes(path, bytes);
       }},
      {"new password", "new",
       [](const std::wstring& path) {
         g_tab->savePassword = "new";
         return SaveTo(path);
       }},
      {"remove password", "",
       [](const std::wstring& path) {
         g_tab->removeSecurity = true;
         return SaveTo(path);
       }},
      {"extract", "", [](const std::wstring& path) { return SavePagesAs({0}, path); }},
  };
  for (const Source& s : sources) {
    for (const Route& r : routes) {
      SCOPED_TRACE(Utf8(s.fixture) + " " + r.what);
      Open(s.fixture, s.password);
      Show(g_tab->pdf.Page(0));
      DeleteNote(0, 0);
      const std::wstring path = TempDir() + L"\\copy.pdf";
      ASSERT_TRUE(r.write(path));
      g_tab->removeSecurity = false;
      g_tab->savePassword.clear();
      const std::string pw = r.password ? r.password : Utf8(s.password);
      Opened copy(path, pw.c_str());
      ASSERT_NE(copy.doc, nullptr);
      {
        FPDF_PAGE page = FPDF_LoadPage(copy.doc, 0);
        EXPECT_EQ(AnnotAuthors(page), (std::vector<std::wstring>{L"Keeper", L"(Keeper)"}));
        FPDF_ClosePage(page);
      }
      if (!post::HasObjectStreams(copy.bytes)) {
        EXPECT_EQ(Unreached(copy.bytes), std::vector<int>());
      }
      if (pw.empty() && !post::HasObjectStreams(copy.bytes)) {
        EXPECT_EQ(DeletedWordsIn(copy.bytes), std::vector<std::string>());
      }
      TearDown();
    }
  }
}

// Saved unchanged after its page was shown, a file holds only what it held: the drawings PDFium made of the
// notes' pop-ups for the screen, and an old cross-reference stream, stay out.
TEST_F(UnusedObjects, AnUnchangedFileKeepsOnlyWhatItUses) {
  for (const wchar_t* fixture : {L"note-thread.pdf", L"note-thread-aes.pdf", L"note-thread-objstm.pdf"}) {
    SCOPED_TRACE(Utf8(fixture));
    Open(fixture, L"secret");
    Show(g_tab->pdf.Page(0));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(SaveBytes(g_tab->pdf.doc, false, "", g_tab->openPassword, bytes), SaveResult::Ok);
    EXPECT_EQ(Unreached(bytes), std::vector<int>());
    static const char kXRef[] = "/XRef";
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), kXRef, kXRef + 5), bytes.end());
    // An unencrypted file is numbered from 1 without a gap.
    post::RawPdf raw;
    if (raw.Load(bytes)) {
      for (size_t n = 1; n < raw.objs.size(); ++n) EXPECT_TRUE(raw.objs[n].present) << n;
    }
    TearDown();
  }
}

}  // namespace
