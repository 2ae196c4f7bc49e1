// Comments: which annotations are listed and as what, the note under the pointer, menu lines, tip, deleting and
// adding as undo steps.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_annot.h>
#include <fpdf_edit.h>
#include <algorithm>
#include <string>
#include "core/app.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "editing/notes.h"
#include "editing/tools.h"
#include "tests/unit/doc_test.h"
#include "tests/unit/markup_support.h"

namespace {
const std::wstring kM90 = L"Ninety" + std::wstring(80, L'x') + L"\r\n\tz";

class Notes : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenMarkup(L"notes.pdf")); }
  void TearDown() override {
    App::noteTip.clear();
    CloseMarkup();
  }
  static const NoteBox* ByIndex(int index) {
    for (const NoteBox& nb : PageNotes(0))
      if (nb.index == index) return &nb;
    return nullptr;
  }
  static int AnnotCount() { return FPDFPage_GetAnnotCount(g_tab->pdf.Page(0)); }
};

TEST_F(Notes, ListedAnnotationsAndTheirKinds) {
  // Page 0 is not loaded yet: the list is read from a page opened for the call only.
  ASSERT_EQ(g_tab->pdf.pages[0], nullptr);
  std::vector<NoteBox>& list = PageNotes(0);
  EXPECT_EQ(g_tab->pdf.pages[0], nullptr);
  EXPECT_EQ(&PageNotes(0), &list);  // cached
  struct Want {
    int index, subtype;
    const wchar_t* kind;
  };
  // Not listed: 1 (an empty highlight), 3 (a link, even with contents), 12 (a popup, subtype 16).
  const Want want[] = {{0, 1, L"Note"},      {2, 9, L"Highlight"}, {4, 5, L"Shape"},  {5, 3, L"Text box"},
                       {6, 1, L"Note"},      {7, 1, L"Note"},      {8, 1, L"Note"},   {9, 1, L"Note"},
                       {10, 15, L"Drawing"}, {11, 10, L"Underline"}};
  ASSERT_EQ(list.size(), std::size(want));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].index, want[i].index);
    EXPECT_EQ(list[i].subtype, want[i].subtype) << want[i].index;
    EXPECT_EQ(NoteKind(list[i].subtype), std::wstring(want[i].kind)) << want[i].index;
    EXPECT_EQ(list[i].page, 0);
  }
  const NoteBox& empty = list[0];
  EXPECT_TRUE(empty.contents.empty() && empty.author.empty() && empty.date.empty());
  EXPECT_FLOAT_EQ(empty.l, 40);
  EXPECT_FLOAT_EQ(empty.b, 740);
  EXPECT_FLOAT_EQ(empty.r, 60);
  EXPECT_FLOAT_EQ(empty.t, 760);
  EXPECT_EQ(ByIndex(8)->contents, kM90);
  EXPECT_EQ(ByIndex(8)->author, L"Ann");
  EXPECT_EQ(ByIndex(8)->date, L"2024-01-02 03:04:05 (UTC)");
  EXPECT_EQ(ByIndex(9)->date, L"2024-01-02 03:04:05 (+07:00)");
  EXPECT_EQ(ByIndex(10)->author, L"\u0e17\u0e14\u0e2a\u0e2d\u0e1a");
  EXPECT_EQ(ByIndex(10)->contents.size(), 650u);
  EXPECT_EQ(ByIndex(11)->author, L"Ulrich");
}

TEST(NoteKindNames, EverySubtype) {
  g_en = true;
  const wchar_t* names[] = {L"Shape",   L"Note",      L"Shape",     L"Text box",      L"Shape", L"Shape",
                            L"Shape",   L"Shape",     L"Shape",     L"Highlight",     L"Underline",
                            L"Underline", L"Strikethrough", L"Stamp", L"Shape",        L"Drawing", L"Shape"};
  for (int s = 0; s <= 16; ++s) EXPECT_EQ(std::wstring(NoteKind(s)), names[s]) << s;
  EXPECT_EQ(std::wstring(NoteKind(-1)), L"Shape");
  EXPECT_EQ(std::wstring(NoteKind(28)), L"Shape");
}

