// Undo: snapshot limits, object steps, snapshot restore, and the life of undo page objects.
#include <gtest/gtest.h>
#include <fpdf_annot.h>
#include <fpdf_doc.h>
#include <fpdf_edit.h>
#include <fpdf_formfill.h>
#include <fpdf_transformpage.h>
#include <cmath>
#include <functional>
#include <iterator>
#include "core/app.h"
#include "core/form_values.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "editing/images.h"
#include "editing/links.h"
#include "editing/notes.h"
#include "editing/removal.h"
#include "editing/tools.h"
#include "operations/operations.h"
#include "operations/organize.h"
#include "operations/page_ops.h"
#include "shell/commands.h"
#include "tests/unit/doc_test.h"
#include "tests/unit/markup_support.h"
#include "tests/unit/picture_files.h"
#include "ui/messages.h"
#include "ui/translations.h"

namespace {

constexpr size_t MiB = 1024 * 1024;

class UndoTest : public DocTest {
 protected:
  // A filled rectangle placed on a page of the current document.
  static FPDF_PAGEOBJECT Rect(int page, float x) {
    FPDF_PAGEOBJECT o = FPDFPageObj_CreateNewRect(x, 100, 40, 40);
    FPDFPath_SetDrawMode(o, FPDF_FILLMODE_ALTERNATE, 0);
    FPDFPage_InsertObject(g_tab->pdf.Page(page), o);
    return o;
  }
  static int Objects(int page) { return FPDFPage_CountObjects(g_tab->pdf.Page(page)); }
  static float Left(FPDF_PAGEOBJECT o) {
    float l, b, r, t;
    FPDFPageObj_GetBounds(o, &l, &b, &r, &t);
    return l;
  }
  static Added Record(int page, FPDF_PAGEOBJECT o, int group) {
    Added a;
    a.page = page;
    a.obj = o;
    a.group = group;
    return a;
  }
};

// ---------------------------------------------------------------- snapshot limits

TEST_F(UndoTest, ThirtyOneSnapshotsKeepTheNewestThirty) {
  Open(L"plain-3p.pdf");
  for (int i = 1; i <= 31; ++i) {
    g_tab->selPages = {i};
    g_tab->curPage = i % 3;
    PushDocUndo();
  }
  ASSERT_EQ(g_tab->docUndo.size(), kMaxDocSnaps);
  EXPECT_EQ(g_tab->docUndo.front().selPages, std::set<int>{2});
  EXPECT_EQ(g_tab->docUndo.back().selPages, std::set<int>{31});
  EXPECT_EQ(g_tab->docUndo.back().page, 1);
  EXPECT_EQ(PageCountOf(g_tab->docUndo.back().bytes, nullptr), 3);
}

TEST_F(UndoTest, SnapshotBytesStayWithinFourHundredMiBButTheNewestStays) {
  struct Case {
    std::vector<size_t> sizes;  // pushed in order; each snapshot's page is its index
    std::vector<int> kept;
  };
  const Case cases[] = {
      {{300 * MiB, 300 * MiB}, {1}},
      {{500 * MiB}, {0}},
      {{200 * MiB, 200 * MiB}, {0, 1}},  // exactly 400 MiB
      {{200 * MiB, 200 * MiB, 1}, {1, 2}},
      {{1, 2, 398 * MiB, 2 * MiB}, {2, 3}},
  };
  for (const Case& c : cases) {
    g_tab->docUndo.clear();
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      DocSnap s;
      s.bytes.resize(c.sizes[i]);
      s.page = (int)i;
      KeepDocSnap(std::move(s));
    }
    std::vector<int> kept;
    for (const DocSnap& s : g_tab->docUndo) kept.push_back(s.page);
    EXPECT_EQ(kept, c.kept) << c.sizes.size() << " snapshots";
  }
  g_tab->docUndo.clear();
}

// The objects on a page of a snapshot's document.
int ObjectsIn(const DocSnap& snap, int page) {
  PdfDoc d;
  std::vector<uint8_t> bytes = snap.bytes;
  if (!d.Load(std::move(bytes), nullptr)) return -1;
  return FPDFPage_CountObjects(d.Page(page));
}

// An object edit between two steps puts the document before it onto the stack ahead of the later step's snapshot;
// the limits count it like any other, and the oldest snapshots make way.
TEST_F(UndoTest, TheSnapshotBeforeAnEditCountsInTheLimits) {
  struct Case {
    const char* kind;
    std::function<void()> fill;  // the stack before the edit; each snapshot's selection is its index
    size_t kept;
    int oldestPage;  // the selection of the oldest kept; the snapshot before the edit has -1
  };
  const Case cases[] = {
      {"29 snapshots",
       [] {
         for (int i = 0; i < 29; ++i) {
           g_tab->curPage = i % 3;
           g_tab->selPages = {i};
           PushDocUndo();
         }
       },
       kMaxDocSnaps, 1},
      {"400 MiB of snapshots",
       [] {
         DocSnap s;
         s.bytes.resize(kMaxDocSnapBytes);
         s.selPages = {0};
         KeepDocSnap(std::move(s));
       },
       2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Open(L"plain-3p.pdf");
    int objects = Objects(0);
    c.fill();
    g_tab->selPages = {-1};
    FPDF_PAGEOBJECT rect = FPDFPageObj_CreateNewRect(100, 100, 40, 40);
    FPDFPath_SetDrawMode(rect, FPDF_FILLMODE_ALTERNATE, 0);
    AddObj(0, rect, g_tab->nextGroup++);
    PageChanged(0);
    RotatePages(1, 1);
    const std::vector<DocSnap>& stack = g_tab->docUndo;
    ASSERT_EQ(stack.size(), c.kept);
    EXPECT_EQ(*stack.front().selPages.begin(), c.oldestPage);
    EXPECT_EQ(ObjectsIn(stack[stack.size() - 2], 0), objects);
    EXPECT_EQ(ObjectsIn(stack.back(), 0), objects + 1);
    Undo();
    EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(1)), 0);
    EXPECT_EQ(Objects(0), objects + 1);
    Undo();
    EXPECT_EQ(Objects(0), objects);
    EXPECT_EQ(g_tab->docUndo.size(), c.kept - 2);
    TearDown();
  }
}

