// Text on the page: the in-place editor, sticky notes, committed and re-edited text, editing existing text, and
// matching the font of page text to an installed family or its embedded program.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_annot.h>
#include <fpdf_edit.h>
#include <fpdf_text.h>
#include <shlobj.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/page_text.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/content_boxes.h"
#include "editing/editing.h"
#include "editing/existing_text.h"
#include "editing/font_match.h"
#include "editing/text_editor.h"
#include "operations/jpeg_export.h"
#include "operations/virtual_printer.h"
#include "shell/main_window.h"
#include "shell/search.h"
#include "shell/settings.h"
#include "shell/single_instance.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "tests/unit/main_window_support.h"
#include "tests/unit/picture_files.h"
#include "tests/unit/test_support.h"
#include "tests/unit/view_support.h"
#include "ui/strings.h"
#include "ui/system_dialogs.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
constexpr int kW = 1280, kH = 860;

DWORD Windows7() { return 6; }
DWORD Windows10() { return 10; }

// Runs the test as on Windows 10, where embedded font programs may be registered.
class AsWindows10 {
 public:
  AsWindows10() : saved_(g_fontWindowsMajor) { g_fontWindowsMajor = Windows10; }
  ~AsWindows10() { g_fontWindowsMajor = saved_; }

 private:
  DWORD (*saved_)();
};

HWND MainWindow() { return TestMainWindow(kW, kH); }

LOGFONTW Face(const wchar_t* name) {
  LOGFONTW f{};
  lstrcpyW(f.lfFaceName, name);
  f.lfWeight = 400;
  f.lfCharSet = DEFAULT_CHARSET;
  return f;
}

// Holds a key down in this thread's keyboard state for the life of the object.
class KeyDown {
 public:
  explicit KeyDown(int vk) : vk_(vk) { Set(0x80); }
  ~KeyDown() { Set(0); }

 private:
  void Set(BYTE v) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[vk_] = v;
    SetKeyboardState(keys);
  }
  int vk_;
};

std::vector<uint8_t> SarabunBytes() {
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(201), RT_RCDATA);
  HGLOBAL mem = res ? LoadResource(nullptr, res) : nullptr;
  const uint8_t* p = mem ? (const uint8_t*)LockResource(mem) : nullptr;
  return p ? std::vector<uint8_t>(p, p + SizeofResource(nullptr, res)) : std::vector<uint8_t>();
}

// The program with "Sarabun" replaced by a name of the same length in its name table.
std::vector<uint8_t> Renamed(std::vector<uint8_t> font, const std::string& name) {
  auto be16 = [&](size_t at) { return (uint32_t)font[at] << 8 | font[at + 1]; };
  auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
  size_t n = be16(4);
  for (size_t i = 0; i < n; ++i) {
    size_t rec = 12 + 16 * i;
    if (memcmp(&font[rec], "name", 4) != 0) continue;
    size_t off = be32(rec + 8), len = be32(rec + 12);
    for (size_t k = off; k + 14 <= off + len; ++k) {
      bool wide = true, narrow = true;
      for (size_t c = 0; c < 7; ++c) {
        wide = wide && font[k + 2 * c] == 0 && font[k + 2 * c + 1] == (uint8_t)"Sarabun"[c];
        narrow = narrow && font[k + c] == (uint8_t)"Sarabun"[c];
      }
      for (size_t c = 0; c < 7; ++c) {
        if (wide) font[k + 2 * c + 1] = (uint8_t)name[c];
        else if (narrow) font[k + c] = (uint8_t)name[c];
      }
    }
  }
  return font;
}

class TextEditing : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::LoadEmbeddedFonts();
    ui::InitFonts();
  }
  void SetUp() override {
    ui::g_dpi = 96;
    g_quiet = true;
    g_loopRunning = false;
    MainWindow();
    Reset();
    savedFont_ = App::textFont;
    App::textFont = Face(L"Sarabun");
    App::fontSize = 14;
    App::textAlign = 0;
    App::colorIdx = 0;
    App::tool = Tool::Select;
    App::showPane = false;
    App::showSide = false;
    App::toast.clear();
    Relayout();
  }
  void TearDown() override {
    EndTextEdit(false);
    Reset();
    App::textFont = savedFont_;
    App::fontSize = 14;
    App::textAlign = 0;
    Relayout();
  }
  static void Reset() {
    for (size_t i = 1; i < g_tabs.size(); ++i) delete g_tabs[i];
    g_tabs.resize(1);
    g_tab = g_tabs[0];
    ResetEditState();
    ClearCache(-1);
    g_tab->pdf.Release();
    g_tab->dirty = false;
  }
  static void Open(PageSizePt size = {595, 842}, int rotate = 0) {
    MakeDoc({size});
    if (rotate) FPDFPage_SetRotation(g_tab->pdf.Page(0), rotate);
    g_tab->pagesChanged = true;
    Relayout();
  }
  static void Type(const std::wstring& text) { SetWindowTextW(App::hText, text.c_str()); }
  static std::wstring ControlText() {
    wchar_t buf[512] = {};
    GetWindowTextW(App::hText, buf, 512);
    return buf;
  }
  static const Added* TextRecord() {
    for (const Added& a : g_tab->added)
      if (a.isText) return &a;
    return nullptr;
  }
  static int TextIndex() {
    for (size_t i = 0; i < g_tab->added.size(); ++i)
      if (g_tab->added[i].isText) return (int)i;
    return -1;
  }
  LOGFONTW savedFont_{};
};

TEST_F(TextEditing, WrapWidthColourAndNoteLook) {
  Open();
  struct Case {
    double x, width;
    bool note;
    double want;
  } cases[] = {{500, 0, false, 120}, {100, 0, false, 459}, {100, 250, false, 250}, {500, 0, true, 220},
               {100, 80, true, 220}};
  for (const Case& c : cases) {
    StartTextEdit(0, c.x, 700, L"", -1, c.note, c.width);
    EXPECT_TRUE(App::te.on);
    EXPECT_EQ(App::te.width, c.want) << c.x << " " << c.width;
    EXPECT_EQ(App::te.color, c.note ? RGB(40, 40, 40) : PALETTE[0]);
    EndTextEdit(false);
  }
  // The control: at the text's corner, as wide as the wrap width at this zoom, in the tool font at that zoom.
  App::textAlign = 2;
  App::colorIdx = 2;
  StartTextEdit(0, 100, 700, L"", -1, false, 0);
  EXPECT_EQ(App::te.color, PALETTE[2]);
  RECT rc;
  GetWindowRect(App::hText, &rc);
  MapWindowPoints(nullptr, App::hwnd, (POINT*)&rc, 2);
  POINT at = PageToDev(0, 100, 700);
  EXPECT_EQ(rc.left, at.x);
  EXPECT_EQ(rc.top, at.y);
  EXPECT_EQ(rc.right - rc.left, std::max(60, (int)(459 * g_tab->zoom)));
  LOGFONTW lf{};
  GetObjectW(App::teFont, sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, -(int)(14 * g_tab->zoom + 0.5));
  EXPECT_EQ(GetWindowLongW(App::hText, GWL_STYLE) & ES_RIGHT, ES_RIGHT);
  int oneLine = rc.bottom - rc.top;
  Type(L"one\r\ntwo\r\n");  // the empty last line counts
  PlaceTextEdit();
  GetWindowRect(App::hText, &rc);
  EXPECT_GT(rc.bottom - rc.top, 2 * oneLine);
  EndTextEdit(false);
  StartTextEdit(0, 100, 700, L"", -1, true, 0);
  GetObjectW(App::teFont, sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, -(int)(11 * g_tab->zoom + 0.5));
  EXPECT_EQ(GetWindowLongW(App::hText, GWL_STYLE) & (ES_RIGHT | ES_CENTER), 0);
  // A point near a 60-pixel minimum: a narrow width still gives a usable control.
  EndTextEdit(false);
  StartTextEdit(0, 100, 700, L"", -1, false, 10);
  GetWindowRect(App::hText, &rc);
  EXPECT_EQ(rc.right - rc.left, std::max(60, (int)(10 * g_tab->zoom)));
}

TEST_F(TextEditing, KeysOfTheEditor) {
  Open();
  StartTextEdit(0, 72, 700, L"", -1, false, 0);
  EXPECT_EQ(GetFocus(), App::hText);
  Type(L"discard me");
  SendMessageW(App::hText, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(App::te.on);
  EXPECT_FALSE(IsWindowVisible(App::hText));
  EXPECT_TRUE(g_tab->added.empty());
  EXPECT_TRUE(g_tab->objUndo.empty());

  StartTextEdit(0, 72, 700, L"a", -1, false, 0);
  SendMessageW(App::hText, WM_CHAR, 10, 0);
  SendMessageW(App::hText, WM_CHAR, 27, 0);
  EXPECT_EQ(ControlText(), L"a");
  SendMessageW(App::hText, WM_CHAR, VK_RETURN, 0);  // Enter alone breaks the line
  SendMessageW(App::hText, WM_CHAR, L'b', 0);
  EXPECT_EQ(ControlText(), L"a\r\nb");
  EXPECT_TRUE(App::te.on);
  Type(L"a\r\n\r\nb  \r\n\r\n  ");
  {
    KeyDown ctrl(VK_CONTROL);
    SendMessageW(App::hText, WM_KEYDOWN, VK_RETURN, 0);
  }
  EXPECT_FALSE(App::te.on);
  const Added* rec = TextRecord();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->text, L"a\r\n\r\nb");  // trailing blank lines and spaces go, the inner blank line stays

  // The wheel scrolls the page under the editor.
  MakeDoc(Pages(6, {595, 842}));
  Relayout();
  StartTextEdit(0, 72, 700, L"", -1, false, 0);
  POINT c{(App::rcView.left + App::rcView.right) / 2, (App::rcView.top + App::rcView.bottom) / 2};
  ClientToScreen(App::hwnd, &c);
  int before = g_tab->scrollY;
  SendMessageW(App::hText, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-WHEEL_DELTA), MAKELPARAM(c.x, c.y));
  EXPECT_GT(g_tab->scrollY, before);
}

