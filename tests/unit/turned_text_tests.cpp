// Replacing page text that runs sideways: the new words run as the old line ran, as tall as it and where it was, on
// pages with and without /Rotate; they stay so when typed again, moved and resized in a later session. Lines drawn
// mirrored or slanted are refused before the editor opens.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <fpdf_text.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/post.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/content_boxes.h"
#include "editing/drawn_blocks.h"
#include "editing/editing.h"
#include "editing/existing_text.h"
#include "editing/text_editor.h"
#include "shell/main_window.h"
#include "shell/view.h"
#include "tests/unit/edit_tool_support.h"
#include "tests/unit/post_fixtures.h"
#include "tests/unit/test_support.h"
#include "ui/theme.h"

namespace {

std::string ContentOf(const std::vector<uint8_t>& bytes, int page) {
  post::RawPdf raw;
  if (!raw.Load(bytes)) return "(unreadable)";
  std::vector<int> pages = raw.Pages();
  if (page >= (int)pages.size()) return "(no page)";
  return posttest::PageContent(raw, pages[page], "\n");
}

// Words as a reader extracts them from a page: which way their characters run (quarter turns counter-clockwise in
// page space, -1 when they differ or run off a right angle), their font size on the page, and the box of their
// characters (page points).
struct Words {
  bool found = false;
  int turns = -1;
  double size = 0;
  double l = 1e9, b = 1e9, r = -1e9, t = -1e9;
};

Words Extracted(const std::vector<uint8_t>& bytes, int page, const std::wstring& words) {
  Words run;
  FPDF_DOCUMENT d = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr);
  FPDF_PAGE p = d ? FPDF_LoadPage(d, page) : nullptr;
  FPDF_TEXTPAGE tp = p ? FPDFText_LoadPage(p) : nullptr;
  if (tp) {
    int n = FPDFText_CountChars(tp);
    std::wstring text;
    for (int i = 0; i < n; ++i) text += (wchar_t)FPDFText_GetUnicode(tp, i);
    size_t at = text.find(words);
    run.found = at != std::wstring::npos && text.find(words, at + 1) == std::wstring::npos;
    for (size_t i = at; run.found && i < at + words.size(); ++i) {
      if (text[i] == L' ') continue;
      FS_MATRIX m{};
      double l, r, b, t;
      if (!FPDFText_GetMatrix(tp, (int)i, &m) || !FPDFText_GetCharBox(tp, (int)i, &l, &r, &b, &t)) continue;
      double angle = std::atan2(m.b, m.a) / (3.14159265358979 / 2);
      int turns = (int)((std::lround(angle) % 4 + 4) % 4);
      if (std::fabs(angle - std::lround(angle)) > 0.01 || (i > at && turns != run.turns)) turns = -1;
      if (i == at || run.turns != -1) run.turns = turns;
      run.size = FPDFText_GetFontSize(tp, (int)i) * std::hypot(m.c, m.d);
      run.l = std::min(run.l, l), run.r = std::max(run.r, r), run.b = std::min(run.b, b), run.t = std::max(run.t, t);
    }
    FPDFText_ClosePage(tp);
  }
  if (p) FPDF_ClosePage(p);
  if (d) FPDF_CloseDocument(d);
  return run;
}

// A box as text turned by `turns` quarter turns sees it: l is where its lines start, t the top of its first line.
Words AsRunning(Words run, int turns) {
  double xs[4] = {run.l, run.r, run.l, run.r}, ys[4] = {run.b, run.b, run.t, run.t};
  double m[4];
  TurnMatrix(-turns, m);
  Words out = run;
  out.l = out.b = 1e9, out.r = out.t = -1e9;
  for (int i = 0; i < 4; ++i) {
    double x = m[0] * xs[i] + m[2] * ys[i], y = m[1] * xs[i] + m[3] * ys[i];
    out.l = std::min(out.l, x), out.r = std::max(out.r, x), out.b = std::min(out.b, y), out.t = std::max(out.t, y);
  }
  return out;
}