TEST_F(UndoTest, NoSnapshotWithoutADocument) {
  PushDocUndo();
  EXPECT_TRUE(g_tab->docUndo.empty());
  Undo();  // both stacks empty: nothing
  EXPECT_TRUE(App::toast.empty());
}

// ---------------------------------------------------------------- object steps

TEST_F(UndoTest, ObjectStepsGoFirstAndOneUndoReversesAWholeStep) {
  Open(L"plain-3p.pdf");
  PushDocUndo();
  int base0 = Objects(0), base1 = Objects(1);
  FPDF_PAGEOBJECT existing = FPDFPage_GetObject(g_tab->pdf.Page(0), 0);
  // Step 1: an added rectangle, later moved by 10 points.
  FPDF_PAGEOBJECT a = Rect(0, 100);
  g_tab->added.push_back(Record(0, a, 1));
  g_tab->objUndo.push_back({0, 1, 1, 0, {1, 0, 0, 1, 0, 0}, {}, {}});
  // Step 2: a cover hiding an existing object, the move, and a deleted object of page 1.
  FPDF_PAGEOBJECT cover = Rect(0, 300);
  g_tab->added.push_back(Record(0, cover, 2));
  g_tab->hidden.insert(existing);
  g_tab->objUndo.push_back({0, 2, 2, 0, {1, 0, 0, 1, 0, 0}, {}, {existing}});
  FPDFPageObj_Transform(a, 1, 0, 0, 1, 10, 0);
  g_tab->objUndo.push_back({1, 2, 1, 0, {1, 0, 0, 1, -10, 0}, {}, {}});
  FPDF_PAGEOBJECT gone = Rect(1, 50);
  ASSERT_TRUE(FPDFPage_RemoveObject(g_tab->pdf.Page(1), gone));
  g_tab->objUndo.push_back({2, 2, 3, 1, {1, 0, 0, 1, 0, 0}, {Record(1, gone, 3)}, {}});
  g_tab->selAdded = 0;
  g_tab->boxSel = true;
  SetDirty(false);

  Undo();
  EXPECT_EQ(g_tab->objUndo.size(), 1u);
  EXPECT_EQ(g_tab->docUndo.size(), 1u);
  EXPECT_EQ(Objects(0), base0 + 1);  // the cover went, the first rectangle stays
  EXPECT_FLOAT_EQ(Left(a), 100);     // moved back
  EXPECT_EQ(Objects(1), base1 + 1);  // the deleted object is back
  EXPECT_TRUE(g_tab->hidden.empty());
  ASSERT_EQ(g_tab->added.size(), 2u);
  EXPECT_EQ(g_tab->added[0].obj, a);
  EXPECT_EQ(g_tab->added[1].obj, gone);
  EXPECT_EQ(g_tab->selAdded, -1);
  EXPECT_FALSE(g_tab->boxSel);
  EXPECT_TRUE(g_tab->dirty);

  Undo();
  EXPECT_TRUE(g_tab->objUndo.empty());
  EXPECT_EQ(Objects(0), base0);
  ASSERT_EQ(g_tab->added.size(), 1u);
  EXPECT_EQ(g_tab->added[0].obj, gone);
  EXPECT_EQ(g_tab->docUndo.size(), 1u);

  Undo();  // now the snapshot
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_TRUE(g_tab->added.empty());
  EXPECT_EQ(Objects(1), base1);
}

// ---------------------------------------------------------------- order of object steps and snapshots

// The page's annotations in order, each as its subtype and contents.
std::string AnnotsOf(FPDF_PAGE page) {
  std::string s;
  for (int i = 0; i < FPDFPage_GetAnnotCount(page); ++i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    if (!annot) continue;
    FPDF_WCHAR text[256] = {};
    std::wstring contents;
    if (FPDFAnnot_GetStringValue(annot, "Contents", text, sizeof text - sizeof text[0]) <= sizeof text)
      for (FPDF_WCHAR* c = text; *c; ++c) contents += (wchar_t)*c;
    s += (s.empty() ? " [" : ", ") + std::to_string(FPDFAnnot_GetSubtype(annot)) + ":" + Utf8(contents);
    FPDFPage_CloseAnnot(annot);
  }
  return s.empty() ? s : s + "]";
}

// The document as saved and opened again, page by page: rotation, objects, annotations, crop box, first image's
// filter; and whether it has an outline.
std::string DocState() {
  std::vector<uint8_t> bytes;
  PdfDoc d;
  if (!SaveToMemory(g_tab->pdf.doc, 0, bytes) || !d.Load(std::move(bytes), nullptr)) return "<not saved>";
  FPDF_DOCUMENT doc = d.doc;
  std::string s = std::to_string(FPDF_GetPageCount(doc)) + (FPDFBookmark_GetFirstChild(doc, nullptr) ? " outline" : "");
  for (int p = 0; p < FPDF_GetPageCount(doc); ++p) {
    FPDF_PAGE page = d.Page(p);
    float l, b, r, t;
    std::string filter;
    for (int i = 0; i < FPDFPage_CountObjects(page) && filter.empty(); ++i) {
      char name[64] = {};
      FPDF_PAGEOBJECT o = FPDFPage_GetObject(page, i);
      if (FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_IMAGE && FPDFImageObj_GetImageFilter(o, 0, name, sizeof name))
        filter = name;
    }
    s += " | r" + std::to_string(FPDFPage_GetRotation(page)) + " o" + std::to_string(FPDFPage_CountObjects(page)) +
         " a" + std::to_string(FPDFPage_GetAnnotCount(page)) + AnnotsOf(page) +
         (FPDFPage_GetCropBox(page, &l, &b, &r, &t) ? " crop " : " ") + filter;
  }
  return s;
}

// DocState, and where each object of the first page is, to the point.
std::string DocPlaces() {
  std::vector<uint8_t> bytes;
  PdfDoc d;
  if (!SaveToMemory(g_tab->pdf.doc, 0, bytes) || !d.Load(std::move(bytes), nullptr)) return "<not saved>";
  std::string s = DocState() + " |";
  FPDF_PAGE page = d.Page(0);
  for (int i = 0; i < FPDFPage_CountObjects(page); ++i) {
    float l, b, r, t;
    if (FPDFPageObj_GetBounds(FPDFPage_GetObject(page, i), &l, &b, &r, &t))
      s += " " + std::to_string(std::lround(l)) + "," + std::to_string(std::lround(b)) + "," +
           std::to_string(std::lround(r)) + "," + std::to_string(std::lround(t));
  }
  return s;
}

