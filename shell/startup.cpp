#include "shell/startup.h"
#include "core/app.h"
#include "core/phase_log.h"
#include "core/read_ahead.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "shell/automation.h"
#include "shell/command_line.h"
#include "shell/main_window.h"
#include "shell/paths.h"
#include "shell/registration.h"
#include "shell/registration_names.h"
#include "shell/render_cache.h"
#include "shell/settings.h"
#include "shell/single_instance.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include <gdiplus.h>
#include <shellapi.h>
#include <shlobj.h>

namespace {
std::vector<std::wstring> Arguments() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  LocalFree(argv);
  return args;
}

void ApplyPresets(const CmdLine& c) {
  if (!c.shot.empty()) g_quiet = true;
  if (c.lang >= 0) App::langSet = c.lang;
  if (c.theme >= 0) App::themeSet = c.theme;
  if (c.hasPw) g_testPw = c.pw;
  if (c.hasCompare) g_testCompare = c.compare;
  if (c.hasPick) g_pickTest = c.pick;
  g_prefsTestCat = c.prefsCat;
}

void ApplyDpiOfWindow() {
  using Fn = UINT(WINAPI*)(HWND);
  auto fn = reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow"));
  if (!fn) return;
  int dpi = (int)fn(App::hwnd), old = ui::g_dpi;
  if (dpi <= 0 || dpi == old) return;
  RECT r;
  GetWindowRect(App::hwnd, &r);
  ui::g_dpi = dpi;
  ui::InitFonts();
  if (g_tab->zoomMode == 2) g_tab->zoom *= (double)dpi / old;
  for (HWND c : {App::hPage, App::hFind, App::hFontBox}) SendMessageW(c, WM_SETFONT, (WPARAM)ui::g_font, TRUE);
  SetWindowPos(App::hwnd, nullptr, 0, 0, MulDiv(r.right - r.left, dpi, old), MulDiv(r.bottom - r.top, dpi, old),
               SWP_NOMOVE | SWP_NOZORDER);
}

// Restores the saved window rectangle; returns whether the saved state asks for a maximised window.
bool PlaceWindow() {
  int l = ReadSettingInt(L"WinL", 0), t = ReadSettingInt(L"WinT", 0);
  int r = ReadSettingInt(L"WinR", 0), b = ReadSettingInt(L"WinB", 0);
  bool max = ReadSettingInt(L"WinMax", 0) != 0;
  RECT rc{l, t, r, b};
  if (r - l >= 400 && b - t >= 300 && MonitorFromRect(&rc, MONITOR_DEFAULTTONULL)) {
    HWND other = FindWindowExW(nullptr, App::hwnd, kMainClass, nullptr);
    if (!other) {
      HWND top = FindWindowW(kMainClass, nullptr);
      if (top && top != App::hwnd) other = top;
    }
    if (other) OffsetRect(&rc, ui::Dp(28), ui::Dp(28));
    WINDOWPLACEMENT wp{sizeof(wp)};
    wp.rcNormalPosition = rc;
    SetWindowPlacement(App::hwnd, &wp);
  }
  return max;
}

// The first document is read and opened ahead when this process will open it: not for the options that
// end before the window, nor when it goes to a running VarnelDesk.
bool ReadsAhead(const CmdLine& c, HWND running) {
  return !c.first.empty() && c.sigImage.empty() && !c.reg && c.convert.empty() && !running;
}
}  // namespace

