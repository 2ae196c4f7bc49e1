// Boxes of existing page content, covering and lifting them, and the view rectangles of objects.
#include "editing/content_boxes.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <fpdf_edit.h>
#include <fpdf_text.h>
#include <fpdf_transformpage.h>
#include "core/app.h"
#include "editing/drawn_blocks.h"
#include "editing/editing.h"
#include "editing/removal.h"
#include "shell/view.h"
#include "ui/theme.h"

std::map<FPDF_PAGEOBJECT, std::vector<float>> g_liftBox;

namespace {

struct Box4 {
  float l, b, r, t;
};

// A rectangle as its text runs: for a column of vertical writing x and y trade places, so that the rules for
// the words of a line hold for the characters of a column.
Box4 Along(float l, float b, float r, float t, bool column) {
  return column ? Box4{b, l, t, r} : Box4{l, b, r, t};
}

void Grow(ObjBox& B, float l, float b, float r, float t) {
  B.l = std::min(B.l, l);
  B.b = std::min(B.b, b);
  B.r = std::max(B.r, r);
  B.t = std::max(B.t, t);
}

// The text objects of the page whose characters run down it (vertical writing, or a text matrix turned by a
// quarter): their first and last characters lie more one under the other than side by side. An object of one
// character runs down when the character before or after it in the text stands right above or below it and
// neither stands beside it on a line (a bullet, say, before its line's words).
std::set<FPDF_PAGEOBJECT> Columns(FPDF_TEXTPAGE text) {
  struct Glyph {
    FPDF_PAGEOBJECT obj;
    double x, y, em;
  };
  std::vector<Glyph> glyphs;
  int count = text ? FPDFText_CountChars(text) : 0;
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT obj = FPDFText_GetTextObject(text, i);
    double x = 0, y = 0;
    FS_RECTF box{};
    if (!obj || !FPDFText_GetCharOrigin(text, i, &x, &y) || !FPDFText_GetLooseCharBox(text, i, &box)) continue;
    glyphs.push_back({obj, x, y, std::max(std::fabs(box.top - box.bottom), std::fabs(box.right - box.left))});
  }
  std::map<FPDF_PAGEOBJECT, std::pair<size_t, size_t>> runs;  // first and last glyph of each object
  for (size_t i = 0; i < glyphs.size(); ++i) {
    auto [at, fresh] = runs.try_emplace(glyphs[i].obj, i, i);
    at->second.second = i;
  }
  // How the glyph at `to` stands from the one at `from` of another object: 1 right below or above, 2 beside.
  auto step = [&](size_t from, size_t to) {
    if (to >= glyphs.size() || glyphs[to].obj == glyphs[from].obj) return 0;
    double dx = std::fabs(glyphs[to].x - glyphs[from].x), dy = std::fabs(glyphs[to].y - glyphs[from].y);
    double em = glyphs[from].em;
    if (dx < 0.3 * em && dy > 0.5 * em && dy < 1.5 * em) return 1;
    if (dy < 0.3 * em && dx < 1.5 * em) return 2;
    return 0;
  };
  std::set<FPDF_PAGEOBJECT> out;
  for (const auto& [obj, run] : runs) {
    const Glyph &first = glyphs[run.first], &last = glyphs[run.second];
    if (run.first != run.second) {
      if (std::fabs(last.y - first.y) > std::fabs(last.x - first.x)) out.insert(obj);
      continue;
    }
    int before = run.first > 0 ? step(run.first, run.first - 1) : 0, after = step(run.first, run.first + 1);
    if ((before == 1 || after == 1) && before != 2 && after != 2) out.insert(obj);
  }
  return out;
}

// The line of a text box, kept beside it while the boxes are built: its direction (a column of vertical writing or
// a row), its baseline (through the origin of its first object, along that object's writing) and its own extent
// as the line runs: across it, that of the objects standing on the baseline; along it, that of all its objects.
// Marks raised or lowered from the baseline grow the box but never the line's height, so no line reaches into the
// next one however many objects join it.
struct Baseline {
  bool column = false;
  float x = 0, y = 0;    // the origin of the line's first object, in page points
  float ux = 1, uy = 0;  // the direction its baseline runs in (down the page for a column), of unit length
  Box4 own{};
};