// A press, a move halfway and the release, as the pointer makes them.
void Drag(POINT from, POINT to) {
  OnLDown(from);
  OnMove({(from.x + to.x) / 2, (from.y + to.y) / 2});
  OnMove(to);
  OnLUp(to);
}

// A stroke drawn on a page, then a whole-document step, then Undo three times: the first Undo takes back the step,
// which is the newest; the stroke drawn before it stays, and no later Undo brings back what was taken back.
TEST(UndoOrder, EveryWholeDocumentStepIsTakenBackBeforeTheStepsMadeBeforeIt) {
  struct Step {
    const char* kind;
    const wchar_t* fixture;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"rotate page", L"links-3p.pdf", [] { Command(CmdRotatePage, 0); }},
      {"rotate all pages", L"links-3p.pdf", [] { Command(CmdRotateAll, -1); }},
      {"rotate all pages, organise mode",
       L"links-3p.pdf",
       [] {
         g_tab->organize = true;
         Command(CmdRotateAll, -1);
         g_tab->organize = false;
       }},
      {"crop", L"links-3p.pdf", [] { Command(CmdCrop, -1); }},
      {"delete page", L"links-3p.pdf", [] { Command(CmdDeletePage, 1); }},
      {"insert pages", L"links-3p.pdf", [] { InsertFileList(0, {FixturePath(L"plain-3p.pdf")}); }},
      {"move page", L"links-3p.pdf", [] { Command(CmdMovePageDown, 0); }},
      {"bookmark", L"links-3p.pdf", [] { Command(CmdAddBookmark, -1); }},
      {"link to a page", L"links-3p.pdf", [] { CreateLinkAt(0, 420, 40, 560, 80); }},
      {"remove link",
       L"links-3p.pdf",
       [] {
         App::ctxPage = 0;
         App::ctxPt = At(40, 507);
         RemoveCtxLink();
       }},
      {"redaction",
       L"links-3p.pdf",
       [] {
         g_tab->redactMarks = {{1, 60, 720, 400, 780}};
         Command(CmdApplyRedactions, -1);
       }},
      {"reduction", L"form-undo.pdf", [] { Command(CmdCompress, -1); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.kind);
    ASSERT_TRUE(OpenMarkup(s.fixture));
    App* a = g_tab;
    a->inkPage = 0;
    a->inkPts = {At(300, 300), At(360, 330), At(420, 300)};
    FinishInk();
    ASSERT_EQ(a->objUndo.size(), 1u);
    std::string drawn = DocState();
    s.run();
    ASSERT_NE(DocState(), drawn);
    ASSERT_EQ(a->docUndo.size(), 1u);
    EXPECT_TRUE(a->objUndo.empty());
    for (int undo = 1; undo <= 3; ++undo) {
      Command(CmdUndo, -1);
      EXPECT_EQ(DocState(), drawn) << "after Undo " << undo;
    }
    EXPECT_TRUE(a->docUndo.empty());
    EXPECT_EQ(App::toast.rfind(L"ERROR", 0), std::wstring::npos) << Utf8(App::toast);
    ResetEditState();
    CloseMarkup();
  }
  App::ctxPage = -1;
}

// A link that cannot be made changes nothing and makes no undo step: Undo takes back the stroke drawn before, also
// when the stroke came after a whole-document step and a later step follows the link.
TEST(UndoOrder, ALinkThatCannotBeMadeLeavesTheStepsBeforeIt) {
  for (bool between : {false, true}) {
    SCOPED_TRACE(between ? "between two steps" : "alone");
    ASSERT_TRUE(OpenMarkup(L"links-3p.pdf"));
    std::string before = DocState();
    if (between) Command(CmdRotateAll, -1);
    std::string stepped = DocState();
    g_tab->inkPage = 0;
    g_tab->inkPts = {At(300, 300), At(360, 330)};
    FinishInk();
    std::string drawn = DocState();
    CreateLinkAt(7, 420, 40, 560, 80);  // no such page
    EXPECT_EQ(App::toast, L"ERROR: Could not create the link");
    EXPECT_EQ(g_tab->docUndo.size(), between ? 1u : 0u);
    if (between) {
      Command(CmdCrop, -1);
      Command(CmdUndo, -1);
      EXPECT_EQ(DocState(), drawn);
    }
    Command(CmdUndo, -1);
    EXPECT_EQ(DocState(), stepped);
    Command(CmdUndo, -1);
    EXPECT_EQ(DocState(), before);
    ResetEditState();
    CloseMarkup();
  }
}

// Notes and page objects between two steps: the later step's undo brings back the notes made after the newest
// page object as steps of their own; the next Undo takes back that object and what came between it and the first
// one; the notes made before those are steps of their own again. An object edit undone before the later step
// leaves no step behind.
TEST(UndoOrder, NotesAndPageObjectsBetweenTwoStepsAreTakenBackInTurn) {
  auto note = [](const wchar_t* text, double y) {
    StartTextEdit(0, 300, y, L"", -1, true, 0);
    SetWindowTextW(App::hText, text);
    EndTextEdit(true);
  };
  auto stroke = [](double y) {
    g_tab->inkPage = 0;
    g_tab->inkPts = {At(300, y), At(360, y + 30), At(420, y)};
    FinishInk();
  };
  auto undoTo = [](const std::vector<std::string>& states) {
    for (size_t i = 0; i < states.size(); ++i) {
      Command(CmdUndo, -1);
      EXPECT_EQ(DocState(), states[i]) << "Undo " << i + 1;
    }
    EXPECT_TRUE(g_tab->docUndo.empty());
    EXPECT_TRUE(g_tab->objUndo.empty());
  };
  ASSERT_TRUE(OpenMarkup(L"annots-undo.pdf"));
  std::string base = DocState();
  Command(CmdRotateAll, -1);
  std::string turned = DocState();
  note(L"First", 300);
  std::string first = DocState();
  stroke(200);
  std::string drawn = DocState();
  note(L"Second", 400);
  std::string second = DocState();
  stroke(100);
  std::string drawnAgain = DocState();
  note(L"Third", 500);
  std::string third = DocState();
  Command(CmdCrop, -1);
  undoTo({third, drawnAgain, first, turned, base});
  ResetEditState();
  CloseMarkup();

  ASSERT_TRUE(OpenMarkup(L"annots-undo.pdf"));
  Command(CmdRotateAll, -1);
  stroke(200);
  Command(CmdUndo, -1);
  ASSERT_EQ(DocState(), turned);
  note(L"After", 300);
  std::string noted = DocState();
  Command(CmdCrop, -1);
  EXPECT_EQ(g_tab->docUndo.size(), 2u);
  undoTo({noted, turned, base});
  ResetEditState();
  CloseMarkup();
}

