// Palette, theme choice and dark title bars.
#include "ui/theme.h"
#include "core/app.h"
#include "shell/view.h"

#include <string>

namespace ui {
namespace {
// The values are matched to the fields of PaletteColors by position, so a field added or moved
// there needs the same change in both tables.
constexpr PaletteColors kLight = {
    RGB(79, 70, 229),   RGB(67, 56, 202),   RGB(238, 242, 255), RGB(199, 210, 254), RGB(255, 255, 255),
    RGB(233, 235, 239), RGB(247, 248, 250), RGB(255, 255, 255), RGB(226, 229, 235), RGB(218, 221, 228),
    RGB(31, 36, 48),    RGB(107, 114, 128), RGB(236, 238, 242), RGB(220, 223, 230), RGB(60, 66, 80),
    RGB(255, 255, 255), RGB(175, 180, 190)};
constexpr PaletteColors kDark = {
    RGB(140, 150, 255), RGB(165, 173, 255), RGB(50, 53, 88),    RGB(72, 78, 130),   RGB(18, 20, 38),
    RGB(28, 29, 32),    RGB(38, 40, 44),    RGB(43, 45, 49),    RGB(24, 25, 28),    RGB(64, 67, 74),
    RGB(230, 232, 236), RGB(152, 158, 170), RGB(60, 63, 70),    RGB(76, 79, 87),    RGB(206, 210, 218),
    RGB(30, 31, 34),    RGB(102, 106, 115)};

using SetAttrFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// DwmSetWindowAttribute, looked up once for the life of the process.
SetAttrFn DwmSetAttr() {
  // A failed lookup is remembered too and not tried again. The library is never released, which
  // keeps the function pointer valid.
  static HMODULE dwm = LoadSystemLibrary(L"dwmapi.dll");
  static SetAttrFn fn = dwm ? reinterpret_cast<SetAttrFn>(GetProcAddress(dwm, "DwmSetWindowAttribute")) : nullptr;
  return fn;
}

// Dark-mode attribute 20, or 19 on the Windows builds that know only that one.
void SetDarkAttr(SetAttrFn fn, HWND wnd) {
  // The attribute is a four-byte BOOL, so the one-byte bool cannot be passed directly.
  BOOL dark = g_dark ? TRUE : FALSE;
  if (FAILED(fn(wnd, 20, &dark, sizeof dark))) fn(wnd, 19, &dark, sizeof dark);
}
}  // namespace

// kLight is a constant expression, so these colours are in place before any dynamic initializer
// runs.
COLORREF ACCENT = kLight.accent, ACCENT_HOT = kLight.accentHot, ACCENT_SOFT = kLight.accentSoft,
         ACCENT_LINE = kLight.accentLine, ON_ACCENT = kLight.onAccent, BG = kLight.bg, PANEL = kLight.panel,
         BAR = kLight.bar, TABBAR = kLight.tabBar, LINE = kLight.line, TEXT = kLight.text, MUTED = kLight.muted,
         HOVER = kLight.hover, PRESS = kLight.press, ICON = kLight.icon, SURFACE = kLight.surface,
         DISABLED = kLight.disabled;
bool g_dark = false;
int g_dpi = 96;

const PaletteColors& Palette(bool dark) { return dark ? kDark : kLight; }

// Uses the current g_dark, so that must be set first; does nothing where the function is not
// found.
void DarkTitle(HWND wnd) {
  if (SetAttrFn fn = DwmSetAttr()) SetDarkAttr(fn, wnd);
}
}  // namespace ui

HBRUSH g_editBrush = nullptr;

HMODULE LoadSystemLibrary(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  // On success n is the length without the null. When the buffer is too small it is the size
  // needed, so the second test catches that case.
  if (n == 0 || n >= MAX_PATH) return nullptr;
  // A full path keeps the loader from searching other folders for a library of the same name.
  std::wstring path = std::wstring(dir, n) + L"\\" + name;
  return LoadLibraryW(path.c_str());
}

// Reads "AppsUseLightTheme": 1 when unreadable, -1 when the key cannot be opened.
static int AppsUseLightTheme() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return -1;
  DWORD value = 1, size = sizeof value, type = 0;
  if (RegQueryValueExW(key, L"AppsUseLightTheme", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      size != sizeof value)
    value = 1;
  RegCloseKey(key);
  return (int)value;
}

// A missing key gives -1 and so counts as light.
bool SystemDark() { return AppsUseLightTheme() == 0; }

void ApplyTheme() {
  // 2 forces dark and 0 follows Windows; any other setting is light.
  bool dark = App::themeSet == 2 || (App::themeSet == 0 && SystemDark());
  const ui::PaletteColors& p = ui::Palette(dark);
  // The flag and colours change before the window is touched, because DarkTitle reads the flag and
  // the repaint must find the new palette.
  ui::g_dark = dark;
  ui::ACCENT = p.accent;
  ui::ACCENT_HOT = p.accentHot;
  ui::ACCENT_SOFT = p.accentSoft;
  ui::ACCENT_LINE = p.accentLine;
  ui::ON_ACCENT = p.onAccent;
  ui::BG = p.bg;
  ui::PANEL = p.panel;
  ui::BAR = p.bar;
  ui::TABBAR = p.tabBar;
  ui::LINE = p.line;
  ui::TEXT = p.text;
  ui::MUTED = p.muted;
  ui::HOVER = p.hover;
  ui::PRESS = p.press;
  ui::ICON = p.icon;
  ui::SURFACE = p.surface;
  ui::DISABLED = p.disabled;
  // The old brush handle dies here, so users must read g_editBrush afresh instead of keeping a
  // copy.
  if (g_editBrush) DeleteObject(g_editBrush);
  g_editBrush = CreateSolidBrush(ui::SURFACE);
  // Before the main window exists only the globals are set, which is enough for its first
  // painting.
  if (!App::hwnd) return;
  ui::DarkTitle(App::hwnd);
  // Position, size and order are left alone, so the zeros are ignored; the call only makes Windows
  // work out and redraw the frame.
  SetWindowPos(App::hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  Layout();
  // Child controls are included because they do not repaint with their parent by themselves.
  RedrawWindow(App::hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE);
}