class TurnedText : public EditToolTest {
 protected:
  void SetUp() override {
    EditToolTest::SetUp();
    TypeInSarabun();
  }
  // The file opened (again) at one view pixel per point, the page in view, the edit tool on.
  static void Load(const std::wstring& path, int page) {
    Open(path, page);
    SetTool(Tool::Edit);
    App::toast.clear();
  }
  static void Reopen(const std::vector<uint8_t>& bytes, int page) {
    EditToolTest::Reopen(bytes, page);
    SetTool(Tool::Edit);
    App::toast.clear();
  }
  // The line of existing text whose words begin so.
  static const ObjBox* LineOf(int page, const std::wstring& start) {
    for (const ObjBox& b : PageObjects(page))
      if (b.type == 1 && BoxText(page, b).rfind(start, 0) == 0) return &b;
    return nullptr;
  }
  static POINT Centre(int page, const ObjBox& b) { return PageToDev(page, (b.l + b.r) / 2, (b.b + b.t) / 2); }
  static void Type(const wchar_t* words) {
    SetWindowTextW(App::hText, words);
    EndTextEdit(true);
  }
  // The editor lies on the box: its top-left corner within the box's view rectangle grown by `slack` pixels.
  static void ExpectEditorOn(int page, const ObjBox& box, int slack) {
    RECT on = DevRect(page, box.l, box.b, box.r, box.t), editor{};
    GetWindowRect(App::hText, &editor);
    MapWindowPoints(nullptr, GetParent(App::hText), (POINT*)&editor, 2);
    EXPECT_GE(editor.left, on.left - slack);
    EXPECT_LE(editor.left, on.right + slack);
    EXPECT_GE(editor.top, on.top - slack);
    EXPECT_LE(editor.top, on.bottom + slack);
  }
};

}  // namespace