// What the editing tools add to, change on or take from a page, and the whole-document steps, in either order:
// each Undo takes back the newest, and what came after a step taken back stays. Notes, removed comments, links and
// removed page content are steps of their own; page objects made before a whole-document step stay when that step
// is undone. Between
// two whole-document steps, every edit is taken back after the later step and before the earlier one.
TEST(UndoOrder, MarkupAndWholeDocumentStepsAreTakenBackNewestFirst) {
  std::wstring dir = TempDir(), picture = dir + L"\\picture.png";
  ASSERT_TRUE(pictest::WritePicture(picture, 40, 30, [](int x, int) { return x < 20 ? 0xFFD02020u : 0xFF2040D0u; }));
  struct Act {
    const char* kind;
    bool ownStep;  // still a step of its own once a whole-document step came after it
    std::function<void()> run;
  };
  const Act acts[] = {
      {"sticky note", true,
       [] {
         StartTextEdit(0, 300, 300, L"", -1, true, 0);
         SetWindowTextW(App::hText, L"New note");
         EndTextEdit(true);
       }},
      {"delete comment", true, [] { DeleteNote(0, 0); }},
      {"link to a page", true, [] { CreateLinkAt(0, 420, 40, 560, 80); }},
      {"remove link", true,
       [] {
         App::ctxPage = 0;
         App::ctxPt = At(40, 507);
         RemoveCtxLink();
       }},
      {"highlight", false,
       [] {
         g_tab->selPage = 0;
         g_tab->selStart = 0;
         g_tab->selEnd = 4;
         FinishHighlight();
       }},
      {"stroke", false,
       [] {
         g_tab->inkPage = 0;
         g_tab->inkPts = {At(300, 200), At(360, 230), At(420, 200)};
         FinishInk();
       }},
      {"added text", false,
       [] {
         StartTextEdit(0, 300, 200, L"", -1, false, 0);
         SetWindowTextW(App::hText, L"Added words");
         EndTextEdit(true);
       }},
      {"image", false, [&picture] { InsertImagePath(picture, 0.2); }},
      {"stamp", false, [] { PlaceStamp(0, false); }},
      {"removed content", true,
       [] {
         App::tool = Tool::Edit;
         g_tab->selBox = PageObjects(0).front();
         g_tab->boxPage = 0;
         g_tab->boxSel = true;
         DeleteSelected();
         App::tool = Tool::Select;
       }},
  };
  struct Step {
    const char* kind;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"rotate page", [] { Command(CmdRotatePage, 0); }},
      {"rotate all pages", [] { Command(CmdRotateAll, -1); }},
      {"crop", [] { Command(CmdCrop, -1); }},
      {"delete page", [] { Command(CmdDeletePage, 2); }},
      {"insert pages", [] { InsertFileList(0, {FixturePath(L"plain-3p.pdf")}); }},
      {"move page", [] { Command(CmdMovePageDown, 1); }},
      {"bookmark", [] { Command(CmdAddBookmark, -1); }},
      {"redaction",
       [] {
         g_tab->redactMarks = {{1, 60, 720, 400, 780}};
         Command(CmdApplyRedactions, -1);
       }},
      {"reduction", [] { Command(CmdCompress, -1); }},
  };
  // The later steps of the third order: a snapshot kept at once, or after the document was reloaded.
  const Step laters[] = {
      {"rotate page 2", [] { Command(CmdRotatePage, 1); }},
      {"link to a page", [] { CreateLinkAt(0, 420, 40, 560, 80); }},
      {"bookmark", [] { Command(CmdAddBookmark, -1); }},
      {"reduction", [] { Command(CmdCompress, -1); }},
  };
  auto undo = [](const std::string& want, const char* when) {
    Command(CmdUndo, -1);
    EXPECT_EQ(DocState(), want) << when;
  };
  for (size_t i = 0; i < std::size(steps); ++i)
    for (const Act& act : acts) {
      const Step& step = steps[i];
      const Step& later = laters[(i + 1) % std::size(laters)];  // never the same kind as the earlier step
      SCOPED_TRACE(std::string(step.kind) + ", " + act.kind + ", " + later.kind);
      // The step, then the markup.
      ASSERT_TRUE(OpenMarkup(L"annots-undo.pdf"));
      std::string base = DocState();
      step.run();
      std::string stepped = DocState();
      ASSERT_NE(stepped, base);
      act.run();
      std::string both = DocState();
      ASSERT_NE(both, stepped);
      undo(stepped, "markup after the step, first Undo");
      undo(base, "markup after the step, second Undo");
      ResetEditState();
      CloseMarkup();

      // The markup, then the step.
      ASSERT_TRUE(OpenMarkup(L"annots-undo.pdf"));
      act.run();
      std::string marked = DocState();
      ASSERT_NE(marked, base);
      step.run();
      ASSERT_NE(DocState(), marked);
      undo(marked, "markup before the step, first Undo");
      undo(act.ownStep ? base : marked, "markup before the step, second Undo");
      ResetEditState();
      CloseMarkup();

      // The markup between two steps: the later step's undo brings it back, and the next Undo takes it back
      // (a step of its own, or the page objects made since the earlier step), before the earlier step.
      ASSERT_TRUE(OpenMarkup(L"annots-undo.pdf"));
      step.run();
      act.run();
      ASSERT_EQ(DocState(), both);
      later.run();
      ASSERT_NE(DocState(), both);
      undo(both, "markup between two steps, first Undo");
      undo(stepped, "markup between two steps, second Undo");
      undo(base, "markup between two steps, third Undo");
      EXPECT_TRUE(g_tab->docUndo.empty());
      EXPECT_EQ(App::toast.rfind(L"ERROR", 0), std::wstring::npos) << Utf8(App::toast);
      ResetEditState();
      CloseMarkup();
    }
  App::ctxPage = -1;
  DeleteFileW(picture.c_str());
  RemoveDirectoryW(dir.c_str());
}