namespace {
// The font the editor's control has as it takes each text, by the text it took.
std::vector<std::pair<std::wstring, LONG>> g_givenTexts;
WNDPROC g_beforeRecording = nullptr;

LRESULT CALLBACK RecordGivenText(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SETTEXT && l) {
    LOGFONTW lf{};
    HFONT f = (HFONT)CallWindowProcW(g_beforeRecording, h, WM_GETFONT, 0, 0);
    g_givenTexts.push_back({(const wchar_t*)l, f && GetObjectW(f, sizeof lf, &lf) ? lf.lfHeight : 0});
  }
  return CallWindowProcW(g_beforeRecording, h, m, w, l);
}
}  // namespace

// The edit control has the editor's font before it holds any text: from its creation, and on each opening, where
// it shapes the words it is given (Thai marks over marks) in the font of that opening.
TEST_F(TextEditing, TheEditorHasItsFontBeforeItsText) {
  Open();
  HWND shared = App::hText;
  CreateTextEdit(App::hwnd);
  HWND fresh = App::hText;
  HFONT first = (HFONT)SendMessageW(fresh, WM_GETFONT, 0, 0);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(first, App::teFont);
  DestroyWindow(fresh);
  App::hText = shared;

  g_givenTexts.clear();
  g_beforeRecording = (WNDPROC)SetWindowLongPtrW(App::hText, GWLP_WNDPROC, (LONG_PTR)RecordGivenText);
  struct Case {
    double size;
    bool note;
    const wchar_t* text;
  } cases[] = {{14, false, L"ที่นี่ น้ำใส"}, {30, false, L"แก้ไขที่นี่แล้ว"}, {9, true, L"โน้ตที่นี่"}, {22, false, L""}};
  for (const Case& c : cases) {
    App::fontSize = c.size;
    StartTextEdit(0, 72, 700, c.text, -1, c.note, 0);
    ASSERT_FALSE(g_givenTexts.empty());
    EXPECT_EQ(g_givenTexts.back().first, c.text);
    EXPECT_EQ(g_givenTexts.back().second, -(int)((c.note ? 11 : c.size) * g_tab->zoom + 0.5)) << c.size;
    EndTextEdit(false);
  }
  SetWindowLongPtrW(App::hText, GWLP_WNDPROC, (LONG_PTR)g_beforeRecording);
}

TEST_F(TextEditing, NoteTimeOffsets) {
  SYSTEMTIME t{};
  t.wYear = 2026;
  t.wMonth = 12;
  t.wDay = 4;
  t.wHour = 9;
  t.wMinute = 5;
  t.wSecond = 7;
  struct Case {
    long bias;
    const wchar_t* want;
  } cases[] = {{-420, L"D:20261204090507+07'00'"}, {300, L"D:20261204090507-05'00'"},
               {0, L"D:20261204090507+00'00'"}, {-330, L"D:20261204090507+05'30'"},
               {210, L"D:20261204090507-03'30'"}};
  for (const Case& c : cases) EXPECT_EQ(NoteTime(t, c.bias), c.want);
}

TEST_F(TextEditing, StickyNotes) {
  Open();
  g_author = L"Tester";
  g_authorPc = 0;
  StartTextEdit(0, 100, 700, L"", -1, true, 0);
  Type(L"   \r\n");
  EndTextEdit(true);
  FPDF_PAGE page = g_tab->pdf.Page(0);
  EXPECT_EQ(FPDFPage_GetAnnotCount(page), 0);  // an empty note adds nothing
  EXPECT_TRUE(App::toast.empty());

  StartTextEdit(0, 100, 700, L"", -1, true, 0);
  Type(L"Check this\r\n");
  EndTextEdit(true);
  page = g_tab->pdf.Page(0);
  ASSERT_EQ(FPDFPage_GetAnnotCount(page), 1);
  FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, 0);
  EXPECT_EQ(FPDFAnnot_GetSubtype(annot), FPDF_ANNOT_TEXT);
  FS_RECTF rc{};
  ASSERT_TRUE(FPDFAnnot_GetRect(annot, &rc));
  EXPECT_FLOAT_EQ(rc.left, 100);
  EXPECT_FLOAT_EQ(rc.right, 120);
  EXPECT_FLOAT_EQ(rc.top, 700);
  EXPECT_FLOAT_EQ(rc.bottom, 680);
  auto value = [&](const char* key) {
    unsigned short buf[256] = {};
    FPDFAnnot_GetStringValue(annot, key, buf, sizeof buf);
    return std::wstring(buf, buf + std::char_traits<char16_t>::length((const char16_t*)buf));
  };
  EXPECT_EQ(value("Contents"), L"Check this");
  EXPECT_EQ(value("T"), L"Tester");
  std::wstring m = value("M");
  ASSERT_EQ(m.size(), 23u) << std::string(m.begin(), m.end());
  EXPECT_EQ(m.substr(0, 2), L"D:");
  EXPECT_TRUE(m[16] == L'+' || m[16] == L'-');
  EXPECT_EQ(m[19], L'\'');
  EXPECT_EQ(m[22], L'\'');
  EXPECT_EQ(FPDFAnnot_GetFlags(annot), 28);
  unsigned r = 0, g = 0, b = 0, a = 0;
  ASSERT_TRUE(FPDFAnnot_GetColor(annot, FPDFANNOT_COLORTYPE_Color, &r, &g, &b, &a));
  EXPECT_EQ(r, 250u);
  EXPECT_EQ(g, 190u);
  EXPECT_EQ(b, 30u);
  FPDFPage_CloseAnnot(annot);
  EXPECT_EQ(App::toast, T(L"เพิ่มโน้ตแล้ว ชี้ที่ไอคอนเพื่ออ่าน คลิกที่ไอคอนเพื่อลบ"));
  EXPECT_TRUE(g_tab->dirty);
  // The note is an undo step of its own.
  ASSERT_EQ(g_tab->objUndo.size(), 1u);
  Undo();
  EXPECT_EQ(FPDFPage_GetAnnotCount(g_tab->pdf.Page(0)), 0);
  EXPECT_TRUE(g_tab->objUndo.empty());

  wchar_t pc[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  GetComputerNameW(pc, &n);
  g_authorPc = 1;
  EXPECT_EQ(NoteAuthor(), pc[0] ? L"Tester (" + std::wstring(pc) + L")" : L"Tester");
  g_author.clear();
}

TEST_F(TextEditing, CommittedTextIsOneUndoStepWithSearchText) {
  Open();
  App::colorIdx = 1;
  App::textAlign = 1;
  StartTextEdit(0, 72, 700, L"", -1, false, 0);
  Type(L"Hello ทดสอบ\r\nsecond line");
  EndTextEdit(true);
  App* a = g_tab;
  int idx = TextIndex();
  ASSERT_GE(idx, 0);
  const Added& rec = a->added[idx];
  EXPECT_EQ(a->selAdded, idx);
  EXPECT_EQ(rec.text, L"Hello ทดสอบ\r\nsecond line");
  EXPECT_STREQ(rec.font.lfFaceName, L"Sarabun");
  EXPECT_EQ(rec.fontSize, 14);
  EXPECT_EQ(rec.width, 595 - 36 - 72);
  EXPECT_EQ(rec.color, PALETTE[1]);
  EXPECT_EQ(rec.align, 1);
  float l, b, r, t;
  ObjBounds(rec.obj, &l, &b, &r, &t);
  EXPECT_NEAR(rec.dx, l - 72, 1e-4);
  EXPECT_NEAR(rec.dy, t - 700, 1e-4);
  EXPECT_LT(t, 700.5f);
  // Two invisible lines of search text in the same group.
  int search = 0;
  for (const Added& o : a->added) {
    if (o.obj == rec.obj) continue;
    EXPECT_EQ(o.group, rec.group);
    EXPECT_EQ(FPDFPageObj_GetType(o.obj), FPDF_PAGEOBJ_TEXT);
    EXPECT_EQ(FPDFTextObj_GetTextRenderMode(o.obj), FPDF_TEXTRENDERMODE_INVISIBLE);
    ++search;
  }
  EXPECT_EQ(search, 2);
  FPDF_TEXTPAGE tp = a->pdf.Text(0);
  ASSERT_NE(tp, nullptr);
  std::vector<unsigned short> buf(FPDFText_CountChars(tp) + 1);
  FPDFText_GetText(tp, 0, (int)buf.size() - 1, buf.data());
  std::wstring found(buf.begin(), buf.end());
  EXPECT_NE(found.find(L"Hello"), std::wstring::npos);
  EXPECT_NE(found.find(L"second line"), std::wstring::npos);
  // One step takes all of it back.
  int seq = a->objUndo.back().seq;
  for (const UndoOp& op : a->objUndo) EXPECT_EQ(op.seq, seq);
  Undo();
  EXPECT_TRUE(a->added.empty());
  EXPECT_EQ(FPDFPage_CountObjects(a->pdf.Page(0)), 0);

  // Text of tabs only has no outline: nothing is added.
  StartTextEdit(0, 72, 700, L"\t\t", -1, false, 0);
  EndTextEdit(true);
  EXPECT_TRUE(a->added.empty());

  // Text no installed face can draw would show as empty boxes: refused, nothing added, nothing to save. Characters
  // are judged whole: one beyond the BMP that no face has, or half of a pair, is refused too.
  for (const wchar_t* boxes : {L"boxes \xFFFE", L"name \U00020BB7", L"half \xD83D"}) {
    size_t steps = a->objUndo.size();
    bool dirty = a->dirty;
    App::toast.clear();
    StartTextEdit(0, 72, 700, L"", -1, false, 0);
    Type(boxes);
    EndTextEdit(true);
    EXPECT_TRUE(a->added.empty()) << (int)boxes[0];
    EXPECT_EQ(FPDFPage_CountObjects(a->pdf.Page(0)), 0);
    EXPECT_EQ(a->objUndo.size(), steps);
    EXPECT_EQ(a->dirty, dirty);
    EXPECT_EQ(App::toast, L"ERROR: " + std::wstring(NoGlyphsRefusal()));
  }
}

