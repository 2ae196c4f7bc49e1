/*
 * Drives modal dialogs from inside their message loops and compares them with stored pictures.
 * StartScript keeps a Script in a global and starts a thread timer; Tick takes steps from it as
 * the dialog's loop dispatches the timer, and StopScript reports the outcome and frees it. Only
 * one script can therefore exist at a time, and a StartScript needs its StopScript. A global test
 * environment prepares GDI+, COM, fonts, theme and the main window beforehand, while the scope
 * types change shared settings and restore them.
 */
#include "tests/unit/dialogs_support.h"
#include <gdiplus.h>
#include <algorithm>
#include "core/app.h"
#include "shell/main_window.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
struct Script {
  std::vector<Step> steps;
  size_t next = 0;
  int idle = 0;
  bool forced = false;
};
Script* g_script = nullptr;
UINT_PTR g_timer = 0;

struct FindData {
  const wchar_t* cls;
  HWND found;
};

// Returning FALSE ends the enumeration, so the first match wins.
BOOL CALLBACK FindProc(HWND w, LPARAM lp) {
  auto* d = reinterpret_cast<FindData*>(lp);
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (IsWindowVisible(w) && wcscmp(cls, d->cls) == 0) {
    d->found = w;
    return FALSE;
  }
  return TRUE;
}

// The main window is spared because later tests still use it as owner.
BOOL CALLBACK CloseProc(HWND w, LPARAM) {
  if (IsWindowVisible(w) && w != App::hwnd) {
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(w, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  Script* s = g_script;
  // KillTimer leaves a WM_TIMER that is already queued, so a tick can arrive after StopScript.
  if (!s) return;
  if (s->next < s->steps.size()) {
    // The index moves on before the call, so that Again() can take it back from inside the step,
    // and a step that runs its own message loop is not entered twice.
    Step step = s->steps[s->next++];
    step();
    return;
  }
  // 150 ticks of 40 ms are about 6 seconds after the last step. The equality makes the forced
  // closing happen once, though idle goes on counting.
  if (++s->idle == 150) {
    s->forced = true;
    EnumThreadWindows(GetCurrentThreadId(), CloseProc, 0);
  }
}

std::wstring GoldenPath(const std::wstring& name) {
  wchar_t buf[1024] = {};
  GetEnvironmentVariableW(L"VARNEL_GOLDEN", buf, 1024);
  std::wstring dir = buf;
  // Wine shows the Unix root as drive Z: by default, so /src/golden becomes Z:\src\golden.
  if (!dir.empty() && dir[0] == L'/') {
    std::replace(dir.begin(), dir.end(), L'/', L'\\');
    dir = L"Z:" + dir;
  }
  return dir + L"\\dialogs\\" + name + L".png";
}

int PngClsid(CLSID* clsid) {
  UINT n = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&n, &size);
  // Sized in bytes, not in entries: GDI+ puts the strings that the entries point to behind the
  // array, so this buffer must also outlive the loop.
  std::vector<BYTE> buf(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
  Gdiplus::GetImageEncoders(n, size, codecs);
  for (UINT i = 0; i < n; ++i)
    if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
      *clsid = codecs[i].Clsid;
      return (int)i;
    }
  return -1;
}

// The client area as top-down 32-bit pixels.
std::vector<DWORD> Capture(HWND w, int& width, int& height) {
  UpdateWindow(w);
  RECT rc;
  GetClientRect(w, &rc);
  width = rc.right;
  height = rc.bottom;
  std::vector<DWORD> px((size_t)width * height);
  HDC wdc = GetDC(w);
  HDC mem = CreateCompatibleDC(wdc);
  BITMAPINFO bi{};
  // The negative height puts the top row first, and 32-bit rows have no padding, so one memcpy
  // fills px.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, width, height, wdc, 0, 0, SRCCOPY);
  // GDI may batch the BitBlt; the bits are complete only after the flush.
  GdiFlush();
  memcpy(px.data(), bits, px.size() * 4);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(w, wdc);
  // BitBlt gives no usable alpha; without this the saved picture could be transparent.
  for (auto& p : px) p |= 0xFF000000;
  return px;
}

class DialogEnv : public testing::Environment {
 public:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&token_, &in, nullptr);
    CoInitialize(nullptr);
    ui::LoadEmbeddedFonts();
    ui::InitFonts();
    ApplyTheme();
    RegisterMainClass(GetModuleHandleW(nullptr));
    CreateMainWindow(GetModuleHandleW(nullptr));
    ShowWindow(App::hwnd, SW_SHOW);
  }
  void TearDown() override {
    if (App::hwnd) DestroyWindow(App::hwnd);
    App::hwnd = nullptr;
  }

 private:
  ULONG_PTR token_ = 0;
};
// The initializer registers the environment before main runs; googletest owns and deletes the
// object.
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new DialogEnv);
}  // namespace

