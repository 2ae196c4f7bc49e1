// SVG path data to figures: moves, lines, cubic curves, elliptical arcs and closes.
#include "ui/draw.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace ui {
namespace {
using Gdiplus::PointF;

// Forwards figure calls to a GDI+ path, so one parser serves both this and other sinks. It holds a
// reference, so the path must outlive it.
class GdipSink : public PathSink {
 public:
  explicit GdipSink(Gdiplus::GraphicsPath& p) : path_(p) {}
  void StartFigure() override { path_.StartFigure(); }
  void Line(PointF a, PointF b) override { path_.AddLine(a, b); }
  void Bezier(PointF a, PointF c1, PointF c2, PointF b) override { path_.AddBezier(a, c1, c2, b); }
  void CloseFigure() override { path_.CloseFigure(); }

 private:
  Gdiplus::GraphicsPath& path_;
};

bool IsSep(char c) { return c == ' ' || c == ','; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipSeps(const char*& p) {
  while (IsSep(*p)) ++p;
}

// Reads one number after separators: sign, digits with an optional point and fraction,
// optional exponent. False when no number stands there.
bool ReadNumber(const char*& p, float& out) {
  SkipSeps(p);
  const char* s = p;
  // q scans ahead while p stays at the number's start; p moves on only when a number was read.
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  int digits = 0;
  while (IsDigit(*q)) ++q, ++digits;
  if (*q == '.') {
    ++q;
    while (IsDigit(*q)) ++q, ++digits;
  }
  // Digits on either side of the point count together, so ".5" and "5." are numbers but "-" and
  // "." are not.
  if (digits == 0) return false;
  if (*q == 'e' || *q == 'E') {
    // The exponent is taken only when a digit follows it; otherwise the number ends before the e
    // and that letter is left for the caller.
    const char* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    if (IsDigit(*e)) {
      while (IsDigit(*e)) ++e;
      q = e;
    }
  }
  // Converting a copy of just the scanned characters keeps strtod from accepting more than the
  // scan did, such as the hexadecimal form "0x10", of which only "0" belongs to the number.
  out = (float)std::strtod(std::string(s, q).c_str(), nullptr);
  p = q;
  return true;
}

// On failure p may already stand past some of the numbers and v is partly filled, so callers must
// stop rather than retry.
bool ReadNumbers(const char*& p, float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!ReadNumber(p, v[i])) return false;
  return true;
}
}  // namespace

// Turns an arc given by its end points into one given by centre, start angle and sweep angle, then
// emits it as cubic curves of at most a quarter turn each. cur is the start on entry and the end
// on return.
void SvgArc(PathSink& sink, PointF& cur, float rxIn, float ryIn, float rotation, bool large, bool sweep, float x,
            float y) {
  const double kPi = 3.14159265358979323846;
  double x1 = cur.X, y1 = cur.Y, x2 = x, y2 = y;
  if (rxIn == 0 || ryIn == 0) {
    sink.Line(cur, PointF(x, y));
    cur = PointF(x, y);
    return;
  }
  // Half the chord, turned by -phi, puts the start point in a frame centred between the end points
  // whose axes are those of the ellipse.
  double phi = rotation * kPi / 180, cs = std::cos(phi), sn = std::sin(phi);
  double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
  double x1p = cs * dx + sn * dy, y1p = -sn * dx + cs * dy;
  double rx = std::fabs(rxIn), ry = std::fabs(ryIn);
  // Above 1 the radii are too short to reach both end points, and both grow by the same factor.
  // For a chord of 10 and radii of 2, lambda is 25 / 4 = 6.25, the factor 2.5 and the radii become
  // 5.
  double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  double q = den == 0 ? 0 : (rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p) / den;
  // After the radii were enlarged the exact value is 0, and rounding can leave it slightly
  // negative, which would make the square root NaN.
  if (q < 0) q = 0;
  double c = std::sqrt(q);
  // Two ellipses pass through both points; the sign picks the centre that agrees with the two
  // flags.
  if (large == sweep) c = -c;
  double cxp = c * rx * y1p / ry, cyp = -c * ry * x1p / rx;
  double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
  double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
  double theta1 = std::atan2(uy, ux);
  double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  // atan2 gives the shorter way round, within half a turn. The sweep flag fixes the direction, so
  // -90 degrees with sweep set becomes 270.
  if (!sweep && delta > 0) delta -= 2 * kPi;
  if (sweep && delta < 0) delta += 2 * kPi;
  // The small allowance keeps rounding from adding a piece: an exact quarter turn stays one curve
  // and 270 degrees gives three.
  int n = (int)std::ceil(std::fabs(delta) / (kPi / 2) - 1e-9);
  // A zero angle would give no pieces and a division by zero below.
  if (n < 1) n = 1;
  // Handle length as a share of the derivative, about 0.5523 for a quarter turn. It is negative
  // for a negative step, which turns the handles to the direction of travel.
  double d = delta / n, k = 4.0 / 3.0 * std::tan(d / 4);
  double cx = cs * cxp - sn * cyp + (x1 + x2) / 2, cy = sn * cxp + cs * cyp + (y1 + y2) / 2;
  // A point of the ellipse at angle a and its derivative there.
  auto point = [&](double a, double& px, double& py) {
    px = cx + rx * std::cos(a) * cs - ry * std::sin(a) * sn;
    py = cy + rx * std::cos(a) * sn + ry * std::sin(a) * cs;
  };
  auto deriv = [&](double a, double& ex, double& ey) {
    ex = -rx * std::sin(a) * cs - ry * std::cos(a) * sn;
    ey = -rx * std::sin(a) * sn + ry * std::cos(a) * cs;
  };
  for (int i = 0; i < n; ++i) {
    double a1 = theta1 + i * d, a2 = a1 + d, p1x, p1y, p2x, p2y, e1x, e1y, e2x, e2y;
    point(a1, p1x, p1y);
    point(a2, p2x, p2y);
    deriv(a1, e1x, e1y);
    deriv(a2, e2x, e2y);
    sink.Bezier(PointF((float)p1x, (float)p1y), PointF((float)(p1x + k * e1x), (float)(p1y + k * e1y)),
                PointF((float)(p2x - k * e2x), (float)(p2y - k * e2y)), PointF((float)p2x, (float)p2y));
  }
  // The given end point is stored, not the computed one, so rounding does not build up over the
  // following commands.
  cur = PointF(x, y);
}