// A paragraph turned by each quarter turn, on pages with each /Rotate, typed over with the Edit tool: the new words
// run as the old lines ran, as tall as they were, starting where they started. The editor opens on the lines. Saved
// and opened the next day, the words are one box that opens in the editor in their direction and size, and are typed
// again, moved and resized keeping it.
TEST_F(TurnedText, NewWordsRunAsTheLineTheyReplace) {
  const std::wstring fixture = FixturePath(L"edit-turned.pdf");
  for (int rotate = 0; rotate < 4; ++rotate)
    for (int turns = 0; turns < 4; ++turns) {
      const int page = rotate * 4 + turns;
      SCOPED_TRACE(testing::Message() << "/Rotate " << rotate * 90 << ", text turned " << turns * 90);
      Load(fixture, page);
      std::vector<uint8_t> original = SavedNow();
      Words old = Extracted(original, page, L"Sideways words here");
      ASSERT_TRUE(old.found);
      ASSERT_EQ(old.turns, turns);
      ASSERT_EQ(Extracted(original, page, L"and yet a second line").turns, turns);
      Words oldLine = AsRunning(old, turns);

      const ObjBox* line = LineOf(page, L"Sideways");
      ASSERT_NE(line, nullptr);
      ObjBox clicked = *line;
      EditExistingText(page, clicked);
      ASSERT_TRUE(App::te.on) << Utf8(App::toast);
      EXPECT_EQ(g_teTurns, turns);
      EXPECT_NEAR(App::fontSize, 14, 2.5);
      ExpectEditorOn(page, App::te.box, 12);
      Type(L"Fresh words");
      EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);

      std::vector<uint8_t> replaced = SavedNow();
      Words fresh = Extracted(replaced, page, L"Fresh words");
      ASSERT_TRUE(fresh.found);
      EXPECT_EQ(fresh.turns, turns);
      EXPECT_NEAR(fresh.size, 14, 2.5);
      Words running = AsRunning(fresh, turns);
      EXPECT_NEAR(running.l, oldLine.l, 3);
      EXPECT_NEAR(running.t, oldLine.t, 4);
      EXPECT_NEAR(running.t - running.b, oldLine.t - oldLine.b, 0.3 * (oldLine.t - oldLine.b));
      EXPECT_FALSE(Extracted(replaced, page, L"Sideways").found);
      EXPECT_FALSE(Extracted(replaced, page, L"second line").found);
      EXPECT_TRUE(Extracted(replaced, page, L"Kept line").found);

      // The next day: one box, opened in its direction and size on the words, typed again where it stood.
      Reopen(replaced, page);
      std::vector<ObjBox> blocks = Drawn(page);
      ASSERT_EQ(blocks.size(), 1u);
      EXPECT_EQ(blocks[0].objs.size(), 2u);
      Added typed;
      ASSERT_TRUE(TypedTextOf(blocks[0], typed));
      EXPECT_EQ(typed.text, L"Fresh words");
      double size = typed.fontSize;
      EXPECT_NEAR(size, fresh.size, 0.05);
      App::fontSize = 30;
      Tap(Centre(page, blocks[0]));
      OnDblClick(Centre(page, blocks[0]));
      OnLUp(Centre(page, blocks[0]));
      ASSERT_TRUE(App::te.on);
      EXPECT_EQ(g_teTurns, turns);
      EXPECT_NEAR(App::fontSize, size, 0.05);
      ExpectEditorOn(page, blocks[0], 12);
      Type(L"Again words");
      EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);
      Words again = Extracted(SavedNow(), page, L"Again words");
      ASSERT_TRUE(again.found);
      EXPECT_EQ(again.turns, turns);
      EXPECT_NEAR(again.size, size, 0.05);
      EXPECT_NEAR(AsRunning(again, turns).l, running.l, 1);
      EXPECT_NEAR(AsRunning(again, turns).t, running.t, 1);
      EXPECT_FALSE(Extracted(SavedNow(), page, L"Fresh words").found);

      // Moved, then made twice as large: one box still, running the same way, and opened at its new size.
      Reopen(SavedNow(), page);
      ObjBox block = Drawn(page).at(0);
      Drag(Centre(page, block), {Centre(page, block).x + 40, Centre(page, block).y + 30});
      EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);
      ASSERT_EQ(Drawn(page).size(), 1u);
      ObjBox moved = Drawn(page)[0];
      RECT was = DevRect(page, block.l, block.b, block.r, block.t), now = DevRect(page, moved.l, moved.b, moved.r, moved.t);
      EXPECT_NEAR(now.left - was.left, 40, 2);
      EXPECT_NEAR(now.top - was.top, 30, 2);
      Tap(Centre(page, moved));
      ASSERT_TRUE(g_tab->boxSel);
      RECT handle = HandleRect(now);
      POINT h{(handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2};
      OnLDown(h);
      ASSERT_EQ(App::drag, DragMode::Resize);
      RECT sel = App::dragRect;
      POINT to{sel.left + 2 * (sel.right - sel.left), h.y};
      OnMove(to);
      OnLUp(to);
      EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);
      Reopen(SavedNow(), page);
      ASSERT_EQ(Drawn(page).size(), 1u);
      ASSERT_TRUE(TypedTextOf(Drawn(page)[0], typed));
      EXPECT_NEAR(typed.fontSize, 2 * size, 0.1 * size);
      Words grown = Extracted(SavedNow(), page, L"Again words");
      EXPECT_EQ(grown.turns, turns);
      EXPECT_NEAR(grown.size, 2 * size, 0.1 * size);
      EditDrawnBlock(page, Drawn(page)[0]);
      ASSERT_TRUE(App::te.on);
      EXPECT_EQ(g_teTurns, turns);
      EndTextEdit(false);
      ResetEditState();
    }
}

// Lines whose glyphs are slanted, mirrored or turned off a right angle cannot be written again as they run: the
// replace is refused with its reason before the editor opens, and the page stays as it was.
TEST_F(TurnedText, LinesThatCannotRunTheSameWayAreNotReplaced) {
  const struct {
    const char* what;
    int page;
    const wchar_t* (*why)();
  } cases[] = {
      {"slanted", 16, SlantedRefusal},
      {"mirrored", 17, MirroredRefusal},
      {"turned 30 degrees", 18, SlantedRefusal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Load(FixturePath(L"edit-turned.pdf"), c.page);
    std::string original = ContentOf(SavedNow(), c.page);
    const ObjBox* line = LineOf(c.page, L"Sideways");
    ASSERT_NE(line, nullptr);
    EditExistingText(c.page, ObjBox(*line));
    EXPECT_FALSE(App::te.on);
    EXPECT_EQ(App::toast, std::wstring(L"ERROR: ") + c.why());
    EXPECT_TRUE(g_tab->added.empty());
    EXPECT_TRUE(g_tab->objUndo.empty());
    EXPECT_EQ(ContentOf(SavedNow(), c.page), original);
    App::toast.clear();
  }
}