// Where a text object's baseline runs: through its origin, along its writing (down the page in a column).
Baseline BaselineOf(FPDF_PAGEOBJECT obj, bool column) {
  Baseline at;
  at.column = column;
  FS_MATRIX m{1, 0, 0, 1, 0, 0};
  FPDFPageObj_GetMatrix(obj, &m);
  at.x = m.e, at.y = m.f;
  double length = std::hypot((double)m.a, (double)m.b);
  if (column) {
    at.ux = 0, at.uy = 1;
  } else if (length > 0) {
    at.ux = (float)(m.a / length), at.uy = (float)(m.b / length);
  }
  return at;
}

// How far a point lies from a line's baseline, square to it.
float OffBaseline(const Baseline& line, float x, float y) {
  return std::fabs((x - line.x) * line.uy - (y - line.y) * line.ux);
}

// Where a baseline crosses the page square to a line's run: its y for a row, its x for a column (as Along turns
// the rectangles of a column).
float Across(const Baseline& at) { return at.column ? at.x : at.y; }

// Joins a text object into the first text box of the same direction whose line it stands on, or starts a new box.
// It stands on a line when its baseline is the line's (within 0.3 of the taller of its height and the line's own
// height), or when it is smaller than the line and its baseline lies within the line's own height (a superscript,
// a subscript, a mark); and when it follows the line along its run with a gap below 1.2 of those heights.
void JoinText(std::vector<ObjBox>& boxes, std::vector<Baseline>& lines, FPDF_PAGEOBJECT obj, Box4 real,
              Baseline at) {
  Box4 o = Along(real.l, real.b, real.r, real.t, at.column);
  float h = o.t - o.b;
  for (size_t i = 0; i < boxes.size(); ++i) {
    ObjBox& B = boxes[i];
    Baseline& line = lines[i];
    if (B.type != 1 || line.column != at.column) continue;
    float H = line.own.t - line.own.b;
    bool onBaseline = OffBaseline(line, at.x, at.y) <= 0.3f * std::max(h, H);
    float across = Across(at);
    bool mark = !onBaseline && h <= 0.75f * H && across >= line.own.b && across <= line.own.t;
    if (!onBaseline && !mark) continue;
    float g = o.l >= line.own.l ? o.l - line.own.r : line.own.l - o.r;
    if (!(g < 1.2f * std::max(h, H)) || !(g > -0.5f * (o.r - o.l))) continue;
    Grow(B, real.l, real.b, real.r, real.t);
    B.objs.push_back(obj);
    line.own.l = std::min(line.own.l, o.l);
    line.own.r = std::max(line.own.r, o.r);
    if (onBaseline) {
      line.own.b = std::min(line.own.b, o.b);
      line.own.t = std::max(line.own.t, o.t);
    }
    return;
  }
  at.own = o;
  boxes.push_back({obj, 1, real.l, real.b, real.r, real.t, {obj}});
  lines.push_back(at);
}

// Puts small runs of text placed apart from a line (superscripts and footnote marks drawn out of turn, accents and
// marks above or below) into the box of their line until nothing changes. Each run is measured against the line's
// own extent, not its box: a run is taken when it is smaller, short (at most twice the line's height along the
// run), lies along the line, within a quarter of its height above or below it, and its baseline crosses the line's
// own height. A line of smaller text above or below runs longer, on a baseline of its own, and stays a line.
void Absorb(std::vector<ObjBox>& boxes, std::vector<Baseline>& lines) {
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < boxes.size() && !changed; ++i) {
      for (size_t j = 0; j < boxes.size() && !changed; ++j) {
        ObjBox &A = boxes[i], &B = boxes[j];
        if (i == j || A.type != 1 || B.type != 1 || lines[i].column != lines[j].column) continue;
        const Box4 &a = lines[i].own, &b = lines[j].own;
        float H = b.t - b.b, across = Across(lines[i]);
        if (!(a.t - a.b <= 0.75f * H)) continue;
        if (!(a.l >= b.l - 0.3f * H && a.r <= b.r + 0.3f * H)) continue;
        if (!(std::max(b.b - a.t, a.b - b.t) <= 0.25f * H)) continue;
        if (!(a.r - a.l <= 2 * H) || !(across >= b.b && across <= b.t)) continue;
        Grow(B, A.l, A.b, A.r, A.t);
        B.objs.insert(B.objs.end(), A.objs.begin(), A.objs.end());
        boxes.erase(boxes.begin() + i);
        lines.erase(lines.begin() + i);
        changed = true;
      }
    }
  }
}

