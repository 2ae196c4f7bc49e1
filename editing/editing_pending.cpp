// Page editing entry points that the shell calls; filled in as the editing tools are built.
#include "editing/editing.h"
#include "core/app.h"

WNDPROC g_oldText = nullptr;
const COLORREF PALETTE[6] = {RGB(26, 26, 26), RGB(29, 78, 216), RGB(220, 38, 38),
                             RGB(22, 163, 74), RGB(234, 179, 8), RGB(219, 39, 119)};

void EndTextEdit(bool) {}
void StartTextEdit(int, double, double, const std::wstring&, int, bool, double) {}
void StyleTextEdit() {}
void PlaceTextEdit() {}
LRESULT CALLBACK TextProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return g_oldText ? CallWindowProcW(g_oldText, hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}
void FillFontBox(const std::wstring&) {}
void OnFontBox(int) {}
void ApplyRedactions() {}
void EditAddedText(int) {}
void EditExistingText(int, const ObjBox&) {}
