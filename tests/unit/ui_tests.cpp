// The interface toolkit: palette and themes, fonts.
#include <gtest/gtest.h>
#include <windows.h>
#include <gdiplus.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "ui/draw.h"
#include "ui/strings.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include "ui/widgets.h"
#include "tests/unit/test_support.h"
#include "tests/unit/ui_picture.h"

using namespace uitest;

namespace {


// Checks the interface toolkit from the outside: palette and theme choice, fonts, SVG icon paths,
// button and scroll bar drawing, string helpers and the translation table. Most tests run a table
// of cases, set the toolkit's global state, call it and compare the result. The theme setting,
// dpi, palette and fonts are shared by the whole process, so tests that change them go back to the
// light theme, 96 dpi and the embedded fonts at their end. The last part reads the program's own
// sources and looks up the Thai texts it finds there in the table.
const wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Sets or removes "AppsUseLightTheme" for one test and puts the old state back.
class LightThemeValue {
 public:
  // Remembers the value on construction. If the key or the value is absent, had_ stays false, and
  // the destructor then removes the value instead of writing one.
  LightThemeValue() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      DWORD size = sizeof old_;
      had_ = RegQueryValueExW(key, L"AppsUseLightTheme", nullptr, nullptr, (BYTE*)&old_, &size) == ERROR_SUCCESS;
      RegCloseKey(key);
    }
  }
  ~LightThemeValue() { Set(had_ ? (int)old_ : -1); }
  // -1 removes the value.
  void Set(int v) {
    HKEY key;
    // Creates the key if it is gone, so the old value can be put back even after a test has
    // deleted the whole key.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return;
    if (v < 0) {
      RegDeleteValueW(key, L"AppsUseLightTheme");
    } else {
      DWORD d = (DWORD)v;
      RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, (const BYTE*)&d, sizeof d);
    }
    RegCloseKey(key);
  }

 private:
  bool had_ = false;
  DWORD old_ = 1;
};

struct NamedColour {
  const char* name;
  // Points at the live palette entry, so the same table can be checked again after each
  // ApplyTheme.
  COLORREF* global;
  COLORREF light, dark;
};

const NamedColour kColours[] = {
    {"ACCENT", &ui::ACCENT, RGB(79, 70, 229), RGB(140, 150, 255)},
    {"ACCENT_HOT", &ui::ACCENT_HOT, RGB(67, 56, 202), RGB(165, 173, 255)},
    {"ACCENT_SOFT", &ui::ACCENT_SOFT, RGB(238, 242, 255), RGB(50, 53, 88)},
    {"ACCENT_LINE", &ui::ACCENT_LINE, RGB(199, 210, 254), RGB(72, 78, 130)},
    {"ON_ACCENT", &ui::ON_ACCENT, RGB(255, 255, 255), RGB(18, 20, 38)},
    {"BG", &ui::BG, RGB(233, 235, 239), RGB(28, 29, 32)},
    {"PANEL", &ui::PANEL, RGB(247, 248, 250), RGB(38, 40, 44)},
    {"BAR", &ui::BAR, RGB(255, 255, 255), RGB(43, 45, 49)},
    {"TABBAR", &ui::TABBAR, RGB(226, 229, 235), RGB(24, 25, 28)},
    {"LINE", &ui::LINE, RGB(218, 221, 228), RGB(64, 67, 74)},
    {"TEXT", &ui::TEXT, RGB(31, 36, 48), RGB(230, 232, 236)},
    {"MUTED", &ui::MUTED, RGB(107, 114, 128), RGB(152, 158, 170)},
    {"HOVER", &ui::HOVER, RGB(236, 238, 242), RGB(60, 63, 70)},
    {"PRESS", &ui::PRESS, RGB(220, 223, 230), RGB(76, 79, 87)},
    {"ICON", &ui::ICON, RGB(60, 66, 80), RGB(206, 210, 218)},
    {"SURFACE", &ui::SURFACE, RGB(255, 255, 255), RGB(30, 31, 34)},
    {"DISABLED", &ui::DISABLED, RGB(175, 180, 190), RGB(102, 106, 115)},
};

// Reads the colour back from the GDI object itself, which shows whether the brush was rebuilt
// after a palette change and not merely that the variable is set.
COLORREF BrushColour(HBRUSH b) {
  LOGBRUSH lb{};
  GetObjectW(b, sizeof lb, &lb);
  return lb.lbColor;
}

}  // namespace

// Needs the palette to be untouched or put back to light by whatever ran before it. The
// static_assert stops the build when a row is added to or dropped from the table without changing
// the count here.
TEST(Theme, PaletteStartsLight) {
  static_assert(sizeof(kColours) / sizeof(kColours[0]) == 17);
  EXPECT_FALSE(ui::g_dark);
  for (const NamedColour& n : kColours) EXPECT_EQ(*n.global, n.light) << n.name;
}

