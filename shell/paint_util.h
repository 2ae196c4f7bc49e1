// Small drawing helpers shared by the window and page-view painters.
#pragma once
#include <windows.h>
#include <string>
#include "ui/font_fallback.h"

namespace paint {
inline void Fill(HDC dc, const RECT& r, COLORREF c) {
  SetDCBrushColor(dc, c);
  FillRect(dc, &r, (HBRUSH)GetStockObject(DC_BRUSH));
}

// One line of interface text: transparent, vertically centred, end ellipsis, no prefix characters.
inline void Text(HDC dc, const std::wstring& s, RECT r, COLORREF color, HFONT font, UINT align = DT_CENTER) {
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  ui::DrawUiText(dc, s.c_str(), (int)s.size(), &r, align | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, old);
}

inline int TextWidth(HDC dc, const std::wstring& s, HFONT font) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE sz = ui::UiTextSize(dc, s.c_str(), (int)s.size());
  SelectObject(dc, old);
  return sz.cx;
}

inline HFONT Or(HFONT f, HFONT fallback) { return f ? f : fallback; }
}  // namespace paint
