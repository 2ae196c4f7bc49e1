// Interface text in every script: the embedded fonts draw Latin and Thai, and a system font the characters they
// lack, in labels (drawn) and in edit fields (their font follows their text).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"
#include "tests/unit/ui_picture.h"
#include "ui/font_fallback.h"
#include "ui/theme.h"

using namespace uitest;

namespace {
class UiText : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::g_dpi = 96;
    ui::LoadEmbeddedFonts();
    ui::InitFonts();
  }
};

// The pixels a text leaves on white, as the interface draws it in the body font.
std::vector<uint32_t> Drawn(const std::wstring& text, UINT format = DT_SINGLELINE | DT_NOPREFIX) {
  Canvas c(160, 40, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(c.dc, ui::g_font);
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, RGB(0, 0, 0));
  RECT r{4, 4, 156, 36};
  ui::DrawUiText(c.dc, text.c_str(), (int)text.size(), &r, format);
  SelectObject(c.dc, old);
  return std::vector<uint32_t>(c.bits, c.bits + c.w * c.h);
}

int Ink(const std::vector<uint32_t>& px) {
  int n = 0;
  for (uint32_t p : px) n += (p & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

// Characters of each script, one at a time: each leaves ink, and no two leave the same, as the empty boxes of a
// font without them would.
TEST_F(UiText, EveryScriptDrawsItsOwnLetters) {
  const struct {
    const char* script;
    std::wstring letters;
  } cases[] = {
      {"Chinese", L"第一章總"}, {"Japanese", L"ひらカナ"}, {"Korean", L"한국어제"},
      {"Greek", L"Ελψηω"},     {"Cyrillic", L"КирДЖ"},  {"Arabic", L"عربية"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<std::vector<uint32_t>> seen;
    for (wchar_t ch : c.letters) {
      std::vector<uint32_t> px = Drawn(std::wstring(1, ch));
      EXPECT_GT(Ink(px), 4) << (int)ch;
      for (const auto& other : seen) EXPECT_NE(px, other) << (int)ch;
      seen.push_back(px);
    }
  }
}

// Text the embedded font has is drawn as DrawTextW draws it, pixel for pixel, in every format the interface uses.
TEST_F(UiText, LatinAndThaiAreDrawnAsBefore) {
  const UINT formats[] = {DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | DT_CENTER,
                          DT_WORDBREAK | DT_NOPREFIX, DT_SINGLELINE | DT_NOPREFIX | DT_RIGHT};
  for (const wchar_t* text : {L"Save changes to report.pdf?", L"บันทึกการเปลี่ยนแปลงหรือไม่"})
    for (UINT f : formats) {
      Canvas c(160, 40, RGB(255, 255, 255));
      HGDIOBJ old = SelectObject(c.dc, ui::g_font);
      SetBkMode(c.dc, TRANSPARENT);
      RECT r{4, 4, 156, 36};
      DrawTextW(c.dc, text, -1, &r, f);
      SelectObject(c.dc, old);
      EXPECT_EQ(Drawn(text, f), std::vector<uint32_t>(c.bits, c.bits + c.w * c.h)) << f;
    }
}

// A name mixing the scripts: measured, wrapped, cut with an ellipsis and aligned within its rectangle.
TEST_F(UiText, MixedTextIsMeasuredWrappedAndCut) {
  const std::wstring name = L"第一章 Ελληνικά รายงาน.pdf";
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, ui::g_font);
  SIZE whole = ui::UiTextSize(dc, name.c_str(), (int)name.size());
  EXPECT_GT(whole.cx, 100);
  RECT one{0, 0, 1000, 0};
  int h1 = ui::DrawUiText(dc, name.c_str(), (int)name.size(), &one, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(one.right, whole.cx);
  EXPECT_EQ(h1, whole.cy);
  RECT wrapped{0, 0, whole.cx / 2, 0};
  int h2 = ui::DrawUiText(dc, name.c_str(), (int)name.size(), &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  EXPECT_GE(h2, 2 * h1);
  EXPECT_LE(wrapped.right, whole.cx / 2);
  SelectObject(dc, old);
  DeleteDC(dc);

  // Cut to a narrow rectangle, right-aligned: the ink stays inside it and ends at its right edge.
  Canvas c(200, 30, RGB(255, 255, 255));
  SelectObject(c.dc, ui::g_font);
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{20, 2, 120, 28};
  ui::DrawUiText(c.dc, name.c_str(), (int)name.size(), &r,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | DT_RIGHT);
  int left = c.w, right = -1;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (c.At(x, y) != RGB(255, 255, 255)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GE(left, r.left);
  EXPECT_LT(right, r.right);
  EXPECT_GT(right, r.right - 8);
}

bool Covers(HFONT font, const std::wstring& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  std::vector<WORD> glyphs(text.size());
  GetGlyphIndicesW(dc, text.c_str(), (int)text.size(), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  DeleteDC(dc);
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != L' ' && glyphs[i] == 0xFFFF) return false;
  return true;
}

// An edit field keeps the body font for Latin and Thai and takes a font that has the letters of other scripts,
// whether the text is set or typed, and goes back when they are gone.
TEST_F(UiText, AnEditFieldsFontFollowsItsText) {
  HWND edit = CreateWindowExW(0, L"EDIT", L"Chapter ไทย", WS_POPUP | ES_AUTOHSCROLL, 0, 0, 300, 30, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  SendMessageW(edit, WM_SETFONT, (WPARAM)ui::g_font, FALSE);
  ui::FollowTextFont(edit);
  auto font = [&] { return (HFONT)SendMessageW(edit, WM_GETFONT, 0, 0); };
  EXPECT_EQ(font(), ui::g_font);
  for (const wchar_t* text : {L"第一章 總論", L"Ελληνικά", L"Кириллица"}) {
    SetWindowTextW(edit, text);
    EXPECT_NE(font(), ui::g_font);
    EXPECT_TRUE(Covers(font(), text));
  }
  SetWindowTextW(edit, L"Chapter");
  EXPECT_EQ(font(), ui::g_font);
  SendMessageW(edit, WM_CHAR, 0x7AE0, 0);  // 章 typed
  EXPECT_NE(font(), ui::g_font);
  EXPECT_TRUE(Covers(font(), L"Chapter章"));
  DestroyWindow(edit);
  EXPECT_EQ(ui::FontForText(ui::g_font, L"Plain ไทย"), ui::g_font);
}
}  // namespace