// Setting 0 follows Windows, 1 is light and 2 is dark whatever Windows says. Values outside that
// range, 7 and -1 here, give light even while Windows asks for dark.
TEST(Theme, SettingAndWindowsChooseEveryColour) {
  struct Case {
    int themeSet;
    int appsUseLight;  // -1: value absent
    bool dark;
  } cases[] = {
      {0, -1, false}, {0, 0, true}, {0, 1, false}, {0, 2, false}, {1, 0, false}, {1, -1, false},
      {2, 1, true},   {2, -1, true}, {7, 0, false}, {-1, 0, false},
  };
  LightThemeValue reg;
  ASSERT_EQ(App::hwnd, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "themeSet " << c.themeSet << ", AppsUseLightTheme " << c.appsUseLight);
    reg.Set(c.appsUseLight);
    App::themeSet = c.themeSet;
    // Just the value 0 means dark; an absent value, 1 and an unexpected 2 all mean light.
    EXPECT_EQ(SystemDark(), c.appsUseLight == 0);
    ApplyTheme();
    EXPECT_EQ(ui::g_dark, c.dark);
    for (const NamedColour& n : kColours) EXPECT_EQ(*n.global, c.dark ? n.dark : n.light) << n.name;
    ASSERT_NE(g_editBrush, nullptr);
    // The edit brush has to follow the palette in each case, otherwise edit fields would keep the
    // background of the previous theme.
    EXPECT_EQ(BrushColour(g_editBrush), ui::SURFACE);
  }
  // Setting 1 gives light without looking at the registry, so this works while the last case's
  // value is still in place; reg restores that one when the test ends.
  App::themeSet = 1;
  ApplyTheme();
}

// A second call with the same setting must set the dark colours again, not toggle or shift the
// current ones. The brush is compared with the literal dark SURFACE value, so palette and brush
// cannot drift together unnoticed.
TEST(Theme, ApplyingTwiceKeepsTheColours) {
  App::themeSet = 2;
  ApplyTheme();
  COLORREF accent = ui::ACCENT;
  ApplyTheme();
  EXPECT_EQ(ui::ACCENT, accent);
  EXPECT_EQ(BrushColour(g_editBrush), RGB(30, 31, 34));
  App::themeSet = 1;
  ApplyTheme();
}

TEST(Theme, MissingPersonalizeKeyMeansLight) {
  // The key under HKCU may be absent on a fresh profile: rename it away for the test.
  HKEY themes;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes", 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &themes, nullptr),
            ERROR_SUCCESS);
  // Constructed before the key is deleted: it has to read the old value first, and its destructor
  // then creates the key again if there was a value to restore.
  LightThemeValue reg;
  reg.Set(0);
  // Shows that Windows counts as dark at this point, so the light result below comes from the
  // missing key and not from an earlier state.
  ASSERT_TRUE(SystemDark());
  // Deletes the key together with the value inside it; the handle to its parent stays open for
  // this.
  RegDeleteKeyW(themes, L"Personalize");
  EXPECT_FALSE(SystemDark());
  App::themeSet = 0;
  ApplyTheme();
  EXPECT_FALSE(ui::g_dark);
  RegCloseKey(themes);
  // The palette was checked to be light just above, so resetting the setting is enough here
  // without another ApplyTheme.
  App::themeSet = 1;
}

TEST(Theme, SystemLibrariesLoadFromTheSystemFolder) {
  HMODULE m = LoadSystemLibrary(L"dwmapi.dll");
  ASSERT_NE(m, nullptr);
  wchar_t path[MAX_PATH], sys[MAX_PATH];
  GetModuleFileNameW(m, path, MAX_PATH);
  GetSystemDirectoryW(sys, MAX_PATH);
  // Compares just the length of the system folder and ignores case, since Windows may report the
  // same path as "System32" or "system32".
  EXPECT_EQ(_wcsnicmp(path, sys, wcslen(sys)), 0) << path;
  EXPECT_EQ(LoadSystemLibrary(L"no-such-library.dll"), nullptr);
  FreeLibrary(m);
}

// --- Fonts ---

namespace {
// The two names can differ: the LOGFONT repeats what was requested, while the device context tells
// which font GDI picked, possibly a substitute.
struct FontFacts {
  std::wstring face;    // what a device context reports
  std::wstring asked;   // the face name the font was made with
  LONG height = 0;
  LONG weight = 0;
};

FontFacts Facts(HFONT f) {
  FontFacts r;
  LOGFONTW lf{};
  GetObjectW(f, sizeof lf, &lf);
  r.asked = lf.lfFaceName;
  r.height = lf.lfHeight;
  r.weight = lf.lfWeight;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, f);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  // The font is deselected before the DC goes away, because a font that is still selected cannot
  // be deleted when the fonts are made anew.
  SelectObject(dc, old);
  DeleteDC(dc);
  r.face = face;
  return r;
}

struct FontCase {
  // The address of the global handle, not its value, since the handles are made again by InitFonts
  // for each dpi.
  HFONT* font;
  const wchar_t* face;
  // Negative heights ask for a character height in pixels. Both dpi values are written out because
  // plain scaling by 1.5 leaves halves that end differently: 13 gives 19.5 and is expected as 20,
  // 11 gives 16.5 and is expected as 16.
  LONG h96, h144, weight;
};

// Taking the array by reference with its size makes the compiler insist on exactly four cases, one
// for each toolkit font. The dpi must be set before InitFonts, which builds the fonts for the
// current value; the end repeats that for 96 so that later tests find the normal sizes.
void CheckFonts(const FontCase (&cases)[4], bool checkReportedFace) {
  for (int dpi : {96, 144}) {
    ui::g_dpi = dpi;
    ui::InitFonts();
    for (const FontCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "dpi " << dpi << ", face " << testing::PrintToString(std::wstring(c.face)));
      ASSERT_NE(*c.font, nullptr);
      FontFacts f = Facts(*c.font);
      EXPECT_EQ(f.asked, c.face);
      // Skipped for Segoe UI, which may not be installed where the tests run; GDI would then
      // report a substitute although the request was right.
      if (checkReportedFace) {
        EXPECT_EQ(f.face, c.face);
      }
      EXPECT_EQ(f.height, dpi == 96 ? c.h96 : c.h144);
      EXPECT_EQ(f.weight, c.weight);
    }
  }
  ui::g_dpi = 96;
  ui::InitFonts();
}
}  // namespace