// The page's text as search and copy read it, without the white space at its ends.
std::wstring PageWords() {
  FPDF_TEXTPAGE tp = g_tab->pdf.Text(0);
  return tp ? Trimmed(PageText(tp, 0, FPDFText_CountChars(tp))) : L"";
}

// Typed words read back as typed in every script the program draws: in the page's text, which copy reads, and by
// the search, whose hit lies on the drawn words; so too after a save and a reload.
TEST_F(TextEditing, TypedWordsReadBackInEveryScript) {
  const wchar_t* cases[] = {L"Иванов Пётр",   L"Καλημέρα κόσμε", L"王小明",
                            L"שלום עולם",     L"مرحبا بالعالم",  L"こんにちは 日本",
                            L"안녕하세요",     L"ສະບາຍດີ",         L"p < 0.05 with α = 0.05, β blocker",
                            L"Smile \U0001F600"};
  for (const wchar_t* words : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (int)words[0]);
    Reset();
    Open();
    StartTextEdit(0, 72, 700, L"", -1, false, 0);
    Type(words);
    EndTextEdit(true);
    int idx = TextIndex();
    ASSERT_GE(idx, 0);
    float l, b, r, t;
    ObjBounds(g_tab->added[idx].obj, &l, &b, &r, &t);
    EXPECT_EQ(PageWords(), words);
    SetWindowTextW(App::hFind, words);
    RunSearch(true);
    ASSERT_EQ(g_tab->matches.size(), 1u);
    FS_RECTF hit = g_tab->matches[0].rects.front();
    for (const FS_RECTF& rc : g_tab->matches[0].rects)
      hit = {std::min(hit.left, rc.left), std::max(hit.top, rc.top), std::max(hit.right, rc.right),
             std::min(hit.bottom, rc.bottom)};
    // The hit spans the laid-out line: it covers the ink, from its left edge.
    EXPECT_NEAR(hit.left, l, 3);
    EXPECT_GT(hit.right, r - 3);
    EXPECT_LT(hit.right, r + (r - l));
    EXPECT_LT(hit.bottom, (b + t) / 2);
    EXPECT_GT(hit.top, (b + t) / 2);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveToMemory(g_tab->pdf.doc, 0, saved));
    Reset();
    ASSERT_TRUE(g_tab->pdf.Load(std::move(saved), nullptr));
    EXPECT_EQ(PageWords(), words);
  }
}

TEST_F(TextEditing, MovedTextReopensWhereItStands) {
  Open();
  App::textAlign = 2;
  App::fontSize = 18;
  StartTextEdit(0, 72, 700, L"", -1, false, 200);
  Type(L"Old text");
  EndTextEdit(true);
  App* a = g_tab;
  int oldGroup = a->added[TextIndex()].group;
  for (Added& o : a->added) FPDFPageObj_Transform(o.obj, 1, 0, 0, 1, 40, -25);
  PageChanged(0);
  App::textAlign = 0;
  App::fontSize = 10;
  EditAddedText(TextIndex());
  EXPECT_TRUE(App::te.on);
  EXPECT_NEAR(App::te.x, 112, 1e-3);
  EXPECT_NEAR(App::te.y, 675, 1e-3);
  EXPECT_EQ(App::te.group, oldGroup);
  EXPECT_EQ(App::te.width, 200);
  EXPECT_EQ(App::textAlign, 2);  // the text's own style comes back
  EXPECT_EQ(App::fontSize, 18);
  EXPECT_EQ(ControlText(), L"Old text");
  Type(L"New text");
  EndTextEdit(true);
  int idx = TextIndex();
  ASSERT_GE(idx, 0);
  EXPECT_EQ(a->added[idx].text, L"New text");
  EXPECT_NE(a->added[idx].group, oldGroup);
  EXPECT_EQ(a->selAdded, idx);
  for (const Added& o : a->added) EXPECT_NE(o.group, oldGroup);
  float l, b, r, t;
  ObjBounds(a->added[idx].obj, &l, &b, &r, &t);
  EXPECT_NEAR(l - a->added[idx].dx, 112, 1e-3);
  Undo();
  idx = TextIndex();
  ASSERT_GE(idx, 0);
  EXPECT_EQ(a->added[idx].text, L"Old text");
  EXPECT_EQ(a->added[idx].group, oldGroup);
}

TEST_F(TextEditing, TextStandsUprightOnRotatedPages) {
  for (int rotate : {1, 2, 3}) {
    Open({612, 792}, rotate);
    EXPECT_EQ(UprightTurns(0), rotate);
    StartTextEdit(0, 300, 400, L"", -1, false, 0);
    EXPECT_EQ(g_teTurns, rotate);
    double w, h;
    ShownPageSize(0, w, h);
    double room = rotate == 1 ? w - 400 : rotate == 2 ? 300 : 400;
    EXPECT_EQ(App::te.width, std::max(room - 36, 120.0));
    Type(L"Upright line of text");
    EndTextEdit(true);
    int idx = TextIndex();
    ASSERT_GE(idx, 0);
    FPDF_PAGEOBJECT path = g_tab->added[idx].obj;
    EXPECT_EQ(TurnsOf(path), rotate);
    for (const Added& o : g_tab->added) EXPECT_EQ(TurnsOf(o.obj), rotate);  // the search copy too
    // Rendered as shown, the line is wider than tall.
    float l, b, r, t;
    ObjBounds(path, &l, &b, &r, &t);
    if (rotate == 2) EXPECT_GT(r - l, t - b);
    else EXPECT_GT(t - b, r - l);
    // Re-editing keeps the orientation, also after the page's own rotation changed.
    FPDFPage_SetRotation(g_tab->pdf.Page(0), 0);
    EditAddedText(idx);
    EXPECT_EQ(g_teTurns, rotate);
    EndTextEdit(true);
    EXPECT_EQ(TurnsOf(g_tab->added[TextIndex()].obj), rotate);
    Undo();
    Undo();
    EXPECT_TRUE(g_tab->added.empty());
  }
}

TEST_F(TextEditing, FontBoxFilterAndChoice) {
  Open();
  const auto& all = InstalledFonts();
  ASSERT_FALSE(all.empty());
  FillFontBox(L"SA");
  int count = (int)SendMessageW(App::hFontBox, CB_GETCOUNT, 0, 0);
  int want = 0;
  for (const std::wstring& f : all) {
    std::wstring low = f;
    CharLowerBuffW(low.data(), (DWORD)low.size());
    want += low.find(L"sa") != std::wstring::npos;
  }
  EXPECT_EQ(count, want);
  for (int i = 0; i < count; ++i) {
    wchar_t item[64] = {};
    SendMessageW(App::hFontBox, CB_GETLBTEXT, i, (LPARAM)item);
    std::wstring low = item;
    CharLowerBuffW(low.data(), (DWORD)low.size());
    EXPECT_NE(low.find(L"sa"), std::wstring::npos);
  }
  OnFontBox(CBN_DROPDOWN);
  EXPECT_EQ((size_t)SendMessageW(App::hFontBox, CB_GETCOUNT, 0, 0), all.size());
  int sel = (int)SendMessageW(App::hFontBox, CB_GETCURSEL, 0, 0);
  ASSERT_GE(sel, 0);
  wchar_t item[64] = {};
  SendMessageW(App::hFontBox, CB_GETLBTEXT, sel, (LPARAM)item);
  EXPECT_EQ(_wcsnicmp(item, L"Sarabun", 7), 0);
  SendMessageW(App::hFontBox, CB_SHOWDROPDOWN, FALSE, 0);

  // Choosing an entry sets the face and restyles the open editor; a name of 32 or more characters is refused.
  StartTextEdit(0, 72, 700, L"", -1, false, 0);
  int tahoma = (int)SendMessageW(App::hFontBox, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)L"Tahoma");
  if (tahoma >= 0) {
    SendMessageW(App::hFontBox, CB_SETCURSEL, tahoma, 0);
    OnFontBox(CBN_SELENDOK);
    EXPECT_STREQ(App::textFont.lfFaceName, L"Tahoma");
    LOGFONTW lf{};
    GetObjectW(App::teFont, sizeof lf, &lf);
    EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
    EXPECT_EQ(GetFocus(), App::hText);
  }
  std::wstring before = App::textFont.lfFaceName;
  int longItem = (int)SendMessageW(App::hFontBox, CB_ADDSTRING, 0, (LPARAM)L"A face name far longer than the limit");
  SendMessageW(App::hFontBox, CB_SETCURSEL, longItem, 0);
  OnFontBox(CBN_SELENDOK);
  EXPECT_EQ(App::textFont.lfFaceName, before);
}

// ---------------------------------------------------------------- font matching

