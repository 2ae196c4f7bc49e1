// Palette, light and dark themes, interface fonts and DPI scaling.
#pragma once
#include <windows.h>

namespace ui {
// The palette: Windows COLORREF values, light from program start, set by ApplyTheme.
extern COLORREF ACCENT, ACCENT_HOT, ACCENT_SOFT, ACCENT_LINE, ON_ACCENT;
extern COLORREF BG, PANEL, BAR, TABBAR, LINE, TEXT, MUTED, HOVER, PRESS, ICON, SURFACE, DISABLED;

// True while the dark values are in force.
extern bool g_dark;
// Current DPI; interface measures are 96-dpi design pixels.
extern int g_dpi;
// Interface fonts: body, small, emphasis and button labels, titles.
extern HFONT g_font, g_fontSmall, g_fontBold, g_fontTitle;
// True when all three embedded fonts were registered.
extern bool g_fontsLoaded;

// A design measure in device pixels at the current DPI.
inline int Dp(int v) { return MulDiv(v, g_dpi, 96); }

// Registers the embedded fonts (RCDATA 201, 202, 203) of the module, the program
// itself when null, privately for this process; sets g_fontsLoaded.
void LoadEmbeddedFonts(HMODULE module = nullptr);
// Deletes the four interface fonts and makes them again at g_dpi.
void InitFonts();
// Gives the window's title bar the dark or light look of the theme where Windows can.
void DarkTitle(HWND wnd);

// One palette column; Palette(true) is the dark one.
struct PaletteColors {
  COLORREF accent, accentHot, accentSoft, accentLine, onAccent, bg, panel, bar, tabBar, line, text, muted, hover,
      press, icon, surface, disabled;
};
const PaletteColors& Palette(bool dark);
}  // namespace ui

// Brush of ui::SURFACE for the main window's edit controls; remade by ApplyTheme.
extern HBRUSH g_editBrush;

// Chooses the theme from App::themeSet and Windows, sets the palette and the edit brush,
// and, once the main window exists, refreshes its title bar, frame, layout and painting.
void ApplyTheme();
// True when Windows is set to dark apps ("AppsUseLightTheme" is 0).
bool SystemDark();
// Loads a library of the Windows system folder by its full path; null when it is missing.
HMODULE LoadSystemLibrary(const wchar_t* name);