TEST_F(Notes, NoteUnderThePointer) {
  struct Case {
    double x, y;
    int index;  // -1: none
  };
  const Case cases[] = {
      {375, 375, 5},      // inside both overlapping notes: the smaller
      {320, 320, 4},      // only the large one
      {75, 115, 6},       // two notes of the same size: the earlier
      {50, 750, 0},       // the empty sticky note
      {39, 750, 0},       // 1 point left of it: within the 2-point margin
      {36.5, 750, -1},    // 3.5 points left: outside
      {150, 710, -1},     // the empty highlight is no comment
      {350, 670, -1},     // nor is the link
      {300, 100, -1},
  };
  for (const Case& c : cases) {
    NoteBox* nb = NoteAt(0, At(c.x, c.y));
    if (c.index < 0) {
      EXPECT_EQ(nb, nullptr) << c.x << "," << c.y;
    } else {
      ASSERT_NE(nb, nullptr) << c.x << "," << c.y;
      EXPECT_EQ(nb->index, c.index) << c.x << "," << c.y;
    }
  }
  EXPECT_EQ(NoteAt(-1, At(375, 375)), nullptr);
}

TEST_F(Notes, MenuLinesTipAndFullText) {
  const NoteBox& n90 = *ByIndex(8);
  const NoteBox& n91 = *ByIndex(9);
  EXPECT_EQ(NoteTitle(n90), L"Ann   2024-01-02 03:04:05 (UTC)");
  EXPECT_EQ(NoteTitle(n91), L"(no name)   2024-01-02 03:04:05 (+07:00)");
  EXPECT_EQ(NoteTitle(*ByIndex(0)), L"(no name)");
  // 90 characters are shown whole, their line break and tab as spaces; 91 are cut to 90 and "…".
  EXPECT_EQ(NoteMenuContents(n90), L"Ninety" + std::wstring(80, L'x') + L"   z");
  EXPECT_EQ(NoteMenuContents(n91), std::wstring(90, L'y') + L"\u2026");
  EXPECT_EQ(NoteMenuContents(*ByIndex(0)), L"");
  // The tip keeps line breaks and cuts at 600.
  EXPECT_EQ(NoteTipText(n90), L"Ann   2024-01-02 03:04:05 (UTC)\n" + kM90);
  EXPECT_EQ(NoteTipText(*ByIndex(0)), L"(no name)");
  EXPECT_EQ(NoteTipText(*ByIndex(10)),
            L"\u0e17\u0e14\u0e2a\u0e2d\u0e1a\n" + std::wstring(600, L'L') + L"\u2026");
  EXPECT_EQ(NoteFullText(*ByIndex(2)), L"(no name)\nHighlight\n\nMarked words");
  EXPECT_EQ(NoteFullText(n91), NoteTitle(n91) + L"\nNote\n\n" + std::wstring(91, L'y'));
}

TEST_F(Notes, QuietMenuDeletesNothing) {
  int before = AnnotCount();
  NoteMenu(*ByIndex(0), At(50, 750));
  EXPECT_EQ(AnnotCount(), before);
  EXPECT_FALSE(g_tab->dirty);
  EXPECT_EQ(PageNotes(0).size(), 10u);
}

// Deleting a comment is an undo step: Undo brings it back as it was. A removal that fails changes nothing and
// makes no step.
TEST_F(Notes, DeleteIsAnUndoStep) {
  int before = AnnotCount();
  DeleteNote(0, 0);
  EXPECT_EQ(AnnotCount(), before - 1);
  EXPECT_TRUE(g_tab->dirty);
  EXPECT_TRUE(g_tab->objUndo.empty());
  EXPECT_EQ(g_tab->docUndo.size(), 1u);
  // The list is read again: the sticky note is gone and the later indices moved down.
  ASSERT_EQ(PageNotes(0).size(), 9u);
  EXPECT_EQ(PageNotes(0)[0].index, 1);
  EXPECT_EQ(PageNotes(0)[0].contents, L"Marked words");
  Undo();
  EXPECT_EQ(AnnotCount(), before);
  EXPECT_TRUE(g_tab->docUndo.empty());
  ASSERT_EQ(PageNotes(0).size(), 10u);
  EXPECT_EQ(PageNotes(0)[0].index, 0);
  EXPECT_EQ(PageNotes(0)[0].subtype, 1);
  g_tab->dirty = false;
  for (int index : {99, -1}) {
    DeleteNote(0, index);
    EXPECT_EQ(AnnotCount(), before);
    EXPECT_FALSE(g_tab->dirty);
    EXPECT_TRUE(g_tab->docUndo.empty());
  }
}

// Authors of the first page's annotations, a pop-up's (that of its /Parent) in brackets.
std::vector<std::wstring> ThreadAuthors() { return AnnotAuthors(g_tab->pdf.Page(0)); }