TEST(FontMatch, StyleAndFamilyByName) {
  const std::vector<std::wstring> families = {L"Arial", L"Arial Narrow", L"Sym", L"Tahoma", L"TH Sarabun New",
                                              L"Times New Roman"};
  struct Case {
    const wchar_t* raw;
    int weight;
    float angle;
    const wchar_t* family;
    int wantWeight;
    bool italic;
  } cases[] = {
      {L"ArialMT", 400, 0, L"Arial", 400, false},
      {L"Arial-BoldMT", 0, 0, L"Arial", 700, false},
      {L"ABCDEF+Tahoma-Bold", 500, 0, L"Tahoma", 700, false},
      {L"ArialNarrow-Italic", 400, 0, L"Arial Narrow", 400, true},
      {L"TimesNewRomanPS-ItalicMT", 400, -12, L"Times New Roman", 400, true},
      {L"THSarabunNew", 650, 0, L"TH Sarabun New", 700, false},
      {L"Sym", 400, 0, L"Sym", 400, false},          // a short family key counts when equal
      {L"SymbolMT", 400, 0, L"", 400, false},        // but not as a prefix
      {L"Ar", 400, 0, L"", 400, false},              // two characters are too few
      {L"QRSTUV+Mystery-Demi", 400, 0, L"", 700, false},
      {L"Obl", 400, 0, L"", 400, false},             // names under 4 characters are not searched
      {L"Foo-Oblique", 400, 0, L"", 400, true},
  };
  for (const Case& c : cases) {
    FontStyle s = StyleOfFont(c.raw, c.weight, c.angle);
    EXPECT_EQ(s.weight, c.wantWeight) << c.raw;
    EXPECT_EQ(s.italic, c.italic) << c.raw;
    EXPECT_EQ(MatchFamily(s.name, families), c.family) << c.raw;
  }
  EXPECT_EQ(FontKey(L"TH Sarabun-New ไทย!"), L"thsarabunnewไทย");
}

// A minimal program: the table directory and a name table with the given records.
struct NameRec {
  uint16_t platform, nameId;
  std::vector<uint8_t> bytes;
};
std::vector<uint8_t> Program(const std::vector<NameRec>& recs, const char* magic = "\x00\x01\x00\x00") {
  std::vector<uint8_t> d(12 + 16, 0);
  memcpy(d.data(), magic, 4);
  d[5] = 1;
  auto put16 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = (uint8_t)(x >> 8);
    v[at + 1] = (uint8_t)x;
  };
  auto put32 = [&](std::vector<uint8_t>& v, size_t at, uint32_t x) {
    put16(v, at, x >> 16);
    put16(v, at + 2, x & 0xFFFF);
  };
  std::vector<uint8_t> table(6 + 12 * recs.size(), 0), strings;
  put16(table, 2, (uint32_t)recs.size());
  put16(table, 4, (uint32_t)table.size());
  for (size_t i = 0; i < recs.size(); ++i) {
    size_t at = 6 + 12 * i;
    put16(table, at, recs[i].platform);
    put16(table, at + 6, recs[i].nameId);
    put16(table, at + 8, (uint32_t)recs[i].bytes.size());
    put16(table, at + 10, (uint32_t)strings.size());
    strings.insert(strings.end(), recs[i].bytes.begin(), recs[i].bytes.end());
  }
  table.insert(table.end(), strings.begin(), strings.end());
  memcpy(&d[12], "name", 4);
  put32(d, 12 + 8, (uint32_t)d.size());
  put32(d, 12 + 12, (uint32_t)table.size());
  d.insert(d.end(), table.begin(), table.end());
  return d;
}
std::vector<uint8_t> Utf16Be(const std::wstring& s) {
  std::vector<uint8_t> out;
  for (wchar_t c : s) {
    out.push_back((uint8_t)(c >> 8));
    out.push_back((uint8_t)c);
  }
  return out;
}
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(FontMatch, NameTableOfAProgram) {
  auto good = Program({{3, 4, Utf16Be(L"Full Name")}, {1, 1, Bytes("MacFamily")}, {3, 1, Utf16Be(L"Família")}});
  EXPECT_EQ(ProgramFamily(good.data(), good.size()), L"Família");
  EXPECT_TRUE(TablesInside(good.data(), good.size()));
  auto mac = Program({{1, 1, Bytes("MacOnly")}, {3, 1, {}}});
  EXPECT_EQ(ProgramFamily(mac.data(), mac.size()), L"MacOnly");
  auto otto = Program({{0, 1, Utf16Be(L"Otto")}}, "OTTO");
  EXPECT_EQ(ProgramFamily(otto.data(), otto.size()), L"Otto");
  auto wrong = Program({{3, 1, Utf16Be(L"X")}}, "wOFF");
  EXPECT_EQ(ProgramFamily(wrong.data(), wrong.size()), L"");
  // Cut short: the name table (or the string of its record) lies past the end.
  auto cut = good;
  cut.resize(cut.size() - 4);
  EXPECT_EQ(ProgramFamily(cut.data(), cut.size()), L"");
  EXPECT_FALSE(TablesInside(cut.data(), cut.size()));
  EXPECT_EQ(ProgramFamily(good.data(), 20), L"");
  EXPECT_EQ(ProgramFamily(good.data(), 8), L"");
  // A record whose string points past the end is skipped; the next one is read.
  auto skip = Program({{3, 1, Utf16Be(L"Far")}, {3, 1, Utf16Be(L"Near")}});
  size_t rec0 = 28 + 6;
  skip[rec0 + 10] = 0x7F;  // string offset far past the data
  EXPECT_EQ(ProgramFamily(skip.data(), skip.size()), L"Near");
  // A table record past the end, other than the name table's, keeps the program away from Windows.
  auto extra = good;
  extra[5] = 2;
  extra.insert(extra.begin() + 28, 16, 0);
  uint32_t nameAt = (uint32_t)(extra[12 + 8] << 24 | extra[12 + 9] << 16 | extra[12 + 10] << 8 | extra[12 + 11]) + 16;
  extra[12 + 8] = (uint8_t)(nameAt >> 24);
  extra[12 + 9] = (uint8_t)(nameAt >> 16);
  extra[12 + 10] = (uint8_t)(nameAt >> 8);
  extra[12 + 11] = (uint8_t)nameAt;
  memcpy(&extra[28], "glyf", 4);
  extra[28 + 8] = 0x7F;  // offset far past the end
  EXPECT_EQ(ProgramFamily(extra.data(), extra.size()), L"Família");
  EXPECT_FALSE(TablesInside(extra.data(), extra.size()));
  auto noName = Program({});
  memcpy(&noName[12], "head", 4);
  EXPECT_EQ(ProgramFamily(noName.data(), noName.size()), L"");
}


TEST(FontMatch, WhenAProgramMayReachWindows) {
  auto p = Program({{3, 1, Utf16Be(L"Fixture")}});
  std::vector<std::wstring> installed = {L"Arial", L"Tahoma"};
  DWORD (*saved)() = g_fontWindowsMajor;
  g_fontWindowsMajor = Windows10;
  EXPECT_TRUE(MayRegister(p.data(), p.size(), L"Fixture", installed));
  EXPECT_FALSE(MayRegister(p.data(), p.size(), L"tahoma", installed));
  EXPECT_FALSE(MayRegister(p.data(), p.size(), L"", installed));
  auto cut = p;
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(MayRegister(cut.data(), cut.size(), L"Fixture", installed));
  g_fontWindowsMajor = Windows7;
  EXPECT_FALSE(MayRegister(p.data(), p.size(), L"Fixture", installed));
  g_fontWindowsMajor = saved;
}

class EmbeddedFonts : public testing::Test {
 protected:
  static void SetUpTestSuite() { ui::LoadEmbeddedFonts(); }
  // A text object in a new document whose font embeds Sarabun renamed to `name`.
  FPDF_FONT FontNamed(const std::string& name) {
    bytes_.push_back(Renamed(SarabunBytes(), name));
    if (!doc_) doc_ = FPDF_CreateNewDocument();
    return FPDFText_LoadFont(doc_, bytes_.back().data(), (uint32_t)bytes_.back().size(), FPDF_FONT_TRUETYPE, 0);
  }
  void TearDown() override {
    if (doc_) FPDF_CloseDocument(doc_);
  }
  AsWindows10 version_;
  FPDF_DOCUMENT doc_ = nullptr;
  std::vector<std::vector<uint8_t>> bytes_;
};

TEST_F(EmbeddedFonts, RegisteredOnlyWhenSafe) {
  ASSERT_FALSE(SarabunBytes().empty());
  FPDF_FONT font = FontNamed("Rarabun");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(LoadEmbeddedFont(font), L"Rarabun");
  EXPECT_TRUE(FaceCovers(L"Rarabun", L"ทดสอบ text"));
  EXPECT_EQ(LoadEmbeddedFont(font), L"Rarabun");  // kept per name

  // Below Windows 10 nothing is registered.
  DWORD (*saved)() = g_fontWindowsMajor;
  g_fontWindowsMajor = Windows7;
  EXPECT_EQ(LoadEmbeddedFont(FontNamed("Parabun")), L"");
  g_fontWindowsMajor = saved;
  EXPECT_FALSE(FaceCovers(L"Parabun", L"abc"));
  // A subset named like an installed family would replace it: not registered.
  auto& families = const_cast<std::vector<std::wstring>&>(InstalledFonts());
  families.push_back(L"KARABUN");
  EXPECT_EQ(LoadEmbeddedFont(FontNamed("Karabun")), L"");
  families.pop_back();
  EXPECT_FALSE(FaceCovers(L"Karabun", L"abc"));
}

TEST_F(EmbeddedFonts, NinetySevenPercentOfTheText) {
  // Sarabun has Latin and Thai but no Chinese.
  std::wstring latin(97, L'a');
  EXPECT_TRUE(FaceCovers(L"Sarabun", latin + L"中文字"));
  EXPECT_FALSE(FaceCovers(L"Sarabun", std::wstring(96, L'a') + L"中文字字"));
  EXPECT_TRUE(FaceCovers(L"Sarabun", L"  ภาษาไทย  "));
  EXPECT_FALSE(FaceCovers(L"Sarabun", L"   "));  // nothing above U+0020
  EXPECT_FALSE(FaceCovers(L"No Such Face 123", L"abc"));
}

// ---------------------------------------------------------------- existing text