TEST(Fonts, EmbeddedFontsAtBothDpis) {
  ui::LoadEmbeddedFonts();
  ASSERT_TRUE(ui::g_fontsLoaded);
  const FontCase cases[4] = {
      {&ui::g_font, L"Sarabun", -13, -20, 400},
      {&ui::g_fontSmall, L"Sarabun", -12, -18, 400},
      {&ui::g_fontBold, L"Prompt Medium", -12, -18, 500},
      {&ui::g_fontTitle, L"Prompt SemiBold", -16, -24, 600},
  };
  CheckFonts(cases, true);
}

// Loads a font set that lacks a font and expects the fallback to be all or nothing: a mix of
// embedded and system faces would be wrong even for the fonts that did load.
TEST(Fonts, OneMissingFontMakesAllFourSegoe) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring dll = exe;
  // Keeps the folder with its trailing backslash, so the library is looked up beside the test
  // program whatever the current directory is.
  dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + L"fonts_partial.dll";
  // Loaded as data, the library gives access to its resources and none of its code runs.
  HMODULE partial = LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(partial, nullptr);
  ui::LoadEmbeddedFonts(partial);
  EXPECT_FALSE(ui::g_fontsLoaded);
  const FontCase cases[4] = {
      {&ui::g_font, L"Segoe UI", -12, -18, 400},
      {&ui::g_fontSmall, L"Segoe UI", -11, -16, 400},
      {&ui::g_fontBold, L"Segoe UI", -12, -18, 600},
      {&ui::g_fontTitle, L"Segoe UI", -16, -24, 600},
  };
  CheckFonts(cases, false);
  // "Sarabun" was registered from the partial set, yet the body font does not use it.
  EXPECT_EQ(Facts(ui::g_font).asked, L"Segoe UI");
  FreeLibrary(partial);
  // Brings back the complete embedded set and makes the fonts from it, so later tests do not draw
  // with the fallback.
  ui::LoadEmbeddedFonts();
  ui::InitFonts();
}

// --- SVG path data ---

namespace {
using Gdiplus::PointF;

// Records the figures as text, one element per call, points rounded to 1/1000.
struct RecordingSink : ui::PathSink {
  std::vector<std::string> calls;
  static std::string Pt(PointF p) {
    char buf[64];
    // Values that would print as zero with three decimals lose their sign: -0.0002 would otherwise
    // give "-0.000" and fail against "0.000".
    auto r = [](float v) { return std::fabs(v) < 0.0005f ? 0.0f : v; };  // no "-0.000"
    snprintf(buf, sizeof buf, "%.3f,%.3f", r(p.X), r(p.Y));
    return buf;
  }
  void StartFigure() override { calls.push_back("M"); }
  void Line(PointF a, PointF b) override { calls.push_back("L " + Pt(a) + " " + Pt(b)); }
  void Bezier(PointF a, PointF c1, PointF c2, PointF b) override {
    calls.push_back("C " + Pt(a) + " " + Pt(c1) + " " + Pt(c2) + " " + Pt(b));
  }
  void CloseFigure() override { calls.push_back("Z"); }
};

std::vector<std::string> Parse(const char* data) {
  RecordingSink s;
  ui::ParseSvgPath(data, s);
  return s.calls;
}
}  // namespace

