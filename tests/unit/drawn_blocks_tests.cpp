// Blocks the program draws (typed text with its invisible copy, stamps) after a save and a reopen: one object
// again for the edit tool, moved, deleted and typed over whole, with what is drawn and what is extracted agreeing
// and every resource the content names still on the page.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <fpdf_text.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/post.h"
#include "core/post_content.h"
#include "core/post_decode.h"
#include "core/reach_syntax.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/content_boxes.h"
#include "editing/drawn_blocks.h"
#include "editing/editing.h"
#include "editing/text_editor.h"
#include "operations/operations.h"
#include "shell/main_window.h"
#include "shell/view.h"
#include "tests/unit/edit_tool_support.h"
#include "tests/unit/page_pixels.h"
#include "tests/unit/post_fixtures.h"
#include "tests/unit/test_support.h"
#include "tests/unit/view_support.h"
#include "ui/theme.h"

namespace {

// What a reader sees of a page of a saved file: the bounds of the ink at one pixel per point, and the extracted
// text with the bounds of its characters (page points, y upwards).
struct Seen {
  bool ink = false, letters = false;
  double inkL = 1e9, inkB = 1e9, inkR = -1e9, inkT = -1e9;
  double textL = 1e9, textB = 1e9, textR = -1e9, textT = -1e9;
  std::wstring text;
};

Seen Look(const std::vector<uint8_t>& bytes, int page = 0) {
  Seen s;
  FPDF_DOCUMENT d = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr);
  FPDF_PAGE p = d ? FPDF_LoadPage(d, page) : nullptr;
  if (!p) {
    if (d) FPDF_CloseDocument(d);
    return s;
  }
  int w = (int)FPDF_GetPageWidthF(p), h = (int)FPDF_GetPageHeightF(p);
  const std::vector<uint8_t> px = PagePixels(p, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* c = px.data() + ((size_t)y * w + x) * 4;
      if (std::min({c[0], c[1], c[2]}) > 160) continue;
      s.ink = true;
      s.inkL = std::min(s.inkL, (double)x), s.inkR = std::max(s.inkR, x + 1.0);
      s.inkT = std::max(s.inkT, (double)(h - y)), s.inkB = std::min(s.inkB, (double)(h - y - 1));
    }
  if (FPDF_TEXTPAGE t = FPDFText_LoadPage(p)) {
    int n = FPDFText_CountChars(t);
    for (int i = 0; i < n; ++i) {
      unsigned int ch = FPDFText_GetUnicode(t, i);
      s.text += (wchar_t)ch;
      double l, r, b, tp;
      if (ch <= L' ' || !FPDFText_GetCharBox(t, i, &l, &r, &b, &tp)) continue;
      s.letters = true;
      s.textL = std::min(s.textL, l), s.textR = std::max(s.textR, r);
      s.textB = std::min(s.textB, b), s.textT = std::max(s.textT, tp);
    }
    FPDFText_ClosePage(t);
  }
  FPDF_ClosePage(p);
  FPDF_CloseDocument(d);
  return s;
}

// Where the text a reader extracts lies where the words are drawn: the two boxes within a few points.
void ExpectAgree(const Seen& s) {
  ASSERT_EQ(s.ink, s.letters) << "drawn and extracted differ";
  if (!s.ink) return;
  EXPECT_NEAR(s.textL, s.inkL, 6);
  EXPECT_NEAR(s.textR, s.inkR, 6);
  EXPECT_NEAR((s.textB + s.textT) / 2, (s.inkB + s.inkT) / 2, 6);
}

// The decoded content of a page of a saved file, its streams joined; false when a stream cannot be read.
bool ContentOf(const post::RawPdf& raw, int obj, std::string& content) {
  std::string contents = Resolved(raw, post::GetKey(raw.objs[obj].body, "/Contents"));
  std::vector<std::string> items;
  if (!ArrayElements(contents, items)) items = {post::GetKey(raw.objs[obj].body, "/Contents")};
  for (const std::string& item : items) {
    std::vector<uint8_t> data;
    int n = WholeRef(item);
    if (!ValidObj(raw, n) || !post::DecodeStream(raw.objs[n], data, 1 << 24, &raw)) return false;
    content.append(data.begin(), data.end());
    content += "\n";
  }
  return true;
}

