// Rounded rectangles and translucent fills.
#include "ui/draw.h"

#include <algorithm>

namespace ui {
// The arc diameter is capped at the shorter side: a 100 by 20 rectangle with radius 15 gets 20,
// not 30, and so round ends. A size or radius of zero or less gives a plain rectangle, since arcs
// need a positive size. GDI+ joins the arcs with straight lines.
void RoundPath(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& rc, float radius) {
  float d = std::min({2 * radius, rc.Width, rc.Height});
  if (d <= 0) {
    path.AddRectangle(rc);
    return;
  }
  path.AddArc(rc.X, rc.Y, d, d, 180, 90);
  path.AddArc(rc.X + rc.Width - d, rc.Y, d, d, 270, 90);
  path.AddArc(rc.X + rc.Width - d, rc.Y + rc.Height - d, d, d, 0, 90);
  path.AddArc(rc.X, rc.Y + rc.Height - d, d, d, 90, 90);
  path.CloseFigure();
}

// Width and height are one less so that the one-pixel outline stays inside rc at the right and
// bottom edges.
void FillRound(HDC dc, const RECT& rc, int radius, Gdiplus::Color fill, const Gdiplus::Color* outline) {
  Gdiplus::Graphics g(dc);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::GraphicsPath path;
  RoundPath(path,
            Gdiplus::RectF((float)rc.left, (float)rc.top, (float)(rc.right - rc.left - 1),
                           (float)(rc.bottom - rc.top - 1)),
            (float)radius);
  Gdiplus::SolidBrush brush(fill);
  g.FillPath(&brush, &path);
  if (outline) {
    Gdiplus::Pen pen(*outline, 1.0f);
    g.DrawPath(&pen, &path);
  }
}
}  // namespace ui

void FillAlpha(HDC dc, const RECT& rc, Gdiplus::Color color) {
  Gdiplus::Graphics g(dc);
  Gdiplus::SolidBrush brush(color);
  g.FillRectangle(&brush, (INT)rc.left, (INT)rc.top, (INT)(rc.right - rc.left), (INT)(rc.bottom - rc.top));
}
