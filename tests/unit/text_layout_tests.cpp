// Text layout into glyph outlines: lines, wrapping, alignment, justification, spacing, colour and word breaks.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>
#include "core/app.h"
#include "editing/editing.h"
#include "editing/text_layout.h"
#include "ui/theme.h"

namespace {
struct Bounds {
  float l = 0, b = 0, r = 0, t = 0;
};

Bounds BoundsOf(FPDF_PAGEOBJECT obj) {
  Bounds v;
  FPDFPageObj_GetBounds(obj, &v.l, &v.b, &v.r, &v.t);
  return v;
}

// Metrics of App::textFont at `size` points in twentieths of a point, as the layout makes it.
TEXTMETRICW Metrics(double size) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf = App::textFont;
  lf.lfHeight = -(int)(size * 20 + 0.5);
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, f);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  DeleteObject(f);
  DeleteDC(dc);
  return tm;
}

double Advance(const std::wstring& s, double size) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf = App::textFont;
  lf.lfHeight = -(int)(size * 20 + 0.5);
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, f);
  SIZE sz{};
  GetTextExtentPoint32W(dc, s.c_str(), (int)s.size(), &sz);
  SelectObject(dc, old);
  DeleteObject(f);
  DeleteDC(dc);
  return sz.cx / 20.0;
}

// Left x and top y of every figure (subpath) of a path.
std::vector<std::pair<float, float>> Figures(FPDF_PAGEOBJECT path) {
  std::vector<std::pair<float, float>> out;
  int n = FPDFPath_CountSegments(path);
  for (int i = 0; i < n; ++i) {
    FPDF_PATHSEGMENT seg = FPDFPath_GetPathSegment(path, i);
    float x = 0, y = 0;
    FPDFPathSegment_GetPoint(seg, &x, &y);
    if (FPDFPathSegment_GetType(seg) == FPDF_SEGMENT_MOVETO || out.empty()) out.push_back({x, y});
    out.back().first = std::min(out.back().first, x);
    out.back().second = std::max(out.back().second, y);
  }
  return out;
}

struct Layout {
  FPDF_PAGEOBJECT path = nullptr;
  std::vector<LineInfo> lines;
  ~Layout() {
    if (path) FPDFPageObj_Destroy(path);
  }
};

void Make(Layout& out, const std::wstring& text, double size, double width, int align, double spacing = 0,
          COLORREF color = 0, int alpha = 255) {
  out.path = MakeTextPath(text, size, color, width, alpha, align, spacing, &out.lines);
}

// Word breaks supplied by the test instead of Uniscribe's: one item over the whole text, breaks at kBreaks.
std::set<int> g_breaks;
HRESULT WINAPI FakeItemize(const WCHAR*, int len, int, const SCRIPT_CONTROL*, const SCRIPT_STATE*,
                           SCRIPT_ITEM* items, int* count) {
  items[0] = {};
  items[1] = {};
  items[1].iCharPos = len;
  *count = 1;
  return S_OK;
}
HRESULT WINAPI FakeBreak(const WCHAR*, int len, const SCRIPT_ANALYSIS*, SCRIPT_LOGATTR* attrs) {
  for (int i = 0; i < len; ++i) {
    attrs[i] = {};
    attrs[i].fSoftBreak = g_breaks.count(i) ? 1 : 0;
  }
  return S_OK;
}
HRESULT WINAPI FailingItemize(const WCHAR*, int, int, const SCRIPT_CONTROL*, const SCRIPT_STATE*, SCRIPT_ITEM*,
                              int*) {
  return E_FAIL;
}

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