ObjBox Line(float l, float b, float r, float t) {
  ObjBox x;
  static intptr_t next = 1;
  x.obj = (FPDF_PAGEOBJECT)(next++);
  x.type = 1;
  x.l = l, x.b = b, x.r = r, x.t = t;
  x.objs = {x.obj};
  return x;
}

TEST(ExistingText, ParagraphGrouping) {
  // Three lines of a left-aligned paragraph (the first two run to the margin), then a line after the short one.
  std::vector<ObjBox> page = {Line(72, 700, 500, 712), Line(72, 684, 498, 696), Line(72, 668, 300, 680),
                              Line(72, 652, 500, 664), Line(300, 600, 500, 612), Line(72, 500, 500, 540)};
  auto group = ParagraphOf(page[1], page);
  ASSERT_EQ(group.size(), 3u);
  EXPECT_EQ(group[0].obj, page[0].obj);
  EXPECT_EQ(group[1].obj, page[1].obj);
  EXPECT_EQ(group[2].obj, page[2].obj);
  EXPECT_EQ(ParagraphAlign(group, 72, 500), 3);
  EXPECT_EQ(ParagraphAlign({group[0], group[1]}, 72, 500), 0);  // two lines are never justified
  EXPECT_EQ(ParagraphAlign({page[0], page[2], page[3]}, 72, 500), 0);
  EXPECT_EQ(ParagraphAlign({Line(72, 0, 490, 1), Line(72, 0, 491, 1), Line(72, 0, 100, 1)}, 72, 500), 3);
  EXPECT_EQ(ParagraphAlign({Line(72, 0, 489, 1), Line(72, 0, 500, 1), Line(72, 0, 100, 1)}, 72, 500), 0);
  // From the bottom line, the paragraph grows upwards; the last line after the short one stays alone.
  EXPECT_EQ(ParagraphOf(page[2], page).size(), 3u);
  EXPECT_EQ(ParagraphOf(page[3], page).size(), 1u);
  // At most 80 lines.
  std::vector<ObjBox> tall;
  for (int i = 0; i < 100; ++i) tall.push_back(Line(72, 800 - 14.f * i, 500, 812 - 14.f * i));
  EXPECT_EQ(ParagraphOf(tall[50], tall).size(), 80u);
}

TEST(ExistingText, JoiningLines) {
  struct Case {
    std::vector<std::wstring> lines;
    std::wstring want;
  } cases[] = {
      {{L"ภาษา ", L"  ไทย"}, L"ภาษาไทย"},
      {{L"ภาษา", L"Thai"}, L"ภาษา Thai"},
      {{L"end of line  ", L"  next"}, L"end of line next"},
      {{L"one", L"", L"three"}, L"one three"},
      {{L"  lead", L"x"}, L"  lead x"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinLines(c.lines), c.want);
}

TEST_F(TextEditing, ReplacingAnEmbeddedFontParagraph) {
  ASSERT_TRUE(LoadFile(FixturePath(L"text-embedded.pdf"), false, L""));
  Relayout();
  App* a = g_tab;
  std::vector<ObjBox> boxes = PageObjects(0);
  ASSERT_GE(boxes.size(), 3u);
  std::sort(boxes.begin(), boxes.end(), [](const ObjBox& x, const ObjBox& y) { return x.t > y.t; });
  int before = FPDFPage_CountObjects(a->pdf.Page(0));
  App::textFont = Face(L"Tahoma");
  AsWindows10 version;

  {
    KeyDown alt(VK_MENU);  // Alt: the clicked line alone
    EditExistingText(0, boxes[1]);
  }
  EXPECT_EQ(App::te.box.objs.size(), boxes[1].objs.size());
  EXPECT_EQ(ControlText(), L"embedded in the file, justified so that every");
  EndTextEdit(false);

  EditExistingText(0, boxes[1]);
  ASSERT_TRUE(App::te.on);
  EXPECT_TRUE(App::te.replace);
  EXPECT_EQ(ControlText(),
            L"Existing text of this page is set in a font embedded in the file, justified so that every line but the "
            L"last ends at the right margin.");
  EXPECT_EQ(App::textAlign, 3);
  EXPECT_NEAR(App::te.lineSpacing, 18, 0.01);
  EXPECT_EQ(App::te.color, RGB(0, 0, 140));
  EXPECT_STREQ(App::textFont.lfFaceName, L"Qarabun");  // the embedded program, registered for the process
  EXPECT_EQ(App::textFont.lfWeight, 400);
  EXPECT_GE(App::fontSize, 12.5);
  EXPECT_LE(App::fontSize, 15.5);
  EXPECT_EQ(App::fontSize * 4, std::floor(App::fontSize * 4));
  EXPECT_NEAR(App::te.width, 328 + 0.3 * App::fontSize, 2);
  EXPECT_NEAR(App::te.x, 72, 3);
  EXPECT_GT(App::te.y, boxes[0].t);
  EXPECT_EQ(App::te.box.objs.size(), boxes[0].objs.size() + boxes[1].objs.size() + boxes[2].objs.size());

  Type(L"Replaced");
  std::vector<FPDF_PAGEOBJECT> old = App::te.box.objs;
  EndTextEdit(true);
  // The old paragraph left the page; nothing covers it.
  for (const Added& o : a->added) EXPECT_FALSE(o.isCover);
  EXPECT_TRUE(a->hidden.empty());
  for (int i = 0; i < FPDFPage_CountObjects(a->pdf.Page(0)); ++i)
    EXPECT_EQ(std::count(old.begin(), old.end(), FPDFPage_GetObject(a->pdf.Page(0), i)), 0);
  ASSERT_GE(TextIndex(), 0);
  EXPECT_EQ(a->added[TextIndex()].text, L"Replaced");
  EXPECT_EQ(a->added[TextIndex()].align, 3);
  Undo();
  EXPECT_TRUE(a->added.empty());
  EXPECT_TRUE(a->hidden.empty());
  EXPECT_EQ(FPDFPage_CountObjects(a->pdf.Page(0)), before);

  // Deleting all the text takes the old text off the page and adds nothing. Taking text off reloads the document:
  // the boxes are read again.
  boxes = PageObjects(0);
  std::sort(boxes.begin(), boxes.end(), [](const ObjBox& x, const ObjBox& y) { return x.t > y.t; });
  EditExistingText(0, boxes[0]);
  size_t lines = App::te.box.objs.size();
  Type(L"");
  EndTextEdit(true);
  EXPECT_TRUE(a->added.empty());
  EXPECT_EQ(FPDFPage_CountObjects(a->pdf.Page(0)), before - (int)lines);
  Undo();
  EXPECT_TRUE(a->added.empty());
  EXPECT_EQ(FPDFPage_CountObjects(a->pdf.Page(0)), before);
}

// A Russian line in an embedded CID font replaced with Russian words: the page's text holds the new words alone.
TEST_F(TextEditing, ReplacedRussianLineStaysSearchable) {
  ASSERT_TRUE(LoadFile(FixturePath(L"text-cyrillic.pdf"), false, L""));
  Relayout();
  std::vector<ObjBox> boxes = PageObjects(0);
  ASSERT_EQ(boxes.size(), 1u);
  EditExistingText(0, boxes[0]);
  ASSERT_TRUE(App::te.on);
  EXPECT_EQ(ControlText(), L"Иванов Пётр Сергеевич");
  Type(L"Новая строка");
  EndTextEdit(true);
  EXPECT_EQ(PageWords(), L"Новая строка");
}

TEST(ReaderText, MarksDroppedAndBrokenWordsJoined) {
  const struct {
    std::wstring raw;
    bool endsWithHyphen;
    std::wstring want;
  } cases[] = {
      {L"contin\xFFFEues on", false, L"continues on"},
      {L"compli\xFFFE", true, L"compli-"},     // a range that ends on the hyphen keeps it
      {L"compli\xFFFE", false, L"compli"},     // a character mapped to nothing
      {L"a\xFFFE\xFFFE b\xFFFF", true, L"a b"},
      {L"x\xFDD0y\xFDEFz", false, L"xyz"},
      {L"\xD83F\xDFFEq\xDBFF\xDFFF", false, L"q"},  // U+1FFFE and U+10FFFF
      {L"\xD83D\xDE00 \xFFFD well-known \x00AD", false, L"\xD83D\xDE00 \xFFFD well-known \x00AD"},
      {L"\xD800", false, L"\xD800"},
      {L"", true, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReaderText(c.raw, c.endsWithHyphen), c.want) << Utf8(c.raw);
}

std::wstring ClipboardText() {
  std::wstring out;
  if (!OpenClipboard(nullptr)) return out;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT))
    if (const wchar_t* p = (const wchar_t*)GlobalLock(h)) {
      out = p;
      GlobalUnlock(h);
    }
  CloseClipboard();
  return out;
}

