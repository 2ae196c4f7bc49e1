// Editing existing page text: the clicked line grown into its paragraph, joined into one text and opened in the
// editor in the look of the page (size, colour, weight, slant, alignment, spacing and typeface).
#include "editing/existing_text.h"
#include <fpdf_edit.h>
#include <fpdf_text.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include "core/app.h"
#include "core/page_text.h"
#include "editing/drawn_blocks.h"
#include "editing/editing.h"
#include "editing/font_match.h"
#include "editing/removal.h"
#include "editing/text_editor.h"
#include "ui/messages.h"
#include "ui/system_dialogs.h"
#include "ui/translations.h"

namespace {
bool IsThai(wchar_t c) { return c >= 0x0E00 && c <= 0x0E7F; }

bool InGroup(const std::vector<ObjBox>& group, const ObjBox& b) {
  for (const ObjBox& g : group)
    if (g.obj == b.obj) return true;
  return false;
}

bool NoFontMatch() {
  wchar_t buf[2];
  SetLastError(0);
  return GetEnvironmentVariableW(L"Varnel_NO_FONT_MATCH", buf, 2) != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

// The quarter turns of a text object's writing in page space: the direction of its matrix (text matrix, CTM and
// horizontal scaling together). Null when that direction can be kept, else why not: the matrix mirrors the glyphs,
// slants them, or turns them at another angle.
const wchar_t* WritingTurns(FPDF_PAGEOBJECT obj, int& turns) {
  constexpr double kQuarter = 1.57079632679489662, kTolerance = 0.0175;  // one degree
  FS_MATRIX m{1, 0, 0, 1, 0, 0};
  FPDFPageObj_GetMatrix(obj, &m);
  double along = std::hypot(m.a, m.b), across = std::hypot(m.c, m.d);
  double det = (double)m.a * m.d - (double)m.b * m.c;
  if (det < 0) return MirroredRefusal();
  if (!(along > 0) || !(across > 0) || det == 0) return SlantedRefusal();
  double angle = std::atan2((double)m.b, (double)m.a);
  long q = std::lround(angle / kQuarter);
  double off = std::fabs(angle - q * kQuarter);
  // The glyphs' upright axis stands square to their baseline: sine of the angle between them is det / lengths.
  if (off > kTolerance || std::asin(std::min(1.0, det / (along * across))) < kQuarter - kTolerance)
    return SlantedRefusal();
  turns = (int)((q % 4 + 4) % 4);
  return nullptr;
}

// The quarter turns shared by the objects of a line: null when it has them, else why its direction cannot be kept.
const wchar_t* LineTurns(const ObjBox& line, int& turns) {
  turns = 0;
  for (size_t i = 0; i < line.objs.size(); ++i) {
    int t = 0;
    if (const wchar_t* why = WritingTurns(line.objs[i], t)) return why;
    if (i > 0 && t != turns) return SlantedRefusal();
    turns = t;
  }
  return nullptr;
}

// A page box as seen by text turned by `turns` quarter turns (turned back by them), or from that frame back onto
// the page with -turns.
ObjBox Turned(ObjBox box, int turns) {
  double m[4];
  TurnMatrix(-turns, m);
  double xs[4], ys[4];
  const double cx[4] = {box.l, box.r, box.l, box.r}, cy[4] = {box.b, box.b, box.t, box.t};
  for (int i = 0; i < 4; ++i) {
    xs[i] = m[0] * cx[i] + m[2] * cy[i];
    ys[i] = m[1] * cx[i] + m[3] * cy[i];
  }
  box.l = (float)*std::min_element(xs, xs + 4);
  box.r = (float)*std::max_element(xs, xs + 4);
  box.b = (float)*std::min_element(ys, ys + 4);
  box.t = (float)*std::max_element(ys, ys + 4);
  return box;
}

// The size a text object is set at: its font size times the scale of its matrix across the run; 0 when unknown.
double SetSize(FPDF_PAGEOBJECT obj) {
  float fs = 0;
  if (!FPDFTextObj_GetFontSize(obj, &fs) || !(fs > 0)) return 0;
  FS_MATRIX m{1, 0, 0, 1, 0, 0};
  FPDFPageObj_GetMatrix(obj, &m);
  return fs * std::hypot((double)m.c, (double)m.d);
}

// The object that sets the text of a line: the first of those at the size carrying most of its characters, so
// that a bracket or a mark set larger or smaller than the words does not decide the line's size, colour or face.
FPDF_PAGEOBJECT LineLead(int page, const ObjBox& line) {
  FPDF_TEXTPAGE tp = g_tab->pdf.Text(page);
  struct Share {
    size_t chars = 0;
    FPDF_PAGEOBJECT first = nullptr;
  };
  std::map<long, Share> bySize;  // hundredths of a point
  for (FPDF_PAGEOBJECT o : line.objs) {
    Share& s = bySize[std::lround(SetSize(o) * 100)];
    s.chars += std::max<size_t>(1, ObjectText(o, tp).size());
    if (!s.first) s.first = o;
  }
  FPDF_PAGEOBJECT lead = line.obj;
  size_t most = 0;
  for (FPDF_PAGEOBJECT o : line.objs) {
    const Share& s = bySize[std::lround(SetSize(o) * 100)];
    if (s.first == o && s.chars > most) {
      most = s.chars;
      lead = o;
    }
  }
  return lead;
}

// Whether the text page gives some character of these objects only as its code, PDFium having found no Unicode
// value for it (a Type 1 font without a usable map): their text then is not what their glyphs show, so it is set in
// the program's own Sarabun, not in a face matched by the font's name (whose shaping tables may not take those
// codes).
bool Unmapped(int page, const std::vector<FPDF_PAGEOBJECT>& objs) {
  FPDF_TEXTPAGE tp = g_tab->pdf.Text(page);
  int n = tp ? FPDFText_CountChars(tp) : 0;
  std::set<FPDF_PAGEOBJECT> ours(objs.begin(), objs.end());
  for (int i = 0; i < n; ++i)
    if (FPDFText_HasUnicodeMapError(tp, i) == 1 && ours.count(FPDFText_GetTextObject(tp, i))) return true;
  return false;
}

// The start of a line's text that the size probe lays out: enough for the look of its first glyphs, never a
// whole page (a probe of thousands of glyphs in one unwrapped line is more than the path builder should be asked).
std::wstring ProbeText(const std::wstring& text) {
  constexpr size_t kProbeChars = 120;
  if (text.size() <= kProbeChars) return text;
  size_t n = kProbeChars;
  if (IS_HIGH_SURROGATE(text[n - 1])) --n;
  return text.substr(0, n);
}

}  // namespace

const wchar_t* MirroredRefusal() {
  return T(L"บรรทัดนี้ถูกวาดกลับด้านเหมือนเงาในกระจก จึงพิมพ์คำใหม่แทนในทิศทางเดียวกันไม่ได้ และไม่ได้เปลี่ยนแปลงหน้านี้");
}

const wchar_t* SlantedRefusal() {
  return T(L"บรรทัดนี้ถูกวางเอียงหรือหมุนเป็นมุมที่ไม่ใช่มุมฉาก จึงพิมพ์คำใหม่แทนในทิศทางเดียวกันไม่ได้ "
           L"และไม่ได้เปลี่ยนแปลงหน้านี้");
}

std::vector<ObjBox> ParagraphOf(const ObjBox& box, const std::vector<ObjBox>& boxes) {
  std::vector<ObjBox> group{box};
  float h = box.t - box.b, L = box.l, R = box.r;
  // Whether another line of text stands between a line of the group and the candidate, across their common
  // width: the paragraph then does not reach the candidate.
  auto between = [&](const ObjBox& edge, const ObjBox& c) {
    float lo = std::min(edge.b + edge.t, c.b + c.t) / 2, hi = std::max(edge.b + edge.t, c.b + c.t) / 2;
    for (const ObjBox& x : boxes) {
      float mid = (x.b + x.t) / 2;
      if (x.type != 1 || x.obj == c.obj || InGroup(group, x) || !(mid > lo && mid < hi)) continue;
      if (std::min({R, c.r, x.r}) - std::max({L, c.l, x.l}) > 0) return true;
    }
    return false;
  };
  while (group.size() < 80) {
    bool added = false;
    for (const ObjBox& c : boxes) {
      if (c.type != 1 || InGroup(group, c)) continue;
      float ch = c.t - c.b;
      if (ch < 0.8f * h || ch > 1.25f * h) continue;
      if (std::min(R, c.r) - std::max(L, c.l) < 0.5f * std::min(R - L, c.r - c.l)) continue;
      if (std::fabs(c.l - L) > 3 * h) continue;
      float above = c.b - group.front().t, below = group.back().b - c.t;
      if (above > -0.3f * h && above < 0.9f * h && c.r > std::max(c.r, R) - 3 * h && !between(group.front(), c)) {
        group.insert(group.begin(), c);
        added = true;
      } else if (below > -0.3f * h && below < 0.9f * h && group.back().r > std::max(c.r, R) - 3 * h &&
                 !between(group.back(), c)) {
        group.push_back(c);
        added = true;
      }
      if (added) {
        L = std::min(L, c.l);
        R = std::max(R, c.r);
        break;
      }
    }
    if (!added) break;
  }
  return group;
}

std::wstring JoinLines(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) {
      text = lines[0];
      continue;
    }
    while (!text.empty() && text.back() == L' ') text.pop_back();
    std::wstring line = lines[i];
    line.erase(0, line.find_first_not_of(L' ') == std::wstring::npos ? line.size() : line.find_first_not_of(L' '));
    if (!text.empty() && !line.empty() && !(IsThai(text.back()) && IsThai(line.front()))) text += L' ';
    text += line;
  }
  return text;
}