class TextLayout : public testing::Test {
 protected:
  static void SetUpTestSuite() { ui::LoadEmbeddedFonts(); }
  void SetUp() override {
    saved_ = App::textFont;
    fns_ = Uniscribe();
    LOGFONTW f{};
    lstrcpyW(f.lfFaceName, L"Sarabun");
    f.lfWeight = 400;
    f.lfCharSet = DEFAULT_CHARSET;
    App::textFont = f;
  }
  void TearDown() override {
    App::textFont = saved_;
    Uniscribe() = fns_;
    g_breaks.clear();
  }
  void InjectBreaks(std::set<int> at) {
    g_breaks = std::move(at);
    Uniscribe().itemize = FakeItemize;
    Uniscribe().breaks = FakeBreak;
  }
  LOGFONTW saved_{};
  BreakFns fns_;
};

TEST_F(TextLayout, OneLineAndItsEmptySuccessor) {
  for (const wchar_t* text : {L"abc\n", L"abc\r\n", L"abc\r\r\n"}) {
    Layout a;
    Make(a, text, 12, 0, 0);
    ASSERT_NE(a.path, nullptr) << text;
    ASSERT_EQ(a.lines.size(), 1u) << text;
    EXPECT_EQ(a.lines[0].text, L"abc");
    EXPECT_EQ(a.lines[0].x, 0);
    EXPECT_DOUBLE_EQ(a.lines[0].y, -Metrics(12).tmAscent / 20.0);
    EXPECT_NEAR(a.lines[0].width, Advance(L"abc", 12), 1e-9);
    Bounds b = BoundsOf(a.path);
    EXPECT_GE(b.l, -0.5f);
    EXPECT_LE(b.t, 0.1f);  // the text lies below the origin
    EXPECT_GT(b.t, a.lines[0].y);
    FS_MATRIX m{};
    ASSERT_TRUE(FPDFPageObj_GetMatrix(a.path, &m));
    EXPECT_EQ(m.a, 1);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.c, 0);
    EXPECT_EQ(m.d, 1);
    EXPECT_EQ(m.e, 0);
    EXPECT_EQ(m.f, 0);
    int fill = -1;
    FPDF_BOOL stroke = true;
    ASSERT_TRUE(FPDFPath_GetDrawMode(a.path, &fill, &stroke));
    EXPECT_EQ(fill, FPDF_FILLMODE_WINDING);
    EXPECT_FALSE(stroke);
  }
}

TEST_F(TextLayout, CrLfGivesTheSameLayoutAsLf) {
  Layout lf, crlf;
  Make(lf, L"first line\nsecond\n\nfourth", 11, 0, 1);
  Make(crlf, L"first line\r\nsecond\r\n\r\nfourth", 11, 0, 1);
  ASSERT_EQ(lf.lines.size(), 3u);
  ASSERT_EQ(crlf.lines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lf.lines[i].text, crlf.lines[i].text);
    EXPECT_EQ(lf.lines[i].x, crlf.lines[i].x);
    EXPECT_EQ(lf.lines[i].y, crlf.lines[i].y);
    EXPECT_EQ(lf.lines[i].width, crlf.lines[i].width);
  }
  // The empty third paragraph still takes its line.
  int height = Metrics(11).tmHeight + Metrics(11).tmExternalLeading;
  EXPECT_DOUBLE_EQ(lf.lines[2].y - lf.lines[1].y, -2 * height / 20.0);
  Bounds a = BoundsOf(lf.path), b = BoundsOf(crlf.path);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.b, b.b);
  EXPECT_EQ(a.r, b.r);
  EXPECT_EQ(a.t, b.t);
}

TEST_F(TextLayout, NothingToDrawGivesNull) {
  for (const wchar_t* text : {L"", L"   ", L"\t \t", L"\n\r\n  \n"}) {
    std::vector<LineInfo> lines;
    FPDF_PAGEOBJECT p = MakeTextPath(text, 12, 0, 200, 255, 3, 0, &lines);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(lines.empty());
    if (p) FPDFPageObj_Destroy(p);
  }
  // Entries already in the list stay; new ones are appended.
  std::vector<LineInfo> lines{{L"kept", 1, 2, 3}};
  FPDF_PAGEOBJECT p = MakeTextPath(L"x", 12, 0, 0, 255, 0, 0, &lines);
  ASSERT_NE(p, nullptr);
  FPDFPageObj_Destroy(p);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, L"kept");
  EXPECT_EQ(lines[1].text, L"x");
}