// Every road by which page text leaves the program joins a word that a hyphen breaks at a line end, and gives
// out none of PDFium's marks.
TEST_F(TextEditing, HyphenBrokenWordsLeaveTheProgramJoined) {
  ASSERT_TRUE(LoadFile(FixturePath(L"text-hyphen.pdf"), false, L""));
  FPDF_TEXTPAGE tp = g_tab->pdf.Text(0);
  ASSERT_NE(tp, nullptr);
  int n = FPDFText_CountChars(tp), hyphen = -1;
  for (int i = 0; i < n && hyphen < 0; ++i)
    if (FPDFText_IsHyphen(tp, i) == 1) hyphen = i;
  ASSERT_GT(hyphen, 6) << "PDFium marks the line-end hyphen";
  auto clean = [](const std::wstring& s) {
    return s.find(L'\xFFFE') == std::wstring::npos && s.find(L'\xFFFF') == std::wstring::npos &&
           s.find(L'\x0002') == std::wstring::npos;
  };

  std::wstring dir = TempDir();
  ASSERT_TRUE(SaveDocText(dir + L"\\hyphen.txt"));
  auto bytes = ReadBytes(dir + L"\\hyphen.txt");
  ASSERT_GT(bytes.size(), 3u);
  std::wstring exported(bytes.size(), L'\0');
  exported.resize(MultiByteToWideChar(CP_UTF8, 0, (const char*)bytes.data() + 3, (int)bytes.size() - 3,
                                      exported.data(), (int)exported.size()));

  g_tab->selPage = 0;
  g_tab->selStart = n - 1;
  g_tab->selEnd = 0;
  CopySelection();
  std::wstring copied = ClipboardText();
  g_tab->selPage = 0;
  g_tab->selStart = hyphen - 6;
  g_tab->selEnd = hyphen;
  CopySelection();
  std::wstring upToHyphen = ClipboardText();

  // The Edit tool's text of the first line, a text object of its own.
  ObjBox first;
  first.type = 1;
  float top = -1;
  FPDF_PAGE page = g_tab->pdf.Page(0);
  for (int i = 0; i < FPDFPage_CountObjects(page); ++i) {
    FPDF_PAGEOBJECT o = FPDFPage_GetObject(page, i);
    float l, b, r, t;
    if (FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_TEXT && FPDFPageObj_GetBounds(o, &l, &b, &r, &t) && t > top) {
      top = t;
      first.obj = o;
    }
  }
  ASSERT_NE(first.obj, nullptr);
  first.objs = {first.obj};
  std::wstring edited = BoxText(0, first);

  const struct {
    const char* road;
    const std::wstring& text;
    std::vector<std::wstring> holds;
  } roads[] = {
      {"export to text", exported, {L"end of a line continues on the next one", L"just as complicated. A well-known"}},
      {"copy", copied, {L"end of a line continues on the next one", L"just as complicated. A well-known"}},
      {"copy up to the hyphen", upToHyphen, {L"contin-"}},
      {"the Edit tool", edited, {L"A word broken at the end of a line contin-"}},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    EXPECT_TRUE(clean(r.text)) << Utf8(r.text);
    for (const auto& h : r.holds) EXPECT_NE(r.text.find(h), std::wstring::npos) << Utf8(r.text);
  }
  EXPECT_EQ(upToHyphen, L"contin-");
}

TEST_F(TextEditing, BoxTextOrdersObjectsByLeftEdge) {
  Open();
  FPDF_DOCUMENT d = g_tab->pdf.doc;
  FPDF_PAGE page = g_tab->pdf.Page(0);
  ObjBox box;
  box.type = 1;
  const wchar_t* parts[] = {L"world", L"Hello ", L"\r\n!"};
  float xs[] = {150, 100, 200};
  for (int i = 0; i < 3; ++i) {
    FPDF_PAGEOBJECT t = FPDFPageObj_NewTextObj(d, "Helvetica", 12);
    FPDFText_SetText(t, (FPDF_WIDESTRING)parts[i]);
    FPDFPageObj_Transform(t, 1, 0, 0, 1, xs[i], 700);
    FPDFPage_InsertObject(page, t);
    box.objs.push_back(t);
  }
  box.obj = box.objs[0];
  g_tab->pdf.Commit(0);
  std::wstring text = BoxText(0, box);
  EXPECT_EQ(text.substr(0, 11), L"Hello world");
  EXPECT_EQ(text.find(L'\n'), std::wstring::npos);
  EXPECT_EQ(text.find(L'\r'), std::wstring::npos);
}

// The texts, covers and groups of a tab's added objects.
std::vector<std::wstring> Texts(const App& a) {
  std::vector<std::wstring> out;
  for (const Added& o : a.added)
    if (o.isText) out.push_back(o.text);
  return out;
}

int Covers(const App& a) {
  int n = 0;
  for (const Added& o : a.added) n += o.isCover;
  return n;
}

std::vector<int> Groups(const App& a) {
  std::vector<int> out;
  for (const Added& o : a.added) out.push_back(o.group);
  return out;
}

HGLOBAL DropOf(const std::wstring& file) {
  size_t bytes = sizeof(DROPFILES) + (file.size() + 2) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GHND, bytes);
  auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
  df->pFiles = sizeof(DROPFILES);
  df->fWide = TRUE;
  memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), file.c_str(), file.size() * sizeof(wchar_t));
  GlobalUnlock(mem);
  return mem;
}

bool SendOpenRequest(const std::wstring& path) {
  g_loopRunning = true;
  COPYDATASTRUCT cds{OPEN_TAG, (DWORD)((path.size() + 1) * 2), (void*)path.c_str()};
  LRESULT answer = SendMessageW(App::hwnd, WM_COPYDATA, 0, (LPARAM)&cds);
  g_loopRunning = false;
  return answer == 1;
}

bool SpoolOwnedInTest(HANDLE) { return true; }
// Printed jobs are kept in the test's own folder while they open.
std::wstring g_printedDir;
std::wstring PrintedDirInTest() { return g_printedDir; }

// The paragraph lines of text-embedded.pdf, top first.
std::vector<ObjBox> LinesTopFirst() {
  std::vector<ObjBox> boxes = PageObjects(0);
  std::sort(boxes.begin(), boxes.end(), [](const ObjBox& x, const ObjBox& y) { return x.t > y.t; });
  return boxes;
}

// The editor is open in tab A when another tab becomes current, by every way one can: what was typed, the
// removal of a replaced paragraph and the removal of a re-edited group all land in A, and the other tab keeps
// what it had, also when it holds a group of the same number.
TEST_F(TextEditing, EditorCommitsIntoItsOwnTabBeforeAnotherBecomesCurrent) {
  enum class Route { DroppedPdf, OpenRequest, PrintedJob, DroppedPicture, RequestForOpenTab, ClosingOtherTab };
  enum class Mode { Typed, Replace, Reedit };
  const struct {
    Route route;
    const char* name;
  } routes[] = {{Route::DroppedPdf, "dropped PDF"},          {Route::OpenRequest, "open request"},
                {Route::PrintedJob, "printed job"},          {Route::DroppedPicture, "dropped picture"},
                {Route::RequestForOpenTab, "open tab asked"}, {Route::ClosingOtherTab, "other tab closed"}};
  const struct {
    Mode mode;
    const char* name;
  } modes[] = {{Mode::Typed, "typed"}, {Mode::Replace, "replace"}, {Mode::Reedit, "re-edit"}};
  std::wstring dir = TempDir(), picture = dir + L"\\scan.png", spool = dir + L"\\printout.pdf";
  std::wstring other = FixturePath(L"plain-3p.pdf");
  ASSERT_TRUE(pictest::WritePicture(picture, 40, 30, [](int, int) { return 0xFF3060C0u; }));
  std::vector<uint8_t> printed = ReadBytes(other);
  ASSERT_FALSE(printed.empty());
  bool (*ownerCheck)(HANDLE) = g_spoolOwnedByUser;
  g_spoolOwnedByUser = SpoolOwnedInTest;
  std::wstring (*printedFolder)() = g_printedJobsFolder;
  g_printedDir = dir;
  g_printedJobsFolder = PrintedDirInTest;
  for (const auto& r : routes) {
    for (const auto& m : modes) {
      SCOPED_TRACE(testing::Message() << r.name << ", " << m.name);
      Reset();
      ASSERT_TRUE(LoadFile(FixturePath(L"text-embedded.pdf"), false, L""));
      Relayout();
      App* a = g_tab;
      a->dirty = false;
      // A second tab that already holds text of its own.
      App* b = nullptr;
      if (r.route == Route::RequestForOpenTab || r.route == Route::ClosingOtherTab) {
        OpenPath(other, false, L"");
        b = g_tab;
        ASSERT_NE(b, a);
        StartTextEdit(0, 72, 700, L"", -1, false, 0);
        Type(L"Kept in B");
        EndTextEdit(true);
        SwitchTab(0);
        ASSERT_EQ(g_tab, a);
      }
      std::vector<int> bGroups = b ? Groups(*b) : std::vector<int>();
      std::vector<std::wstring> bTexts = b ? Texts(*b) : std::vector<std::wstring>();
      // The text of the replaced lines: the commit reloads the document, so the objects themselves are gone
      // either way, and their addresses may be given to the new ones.
      std::vector<std::wstring> replaced;
      if (m.mode == Mode::Replace) {
        EditExistingText(0, LinesTopFirst()[0]);
        for (FPDF_PAGEOBJECT o : App::te.box.objs) replaced.push_back(ObjectText(o, a->pdf.Text(0)));
        ASSERT_FALSE(replaced.empty());
      } else if (m.mode == Mode::Reedit) {
        if (b) a->nextGroup = b->added.front().group;  // the same group number in both tabs
        StartTextEdit(0, 72, 120, L"", -1, false, 0);
        Type(L"Old in A");
        EndTextEdit(true);
        EditAddedText(TextIndex());
      } else {
        StartTextEdit(0, 72, 120, L"", -1, false, 0);
      }
      ASSERT_TRUE(App::te.on);
      Type(L"New in A");

      switch (r.route) {
        case Route::DroppedPdf: SendMessageW(App::hwnd, WM_DROPFILES, (WPARAM)DropOf(other), 0); break;
        case Route::DroppedPicture: SendMessageW(App::hwnd, WM_DROPFILES, (WPARAM)DropOf(picture), 0); break;
        case Route::OpenRequest:
        case Route::RequestForOpenTab: ASSERT_TRUE(SendOpenRequest(other)); break;
        case Route::PrintedJob: {
          ASSERT_TRUE(pictest::WriteBytes(spool, printed));
          SpoolWatch watch;
          EXPECT_FALSE(PollSpoolFile(spool, watch));
          ASSERT_TRUE(PollSpoolFile(spool, watch));
          break;
        }
        case Route::ClosingOtherTab: CloseTab(1); break;
      }
      EXPECT_FALSE(App::te.on);
      if (r.route == Route::ClosingOtherTab) {
        ASSERT_EQ(g_tabs.size(), 1u);
        EXPECT_EQ(g_tab, a);
      } else {
        ASSERT_NE(g_tab, a);
        if (b) {
          EXPECT_EQ(g_tab, b);
        }
        b = g_tab;
        ASSERT_NE(b->pdf.doc, nullptr);
        EndTextEdit(true);  // as the next press in the other tab does
        EXPECT_EQ(Groups(*b), bGroups);
        EXPECT_EQ(Texts(*b), bTexts);
        EXPECT_TRUE(b->hidden.empty());
      }
      EXPECT_EQ(Texts(*a), std::vector<std::wstring>{L"New in A"});
      EXPECT_EQ(Covers(*a), 0);
      EXPECT_TRUE(a->hidden.empty());
      for (int i = 0; i < FPDFPage_CountObjects(a->pdf.Page(0)); ++i) {
        FPDF_PAGEOBJECT o = FPDFPage_GetObject(a->pdf.Page(0), i);
        if (FPDFPageObj_GetType(o) != FPDF_PAGEOBJ_TEXT) continue;
        std::wstring line = ObjectText(o, a->pdf.Text(0));
        EXPECT_EQ(std::count(replaced.begin(), replaced.end(), line), 0) << "still on the page: " << line;
      }
      EXPECT_TRUE(a->dirty);
    }
  }
  g_spoolOwnedByUser = ownerCheck;
  g_printedJobsFolder = printedFolder;
  DeleteFileW(picture.c_str());
  DeleteFileW(spool.c_str());
  RemoveDirectoryW(dir.c_str());
}