int ParagraphAlign(const std::vector<ObjBox>& lines, float unionL, float unionR) {
  if (lines.size() < 3) return 0;
  float tolerance = 0.02f * (unionR - unionL) + 2;
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (unionR - lines[i].r > tolerance) return 0;
  return 3;
}

std::wstring BoxText(int page, const ObjBox& box, int turns) {
  FPDF_TEXTPAGE tp = g_tab->pdf.Text(page);
  std::vector<std::pair<float, std::wstring>> parts;
  for (FPDF_PAGEOBJECT o : box.objs) {
    std::wstring s = ObjectText(o, tp);
    ObjBox at{};
    FPDFPageObj_GetBounds(o, &at.l, &at.b, &at.r, &at.t);
    parts.push_back({Turned(at, turns).l, s});
  }
  std::sort(parts.begin(), parts.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::wstring text;
  for (const auto& p : parts) text += p.second;
  for (wchar_t& c : text)
    if (c == L'\r' || c == L'\n') c = L' ';
  return text;
}

void EditExistingText(int page, const ObjBox& box) {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  if (box.type == kDrawnBox) {
    EditDrawnBlock(page, box);
    return;
  }
  // The new words are written in the line's direction; lines are grouped, measured and laid out as their text
  // runs, in the frame of that turn.
  int turns = 0;
  if (const wchar_t* bent = LineTurns(box, turns)) {
    Error(bent);
    return;
  }
  std::vector<ObjBox> lines{Turned(box, turns)};
  if (!(GetKeyState(VK_MENU) & 0x8000)) {
    std::vector<ObjBox> alike;
    for (const ObjBox& c : PageObjects(page)) {
      int t = 0;
      if (c.type == 1 && !LineTurns(c, t) && t == turns) alike.push_back(Turned(c, turns));
    }
    lines = ParagraphOf(lines[0], alike);
  }
  const ObjBox& top = lines.front();
  std::vector<std::wstring> texts;
  ObjBox all = top;
  all.type = 1;
  all.objs.clear();
  for (const ObjBox& l : lines) {
    texts.push_back(BoxText(page, l, turns));
    all.l = std::min(all.l, l.l);
    all.b = std::min(all.b, l.b);
    all.r = std::max(all.r, l.r);
    all.t = std::max(all.t, l.t);
    all.objs.insert(all.objs.end(), l.objs.begin(), l.objs.end());
  }
  ObjBox onPage = Turned(all, -turns);
  // The old text leaves the page on commit: refused before anything is typed when it cannot.
  const wchar_t* why = nullptr;
  if (!RewriteKeepsLook(page, onPage.objs, true, &why)) {
    Error(why);
    return;
  }
  std::wstring text = JoinLines(texts);
  size_t n = lines.size();
  int align = ParagraphAlign(lines, all.l, all.r);
  double spacing = n >= 2 ? (top.t - lines.back().t) / (double)(n - 1) : 0;

  // The size in force on the top line: the font size of its words times the scale of their matrix across the run.
  // A box's height is never a size: a line box may carry marks above or below it.
  FPDF_PAGEOBJECT lead = LineLead(page, top);
  double inForce = SetSize(lead);
  double size = std::clamp(inForce > 0 ? inForce : 12.0, 4.0, 200.0);
  App::fontSize = std::floor(4 * size + 0.5) / 4;

  unsigned r = 0, g = 0, b = 0, alpha = 0;
  COLORREF color = FPDFPageObj_GetFillColor(lead, &r, &g, &b, &alpha) ? RGB(r, g, b) : RGB(0, 0, 0);

  FPDF_FONT font = FPDFTextObj_GetFont(lead);
  std::string raw(161, '\0');
  int weight = 0, angle = 0;
  if (font) {
    size_t len = FPDFFont_GetBaseFontName(font, raw.data(), raw.size());
    raw.resize(len > 0 && len <= raw.size() ? len - 1 : 0);
    weight = FPDFFont_GetWeight(font);
    if (!FPDFFont_GetItalicAngle(font, &angle)) angle = 0;
  } else {
    raw.clear();
  }
  FontStyle style = StyleOfFont(FromUtf8(raw), weight, (float)angle);
  std::wstring family;
  if (Unmapped(page, all.objs)) {
    family = L"Sarabun";
  } else {
    if (!NoFontMatch()) family = MatchFamily(style.name, InstalledFonts());
    if (family.empty() && font) {
      std::wstring embedded = LoadEmbeddedFont(font);
      if (!embedded.empty() && FaceCovers(embedded, text)) family = embedded;
    }
  }
  if (!family.empty() && family.size() <= 31) lstrcpynW(App::textFont.lfFaceName, family.c_str(), LF_FACESIZE);
  App::textFont.lfWeight = style.weight;
  App::textFont.lfItalic = style.italic ? TRUE : FALSE;

  // Placing: the start of the top line laid out at 20 points tells where its first glyphs stand from the block's
  // top-left corner, so that the new glyphs' top-left corner lands on the old text's.
  double dx = 0, dy = 0.18 * App::fontSize;
  if (FPDF_PAGEOBJECT probe = MakeTextPath(ProbeText(texts[0]), 20, 0, 0, 255, 0, 0, nullptr)) {
    float l20 = 0, b20 = 0, r20 = 0, t20 = 0;
    if (FPDFPageObj_GetBounds(probe, &l20, &b20, &r20, &t20) && t20 - b20 > 1) {
      dx = -App::fontSize * l20 / 20;
      dy = -App::fontSize * t20 / 20;
    }
    FPDFPageObj_Destroy(probe);
  }

  double width;
  if (n >= 2) {
    width = (all.r - all.l) + 0.3 * App::fontSize;
  } else {
    // Room ahead of the line to the edge of the page box as the text runs.
    FS_RECTF crop{0, 842, 595, 0};
    FPDF_PAGE p = a->pdf.Page(page);
    if (!p || !FPDF_GetPageBoundingBox(p, &crop)) {
      double pw = 595, ph = 842;
      ShownPageSize(page, pw, ph);
      crop = {0, (float)ph, (float)pw, 0};
    }
    ObjBox sheet{};
    sheet.l = crop.left, sheet.b = crop.bottom, sheet.r = crop.right, sheet.t = crop.top;
    double ahead = Turned(sheet, turns).r;
    width = std::max(std::min(400.0, ahead - 36 - top.l), 1.15 * (top.r - top.l) + 24);
  }
  // The block's top-left corner as the text runs, back on the page.
  double turn[4];
  TurnMatrix(turns, turn);
  double fx = all.l + dx, fy = all.t + dy;
  App::textAlign = align;
  a->boxSel = false;  // the box a first press selected is the text being replaced; Delete must not cover it again
  StartTextEdit(page, turn[0] * fx + turn[2] * fy, turn[1] * fx + turn[3] * fy, text, -1, false, width);
  App::te.replace = true;
  App::te.box = onPage;
  App::te.lineSpacing = spacing;
  App::te.color = color;
  g_teTurns = turns;
  PlaceTextEdit();
  if (App::hText) InvalidateRect(App::hText, nullptr, TRUE);
}
