// Interface text in any script. The interface fonts hold Latin and Thai; a character they lack is drawn in the
// first installed face that has it: the system's message font, the Windows interface fonts of other scripts, then
// every installed family. Text the selected font covers goes to DrawTextW unchanged.
#include "ui/font_fallback.h"
#include <commctrl.h>
#include <algorithm>
#include <climits>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>
#include "ui/system_dialogs.h"

namespace ui {
namespace {
// An installed face, made once at a fixed size to ask about its characters.
struct Face {
  std::wstring name;
  bool read = false;
  HFONT font = nullptr;                             // null when the name is not installed
  std::vector<std::pair<wchar_t, wchar_t>> ranges;  // first and last unit it reports, ascending
};

std::vector<Face> g_faces;                  // in order of preference; [0] is the message font's face
bool g_allListed = false;                   // the installed families have been added
std::unordered_map<wchar_t, int> g_faceOf;  // unit -> index in g_faces, -1 when no face has it

HDC AskDc() {
  static HDC dc = CreateCompatibleDC(nullptr);
  return dc;
}

void AddFace(const std::wstring& name) {
  if (name.empty() || name[0] == L'@') return;
  for (const Face& f : g_faces)
    if (lstrcmpiW(f.name.c_str(), name.c_str()) == 0) return;
  g_faces.push_back({name});
}

// The Windows interface faces of other scripts; the Han face of the user's language first.
void ListFaces() {
  if (!g_faces.empty()) return;
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof(m);
  AddFace(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0) ? m.lfMessageFont.lfFaceName
                                                                            : L"Segoe UI");
  AddFace(L"Segoe UI");
  LANGID lang = GetUserDefaultUILanguage();
  if (PRIMARYLANGID(lang) == LANG_JAPANESE) AddFace(L"Yu Gothic UI");
  if (PRIMARYLANGID(lang) == LANG_KOREAN) AddFace(L"Malgun Gothic");
  if (PRIMARYLANGID(lang) == LANG_CHINESE && SUBLANGID(lang) != SUBLANG_CHINESE_SIMPLIFIED &&
      SUBLANGID(lang) != SUBLANG_CHINESE_SINGAPORE)
    AddFace(L"Microsoft JhengHei UI");
  for (const wchar_t* name : {L"Microsoft YaHei UI", L"Yu Gothic UI", L"Malgun Gothic", L"Microsoft JhengHei UI",
                              L"Nirmala UI", L"Segoe UI Historic", L"Segoe UI Symbol", L"Ebrima", L"Gadugi",
                              L"Leelawadee UI", L"Tahoma", L"SimSun", L"MS Gothic", L"Arial Unicode MS"})
    AddFace(name);
}

void ReadFace(Face& f) {
  f.read = true;
  LOGFONTW lf{};
  lf.lfHeight = -20;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, f.name.c_str(), LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) return;
  HDC dc = AskDc();
  HGDIOBJ old = SelectObject(dc, font);
  // A name that is not installed gets another font, which may differ with the size and weight asked for.
  wchar_t got[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, got);
  if (lstrcmpiW(got, f.name.c_str()) == 0) {
    f.font = font;
    if (DWORD size = GetFontUnicodeRanges(dc, nullptr)) {
      std::vector<BYTE> buf(size);
      auto* set = reinterpret_cast<GLYPHSET*>(buf.data());
      set->cbThis = size;
      if (GetFontUnicodeRanges(dc, set))
        for (DWORD i = 0; i < set->cRanges; ++i)
          if (set->ranges[i].cGlyphs > 0)
            f.ranges.push_back({set->ranges[i].wcLow,
                                (wchar_t)std::min<DWORD>(0xFFFF, set->ranges[i].wcLow + set->ranges[i].cGlyphs - 1)});
    }
    // Ascending and merged: some fonts report ranges that overlap.
    std::sort(f.ranges.begin(), f.ranges.end());
    std::vector<std::pair<wchar_t, wchar_t>> merged;
    for (const auto& r : f.ranges) {
      if (!merged.empty() && r.first <= merged.back().second + 1) merged.back().second = std::max(merged.back().second, r.second);
      else merged.push_back(r);
    }
    f.ranges.swap(merged);
  }
  SelectObject(dc, old);
  if (!f.font) DeleteObject(font);
}

