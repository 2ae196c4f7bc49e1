// Text layout: paragraphs, word breaks, greedy line filling, alignment, and the glyph outlines of a GDI path.
// Every length inside is an integer number of twentieths of a point.
#include "editing/text_layout.h"
#include <fpdf_edit.h>
#include <algorithm>
#include "core/app.h"
#include "editing/editing.h"
#include "ui/font_fallback.h"
#include "ui/strings.h"
#include "ui/system_dialogs.h"

namespace {
struct TextLine {
  std::vector<std::wstring> segs;  // break segments, each with its trailing spaces
  int width = 0;                   // without trailing spaces and tabs
  bool paraEnd = false;
};

std::wstring TrimEnd(std::wstring s) {
  while (!s.empty() && (s.back() == L' ' || s.back() == L'\t')) s.pop_back();
  return s;
}

// The glyph of a character beyond the BMP in the font selected into the DC, from the font's own character map
// (GDI looks glyphs up one UTF-16 unit at a time); 0 when the font has none.
WORD SupplementaryGlyph(HDC dc, char32_t c) {
  const DWORD kCmap = 0x70616D63;  // "cmap" as GetFontData takes a tag
  DWORD size = GetFontData(dc, kCmap, 0, nullptr, 0);
  if (size == GDI_ERROR || size < 4) return 0;
  std::vector<uint8_t> t(size);
  if (GetFontData(dc, kCmap, 0, t.data(), size) != size) return 0;
  auto u16 = [&](size_t at) -> uint32_t { return at + 2 <= t.size() ? (uint32_t)t[at] << 8 | t[at + 1] : 0; };
  auto u32 = [&](size_t at) -> uint32_t { return u16(at) << 16 | u16(at + 2); };
  for (uint32_t i = 0, n = u16(2); i < n; ++i) {
    size_t rec = 4 + 8 * (size_t)i, sub = u32(rec + 4);
    bool unicode = u16(rec) == 0 || (u16(rec) == 3 && u16(rec + 2) == 10);
    if (!unicode || u16(sub) != 12) continue;  // segmented coverage, the one format beyond the BMP
    for (uint32_t g = 0, groups = u32(sub + 12); g < groups && sub + 28 + 12 * (size_t)g <= t.size(); ++g) {
      size_t at = sub + 16 + 12 * (size_t)g;
      if (c >= u32(at) && c <= u32(at + 4)) return (WORD)(u32(at + 8) + (c - u32(at)));
    }
  }
  return 0;
}

// A text cut where GDI cannot take it whole: runs of BMP characters, and each character beyond the BMP alone with
// its glyph.
struct Piece {
  size_t at = 0, length = 0;
  bool byGlyph = false;
  WORD glyph = 0;
};

std::vector<Piece> Pieces(HDC dc, const std::wstring& s) {
  std::vector<Piece> out;
  size_t start = 0;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (!IS_SURROGATE_PAIR(s[i], s[i + 1])) continue;
    if (i > start) out.push_back({start, i - start});
    char32_t c = 0x10000 + (((char32_t)s[i] - 0xD800) << 10) + ((char32_t)s[i + 1] - 0xDC00);
    out.push_back({i, 2, true, SupplementaryGlyph(dc, c)});
    start = ++i + 1;
  }
  if (start < s.size()) out.push_back({start, s.size() - start});
  return out;
}

int PieceWidth(HDC dc, const std::wstring& s, const Piece& p) {
  SIZE sz{};
  if (p.byGlyph) GetTextExtentPointI(dc, const_cast<WORD*>(&p.glyph), 1, &sz);
  else GetTextExtentPoint32W(dc, s.c_str() + p.at, (int)p.length, &sz);
  return sz.cx;
}

int Measure(HDC dc, const std::wstring& s) {
  int width = 0;
  for (const Piece& p : Pieces(dc, s)) width += PieceWidth(dc, s, p);
  return width;
}