TEST(SvgPath, ExactFiguresOfQuotedIcons) {
  using V = std::vector<std::string>;
  // A circle of radius 8 around (12, 12): k = 4/3 tan(pi/8) gives the control offset 4.418.
  const V minus = {
      "M",
      "C 4.000,12.000 4.000,16.418 7.582,20.000 12.000,20.000",
      "C 12.000,20.000 16.418,20.000 20.000,16.418 20.000,12.000",
      "C 20.000,12.000 20.000,7.582 16.418,4.000 12.000,4.000",
      "C 12.000,4.000 7.582,4.000 4.000,7.582 4.000,12.000",
      "M",
      "L 8.000,12.000 16.000,12.000",
  };
  struct Case {
    const char* name;
    V calls;
  } cases[] = {
      {"chev", {"M", "L 9.000,6.000 15.000,12.000", "L 15.000,12.000 9.000,18.000"}},
      {"check", {"M", "L 5.000,12.500 9.500,17.000", "L 9.500,17.000 19.000,7.000"}},
      {"close", {"M", "L 6.000,6.000 18.000,18.000", "M", "L 18.000,6.000 6.000,18.000"}},
      {"minus", minus},
      {"book",
       {"M", "C 12.000,6.500 10.000,5.000 7.000,4.500 3.500,4.500", "L 3.500,4.500 3.500,18.000",
        "C 3.500,18.000 7.000,18.000 10.000,18.500 12.000,20.000",
        "C 12.000,20.000 14.000,18.500 17.000,18.000 20.500,18.000", "L 20.500,18.000 20.500,4.500",
        "C 20.500,4.500 17.000,4.500 14.000,5.000 12.000,6.500", "Z", "M", "L 12.000,6.500 12.000,20.000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes through the icon table and the parser together, so a change to an icon's data shows up
    // here as well as a change in the parser.
    EXPECT_EQ(Parse(ui::IconData(c.name)), c.calls);
  }
}

TEST(SvgPath, GrammarAndStops) {
  using V = std::vector<std::string>;
  // The second case splits "1-1.5.5e1-2" into 1, -1.5, .5e1 and -2: a sign or a second decimal
  // point begins a new number. That gives the points (1, -1.5) and (5, -2). In the first case the
  // relative pairs add up from (1, 1) to (3, 3) and then (6, 3).
  struct Case {
    const char* data;
    V calls;
  } cases[] = {
      // Implicit repeats: after m a line, after l the line again; numbers run together.
      {"m1 1 2 2 3 0", {"M", "L 1.000,1.000 3.000,3.000", "L 3.000,3.000 6.000,3.000"}},
      {"M0 0L1-1.5.5e1-2", {"M", "L 0.000,0.000 1.000,-1.500", "L 1.000,-1.500 5.000,-2.000"}},
      {"M1,2h3v4H0V0", {"M", "L 1.000,2.000 4.000,2.000", "L 4.000,2.000 4.000,6.000", "L 4.000,6.000 0.000,6.000",
                        "L 0.000,6.000 0.000,0.000"}},
      // Z returns to the start of the figure; a relative move starts from there.
      {"M2 2h2zm1 1h1", {"M", "L 2.000,2.000 4.000,2.000", "Z", "M", "L 3.000,3.000 4.000,3.000"}},
      // An unknown command letter stops; what was built stays.
      {"M0 0L1 1Q2 2 3 3L4 4", {"M", "L 0.000,0.000 1.000,1.000"}},
      {"M0 0L1 1S2 2 3 3", {"M", "L 0.000,0.000 1.000,1.000"}},
      // A character outside the grammar after a command stops.
      {"M0 0L1 1;L2 2", {"M", "L 0.000,0.000 1.000,1.000"}},
      // A number without any command before it, a number missing, nothing at all.
      {"1 2", {}},
      {"M0 0L1", {"M"}},
      {"", {}},
      {"M0 0z3", {"M", "Z"}},
      // An arc with rx 0 is a straight line; exponents with signs.
      {"M0 0A0 5 0 0 1 10 0", {"M", "L 0.000,0.000 10.000,0.000"}},
      {"M1e1 2E-1l-1e+1 0", {"M", "L 10.000,0.200 0.000,0.200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(Parse(c.data), c.calls);
  }
}

TEST(SvgPath, ArcRadiiTooSmallAreScaledToAHalfEllipse) {
  // Radius 1 between points 10 apart becomes radius 5: one half circle in two segments.
  RecordingSink s;
  PointF cur(0, 0);
  // The control offset for radius 5 is 5 x 0.5523 = 2.761, so the first curve has control points
  // at y = -2.761 and x = 5 - 2.761 = 2.239. With y growing downwards, the positive sweep takes
  // the arc over the top, through (5, -5).
  ui::SvgArc(s, cur, 1, 1, 0, false, true, 10, 0);
  ASSERT_EQ(s.calls.size(), 2u);
  EXPECT_EQ(s.calls[0], "C 0.000,0.000 0.000,-2.761 2.239,-5.000 5.000,-5.000");
  EXPECT_EQ(s.calls[1], "C 5.000,-5.000 7.761,-5.000 10.000,-2.761 10.000,0.000");
  // The current point is passed by reference and must end exactly on the given end point, not on a
  // computed one, or rounding errors would add up along a path.
  EXPECT_EQ(cur.X, 10.0f);
  EXPECT_EQ(cur.Y, 0.0f);
}

TEST(SvgPath, EveryIconHasDataAndParsesWhole) {
  const auto& names = ui::IconNames();
  EXPECT_EQ(names.size(), 57u);
  // A set drops repeats, so an equal size shows that no name is listed twice.
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), 57u);
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    std::string d = ui::IconData(n);
    ASSERT_FALSE(d.empty());
    // The data parses to its end (every command letter gives at least one call) and
    // stays inside the grid.
    size_t letters = 0;
    // A parser that stops early gives fewer calls than there are letters: "M0 0L1 1" has two
    // letters and gives two calls, but just one if it stops at the L. An exponent's "e" would
    // count too and make the check stricter.
    for (char ch : d) letters += isalpha((unsigned char)ch) ? 1 : 0;
    EXPECT_GE(Parse(d.c_str()).size(), letters);
    Gdiplus::GraphicsPath path;
    // Parsed a second time into a real GDI+ path, which can work out the bounds of the curves.
    ui::ParseSvgPath(d.c_str(), path);
    Gdiplus::RectF b;
    path.GetBounds(&b);
    EXPECT_GE(b.X, 0.0f);
    EXPECT_GE(b.Y, 0.0f);
    EXPECT_LE(b.X + b.Width, 24.0f);
    EXPECT_LE(b.Y + b.Height, 24.0f);
    // Width and height are added so that a flat icon, such as a single horizontal line, passes
    // while one shrunk to a dot fails.
    EXPECT_GT(b.Width + b.Height, 4.0f);
  }
  // An unknown name gives an empty string and not null, so the result can go straight to the
  // parser.
  EXPECT_STREQ(ui::IconData("no-such-icon"), "");
}

// --- The picture: icons, button styles and scroll bars in both themes ---

namespace {
void SetTheme(bool dark) {
  App::themeSet = dark ? 2 : 1;
  ApplyTheme();
}

// Draws one button into its own cell bitmap at (x, y) of the sheet; the button's
// rectangle starts at the cell's top left plus the margin.
void BtnCell(Canvas& sheet, int x, int y, Btn b, bool hot, bool pressed, COLORREF bg, int margin = 4) {
  int bw = b.rc.right, bh = b.rc.bottom;
  Canvas cell(bw + 2 * margin, bh + 2 * margin, bg);
  // A document tab starts at the very top of its cell, so the space for both margins lies below
  // it.
  OffsetRect(&b.rc, margin, b.style == Style::DocTab ? 0 : margin);
  DrawBtn(cell.dc, b, hot, pressed);
  BitBlt(sheet.dc, x, y, cell.w, cell.h, cell.dc, 0, 0, SRCCOPY);
}

Btn MakeBtn(Style s, int w, int h, const char* icon, const wchar_t* text, unsigned value = 0) {
  Btn b;
  b.rc = {0, 0, w, h};
  b.cmd = 1;
  b.icon = icon;
  b.text = text;
  b.style = s;
  b.value = value;
  return b;
}

constexpr int kSheetW = 760;
// The button rows start at 190 and take 562 pixels, ending at 752. A new row needs a greater
// height here, or the second theme would paint over it.
constexpr int kThemeH = 770;

// One theme's half of the sheet.
void DrawThemeHalf(Canvas& sheet, int top) {
  sheet.Fill({0, top, kSheetW, top + kThemeH}, ui::BAR);
  const auto& names = ui::IconNames();
  for (size_t i = 0; i < names.size(); ++i) {
    // Twenty icons to a row: icon 45 lands in column 5 of row 2, with its large form at x = 188,
    // top + 72 and its small one at x = 192, top + 162. The 57 icons fill three rows, and the
    // small ones end at top + 179, just above the buttons.
    int col = (int)(i % 20), row = (int)(i / 20);
    ui::DrawIcon(sheet.dc, names[i], 8 + col * 36, top + 8 + row * 32, 24, ui::Argb(ui::ICON), 1.7f);
    ui::DrawIcon(sheet.dc, names[i], 12 + col * 36, top + 110 + row * 26, 17, ui::Argb(ui::ACCENT), 1.7f);
  }
  // States: plain, hot, pressed, active, disabled, disabled under the pointer.
  struct State {
    bool hot, pressed, active, disabled;
  } states[] = {{false, false, false, false}, {true, false, false, false}, {true, true, false, false},
                {false, false, true, false},  {false, false, false, true}, {true, false, true, true}};
  // The last argument depends on the style: tool rows and swatches take a colour, the others a
  // small number that selects a variant. Style 42 lies outside the styles used elsewhere here and
  // records how such a button is drawn.
  Btn rows[] = {
      MakeBtn(Style::IconButton, 96, 32, "open", L"Open"),
      MakeBtn(Style::IconButton, 36, 32, "save", L""),
      MakeBtn(Style::IconButton, 96, 32, "", L"Label only", 1),
      MakeBtn(Style::IconButton, 96, 32, "seal", L"Gold", 4),
      MakeBtn(Style::IconButton, 96, 32, "check", L"Small & muted", 2),
      MakeBtn(Style::IconButton, 96, 32, "gear", L"Small icon", 5),
      MakeBtn(Style::ToolRow, 96, 34, "highlight", L"Highlight", RGB(220, 38, 38)),
      MakeBtn(Style::ToolRow, 96, 34, "pen", L"Draw"),
      MakeBtn(Style::Tab, 96, 40, "", L"Edit"),
      MakeBtn(Style::DocTab, 96, 36, "", L"Document.pdf"),
      MakeBtn(Style::Swatch, 22, 22, "", L"", RGB(37, 99, 235)),
      MakeBtn(Style::Primary, 96, 32, "", L"Sign"),
      MakeBtn(Style::Primary, 96, 32, "", L"Gold", 4),
      MakeBtn((Style)42, 96, 32, "grid", L"Other style"),
  };
  int y = top + 190;
  for (const Btn& proto : rows) {
    for (int s = 0; s < 6; ++s) {
      // Works on a copy, so the flags of one state do not carry over into the prototype.
      Btn b = proto;
      b.active = states[s].active;
      b.disabled = states[s].disabled;
      COLORREF bg = b.style == Style::DocTab ? ui::TABBAR : ui::BAR;
      // Cells are 96 + 2 x 4 = 104 wide and placed 108 apart; the sixth ends at 652, short of the
      // column of text styles at 656.
      BtnCell(sheet, 8 + s * 108, y, b, states[s].hot, states[s].pressed, bg);
    }
    // A row moves on by the full cell height. After document tabs it is 4 less, so the next row
    // covers half of the 8 pixels left below the tab.
    y += proto.rc.bottom + 8 - (proto.style == Style::DocTab ? 4 : 0);
  }
  // The text styles, a card and a separator; then scroll bars, plain and hot.
  int x = 660;
  int ty = top + 190;
  for (const Btn& b : {MakeBtn(Style::Label, 92, 20, "", L"Muted"), MakeBtn(Style::Label, 92, 20, "", L"Small", 2),
                       MakeBtn(Style::Status, 92, 20, "", L"Status"), MakeBtn(Style::Status, 92, 20, "", L"Accent", 1),
                       MakeBtn(Style::Status, 92, 20, "", L"Red", 3), MakeBtn(Style::Status, 92, 20, "", L"Gold", 4),
                       MakeBtn(Style::Title, 92, 26, "", L"Title"), MakeBtn(Style::Separator, 92, 1, "", L"")}) {
    BtnCell(sheet, x - 4, ty, b, false, false, ui::BAR, 2);
    ty += b.rc.bottom + 6;
  }
  Btn card = MakeBtn(Style::Card, 92, 62, "", L"Note\nPage 2\nAuthor\nmore");
  BtnCell(sheet, x - 4, ty, card, false, false, ui::PANEL, 2);
  BtnCell(sheet, x - 4, ty + 68, card, true, false, ui::PANEL, 2);
  ty += 140;
  for (int i = 0; i < 2; ++i) {
    ui::ScrollBar v;
    v.track = {x + i * 20, ty, x + i * 20 + 12, ty + 120};
    // The position can go up to 1000 - 250 = 750, so the bars show a thumb at 300 and one at 700,
    // near the end. The horizontal pair below stands at both ends, 0 and 300 - 200 = 100.
    v.total = 1000, v.page = 250, v.pos = 300 + 400 * i, v.hot = i == 1;
    sheet.Fill(v.track, ui::BG);
    v.Draw(sheet.dc);
    ui::ScrollBar hz;
    hz.vertical = false;
    hz.track = {x + 44, ty + i * 20, x + 92, ty + i * 20 + 12};
    hz.total = 300, hz.page = 200, hz.pos = 100 * i, hz.dragging = i == 1;
    sheet.Fill(hz.track, ui::BG);
    hz.Draw(sheet.dc);
  }
}

}  // namespace

TEST(Picture, IconsButtonsAndScrollBarsInBothThemes) {
  ui::LoadEmbeddedFonts();
  // Set explicitly because the reference picture holds for 96 dpi and the embedded fonts,
  // whichever tests ran before.
  ui::g_dpi = 96;
  ui::InitFonts();
  Canvas sheet(kSheetW, 2 * kThemeH, RGB(255, 255, 255));
  // The theme must be applied before its half is drawn, as the drawing reads the palette at that
  // moment. Light is restored before the comparison, so a picture that differs does not affect
  // later tests.
  SetTheme(false);
  DrawThemeHalf(sheet, 0);
  SetTheme(true);
  DrawThemeHalf(sheet, kThemeH);
  SetTheme(false);
  ExpectLikeGolden(sheet, L"ui_toolkit.png");
}

TEST(Picture, EveryIconDrawsSomething) {
  for (const std::string& n : ui::IconNames()) {
    Canvas c(24, 24, RGB(255, 255, 255));
    ui::DrawIcon(c.dc, n, 0, 0, 24, Gdiplus::Color(255, 0, 0, 0), 2.0f);
    int dark = 0;
    // Black strokes on white give greys, so the red channel alone tells how dark a pixel is. More
    // than 12 of the 576 pixels must be darker than the middle.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) dark += GetRValue(c.At(x, y)) < 128;
    EXPECT_GT(dark, 12) << n;
  }
  Canvas none(24, 24, RGB(255, 255, 255));
  ui::DrawIcon(none.dc, "no-such-icon", 0, 0, 24, Gdiplus::Color(255, 0, 0, 0), 2.0f);
  // The high byte is masked off because it is not part of the colour and drawing may change it.
  for (int i = 0; i < 24 * 24; ++i) ASSERT_EQ(none.bits[i] & 0xFFFFFF, 0xFFFFFFu);
}

// --- Rounded shapes ---

TEST(Shapes, RoundPathAndFillRound) {
  // In the first case a radius of 50 is far too large for a height of 20 and has to shrink to 10,
  // which puts the leftmost point at y = 10. The second is a full circle of radius 15 around (25,
  // 25).
  struct Case {
    Gdiplus::RectF rc;
    float radius;
    float yAtLeftmost;  // where the figure touches its left edge (the middle for half circles)
  } cases[] = {
      {{0, 0, 40, 20}, 50, 10},  // d = 20: the short sides are full half circles
      {{10, 10, 30, 30}, 15, 25},
  };
  for (const Case& c : cases) {
    Gdiplus::GraphicsPath path;
    ui::RoundPath(path, c.rc, c.radius);
    Gdiplus::RectF b;
    path.GetBounds(&b);
    EXPECT_NEAR(b.X, c.rc.X, 0.01);
    EXPECT_NEAR(b.Y, c.rc.Y, 0.01);
    EXPECT_NEAR(b.Width, c.rc.Width, 0.01);
    EXPECT_NEAR(b.Height, c.rc.Height, 0.01);
    // The left edge is touched only at the middle.
    EXPECT_TRUE(path.IsVisible(c.rc.X + 0.5f, c.yAtLeftmost));
    // Near the corner the same column lies outside. In the first case (0.5, 2) is about 12.4 from
    // the corner's centre (10, 10), beyond the radius of 10.
    EXPECT_FALSE(path.IsVisible(c.rc.X + 0.5f, c.rc.Y + 2));
  }
  // FillRound shapes the rectangle (0, 0, 10, 10) on its outermost pixels: 9 x 9 from (0, 0).
  Canvas cv(12, 12, RGB(255, 255, 255));
  ui::FillRound(cv.dc, RECT{0, 0, 10, 10}, 0, Gdiplus::Color(255, 0, 0, 0), nullptr);
  EXPECT_EQ(cv.At(4, 4), RGB(0, 0, 0));
  EXPECT_EQ(cv.At(11, 4), RGB(255, 255, 255));
  EXPECT_EQ(cv.At(4, 11), RGB(255, 255, 255));
}

// --- Scroll bars ---

TEST(ScrollBar, ThumbBeginAndTrack) {
  // In the first case the thumb is 400 x 250 / 1000 = 100 long and can travel 300 pixels for
  // positions 0 to 750. Pressed at 50 and dragged to 200, its top is at 150, and 150 x 750 / 300 =
  // 375. In the horizontal case the thumb is 266 long and travels 134: dragged to 200 its start is
  // 200 - 66 - 100 = 34 into the track, and 34 x 100 / 134 gives 25.
  struct Case {
    const char* what;
    RECT track;
    bool vertical;
    int total, page, pos, dpi;
    RECT thumb;
    POINT press;
    int begin, grab;
    POINT drag;
    int track2;
  } cases[] = {
      {"press on the thumb keeps the grab point", {0, 0, 12, 400}, true, 1000, 250, 0, 96, {0, 0, 12, 100},
       {6, 50}, 0, 50, {6, 200}, 375},
      {"press beside the thumb centres it", {0, 0, 12, 400}, true, 1000, 250, 0, 96, {0, 0, 12, 100},
       {6, 300}, 625, 50, {6, 1000}, 750},
      {"thumb at the end; dragging above clamps to 0", {0, 0, 12, 400}, true, 1000, 250, 750, 96,
       {0, 300, 12, 400}, {6, 399}, 750, 99, {6, -40}, 0},
      {"horizontal", {100, 0, 500, 12}, false, 300, 200, 100, 96, {234, 0, 500, 12}, {300, 6}, 100, 66,
       {200, 6}, 25},
      {"minimum thumb, scaled at 144 dpi", {0, 0, 12, 400}, true, 100000, 10, 0, 144, {0, 0, 12, 54},
       {6, 10}, 0, 10, {6, 356}, 99990},
      {"total below 2 divides by 1", {0, 0, 12, 400}, true, 1, 0, 0, 96, {0, 0, 12, 36}, {6, 10}, 0, 10,
       {6, 200}, 0},
      {"track no longer than the thumb", {0, 0, 12, 30}, true, 1000, 100, 0, 96, {0, 0, 12, 36}, {6, 10}, 0, 10,
       {6, 25}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before Thumb is called, as the minimum length scales with the dpi: 36 pixels at 96
    // become 54 at 144.
    ui::g_dpi = c.dpi;
    ui::ScrollBar sb;
    sb.track = c.track;
    sb.vertical = c.vertical;
    sb.total = c.total, sb.page = c.page, sb.pos = c.pos;
    RECT th = sb.Thumb();
    EXPECT_TRUE(EqualRect(&th, &c.thumb)) << th.left << "," << th.top << "," << th.right << "," << th.bottom;
    // Begin comes before Track, because it stores the grab offset that Track subtracts from the
    // pointer. A press beside the thumb takes half its length: at 300 with a thumb of 100 the top
    // goes to 250, which is position 250 x 750 / 300 = 625.
    EXPECT_EQ(sb.Begin(c.press), c.begin);
    EXPECT_TRUE(sb.dragging);
    EXPECT_EQ(sb.grab, c.grab);
    EXPECT_EQ(sb.pos, c.pos);  // Begin leaves the position to the caller
    EXPECT_EQ(sb.Track(c.drag), c.track2);
  }
  ui::g_dpi = 96;
}

// A bar takes part only when the page is greater than 0 and smaller than the total. Otherwise
// there is nothing to scroll, and the canvas must stay white to the last pixel.
TEST(ScrollBar, DrawsOnlyWhileItTakesPart) {
  struct Case {
    int total, page;
    bool drawn;
  } cases[] = {{1000, 250, true}, {1000, 1000, false}, {1000, 1200, false}, {1000, 0, false}, {0, 0, false}};
  for (const Case& c : cases) {
    Canvas cv(20, 200, RGB(255, 255, 255));
    ui::ScrollBar sb;
    sb.track = {0, 0, 20, 200};
    sb.total = c.total, sb.page = c.page;
    sb.Draw(cv.dc);
    bool any = false;
    for (int i = 0; i < 20 * 200; ++i) any |= (cv.bits[i] & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_EQ(any, c.drawn) << c.total << "/" << c.page;
  }
}


// --- String helpers ---

TEST(Strings, Trimmed) {
  // Only the ends are trimmed: the double space inside "two  words" stays. Text made up of nothing
  // but spaces gives an empty result.
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"", L""},
      {L"   ", L""},
      {L"\t\r\n\v\f", L""},
      {L"two words", L"two words"},
      {L"  two  words \r\n", L"two  words"},
      {L"\ttitle", L"title"},
      {L"\u3000wide\u2003", L"wide"},  // other Unicode space characters
      {L"x", L"x"},
  };
  for (const Case& c : cases) EXPECT_EQ(Trimmed(c.in), c.out) << testing::PrintToString(std::wstring(c.in));
}

TEST(Strings, ReplaceAll) {
  // "<page>" does not match inside "<pages>", because the closing bracket is part of the search
  // text. That lets both placeholders stand in one text and be replaced independently.
  struct Case {
    const wchar_t *text, *from, *to, *out;
  } cases[] = {
      {L"Page <page> of <pages>, <page>", L"<page>", L"7", L"Page 7 of <pages>, 7"},
      {L"<page>-<page>", L"<page>", L"<page><page>", L"<page><page>-<page><page>"},  // never rescanned
      {L"aaa", L"aa", L"b", L"ba"},                                                   // left to right
      {L"no placeholder", L"<date>", L"1 May", L"no placeholder"},
      {L"Case", L"case", L"x", L"Case"},
      {L"<file>", L"<file>", L"", L""},
      {L"abc", L"", L"x", L"abc"},  // an empty search text changes nothing
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.out) << testing::PrintToString(std::wstring(c.text));
}

// --- Every Thai text given to T is a key of the table ---

namespace {
// The first call measures and the second converts. Passing the byte length means no terminator is
// counted or written. Empty input returns early, as MultiByteToWideChar treats a length of 0 as an
// error.
std::wstring Utf16(const std::string& s) {
  if (s.empty()) return L"";
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), w.data(), n);
  return w;
}