// The face has a glyph for the unit: within the ranges it reports, and so its glyph index says.
bool Has(Face& f, wchar_t c) {
  if (!f.read) ReadFace(f);
  if (!f.font) return false;
  auto it = std::upper_bound(f.ranges.begin(), f.ranges.end(), c,
                             [](wchar_t v, const std::pair<wchar_t, wchar_t>& r) { return v < r.first; });
  if (it == f.ranges.begin() || c > std::prev(it)->second) return false;
  HDC dc = AskDc();
  HGDIOBJ old = SelectObject(dc, f.font);
  WORD glyph = 0xFFFF;
  GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  return glyph != 0xFFFF;
}

// The first face that has every unit of the text for which `wanted` is true; -1 for none.
template <typename Wanted>
int FirstFaceWith(const wchar_t* s, int n, Wanted wanted) {
  ListFaces();
  for (;;) {
    for (size_t i = 0; i < g_faces.size(); ++i) {
      bool all = true;
      for (int k = 0; k < n && all; ++k) all = !wanted(k) || Has(g_faces[i], s[k]);
      if (all) return (int)i;
    }
    if (g_allListed) return -1;
    g_allListed = true;
    for (const std::wstring& name : InstalledFonts()) AddFace(name);
  }
}

int FaceOf(wchar_t c) {
  auto it = g_faceOf.find(c);
  if (it != g_faceOf.end()) return it->second;
  int face = FirstFaceWith(&c, 1, [](int) { return true; });
  g_faceOf[c] = face;
  return face;
}

// Units no font needs a glyph for: controls and format characters.
bool Invisible(wchar_t c) {
  return c < 0x20 || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         c == 0xFEFF || (c >= 0xD800 && c <= 0xDFFF);
}

// `base` made in face `face`, at its size, weight and style; kept for the process.
HFONT FaceFont(HFONT base, int face) {
  static std::map<std::tuple<int, LONG, LONG, BYTE, BYTE, BYTE>, HFONT> made;
  LOGFONTW lf{};
  if (!GetObjectW(base, sizeof lf, &lf)) lf.lfHeight = -12;
  auto key = std::make_tuple(face, lf.lfHeight, lf.lfWeight, lf.lfItalic, lf.lfUnderline, lf.lfQuality);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  lf.lfWidth = 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, g_faces[face].name.c_str(), LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&lf);
  made[key] = font ? font : base;
  return made[key];
}

// Face index of each unit of the text: -1 where the DC's font draws it. False when that font has them all.
bool FacesOf(HDC dc, const wchar_t* s, int n, std::vector<int>& face) {
  face.assign(n, -1);
  if (n <= 0) return false;
  std::vector<WORD> glyphs(n);
  if (GetGlyphIndicesW(dc, s, n, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) return false;
  bool any = false;
  for (int i = 0; i < n; ++i) {
    if (IS_HIGH_SURROGATE(s[i]) && i + 1 < n && IS_LOW_SURROGATE(s[i + 1])) {
      // Beyond the units a font's ranges tell: the message font, which Windows links to others.
      if (glyphs[i] == 0xFFFF) {
        ListFaces();
        face[i] = face[i + 1] = 0;
        any = true;
      }
      ++i;
      continue;
    }
    if (glyphs[i] != 0xFFFF || Invisible(s[i])) continue;
    face[i] = FaceOf(s[i]);
    any = any || face[i] >= 0;
  }
  if (!any) return false;
  std::vector<WORD> type1(n), type3(n);
  GetStringTypeW(CT_CTYPE1, s, n, type1.data());
  GetStringTypeW(CT_CTYPE3, s, n, type3.data());
  // A mark stays with the character it sits on.
  for (int i = 1; i < n; ++i)
    if ((type3[i] & C3_NONSPACING) && face[i - 1] >= 0 && face[i] != face[i - 1] && Has(g_faces[face[i - 1]], s[i]))
      face[i] = face[i - 1];
  // Spaces and punctuation between two characters of one fallback face join them: a right-to-left phrase is one
  // run, which Windows lays out in order.
  for (int i = 0; i < n;) {
    auto neutral = [&](int k) { return face[k] < 0 && (type1[k] & (C1_SPACE | C1_PUNCT)); };
    if (!neutral(i)) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && neutral(j)) ++j;
    if (i > 0 && j < n && face[i - 1] >= 0 && face[i - 1] == face[j]) {
      bool has = true;
      for (int k = i; k < j && has; ++k) has = Has(g_faces[face[j]], s[k]);
      if (has)
        for (int k = i; k < j; ++k) face[k] = face[j];
    }
    i = j;
  }
  return true;
}

