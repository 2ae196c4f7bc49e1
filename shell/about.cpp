/*
 * Builds a small modal window that names the program and the running Windows, and also supplies
 * the logo drawing and the Windows description as functions of their own. ShowAbout keeps an
 * AboutState on its stack and stores its address in the window's user data. AboutProc finds it
 * there, tracks the pointer over the button and sets the done flag that the modal loop was given.
 * Painting goes through an off-screen bitmap, and the Windows text is put together from the
 * registry and the system version calls.
 */
#include "shell/about.h"
#include "core/app.h"
#include "ui/draw.h"
#include "ui/font_fallback.h"
#include "ui/modal.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include <windowsx.h>
#include <algorithm>

namespace {
using ui::Dp;

// The ok rectangle is in client coordinates and serves both the drawing and the hit tests, so the
// two cannot drift apart.
struct AboutState {
  bool done = false;
  RECT ok{};
  bool hover = false;
};

AboutState* StateOf(HWND hwnd) { return reinterpret_cast<AboutState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

void Text(HDC dc, const std::wstring& text, RECT rc, HFONT font, COLORREF color, UINT align = DT_LEFT) {
  // A null font falls back to the general one. The font stays selected on return; Paint puts the
  // previous one back after its last text.
  SelectObject(dc, font ? font : ui::g_font);
  SetTextColor(dc, color);
  ui::DrawUiText(dc, text.c_str(), (int)text.size(), &rc,
                 align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void Paint(HWND hwnd, const AboutState& s, HDC dc, int W, int H) {
  static std::wstring os;
  // Kept for the life of the process, because each hover change repaints and the name needs
  // registry reads.
  if (os.empty()) os = WindowsName();
  RECT all{0, 0, W, H};
  FillRect(dc, &all, ui::ModalBrush());
  {
    // The inner block destroys the Graphics before plain GDI draws on the same dc, so the band is
    // finished before the logo and text go over it.
    Gdiplus::Graphics g(dc);
    Gdiplus::LinearGradientBrush band(Gdiplus::Point(0, 0), Gdiplus::Point(0, std::max(H, 1)),
                                      Gdiplus::Color(255, 0x21, 0x25, 0x30), Gdiplus::Color(255, 0x34, 0x2E, 0x56));
    g.FillRectangle(&band, 0, 0, Dp(200), H);
  }
  DrawLogo(dc, RECT{Dp(28), Dp(34), Dp(28) + Dp(64), Dp(34) + Dp(64)});
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, ui::g_font);
  Text(dc, L"VarnelDesk", RECT{Dp(28), Dp(110), Dp(196), Dp(136)}, ui::g_fontTitle, RGB(255, 255, 255));
  Text(dc, std::wstring(T(L"รุ่น ")) + L"1.6", RECT{Dp(28), Dp(136), Dp(196), Dp(158)}, ui::g_font,
       RGB(0xAA, 0xB0, 0xC4));
  Text(dc, T(L"เกี่ยวกับ VarnelDesk"), RECT{Dp(224), Dp(26), W - Dp(20), Dp(58)}, ui::g_fontTitle, ui::TEXT);
  const std::pair<std::wstring, std::wstring> pairs[] = {
      {T(L"ความสามารถ"), T(L"อ่าน แก้ไข ลงนาม แสดงความคิดเห็น รวม แยก และแปลงไฟล์ PDF")},
      {T(L"ฟอนต์"), T(L"Prompt และ Sarabun (SIL Open Font License)")},
      {T(L"กำลังทำงานบน"), os},
  };
  for (int i = 0; i < 3; ++i) {
    // Rows start at 72, 122 and 172 before scaling. The last value ends at 172 + 41 = 213, clear
    // of the button, whose top is at 248.
    int y = Dp(72 + 50 * i);
    Text(dc, pairs[i].first, RECT{Dp(224), y, W - Dp(20), y + Dp(20)}, ui::g_fontBold, ui::ACCENT);
    Text(dc, pairs[i].second, RECT{Dp(224), y + Dp(19), W - Dp(20), y + Dp(41)}, ui::g_font, ui::TEXT);
  }
  ui::FillRound(dc, s.ok, Dp(6), ui::Argb(s.hover ? ui::ACCENT_HOT : ui::ACCENT), nullptr);
  Text(dc, T(L"ตกลง"), s.ok, ui::g_fontBold, ui::ON_ACCENT, DT_CENTER);
  SelectObject(dc, oldFont);
}

void PaintWindow(HWND hwnd, const AboutState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  int W = std::max(1L, rc.right), H = std::max(1L, rc.bottom);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, W, H);
  HGDIOBJ old = SelectObject(mem, bmp);
  Paint(hwnd, s, mem, W, H);
  BitBlt(dc, 0, 0, W, H, mem, 0, 0, SRCCOPY);
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  EndPaint(hwnd, &ps);
}

std::wstring RegText(HKEY key, const wchar_t* name) {
  BYTE buf[512] = {};
  // Two bytes fewer than the zeroed buffer: a value stored without its terminator still ends in a
  // null character. A longer value makes the query fail and gives an empty string.
  DWORD size = 510;
  if (RegQueryValueExW(key, name, nullptr, nullptr, buf, &size) != ERROR_SUCCESS) return L"";
  return reinterpret_cast<const wchar_t*>(buf);
}
}  // namespace

std::wstring ComposeWindowsName(const std::wstring& product, const std::wstring& displayVersion,
                                const std::wstring& csdVersion, unsigned major, unsigned minor, unsigned build,
                                bool native64) {
  std::wstring name = product;
  // Without a product name the version numbers stand in, so 6 and 1 give "Windows 6.1".
  if (name.empty()) name = L"Windows " + std::to_wstring(major) + L"." + std::to_wstring(minor);
  size_t at = name.find(L"Windows 10");
  // The registry still says "Windows 10" on Windows 11, so the build number decides. "Windows 10
  // Pro" with "23H2", build 22631 and a 64-bit system becomes "Windows 11 Pro 23H2 (build 22631),
  // 64-bit".
  if (build >= 22000 && at != std::wstring::npos) name.replace(at, 10, L"Windows 11");
  const std::wstring& edition = displayVersion.empty() ? csdVersion : displayVersion;
  if (!edition.empty()) name += L" " + edition;
  if (build) name += L" (build " + std::to_wstring(build) + L")";
  return name + (native64 ? L", 64-bit" : L", 32-bit");
}

std::wstring WindowsName() {
  struct VersionInfo {  // RTL_OSVERSIONINFOW, 276 bytes
    ULONG size, major, minor, build, platform;
    WCHAR csd[128];
  } v{};
  // RtlGetVersion requires the size to be filled in before the call. Five ULONGs and 128 WCHARs
  // make 20 + 256 = 276 bytes, so the field order and types must stay as they are.
  v.size = sizeof(v);
  using RtlGetVersionFn = LONG(WINAPI*)(VersionInfo*);
  // If the function is not found, v stays zero and the build part is left out of the name.
  if (auto fn = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")))
    fn(&v);
  std::wstring product, display, csd;
  HKEY k;
  // The 64-bit view is asked for so that a 32-bit process reads the same key. If it cannot be
  // opened, the three strings stay empty and ComposeWindowsName falls back to the numbers.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                    KEY_READ | KEY_WOW64_64KEY, &k) == ERROR_SUCCESS) {
    product = RegText(k, L"ProductName");
    display = RegText(k, L"DisplayVersion");
    csd = RegText(k, L"CSDVersion");
    RegCloseKey(k);
  }
  SYSTEM_INFO si{};
  // The native variant describes the machine even to a 32-bit process under WOW64, so the bitness
  // is that of Windows and not of this program.
  GetNativeSystemInfo(&si);
  bool native64 = si.wProcessorArchitecture == 9 || si.wProcessorArchitecture == 12;
  return ComposeWindowsName(product, display, csd, v.major, v.minor, v.build, native64);
}

int DrawLogo(HDC dc, const RECT& rc) {
  static HICON ic = nullptr;
  static int icSize = 0;
  int side = rc.right - rc.left;
  // One icon is cached, for the last size asked for. Another size destroys it and loads anew;
  // after a failed load the handle is null, so the next call tries again.
  if (!ic || side != icSize) {
    if (ic) DestroyIcon(ic);
    ic = (HICON)LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, LR_DEFAULTCOLOR);
    if (!ic) return 0;
    icSize = side;
  }
  return DrawIconEx(dc, rc.left, rc.top, ic, side, side, 0, nullptr, DI_NORMAL);
}