void SvgArc(Gdiplus::GraphicsPath& path, PointF& cur, float rx, float ry, float rotation, bool large, bool sweep,
            float x, float y) {
  GdipSink sink(path);
  SvgArc(sink, cur, rx, ry, rotation, large, sweep, x, y);
}

// Each pass takes a command letter, or repeats the last one when numbers follow directly, then
// reads its arguments and emits the shape. Parsing stops without a report at the first thing it
// cannot read, and what was already sent stays in the sink.
void ParseSvgPath(const char* data, PathSink& sink) {
  if (!data) return;
  const char* p = data;
  PointF cur(0, 0), start(0, 0);
  char prev = 0;
  for (;;) {
    SkipSeps(p);
    if (!*p) return;
    char cmd;
    if (IsLetter(*p)) {
      cmd = *p++;
    } else {
      // Numbers at the very start or after a close have no command to repeat.
      if (!prev || prev == 'Z' || prev == 'z') return;
      // Further pairs after a move are lines: "M0 0 10 0" moves to (0, 0) and draws a line to (10,
      // 0).
      cmd = prev == 'm' ? 'l' : prev == 'M' ? 'L' : prev;
    }
    bool rel = cmd >= 'a';
    // Fixed before the arguments are read, so both control points and the end of a relative curve
    // are offsets from the curve's start.
    PointF base = rel ? cur : PointF(0, 0);
    float v[7];
    switch (cmd) {
      case 'M': case 'm':
        if (!ReadNumbers(p, v, 2)) return;
        sink.StartFigure();
        cur = start = PointF(base.X + v[0], base.Y + v[1]);
        break;
      case 'L': case 'l': {
        if (!ReadNumbers(p, v, 2)) return;
        PointF to(base.X + v[0], base.Y + v[1]);
        sink.Line(cur, to);
        cur = to;
        break;
      }
      case 'H': case 'h': {
        if (!ReadNumbers(p, v, 1)) return;
        // Y comes from cur, not base, because base is (0, 0) for the absolute form and the line
        // must stay at its height. The vertical case mirrors this with X.
        PointF to(base.X + v[0], cur.Y);
        sink.Line(cur, to);
        cur = to;
        break;
      }
      case 'V': case 'v': {
        if (!ReadNumbers(p, v, 1)) return;
        PointF to(cur.X, base.Y + v[0]);
        sink.Line(cur, to);
        cur = to;
        break;
      }
      case 'C': case 'c': {
        if (!ReadNumbers(p, v, 6)) return;
        PointF to(base.X + v[4], base.Y + v[5]);
        sink.Bezier(cur, PointF(base.X + v[0], base.Y + v[1]), PointF(base.X + v[2], base.Y + v[3]), to);
        cur = to;
        break;
      }
      case 'A': case 'a':
        if (!ReadNumbers(p, v, 7)) return;
        // SvgArc moves cur itself through the reference.
        SvgArc(sink, cur, v[0], v[1], v[2], v[3] != 0, v[4] != 0, base.X + v[5], base.Y + v[6]);
        break;
      case 'Z': case 'z':
        sink.CloseFigure();
        // The pen returns to the figure's first point, so a relative command after the close
        // counts from there.
        cur = start;
        prev = cmd;
        continue;
      default:
        return;
    }
    prev = cmd;
    SkipSeps(p);
    char c = *p;
    if (!(c == 0 || IsDigit(c) || c == '+' || c == '-' || c == '.' || IsLetter(c))) return;
  }
}

void ParseSvgPath(const char* data, Gdiplus::GraphicsPath& path) {
  GdipSink sink(path);
  ParseSvgPath(data, sink);
}
}  // namespace ui
