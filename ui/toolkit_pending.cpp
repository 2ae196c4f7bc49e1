/*
 * Paints rounded boxes and small line icons onto a device context with GDI+, and adds text items
 * to Win32 menus. Each drawing call builds its own Graphics, pen and shapes, so no drawing state
 * passes from one call to the next.
 */
#include "ui/toolkit_pending.h"
#include <cstring>

namespace ui {
void FillRound(HDC dc, const RECT& rc, int radius, Gdiplus::Color fill, const Gdiplus::Color* outline) {
  Gdiplus::Graphics g(dc);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  // An outline drawn at width w touches w + 1 pixels, so one is taken off: a rectangle from 0 to
  // 10 gives 9 and covers pixels 0 to 9.
  float x = (float)rc.left, y = (float)rc.top, w = (float)(rc.right - rc.left - 1), h = (float)(rc.bottom - rc.top - 1);
  float d = (float)(2 * radius);
  // The corner diameter is capped by the shorter side: radius 20 in a 100 by 24 box asks for 40
  // but gets 23, which makes fully round ends.
  if (d > w) d = w;
  if (d > h) d = h;
  Gdiplus::GraphicsPath path;
  // Arcs need a positive size, so a radius of 0 takes the plain rectangle.
  if (d <= 0) {
    path.AddRectangle(Gdiplus::RectF(x, y, w, h));
  } else {
    // Angles run clockwise from the right. The path joins each arc to the next with a straight
    // line, which forms the sides.
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    path.CloseFigure();
  }
  Gdiplus::SolidBrush brush(fill);
  g.FillPath(&brush, &path);
  if (outline) {
    Gdiplus::Pen pen(*outline, 1.0f);
    g.DrawPath(&pen, &path);
  }
}

void DrawIcon(HDC dc, const char* name, int x, int y, int size, Gdiplus::Color color, float width) {
  Gdiplus::Graphics g(dc);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  g.TranslateTransform((float)x, (float)y);
  // Icons are drawn on a 24-unit grid, and the pen scales with it: width 2 at size 12 comes out
  // one pixel wide.
  g.ScaleTransform(size / 24.0f, size / 24.0f);
  Gdiplus::Pen pen(color, width);
  pen.SetLineJoin(Gdiplus::LineJoinRound);
  pen.SetStartCap(Gdiplus::LineCapRound);
  pen.SetEndCap(Gdiplus::LineCapRound);
  // A name that matches none of the icons draws nothing; name itself must not be null.
  if (!strcmp(name, "check")) {
    Gdiplus::PointF p[] = {{5, 12.5f}, {9.5f, 17}, {19, 7}};
    g.DrawLines(&pen, p, 3);
  } else if (!strcmp(name, "down")) {
    Gdiplus::PointF p[] = {{6, 9}, {12, 15}, {18, 9}};
    g.DrawLines(&pen, p, 3);
  } else if (!strcmp(name, "search")) {
    g.DrawEllipse(&pen, 4.0f, 4.0f, 13.0f, 13.0f);
    g.DrawLine(&pen, 15.5f, 15.5f, 20.0f, 20.0f);
  }
}
}  // namespace ui

void MAdd(HMENU menu, int id, const wchar_t* text, bool check) {
  // A null text becomes an empty item.
  AppendMenuW(menu, MF_STRING | (check ? MF_CHECKED : 0), id, text ? text : L"");
}
void MenuApplyTheme(HMENU) {}
void MenuMeasure(MEASUREITEMSTRUCT*) {}
void MenuDraw(DRAWITEMSTRUCT*) {}
void MenuFree() {}