// The text as runs of one font each, with the place of every unit along the line.
struct Laid {
  std::wstring text;
  std::vector<HFONT> font;  // per unit
  std::vector<int> x;       // x[i]: advance before unit i; x[n]: the whole width
  int ascent = 0, descent = 0;
  HFONT base = nullptr;
};

bool Lay(HDC dc, const std::wstring& text, Laid& out) {
  std::vector<int> face;
  if (!FacesOf(dc, text.c_str(), (int)text.size(), face)) return false;
  out.text = text;
  out.base = (HFONT)GetCurrentObject(dc, OBJ_FONT);
  int n = (int)text.size();
  out.font.resize(n);
  for (int i = 0; i < n; ++i) out.font[i] = face[i] < 0 ? out.base : FaceFont(out.base, face[i]);
  out.x.assign(n + 1, 0);
  std::vector<HFONT> used;
  for (int i = 0; i < n;) {
    int j = i;
    while (j < n && out.font[j] == out.font[i]) ++j;
    SelectObject(dc, out.font[i]);
    std::vector<int> ext(j - i, 0);
    SIZE size{};
    int fit = 0;
    GetTextExtentExPointW(dc, text.c_str() + i, j - i, INT_MAX, &fit, ext.data(), &size);
    for (int k = i; k < j; ++k) out.x[k + 1] = out.x[i] + std::max(ext[k - i], k > i ? ext[k - i - 1] : 0);
    if (std::find(used.begin(), used.end(), out.font[i]) == used.end()) used.push_back(out.font[i]);
    i = j;
  }
  if (std::find(used.begin(), used.end(), out.base) == used.end()) used.push_back(out.base);
  for (HFONT f : used) {
    SelectObject(dc, f);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    out.ascent = std::max(out.ascent, (int)tm.tmAscent);
    out.descent = std::max(out.descent, (int)tm.tmDescent);
  }
  SelectObject(dc, out.base);
  return true;
}

int Width(const Laid& t, int from, int to) { return t.x[to] - t.x[from]; }

