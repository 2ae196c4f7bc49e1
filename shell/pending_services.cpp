// Stand-ins for services that other parts of the program provide; each goes when its own file lands.
#include <algorithm>
#include "core/app.h"
#include "core/save.h"
#include "core/undo.h"
#include "shell/settings.h"
#include "shell/view.h"

// Saving (core/save.cpp) and undo (core/undo.cpp).
bool Save() { return false; }
bool SaveAs() { return false; }
void PushDocUndo() {}
void Undo() {}

// Page view geometry (shell/view_geometry.cpp).
void Relayout() {
  Layout();
  UpdatePages(true);
  Layout();
  Repaint();
}
void DocChanged(bool keepPos) {
  g_tab->pdf.ClosePages();
  g_tab->pagesChanged = true;
  ClearCache(-1);
  ResetEditState();
  Layout();
  UpdatePages(keepPos);
  Layout();
  Repaint();
}
bool StepRow(int delta) {
  App* a = g_tab;
  int target = a->curPage + delta;
  if (!a->pdf.doc || target < 0 || target >= FPDF_GetPageCount(a->pdf.doc)) return false;
  GoPage(target);
  return true;
}
// The placeholder view shows one page at a time: scrolling down or up shows the next or previous page.
void ScrollTo(int, int y) {
  if (y != g_tab->scrollY) StepRow(y > g_tab->scrollY ? 1 : -1);
}
void SetZoom(int mode, double zoom) {
  g_tab->zoomMode = mode;
  if (mode == 2) g_tab->zoom = zoom;
  Repaint();
}
void SetViewMode(int cols, bool cover) {
  App::cols = cols;
  App::cover = cover;
  PutSetting(L"Cols", cols);
  PutSetting(L"Cover", cover ? 1 : 0);
  Relayout();
}