// The bounding box of the points of one path of a clip; false for a path without points.
bool ClipPathBox(FPDF_CLIPPATH clip, int path, Box4& box) {
  int n = FPDFClipPath_CountPathSegments(clip, path);
  bool any = false;
  for (int i = 0; i < n; ++i) {
    float x = 0, y = 0;
    FPDF_PATHSEGMENT seg = FPDFClipPath_GetPathSegment(clip, path, i);
    if (!seg || !FPDFPathSegment_GetPoint(seg, &x, &y)) continue;
    box = any ? Box4{std::min(box.l, x), std::min(box.b, y), std::max(box.r, x), std::max(box.t, y)}
              : Box4{x, y, x, y};
    any = true;
  }
  return any;
}

// Keeps the boxes that show something: a box whose objects are all text that is not drawn (a scan's recognised
// text, hidden text) is offered to no one. Undrawn text joined to a drawn line stays in its box and goes where
// the line goes; the box's rectangle and first object are those of its drawn objects.
void KeepDrawn(std::vector<ObjBox>& boxes, const std::map<FPDF_PAGEOBJECT, Box4>& undrawn,
               const std::map<FPDF_PAGEOBJECT, Box4>& drawn) {
  std::vector<ObjBox> kept;
  for (ObjBox& B : boxes) {
    auto shown = std::stable_partition(B.objs.begin(), B.objs.end(),
                                       [&](FPDF_PAGEOBJECT o) { return !undrawn.count(o); });
    if (shown == B.objs.begin()) continue;
    if (shown != B.objs.end()) {
      B.obj = B.objs[0];
      const Box4& first = drawn.at(B.obj);
      B.l = first.l, B.b = first.b, B.r = first.r, B.t = first.t;
      for (auto o = B.objs.begin() + 1; o != shown; ++o) {
        const Box4& c = drawn.at(*o);
        Grow(B, c.l, c.b, c.r, c.t);
      }
    }
    kept.push_back(std::move(B));
  }
  boxes = std::move(kept);
}

RECT Normal(POINT p1, POINT p2) {
  return {std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x), std::max(p1.y, p2.y)};
}

}  // namespace