std::string PageContentOf(const std::vector<uint8_t>& bytes, int page = 0) {
  post::RawPdf raw;
  std::string content;
  if (!raw.Load(bytes) || !ContentOf(raw, raw.Pages()[page], content)) return "(unreadable)";
  return content;
}

// The Tf, gs and Do operators of a page of a saved file whose names its resources lack.
std::vector<std::string> Unresolved(const std::vector<uint8_t>& bytes, int page = 0) {
  post::RawPdf raw;
  if (!raw.Load(bytes)) return {"(unreadable)"};
  int obj = raw.Pages()[page];
  std::string content;
  if (!ContentOf(raw, obj, content)) return {"(content unreadable)"};
  std::vector<uint8_t> data(content.begin(), content.end());
  std::vector<post::ContentOp> ops;
  if (!post::ReadContentOps(data, ops, &raw, post::ColourSpaceLookup())) return {"(content unreadable)"};
  std::string resText = Resolved(raw, InheritedValue(raw, obj, "/Resources"));
  std::vector<uint8_t> res(resText.begin(), resText.end());
  std::vector<std::string> missing;
  for (const post::ContentOp& op : ops) {
    const char* category = op.op == "Tf"   ? "/Font"
                           : op.op == "gs" ? "/ExtGState"
                           : op.op == "Do" ? "/XObject"
                                           : nullptr;
    size_t at = op.op == "Tf" ? 2 : 1;
    if (!category || op.operands.size() < at) continue;
    const post::ContentOperand& name = op.operands[op.operands.size() - at];
    std::string dictText = Resolved(raw, post::GetKey(res, category));
    std::vector<uint8_t> dict(dictText.begin(), dictText.end());
    if (post::GetKey(dict, ("/" + name.text).c_str()).empty()) missing.push_back(op.op + " /" + name.text);
  }
  return missing;
}

// A page of a saved file drawn at one pixel per point.
struct Rendering {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
};

Rendering Render(const std::vector<uint8_t>& bytes) {
  Rendering r;
  FPDF_DOCUMENT d = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr);
  if (FPDF_PAGE p = d ? FPDF_LoadPage(d, 0) : nullptr) {
    r.w = (int)FPDF_GetPageWidthF(p), r.h = (int)FPDF_GetPageHeightF(p);
    r.px = PagePixels(p, r.w, r.h);
    FPDF_ClosePage(p);
  }
  if (d) FPDF_CloseDocument(d);
  return r;
}

// The area (l, b, r, t in page points) of the pixels that differ at all between two renderings (a watermark is
// faint); empty when none does.
std::vector<std::array<float, 4>> ChangedArea(const Rendering& a, const Rendering& b) {
  std::array<float, 4> box{1e9f, 1e9f, -1e9f, -1e9f};
  for (int y = 0; y < a.h && a.px.size() == b.px.size(); ++y)
    for (int x = 0; x < a.w; ++x)
      for (int c = 0; c < 3; ++c)
        if (a.px[((size_t)y * a.w + x) * 4 + c] != b.px[((size_t)y * a.w + x) * 4 + c]) {
          box = {std::min(box[0], (float)x), std::min(box[1], (float)(a.h - y - 1)), std::max(box[2], x + 1.0f),
                 std::max(box[3], (float)(a.h - y))};
          break;
        }
  if (box[0] > box[2]) return {};
  return {box};
}

// A one-page file, 595 x 600 points, drawing `content`; its resources hold /Mask, an ExtGState with a luminosity
// soft mask that shows only the left 100 points, and /Faint, an ExtGState of opacity 0.2.
std::vector<uint8_t> PageDrawing(const std::string& content) {
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 600] /Resources << /ExtGState << /Mask << /SMask << "
      "/Type /Mask /S /Luminosity /G 5 0 R >> >> /Faint << /ca 0.2 /CA 0.2 >> >> >> /Contents 4 0 R >>",
      stream("", content),
      stream("/Type /XObject /Subtype /Form /BBox [0 0 595 600] /Group << /S /Transparency /CS /DeviceGray >>",
             "1 g 0 0 100 600 re f"),
  };
  return posttest::Simple(objs);
}