// A face with no Thai: its name when the system has it, else empty.
std::wstring FaceWithoutThai() {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  lf.lfHeight = -20;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpyW(lf.lfFaceName, L"DejaVu Sans Mono");
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, f);
  wchar_t got[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, got);
  WORD glyph = 0;
  GetGlyphIndicesW(dc, L"\x0E01", 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  DeleteObject(f);
  DeleteDC(dc);
  return lstrcmpiW(got, lf.lfFaceName) == 0 && glyph == 0xFFFF ? lf.lfFaceName : L"";
}

// Outlines take no fallback glyphs: text the chosen face cannot draw is drawn whole in the program's Sarabun, with
// the same outlines and lines as when Sarabun was chosen; text it can draw stays in it.
TEST_F(TextLayout, CharactersTheFaceLacksAreDrawnInAFaceThatHasThem) {
  std::wstring without = FaceWithoutThai();
  if (without.empty()) GTEST_SKIP() << "no installed face without Thai";
  struct Case {
    const wchar_t* text;
    bool fallsBack;
  } cases[] = {{L"แก้ไขที่นี่แล้ว", true}, {L"Mixed แก้ไข text", true}, {L"Latin only", false}};
  for (const Case& c : cases) {
    Layout own, other;
    Make(own, c.text, 14, 0, 0);
    lstrcpynW(App::textFont.lfFaceName, without.c_str(), LF_FACESIZE);
    Make(other, c.text, 14, 0, 0);
    lstrcpyW(App::textFont.lfFaceName, L"Sarabun");
    ASSERT_TRUE(own.path && other.path);
    Bounds a = BoundsOf(own.path), b = BoundsOf(other.path);
    bool same = FPDFPath_CountSegments(own.path) == FPDFPath_CountSegments(other.path) && a.l == b.l &&
                a.b == b.b && a.r == b.r && a.t == b.t;
    EXPECT_EQ(same, c.fallsBack) << std::string(c.text, c.text + 4);
    ASSERT_EQ(own.lines.size(), other.lines.size());
    if (c.fallsBack) EXPECT_EQ(own.lines[0].width, other.lines[0].width);
    lstrcpynW(App::textFont.lfFaceName, without.c_str(), LF_FACESIZE);
    EXPECT_TRUE(FaceDrawsText(c.text));
    lstrcpyW(App::textFont.lfFaceName, L"Sarabun");
  }
  // A zero-width space needs no glyph; a noncharacter has none in any face, and the text is refused.
  EXPECT_TRUE(FaceDrawsText(L"แก้ไข\x200Bที่นี่"));
  EXPECT_FALSE(FaceDrawsText(L"a\xFFFE"));
}

