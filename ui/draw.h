// Line icons from SVG path data, rounded shapes and translucent fills (GDI+, anti-aliased).
#pragma once
#include <windows.h>
#include <gdiplus.h>
#include <string>
#include <vector>

namespace ui {
// A palette colour (COLORREF) as a GDI+ colour.
inline Gdiplus::Color Argb(COLORREF c, BYTE alpha = 255) {
  return Gdiplus::Color(alpha, GetRValue(c), GetGValue(c), GetBValue(c));
}

// Strokes the named 24 x 24 icon into the square of side size at (x, y); the pen width
// is in grid units. An unknown name draws nothing.
void DrawIcon(HDC dc, const std::string& name, int x, int y, int size, Gdiplus::Color color, float penWidth);
// Path data of a named icon; "" for an unknown name.
const char* IconData(const std::string& name);
// Every icon name, in table order.
const std::vector<std::string>& IconNames();

// Receives the figures of parsed path data.
struct PathSink {
  virtual ~PathSink() = default;
  virtual void StartFigure() = 0;
  virtual void Line(Gdiplus::PointF a, Gdiplus::PointF b) = 0;
  virtual void Bezier(Gdiplus::PointF a, Gdiplus::PointF c1, Gdiplus::PointF c2, Gdiplus::PointF b) = 0;
  virtual void CloseFigure() = 0;
};

// Appends the figures of SVG path data (M L H V C A Z, absolute and relative) to the path.
void ParseSvgPath(const char* data, Gdiplus::GraphicsPath& path);
void ParseSvgPath(const char* data, PathSink& sink);
// Appends the SVG elliptical arc from cur to (x, y) as cubic Béziers; cur becomes (x, y).
void SvgArc(Gdiplus::GraphicsPath& path, Gdiplus::PointF& cur, float rx, float ry, float rotation, bool large,
            bool sweep, float x, float y);
void SvgArc(PathSink& sink, Gdiplus::PointF& cur, float rx, float ry, float rotation, bool large, bool sweep,
            float x, float y);

// Appends a closed rounded rectangle; the corner diameter is at most the width and height.
void RoundPath(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& rc, float radius);
// Fills a rounded rectangle over rc (right and bottom exclusive), outlined 1 px when outline is set.
void FillRound(HDC dc, const RECT& rc, int radius, Gdiplus::Color fill, const Gdiplus::Color* outline);
}  // namespace ui

// Fills the rectangle with the colour blended by its alpha.
void FillAlpha(HDC dc, const RECT& rc, Gdiplus::Color color);