std::vector<ObjBox>& PageObjects(int page) {
  App* a = g_tab;
  auto found = a->objBoxes.find(page);
  if (found != a->objBoxes.end()) return found->second;
  std::vector<ObjBox>& boxes = a->objBoxes[page];
  if (!a->pdf.doc || page < 0 || page >= FPDF_GetPageCount(a->pdf.doc)) return boxes;
  FPDF_PAGE p = a->pdf.Page(page);
  if (!p) return boxes;
  int n = std::min(FPDFPage_CountObjects(p), kMaxBoxObjects);
  if (n <= 0) return boxes;
  std::set<FPDF_PAGEOBJECT> skip(a->hidden.begin(), a->hidden.end());
  for (const Added& r : a->added) skip.insert(r.obj);
  // Blocks the program drew (typed text with its invisible copy, stamps) are boxes of their own, whole.
  std::vector<ObjBox> blocks = DrawnBlocks(p, n, skip);
  for (const ObjBox& b : blocks) skip.insert(b.objs.begin(), b.objs.end());
  struct Piece {
    FPDF_PAGEOBJECT obj;
    int type;
    Box4 o;
  };
  std::vector<Piece> pieces;
  std::map<FPDF_PAGEOBJECT, Box4> drawn, undrawn;  // the pieces by whether they show
  bool tall = false;  // some text is taller than wide: the text page tells whether it runs down the page
  for (int i = 0; i < n; ++i) {
    FPDF_PAGEOBJECT obj = FPDFPage_GetObject(p, i);
    if (!obj) continue;
    int type = FPDFPageObj_GetType(obj);
    if (type != FPDF_PAGEOBJ_TEXT && type != FPDF_PAGEOBJ_IMAGE) continue;
    if (skip.count(obj)) continue;
    Box4 o;
    if (!VisibleBounds(obj, &o.l, &o.b, &o.r, &o.t) || !(o.l < o.r) || !(o.b < o.t)) continue;
    pieces.push_back({obj, type, o});
    (IsDrawn(obj) ? drawn : undrawn)[obj] = o;
    tall |= type == FPDF_PAGEOBJ_TEXT && o.t - o.b > o.r - o.l;
  }
  std::set<FPDF_PAGEOBJECT> down = tall ? Columns(a->pdf.Text(page)) : std::set<FPDF_PAGEOBJECT>{};
  std::vector<Baseline> lines;  // beside `boxes`: the line of each text box
  for (const Piece& c : pieces) {
    if (c.type == FPDF_PAGEOBJ_IMAGE) {
      boxes.push_back({c.obj, 3, c.o.l, c.o.b, c.o.r, c.o.t, {c.obj}});
      lines.push_back({});
    } else {
      JoinText(boxes, lines, c.obj, c.o, BaselineOf(c.obj, down.count(c.obj) > 0));
    }
  }
  Absorb(boxes, lines);
  KeepDrawn(boxes, undrawn, drawn);
  boxes.insert(boxes.end(), blocks.begin(), blocks.end());
  return boxes;
}

ObjBox* ObjectAt(int page, POINT pt, bool textOnly) {
  double x = 0, y = 0;
  if (page < 0 || !DevToPage(page, pt, x, y)) return nullptr;
  ObjBox* best = nullptr;
  double bestArea = 0;
  for (ObjBox& b : PageObjects(page)) {
    if (textOnly && b.type != 1 && b.type != kDrawnBox) continue;
    if (x < b.l - 1 || x > b.r + 1 || y < b.b - 1 || y > b.t + 1) continue;
    double area = (double)(b.r - b.l) * (b.t - b.b);
    if (!best || area < bestArea) {
      best = &b;
      bestArea = area;
    }
  }
  return best;
}

int CharAt(int page, POINT pt) {
  FPDF_TEXTPAGE text = g_tab->pdf.Text(page);
  if (!text) return -1;
  double x = 0, y = 0;
  if (!DevToPage(page, pt, x, y)) return -1;
  return FPDFText_GetCharIndexAtPos(text, x, y, 10, 10);
}

bool VisibleBounds(FPDF_PAGEOBJECT obj, float* l, float* b, float* r, float* t) {
  if (!FPDFPageObj_GetBounds(obj, l, b, r, t)) return false;
  FPDF_CLIPPATH clip = FPDFPageObj_GetClipPath(obj);
  int paths = clip ? FPDFClipPath_CountPaths(clip) : 0;
  for (int i = 0; i < paths; ++i) {
    Box4 c;
    if (!ClipPathBox(clip, i, c)) continue;
    *l = std::max(*l, c.l);
    *b = std::max(*b, c.b);
    *r = std::min(*r, c.r);
    *t = std::min(*t, c.t);
  }
  if (*l > *r) *l = *r = (*l + *r) / 2;
  if (*b > *t) *b = *t = (*b + *t) / 2;
  return true;
}