// Characters are judged whole: a surrogate pair is one character, drawn from a face whose character map has it
// (DejaVu Sans has the emoji), by its own glyph; a character no installed face has, or half of a pair, is refused.
TEST_F(TextLayout, CharactersBeyondTheBmpAreJudgedWhole) {
  struct Case {
    const wchar_t* text;
    bool drawn;
  } cases[] = {{L"Иванов Пётр", true},
               {L"Καλημέρα", true},
               {L"王小明", true},
               {L"שלום", true},
               {L"p < 0.05 with α = 0.05, β blocker", true},
               {L"Smile \U0001F600", true},
               {L"\U0001F600", true},
               {L"\U00020BB7野家", false},   // CJK Extension B: no installed face
               {L"Smile \xD83D", false},    // the first half of a pair alone
               {L"Smile \xDE00", false}};   // the second half alone
  for (const Case& c : cases) EXPECT_EQ(FaceDrawsText(c.text), c.drawn) << (int)c.text[0];

  // Drawn by glyph: the smiling face has the eyes, mouth and teeth of its outline, not the two empty boxes its
  // halves would give; the line is as wide as the glyph's advance.
  lstrcpyW(App::textFont.lfFaceName, L"DejaVu Sans");
  Layout emoji, box;
  Make(emoji, L"\U0001F600", 20, 0, 0);
  Make(box, L"\xFFFF", 20, 0, 0);  // a noncharacter: the face's empty box
  lstrcpyW(App::textFont.lfFaceName, L"Sarabun");
  ASSERT_TRUE(emoji.path && box.path);
  EXPECT_GT(Figures(emoji.path).size(), 2 * Figures(box.path).size());
  ASSERT_EQ(emoji.lines.size(), 1u);
  Bounds b = BoundsOf(emoji.path);
  EXPECT_GT(emoji.lines[0].width, 0.8 * (b.r - b.l));
  EXPECT_LT(emoji.lines[0].width, 1.5 * (b.r - b.l));

  // A right-to-left word is written left to right as it is drawn; a left-to-right one as it is typed.
  EXPECT_EQ(VisualOrder(L"שלום"), U"םולש");
  EXPECT_EQ(VisualOrder(L"ab \U0001F600 c"), U"ab \U0001F600 c");
}

TEST_F(TextLayout, AlignmentWithoutWrapUsesTheWidestLine) {
  const std::wstring text = L"a\nmuch longer line\nmid line";
  Layout right, justify, centre;
  Make(right, text, 12, 0, 2);
  Make(justify, text, 12, 0, 3);
  Make(centre, text, 12, 0, 1);
  ASSERT_EQ(right.lines.size(), 3u);
  double widest = right.lines[1].width;
  for (const LineInfo& l : right.lines) EXPECT_NEAR(l.x + l.width, widest, 0.05) << std::string(l.text.begin(), l.text.end());
  EXPECT_EQ(right.lines[1].x, 0);
  for (const LineInfo& l : justify.lines) EXPECT_EQ(l.x, 0);
  EXPECT_NEAR(justify.lines[0].width, Advance(L"a", 12), 1e-9);
  // Centre offsets are whole twentieths, truncated.
  double w0 = centre.lines[0].width * 20;
  EXPECT_DOUBLE_EQ(centre.lines[0].x, (int)((widest * 20 - w0) / 2) / 20.0);
}

TEST_F(TextLayout, WrappingIsGreedyAndLongWordsStandAlone) {
  struct Case {
    const wchar_t* text;
    double width;
    int align;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"Supercalifragilistic word", 30, 0, {L"Supercalifragilistic", L"word"}},
      {L"one two three four five six", 60, 0, {}},
      {L"tiny words here   ", 1000, 2, {L"tiny words here"}},
      {L"a\tb c", 0, 0, {L"a\tb c"}},
  };
  for (const Case& c : cases) {
    Layout a;
    Make(a, c.text, 12, c.width, c.align);
    std::vector<std::wstring> got;
    for (const LineInfo& l : a.lines) got.push_back(l.text);
    if (!c.lines.empty()) {
      EXPECT_EQ(got, c.lines);
    }
    for (size_t i = 0; i < a.lines.size(); ++i) {
      const LineInfo& l = a.lines[i];
      EXPECT_NEAR(l.width, Advance(l.text, 12), 1e-9);
      if (c.align == 2) {
        EXPECT_NEAR(l.x + l.width, c.width, 0.05);  // trailing spaces do not count
      }
      // Greedy: the next line's first word would not have fitted.
      if (i + 1 < a.lines.size() && l.width <= c.width) {
        std::wstring next = a.lines[i + 1].text.substr(0, a.lines[i + 1].text.find(L' '));
        EXPECT_GT(Advance(l.text + L" " + next, 12), c.width);
      }
    }
  }
  Layout longWord;
  Make(longWord, L"Supercalifragilistic word", 12, 30, 0);
  EXPECT_GT(longWord.lines[0].width, 30);
  EXPECT_GT(BoundsOf(longWord.path).r, 30);
}