// The q and Q operators of a page of a saved file, as "q" or "Q" each.
std::string Nesting(const std::vector<uint8_t>& bytes) {
  std::string content = PageContentOf(bytes), out;
  std::vector<post::ContentOp> ops;
  if (!post::ReadContentOps(std::vector<uint8_t>(content.begin(), content.end()), ops, nullptr,
                            post::ColourSpaceLookup()))
    return "(unreadable)";
  for (const post::ContentOp& op : ops)
    if (op.op == "q" || op.op == "Q") out += op.op;
  return out;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += s + "; ";
  return out;
}

class DrawnBlocksTest : public EditToolTest {
 protected:
  void SetUp() override {
    EditToolTest::SetUp();
    TypeInSarabun();
  }
  // An A4-wide page; one 600 points high lies wholly in view.
  static void NewPage(double height = 842) {
    MakeDoc({{595, height}});
    Show();
  }
  static void SaveAndReopen(const std::vector<uint8_t>& bytes) {
    Reopen(bytes);
    SetTool(Tool::Edit);
  }
  static POINT At(double x, double y) { return PageToDev(0, x, y); }
  static POINT Centre(const ObjBox& b) { return At((b.l + b.r) / 2, (b.b + b.t) / 2); }
  static void DoubleClick(POINT pt) {
    Tap(pt);
    OnDblClick(pt);
    OnLUp(pt);
  }
  static std::wstring EditorText() {
    wchar_t buf[512] = {};
    GetWindowTextW(App::hText, buf, 512);
    return buf;
  }
  static int Paths(int page = 0) {
    FPDF_PAGE p = g_tab->pdf.Page(page);
    int n = 0;
    for (int i = 0; i < FPDFPage_CountObjects(p); ++i)
      n += FPDFPageObj_GetType(FPDFPage_GetObject(p, i)) == FPDF_PAGEOBJ_PATH;
    return n;
  }
};

}  // namespace

// Typed words, saved and opened again, are one box of the edit tool: their outlines and their invisible copy. A drag
// moves both as far as the pointer, Delete takes both, and a double click opens them with their own text and style
// and puts the new words in their place with no old outline left. Each time the saved page draws the words where a
// reader extracts them, names no resource it lacks, and the block is one box again after the next reopen.
TEST_F(DrawnBlocksTest, TypedWordsAreOneObjectAfterASave) {
  struct Case {
    const char* what;
    std::function<void(const ObjBox& block)> act;
    const wchar_t* text;  // extracted afterwards, empty for none
    double moved;         // how far the words went down, points
  };
  const Case cases[] = {
      {"drag", [](const ObjBox& b) { Drag(Centre(b), {Centre(b).x, Centre(b).y + 173}); }, L"Typed words here", 173},
      {"delete", [](const ObjBox& b) { Tap(Centre(b)); DeleteSelected(); }, L"", 0},
      {"type over",
       [](const ObjBox& b) {
         App::colorIdx = 0;
         App::textAlign = 0;
         App::fontSize = 30;
         DoubleClick(Centre(b));
         ASSERT_TRUE(App::te.on);
         EXPECT_TRUE(App::te.replace);
         EXPECT_EQ(EditorText(), L"Typed words here");
         EXPECT_NEAR(App::fontSize, 14, 0.01);
         EXPECT_EQ(App::te.color, PALETTE[1]);
         EXPECT_EQ(App::textAlign, 1);
         EXPECT_NEAR(App::te.width, 300, 0.01);
         EXPECT_NEAR(App::te.x, 72, 0.5);
         EXPECT_NEAR(App::te.y, 700, 0.5);
         EXPECT_STREQ(App::textFont.lfFaceName, L"Sarabun");
         SetWindowTextW(App::hText, L"Fixed words");
         EndTextEdit(true);
         EXPECT_EQ(Paths(), 1);  // the new outline alone
       },
       L"Fixed words", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewPage();
    App::colorIdx = 1;
    App::textAlign = 1;
    StartTextEdit(0, 72, 700, L"", -1, false, 300);
    SetWindowTextW(App::hText, L"Typed words here");
    EndTextEdit(true);
    Seen before = Look(SavedNow());
    ASSERT_TRUE(before.ink);
    ExpectAgree(before);

    SaveAndReopen(SavedNow());
    std::vector<ObjBox> blocks = Drawn();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(PageObjects(0).size(), 1u);  // the copy is no box of its own
    EXPECT_EQ(blocks[0].objs.size(), 2u);
    EXPECT_NEAR(blocks[0].t, before.inkT, 2);
    c.act(blocks[0]);
    EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);

    int objects = FPDFPage_CountObjects(g_tab->pdf.Page(0));
    std::vector<uint8_t> after = SavedNow();
    Seen seen = Look(after);
    ExpectAgree(seen);
    EXPECT_EQ(Unresolved(after), std::vector<std::string>{}) << Joined(Unresolved(after));
    std::wstring text = seen.text;
    text.erase(std::remove_if(text.begin(), text.end(), [](wchar_t ch) { return ch == L'\r' || ch == L'\n'; }),
               text.end());
    EXPECT_EQ(text, c.text);
    // One step brings the block back as it was.
    Undo();
    Seen undone = Look(SavedNow());
    EXPECT_NEAR(undone.inkT, before.inkT, 1);
    EXPECT_NE(undone.text.find(L"Typed words here"), std::wstring::npos);
    if (*c.text) {
      EXPECT_NEAR(before.inkT - seen.inkT, c.moved, 2);
      SaveAndReopen(after);
      ASSERT_EQ(Drawn().size(), 1u);
      EXPECT_EQ(Drawn()[0].objs.size(), 2u);
      Added typed;
      ASSERT_TRUE(TypedTextOf(Drawn()[0], typed));
      EXPECT_EQ(typed.text, c.text);
    } else {
      EXPECT_FALSE(seen.ink);
      EXPECT_EQ(objects, 0);
      EXPECT_EQ(PageContentOf(after).find("VarnelBlock"), std::string::npos);  // the tag with the words went too
    }
  }
}