// An object placed before a step that leaves the editing state as it is (deleting a comment) is moved, resized
// or deleted after it, then comes a later step: Undo takes back the later step, then the change with the object
// where it was, then the earlier step.
TEST(UndoOrder, ChangesToAnEarlierObjectBetweenTwoStepsAreTakenBackInTurn) {
  struct Act {
    const char* kind;
    std::function<void(const RECT& selected)> run;
  };
  const Act acts[] = {
      {"move",
       [](const RECT& r) {
         POINT in{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
         Drag(in, {in.x + 60, in.y + 20});
       }},
      {"resize",
       [](const RECT& r) {
         POINT handle{r.right + 2, r.bottom + 2};
         Drag(handle, {r.left + (r.right - r.left) * 3 / 2, handle.y});
       }},
      {"delete", [](const RECT&) { DeleteSelected(); }},
  };
  for (const Act& act : acts) {
    SCOPED_TRACE(act.kind);
    ASSERT_TRUE(OpenMarkup(L"annots-undo.pdf"));
    PlaceStamp(0, false);
    std::string placed = DocPlaces();
    DeleteNote(0, 0);
    std::string deleted = DocPlaces();
    ASSERT_NE(deleted, placed);
    ASSERT_GE(g_tab->selAdded, 0);  // the stamp, still selected
    act.run(SelRect());
    std::string changed = DocPlaces();
    ASSERT_NE(changed, deleted);
    Command(CmdCrop, -1);
    ASSERT_NE(DocPlaces(), changed);
    for (const std::string& want : {changed, deleted, placed}) {
      Command(CmdUndo, -1);
      EXPECT_EQ(DocPlaces(), want);
    }
    EXPECT_TRUE(g_tab->docUndo.empty());
    ResetEditState();
    CloseMarkup();
  }
}

// Existing content moved in place after a step that leaves the editing state as it is (deleting a comment),
// then a later step: Undo takes back the later step, then the move, then the earlier step.
TEST(UndoOrder, ExistingContentMovedBetweenTwoStepsIsTakenBackInTurn) {
  ASSERT_TRUE(OpenMarkup(L"annots-undo.pdf"));
  std::string base = DocPlaces();
  DeleteNote(0, 0);
  std::string deleted = DocPlaces();
  ASSERT_NE(deleted, base);
  App::tool = Tool::Edit;
  const ObjBox box = PageObjects(0).front();
  POINT in = At((box.l + box.r) / 2, (box.b + box.t) / 2);
  Drag(in, {in.x + 60, in.y + 20});
  App::tool = Tool::Select;
  std::string moved = DocPlaces();
  ASSERT_NE(moved, deleted) << Utf8(App::toast);
  Command(CmdCrop, -1);
  ASSERT_NE(DocPlaces(), moved);
  for (const std::string& want : {moved, deleted, base}) {
    Command(CmdUndo, -1);
    EXPECT_EQ(DocPlaces(), want);
  }
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_TRUE(g_tab->objUndo.empty());
  ResetEditState();
  CloseMarkup();
}

// A page move that fails goes back to the snapshot it took: a note made before it is still a step of its own.
FPDF_BOOL MoveHalfway(FPDF_DOCUMENT doc, const int*, unsigned long, int) {
  int first = 0;
  FPDF_MovePages(doc, &first, 1, FPDF_GetPageCount(doc) - 1);
  return 0;
}

TEST(UndoOrder, ANoteLivesThroughAPageMoveThatFailed) {
  ASSERT_TRUE(OpenMarkup(L"annots-undo.pdf"));
  std::string base = DocState();
  StartTextEdit(0, 300, 300, L"", -1, true, 0);
  SetWindowTextW(App::hText, L"Before the move");
  EndTextEdit(true);
  std::string noted = DocState();
  g_movePages = MoveHalfway;
  Command(CmdMovePageDown, 1);
  g_movePages = FPDF_MovePages;
  EXPECT_EQ(App::toast, L"ERROR: Could not move the page");
  EXPECT_EQ(DocState(), noted);
  EXPECT_TRUE(g_tab->docUndo.empty());
  Command(CmdUndo, -1);
  EXPECT_EQ(DocState(), base);
  ResetEditState();
  CloseMarkup();
}

// ---------------------------------------------------------------- life of undo page objects

// Existing objects taken off a page come back with Undo, newest step first: each removal is a step of the
// document, which Undo takes back whole.
TEST_F(UndoTest, RemovedExistingObjectsComeBackNewestStepFirst) {
  Open(L"edit-remove.pdf");
  int n = Objects(0);
  ASSERT_GE(n, 6);
  auto at = [](int i) { return FPDFPage_GetObject(g_tab->pdf.Page(0), i); };
  ASSERT_TRUE(RemoveExisting(0, {at(3), at(1)}));
  EXPECT_EQ(Objects(0), n - 2);
  ASSERT_TRUE(RemoveExisting(0, {at(0)}));
  EXPECT_EQ(Objects(0), n - 3);
  EXPECT_TRUE(g_tab->objUndo.empty());
  EXPECT_EQ(g_tab->docUndo.size(), 2u);
  EXPECT_TRUE(g_tab->added.empty());
  Undo();
  EXPECT_EQ(Objects(0), n - 2);
  Undo();
  EXPECT_EQ(Objects(0), n);
  EXPECT_TRUE(g_tab->docUndo.empty());
}

// Only "deleted" operations own their records' objects; the objects of the other kinds are in
// their pages and stay usable after the editing state is dropped.
TEST_F(UndoTest, ResetEditStateDestroysOnlyDeletedRecords) {
  Open(L"plain-3p.pdf");
  int base = Objects(0);
  FPDF_PAGEOBJECT onPage = Rect(0, 100);
  FPDF_PAGEOBJECT moved = Rect(0, 200);
  FPDF_PAGEOBJECT detached = Rect(0, 300);
  ASSERT_TRUE(FPDFPage_RemoveObject(g_tab->pdf.Page(0), detached));
  g_tab->objUndo.push_back({0, 1, 1, 0, {1, 0, 0, 1, 0, 0}, {Record(0, onPage, 1)}, {}});
  g_tab->objUndo.push_back({1, 2, 2, 0, {1, 0, 0, 1, 0, 0}, {Record(0, moved, 2)}, {}});
  g_tab->objUndo.push_back({2, 3, 3, 0, {1, 0, 0, 1, 0, 0}, {Record(0, detached, 3)}, {}});
  ResetEditState();
  EXPECT_TRUE(g_tab->objUndo.empty());
  EXPECT_EQ(Objects(0), base + 2);
  EXPECT_EQ(FPDFPageObj_GetType(onPage), FPDF_PAGEOBJ_PATH);
  EXPECT_EQ(FPDFPageObj_GetType(moved), FPDF_PAGEOBJ_PATH);
  EXPECT_TRUE(FPDFPage_GenerateContent(g_tab->pdf.Page(0)));
}

// The objects of a "deleted" operation belong to the document they came from: a rewrite (which
// reloads the tab) destroys them while that document is still open.
TEST_F(UndoTest, DeletedObjectsSurviveUntilTheirDocumentIsReplaced) {
  Open(L"plain-3p.pdf");
  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  // Added text uses the document's embedded font, which refers back to its document.
  ASSERT_NE(g_tab->pdf.Font(), nullptr);
  FPDF_PAGEOBJECT text = FPDFPageObj_CreateTextObj(doc, g_tab->pdf.Font(), 12);
  FPDFText_SetText(text, reinterpret_cast<FPDF_WIDESTRING>(u"deleted words"));
  FPDFPage_InsertObject(g_tab->pdf.Page(0), text);
  // An added image: committing the page makes its stream an object of the document.
  FPDF_PAGEOBJECT image = FPDFPageObj_NewImageObj(doc);
  FPDF_BITMAP bmp = FPDFBitmap_Create(8, 8, 0);
  FPDFBitmap_FillRect(bmp, 0, 0, 8, 8, 0xFF2050A0);
  ASSERT_TRUE(FPDFImageObj_SetBitmap(nullptr, 0, image, bmp));
  FPDFBitmap_Destroy(bmp);
  FPDFImageObj_SetMatrix(image, 80, 0, 0, 80, 200, 400);
  FPDFPage_InsertObject(g_tab->pdf.Page(2), image);
  FPDF_PAGEOBJECT rect = Rect(2, 10);
  g_tab->pdf.Commit(0);
  g_tab->pdf.Commit(2);
  for (auto [page, obj] : {std::pair{0, text}, {2, image}, {2, rect}})
    ASSERT_TRUE(FPDFPage_RemoveObject(g_tab->pdf.Page(page), obj));
  g_tab->objUndo.push_back(
      {2, 1, 1, 0, {1, 0, 0, 1, 0, 0}, {Record(0, text, 1), Record(2, image, 1), Record(2, rect, 1)}, {}});

  ASSERT_TRUE(RewriteDoc([](post::RawPdf&) { return true; }, true));
  EXPECT_TRUE(g_tab->objUndo.empty());
  EXPECT_NE(g_tab->pdf.doc, doc);
  EXPECT_EQ(g_tab->docUndo.size(), 1u);
  EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 3);
  EXPECT_NE(g_tab->pdf.Page(2), nullptr);
}

