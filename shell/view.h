// The main window's page view: layout, page rectangles, bitmap cache and painting.
#pragma once
#include <windows.h>

void Layout();
void Relayout();
void UpdatePages(bool keepPosition);
void DocChanged(bool keepPos);
void ClearCache(int page);  // -1: every page
void GoPage(int page);
bool StepRow(int delta);
void ScrollTo(int x, int y);
void SetZoom(int mode, double zoom = 0);
void SetViewMode(int cols, bool cover);
void PageChanged(int page);
void DevToPage(int page, POINT pt, double& x, double& y);
POINT PageToDev(int page, double x, double y);
int PageAt(POINT pt);
void SyncScroll();
HBITMAP RenderPage(int page, int w, int h);
void Paint(HDC dc);
void Repaint();