TEST_F(TextLayout, LineSpacingSetsTheBaselineDistance) {
  Layout a, own;
  Make(a, L"one\ntwo\nthree", 20, 0, 0, 14);
  Make(own, L"one\ntwo\nthree", 20, 0, 0, 0);
  ASSERT_EQ(a.lines.size(), 3u);
  EXPECT_DOUBLE_EQ(a.lines[1].y - a.lines[0].y, -14);
  EXPECT_DOUBLE_EQ(a.lines[2].y - a.lines[1].y, -14);
  TEXTMETRICW tm = Metrics(20);
  EXPECT_DOUBLE_EQ(own.lines[1].y - own.lines[0].y, -(tm.tmHeight + tm.tmExternalLeading) / 20.0);
  Layout rounded;
  Make(rounded, L"a\nb", 10, 0, 0, 12.04);  // 240.8 twentieths round to 241
  EXPECT_DOUBLE_EQ(rounded.lines[1].y - rounded.lines[0].y, -241 / 20.0);
}

TEST_F(TextLayout, FillColourAndAlpha) {
  Layout a;
  Make(a, L"Watermark", 30, 0, 0, 0, 150 + 150 * 256 + 150 * 65536, 90);
  ASSERT_NE(a.path, nullptr);
  unsigned r = 0, g = 0, b = 0, alpha = 0;
  ASSERT_TRUE(FPDFPageObj_GetFillColor(a.path, &r, &g, &b, &alpha));
  EXPECT_EQ(r, 150u);
  EXPECT_EQ(g, 150u);
  EXPECT_EQ(b, 150u);
  EXPECT_EQ(alpha, 90u);
  Layout c;
  Make(c, L"x", 12, 0, 0, 0, RGB(29, 78, 216));
  ASSERT_TRUE(FPDFPageObj_GetFillColor(c.path, &r, &g, &b, &alpha));
  EXPECT_EQ(r, 29u);
  EXPECT_EQ(g, 78u);
  EXPECT_EQ(b, 216u);
  EXPECT_EQ(alpha, 255u);
}

TEST_F(TextLayout, BoldIsWiderThanRegular) {
  Layout regular, bold;
  Make(regular, L"Bold", 20, 0, 0);
  App::textFont.lfWeight = 700;
  Make(bold, L"Bold", 20, 0, 0);
  EXPECT_GT(BoundsOf(bold.path).r - BoundsOf(bold.path).l, BoundsOf(regular.path).r - BoundsOf(regular.path).l);
}

TEST_F(TextLayout, JustifiedLinesFillTheWrapWidth) {
  // A plain text: every line but the last of its paragraph spans the width.
  Layout a;
  Make(a, L"one two three four five six seven eight nine ten\nlast", 12, 100, 3);
  ASSERT_GE(a.lines.size(), 3u);
  for (size_t i = 0; i + 2 < a.lines.size(); ++i) {
    EXPECT_EQ(a.lines[i].x, 0);
    EXPECT_EQ(a.lines[i].width, 100);
  }
  const LineInfo& paraLast = a.lines[a.lines.size() - 2];
  EXPECT_NEAR(paraLast.width, Advance(paraLast.text, 12), 1e-9);
  EXPECT_EQ(a.lines.back().text, L"last");
  EXPECT_NEAR(a.lines.back().width, Advance(L"last", 12), 1e-9);
  // A single segment too long for the line is not justified.
  Layout single;
  Make(single, L"Supercalifragilistic word", 12, 30, 3);
  EXPECT_NEAR(single.lines[0].width, Advance(L"Supercalifragilistic", 12), 1e-9);
}