bool IsDrawn(FPDF_PAGEOBJECT obj) {
  int type = FPDFPageObj_GetType(obj);
  unsigned r = 0, g = 0, b = 0, fill = 255, stroke = 255;
  FPDFPageObj_GetFillColor(obj, &r, &g, &b, &fill);
  if (type == FPDF_PAGEOBJ_TEXT) {
    FPDFPageObj_GetStrokeColor(obj, &r, &g, &b, &stroke);
    switch (FPDFTextObj_GetTextRenderMode(obj)) {
      case FPDF_TEXTRENDERMODE_INVISIBLE:
      case FPDF_TEXTRENDERMODE_CLIP: return false;
      case FPDF_TEXTRENDERMODE_FILL:
      case FPDF_TEXTRENDERMODE_FILL_CLIP:
        if (fill == 0) return false;
        break;
      case FPDF_TEXTRENDERMODE_STROKE:
      case FPDF_TEXTRENDERMODE_STROKE_CLIP:
        if (stroke == 0) return false;
        break;
      default:
        if (fill == 0 && stroke == 0) return false;
    }
  } else if (type == FPDF_PAGEOBJ_IMAGE && fill == 0) {
    return false;
  }
  float l = 0, bt = 0, rt = 0, t = 0, vl = 0, vb = 0, vr = 0, vt = 0;
  bool glyphsOrPixels = type == FPDF_PAGEOBJ_TEXT || type == FPDF_PAGEOBJ_IMAGE;
  if (!FPDFPageObj_GetBounds(obj, &l, &bt, &rt, &t) || !VisibleBounds(obj, &vl, &vb, &vr, &vt))
    return !glyphsOrPixels;
  bool wide = rt > l, high = t > bt;
  if (glyphsOrPixels && !(wide && high)) return false;
  // A clip that leaves nothing of the object.
  return !(wide && !(vr > vl)) && !(high && !(vt > vb));
}

bool UndrawnTextAt(int page, POINT pt) {
  App* a = g_tab;
  double x = 0, y = 0;
  if (!a->pdf.doc || page < 0 || page >= FPDF_GetPageCount(a->pdf.doc) || !DevToPage(page, pt, x, y)) return false;
  FPDF_PAGE p = a->pdf.Page(page);
  int n = p ? std::min(FPDFPage_CountObjects(p), kMaxBoxObjects) : 0;
  for (int i = 0; i < n; ++i) {
    FPDF_PAGEOBJECT obj = FPDFPage_GetObject(p, i);
    float l = 0, b = 0, r = 0, t = 0;
    if (!obj || FPDFPageObj_GetType(obj) != FPDF_PAGEOBJ_TEXT || a->hidden.count(obj) ||
        !FPDFPageObj_GetBounds(obj, &l, &b, &r, &t) || x < l - 1 || x > r + 1 || y < b - 1 || y > t + 1)
      continue;
    if (!IsDrawn(obj)) return true;
  }
  return false;
}

void ObjBounds(FPDF_PAGEOBJECT obj, float* l, float* b, float* r, float* t) {
  auto found = g_liftBox.find(obj);
  if (found == g_liftBox.end() || found->second.size() < 4) {
    if (!VisibleBounds(obj, l, b, r, t)) *l = *b = *r = *t = 0;
    return;
  }
  const std::vector<float>& n = found->second;
  FS_MATRIX m{1, 0, 0, 1, 0, 0};
  FPDFPageObj_GetMatrix(obj, &m);
  float xs[2] = {n[0], n[2]}, ys[2] = {n[1], n[3]};
  bool first = true;
  for (float x : xs)
    for (float y : ys) {
      float px = m.a * x + m.c * y + m.e, py = m.b * x + m.d * y + m.f;
      if (first || px < *l) *l = px;
      if (first || px > *r) *r = px;
      if (first || py < *b) *b = py;
      if (first || py > *t) *t = py;
      first = false;
    }
}

RECT ObjRect(const Added& a) {
  float l = 0, b = 0, r = 0, t = 0;
  ObjBounds(a.obj, &l, &b, &r, &t);
  return DevRect(a.page, l, b, r, t);
}

RECT DevRect(int page, double l, double b, double r, double t) {
  return Normal(PageToDev(page, l, b), PageToDev(page, r, t));
}

