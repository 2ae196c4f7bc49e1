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
#include "core/reach_syntax.h"
#include "core/save.h"
#include "editing/editing.h"
#include "editing/notes.h"
#include "operations/operations.h"
#include "tests/unit/doc_test.h"
#include "tests/unit/markup_support.h"
#include "tests/unit/post_fixtures.h"
#include "tests/unit/struct_outline.h"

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

// Those of `words` an unencrypted file still holds, in any object, referenced or not: in a string, in a
// stream's decoded data, or in the letters it shows.
std::vector<std::string> WordsIn(const std::vector<uint8_t>& file, const std::vector<std::string>& words) {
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
      for (const std::string& word : words)
        if (t.find(word) != std::string::npos) found.push_back(word);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::vector<std::string> DeletedWordsIn(const std::vector<uint8_t>& file) {
  return WordsIn(file, std::vector<std::string>(std::begin(kDeleted), std::end(kDeleted)));
}

// A written file (encrypted, with object streams or not) as PDFium writes it again without its security: every
// object it holds, reached or not, in the clear.
std::vector<uint8_t> PlainImage(const std::vector<uint8_t>& file, const char* pw) {
  std::vector<uint8_t> out;
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument(file.data(), (int)file.size(), pw);
  if (!doc) return out;
  MemWriter w;
  if (FPDF_SaveAsCopy(doc, &w.fw, FPDF_REMOVE_SECURITY)) out.swap(w.data);
  FPDF_CloseDocument(doc);
  return out;
}

std::string Replaced(std::string s, const std::vector<std::pair<std::string, std::string>>& changes) {
  for (const auto& [from, to] : changes)
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
  return s;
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

// tagged-comments.pdf: its structure tree (StructOutline) and the authors of its annotations.
const std::string kTaggedTree =
    "Document(P(0) Annot(Reviewer (Reviewer)) Annot(1 Replier) Annot(Keeper) Annot(Highlighter) Annot(Inker) "
    "Annot(Stamper) Annot(Typist) Annot(Squarer) Link(2 Link)) | 0:[P(0) Annot(1 Replier) Link(2 Link)] "
    "1:Annot(Reviewer (Reviewer)) 2:Annot(Reviewer (Reviewer)) 3:Annot(1 Replier) 4:Annot(Keeper) "
    "5:Annot(Highlighter) 6:Annot(Inker) 7:Annot(Stamper) 8:Annot(Typist) 9:Annot(Squarer) 10:Link(2 Link) "
    "| ids note-elem:Annot(Reviewer (Reviewer))";
const std::vector<std::wstring> kTaggedAuthors = {L"Reviewer", L"(Reviewer)", L"Replier", L"(Replier)",
                                                  L"Keeper", L"(Keeper)", L"Highlighter", L"Inker",
                                                  L"Stamper", L"Typist", L"Squarer", L""};

class TaggedComments : public testing::Test {
 protected:
  void TearDown() override {
    g_testPw.clear();
    g_tab->removeSecurity = false;
    g_tab->savePassword.clear();
    ResetEditState();
    CloseMarkup();
  }
  // Opens a source of tagged-comments.pdf in the window, its page drawn as the view draws it.
  static void OpenTagged(const wchar_t* fixture, const wchar_t* pw) {
    g_testPw = pw;
    ASSERT_TRUE(OpenMarkup(fixture));
    Show(g_tab->pdf.Page(0));
  }
};

const struct TaggedSource {
  const wchar_t* fixture;
  const wchar_t* password;
} kTaggedSources[] = {{L"tagged-comments.pdf", L""},
                      {L"tagged-comments-objstm.pdf", L""},
                      {L"tagged-comments-aes256.pdf", L"secret"}};

// A comment deleted in a tagged file leaves the structure tree with it, and so the file: its element, or only its
// object reference where the element holds more, its parent tree entry, and the same for its pop-up and replies;
// the rest of the tree stays as it was. Each kind of comment and a link, from a plain file, one with object
// streams and one under AES-256, saved; the note also by the routes that write the file another way.
TEST_F(TaggedComments, ADeletedCommentLeavesTheStructureTree) {
  using Changes = std::vector<std::pair<std::string, std::string>>;
  struct Deletion {
    const char* what;
    std::function<void()> remove;
    std::vector<std::string> words;      // its authors and texts
    std::vector<std::wstring> authors;  // of the annotations that go (AnnotAuthors)
    Changes tree;                        // what becomes of the outline, in order
  };
  std::vector<Deletion> deletions = {
      {"note", [] { DeleteNote(0, 0); }, {"Reviewer", "PRIVATE-NOTE-QZX 4711", "Replier", "REPLY-TEXT-KJW 9023"},
       {L"Reviewer", L"(Reviewer)", L"Replier", L"(Replier)"},
       {{" 1:Annot(Reviewer (Reviewer)) 2:Annot(Reviewer (Reviewer)) 3:Annot(1 Replier)", ""},
        {" note-elem:Annot(Reviewer (Reviewer))", ""},
        {" Annot(Reviewer (Reviewer))", ""},
        {"Annot(1 Replier)", "Annot(1)"}}},
      {"link",
       [] {
         App::ctxPage = 0;
         App::ctxPt = At(136, 370);
         RemoveCtxLink();
       },
       {"LINK-TEXT-LNK 1306", "tagged-link"},
       {L""},
       {{" 10:Link(2 Link)", ""}, {"Link(2 Link)", "Link(2)"}}},
  };
  const char* const kinds[][3] = {{"Highlighter", "HIGHLIGHT-TEXT-HPL 1301", "5"}, {"Inker", "INK-TEXT-IKR 1302", "6"},
                                  {"Stamper", "STAMP-TEXT-STP 1303", "7"},         {"Typist", "FREETEXT-TEXT-FTX 1304", "8"},
                                  {"Squarer", "SQUARE-TEXT-SQR 1305", "9"}};
  for (int i = 0; i < 5; ++i) {
    const std::string author = kinds[i][0], key = kinds[i][2];
    deletions.push_back({kinds[i][0], [i] { DeleteNote(0, 6 + i); }, {author, kinds[i][1]}, {FromUtf8(author)},
                         {{" " + key + ":Annot(" + author + ")", ""}, {" Annot(" + author + ")", ""}}});
  }
  const struct Route {
    const char* what;
    const char* password;  // the copy opens with it; null: that of the source
    bool tagged;           // the copy keeps the structure tree
    std::function<bool(const std::wstring&)> write;
  } routes[] = {
      {"save", nullptr, true, [](const std::wstring& path) { return SaveTo(path); }},
      {"protect", "new", true,
       [](const std::wstring& path) {
         g_tab->savePassword = "new";
         return SaveTo(path);
       }},
      {"add bookmark", nullptr, true,
       [](const std::wstring& path) {
         const size_t undo = g_tab->docUndo.size();
         BmAdd();
         return g_tab->docUndo.size() == undo + 1 && SaveTo(path);
       }},
      {"extract", "", false, [](const std::wstring& path) { return SavePagesAs({0}, path); }},
  };
  for (const TaggedSource& s : kTaggedSources) {
    for (const Deletion& d : deletions) {
      for (const Route& r : routes) {
        if (&d != &deletions[0] && &r != &routes[0]) continue;  // every route for the note, every kind saved
        SCOPED_TRACE(Utf8(s.fixture) + " " + d.what + " " + r.what);
        OpenTagged(s.fixture, s.password);
        d.remove();
        ASSERT_EQ(g_tab->docUndo.size(), 1u);
        const std::wstring path = TempDir() + L"\\copy.pdf";
        ASSERT_TRUE(r.write(path));
        const std::string pw = r.password ? r.password : Utf8(s.password);
        Opened copy(path, pw.c_str());
        ASSERT_NE(copy.doc, nullptr);
        std::vector<std::wstring> left;
        for (const std::wstring& a : kTaggedAuthors)
          if (std::find(d.authors.begin(), d.authors.end(), a) == d.authors.end()) left.push_back(a);
        {
          FPDF_PAGE page = FPDF_LoadPage(copy.doc, 0);
          EXPECT_EQ(AnnotAuthors(page), left);
          FPDF_ClosePage(page);
        }
        if (!post::HasObjectStreams(copy.bytes)) {
          EXPECT_EQ(Unreached(copy.bytes), std::vector<int>());
        }
        const std::vector<uint8_t> plain = PlainImage(copy.bytes, pw.c_str());
        EXPECT_EQ(WordsIn(plain, d.words), std::vector<std::string>());
        if (r.tagged) {
          EXPECT_EQ(StructOutline(plain), Replaced(kTaggedTree, d.tree));
        }
        TearDown();
      }
    }
  }
}

// Undo before the save brings the deleted comment back with its place in the structure tree, as it was.
TEST_F(TaggedComments, UndoBringsTheTagsBack) {
  for (const TaggedSource& s : kTaggedSources) {
    SCOPED_TRACE(Utf8(s.fixture));
    OpenTagged(s.fixture, s.password);
    DeleteNote(0, 0);
    Undo();
    EXPECT_TRUE(g_tab->docUndo.empty());
    const std::wstring path = TempDir() + L"\\undone.pdf";
    ASSERT_TRUE(SaveTo(path));
    const std::string pw = Utf8(s.password);
    Opened copy(path, pw.c_str());
    ASSERT_NE(copy.doc, nullptr);
    {
      FPDF_PAGE page = FPDF_LoadPage(copy.doc, 0);
      EXPECT_EQ(AnnotAuthors(page), kTaggedAuthors);
      FPDF_ClosePage(page);
    }
    const std::vector<uint8_t> plain = PlainImage(copy.bytes, pw.c_str());
    EXPECT_EQ(StructOutline(plain), kTaggedTree);
    EXPECT_EQ(DeletedWordsIn(plain).size(), std::size(kDeleted));
    TearDown();
  }
}

}  // namespace