// Answers the question box with Esc (Cancel) from the box's own loop; counts the questions.
int g_questions = 0;
void CALLBACK CancelQuestion(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = FindWindowW(L"VarnelMsg", nullptr);
  if (!box || !IsWindowVisible(box) || GetPropW(box, L"answered")) return;
  SetPropW(box, L"answered", (HANDLE)1);
  ++g_questions;
  PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
}

// The window's shortcuts that save, print or leave the document, pressed while typing in a text box or a
// note, reach the window: the typed text goes into the document first, then the command runs, as the buttons
// do; Ctrl+S writes it into the file. The same shortcuts work from the find box. Every other key stays the
// editor's, Ctrl+Alt (AltGr) included.
TEST_F(TextEditing, WindowShortcutsWhileTypingCommitTheTextFirst) {
  std::wstring dir = TempDir(), path = dir + L"\\typed.pdf";
  enum class Box { Text, Note, Find };
  struct Case {
    const char* name;
    int vk;
    bool shift, alt;
    Box box;
    bool commits;
  } const cases[] = {
      {"Ctrl+S", 'S', false, false, Box::Text, true},
      {"Ctrl+S in a note", 'S', false, false, Box::Note, true},
      {"Ctrl+Shift+S", 'S', true, false, Box::Text, true},
      {"Ctrl+P", 'P', false, false, Box::Text, true},
      {"Ctrl+O", 'O', false, false, Box::Note, true},
      {"Ctrl+W", 'W', false, false, Box::Text, true},
      {"Ctrl+Tab", VK_TAB, false, false, Box::Text, true},
      {"Ctrl+S in the find box", 'S', false, false, Box::Find, true},
      {"Ctrl+C", 'C', false, false, Box::Text, false},
      {"Ctrl+Alt+S", 'S', false, true, Box::Text, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    ASSERT_TRUE(CopyFileW(FixturePath(L"plain-3p.pdf").c_str(), path.c_str(), FALSE));
    ASSERT_TRUE(LoadFile(path, false, L""));
    const std::vector<uint8_t> before = ReadBytes(path);
    ASSERT_TRUE(OpenPath(FixturePath(L"single-1p.pdf"), false, L""));  // somewhere for Ctrl+Tab to go
    SwitchTab(0);
    App* a = g_tab;
    a->dirty = false;
    HWND box = App::hText;
    if (c.box == Box::Find) {
      StartTextEdit(0, 72, 700, L"", -1, false, 0);
      Type(L"Typed words");
      EndTextEdit(true);
      a->dirty = true;
      box = App::hFind;
      SetFocus(box);
    } else {
      StartTextEdit(0, 72, 700, L"", -1, c.box == Box::Note, 0);
      Type(L"Typed words");
    }
    g_questions = 0;
    g_quiet = c.vk != 'W';  // closing the tab asks; the question is cancelled
    UINT_PTR timer = SetTimer(nullptr, 0, 20, CancelQuestion);
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    keys[VK_SHIFT] = c.shift ? 0x80 : 0;
    keys[VK_MENU] = c.alt ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageW(box, WM_KEYDOWN, c.vk, 1);
    keys[VK_CONTROL] = keys[VK_SHIFT] = keys[VK_MENU] = 0;
    SetKeyboardState(keys);
    KillTimer(nullptr, timer);
    g_quiet = true;
    EXPECT_EQ(App::te.on, !c.commits);
    if (!c.commits) {
      EndTextEdit(false);
      continue;
    }
    ASSERT_NE(std::find(g_tabs.begin(), g_tabs.end(), a), g_tabs.end());  // Cancel kept the tab
    FPDF_PAGE page = a->pdf.Page(0);
    if (c.box == Box::Note) {
      EXPECT_EQ(FPDFPage_GetAnnotCount(page), 1);
    } else {
      EXPECT_EQ(Texts(*a), std::vector<std::wstring>{L"Typed words"});
    }
    EXPECT_EQ(g_questions, c.vk == 'W' ? 1 : 0);  // asked about the committed text
    EXPECT_EQ(g_tab != a, c.vk == VK_TAB);
    // Only Ctrl+S writes the file, which then holds the text, and the tab is saved.
    bool saves = c.vk == 'S' && !c.shift;
    EXPECT_EQ(a->dirty, !saves);
    std::vector<uint8_t> after = ReadBytes(path);
    EXPECT_EQ(after != before, saves);
    if (saves) {
      FPDF_DOCUMENT doc = FPDF_LoadMemDocument(after.data(), (int)after.size(), nullptr);
      ASSERT_NE(doc, nullptr);
      FPDF_PAGE p = FPDF_LoadPage(doc, 0);
      if (c.box == Box::Note) {
        EXPECT_EQ(FPDFPage_GetAnnotCount(p), 1);
      } else {
        FPDF_TEXTPAGE t = FPDFText_LoadPage(p);
        int n = FPDFText_CountChars(t);
        std::wstring text(n + 1, L'\0');
        FPDFText_GetText(t, 0, n, reinterpret_cast<unsigned short*>(text.data()));
        EXPECT_NE(text.find(L"Typed words"), std::wstring::npos);
        FPDFText_ClosePage(t);
      }
      FPDF_ClosePage(p);
      FPDF_CloseDocument(doc);
    }
  }
  Reset();
  DeleteFileW(path.c_str());
  RemoveDirectoryW(dir.c_str());
}

// The title shows "*" as soon as typing in the editor changes something; closing the editor without putting
// anything on the page takes the mark back, and a tab changed before keeps it.
TEST_F(TextEditing, TheTitleMarksTheChangeWhileTyping) {
  auto title = [] {
    wchar_t buf[256] = {};
    GetWindowTextW(App::hwnd, buf, 256);
    return std::wstring(buf);
  };
  struct Case {
    const char* name;
    bool note, dirtyBefore;
    const wchar_t* start;  // the editor's text when it opens
    int end;               // 0 Esc, 1 Ctrl+Enter, 2 Ctrl+Enter after typing away the text again
    bool dirtyAfter;
  } const cases[] = {
      {"typed, then Esc", false, false, L"", 0, false},
      {"typed, then committed", false, false, L"", 1, true},
      {"typed into a note, then Esc", true, false, L"", 0, false},
      {"typed into a note, then committed", true, false, L"", 1, true},
      {"typed and taken away, then committed", false, false, L"", 2, false},
      {"a changed tab, typed, then Esc", false, true, L"", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    g_tab->title = L"doc.pdf";
    SetDirty(c.dirtyBefore);
    const std::wstring clean = std::wstring(c.dirtyBefore ? L"*" : L"") + L"doc.pdf - VarnelDesk";
    StartTextEdit(0, 72, 700, c.start, -1, c.note, 0);
    EXPECT_EQ(title(), clean);
    SendMessageW(App::hText, WM_CHAR, L'x', 1);
    EXPECT_EQ(title(), L"*doc.pdf - VarnelDesk");
    EXPECT_TRUE(g_tab->dirty);
    if (c.end == 2) SendMessageW(App::hText, WM_CHAR, VK_BACK, 1);
    if (c.end == 0) {
      SendMessageW(App::hText, WM_KEYDOWN, VK_ESCAPE, 1);
    } else {
      KeyDown ctrl(VK_CONTROL);
      SendMessageW(App::hText, WM_KEYDOWN, VK_RETURN, 1);
    }
    EXPECT_FALSE(App::te.on);
    EXPECT_EQ(g_tab->dirty, c.dirtyAfter);
    EXPECT_EQ(title(), std::wstring(c.dirtyAfter ? L"*" : L"") + L"doc.pdf - VarnelDesk");
    Reset();
  }
}

// With the edit tool, the first press of a double click selects the line's box, and the double click opens
// the paragraph for editing. Delete after the commit takes away the new text; the old one stays off the page.
TEST_F(TextEditing, DeleteAfterEditingExistingTextLeavesTheOldTextOff) {
  ASSERT_TRUE(LoadFile(FixturePath(L"text-embedded.pdf"), false, L""));
  g_tab->zoomMode = 2;
  g_tab->zoom = 1.0;
  Relayout();
  App* a = g_tab;
  App::tool = Tool::Edit;
  const ObjBox line = LinesTopFirst()[1];
  POINT pt = PageToDev(0, (line.l + line.r) / 2, (line.b + line.t) / 2);
  ASSERT_TRUE(PtInRect(&App::rcView, pt));
  LPARAM at = MAKELPARAM(pt.x, pt.y);
  SendMessageW(App::hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(App::hwnd, WM_LBUTTONUP, 0, at);
  EXPECT_TRUE(a->boxSel);
  SendMessageW(App::hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageW(App::hwnd, WM_LBUTTONUP, 0, at);
  ASSERT_TRUE(App::te.on);
  ASSERT_TRUE(App::te.replace);
  EXPECT_FALSE(a->boxSel);
  int objects = FPDFPage_CountObjects(a->pdf.Page(0));
  size_t old = App::te.box.objs.size();
  Type(L"New words");
  EndTextEdit(true);
  ASSERT_EQ(Texts(*a), std::vector<std::wstring>{L"New words"});
  SendMessageW(App::hwnd, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_TRUE(Texts(*a).empty());
  EXPECT_EQ(Covers(*a), 0);
  EXPECT_TRUE(a->hidden.empty());
  EXPECT_EQ(FPDFPage_CountObjects(a->pdf.Page(0)), objects - (int)old);
  Undo();  // the new text comes back; the old one stays off
  EXPECT_EQ(Texts(*a), std::vector<std::wstring>{L"New words"});
  EXPECT_EQ(Covers(*a), 0);
}

// A document of the real-world corpus, or empty when there is none.
std::wstring CorpusPath(const std::wstring& name) {
  wchar_t buf[1024] = {};
  if (!GetEnvironmentVariableW(L"VARNEL_CORPUS", buf, 1024)) return L"";
  std::wstring path = buf;
  for (auto& ch : path)
    if (ch == L'/') ch = L'\\';
  if (!path.empty() && path[0] == L'\\') path = L"Z:" + path;
  path += L"\\" + name;
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? L"" : path;
}

void DoubleClick(POINT pt) {
  LPARAM at = MAKELPARAM(pt.x, pt.y);
  SendMessageW(App::hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(App::hwnd, WM_LBUTTONUP, 0, at);
  SendMessageW(App::hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageW(App::hwnd, WM_LBUTTONUP, 0, at);
}

// The same on real documents: a paragraph and the date line of a letter-size text page are edited by double
// click; Delete after one edit leaves the old text off the page, and a Thai document dropped during the next edit leaves that
// edit in the page.
TEST_F(TextEditing, RealDocumentKeepsItsEdits) {
  std::wstring page = CorpusPath(L"simple-text-1p.pdf"), dropped = CorpusPath(L"thai-truetype-outline-links-5p.pdf");
  if (page.empty() || dropped.empty()) GTEST_SKIP() << "no corpus (VARNEL_CORPUS)";
  ASSERT_TRUE(LoadFile(page, false, L""));
  g_tab->zoomMode = 2;
  g_tab->zoom = 1.0;
  Relayout();
  App* a = g_tab;
  App::tool = Tool::Edit;
  // The first line of the body, 121 points from the top.
  POINT body = PageToDev(0, 150, 792 - 121);
  ASSERT_TRUE(PtInRect(&App::rcView, body));
  DoubleClick(body);
  ASSERT_TRUE(App::te.on);
  ASSERT_TRUE(App::te.replace);
  EXPECT_FALSE(a->boxSel);
  std::vector<FPDF_PAGEOBJECT> old = App::te.box.objs;
  Type(L"First edit");
  EndTextEdit(true);
  SendMessageW(App::hwnd, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_TRUE(Texts(*a).empty());
  EXPECT_EQ(Covers(*a), 0);
  EXPECT_TRUE(a->hidden.empty());
  for (int i = 0; i < FPDFPage_CountObjects(a->pdf.Page(0)); ++i)
    EXPECT_EQ(std::count(old.begin(), old.end(), FPDFPage_GetObject(a->pdf.Page(0), i)), 0);
  Undo();
  ASSERT_EQ(Texts(*a), std::vector<std::wstring>{L"First edit"});

  DoubleClick(PageToDev(0, 100, 792 - 99));  // the date line
  ASSERT_TRUE(App::te.on);
  Type(L"Second edit");
  SendMessageW(App::hwnd, WM_DROPFILES, (WPARAM)DropOf(dropped), 0);
  EXPECT_FALSE(App::te.on);
  ASSERT_NE(g_tab, a);
  App* b = g_tab;
  ASSERT_NE(b->pdf.doc, nullptr);
  EXPECT_EQ(FPDF_GetPageCount(b->pdf.doc), 5);
  EndTextEdit(true);
  EXPECT_TRUE(b->added.empty());
  EXPECT_TRUE(b->hidden.empty());
  EXPECT_FALSE(b->dirty);
  EXPECT_EQ(Texts(*a), (std::vector<std::wstring>{L"First edit", L"Second edit"}));
  EXPECT_EQ(Covers(*a), 0);
}
// The letters of a page's text as Find and Copy read it, sorted; with `less` taken out once each and `more` put in.
std::wstring Letters(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text)
    if (iswalpha(c)) out += c;
  std::sort(out.begin(), out.end());
  return out;
}

std::wstring PageLetters(int page) {
  FPDF_TEXTPAGE tp = g_tab->pdf.Text(page);
  return Letters(tp ? PageText(tp, 0, FPDFText_CountChars(tp)) : L"");
}

std::wstring LettersBut(std::wstring letters, const std::wstring& less, const std::wstring& more) {
  for (wchar_t c : Letters(less)) {
    size_t at = letters.find(c);
    if (at != std::wstring::npos) letters.erase(at, 1);
  }
  return Letters(letters + more);
}

// A line box holds one line, however tall a glyph of it stands: entries of a reference card (10 pt words at 12 pt
// leading, one show per word, the first line of each entry in brackets of 14 pt; the same with brackets of 12 pt;
// at 15 pt leading) and a book cover (a 48 pt title with a 24 pt subtitle close under it). A tap on a word and Delete
// take its line only; a double-click and a short word replace its paragraph (the line alone, or with the line under
// it where the brackets are no taller than the words), at the size its words are set at.
TEST_F(TextEditing, ATapOrDoubleClickTakesOneLine) {
  const struct {
    const char* what;
    int page;
    double x, y;  // on a word of the line, in page points
    const wchar_t* line;
    const wchar_t* paragraph;
    double size;
  } cases[] = {
      {"bracketed line, 14 pt brackets", 0, 125, 679, L"print the value of it", L"print the value of it", 10},
      {"line under it", 0, 90, 667, L"to the right", L"to the right", 10},
      {"last line", 0, 90, 619, L"given by hand", L"given by hand", 10},
      {"bracketed line, 12 pt brackets", 1, 125, 679, L"print the value of it", L"print the value of it to the right",
       10},
      {"bracketed line, 15 pt leading", 2, 125, 673, L"print the value of it", L"print the value of it", 10},
      {"cover title", 3, 200, 615, L"Harbour Days", L"Harbour Days", 48},
      {"cover subtitle", 3, 250, 576, L"A Novel of the Coast", L"A Novel of the Coast", 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(LoadFile(FixturePath(L"edit-entries.pdf"), false, L""));
    g_tab->zoomMode = 2;
    g_tab->zoom = 1.0;
    App::tool = Tool::Edit;
    Relayout();
    GoPage(c.page);
    Relayout();
    App* a = g_tab;
    const std::wstring before = PageLetters(c.page);
    POINT at = PageToDev(c.page, c.x, c.y);
    ASSERT_TRUE(PtInRect(&App::rcView, at));

    OnLDown(at);
    OnLUp(at);
    ASSERT_TRUE(a->boxSel);
    EXPECT_LT(a->selBox.t - a->selBox.b, 1.5 * c.size);
    DeleteSelected();
    EXPECT_EQ(PageLetters(c.page), LettersBut(before, c.line, L""));
    Undo();
    ASSERT_EQ(PageLetters(c.page), before);

    ResetEditState();
    DoubleClick(at);
    ASSERT_TRUE(App::te.on) << Utf8(App::toast);
    ASSERT_TRUE(App::te.replace);
    EXPECT_EQ(App::fontSize, c.size);
    Type(L"Go");
    EndTextEdit(true);
    ASSERT_NE(TextRecord(), nullptr);
    EXPECT_EQ(TextRecord()->fontSize, c.size);
    EXPECT_EQ(PageLetters(c.page), LettersBut(before, c.paragraph, L"Go"));
    Reset();
  }
}

// On a page of a Thai tutorial set by TeX in Type 1 fonts without a usable Unicode map (the text page gives their
// codes), a double-click on a line of the body opens that line alone at its size, in the program's Sarabun: the
// codes are not what a face of the font's name would show.
TEST_F(TextEditing, ADoubleClickOnUnmappedTextOpensItsLine) {
  std::wstring path = CorpusPath(L"thai-toc-page-no-outline-74p.pdf");
  if (path.empty()) GTEST_SKIP() << "no corpus (VARNEL_CORPUS)";
  ASSERT_TRUE(LoadFile(path, false, L""));
  g_tab->zoomMode = 2;
  g_tab->zoom = 1.0;
  App::tool = Tool::Edit;
  App::textFont = Face(L"Tahoma");
  Relayout();
  GoPage(29);
  Relayout();
  POINT at = PageToDev(29, 300, 610);
  ASSERT_TRUE(PtInRect(&App::rcView, at));
  DoubleClick(at);
  ASSERT_TRUE(App::te.on);
  EXPECT_LT(App::te.box.t - App::te.box.b, 30);  // the line and the one under it, not the page
  EXPECT_NEAR(App::fontSize, 13, 1);
  EXPECT_STREQ(App::textFont.lfFaceName, L"Sarabun");
  EndTextEdit(false);
}
}  // namespace