bool HasThai(const std::wstring& s) {
  for (wchar_t c : s)
    if (c >= 0x0E00 && c <= 0x0E7F) return true;
  return false;
}

// Reads a wide literal L"..." starting at the opening quote; returns its value and moves i past it.
std::wstring ReadLiteral(const std::wstring& src, size_t& i) {
  std::wstring v;
  for (++i; i < src.size() && src[i] != L'"'; ++i) {
    if (src[i] != L'\\') {
      v += src[i];
      continue;
    }
    wchar_t e = src[++i];
    switch (e) {
      case L'n': v += L'\n'; break;
      case L't': v += L'\t'; break;
      case L'r': v += L'\r'; break;
      case L'0': v += L'\0'; break;
      case L'x':
      case L'u': {
        size_t len = e == L'u' ? 4 : 0, j = i + 1;
        while (j < src.size() && iswxdigit(src[j]) && (len == 0 || j <= i + len)) ++j;
        v += (wchar_t)wcstoul(src.substr(i + 1, j - i - 1).c_str(), nullptr, 16);
        i = j - 1;
        break;
      }
      // Covers escaped quotes and backslashes, which stand for themselves.
      default: v += e;
    }
  }
  ++i;
  return v;
}

// The Thai literals of every T(...) call in a source text: each argument's wide literals,
// adjacent ones joined.
std::vector<std::wstring> ThaiArgumentsOfT(const std::wstring& src) {
  std::vector<std::wstring> found;
  for (size_t p = src.find(L"T("); p != std::wstring::npos; p = src.find(L"T(", p + 2)) {
    // Skips names that merely end in T, such as GetT(.
    if (p > 0 && (iswalnum(src[p - 1]) || src[p - 1] == L'_')) continue;
    int depth = 0;
    std::wstring lit;
    bool inLit = false;
    // Starts on the opening bracket itself, so depth becomes 1 there and returns to 0 at the one
    // that closes the call.
    for (size_t i = p + 1; i < src.size();) {
      wchar_t c = src[i];
      if (c == L'L' && i + 1 < src.size() && src[i + 1] == L'"') {
        ++i;
        // The whole literal is consumed here, so brackets, quotes and semicolons inside a text do
        // not reach the checks below.
        lit += ReadLiteral(src, i);
        inLit = true;
        continue;
      }
      // Spaces between literals do not end the text, so L"ก" L"ข" joins to "กข" as in the
      // compiler. Any other character ends it, including the closing bracket, which is why this
      // comes before the depth check.
      if (!iswspace(c) && inLit) {
        if (HasThai(lit)) found.push_back(lit);
        lit.clear();
        inLit = false;
      }
      if (c == L'(') ++depth;
      if (c == L')' && --depth == 0) break;
      if (c == L'"' || c == L';') break;  // a narrow string or the end of a statement: not ours
      ++i;
    }
  }
  return found;
}
}  // namespace

