// The main window's page view: layout, page rectangles, bitmap cache and painting.
#pragma once
#include <windows.h>

void Layout();
void UpdatePages(bool keepPosition);
void ClearCache(int page);  // -1: every page
void GoPage(int page);
void PageChanged(int page);
void DevToPage(int page, POINT pt, double& x, double& y);
POINT PageToDev(int page, double x, double y);
int PageAt(POINT pt);
void SyncScroll();
HBITMAP RenderPage(int page, int w, int h);
void Paint(HDC dc);
void Repaint();
