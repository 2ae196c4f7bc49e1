#include "ui/messages.h"
#include "core/app.h"

namespace ui {
int MessageBoxThemed(HWND owner, const wchar_t* text, const wchar_t* caption, unsigned flags) {
  return MessageBoxW(owner, text, caption, flags);
}
}  // namespace ui

void Error(const std::wstring& text) {
  if (g_quiet) { App::toast = L"ERROR: " + text; return; }
  ui::MessageBoxThemed(App::hwnd, text.c_str(), L"VarnelDesk", MB_OK | MB_ICONWARNING);
}

void Notify(const std::wstring& text) {
  if (g_quiet || !App::hwnd) { App::toast = text; return; }
  ui::MessageBoxThemed(App::hwnd, text.c_str(), L"VarnelDesk", MB_OK | MB_ICONINFORMATION);
}

bool Ask(const std::wstring& text) {
  if (g_quiet) return true;
  return ui::MessageBoxThemed(App::hwnd, text.c_str(), L"VarnelDesk", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void Toast(const std::wstring& text) {
  App::toast = text;
  if (App::hwnd) {
    SetTimer(App::hwnd, 1, 3500, nullptr);
    InvalidateRect(App::hwnd, nullptr, FALSE);
  }
}