// Draws the text at (x, y) into the DC's path, piece by piece.
void DrawPieces(HDC dc, int x, int y, const std::wstring& s) {
  for (const Piece& p : Pieces(dc, s)) {
    if (p.byGlyph) ExtTextOutW(dc, x, y, ETO_GLYPH_INDEX, nullptr, (LPCWSTR)&p.glyph, 1, nullptr);
    else ExtTextOutW(dc, x, y, 0, nullptr, s.c_str() + p.at, (UINT)p.length, nullptr);
    x += PieceWidth(dc, s, p);
  }
}

std::vector<std::wstring> Paragraphs(const std::wstring& text) {
  std::vector<std::wstring> out;
  size_t start = 0;
  for (;;) {
    size_t lf = text.find(L'\n', start);
    std::wstring p = text.substr(start, lf == std::wstring::npos ? std::wstring::npos : lf - start);
    while (!p.empty() && p.back() == L'\r') p.pop_back();
    out.push_back(std::move(p));
    if (lf == std::wstring::npos) break;
    start = lf + 1;
  }
  return out;
}

void FillLines(HDC dc, const std::wstring& para, int wrapLimit, std::vector<TextLine>& out) {
  std::vector<char> flags = SoftBreaks(para);
  std::vector<std::wstring> segs;
  size_t start = 0;
  for (size_t i = 1; i <= para.size(); ++i)
    if (i == para.size() || flags[i]) {
      segs.push_back(para.substr(start, i - start));
      start = i;
    }
  TextLine line;
  std::wstring lineText;
  auto close = [&](bool paraEnd) {
    line.width = Measure(dc, TrimEnd(lineText));
    line.paraEnd = paraEnd;
    out.push_back(std::move(line));
    line = TextLine();
    lineText.clear();
  };
  for (const std::wstring& seg : segs) {
    if (wrapLimit > 0 && !line.segs.empty() && Measure(dc, TrimEnd(lineText + seg)) > wrapLimit) close(false);
    line.segs.push_back(seg);
    lineText += seg;
  }
  close(true);
}

// Characters no font needs a glyph for: spaces, controls and format characters.
bool Unseen(char32_t c) {
  return c <= U' ' || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         c == 0xFEFF;
}

bool Supplementary(const std::wstring& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (IS_SURROGATE_PAIR(text[i], text[i + 1])) return true;
  return false;
}

// The font selected into the DC has a glyph for every character of the text that is drawn, each character judged
// whole: a character beyond the BMP by the font's character map, an unpaired surrogate as lacking.
bool DrawsAll(HDC dc, const std::wstring& text) {
  std::wstring bmp;
  for (char32_t c : CodePoints(text)) {
    if (Unseen(c)) continue;
    if (c <= 0xFFFF) bmp += (wchar_t)c;
    else if (!SupplementaryGlyph(dc, c)) return false;
  }
  if (bmp.empty()) return true;
  std::vector<WORD> glyphs(bmp.size());
  return GetGlyphIndicesW(dc, bmp.c_str(), (int)bmp.size(), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) !=
             GDI_ERROR &&
         std::none_of(glyphs.begin(), glyphs.end(), [](WORD g) { return g == 0xFFFF; });
}