LRESULT CALLBACK AboutProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  AboutState* s = StateOf(hwnd);
  // Messages sent while CreateWindowExW runs arrive before ShowAbout has stored the state, and get
  // the default handling.
  if (!s) return DefWindowProcW(hwnd, msg, wp, lp);
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_MOUSEMOVE: {
      bool hover = PtInRect(&s->ok, pt) != FALSE;
      if (hover != s->hover) {
        s->hover = hover;
        InvalidateRect(hwnd, &s->ok, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      if (PtInRect(&s->ok, pt)) s->done = true;
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_RETURN || wp == VK_ESCAPE || wp == VK_SPACE) s->done = true;
      return 0;
    // Returning here keeps DefWindowProcW from destroying the window itself; closing goes through
    // the same flag as the button and keys.
    case WM_CLOSE: s->done = true; return 0;
    // PaintWindow covers the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintWindow(hwnd, *s); return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void ShowAbout() {
  static bool reg = false;
  if (g_quiet) return;
  if (!reg) {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = AboutProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"VarnelAbout";
    // Set only on success, so a failed registration is tried again at the next call.
    reg = RegisterClassExW(&wc) != 0;
  }
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT r{0, 0, Dp(620), Dp(300)};
  // 620 by 300 is the client size; the frame and title bar are added here. The button below is
  // placed in that client area, 20 units from its right and bottom edges.
  AdjustWindowRect(&r, style, FALSE);
  int w = r.right - r.left, h = r.bottom - r.top;
  POINT at = ui::CenterOn(App::hwnd, w, h);
  HWND hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME, L"VarnelAbout", L"VarnelDesk", style, at.x, at.y, w, h,
                              App::hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return;
  AboutState s;
  s.ok = RECT{Dp(504), Dp(248), Dp(600), Dp(280)};
  ui::DarkTitle(hwnd);
  // From here AboutProc uses s, so the button rectangle must be set already and s must outlive the
  // window's use of it.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)&s);
  ui::RunOwnedWindow(App::hwnd, hwnd, s.done);
}