void StartScript(std::vector<Step> steps) {
  // The pointer waits in a corner, where no dialog opens, so that it moves no highlight.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  g_script = new Script{std::move(steps)};
  g_timer = SetTimer(nullptr, 0, 40, Tick);
}

bool StopScript() {
  KillTimer(nullptr, g_timer);
  // False also when the dialog ended by itself before the last step had its turn.
  bool ok = g_script->next == g_script->steps.size() && !g_script->forced;
  delete g_script;
  g_script = nullptr;
  return ok;
}

HWND TopWindow(const wchar_t* cls) {
  FindData d{cls, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindProc, (LPARAM)&d);
  return d.found;
}

SIZE ClientSize(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  return {r.right, r.bottom};
}

void Again() {
  if (g_script && g_script->next > 0) --g_script->next;
}

void PostKey(HWND target, UINT vk) {
  if (!target) return;  // a key without a window would reach whichever loop runs next
  // Bit 0 is a repeat count of 1 and the scan code starts at bit 16: Escape, scan code 1, gives
  // 0x10001.
  LPARAM lp = 1 | (LPARAM)(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) << 16);
  PostMessageW(target, WM_KEYDOWN, vk, lp);
}

void Click(HWND button) {
  if (button) PostMessageW(button, BM_CLICK, 0, 0);
}

void PostClick(HWND w, int x, int y) {
  if (!w) return;
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

DpiScope::DpiScope(int dpi) : old(ui::g_dpi) {
  ui::g_dpi = dpi;
  ui::InitFonts();
}
DpiScope::~DpiScope() {
  ui::g_dpi = old;
  ui::InitFonts();
}

ThemeScope::ThemeScope(bool dark) : oldTheme(App::themeSet) {
  App::themeSet = dark ? 2 : 1;
  ApplyTheme();
}
ThemeScope::~ThemeScope() {
  App::themeSet = oldTheme;
  ApplyTheme();
}

LangScope::LangScope(bool thai) : old(App::langSet) {
  App::langSet = thai ? 2 : 0;
  g_en = !thai;
}
LangScope::~LangScope() {
  App::langSet = old;
  // Language setting 2 is Thai; other values restore English.
  g_en = old != 2;
}

void ExpectPicture(HWND w, const std::wstring& name) {
  int width = 0, height = 0;
  std::vector<DWORD> px = Capture(w, width, height);
  std::wstring path = GoldenPath(name);
  CLSID png;
  ASSERT_GE(PngClsid(&png), 0);
  wchar_t update[8] = {};
  if (GetEnvironmentVariableW(L"VARNEL_UPDATE_GOLDEN", update, 8)) {
    // The bitmap uses the memory of px without copying it, so px must outlive it.
    Gdiplus::Bitmap bmp(width, height, width * 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(px.data()));
    EXPECT_EQ(bmp.Save(path.c_str(), &png, nullptr), Gdiplus::Ok) << "cannot write the picture";
    return;
  }
  Gdiplus::Bitmap golden(path.c_str());
  ASSERT_EQ(golden.GetLastStatus(), Gdiplus::Ok) << "no reviewed picture for this dialog";
  // The sizes must agree before the loop below, which indexes px by the same x and y.
  ASSERT_EQ((int)golden.GetWidth(), width);
  ASSERT_EQ((int)golden.GetHeight(), height);
  Gdiplus::Rect all(0, 0, width, height);
  Gdiplus::BitmapData data;
  golden.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data);
  int differ = 0;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
    for (int x = 0; x < width; ++x) {
      DWORD a = row[x], b = px[(size_t)y * width + x];
      int d = 0;
      // Shifts 0, 8 and 16 cover blue, green and red and skip alpha. The largest channel
      // difference counts: 0x20 against 0x4A is 42, so that pixel differs.
      for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, std::abs((int)((a >> shift) & 255) - (int)((b >> shift) & 255)));
      if (d > 40) ++differ;
    }
  }
  golden.UnlockBits(&data);
  // Anti-aliased edges may move by a pixel; whole rows or controls may not.
  EXPECT_LE(differ, width * height / 200) << differ << " pixels differ from the reviewed picture";
}
