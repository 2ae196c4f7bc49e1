// Page editing core: content boxes, added objects and their undo, the pointer tools, lifting.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_annot.h>
#include <fpdf_edit.h>
#include <fpdf_text.h>
#include <algorithm>
#include <array>
#include <cwctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <regex>
#include <cstring>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/post.h"
#include "core/post_decode.h"
#include "core/reach_syntax.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/content_boxes.h"
#include "editing/drawn_blocks.h"
#include "editing/editing.h"
#include "editing/existing_text.h"
#include "editing/objects.h"
#include "editing/removal.h"
#include "editing/text_editor.h"
#include "editing/tools.h"
#include "shell/main_window.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "tests/unit/edit_tool_support.h"
#include "tests/unit/main_window_support.h"
#include "tests/unit/page_pixels.h"
#include "tests/unit/post_fixtures.h"
#include "tests/unit/test_support.h"
#include "ui/theme.h"

namespace {

HWND MainWindow() { return TestMainWindow(1280, 900); }

class Editing : public testing::Test {
 protected:
  void SetUp() override {
    ui::g_dpi = 96;
    g_quiet = true;
    g_loopRunning = false;
    MainWindow();
    App::showPane = false;
    App::showSide = false;
    App::fullscreen = false;
    App::continuous = true;
    App::cols = 1;
    App::drag = 0;
    App::down = -1;
    App::liftSeq = 0;
    App::colorIdx = 0;
    App::thick = 2.0;
  }
  void TearDown() override {
    App::drag = 0;
    for (size_t i = 1; i < g_tabs.size(); ++i) {
      g_tab = g_tabs[i];
      ResetEditState();
      ClearCache(-1);
      g_tab->pdf.Release();
      delete g_tabs[i];
    }
    g_tabs.resize(1);
    g_tab = g_tabs[0];
    ResetEditState();
    ClearCache(-1);
    g_tab->pdf.Release();
    g_tab->dirty = false;
    g_liftBox.clear();
  }
  static App& A() { return *g_tab; }
  static void Open(const wchar_t* fixture) {
    ASSERT_TRUE(LoadFile(FixturePath(fixture), false, L"")) << fixture;
    g_tab->zoomMode = 2;
    g_tab->zoom = 1.0;  // one view pixel per point
    UpdatePages(false);
    Layout();
    App::toast.clear();
    SetTool(Tool::Select);
  }
  static void Show(int page) {
    GoPage(page);
    Layout();
  }
  // The document written to a file and opened again from it, as the user would the next day, at `page`.
  static void Reopen(const std::vector<uint8_t>& bytes, int page) {
    std::wstring path = TempDir() + L"\\reopened.pdf";
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    WriteFile(f, bytes.data(), (DWORD)bytes.size(), &wrote, nullptr);
    CloseHandle(f);
    ASSERT_TRUE(LoadFile(path, false, L""));
    g_tab->zoomMode = 2;
    g_tab->zoom = 1.0;
    UpdatePages(false);
    Layout();
    Show(page);
    SetTool(Tool::Edit);
  }
  static POINT At(int page, double x, double y) { return PageToDev(page, x, y); }
  static void Drag(POINT from, POINT to) {
    OnLDown(from);
    OnMove({(from.x + to.x) / 2, (from.y + to.y) / 2});
    OnMove(to);
    OnLUp(to);
  }
  static int Objects(int page) { return FPDFPage_CountObjects(g_tab->pdf.Page(page)); }
  static FPDF_PAGEOBJECT Rect(float x, float y, float w = 40, float h = 20) {
    FPDF_PAGEOBJECT o = FPDFPageObj_CreateNewRect(x, y, w, h);
    FPDFPageObj_SetFillColor(o, 200, 30, 30, 255);
    FPDFPath_SetDrawMode(o, FPDF_FILLMODE_WINDING, false);
    return o;
  }
  static FS_MATRIX Matrix(FPDF_PAGEOBJECT o) {
    FS_MATRIX m{};
    FPDFPageObj_GetMatrix(o, &m);
    return m;
  }
  static std::wstring Clipboard() {
    std::wstring out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
      if (const wchar_t* p = (const wchar_t*)GlobalLock(h)) {
        out.assign(p, GlobalSize(h) / sizeof(wchar_t));
        GlobalUnlock(h);
      }
    }
    CloseClipboard();
    return out;
  }
};

// ---------------------------------------------------------------- content boxes

TEST_F(Editing, ContentBoxesJoinLinesAndSkipWhatCannotBePicked) {
  Open(L"edit-boxes.pdf");
  struct Case {
    int page;
    size_t boxes;
    size_t firstObjects;
    const char* what;
  } cases[] = {
      {0, 1, 8, "one glyph per object forms one line box"},
      {1, 2, 1, "two lines at normal leading stay two boxes"},
      {2, 1, 2, "a superscript joins its word's line"},
      {3, 2, 1, "a zero-width image is no box; an image and a text line are"},
      {4, 0, 0, "object 20,001 is never looked at"},
  };
  for (const Case& c : cases) {
    std::vector<ObjBox>& boxes = PageObjects(c.page);
    ASSERT_EQ(boxes.size(), c.boxes) << c.what;
    if (c.boxes) {
      EXPECT_EQ(boxes[0].objs.size(), c.firstObjects) << c.what;
    }
    for (const ObjBox& b : boxes) {
      EXPECT_LT(b.l, b.r);
      EXPECT_LT(b.b, b.t);
      EXPECT_EQ(b.obj, b.objs[0]);
    }
  }
  // The line box of page 0 reaches from the first glyph to the last.
  const ObjBox& line = PageObjects(0)[0];
  EXPECT_NEAR(line.l, 72, 1);
  EXPECT_GT(line.r, 72 + 7 * 7);

  // Hidden objects and objects the program added are no boxes.
  std::vector<ObjBox> mixed = PageObjects(3);
  int textBox = mixed[0].type == 1 ? 0 : 1;
  for (FPDF_PAGEOBJECT o : mixed[textBox].objs) A().hidden.insert(o);
  Added image;  // the image now counts as one the program added
  image.page = 3;
  image.obj = mixed[1 - textBox].obj;
  image.group = 99;
  A().added.push_back(image);
  PageChanged(3);
  EXPECT_TRUE(PageObjects(3).empty());
}

TEST_F(Editing, ObjectAtTakesTheSmallestBoxAndCharAtFindsGlyphs) {
  Open(L"edit-boxes.pdf");
  const std::vector<ObjBox>& boxes = PageObjects(3);
  ASSERT_EQ(boxes.size(), 2u);
  const ObjBox* image = boxes[0].type == 3 ? &boxes[0] : &boxes[1];
  ObjBox* hit = ObjectAt(3, At(3, 320, 620), false);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->obj, image->obj);
  EXPECT_EQ(ObjectAt(3, At(3, 320, 620), true), nullptr);  // text only
  EXPECT_EQ(ObjectAt(3, At(3, 500, 200), false), nullptr);
  EXPECT_EQ(ObjectAt(-1, At(3, 320, 620), false), nullptr);
  EXPECT_EQ(CharAt(1, At(1, 73, 703)), 0);
  EXPECT_EQ(CharAt(1, At(1, 400, 400)), -1);
}

