#include "ui/theme.h"
#include "core/app.h"

namespace ui {
int g_dpi = 96;
bool g_dark = false;
HFONT g_font = nullptr, g_fontSmall = nullptr, g_fontBold = nullptr, g_fontTitle = nullptr;
COLORREF BG = RGB(243, 244, 246), PANEL = RGB(255, 255, 255), CARD = RGB(255, 255, 255);
COLORREF ACCENT = RGB(37, 99, 235), ACCENT_HOT = RGB(29, 78, 216), ON_ACCENT = RGB(255, 255, 255);
COLORREF LINE = RGB(226, 228, 233), TEXT = RGB(28, 30, 33), MUTED = RGB(107, 114, 128);
COLORREF HOVER = RGB(236, 238, 242), DISABLED = RGB(170, 174, 182), ICON = RGB(55, 65, 81);

static bool g_fontsLoaded = false;

void LoadEmbeddedFonts() {
  HMODULE mod = GetModuleHandleW(nullptr);
  int loaded = 0;
  for (int id = 201; id <= 203; ++id) {
    HRSRC res = FindResourceW(mod, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (!res) continue;
    HGLOBAL mem = LoadResource(mod, res);
    DWORD size = SizeofResource(mod, res);
    DWORD count = 0;
    if (mem && size && AddFontMemResourceEx(LockResource(mem), size, nullptr, &count)) ++loaded;
  }
  g_fontsLoaded = loaded == 3;
}

static HFONT MakeFont(const wchar_t* face, int px, int weight) {
  return CreateFontW(-MulDiv(px, g_dpi, 96), 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face);
}

void InitFonts() {
  for (HFONT* f : {&g_font, &g_fontSmall, &g_fontBold, &g_fontTitle})
    if (*f) { DeleteObject(*f); *f = nullptr; }
  const wchar_t* body = g_fontsLoaded ? L"Sarabun" : L"Segoe UI";
  g_font = MakeFont(body, 14, FW_NORMAL);
  g_fontSmall = MakeFont(body, 12, FW_NORMAL);
  g_fontBold = MakeFont(g_fontsLoaded ? L"Prompt Medium" : L"Segoe UI", 14, FW_MEDIUM);
  g_fontTitle = MakeFont(g_fontsLoaded ? L"Prompt SemiBold" : L"Segoe UI", 18, FW_SEMIBOLD);
}
}  // namespace ui

void ApplyTheme() {}
