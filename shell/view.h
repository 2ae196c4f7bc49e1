// The main window's page view: layout, page geometry, scrolling, zoom, bitmap cache and painting.
#pragma once
#include <windows.h>
#include "ui/widgets.h"

struct PdfDoc;

// Window layout (layout.cpp, tool_pane.cpp).
void Layout();
void Relayout();
void AddBtn(RECT rc, int cmd, const char* icon, const wchar_t* text, Style style, unsigned long value, bool disabled,
            bool active);
extern int g_zone;

// Page geometry and scrolling (view_geometry.cpp).
void UpdatePages(bool keepPos);
// After the document's pages changed: pages closed and marked changed, caches dropped, editing state
// reset, pages laid out again (keepPos: at the same place), repainted. `phase` is marked once the
// pages are laid out.
void DocChanged(bool keepPos, const char* phase = nullptr);
void PageChanged(int page);
void GoPage(int page);
bool StepRow(int delta);
bool NavBack();
void ScrollTo(int x, int y);
void SyncScroll();
int PageAt(POINT pt);
// The page's rectangle in client pixels; all edges -32000 when its row is not shown.
RECT PageRect(int page);
int DevToPage(int page, POINT pt, double& x, double& y);
POINT PageToDev(int page, double x, double y);
int ViewCenter(int page, double& x, double& y);
// Pixels from the top of the laid-out pages to the top of a page rectangle (points: left, bottom, right, top) as
// the view draws the page, turned, cropped and zoomed; the page's top when it cannot be loaded.
int ContentTop(int page, double l, double b, double r, double t);
// The same for a destination's top y: the line at y across the page's visible box (on a page turned a quarter,
// the page's top).
int ContentTopOfY(int page, double y);
void SetZoom(int mode, double zoom = 0);
void ZoomFromSlider(POINT pt);
void SetViewMode(int cols, bool cover);
// Zoom as the percentage shown to the user (scale x 72 / dpi x 100).
double ZoomPercent(double scale);
// Row of a page and first page of a row in the current view mode.
int RowOf(int page);
int FirstOfRow(int row);

// Rendering and the bitmap caches (render_cache.cpp).
HBITMAP RenderPage(int page, int w, int h);
// A page of the document (a run's, whatever tab is current) rendered whole, as RenderPage does.
HBITMAP RenderPage(PdfDoc& doc, int page, int w, int h);
void ClearCache(int page);  // -1: every page

// Painting (paint_window.cpp, paint_view.cpp).
void Paint(HDC dc);
void PaintView(HDC dc);
void Repaint();