TEST_F(TextLayout, JustifyGapsGoOverSpacesOrOverEveryBreak) {
  // Segments "I ", "I", "I " and a long word on the next line: one segment ends in a space, one does not.
  const std::wstring text = L"I II WWWWWWWWWWWWWWWWWWWW";
  InjectBreaks({2, 3, 5});
  const double size = 10;
  TEXTMETRICW tm = Metrics(size);
  double natural = Advance(L"I II", size);
  double gapI = Advance(L"I", size);
  struct Case {
    double slack;  // points of extra width
    bool overSpaces;
  } cases[] = {{0.4 * tm.tmHeight / 20.0, true}, {0.7 * tm.tmHeight / 20.0, false}};
  for (const Case& c : cases) {
    Layout a;
    Make(a, text, size, natural + c.slack, 3);
    ASSERT_EQ(a.lines.size(), 2u);
    EXPECT_EQ(a.lines[0].text, L"I II");
    EXPECT_DOUBLE_EQ(a.lines[0].width, (int)((natural + c.slack) * 20) / 20.0);
    // Left edges of the three I glyphs on the first line.
    std::vector<float> xs;
    for (auto& f : Figures(a.path))
      if (f.second > a.lines[0].y - 1) xs.push_back(f.first);
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(xs.size(), 3u);
    double extra = (int)((natural + c.slack) * 20) / 20.0 - natural;
    double second = xs[2] - xs[1];
    EXPECT_NEAR(second, c.overSpaces ? gapI : gapI + extra / 2, 0.1);
    EXPECT_NEAR(xs[1] - xs[0], Advance(L"I ", size) + (c.overSpaces ? extra : extra / 2), 0.1);
  }
}

TEST_F(TextLayout, ThaiWrapsAtInjectedWordStarts) {
  // "ภาษาไทย" "ไม่มี" "ช่องว่าง" "ระหว่าง" "คำ": no spaces at all.
  const std::wstring words[] = {L"ภาษาไทย", L"ไม่มี", L"ช่องว่าง", L"ระหว่าง", L"คำ"};
  std::wstring text;
  std::set<int> starts;
  for (const auto& w : words) {
    if (!text.empty()) starts.insert((int)text.size());
    text += w;
  }
  InjectBreaks(starts);
  Layout a;
  Make(a, text, 14, Advance(L"ภาษาไทยไม่มี", 14) + 1, 0);
  ASSERT_GE(a.lines.size(), 3u);
  std::wstring joined;
  for (const LineInfo& l : a.lines) {
    EXPECT_TRUE(joined.empty() || starts.count((int)joined.size())) << joined.size();
    joined += l.text;
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(a.lines[0].text, L"ภาษาไทยไม่มี");

  // A failing itemizer falls back to the space rule; tabs are no spaces.
  Uniscribe().itemize = FailingItemize;
  std::vector<char> flags = SoftBreaks(L"ab  cd\tef g");
  std::vector<char> want = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(flags, want);
  Layout spaced;
  Make(spaced, text, 14, 30, 0);
  ASSERT_EQ(spaced.lines.size(), 1u);  // nothing to break at
}

TEST_F(TextLayout, SystemBreaksOfThai) {
  if (!UnderWine()) GTEST_SKIP() << "Windows breaks Thai between words";
  // Wine's Uniscribe breaks Thai only at spaces.
  Layout a;
  Make(a, L"สวัสดีครับทุกคน ทดสอบการตัดคำ", 14, 40, 0);
  ASSERT_EQ(a.lines.size(), 2u);
  EXPECT_EQ(a.lines[0].text, L"สวัสดีครับทุกคน");
  EXPECT_EQ(a.lines[1].text, L"ทดสอบการตัดคำ");
  std::vector<char> flags = SoftBreaks(L"ab cd");
  EXPECT_EQ(flags, (std::vector<char>{0, 0, 0, 1, 0}));
}
}  // namespace