// The letters of the page's text as Find and Copy read it, sorted: the same whichever way the page is written.
std::wstring SortedLetters(int page) {
  std::wstring out;
  if (FPDF_TEXTPAGE text = g_tab->pdf.Text(page)) {
    int n = FPDFText_CountChars(text);
    for (int i = 0; i < n; ++i) {
      wchar_t c = (wchar_t)FPDFText_GetUnicode(text, i);
      if (iswalpha(c)) out += c;
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::wstring SortedLetters(std::wstring words) {
  words.erase(std::remove_if(words.begin(), words.end(), [](wchar_t c) { return !iswalpha(c); }), words.end());
  std::sort(words.begin(), words.end());
  return words;
}

// Columns of vertical writing are boxes of their own, as lines of horizontal text are: a click on one selects
// that column, and Delete takes that column only. Four columns, read from right to left, written in a vertical
// font, sideways in a turned text matrix, and one upright glyph per object.
TEST_F(Editing, AClickOnVerticalTextSelectsItsColumn) {
  const wchar_t* words[] = {L"FIRST", L"SECOND", L"THIRD", L"FOURTH"};
  const struct {
    const char* what;
    int page;
    double x, y, step;  // a point on the first column, and the step to the next one
    const wchar_t* suffix;  // what each column says after its word
    bool glyphPerObject;
  } cases[] = {
      {"vertical font", 0, 420, 670, -40, L"", false},
      {"turned text matrix", 1, 405, 660, -30, L" COLUMN", false},
      {"one glyph per object", 2, 426, 690, -40, L"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int col = 0; col < 4; ++col) {
      SCOPED_TRACE(col);
      Open(L"edit-vertical.pdf");
      Show(c.page);
      SetTool(Tool::Edit);
      EXPECT_EQ(PageObjects(c.page).size(), 4u);
      POINT pt = At(c.page, c.x + col * c.step, c.y);
      OnLDown(pt);
      OnLUp(pt);
      ASSERT_TRUE(A().boxSel);
      std::wstring word = words[col];
      EXPECT_EQ(A().selBox.objs.size(), c.glyphPerObject ? word.size() : 1u);
      // The box reaches across one column only.
      EXPECT_LT(A().selBox.r - A().selBox.l, 25);
      EXPECT_GT(A().selBox.t - A().selBox.b, 60);
      std::wstring rest;
      for (int other = 0; other < 4; ++other)
        if (other != col) rest += std::wstring(words[other]) + c.suffix;
      DeleteSelected();
      EXPECT_EQ(SortedLetters(c.page), SortedLetters(rest));
      ResetEditState();
    }
  }
}

// ---------------------------------------------------------------- added objects and undo

TEST_F(Editing, AddObjMakesOneOperationPerRunOfAGroup) {
  Open(L"edit-boxes.pdf");
  int before = A().undoSeq;
  struct Call {
    int page, group, curSeq;
    size_t ops;  // operations on the stack afterwards
  } calls[] = {
      {0, 50, 0, 1},   // new group: a new operation
      {1, 50, 0, 1},   // same group on another page: the same operation
      {0, 51, 0, 2},   // another group: a new one
      {0, 50, 0, 3},   // back to the first group after another: a new one
      {99, 52, 0, 4},  // no such page: recorded anyway
      {0, 53, 77, 5},  // a step set by the caller
      {1, 54, 77, 6},
  };
  int n0 = Objects(0);
  for (const Call& c : calls) {
    A().curSeq = c.curSeq;
    AddObj(c.page, Rect(10, 10), c.group);
    EXPECT_EQ(A().objUndo.size(), c.ops) << c.page << "/" << c.group;
    EXPECT_EQ(A().added.back().group, c.group);
    EXPECT_EQ(A().added.back().page, c.page);
    EXPECT_FALSE(A().added.back().isText);
    EXPECT_FALSE(A().added.back().isCover);
  }
  A().curSeq = 0;
  EXPECT_EQ(Objects(0), n0 + 4);
  ASSERT_EQ(A().added.size(), 7u);
  const std::vector<UndoOp>& ops = A().objUndo;
  ASSERT_EQ(ops.size(), 6u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ops[i].seq, before + 1 + i);
  EXPECT_EQ(ops[4].seq, 77);
  EXPECT_EQ(ops[5].seq, 77);
  for (const UndoOp& op : ops) EXPECT_EQ(op.kind, 0);
  EXPECT_EQ(ops[0].page, 0);  // the page of the group's first object
}

TEST_F(Editing, OneUndoTakesBackARunOfInsertionsAcrossPages) {
  Open(L"edit-boxes.pdf");
  int n0 = Objects(0), n1 = Objects(1), g = A().nextGroup++;
  AddObj(0, Rect(10, 10), g);
  AddObj(1, Rect(10, 10), g);
  AddObj(0, Rect(50, 10), A().nextGroup++);
  Undo();
  EXPECT_EQ(Objects(0), n0 + 1);
  Undo();
  EXPECT_EQ(Objects(0), n0);
  EXPECT_EQ(Objects(1), n1);
  EXPECT_TRUE(A().added.empty());
}

TEST_F(Editing, DeleteThenUndoPutsTheSameObjectsBackAtTheEnd) {
  Open(L"edit-boxes.pdf");
  Show(1);
  int g1 = A().nextGroup++, g2 = A().nextGroup++;
  FPDF_PAGEOBJECT a = Rect(100, 100), b = Rect(150, 100), c = Rect(300, 300);
  AddObj(1, a, g1);
  AddObj(1, b, g1);
  AddObj(1, c, g2);
  PageChanged(1);
  int n = Objects(1), seq = A().undoSeq;
  A().selAdded = 1;
  DeleteSelected();
  EXPECT_EQ(A().selAdded, -1);
  EXPECT_EQ(Objects(1), n - 2);
  ASSERT_EQ(A().added.size(), 1u);
  EXPECT_EQ(A().added[0].obj, c);
  ASSERT_EQ(A().objUndo.back().kind, 2);
  EXPECT_EQ(A().objUndo.back().seq, seq + 1);
  EXPECT_EQ(A().objUndo.back().added.size(), 2u);

  RemoveGroup(999, 1);  // nothing of that group: the step is taken, nothing is pushed
  EXPECT_EQ(A().objUndo.size(), 3u);
  EXPECT_EQ(A().undoSeq, seq + 2);

  Undo();
  EXPECT_EQ(Objects(1), n);
  ASSERT_EQ(A().added.size(), 3u);
  EXPECT_EQ(A().added[0].obj, c);
  EXPECT_EQ(A().added[1].obj, a);
  EXPECT_EQ(A().added[2].obj, b);
  // Re-selectable: a press on it selects its group.
  SetTool(Tool::Select);
  RECT r = ObjRect(A().added[1]);
  OnLDown({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  OnLUp({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  EXPECT_GE(A().selAdded, 1);
  EXPECT_EQ(A().added[A().selAdded].group, g1);
}

TEST_F(Editing, GroupIdsAndStepsContinueAfterAReload) {
  Open(L"edit-boxes.pdf");
  App fresh;
  EXPECT_EQ(fresh.nextGroup, 1);
  EXPECT_EQ(fresh.selAdded, -1);
  EXPECT_EQ(fresh.formPage, -1);
  AddObj(0, Rect(10, 10), A().nextGroup++);
  int seq = A().undoSeq, group = A().nextGroup;
  std::vector<uint8_t> bytes = A().pdf.bytes;
  ASSERT_TRUE(ReloadDoc(std::move(bytes)));
  EXPECT_TRUE(A().added.empty());
  EXPECT_TRUE(A().objUndo.empty());
  AddObj(0, Rect(10, 10), A().nextGroup++);
  EXPECT_EQ(A().added[0].group, group);
  EXPECT_EQ(A().objUndo[0].seq, seq + 1);
}

TEST_F(Editing, TwoLineHighlightIsOneGroupAndOneStep) {
  Open(L"edit-boxes.pdf");
  Show(1);
  SetTool(Tool::Highlight);
  int group = A().nextGroup, n = Objects(1);
  Drag(At(1, 73, 703), At(1, 150, 689));
  ASSERT_EQ(A().added.size(), 2u);
  for (const Added& r : A().added) {
    EXPECT_EQ(r.group, group);
    unsigned R, G, B, alpha;
    ASSERT_TRUE(FPDFPageObj_GetFillColor(r.obj, &R, &G, &B, &alpha));
    EXPECT_EQ(std::vector<unsigned>({R, G, B, alpha}), std::vector<unsigned>({255, 235, 60, 255}));
  }
  EXPECT_EQ(A().objUndo.size(), 1u);
  EXPECT_EQ(A().selPage, -1);
  EXPECT_EQ(Objects(1), n + 2);
  Undo();
  EXPECT_EQ(Objects(1), n);
  EXPECT_TRUE(A().added.empty());
  // Nothing selected: no group is used; an empty selection still takes a group id.
  FinishHighlight();
  EXPECT_EQ(A().nextGroup, group + 1);
  A().selPage = 1;
  A().selStart = A().selEnd = 5000;
  FinishHighlight();
  EXPECT_EQ(A().nextGroup, group + 2);
  EXPECT_TRUE(A().added.empty());
}

TEST_F(Editing, CopyGivesTheSameTextInEitherDirection) {
  Open(L"edit-boxes.pdf");
  A().selPage = 1;
  A().selStart = 0;
  A().selEnd = 4;
  CopySelection();
  std::wstring forward = Clipboard();
  EXPECT_EQ(App::toast, L"Text copied");
  A().selStart = 4;
  A().selEnd = 0;
  CopySelection();
  EXPECT_EQ(Clipboard(), forward);
  EXPECT_EQ(forward, std::wstring(L"First", 6));
  A().selStart = A().selEnd = 1;
  CopySelection();
  EXPECT_EQ(Clipboard(), std::wstring(L"i", 2));  // one character and the terminating zero
  App::toast.clear();
  A().selEnd = -1;
  CopySelection();
  EXPECT_TRUE(App::toast.empty());
}

HANDLE WINAPI RefuseClipboardData(UINT, HANDLE) { return nullptr; }

TEST_F(Editing, CopyTheClipboardRefusesSaysSo) {
  Open(L"edit-boxes.pdf");
  A().selPage = 1;
  A().selStart = 0;
  A().selEnd = 4;
  g_setClipboardData = RefuseClipboardData;
  CopySelection();
  g_setClipboardData = SetClipboardData;
  EXPECT_EQ(App::toast, L"ERROR: Could not copy the text");
}

// ---------------------------------------------------------------- pointer tools

TEST_F(Editing, InkStrokesAndDots) {
  Open(L"edit-boxes.pdf");
  Show(1);
  SetTool(Tool::Draw);
  POINT a = At(1, 300, 300);
  OnLDown(a);
  OnMove({a.x + 1, a.y});            // closer than 2 px: dropped
  OnMove({a.x + 40, a.y + 10});
  OnMove({a.x + 40, a.y + 100000});  // beyond the page: held at its edge
  EXPECT_EQ(A().inkPts.size(), 3u);
  EXPECT_EQ(A().inkPts[2].y, PageRect(1).bottom);
  OnLUp({a.x + 40, a.y + 100000});
  ASSERT_EQ(A().added.size(), 1u);
  FPDF_PAGEOBJECT path = A().added[0].obj;
  EXPECT_EQ(FPDFPath_CountSegments(path), 3);
  EXPECT_EQ(FPDFPageObj_GetLineCap(path), FPDF_LINECAP_ROUND);
  EXPECT_EQ(FPDFPageObj_GetLineJoin(path), FPDF_LINEJOIN_ROUND);
  float width = 0;
  FPDFPageObj_GetStrokeWidth(path, &width);
  EXPECT_FLOAT_EQ(width, 2.0f);
  EXPECT_EQ(A().inkPage, -1);
  EXPECT_TRUE(A().inkPts.empty());
  // A click leaves a dot 0.1 pt long.
  OnLDown(a);
  OnLUp(a);
  ASSERT_EQ(A().added.size(), 2u);
  FPDF_PATHSEGMENT end = FPDFPath_GetPathSegment(A().added[1].obj, 1);
  FPDF_PATHSEGMENT start = FPDFPath_GetPathSegment(A().added[1].obj, 0);
  float x0, y0, x1, y1;
  FPDFPathSegment_GetPoint(start, &x0, &y0);
  FPDFPathSegment_GetPoint(end, &x1, &y1);
  EXPECT_NEAR(x1 - x0, 0.1, 1e-4);
  EXPECT_EQ(y1, y0);
  EXPECT_NE(A().added[0].group, A().added[1].group);
}

TEST_F(Editing, TinyRectanglesMarkNothing) {
  Open(L"edit-boxes.pdf");
  Show(1);
  int annots = FPDFPage_GetAnnotCount(A().pdf.Page(1));
  for (int cmd : {1109, 1117}) {
    SetTool(cmd == 1109 ? Tool::Redact : Tool::Link);
    POINT a = At(1, 200, 400);
    Drag(a, {a.x + 2, a.y + 2});
    EXPECT_EQ(App::drag, DragMode::None);
    EXPECT_TRUE(A().redactMarks.empty()) << cmd;
    EXPECT_TRUE(A().docUndo.empty()) << cmd;  // a link would have pushed a snapshot first
    EXPECT_EQ(FPDFPage_GetAnnotCount(A().pdf.Page(1)), annots) << cmd;
    Drag(a, {a.x + 30, a.y + 3});  // 3 px high: still nothing
    EXPECT_TRUE(A().redactMarks.empty()) << cmd;
  }
  SetTool(Tool::Redact);
  POINT a = At(1, 200, 400);
  Drag(a, {a.x - 50, a.y - 100000});  // up and off the page: clamped and normalised
  ASSERT_EQ(A().redactMarks.size(), 1u);
  const RedactMark& m = A().redactMarks[0];
  EXPECT_EQ(m.page, 1);
  EXPECT_NEAR(m.l, 150, 1);
  EXPECT_NEAR(m.r, 200, 1);
  EXPECT_NEAR(m.b, 400, 1);
  EXPECT_NEAR(m.t, 792, 1);
}

TEST_F(Editing, MoveAndResizeThenUndoRestoreMatricesAndTextFieldsExactly) {
  Open(L"edit-boxes.pdf");
  int g = A().nextGroup++;
  FPDF_PAGEOBJECT a = Rect(100, 300, 80, 40), b = Rect(200, 300, 20, 20);
  FPDFPageObj_Transform(a, 1.1, 0.2, -0.1, 0.9, 3.3, 4.4);  // a matrix that does not round-trip by inversion
  AddObj(1, a, g);
  AddObj(1, b, g);
  A().added[0].isText = true;
  A().added[0].fontSize = 13.7;
  A().added[0].width = 123.4;
  A().added[0].dx = 1.3;
  A().added[0].dy = -2.7;
  A().added[0].lineSpacing = 17.1;
  PageChanged(1);
  A().objUndo.clear();
  FS_MATRIX ma = Matrix(a), mb = Matrix(b);
  Added before = A().added[0];
  SetTool(Tool::Select);
  Show(1);
  A().selAdded = 0;

  // Move by 60 px = 60 pt at zoom 1.
  RECT r = SelRect();
  POINT in{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  Drag(in, {in.x + 60, in.y});
  ASSERT_EQ(A().objUndo.size(), 1u);
  EXPECT_NEAR(Matrix(b).e - mb.e, 60, 0.01);
  // Resize by the handle to 1.5 times.
  r = SelRect();
  POINT h{r.right + 2, r.bottom + 2};
  int w = r.right - r.left;
  Drag(h, {r.left + w * 3 / 2, h.y});
  ASSERT_EQ(A().objUndo.size(), 2u);
  EXPECT_NEAR(A().added[0].fontSize, 13.7 * 1.5, 0.2);
  EXPECT_DOUBLE_EQ(A().added[0].lineSpacing, 17.1);
  RECT grown = SelRect();
  EXPECT_NEAR(grown.left, r.left, 1);  // about the top-left corner
  EXPECT_NEAR(grown.top, r.top, 1);

  Undo();
  Undo();
  EXPECT_TRUE(A().objUndo.empty());
  FS_MATRIX na = Matrix(a), nb = Matrix(b);
  EXPECT_EQ(std::memcmp(&na, &ma, sizeof ma), 0);
  EXPECT_EQ(std::memcmp(&nb, &mb, sizeof mb), 0);
  const Added& now = A().added[0];
  for (auto [x, y] : {std::pair{now.fontSize, before.fontSize}, {now.width, before.width}, {now.dx, before.dx},
                      {now.dy, before.dy}, {now.lineSpacing, before.lineSpacing}})
    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);
}

TEST_F(Editing, SmallMovesAndResizesAreNotRecorded) {
  Open(L"edit-boxes.pdf");
  AddObj(1, Rect(100, 300, 80, 40), A().nextGroup++);
  PageChanged(1);
  A().objUndo.clear();
  FS_MATRIX m = Matrix(A().added[0].obj);
  Show(1);
  A().selAdded = 0;
  RECT r = SelRect();
  POINT in{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  Drag(in, in);
  POINT h{r.right + 2, r.bottom + 2};
  Drag(h, {r.right, h.y + 30});  // the width decides the scale: 1
  EXPECT_TRUE(A().objUndo.empty());
  FS_MATRIX now = Matrix(A().added[0].obj);
  EXPECT_EQ(std::memcmp(&now, &m, sizeof m), 0);
}

TEST_F(Editing, ResizeToTheFloorKeepsAPositiveScale) {
  Open(L"edit-boxes.pdf");
  AddObj(1, Rect(100, 300, 10, 10), A().nextGroup++);  // 10 px wide at zoom 1
  PageChanged(1);
  Show(1);
  A().objUndo.clear();
  A().selAdded = 0;
  RECT r = SelRect();
  ASSERT_LT(r.right - r.left, 20);
  POINT h{r.right + 2, r.bottom + 2};
  OnLDown(h);
  ASSERT_EQ(App::drag, DragMode::Resize);
  OnMove({r.left - 200, h.y});
  OnLUp({r.left - 200, h.y});
  ASSERT_EQ(A().objUndo.size(), 1u);
  FS_MATRIX m = Matrix(A().added[0].obj);
  EXPECT_GE(m.a, 0.05f - 1e-6f);
  EXPECT_NEAR(A().objUndo[0].m[0], 1 / m.a, 0.01);
  EXPECT_TRUE(std::isfinite(A().objUndo[0].m[0]));
  Undo();
  EXPECT_FLOAT_EQ(Matrix(A().added[0].obj).a, 1.0f);
}

// ---------------------------------------------------------------- covering and lifting

// What a saved document holds on one page: its text, its image objects, its look at one pixel per point.
struct PageHeld {
  std::wstring text;
  int images = 0;
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  size_t imageStreams = 0;  // image XObjects anywhere in the file
};

PageHeld Held(const std::vector<uint8_t>& bytes, int page) {
  PageHeld out;
  std::string raw(bytes.begin(), bytes.end());
  for (size_t at = raw.find("/Image"); at != std::string::npos; at = raw.find("/Image", at + 1))
    out.imageStreams += raw.compare(at, 8, "/ImageB") && raw.compare(at, 8, "/ImageC") && raw.compare(at, 8, "/ImageI");
  FPDF_DOCUMENT d = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr);
  if (!d) return out;
  FPDF_PAGE p = FPDF_LoadPage(d, page);
  if (p) {
    out.text = ExtractedText(p);
    for (int i = 0; i < FPDFPage_CountObjects(p); ++i)
      out.images += FPDFPageObj_GetType(FPDFPage_GetObject(p, i)) == FPDF_PAGEOBJ_IMAGE;
    out.w = (int)FPDF_GetPageWidthF(p);
    out.h = (int)FPDF_GetPageHeightF(p);
    out.px = PagePixels(p, out.w, out.h);
    FPDF_ClosePage(p);
  }
  FPDF_CloseDocument(d);
  return out;
}

// Delete, replace and move with the edit tool take the old content off the page: the saved file holds no text,
// no image of it, and draws the rest of the page as before; Undo brings it back. Content beside them that PDFium
// could not write again (an inline image) does not stand in the way.
TEST_F(Editing, DeleteReplaceAndMoveTakeTheOldContentOffThePage) {
  struct Case {
    const char* what;
    int page;
    std::function<void(int page)> act;
    std::vector<const wchar_t*> gone, kept;  // text that must be absent from / present in the saved page
    int images;                              // image objects on the page afterwards
    size_t imageStreams;                     // image XObjects in the saved file afterwards
    std::vector<std::array<float, 4>> areas;  // where the look may change
    bool refused;
  };
  auto tap = [](int page, double x, double y) {
    OnLDown(At(page, x, y));
    OnLUp(At(page, x, y));
  };
  auto replace = [](int page, double x, double y, const wchar_t* text) {
    ObjBox* box = ObjectAt(page, At(page, x, y), true);
    ASSERT_NE(box, nullptr);
    EditExistingText(page, ObjBox(*box));
    if (!App::te.on) return;
    SetWindowTextW(App::hText, text);
    EndTextEdit(true);
  };
  const Case cases[] = {
      {"delete a line of a paragraph", 0, [&](int p) { tap(p, 100, 629); DeleteSelected(); },
       {L"Secret line"}, {L"First kept line", L"Last kept line", L"Heading six", L"Page 1 of 2"}, 1, 1,
       {{72, 622, 200, 636}}, false},
      {"delete the photo", 0, [&](int p) { tap(p, 390, 468); DeleteSelected(); },
       {}, {L"Secret line", L"Heading six"}, 0, 0, {{320, 420, 464, 516}}, false},
      {"replace the heading", 0, [&](int p) { replace(p, 100, 708, L"Replaced"); },
       {L"Heading six"}, {L"Replaced", L"Secret line", L"Page 1 of 2"}, 1, 1, {{60, 680, 260, 735}}, false},
      {"move a line", 0, [&](int p) { Drag(At(p, 100, 629), At(p, 160, 629)); },
       {}, {L"Secret line", L"First kept line"}, 1, 1, {{72, 622, 260, 636}}, false},
      {"move the photo", 0, [&](int p) { Drag(At(p, 390, 468), At(p, 450, 468)); },
       {}, {L"Heading six"}, 1, 1, {{320, 420, 524, 516}}, false},
      {"delete beside an inline image", 1, [&](int p) { tap(p, 100, 629); DeleteSelected(); },
       {L"Secret line"}, {L"First kept line", L"Last kept line", L"Heading six"}, 1, 1, {{72, 622, 200, 636}}, false},
      {"replace beside an inline image", 1, [&](int p) { replace(p, 100, 708, L"Replaced"); },
       {L"Heading six"}, {L"Replaced", L"Secret line"}, 1, 1, {{60, 680, 260, 735}}, false},
      {"move a line beside an inline image", 1, [&](int p) { Drag(At(p, 100, 629), At(p, 160, 629)); },
       {}, {L"Secret line", L"Heading six"}, 1, 1, {{72, 622, 260, 636}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(L"edit-remove.pdf");
    Show(c.page);
    SetTool(Tool::Edit);
    PageHeld before = Held(SavedNow(), c.page);
    ASSERT_NE(before.text.find(L"Secret line"), std::wstring::npos);
    c.act(c.page);
    PageHeld after = Held(SavedNow(), c.page);
    FPDF_TEXTPAGE shown = A().pdf.Text(c.page);  // what Find and Copy read
    std::wstring found;
    if (shown) {
      int n = FPDFText_CountChars(shown);
      std::vector<unsigned short> buf(n + 1, 0);
      FPDFText_GetText(shown, 0, n, buf.data());
      found.assign(buf.begin(), buf.begin() + n);
    }
    for (const wchar_t* w : c.gone) {
      EXPECT_EQ(after.text.find(w), std::wstring::npos) << Utf8(w) << " saved";
      EXPECT_EQ(found.find(w), std::wstring::npos) << Utf8(w) << " found";
    }
    for (const wchar_t* w : c.kept) EXPECT_NE(after.text.find(w), std::wstring::npos) << Utf8(w);
    EXPECT_EQ(after.images, c.images);
    EXPECT_EQ(after.imageStreams, c.imageStreams);
    EXPECT_EQ(Differ(before, after, c.areas), 0);
    if (c.refused) {
      EXPECT_EQ(App::toast.rfind(L"ERROR: This part of the page cannot be removed or moved", 0), 0u)
          << Utf8(App::toast);
      EXPECT_TRUE(A().objUndo.empty());
      EXPECT_FALSE(App::te.on);
      EXPECT_EQ(after.text, before.text);
    } else {
      EXPECT_NE(Differ(before, after, {}), 0);  // something did change
      EXPECT_TRUE(A().hidden.empty());
      for (const Added& r : A().added) EXPECT_FALSE(r.isCover);
      // Undo puts the page back as it was, in one step.
      Undo();
      EXPECT_TRUE(A().objUndo.empty());
      PageHeld undone = Held(SavedNow(), c.page);
      EXPECT_EQ(undone.text, before.text);
      EXPECT_EQ(undone.images, before.images);
      EXPECT_EQ(Differ(before, undone, {}), 0);
    }
    App::te.on = false;
    App::toast.clear();
    ResetEditState();
  }
}

// The decoded content of a page of a saved file, its streams joined.
std::string ContentOf(const std::vector<uint8_t>& bytes, int page) {
  post::RawPdf raw;
  if (!raw.Load(bytes)) return "(unreadable)";
  std::vector<int> pages = raw.Pages();
  if (page >= (int)pages.size()) return "(no page)";
  return posttest::PageContent(raw, pages[page], "\n");
}

// Delete takes out only the operators that drew the line: colours keep their spaces (K-only black, a spot colour,
// CalGray), the other lines keep their word and character spacing, the inline image, shading and pattern beside
// them stay, soft hyphens shown without width go with their line, and text after a removed piece of its line
// keeps its place. The other pages keep their content byte for byte; Undo brings back the page's content exactly.
TEST_F(Editing, DeleteTakesOutOnlyTheOperatorsOfTheLine) {
  struct Case {
    const char* what;
    int page;
    double x, y;
    const wchar_t* gone;
    std::vector<const char*> has, lacks;  // in the page's content afterwards
    int objectsGone;
    std::array<float, 4> area;
  };
  const Case cases[] = {
      {"K-only text beside spot and CalGray colours", 0, 100, 664, L"Secret black line",
       {"0 0 0 1 k", "1 0 0 0 k", "0 1 0 0 k", "/Spot cs 1 scn", "/Gr cs 0.5 sc", "(Black text kept below)"},
       {"rg", "RG", "Secret"}, 1, {70, 655, 260, 676}},
      {"a line of a justified letter", 1, 100, 689, L"Justified line two",
       {"0.8 Tw 0.1 Tc", "1.3 Tw", "0.6 Tw (Justified line three stays)", "/Sh1 sh", "/P1 scn", "BI /W 2"},
       {"rg", "line two"}, 1, {70, 682, 260, 697}},
      {"a line with a soft hyphen", 2, 100, 703, L"Hyphen", {"(Soft) Tj 0 Tz (\\255) Tj"}, {"Hyphen", "ated"}, 3,
       {70, 695, 260, 712}},
      {"a raised note in the middle of a line", 2, 150, 641, L"raised note", {"( and the tail that stays) Tj"},
       {"raised"}, 1, {120, 633, 200, 651}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(L"edit-spaces.pdf");
    Show(c.page);
    SetTool(Tool::Edit);
    std::vector<uint8_t> was = SavedNow();
    PageHeld before = Held(was, c.page);
    int objects = Objects(c.page);
    OnLDown(At(c.page, c.x, c.y));
    OnLUp(At(c.page, c.x, c.y));
    DeleteSelected();
    EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);
    std::vector<uint8_t> now = SavedNow();
    PageHeld after = Held(now, c.page);
    std::string content = ContentOf(now, c.page);
    EXPECT_EQ(after.text.find(c.gone), std::wstring::npos) << Utf8(after.text);
    for (const char* w : c.has) EXPECT_NE(content.find(w), std::string::npos) << w << " in\n" << content;
    for (const char* w : c.lacks) EXPECT_EQ(content.find(w), std::string::npos) << w << " in\n" << content;
    EXPECT_EQ(Objects(c.page), objects - c.objectsGone);
    EXPECT_EQ(Differ(before, after, {c.area}), 0);
    EXPECT_NE(Differ(before, after, {}), 0);
    for (int other = 0; other < 3; ++other) {
      if (other == c.page) continue;
      EXPECT_EQ(ContentOf(now, other), ContentOf(was, other)) << other;
    }
    Undo();
    EXPECT_EQ(ContentOf(SavedNow(), c.page), ContentOf(was, c.page));
    App::toast.clear();
    ResetEditState();
  }
}

// How often `what` occurs in `text`.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The colour of the darkest pixel of a page's look in the area (l, b, r, t in points): the ink of the text there.
std::array<int, 3> InkIn(const PageHeld& look, std::array<float, 4> area) {
  std::array<int, 3> ink{255, 255, 255};
  int stride = (int)(look.px.size() / std::max(1, look.h)), best = 3 * 255 + 1;
  for (int y = std::max(0, look.h - (int)area[3]); y < std::min(look.h, look.h - (int)area[1]); ++y)
    for (int x = std::max(0, (int)area[0]); x < std::min(look.w, (int)area[2]); ++x) {
      const uint8_t* px = &look.px[(size_t)y * stride + x * 4];
      if (px[0] + px[1] + px[2] < best) {
        best = px[0] + px[1] + px[2];
        ink = {px[2], px[1], px[0]};
      }
    }
  return ink;
}

// Pixels of the area (l, b, r, t in points) of a page's look that have a hue (a channel 80 above another), or with
// `anyInk`, that are not white.
int HuedIn(const PageHeld& look, std::array<float, 4> area, bool anyInk = false) {
  int n = 0, stride = (int)(look.px.size() / std::max(1, look.h));
  for (int y = std::max(0, look.h - (int)area[3]); y < std::min(look.h, look.h - (int)area[1]); ++y)
    for (int x = std::max(0, (int)area[0]); x < std::min(look.w, (int)area[2]); ++x) {
      const uint8_t* px = &look.px[(size_t)y * stride + x * 4];
      int least = std::min({px[0], px[1], px[2]}), most = std::max({px[0], px[1], px[2]});
      n += anyInk ? least < 240 : most - least > 80;
    }
  return n;
}

// The value the page's resources give an ExtGState name (with its slash), empty for none.
std::string ExtGStateOf(const std::vector<uint8_t>& bytes, int page, const std::string& name) {
  post::RawPdf raw;
  if (!raw.Load(bytes) || page >= (int)raw.Pages().size()) return {};
  std::string res = Resolved(raw, InheritedValue(raw, raw.Pages()[page], "/Resources"));
  std::string states = Resolved(raw, post::GetKey(std::vector<uint8_t>(res.begin(), res.end()), "/ExtGState"));
  return post::GetKey(std::vector<uint8_t>(states.begin(), states.end()), name.c_str());
}

// Replace paints the new words as the line it replaces was painted: with its colour operators, in their own colour
// space (K-only black, a spot colour, DeviceGray, DeviceRGB), under the ExtGStates it was drawn under (half opacity,
// overprint), whose resources stay on the page, and stroked as it was (filled and stroked, stroked only), with the
// line's width on the page; and so do editing them again and moving them. The page's content sets the words with
// those operators, no RGB colour comes in, the words are drawn in the line's ink and hue, and the rest of the page is
// drawn as before. Undo takes back each step, the last one to the page's content as it was.
TEST_F(Editing, ReplacedTextKeepsTheColourOperatorsOfTheLine) {
  const struct {
    const char* what;
    const char* colours;  // the state, as the page's content sets it for the new words
    bool rgb;             // the line itself is in DeviceRGB
    const char* painting = "f";       // of the path of the new words' outlines
    const char* extGState = nullptr;  // the ExtGState the words are painted under
    float bareFrom = 0;               // where not 0: the words show nothing right of this
    int page = -1;                    // the page of the fixture, where not the case's place
  } cases[] = {
      {"K-only black", "0 0 0 1 k 0 0 0 1 K", false},
      {"a spot colour", "/Spot cs 1 scn /Spot CS 1 SCN", false},
      {"grey", "0.3 g 0 G", false},
      {"RGB", "0.2 0.4 0.6 rg 0 G", true},
      {"half opacity", "/Half gs 0 0 1 rg 0 G", true, "f", "/Half"},
      {"overprint", "/Over gs 0 0 0 1 k 0 G", false, "f", "/Over"},
      {"filled and stroked at twice the size", "1 j 0 0 0 1 k 1 0 0 0 K 0.8 w", false, "B"},
      {"stroked only", "0 g 0 1 1 0 K 0.8 w", false, "S"},
      {"a soft mask", "/Fade gs", false, "f", "/Fade", 125},
      {"black, a watermark's opacity left in force", "0 g 0 G", false, "f", nullptr, 0, 10},
      {"stroked only at its opacity, a watermark's left in force", "/Line gs 0 g 0 1 0 0 K 0.8 w", false, "S", "/Line",
       0, 11},
  };
  for (int at = 0; at < (int)std::size(cases); ++at) {
    const auto& c = cases[at];
    int page = c.page >= 0 ? c.page : at;
    SCOPED_TRACE(c.what);
    Open(L"edit-colours.pdf");
    Show(page);
    SetTool(Tool::Edit);
    std::vector<uint8_t> was = SavedNow();
    PageHeld before = Held(was, page);
    const std::array<float, 4> line{70, 695, 200, 715};
    std::array<int, 3> ink = InkIn(before, line);
    int hued = HuedIn(before, line);
    std::string extGState = c.extGState ? ExtGStateOf(was, page, c.extGState) : std::string();
    std::string original = ContentOf(was, page);
    int already = Count(original, c.colours);
    // Each step leaves the new words set in the line's colours: typed over the line, typed again, moved.
    auto check = [&](const char* step, const wchar_t* words, std::array<float, 4> at) {
      SCOPED_TRACE(step);
      EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);
      std::vector<uint8_t> now = SavedNow();
      std::string content = ContentOf(now, page);
      PageHeld after = Held(now, page);
      // The path of the glyphs and the invisible text that makes them searchable; a gs that served only the line
      // went with it.
      EXPECT_GE(Count(content, c.colours), (c.extGState ? 0 : already) + 2) << content;
      if (!c.rgb) {
        EXPECT_EQ(content.find("rg"), std::string::npos) << content;
      }
      EXPECT_EQ(content.find("RG"), std::string::npos) << content;
      std::regex painted(std::string("[0-9] (l|c) h ") + c.painting + " Q");
      EXPECT_TRUE(std::regex_search(std::regex_replace(content, std::regex("\\s+"), " "), painted)) << content;
      if (c.extGState) {
        EXPECT_FALSE(extGState.empty());
        EXPECT_EQ(ExtGStateOf(now, page, c.extGState), extGState);
      }
      EXPECT_NE(after.text.find(words), std::wstring::npos) << Utf8(after.text);
      EXPECT_EQ(after.text.find(L"Line to replace"), std::wstring::npos);
      std::array<int, 3> drawn = InkIn(after, at);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(drawn[k], ink[k], 24) << k;
      EXPECT_GE(HuedIn(after, at) * 2, hued);
      if (c.bareFrom) {
        EXPECT_EQ(HuedIn(before, {c.bareFrom, line[1], line[2], line[3]}, true), 0);
        EXPECT_EQ(HuedIn(after, {c.bareFrom, at[1], at[2], at[3]}, true), 0);
      }
      EXPECT_EQ(Differ(before, after, {line, at}), 0);
    };
    ObjBox* box = ObjectAt(page, At(page, 100, 705), true);
    ASSERT_NE(box, nullptr);
    EditExistingText(page, ObjBox(*box));
    ASSERT_TRUE(App::te.on);
    SetWindowTextW(App::hText, L"New words");
    EndTextEdit(true);
    check("replaced", L"New words", line);
    ASSERT_GE(A().selAdded, 0);
    EditAddedText(A().selAdded);
    ASSERT_TRUE(App::te.on);
    SetWindowTextW(App::hText, L"Other words");
    EndTextEdit(true);
    check("typed again", L"Other words", line);
    ASSERT_GE(A().selAdded, 0);
    App::dragStart = At(page, 100, 705);
    FinishTransform(DragMode::Move, At(page, 100, 645));
    check("moved", L"Other words", {70, 635, 200, 655});
    for (const char* step : {"moved", "typed again"}) {
      Undo();
      EXPECT_NE(Held(SavedNow(), page).text.find(L"words"), std::wstring::npos) << "undo of " << step;
    }
    Undo();
    EXPECT_EQ(ContentOf(SavedNow(), page), original);
    // The words replaced and saved, the file opened again the next day, and the block typed over once more.
    box = ObjectAt(page, At(page, 100, 705), true);
    ASSERT_NE(box, nullptr);
    EditExistingText(page, ObjBox(*box));
    ASSERT_TRUE(App::te.on);
    SetWindowTextW(App::hText, L"New words");
    EndTextEdit(true);
    Reopen(SavedNow(), page);
    box = ObjectAt(page, At(page, 100, 705), true);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->type, kDrawnBox);
    EditExistingText(page, ObjBox(*box));
    ASSERT_TRUE(App::te.on);
    SetWindowTextW(App::hText, L"Later words");
    EndTextEdit(true);
    check("typed again the next day", L"Later words", line);
    App::te.on = false;
    App::toast.clear();
    ResetEditState();
  }
}

// Text taken as a clip of what follows (a bar painted through the glyphs) cannot be taken off the page without
// letting the bar through: the replace is refused, with the reason, before anything is typed; the page stays.
TEST_F(Editing, TextThatClipsIsNotReplaced) {
  const int page = 9;
  Open(L"edit-colours.pdf");
  Show(page);
  SetTool(Tool::Edit);
  std::string original = ContentOf(SavedNow(), page);
  ObjBox* box = ObjectAt(page, At(page, 100, 705), true);
  ASSERT_NE(box, nullptr);
  EditExistingText(page, ObjBox(*box));
  EXPECT_FALSE(App::te.on);
  EXPECT_EQ(App::toast, std::wstring(L"ERROR: ") + KeepsLookRefusal());
  EXPECT_EQ(ContentOf(SavedNow(), page), original);
  App::te.on = false;
  App::toast.clear();
}

// A photo moved twice, then one Undo: the first move stays; the second Undo puts it back where it stood.
TEST_F(Editing, UndoTakesBackMovesOfExistingContentNewestFirst) {
  Open(L"edit-remove.pdf");
  Show(0);
  SetTool(Tool::Edit);
  auto photoLeft = [] {
    FPDF_PAGE p = g_tab->pdf.Page(0);
    for (int i = 0; i < FPDFPage_CountObjects(p); ++i) {
      FPDF_PAGEOBJECT o = FPDFPage_GetObject(p, i);
      if (FPDFPageObj_GetType(o) != FPDF_PAGEOBJ_IMAGE) continue;
      float l, b, r, t;
      FPDFPageObj_GetBounds(o, &l, &b, &r, &t);
      return l;
    }
    return -1.0f;
  };
  int n = Objects(0);
  Drag(At(0, 390, 468), At(0, 450, 468));
  EXPECT_NEAR(photoLeft(), 380, 1);
  Drag(At(0, 450, 468), At(0, 450, 408));
  EXPECT_NEAR(photoLeft(), 380, 1);
  EXPECT_EQ(Objects(0), n);  // moved in place: no copy, no cover
  Undo();
  EXPECT_NEAR(photoLeft(), 380, 1);
  Undo();
  EXPECT_NEAR(photoLeft(), 320, 1);
  EXPECT_TRUE(A().added.empty());
  EXPECT_EQ(ObjectAt(0, At(0, 390, 468), false)->type, 3);  // page content again
  EXPECT_EQ(Objects(0), n);
}

// Pixels that are not white.
int Inked(const PageHeld& a) {
  int n = 0;
  for (size_t i = 0; i + 3 < a.px.size(); i += 4) n += a.px[i] < 240 || a.px[i + 1] < 240 || a.px[i + 2] < 240;
  return n;
}

// Pixels of the area (l, b, r, t in points) of `a` and those `dx` points to the right in `b` that have no like
// within a pixel of them in the other: what rounding moves by a pixel does not count.
int DifferShifted(const PageHeld& a, const PageHeld& b, const std::array<float, 4>& area, int dx) {
  if (a.px.size() != b.px.size() || a.w != b.w || a.h != b.h) return -1;
  int stride = (int)(a.px.size() / std::max(1, a.h));
  auto like = [&](const PageHeld& p, int x, int y, const PageHeld& o, int ox, int oy) {
    for (int j = std::max(0, oy - 1); j <= std::min(o.h - 1, oy + 1); ++j)
      for (int i = std::max(0, ox - 1); i <= std::min(o.w - 1, ox + 1); ++i) {
        const uint8_t *at = &p.px[y * stride + x * 4], *there = &o.px[j * stride + i * 4];
        if (std::abs(at[0] - there[0]) <= 40 && std::abs(at[1] - there[1]) <= 40 && std::abs(at[2] - there[2]) <= 40)
          return true;
      }
    return false;
  };
  int n = 0;
  for (int y = std::max(0, a.h - (int)area[3]); y < std::min(a.h, a.h - (int)area[1]); ++y)
    for (int x = std::max(0, (int)area[0]); x < std::min(a.w - dx, (int)area[2]); ++x)
      n += !like(a, x, y, b, x + dx, y) || !like(b, x + dx, y, a, x, y);
  return n;
}

// The edit tool's box of a picture or line cropped by a clip is the part that shows: a click beside the crop, on
// the hidden part of the object, picks nothing.
TEST_F(Editing, ACroppedObjectIsPickedByItsVisiblePart) {
  struct Case {
    const char* what;
    int page;
    POINT in, beside;  // page points
    std::array<float, 4> clip;  // the box lies within it and reaches its right edge
  } cases[] = {
      {"a picture cropped to 200 x 150", 0, {200, 575}, {75, 575}, {100, 500, 300, 650}},
      {"a line cut by a clip", 1, {100, 612}, {220, 612}, {72, 600, 162, 624}},
  };
  Open(L"edit-clip.pdf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Show(c.page);
    ObjBox* hit = ObjectAt(c.page, At(c.page, c.in.x, c.in.y), false);
    ASSERT_NE(hit, nullptr);
    EXPECT_GE(hit->l, c.clip[0] - 0.5);
    EXPECT_GE(hit->b, c.clip[1] - 0.5);
    EXPECT_NEAR(hit->r, c.clip[2], 0.5);
    EXPECT_LE(hit->t, c.clip[3] + 0.5);
    EXPECT_EQ(ObjectAt(c.page, At(c.page, c.beside.x, c.beside.y), false), nullptr);
  }
}

// A picture or line drawn inside a clip of its own, dragged with the edit tool, takes its crop along: the same
// part of it shows at its new place, and nothing of it stays. A crop shared with a caption cannot go with it and
// would cut the picture there: the move is refused, the page unchanged. A clip around the whole page cuts nothing
// at either place and stays.
TEST_F(Editing, AMoveTakesTheObjectsOwnCropAlong) {
  struct Case {
    const char* what;
    int page;
    POINT from;                 // page points
    std::array<float, 4> area;  // the visible part before the move
    bool refused;
  } cases[] = {
      {"a picture cropped by a clip of its own", 0, {200, 575}, {100, 500, 300, 650}, false},
      {"a line cut by a clip of its own", 1, {100, 612}, {72, 600, 162, 624}, false},
      {"a picture whose crop a caption shares", 2, {200, 600}, {100, 500, 300, 650}, true},
      {"a picture under a clip around the whole page", 3, {150, 540}, {100, 500, 244, 596}, false},
  };
  const int dx = 230;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(L"edit-clip.pdf");
    Show(c.page);
    SetTool(Tool::Edit);
    PageHeld before = Held(SavedNow(), c.page);
    Drag(At(c.page, c.from.x, c.from.y), At(c.page, c.from.x + dx, c.from.y));
    PageHeld after = Held(SavedNow(), c.page);
    if (c.refused) {
      EXPECT_EQ(App::toast.rfind(L"ERROR: This part of the page cannot be removed or moved", 0), 0u)
          << Utf8(App::toast);
      EXPECT_EQ(Differ(before, after, {}), 0);
      // The picture is page content again, with nothing to undo.
      EXPECT_TRUE(A().added.empty());
      EXPECT_TRUE(A().objUndo.empty());
      EXPECT_TRUE(A().docUndo.empty());
    } else {
      EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);
      // The matrix written rounds: an edge may land one pixel further, never a sliver more or less.
      int edge = (int)std::max(c.area[2] - c.area[0], c.area[3] - c.area[1]) + 4;
      std::array<float, 4> to = {c.area[0] + dx, c.area[1], c.area[2] + dx, c.area[3]};
      EXPECT_EQ(DifferShifted(before, after, {c.area[0] - 2, c.area[1] - 2, c.area[2] + 2, c.area[3] + 2}, dx), 0);
      EXPECT_NEAR(Inked(after), Inked(before), edge);
      EXPECT_EQ(Differ(before, after, {c.area, to}), 0);
      Undo();
      EXPECT_EQ(Differ(before, Held(SavedNow(), c.page), {}), 0);
    }
    App::toast.clear();
    ResetEditState();
  }
}

// ---------------------------------------------------------------- what is not drawn

const wchar_t kUndrawnHint[] =
    L"The text here is not drawn on the page: it is a hidden text layer, such as the recognised text of a scan, so "
    L"there is nothing here to select";
const wchar_t kUnseenRefusal[] = L"ERROR: What is here is not drawn on the page, or other content covers all of it";

// The leftmost and lowest corner of the characters of a page as Find and Copy read them: where its text layer is.
std::array<double, 2> TextCorner(int page) {
  std::array<double, 2> corner{1e9, 1e9};
  FPDF_TEXTPAGE text = g_tab->pdf.Text(page);
  for (int i = 0, n = text ? FPDFText_CountChars(text) : 0; i < n; ++i) {
    double l, r, b, t;
    if (!FPDFText_GetCharBox(text, i, &l, &r, &b, &t) || r <= l) continue;
    corner = {std::min(corner[0], l), std::min(corner[1], b)};
  }
  return corner;
}

// The edit tool offers what is drawn. Text that is not drawn (invisible, wholly transparent, a clip only, clipped
// away) forms no box of its own: a click on the recognised words of a scan picks the scan drawn there, and where
// nothing drawn lies under the pointer the status says why.
TEST_F(Editing, TheEditToolOffersOnlyWhatIsDrawn) {
  struct Case {
    const char* what;
    int page;
    double x, y;   // a click there, page points
    int picked;    // type of the box the click selects, 0 for none
    bool hint;     // the status says the text there is not drawn
    size_t boxes;  // boxes of the page
  } cases[] = {
      {"recognised words over a scan pick the scan", 0, 100, 708, 3, false, 2},
      {"an invisible line alone picks nothing", 1, 100, 706, 0, true, 1},
      {"wholly transparent text picks nothing", 2, 100, 706, 0, true, 0},
      {"text drawn only as a clip picks nothing", 2, 100, 606, 0, true, 0},
      {"text its clip cuts away picks nothing", 2, 100, 506, 0, true, 0},
      {"beside any text nothing is said", 2, 400, 300, 0, false, 0},
      {"a drawn line with an invisible copy on it", 3, 100, 706, 1, false, 1},
      {"a line covered by a rectangle is drawn", 4, 100, 706, 1, false, 1},
  };
  Open(L"edit-unseen.pdf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Show(c.page);
    SetTool(Tool::Edit);
    App::toast.clear();
    OnLDown(At(c.page, c.x, c.y));
    OnLUp(At(c.page, c.x, c.y));
    EXPECT_EQ(A().boxSel, c.picked != 0);
    if (c.picked) {
      EXPECT_EQ(A().selBox.type, c.picked);
    }
    EXPECT_EQ(App::toast, c.hint ? kUndrawnHint : L"") << Utf8(App::toast);
    const std::vector<ObjBox>& boxes = PageObjects(c.page);
    EXPECT_EQ(boxes.size(), c.boxes);
    for (const ObjBox& b : boxes) EXPECT_TRUE(IsDrawn(b.obj));
  }
  // The box of a line with an invisible copy on it is the drawn line's.
  const ObjBox& line = PageObjects(3)[0];
  ASSERT_EQ(line.objs.size(), 1u);
  EXPECT_TRUE(IsDrawn(line.obj));
}

// A move or removal with the edit tool is made only when the page then looks otherwise. A scan dragged by its
// recognised words moves as a picture, its text layer stays; a drawn line takes its invisible copy along; what
// is not drawn cannot be taken; a line that other content covers, or white words on white, are refused with the
// reason, and the document, its undo steps and its changed state stay as they were.
TEST_F(Editing, AMoveOrRemovalThatChangesNothingSeenIsNotMade) {
  auto tap = [](int page, double x, double y) {
    OnLDown(At(page, x, y));
    OnLUp(At(page, x, y));
  };
  struct Case {
    const char* what;
    int page;
    std::function<void(int page)> act;
    const wchar_t* toast;  // at its start
    bool changed;
    std::array<double, 2> textMoved;  // by how far the text layer moved
  } cases[] = {
      {"drag a scan by its recognised heading", 0, [&](int p) { Drag(At(p, 100, 708), At(p, 100, 608)); }, L"",
       true, {0, 0}},
      {"delete a scan picked by its recognised heading", 0, [&](int p) { tap(p, 100, 708); DeleteSelected(); }, L"",
       true, {0, 0}},
      {"drag a line with its invisible copy", 3, [&](int p) { Drag(At(p, 100, 706), At(p, 160, 706)); }, L"",
       true, {60, 0}},
      {"drag an invisible line", 1, [&](int p) { Drag(At(p, 100, 706), At(p, 100, 606)); }, kUndrawnHint, false,
       {0, 0}},
      {"delete on an invisible line", 1, [&](int p) { tap(p, 100, 706); DeleteSelected(); }, kUndrawnHint, false,
       {0, 0}},
      {"delete a covered line", 4, [&](int p) { tap(p, 100, 706); DeleteSelected(); }, kUnseenRefusal, false,
       {0, 0}},
      {"move a covered line under its cover", 4, [&](int p) { Drag(At(p, 100, 706), At(p, 140, 706)); },
       kUnseenRefusal, false, {0, 0}},
      {"replace a covered line", 4, [&](int p) { EditExistingText(p, ObjBox(PageObjects(p)[0])); }, kUnseenRefusal, false,
       {0, 0}},
      {"delete white words on white", 5, [&](int p) { tap(p, 100, 706); DeleteSelected(); }, kUnseenRefusal, false,
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(L"edit-unseen.pdf");
    Show(c.page);
    SetTool(Tool::Edit);
    PageHeld before = Held(SavedNow(), c.page);
    std::array<double, 2> was = TextCorner(c.page);
    c.act(c.page);
    EXPECT_EQ(App::toast.rfind(c.toast, 0), 0u) << Utf8(App::toast);
    EXPECT_FALSE(App::te.on);
    PageHeld after = Held(SavedNow(), c.page);
    std::array<double, 2> now = TextCorner(c.page);
    EXPECT_EQ(after.text, before.text);
    EXPECT_NEAR(now[0] - was[0], c.textMoved[0], 0.5);
    EXPECT_NEAR(now[1] - was[1], c.textMoved[1], 0.5);
    EXPECT_TRUE(A().added.empty());
    EXPECT_TRUE(A().objUndo.empty());
    if (c.changed) {
      EXPECT_NE(Differ(before, after, {}), 0);
      EXPECT_EQ(A().docUndo.size(), 1u);
      Undo();
      EXPECT_EQ(Differ(before, Held(SavedNow(), c.page), {}), 0);
    } else {
      EXPECT_EQ(Differ(before, after, {}), 0);
      EXPECT_TRUE(A().docUndo.empty());
      EXPECT_FALSE(A().dirty);
    }
    App::te.on = false;
    App::toast.clear();
    ResetEditState();
  }
}

// Redaction takes the recognised words under its mark out of the file with the scan they lie on.
TEST_F(Editing, RedactionRemovesInvisibleTextUnderItsMark) {
  Open(L"edit-unseen.pdf");
  ASSERT_NE(Held(SavedNow(), 0).text.find(L"THE SIEGE"), std::wstring::npos);
  A().redactMarks = {{0, 60, 690, 400, 730}};
  ApplyRedactions();
  std::wstring left = Held(SavedNow(), 0).text;
  EXPECT_EQ(left.find(L"SIEGE"), std::wstring::npos) << Utf8(left);
  EXPECT_EQ(left.find(L"Recognised"), std::wstring::npos) << Utf8(left);
  App::tool = Tool::Select;
}

TEST_F(Editing, LiftByDraggingMovesTheBoxItselfInOneStep) {
  Open(L"edit-lift.pdf");
  SetTool(Tool::Edit);
  int n = Objects(0);
  POINT p = At(0, 100, 408);
  OnLDown(p);
  EXPECT_EQ(App::drag, DragMode::Lift);
  std::vector<FPDF_PAGEOBJECT> objs = A().selBox.objs;
  float boxLeft = A().selBox.l;
  OnMove({p.x + 2, p.y});  // below 4 dp: nothing yet
  EXPECT_TRUE(A().added.empty());
  OnMove({p.x + 40, p.y});
  EXPECT_EQ(App::drag, DragMode::Move);
  ASSERT_EQ(A().added.size(), objs.size());
  EXPECT_EQ(A().added[0].obj, objs[0]);  // the page's own object, no copy
  EXPECT_EQ(Objects(0), n);
  OnLUp({p.x + 40, p.y});
  EXPECT_EQ(App::liftSeq, 0);
  // The move is one step of the document: its content moved the line, nothing else.
  EXPECT_TRUE(A().objUndo.empty());
  EXPECT_EQ(A().docUndo.size(), 1u);
  EXPECT_TRUE(A().added.empty());
  ObjBox* moved = ObjectAt(0, {p.x + 40, p.y}, true);
  ASSERT_NE(moved, nullptr);
  EXPECT_NEAR(moved->l, boxLeft + 40, 0.01);
  EXPECT_EQ(Objects(0), n);
  EXPECT_TRUE(g_liftBox.empty());
  Undo();
  EXPECT_TRUE(A().added.empty());
  EXPECT_TRUE(A().docUndo.empty());
  EXPECT_EQ(Objects(0), n);
  ObjBox* back = ObjectAt(0, p, true);
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(back->l, boxLeft, 0.01);
}

TEST_F(Editing, LiftedBoxesBelongToTheirOwnTab) {
  Open(L"edit-lift.pdf");
  SetTool(Tool::Edit);
  A().selBox = PageObjects(0)[0];
  A().boxPage = 0;
  ASSERT_GE(LiftBox(0, A().selBox), 0);
  App* first = g_tab;
  FPDF_PAGEOBJECT firstObj = A().added.back().obj;
  // A second tab lifts too, then reloads its document.
  BeginNewTab();
  Open(L"edit-lift.pdf");
  SetTool(Tool::Edit);
  ASSERT_GE(LiftBox(0, PageObjects(0)[1]), 0);
  ASSERT_EQ(A().added.size(), 1u);
  std::vector<uint8_t> bytes = A().pdf.bytes;
  ASSERT_TRUE(ReloadDoc(std::move(bytes)));
  EXPECT_TRUE(A().added.empty());
  // Switching tabs keeps the first tab's lifted group; deleting it takes it off its page.
  SwitchTab(0);
  ASSERT_EQ(g_tab, first);
  ASSERT_EQ(A().added.size(), 1u);
  EXPECT_EQ(A().added[0].obj, firstObj);
  int n = Objects(0);
  A().selAdded = 0;
  App::tool = Tool::Select;
  DeleteSelected();
  EXPECT_EQ(Objects(0), n - 1);
  EXPECT_TRUE(g_liftBox.empty());
  ResetEditState();
}

TEST_F(Editing, LiftOnARotatedPageMovesTheObjectItself) {
  Open(L"edit-rotated.pdf");
  ASSERT_FALSE(PageObjects(0).empty());
  ObjBox box = PageObjects(0)[0];
  int index = LiftBox(0, box);
  ASSERT_GE(index, 0);
  EXPECT_EQ(A().added[index].obj, box.obj);
  EXPECT_TRUE(g_liftBox.empty());
  float l, b, r, t;
  ObjBounds(A().added[index].obj, &l, &b, &r, &t);
  EXPECT_NEAR(l, box.l, 0.5);
  EXPECT_NEAR(t, box.t, 0.5);
}

TEST_F(Editing, RasterCopyLimits) {
  Open(L"edit-lift.pdf");
  COLORREF c = RGB(1, 2, 3);
  ObjBox outside{nullptr, 1, 100, 100, 120, 120, {}};
  EXPECT_EQ(RasterCopy(-1, outside, &c), nullptr);
  EXPECT_EQ(RasterCopy(5, outside, &c), nullptr);
  EXPECT_EQ(c, RGB(1, 2, 3));
  // A huge box is rendered at a lowered scale within 24,000,000 pixels.
  ObjBox page{nullptr, 1, 0, 0, 612, 792, {}};
  FPDF_PAGEOBJECT img = RasterCopy(0, page, &c);
  ASSERT_NE(img, nullptr);
  unsigned w = 0, h = 0;
  FPDFImageObj_GetImagePixelSize(img, &w, &h);
  EXPECT_LE((unsigned long long)w * h, 24050000ull);  // within rounding to whole pixels
  EXPECT_GT((unsigned long long)w * h, 20000000ull);
  FPDFPageObj_Destroy(img);
}

}  // namespace