void Spawn(const std::wstring& args) {
  wchar_t exe[520] = {};
  GetModuleFileNameW(nullptr, exe, 520);
  std::wstring cmd = L"\"" + std::wstring(exe) + L"\" " + args;
  STARTUPINFOW si{sizeof(si)};
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

int AppMain(HINSTANCE inst, int show) {
  PhaseMark("entry");
  SetProcessDPIAware();
  ReadSettings();
  CmdLine c = ParseCommandLine(Arguments());
  ApplyPresets(c);
  // A running VarnelDesk takes the documents instead.
  HWND running = MayForward(c) ? FindWindowW(kMainClass, nullptr) : nullptr;
  // The first document is read while PDFium starts (it opens the display) and opened while the window is made.
  // The worker also draws the first page once, so the embedded fonts are installed before it may go on.
  if (ReadsAhead(c, running)) StartReadAhead(c.first, Utf8(g_testPw));
  FPDF_InitLibrary();
  ui::LoadEmbeddedFonts();
  PdfiumStarted();
  PhaseMark("PDFium started");
  HDC screen = GetDC(nullptr);
  ui::g_dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  Gdiplus::GdiplusStartupInput gsi;
  ULONG_PTR gdiplusToken = 0;
  Gdiplus::GdiplusStartup(&gdiplusToken, &gsi, nullptr);
  CoInitialize(nullptr);
  ui::InitFonts();
  PhaseMark("libraries ready");
  if (!RegisterMainClass(inst)) {
    DWORD error = GetLastError();
    ReportNoWindow(c, T(L"สร้างหน้าต่างของโปรแกรมไม่ได้ (รหัสข้อผิดพลาด ") + std::to_wstring(error) + L")");
    return 1;
  }

  if (!c.sigImage.empty()) {
    std::wstring dest = NewSigPath(L".png");
    return ImportSigImage(c.sigImage, dest) ? 0 : 1;
  }
  if (c.reg) {
    g_quiet = true;
    ApplyLang();  // registered texts are written in the interface language
    // The exit code names each registration that did not happen, for Setup to tell the user.
    if (c.reg & kUnregAll) return UnregisterAll() ? 0 : kRegFailedRemoval;
    int failed = 0;
    if ((c.reg & kRegDefault) && !RegisterDefaultApp(true)) failed += kRegFailedDefault;
    if ((c.reg & kRegAddin) && !ToggleOfficeAddin(1)) failed += kRegFailedAddin;
    if ((c.reg & kRegCtx) && !ToggleContextMenu(1)) failed += kRegFailedCtx;
    return failed;
  }
  if (running) {
    std::vector<std::wstring> docs{c.first};
    docs.insert(docs.end(), c.more.begin(), c.more.end());
    if (SendOpenRequests(running, docs)) return 0;
  }

  g_formHooks.invalidate = FormPageInvalidated;
  g_formHooks.changed = TabDocChanged;
  ApplyLang();
  ApplyTheme();
  if (!CreateMainWindow(inst) || !App::hwnd) {
    DWORD error = GetLastError();
    ReportNoWindow(c, T(L"สร้างหน้าต่างของโปรแกรมไม่ได้ (รหัสข้อผิดพลาด ") + std::to_wstring(error) + L")");
    return 1;
  }
  PhaseMark("window created");
  ApplyDpiOfWindow();
  ApplyLang();
  ApplyTheme();
  bool placed = false, max = false;
  if (c.shot.empty() && g_remWin) {
    placed = true;
    max = PlaceWindow();
  }
  int s = show;
  if (placed && max && (show == SW_SHOWNORMAL || show == SW_SHOW || show == SW_SHOWDEFAULT)) s = SW_SHOWMAXIMIZED;
  ShowWindow(App::hwnd, s);
  PhaseMark("window shown");

  if (!c.convert.empty()) {
    BuildFromFiles(c.convert, false, c.convert.size() == 1 ? Stem(c.convert[0]) : T(L"เอกสารใหม่"));
  } else if (!c.first.empty()) {
    bool loaded = LoadFile(c.first, c.temp, c.title);
    // A temporary file is the only copy of its document until it has loaded.
    if (c.temp && loaded) DeleteFileW(c.first.c_str());
    for (const auto& doc : c.more) OpenPath(doc, false, L"");
  }
  PhaseMark("document loaded");
  UpdateWindow(App::hwnd);

  RunAutomation(c);
  if (!c.shot.empty()) {
    SaveScreenshot(c.shot);
    PhaseMark("picture written");
    PhaseWrite();
    return 0;
  }

  g_loopRunning = true;
  OpenQueued();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    OpenQueued();
  }
  g_loopRunning = false;
  g_tab->pdf.Release();
  g_tab->pdf.bytes.clear();
  FPDF_DestroyLibrary();
  Gdiplus::GdiplusShutdown(gdiplusToken);
  return 0;
}