TEST(TranslationSources, EveryThaiTextGivenToTIsAKey) {
  // The test's own cases first: the scanner must see these.
  std::wstring sample = L"x = T(L\"ไม่มี\\nคีย์\"); y = T(ok ? L\"ก\" L\"ข\" : L\"English\"); GetT(L\"ค\");";
  EXPECT_EQ(ThaiArgumentsOfT(sample), (std::vector<std::wstring>{L"ไม่มี\nคีย์", L"กข"}));

  std::set<std::wstring> keys;
  for (const TrRow& r : TranslationRows()) keys.insert(r.th);
  std::wstring root = SourceDir();
  root = root.substr(0, root.rfind(L'\\'));  // the tests folder's parent
  int files = 0, calls = 0;
  for (const wchar_t* dir : {L"core", L"ui", L"shell", L"editing", L"operations"}) {
    // With an error code, a folder that cannot be opened gives an empty walk instead of an
    // exception; the counts at the end catch a wrong root.
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root + L"\\" + dir, ec)) {
      std::wstring ext = e.path().extension().wstring();
      if (ext != L".cpp" && ext != L".h") continue;
      // Binary mode hands over the bytes unchanged, ready for the UTF-8 conversion.
      std::ifstream f(e.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      ++files;
      for (const std::wstring& th : ThaiArgumentsOfT(Utf16(bytes))) {
        ++calls;
        EXPECT_TRUE(keys.count(th)) << "not a key of the table, in " << e.path().string() << ": "
                                    << testing::PrintToString(th);
      }
    }
  }
  // Without these lower limits the test would pass without checking anything if the folders were
  // not found or the scanner missed the calls.
  EXPECT_GT(files, 20);
  EXPECT_GT(calls, 5);
}

TEST(TranslationSources, SourcesAreCompiledAsUtf8) {
  // Row 100, the OK button of the message box: its key in UTF-16 code units.
  const TrRow& ok = TranslationRows()[100 - 1];
  EXPECT_EQ(std::wstring(ok.th), std::wstring(L"\x0E15\x0E01\x0E25\x0E07"));
  EXPECT_STREQ(ok.en, L"OK");
  // The same check for a literal in this source. Read in another code page, the three UTF-8 bytes
  // of each Thai letter would turn into different characters and no longer match the code units.
  EXPECT_EQ(std::wstring(L"ตกลง"), std::wstring(L"\x0E15\x0E01\x0E25\x0E07"));
}