// Han and kana: a line may break before and after each.
bool Ideograph(wchar_t c) {
  return (c >= 0x2E80 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool Space(wchar_t c) { return c == L' ' || c == L'\t' || c == 0x3000; }

// Lines [begin, end) of one paragraph wrapped at `width`: at spaces and ideographs, within a word only when it
// does not fit alone.
void Wrap(const Laid& t, int begin, int end, int width, std::vector<std::pair<int, int>>& lines) {
  const std::wstring& s = t.text;
  int start = begin;
  do {
    int k = start, lastBreak = -1;
    while (k < end && (Space(s[k]) || Width(t, start, k + 1) <= width)) {
      ++k;
      if (k < end && (Space(s[k - 1]) || Ideograph(s[k - 1]) || Ideograph(s[k])) && !Space(s[k])) lastBreak = k;
    }
    if (k >= end) {
      lines.push_back({start, end});
      return;
    }
    int cut = lastBreak > start ? lastBreak : std::max(k, start + 1);
    lines.push_back({start, cut});
    start = cut;
    while (start < end && Space(s[start])) ++start;
  } while (start < end);
}

// The width of a line without its trailing spaces.
int LineWidth(const Laid& t, std::pair<int, int> line) {
  int end = line.second;
  while (end > line.first && Space(t.text[end - 1])) --end;
  return Width(t, line.first, end);
}

std::wstring WithoutPrefixes(const wchar_t* text, int length) {
  std::wstring s;
  for (int i = 0; i < length; ++i) {
    if (text[i] == L'&' && i + 1 < length) ++i;
    s += text[i];
  }
  return s;
}

void DrawPiece(HDC dc, int x, int baseline, const wchar_t* s, int n, HFONT font) {
  if (n <= 0) return;
  SelectObject(dc, font);
  ExtTextOutW(dc, x, baseline, 0, nullptr, s, (UINT)n, nullptr);
}

// One line of the text from x at the baseline, runs in turn; an ellipsis in the base font after it when `dots`.
void DrawLine(HDC dc, const Laid& t, std::pair<int, int> line, int x, int baseline, bool dots) {
  for (int i = line.first; i < line.second;) {
    int j = i;
    while (j < line.second && t.font[j] == t.font[i]) ++j;
    DrawPiece(dc, x + Width(t, line.first, i), baseline, t.text.c_str() + i, j - i, t.font[i]);
    i = j;
  }
  if (dots) DrawPiece(dc, x + Width(t, line.first, line.second), baseline, L"...", 3, t.base);
}

struct FollowState {
  HFONT given = nullptr;
};

std::wstring TextOf(HWND w) {
  int n = GetWindowTextLengthW(w);
  std::wstring s(n + 1, L'\0');
  s.resize(GetWindowTextW(w, s.data(), n + 1));
  return s;
}

void Refont(HWND edit, FollowState* f) {
  HFONT want = FontForText(f->given, TextOf(edit));
  if ((HFONT)DefSubclassProc(edit, WM_GETFONT, 0, 0) != want) DefSubclassProc(edit, WM_SETFONT, (WPARAM)want, TRUE);
}

LRESULT CALLBACK FollowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data) {
  auto* f = reinterpret_cast<FollowState*>(data);
  switch (msg) {
    case WM_SETFONT:
      f->given = (HFONT)wp;
      return DefSubclassProc(w, msg, (WPARAM)FontForText(f->given, TextOf(w)), lp);
    case WM_NCDESTROY:
      RemoveWindowSubclass(w, FollowProc, id);
      delete f;
      return DefSubclassProc(w, msg, wp, lp);
    default: break;
  }
  LRESULT r = DefSubclassProc(w, msg, wp, lp);
  switch (msg) {
    case WM_SETTEXT:
    case WM_CHAR:
    case WM_IME_CHAR:
    case WM_IME_ENDCOMPOSITION:
    case WM_PASTE:
    case WM_UNDO:
    case EM_REPLACESEL:
    case EM_UNDO: Refont(w, f); break;
    default: break;
  }
  return r;
}
}  // namespace