TEST_F(UndoTest, FailedReloadKeepsTheUndoObjects) {
  Open(L"plain-3p.pdf");
  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  int base = Objects(1);
  FPDF_PAGEOBJECT gone = Rect(1, 70);
  ASSERT_TRUE(FPDFPage_RemoveObject(g_tab->pdf.Page(1), gone));
  g_tab->objUndo.push_back({2, 1, 4, 1, {1, 0, 0, 1, 0, 0}, {Record(1, gone, 4)}, {}});
  std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'P', 'D', 'F'};
  EXPECT_FALSE(ReloadDoc(std::move(junk)));
  EXPECT_EQ(junk.size(), 9u);  // the caller gets its bytes back
  EXPECT_EQ(g_tab->pdf.doc, doc);
  ASSERT_EQ(g_tab->objUndo.size(), 1u);
  EXPECT_EQ(g_tab->objUndo[0].added[0].obj, gone);
  // The kept object is still whole: undoing the deletion puts it back.
  Undo();
  EXPECT_EQ(Objects(1), base + 1);
  EXPECT_EQ(FPDFPage_GetObject(g_tab->pdf.Page(1), base), gone);
}

// Undoing a deletion puts back what its pages take; an object whose page does not load is gone with
// the insertion PDFium refused, and no record of it comes back.
TEST_F(UndoTest, UndoOfADeletionSkipsObjectsWhosePageDoesNotLoad) {
  Open(L"plain-3p.pdf");
  int base = Objects(1);
  FPDF_PAGEOBJECT back = Rect(1, 70);
  ASSERT_TRUE(FPDFPage_RemoveObject(g_tab->pdf.Page(1), back));
  FPDF_PAGEOBJECT lost = FPDFPageObj_CreateNewRect(10, 10, 5, 5);
  g_tab->objUndo.push_back({2, 1, 4, 1, {1, 0, 0, 1, 0, 0}, {Record(7, lost, 4), Record(1, back, 4)}, {}});
  Undo();
  EXPECT_TRUE(g_tab->objUndo.empty());
  ASSERT_EQ(g_tab->added.size(), 1u);
  EXPECT_EQ(g_tab->added[0].obj, back);
  EXPECT_EQ(Objects(1), base + 1);
  // The kept record is whole: it can be deleted and its deletion undone again.
  g_tab->selAdded = 0;
  DeleteSelected();
  EXPECT_EQ(Objects(1), base);
  Undo();
  EXPECT_EQ(Objects(1), base + 1);
  EXPECT_TRUE(FPDFPage_GenerateContent(g_tab->pdf.Page(1)));
}