// A path takes no fallback glyphs: where the chosen face lacks a character of the text, the text is drawn in the
// program's own Sarabun (Thai and Latin), or else in the first installed face that has them all, at the same size,
// weight and slant. Selects the font it chooses; `made` is the font to delete afterwards.
void SelectDrawingFont(HDC dc, LOGFONTW lf, const std::wstring& text, HFONT& made) {
  made = CreateFontIndirectW(&lf);
  SelectObject(dc, made);
  if (DrawsAll(dc, text)) return;
  lstrcpynW(lf.lfFaceName, L"Sarabun", LF_FACESIZE);
  HFONT own = CreateFontIndirectW(&lf);
  SelectObject(dc, own);
  wchar_t got[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, got);
  if (own && lstrcmpiW(got, lf.lfFaceName) == 0 && DrawsAll(dc, text)) {
    DeleteObject(made);
    made = own;
    return;
  }
  SelectObject(dc, made);
  if (own) DeleteObject(own);
  HFONT fallback = ui::FontForText(made, text);  // kept for the process
  SelectObject(dc, fallback);
  if (DrawsAll(dc, text) || !Supplementary(text)) return;
  // The interface's fallback weighs only the BMP: the first installed face that has every character.
  lf.lfCharSet = DEFAULT_CHARSET;
  for (const std::wstring& name : InstalledFonts()) {
    if (name.empty() || name[0] == L'@') continue;
    lstrcpynW(lf.lfFaceName, name.c_str(), LF_FACESIZE);
    HFONT face = CreateFontIndirectW(&lf);
    if (!face) continue;
    SelectObject(dc, face);
    GetTextFaceW(dc, LF_FACESIZE, got);
    if (lstrcmpiW(got, lf.lfFaceName) == 0 && DrawsAll(dc, text)) {
      DeleteObject(made);
      made = face;
      return;
    }
    SelectObject(dc, fallback);
    DeleteObject(face);
  }
}

FPDF_PAGEOBJECT PathFromPoints(const std::vector<POINT>& pts, const std::vector<BYTE>& types) {
  FPDF_PAGEOBJECT path = nullptr;
  auto fx = [](const POINT& p) { return (float)(p.x / 20.0); };
  auto fy = [](const POINT& p) { return (float)(-p.y / 20.0); };
  size_t n = pts.size();
  for (size_t i = 0; i < n;) {
    BYTE kind = types[i] & (BYTE)~PT_CLOSEFIGURE;
    BYTE last = types[i];
    if (kind == PT_MOVETO) {
      if (!path) path = FPDFPageObj_CreateNewPath(fx(pts[i]), fy(pts[i]));
      else FPDFPath_MoveTo(path, fx(pts[i]), fy(pts[i]));
      ++i;
    } else if (!path) {
      ++i;
      continue;
    } else if (kind == PT_LINETO) {
      FPDFPath_LineTo(path, fx(pts[i]), fy(pts[i]));
      ++i;
    } else if (kind == PT_BEZIERTO) {
      if (i + 2 >= n) break;
      FPDFPath_BezierTo(path, fx(pts[i]), fy(pts[i]), fx(pts[i + 1]), fy(pts[i + 1]), fx(pts[i + 2]),
                        fy(pts[i + 2]));
      last = types[i + 2];
      i += 3;
    } else {
      ++i;
      continue;
    }
    if (path && (last & PT_CLOSEFIGURE)) FPDFPath_Close(path);
  }
  return path;
}

// A memory DC holding the face that draws `text` in the text font, `pixels` high; released with it.
struct DrawingFontDC {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = GetCurrentObject(dc, OBJ_FONT);
  HFONT made = nullptr;
  DrawingFontDC(const std::wstring& text, LONG pixels) {
    LOGFONTW lf = App::textFont;
    lf.lfHeight = -pixels;
    lf.lfWidth = 0;
    SelectDrawingFont(dc, lf, text, made);
  }
  ~DrawingFontDC() {
    SelectObject(dc, old);
    DeleteObject(made);
    DeleteDC(dc);
  }
  DrawingFontDC(const DrawingFontDC&) = delete;
  DrawingFontDC& operator=(const DrawingFontDC&) = delete;
};
}  // namespace

bool FaceDrawsText(const std::wstring& text) {
  DrawingFontDC drawing(text, 240);
  return DrawsAll(drawing.dc, text);
}

