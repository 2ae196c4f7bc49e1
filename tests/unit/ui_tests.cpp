// The interface toolkit: palette and themes, fonts.
#include <gtest/gtest.h>
#include <windows.h>
#include <gdiplus.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "ui/theme.h"

namespace {

class GdiplusEnv : public testing::Environment {
 public:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&token_, &in, nullptr);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

 private:
  ULONG_PTR token_ = 0;
};
const auto* const kGdiplus = testing::AddGlobalTestEnvironment(new GdiplusEnv);

const wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Sets or removes "AppsUseLightTheme" for one test and puts the old state back.
class LightThemeValue {
 public:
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

COLORREF BrushColour(HBRUSH b) {
  LOGBRUSH lb{};
  GetObjectW(b, sizeof lb, &lb);
  return lb.lbColor;
}

}  // namespace

TEST(Theme, PaletteStartsLight) {
  static_assert(sizeof(kColours) / sizeof(kColours[0]) == 17);
  EXPECT_FALSE(ui::g_dark);
  for (const NamedColour& n : kColours) EXPECT_EQ(*n.global, n.light) << n.name;
}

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
    EXPECT_EQ(SystemDark(), c.appsUseLight == 0);
    ApplyTheme();
    EXPECT_EQ(ui::g_dark, c.dark);
    for (const NamedColour& n : kColours) EXPECT_EQ(*n.global, c.dark ? n.dark : n.light) << n.name;
    ASSERT_NE(g_editBrush, nullptr);
    EXPECT_EQ(BrushColour(g_editBrush), ui::SURFACE);
  }
  App::themeSet = 1;
  ApplyTheme();
}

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
  LightThemeValue reg;
  reg.Set(0);
  ASSERT_TRUE(SystemDark());
  RegDeleteKeyW(themes, L"Personalize");
  EXPECT_FALSE(SystemDark());
  App::themeSet = 0;
  ApplyTheme();
  EXPECT_FALSE(ui::g_dark);
  RegCloseKey(themes);
  App::themeSet = 1;
}

TEST(Theme, SystemLibrariesLoadFromTheSystemFolder) {
  HMODULE m = LoadSystemLibrary(L"dwmapi.dll");
  ASSERT_NE(m, nullptr);
  wchar_t path[MAX_PATH], sys[MAX_PATH];
  GetModuleFileNameW(m, path, MAX_PATH);
  GetSystemDirectoryW(sys, MAX_PATH);
  EXPECT_EQ(_wcsnicmp(path, sys, wcslen(sys)), 0) << path;
  EXPECT_EQ(LoadSystemLibrary(L"no-such-library.dll"), nullptr);
  FreeLibrary(m);
}

// --- Fonts ---

namespace {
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
  SelectObject(dc, old);
  DeleteDC(dc);
  r.face = face;
  return r;
}

struct FontCase {
  HFONT* font;
  const wchar_t* face;
  LONG h96, h144, weight;
};

void CheckFonts(const FontCase (&cases)[4], bool checkReportedFace) {
  for (int dpi : {96, 144}) {
    ui::g_dpi = dpi;
    ui::InitFonts();
    for (const FontCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "dpi " << dpi << ", face " << testing::PrintToString(std::wstring(c.face)));
      ASSERT_NE(*c.font, nullptr);
      FontFacts f = Facts(*c.font);
      EXPECT_EQ(f.asked, c.face);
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

TEST(Fonts, OneMissingFontMakesAllFourSegoe) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring dll = exe;
  dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + L"fonts_partial.dll";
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
  ui::LoadEmbeddedFonts();
  ui::InitFonts();
}
