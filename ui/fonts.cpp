// The three embedded fonts and the four interface fonts made from them.
#include "ui/theme.h"

#include <initializer_list>

namespace ui {
HFONT g_font = nullptr, g_fontSmall = nullptr, g_fontBold = nullptr, g_fontTitle = nullptr;
bool g_fontsLoaded = false;

// Run this before InitFonts, which picks its faces from g_fontsLoaded. The flag becomes true when
// resources 201, 202 and 203 have each been registered; with two of the three, the Segoe UI set is
// used.
void LoadEmbeddedFonts(HMODULE module) {
  if (!module) module = GetModuleHandleW(nullptr);
  int loaded = 0;
  for (int id = 201; id <= 203; ++id) {
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (!res) continue;
    HGLOBAL mem = LoadResource(module, res);
    DWORD size = SizeofResource(module, res);
    void* bytes = mem ? LockResource(mem) : nullptr;
    if (!bytes || !size) continue;
    DWORD count = 0;
    if (AddFontMemResourceEx(bytes, size, nullptr, &count) && count > 0) ++loaded;
  }
  g_fontsLoaded = loaded == 3;
}

static HFONT MakeFont(const wchar_t* face, int points, int weight) {
  // A negative height asks for the character height without internal leading: 10 points at 96 dpi
  // gives -MulDiv(10, 96, 72) = -13 pixels.
  return CreateFontW(-MulDiv(points, g_dpi, 72), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face);
}

void InitFonts() {
  // A repeated call, as after a change of g_dpi, deletes the previous fonts first, so a handle
  // copied from these globals earlier must be fetched again.
  for (HFONT* f : {&g_font, &g_fontBold, &g_fontSmall, &g_fontTitle})
    if (*f) {
      DeleteObject(*f);
      *f = nullptr;
    }
  if (g_fontsLoaded) {
    g_font = MakeFont(L"Sarabun", 10, 400);
    g_fontSmall = MakeFont(L"Sarabun", 9, 400);
    g_fontBold = MakeFont(L"Prompt Medium", 9, 500);
    g_fontTitle = MakeFont(L"Prompt SemiBold", 12, 600);
  } else {
    g_font = MakeFont(L"Segoe UI", 9, 400);
    g_fontSmall = MakeFont(L"Segoe UI", 8, 400);
    g_fontBold = MakeFont(L"Segoe UI", 9, 600);
    g_fontTitle = MakeFont(L"Segoe UI", 12, 600);
  }
}
}  // namespace ui