DrawnFace MeasureDrawnFace(const std::wstring& text, const std::u32string& chars) {
  DrawingFontDC drawing(text, 1000);
  HDC dc = drawing.dc;
  DrawnFace face;
  wchar_t name[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, name);
  face.name = name;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  for (char32_t c : chars) {
    std::wstring one(1, (wchar_t)c);
    if (c > 0xFFFF) one = {(wchar_t)(0xD800 + ((c - 0x10000) >> 10)), (wchar_t)(0xDC00 + ((c - 0x10000) & 0x3FF))};
    face.advances.push_back(Measure(dc, one));
    GLYPHMETRICS gm{};
    DWORD got = c > 0xFFFF ? GetGlyphOutlineW(dc, SupplementaryGlyph(dc, c), GGO_METRICS | GGO_GLYPH_INDEX, &gm, 0,
                                              nullptr, &identity)
                           : GetGlyphOutlineW(dc, (UINT)c, GGO_METRICS, &gm, 0, nullptr, &identity);
    bool ink = got != GDI_ERROR;
    face.tops.push_back(ink ? gm.gmptGlyphOrigin.y : (int)tm.tmAscent);
    face.bottoms.push_back(ink ? gm.gmptGlyphOrigin.y - (int)gm.gmBlackBoxY : -(int)tm.tmDescent);
  }
  return face;
}