// A resize of reopened typed words scales them whole, and the editor then opens them at their new size.
TEST_F(DrawnBlocksTest, ResizedTypedWordsOpenAtTheirNewSize) {
  NewPage();
  StartTextEdit(0, 72, 700, L"", -1, false, 200);
  SetWindowTextW(App::hText, L"Grow me");
  EndTextEdit(true);
  SaveAndReopen(SavedNow());
  ObjBox block = Drawn().at(0);
  Tap(Centre(block));
  ASSERT_TRUE(g_tab->boxSel);
  RECT box = DevRect(0, block.l, block.b, block.r, block.t);
  RECT handle = HandleRect(box);
  POINT h{(handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2};
  OnLDown(h);
  ASSERT_EQ(App::drag, DragMode::Resize);
  RECT sel = App::dragRect;
  POINT to{sel.left + 2 * (sel.right - sel.left), h.y};  // twice as wide
  OnMove(to);
  OnLUp(to);
  EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);
  ExpectAgree(Look(SavedNow()));
  ASSERT_EQ(Drawn().size(), 1u);
  ObjBox grown = Drawn()[0];
  EXPECT_NEAR((grown.r - grown.l) / (block.r - block.l), 2, 0.1);
  Added typed;
  ASSERT_TRUE(TypedTextOf(grown, typed));
  EXPECT_NEAR(typed.fontSize, 28, 1.5);
  EXPECT_NEAR(typed.width, 400, 20);
}

