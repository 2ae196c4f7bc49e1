// Stand-ins for shell functions built elsewhere; each goes when its real one lands.
#include "core/app.h"
#include "shell/about.h"
#include "shell/bookmarks.h"
#include "shell/commands.h"
#include "shell/keys.h"
#include "shell/tabs.h"

bool IsEditCmd(int) { return false; }
WNDPROC g_oldEdit = nullptr;
LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return g_oldEdit ? CallWindowProcW(g_oldEdit, hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}
void ToggleFullscreen() {}
bool ConfirmClose() { return true; }
int DrawLogo(HDC, const RECT&) { return 0; }