RECT SelRect() {
  App* a = g_tab;
  RECT out{};
  if (a->selAdded < 0 || a->selAdded >= (int)a->added.size()) return out;
  const Added& sel = a->added[a->selAdded];
  out = ObjRect(sel);
  for (const Added& r : a->added)
    if (r.group == sel.group && r.page == sel.page) {
      RECT one = ObjRect(r);
      UnionRect(&out, &out, &one);
    }
  return out;
}

RECT HandleRect(const RECT& r) {
  return {r.right - 4, r.bottom - 4, r.right + ui::Dp(12), r.bottom + ui::Dp(12)};
}

FPDF_PAGEOBJECT RasterCopy(int page, const ObjBox& box, COLORREF* background) {
  App* a = g_tab;
  double scale = box.type == 1 ? 600.0 / 72 : 288.0 / 72;
  double area = ((double)(box.r - box.l) + 1.6) * ((double)(box.t - box.b) + 1.6);
  if (area > 1) scale = std::min(scale, std::sqrt(24000000.0 / area));
  if (page < 0 || !a->pdf.doc) return nullptr;
  FPDF_PAGE p = a->pdf.Page(page);
  if (!p) return nullptr;
  double pw = std::max(1.0, (double)FPDF_GetPageWidthF(p)), ph = std::max(1.0, (double)FPDF_GetPageHeightF(p));
  double fw = std::trunc(pw * scale), fh = std::trunc(ph * scale);
  if (fw < 1 || fh < 1 || fw > 2e9 || fh > 2e9) return nullptr;
  int W = (int)fw, H = (int)fh;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!FPDF_PageToDevice(p, 0, 0, W, H, 0, box.l - 0.8, box.t + 0.8, &x1, &y1) ||
      !FPDF_PageToDevice(p, 0, 0, W, H, 0, box.r + 0.8, box.b - 0.8, &x2, &y2))
    return nullptr;
  int left = std::min(x1, x2), top = std::min(y1, y2), right = std::max(x1, x2), bottom = std::max(y1, y2);
  int64_t w = (int64_t)right - left, h = (int64_t)bottom - top;
  if (w <= 0 || h <= 0 || w * h > 60000000) return nullptr;
  FPDF_BITMAP bmp = FPDFBitmap_Create((int)w, (int)h, 0);
  if (!bmp) return nullptr;
  FPDFBitmap_FillRect(bmp, 0, 0, (int)w, (int)h, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bmp, p, -left, -top, W, H, 0, 0);
  const uint8_t* px = (const uint8_t*)FPDFBitmap_GetBuffer(bmp);
  if (px && background) *background = RGB(px[2], px[1], px[0]);
  FPDF_PAGEOBJECT img = FPDFPageObj_NewImageObj(a->pdf.doc);
  if (!img || !FPDFImageObj_SetBitmap(nullptr, 0, img, bmp)) {
    if (img) FPDFPageObj_Destroy(img);
    FPDFBitmap_Destroy(bmp);
    return nullptr;
  }
  FPDFBitmap_Destroy(bmp);
  double x0, y0, xr, yr, xt, yt;
  FPDF_DeviceToPage(p, 0, 0, W, H, 0, left, bottom, &x0, &y0);
  FPDF_DeviceToPage(p, 0, 0, W, H, 0, right, bottom, &xr, &yr);
  FPDF_DeviceToPage(p, 0, 0, W, H, 0, left, top, &xt, &yt);
  FS_MATRIX m{(float)(xr - x0), (float)(yr - y0), (float)(xt - x0), (float)(yt - y0), (float)x0, (float)y0};
  FPDFPageObj_SetMatrix(img, &m);
  if (box.type == 1) FPDFPageObj_SetBlendMode(img, "Multiply");
  return img;
}

int LiftBox(int page, const ObjBox& pressed) {
  // The box's own objects move where they stand: no copy of them, nothing left under a cover.
  App* a = g_tab;
  a->curSeq = ++a->undoSeq;
  App::liftSeq = a->curSeq;
  int index = AdoptBox(page, pressed);
  a->curSeq = 0;
  if (index < 0) App::liftSeq = 0;
  a->objBoxes.erase(page);
  Repaint();
  return index;
}