// A comment goes with its pop-up and the replies to it, each with its own pop-up; a reply goes with its pop-up
// and leaves the comment it answers. One Undo brings back all that went.
TEST(NoteThread, DeleteTakesThePopupAndTheReplies) {
  const std::vector<std::wstring> all = {L"Reviewer", L"(Reviewer)", L"Replier", L"(Replier)", L"Keeper", L"(Keeper)"};
  const struct {
    int index;
    std::vector<std::wstring> left;
  } cases[] = {
      {0, {L"Keeper", L"(Keeper)"}},
      {2, {L"Reviewer", L"(Reviewer)", L"Keeper", L"(Keeper)"}},
      {4, {L"Reviewer", L"(Reviewer)", L"Replier", L"(Replier)"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(OpenMarkup(L"note-thread.pdf"));
    EXPECT_EQ(ThreadAuthors(), all);
    DeleteNote(0, c.index);
    EXPECT_EQ(ThreadAuthors(), c.left) << c.index;
    EXPECT_EQ(g_tab->docUndo.size(), 1u);
    Undo();
    EXPECT_EQ(ThreadAuthors(), all) << c.index;
    EXPECT_TRUE(g_tab->docUndo.empty());
    CloseMarkup();
  }
}

// A new sticky note is an undo step among those of page objects: Undo takes back stroke, note, note and stroke,
// newest first. Two notes alike in text (and time) go newest first too.
TEST_F(Notes, NewNotesAreUndoneInTurnWithOtherEdits) {
  FPDF_PAGE page = g_tab->pdf.Page(0);
  int annots = AnnotCount(), objects = FPDFPage_CountObjects(page);
  auto note = [](double x) {
    StartTextEdit(0, x, 300, L"", -1, true, 0);
    SetWindowTextW(App::hText, L"Same words");
    EndTextEdit(true);
  };
  auto stroke = [] {
    g_tab->inkPage = 0;
    g_tab->inkPts = {At(300, 200), At(360, 230)};
    FinishInk();
  };
  auto lastLeft = [&] {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, AnnotCount() - 1);
    FS_RECTF rc{};
    FPDFAnnot_GetRect(annot, &rc);
    FPDFPage_CloseAnnot(annot);
    return std::min(rc.left, rc.right);
  };
  stroke();
  note(100);
  note(200);
  stroke();
  ASSERT_EQ(AnnotCount(), annots + 2);
  ASSERT_EQ(FPDFPage_CountObjects(page), objects + 2);
  EXPECT_EQ(PageNotes(0).back().contents, L"Same words");
  Undo();
  EXPECT_EQ(FPDFPage_CountObjects(page), objects + 1);
  EXPECT_EQ(AnnotCount(), annots + 2);
  Undo();
  ASSERT_EQ(AnnotCount(), annots + 1);
  EXPECT_FLOAT_EQ(lastLeft(), 100);
  EXPECT_EQ(PageNotes(0).size(), 11u);  // read again
  Undo();
  EXPECT_EQ(AnnotCount(), annots);
  EXPECT_EQ(FPDFPage_CountObjects(page), objects + 1);
  Undo();
  EXPECT_EQ(FPDFPage_CountObjects(page), objects);
  EXPECT_TRUE(g_tab->objUndo.empty());
}

TEST_F(Notes, HoverTipFollowsThePointer) {
  // Pointer moves without a button held.
  App::noteTip.clear();
  App::drag = 0;
  App::down = -1;
  ScrollTo(0, 600);
  POINT p = At(310, 310);  // the large square only
  ASSERT_TRUE(PtInRect(&App::rcView, p));
  OnMove(p);
  EXPECT_EQ(App::noteTip, L"Sam\nBig square");
  EXPECT_EQ(App::noteTipAt.x, p.x);
  // Within 24 dp the tip stays where it was set; further away it moves with the pointer.
  OnMove({p.x + 20, p.y - 20});
  EXPECT_EQ(App::noteTipAt.x, p.x);
  OnMove({p.x + 30, p.y});
  EXPECT_EQ(App::noteTipAt.x, p.x + 30);
  // Another note changes the text at once; empty page space clears it.
  POINT small = At(375, 375);
  OnMove(small);
  EXPECT_EQ(App::noteTip, L"(no name)\nSmall box");
  OnMove(At(250, 250));
  EXPECT_EQ(App::noteTip, L"");
  // Outside the view and in organise mode there is no tip.
  OnMove(p);
  EXPECT_FALSE(App::noteTip.empty());
  OnMove({App::rcView.left - 5, p.y});
  EXPECT_EQ(App::noteTip, L"");
  g_tab->organize = true;
  OnMove(p);
  EXPECT_EQ(App::noteTip, L"");
  g_tab->organize = false;
}
}  // namespace