std::u32string VisualOrder(const std::wstring& line) {
  int n = (int)line.size();
  std::vector<UINT> place(n);
  GCP_RESULTSW r{};
  r.lStructSize = sizeof r;
  r.lpOrder = place.data();
  r.nGlyphs = n;
  HDC dc = CreateCompatibleDC(nullptr);
  bool reordered = n > 0 && GetCharacterPlacementW(dc, line.c_str(), n, 0, &r, GCP_REORDER) != 0;
  DeleteDC(dc);
  if (!reordered) return CodePoints(line);
  // place[i] is where unit i stands on the line; a surrogate pair stands where its first unit does.
  std::vector<std::pair<UINT, char32_t>> shown;
  for (int i = 0; i < n; ++i) {
    char32_t c = (char16_t)line[i];
    if (i + 1 < n && IS_SURROGATE_PAIR(line[i], line[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + ((char32_t)line[i + 1] - 0xDC00);
      shown.push_back({std::min(place[i], place[i + 1]), c});
      ++i;
      continue;
    }
    shown.push_back({place[i], c});
  }
  std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::u32string out;
  for (const auto& s : shown) out += s.second;
  return out;
}

BreakFns& Uniscribe() {
  static BreakFns fns = [] {
    BreakFns f;
    if (HMODULE usp = LoadLibraryW(L"usp10.dll")) {
      f.itemize = reinterpret_cast<decltype(&ScriptItemize)>(GetProcAddress(usp, "ScriptItemize"));
      f.breaks = reinterpret_cast<decltype(&ScriptBreak)>(GetProcAddress(usp, "ScriptBreak"));
    }
    return f;
  }();
  return fns;
}

std::vector<char> SoftBreaks(const std::wstring& para) {
  int len = (int)para.size();
  std::vector<char> flags(para.size() + 1, 0);
  const BreakFns& u = Uniscribe();
  bool done = false;
  if (u.itemize && u.breaks && len > 0) {
    std::vector<SCRIPT_ITEM> items(len + 2);
    int count = 0;
    if (SUCCEEDED(u.itemize(para.c_str(), len, len + 1, nullptr, nullptr, items.data(), &count)) && count > 0 &&
        count <= len) {
      std::vector<SCRIPT_LOGATTR> attrs(len);
      done = true;
      for (int k = 0; k < count && done; ++k) {
        int s = items[k].iCharPos, e = std::min(items[k + 1].iCharPos, len);
        if (s < 0 || e <= s) continue;
        done = SUCCEEDED(u.breaks(para.c_str() + s, e - s, &items[k].a, attrs.data() + s));
      }
      if (done)
        for (int i = 1; i < len; ++i) flags[i] = attrs[i].fSoftBreak ? 1 : 0;
    }
  }
  if (!done)
    for (int i = 1; i < len; ++i) flags[i] = para[i - 1] == L' ' && para[i] != L' ';
  flags.resize(para.size());
  return flags;
}

FPDF_PAGEOBJECT MakeTextPath(const std::wstring& text, double size, COLORREF color, double width, int alpha,
                             int align, double lineSpacing, std::vector<LineInfo>* lines) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  LOGFONTW lf = App::textFont;
  lf.lfHeight = -(int)(size * 20 + 0.5);
  lf.lfWidth = 0;
  lf.lfQuality = ANTIALIASED_QUALITY;
  HGDIOBJ oldFont = GetCurrentObject(dc, OBJ_FONT);
  HFONT font = nullptr;
  SelectDrawingFont(dc, lf, text, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  int wrapLimit = width > 0 ? (int)(width * 20) : 0;
  int lineHeight = lineSpacing > 0 ? (int)(lineSpacing * 20 + 0.5) : tm.tmHeight + tm.tmExternalLeading;

  std::vector<TextLine> all;
  for (const std::wstring& para : Paragraphs(text)) FillLines(dc, para, wrapLimit, all);
  int blockW = wrapLimit;
  if (blockW <= 0) {
    blockW = 0;
    for (const TextLine& l : all) blockW = std::max(blockW, l.width);
  }

  BeginPath(dc);
  for (size_t i = 0; i < all.size(); ++i) {
    const TextLine& line = all[i];
    int y = (int)i * lineHeight;
    int offset = align == 2 ? blockW - line.width : align == 1 ? (blockW - line.width) / 2 : 0;
    bool justify = align == 3 && !line.paraEnd && line.segs.size() >= 2 && wrapLimit > line.width;
    std::wstring joined;
    for (const std::wstring& s : line.segs) joined += s;
    joined = TrimEnd(joined);
    if (lines && !joined.empty())
      lines->push_back({joined, justify ? 0.0 : offset / 20.0, -(y + tm.tmAscent) / 20.0,
                        (justify ? wrapLimit : line.width) / 20.0});
    if (!justify) {
      if (!joined.empty()) DrawPieces(dc, offset, y, joined);
      continue;
    }
    int extra = wrapLimit - line.width;
    size_t lastSeg = line.segs.size() - 1;
    int spaced = 0;
    for (size_t k = 0; k < lastSeg; ++k)
      if (!line.segs[k].empty() && line.segs[k].back() == L' ') ++spaced;
    bool overSpaces = spaced > 0 && (double)extra / spaced <= 0.55 * tm.tmHeight;
    double gap = overSpaces ? (double)extra / spaced : (double)extra / (double)lastSeg;
    double pen = 0.0;
    for (size_t k = 0; k <= lastSeg; ++k) {
      std::wstring s = k == lastSeg ? TrimEnd(line.segs[k]) : line.segs[k];
      if (!s.empty()) DrawPieces(dc, (int)(pen + 0.5), y, s);
      pen += Measure(dc, s);
      if (k < lastSeg && (!overSpaces || (!s.empty() && s.back() == L' '))) pen += gap;
    }
  }
  EndPath(dc);

  int n = GetPath(dc, nullptr, nullptr, 0);
  std::vector<POINT> pts;
  std::vector<BYTE> types;
  if (n > 0) {
    pts.resize(n);
    types.resize(n);
    n = GetPath(dc, pts.data(), types.data(), n);
    pts.resize(std::max(n, 0));
    types.resize(std::max(n, 0));
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  DeleteDC(dc);
  if (n <= 0) return nullptr;

  FPDF_PAGEOBJECT path = PathFromPoints(pts, types);
  if (!path) return nullptr;
  FPDFPageObj_SetFillColor(path, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, (unsigned)alpha);
  FPDFPath_SetDrawMode(path, FPDF_FILLMODE_WINDING, false);
  FPDFPageObj_Transform(path, 1, 0, 0, 1, 0, 0);
  return path;
}
