// Palette, fonts and DPI of the interface.
#pragma once
#include <windows.h>

namespace ui {
extern int g_dpi;
extern bool g_dark;
extern HFONT g_font, g_fontSmall, g_fontBold, g_fontTitle;
// Palette colours, set for the light or dark theme.
extern COLORREF BG, PANEL, CARD, ACCENT, ACCENT_HOT, ON_ACCENT, LINE, TEXT, MUTED, HOVER, DISABLED, ICON;
// Design pixels (96 dpi) to device pixels.
inline int Dp(int v) { return MulDiv(v, g_dpi, 96); }
void LoadEmbeddedFonts();
void InitFonts();
}  // namespace ui

void ApplyTheme();