// The hook of PdfDoc::Load runs after the new bytes opened and before the old document closed.
PdfDoc* g_hookDoc = nullptr;
FPDF_DOCUMENT g_hookSaw = nullptr;
int g_hookPages = -1;
void Hook() {
  g_hookSaw = g_hookDoc->doc;
  g_hookPages = FPDF_GetPageCount(g_hookDoc->doc);
}

TEST(PdfDocLoad, HookRunsBetweenOpeningAndReleasing) {
  PdfDoc d;
  g_hookDoc = &d;
  ASSERT_TRUE(d.Load(ReadBytes(FixturePath(L"single-1p.pdf")), nullptr));
  FPDF_DOCUMENT old = d.doc;
  std::vector<uint8_t> bad = {'x'};
  EXPECT_FALSE(d.Load(std::move(bad), nullptr, Hook));
  EXPECT_EQ(g_hookSaw, nullptr);  // a failed load does not run it
  ASSERT_TRUE(d.Load(ReadBytes(FixturePath(L"plain-3p.pdf")), nullptr, Hook));
  EXPECT_EQ(g_hookSaw, old);
  EXPECT_EQ(g_hookPages, 1);
  EXPECT_EQ(FPDF_GetPageCount(d.doc), 3);
}

// ---------------------------------------------------------------- snapshot undo

TEST_F(UndoTest, SnapshotUndoReopensEncryptedBytesAndRestoresPageAndSelection) {
  struct Case {
    int page;      // App::curPage when the snapshot was taken
    int expected;  // clamped to the snapshot's pages
  };
  for (Case c : {Case{2, 2}, Case{7, 2}}) {
    Open(L"aes-user.pdf", L"secret");
    g_tab->curPage = c.page;
    g_tab->selPages = {0, 2};
    PushDocUndo();
    FPDFPage_Delete(g_tab->pdf.doc, 0);
    FPDFPage_Delete(g_tab->pdf.doc, 0);
    g_tab->pdf.ClosePages();
    g_tab->curPage = 0;
    g_tab->selPages.clear();
    g_tab->openPassword.clear();
    SetDirty(false);
    Undo();
    EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 3);
    EXPECT_EQ(FPDF_GetSecurityHandlerRevision(g_tab->pdf.doc), 4);
    EXPECT_EQ(g_tab->openPassword, "secret");
    EXPECT_EQ(g_tab->curPage, c.expected);
    EXPECT_EQ(g_tab->selPages, (std::set<int>{0, 2}));
    EXPECT_TRUE(g_tab->dirty);
    EXPECT_TRUE(g_tab->docUndo.empty());
    EXPECT_TRUE(App::toast.empty());
  }
}

TEST_F(UndoTest, SnapshotThatDoesNotLoadIsDropped) {
  Open(L"plain-3p.pdf");
  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  DocSnap bad;
  bad.bytes = {'%', 'P', 'D', 'F'};
  g_tab->docUndo.push_back(std::move(bad));
  Undo();
  EXPECT_EQ(App::toast, L"ERROR: Could not undo");
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_EQ(g_tab->pdf.doc, doc);
}

// ---------------------------------------------------------------- form input and snapshot undo

FormFieldValue Field(const wchar_t* name, int type, const wchar_t* value, std::vector<std::wstring> chosen = {}) {
  return {name, type, value, std::move(chosen)};
}

// Form input as the user gives it: the form first hears of it, then the values go in through the fields.
void TypeValues(const std::vector<FormFieldValue>& values) {
  NoteFormInput();
  ASSERT_TRUE(FillFormValues(g_tab->pdf, values).empty());
}

// The value of the named field in the document as saved and opened again.
FormFieldValue SavedValue(const wchar_t* name) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(SaveToMemory(g_tab->pdf.doc, 0, bytes));
  PdfDoc d;
  EXPECT_TRUE(d.Load(std::move(bytes), nullptr));
  std::vector<FormFieldValue> values = ReadFormValues(d);
  const FormFieldValue* f = FindField(values, name);
  return f ? *f : FormFieldValue{L"<none>"};
}

// The saved value is the one expected; a radio value that names no button is the export value of the one on.
bool Same(FormFieldValue saved, const FormFieldValue& b) {
  if (b.checkedWidgets.empty()) saved.checkedWidgets.clear();
  return saved.name == b.name && SameValue(saved, b);
}

TEST_F(UndoTest, UndoKeepsEveryKindOfTypedFieldByItsFullName) {
  Open(L"form-undo.pdf");
  RotatePages(0, 0);
  const std::vector<FormFieldValue> typed = {
      Field(L"name", FPDF_FORMFIELD_TEXTFIELD, L""),
      Field(L"agree", FPDF_FORMFIELD_CHECKBOX, L"Yes"),
      Field(L"size", FPDF_FORMFIELD_RADIOBUTTON, L"M"),
      Field(L"colour", FPDF_FORMFIELD_COMBOBOX, L"Blue", {L"Blue"}),
      Field(L"fruit", FPDF_FORMFIELD_LISTBOX, L"Pear", {L"Pear", L"Plum"}),
      Field(L"addr.city", FPDF_FORMFIELD_TEXTFIELD, L"เชียงใหม่ Chiang Mai"),
  };
  TypeValues(typed);
  Undo();
  EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(0)), 0);
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_TRUE(App::toast.empty());
  for (const FormFieldValue& f : typed) EXPECT_TRUE(Same(SavedValue(f.name.c_str()), f)) << Utf8(f.name);
  EXPECT_TRUE(Same(SavedValue(L"later"), Field(L"later", FPDF_FORMFIELD_TEXTFIELD, L"")));
}