int DrawUiText(HDC dc, const wchar_t* text, int length, RECT* rc, UINT format) {
  if (!text || !rc) return DrawTextW(dc, text, length, rc, format);
  if (length < 0) length = lstrlenW(text);
  std::wstring s = (format & DT_NOPREFIX) ? std::wstring(text, length) : WithoutPrefixes(text, length);
  bool single = (format & DT_SINGLELINE) != 0;
  if (single)
    for (wchar_t& c : s)
      if (c < 0x20) c = L' ';
  Laid t;
  if (!Lay(dc, s, t)) return DrawTextW(dc, text, length, rc, format);

  int width = rc->right - rc->left, lineH = t.ascent + t.descent;
  std::vector<std::pair<int, int>> lines;
  if (single) {
    lines.push_back({0, (int)s.size()});
  } else {
    for (int begin = 0; begin <= (int)s.size();) {
      int end = begin;
      while (end < (int)s.size() && s[end] != L'\n') ++end;
      int stop = end;
      while (stop > begin && s[stop - 1] == L'\r') --stop;
      if (format & DT_WORDBREAK) Wrap(t, begin, stop, width, lines);
      else lines.push_back({begin, stop});
      begin = end + 1;
    }
  }
  // A line too wide for the rectangle ends in an ellipsis where the format asks for one.
  std::vector<bool> dots(lines.size(), false);
  if ((format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) && !(format & DT_CALCRECT)) {
    SelectObject(dc, t.base);
    SIZE dotSize{};
    GetTextExtentPoint32W(dc, L"...", 3, &dotSize);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (LineWidth(t, lines[i]) <= width) continue;
      int end = lines[i].second;
      while (end > lines[i].first && Width(t, lines[i].first, end) + dotSize.cx > width) --end;
      lines[i].second = end;
      dots[i] = true;
    }
  }
  int widest = 0;
  for (const auto& line : lines) widest = std::max(widest, LineWidth(t, line));
  int height = lineH * (int)lines.size();
  if (format & DT_CALCRECT) {
    rc->right = rc->left + widest;
    rc->bottom = rc->top + height;
    return height;
  }
  int top = rc->top;
  if (single && (format & DT_VCENTER)) top = rc->top + (rc->bottom - rc->top - lineH) / 2;
  else if (single && (format & DT_BOTTOM)) top = rc->bottom - lineH;
  int saved = SaveDC(dc);
  if (!(format & DT_NOCLIP)) IntersectClipRect(dc, rc->left, rc->top, rc->right, rc->bottom);
  SetTextAlign(dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
  SIZE dotSize{};
  GetTextExtentPoint32W(dc, L"...", 3, &dotSize);
  for (size_t i = 0; i < lines.size(); ++i) {
    int w = LineWidth(t, lines[i]) + (dots[i] ? dotSize.cx : 0);
    int x = rc->left;
    if (format & DT_CENTER) x = rc->left + (width - w) / 2;
    else if (format & DT_RIGHT) x = rc->right - w;
    DrawLine(dc, t, lines[i], x, top + (int)i * lineH + t.ascent, dots[i]);
  }
  RestoreDC(dc, saved);
  return single && (format & DT_VCENTER) ? top - rc->top + height : height;
}

SIZE UiTextSize(HDC dc, const wchar_t* text, int length) {
  SIZE size{};
  if (length < 0) length = text ? lstrlenW(text) : 0;
  Laid t;
  if (!text || !Lay(dc, std::wstring(text, length), t)) {
    GetTextExtentPoint32W(dc, text, length, &size);
    return size;
  }
  return {Width(t, 0, length), t.ascent + t.descent};
}

HFONT FontForText(HFONT base, const std::wstring& text) {
  if (!base || text.empty()) return base;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return base;
  HGDIOBJ old = SelectObject(dc, base);
  int n = (int)text.size();
  std::vector<WORD> glyphs(n);
  bool lacks = false;
  if (GetGlyphIndicesW(dc, text.c_str(), n, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR)
    for (int i = 0; i < n && !lacks; ++i) lacks = glyphs[i] == 0xFFFF && !Invisible(text[i]);
  SelectObject(dc, old);
  DeleteDC(dc);
  if (!lacks) return base;
  int face = FirstFaceWith(text.c_str(), n, [&](int k) { return !Invisible(text[k]); });
  return FaceFont(base, face >= 0 ? face : 0);
}

void FollowTextFont(HWND edit) {
  if (!edit) return;
  auto* f = new FollowState{(HFONT)SendMessageW(edit, WM_GETFONT, 0, 0)};
  if (!SetWindowSubclass(edit, FollowProc, 1, (DWORD_PTR)f)) {
    delete f;
    return;
  }
  Refont(edit, f);
}
}  // namespace ui