// A stamp, saved and opened again, is one box: its frames and label move together and go together; it does not
// open in the text editor. Page numbers and the watermark, stamped on every page, are each a box of their own.
TEST_F(DrawnBlocksTest, StampsAreOneObjectAfterASave) {
  struct Case {
    const char* what;
    std::function<void()> place;
    size_t parts;
  };
  const Case cases[] = {
      {"stamp", [] { PlaceStamp(0, false); }, 3},  // two frames and the label
      {"page numbers", [] { AddPageNumbers(); }, 1},
      {"watermark", [] { AddWatermark(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewPage(600);
    c.place();
    ASSERT_FALSE(g_tab->added.empty());
    SaveAndReopen(SavedNow());
    App::toast.clear();
    std::vector<ObjBox> blocks = Drawn();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].objs.size(), c.parts);
    ObjBox stamp = blocks[0];
    DoubleClick(Centre(stamp));
    EXPECT_FALSE(App::te.on);

    Drag(Centre(stamp), {Centre(stamp).x + 50, Centre(stamp).y - 120});
    EXPECT_TRUE(App::toast.empty()) << Utf8(App::toast);
    ASSERT_EQ(Drawn().size(), 1u);
    ObjBox moved = Drawn()[0];
    EXPECT_EQ(moved.objs.size(), c.parts);
    EXPECT_NEAR(moved.l - stamp.l, 50, 1);
    EXPECT_NEAR(moved.t - stamp.t, 120, 1);

    Tap(Centre(Drawn()[0]));
    DeleteSelected();
    std::vector<uint8_t> gone = SavedNow();
    EXPECT_FALSE(Look(gone).ink);
    EXPECT_EQ(FPDFPage_CountObjects(g_tab->pdf.Page(0)), 0);
    EXPECT_EQ(Unresolved(gone), std::vector<std::string>{}) << Joined(Unresolved(gone));
  }
}

// Pages whose own content leaves state in force where it ends, each under it a grey band along the top: a clip set in
// a q never closed (the band cut at x 250), a soft mask (only the band's left 100 points show), a clip set outside
// any q after a Q that restores nothing, an opacity of 0.2. Typed words at the right, a stamp, page numbers and a
// watermark come out in the saved file as on a page that leaves nothing in force, the band as it was; one undo
// gives the page back unchanged. After a reopen the addition is one block, and another addition does not close the
// old content off again.
TEST_F(DrawnBlocksTest, AdditionsDrawWholeWhateverThePageLeavesInForce) {
  const std::string band = "0.5 g 0 560 595 40 re f";
  const struct {
    const char* what;
    std::string before;  // what the page sets before it draws the band
  } states[] = {
      {"clip left open", "q 0 0 250 600 re W n "},
      {"soft mask", "/Mask gs "},
      {"clip after a lone Q", "Q 0 0 250 600 re W n "},
      {"opacity", "/Faint gs "},
  };
  const struct {
    const char* what;
    std::function<void()> add;
  } routes[] = {
      {"typed words",
       [] {
         StartTextEdit(0, 380, 320, L"", -1, false, 150);
         SetWindowTextW(App::hText, L"Typed words");
         EndTextEdit(true);
       }},
      {"stamp", [] { PlaceStamp(0, false); }},
      {"page numbers", [] { AddPageNumbers(); }},
      {"watermark", [] { AddWatermark(); }},
  };
  const std::vector<std::array<float, 4>> bandArea = {{0, 560, 595, 600}};
  for (const auto& route : routes) {
    Reopen(PageDrawing(band));
    const Rendering plain = Render(SavedNow());
    route.add();
    const Rendering added = Render(SavedNow());
    const std::vector<std::array<float, 4>> addedArea = ChangedArea(plain, added);
    ASSERT_EQ(addedArea.size(), 1u) << route.what;
    for (const auto& state : states) {
      SCOPED_TRACE(std::string(state.what) + ", " + route.what);
      const std::vector<uint8_t> source = PageDrawing(state.before + band);
      Reopen(source);
      const Rendering before = Render(source);
      route.add();
      ASSERT_FALSE(g_tab->added.empty());
      const std::vector<uint8_t> saved = SavedNow();
      const Rendering after = Render(saved);
      EXPECT_EQ(Differ(added, after, bandArea, 0), 0);
      EXPECT_EQ(Differ(before, after, addedArea, 0), 0);
      const std::string nesting = Nesting(saved);
      EXPECT_EQ(std::count(nesting.begin(), nesting.end(), 'q'), std::count(nesting.begin(), nesting.end(), 'Q'))
          << nesting;
      Undo();
      EXPECT_EQ(Differ(before, Render(SavedNow()), {}, 0), 0);

      Reopen(saved);
      EXPECT_EQ(Drawn().size(), 1u);
      StartTextEdit(0, 380, 200, L"", -1, false, 150);
      SetWindowTextW(App::hText, L"Next day");
      EndTextEdit(true);
      const std::string again = Nesting(SavedNow());
      EXPECT_EQ(again.substr(0, nesting.size()), nesting) << again;
    }
  }
}