// Only what was typed since the step is kept: what the step itself did to a field (a redaction takes the
// fields of its page away) is undone with it, and values typed before the step are in the snapshot anyway.
TEST_F(UndoTest, WhatTheStepDidToAFieldIsUndoneWithIt) {
  Open(L"form-undo.pdf");
  TypeValues({Field(L"agree", FPDF_FORMFIELD_CHECKBOX, L"Yes")});  // before any step
  g_tab->redactMarks = {{0, 80, 600, 400, 640}};
  ApplyRedactions();
  g_tab->redactMarks.clear();
  App::toast.clear();
  ASSERT_EQ(g_tab->docUndo.size(), 1u);
  ASSERT_EQ(FPDFPage_GetAnnotCount(g_tab->pdf.Page(0)), 0);
  TypeValues({Field(L"later", FPDF_FORMFIELD_TEXTFIELD, L"L2")});
  Undo();
  EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);
  EXPECT_EQ(FPDFPage_GetAnnotCount(g_tab->pdf.Page(0)), 7);
  EXPECT_TRUE(Same(SavedValue(L"name"), Field(L"name", FPDF_FORMFIELD_TEXTFIELD, L"old")));
  EXPECT_TRUE(Same(SavedValue(L"agree"), Field(L"agree", FPDF_FORMFIELD_CHECKBOX, L"Yes")));
  EXPECT_TRUE(Same(SavedValue(L"later"), Field(L"later", FPDF_FORMFIELD_TEXTFIELD, L"L2")));
}

// Values typed after a later step live through the undo of each earlier step too, also when nothing was
// typed between the steps.
TEST_F(UndoTest, TypedValuesLiveThroughTheUndoOfEveryEarlierStep) {
  for (bool between : {true, false}) {
    SCOPED_TRACE(between ? "typed between the steps" : "typed after both");
    Open(L"form-undo.pdf");
    RotatePages(0, 0);
    if (between) TypeValues({Field(L"name", FPDF_FORMFIELD_TEXTFIELD, L"first")});
    RotatePages(1, 1);
    TypeValues({Field(L"agree", FPDF_FORMFIELD_CHECKBOX, L"Yes"), Field(L"later", FPDF_FORMFIELD_TEXTFIELD, L"x")});
    Undo();
    EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(1)), 0);
    EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(0)), 1);
    Undo();
    EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(0)), 0);
    EXPECT_TRUE(g_tab->docUndo.empty());
    EXPECT_TRUE(Same(SavedValue(L"name"), Field(L"name", FPDF_FORMFIELD_TEXTFIELD, between ? L"first" : L"old")));
    EXPECT_TRUE(Same(SavedValue(L"agree"), Field(L"agree", FPDF_FORMFIELD_CHECKBOX, L"Yes")));
    EXPECT_TRUE(Same(SavedValue(L"later"), Field(L"later", FPDF_FORMFIELD_TEXTFIELD, L"x")));
    TearDown();
  }
}


// Values typed before an object edit made between two steps, after it or after the later step live through the
// undo of the later step, of the edit and of the earlier step; each Undo takes back only its own step.
TEST_F(UndoTest, TypedValuesLiveThroughTheUndoOfAnEditBetweenTwoSteps) {
  const FormFieldValue before = Field(L"name", FPDF_FORMFIELD_TEXTFIELD, L"before the edit"),
                       after = Field(L"agree", FPDF_FORMFIELD_CHECKBOX, L"Yes"),
                       later = Field(L"later", FPDF_FORMFIELD_TEXTFIELD, L"after the later step");
  struct Case {
    const char* kind;
    std::vector<FormFieldValue> atEdit, afterEdit, afterLater;
  };
  const Case cases[] = {
      {"typed before the edit", {before}, {}, {}},
      {"typed after the edit", {}, {after}, {}},
      {"typed after the later step", {}, {}, {later}},
      {"typed at each time", {before}, {after}, {later}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Open(L"form-undo.pdf");
    int objects = Objects(1);
    std::vector<FormFieldValue> typed;
    auto type = [&typed](const std::vector<FormFieldValue>& values) {
      if (values.empty()) return;
      TypeValues(values);
      typed.insert(typed.end(), values.begin(), values.end());
    };
    RotatePages(0, 0);
    type(c.atEdit);
    FPDF_PAGEOBJECT rect = FPDFPageObj_CreateNewRect(100, 100, 40, 40);
    FPDFPath_SetDrawMode(rect, FPDF_FILLMODE_ALTERNATE, 0);
    AddObj(1, rect, g_tab->nextGroup++);
    PageChanged(1);
    type(c.afterEdit);
    RotatePages(1, 1);
    type(c.afterLater);
    Undo();
    EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(1)), 0);
    EXPECT_EQ(Objects(1), objects + 1);
    Undo();
    EXPECT_EQ(Objects(1), objects);
    EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(0)), 1);
    Undo();
    EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(0)), 0);
    EXPECT_TRUE(g_tab->docUndo.empty());
    EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);
    for (const FormFieldValue& f : typed) EXPECT_TRUE(Same(SavedValue(f.name.c_str()), f)) << Utf8(f.name);
    TearDown();
  }
}

// A field typed into after the step that brought its page has nowhere to go when the step is undone: the
// user is asked first, with the field and its value named; No leaves the document, the typing and the
// undo step as they were; Yes takes the step back.
TEST_F(UndoTest, AFieldTheSnapshotLacksIsNamedBeforeItsValueIsLost) {
  Open(L"plain-3p.pdf");
  InsertFileList(0, {FixturePath(L"form-text-check.pdf")});
  ASSERT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 4);
  TypeValues({Field(L"name", FPDF_FORMFIELD_TEXTFIELD, L"NEW")});
  g_quiet = false;
  g_en = true;
  g_asked.clear();
  UINT_PTR timer = SetTimer(nullptr, 0, 100, AnswerNo);
  Undo();
  KillTimer(nullptr, timer);
  g_quiet = true;
  EXPECT_EQ(g_asked, L"These form fields do not exist, or cannot take what was typed, in the document as it was "
                     L"before the step being undone. What was typed into them will be lost:\nname: NEW\n\nUndo "
                     L"anyway?");
  EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 4);
  EXPECT_EQ(g_tab->docUndo.size(), 1u);
  EXPECT_TRUE(Same(SavedValue(L"name"), Field(L"name", FPDF_FORMFIELD_TEXTFIELD, L"NEW")));
  Undo();  // quiet mode answers Yes
  EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 3);
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_EQ(SavedValue(L"name").name, L"<none>");
}

}  // namespace
