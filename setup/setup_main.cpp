// Setup.exe: start-up, the /shot option and the message loop of the wizard.
#include <shlobj.h>
#include <shellapi.h>
#include <commctrl.h>
#include "setup/setup.h"

namespace {

// Prepares the process for the wizard and runs it: resolution, language, install folder and fonts
// go into globals, and the window and its three buttons are built from them. The order matters,
// since the resolution must be known before anything is sized and the window must exist before its
// buttons. With /shot the same window is drawn into a picture file by ShotPage; otherwise the
// message loop runs until the window is destroyed.
HFONT MakeFont(int points, int weight) {
  // A negative height asks for the character height without internal leading: 9 points at 96 dpi
  // give MulDiv(9, 96, 72) = 12, passed as -12.
  return CreateFontW(-MulDiv(points, g_dpi, 72), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
}

// These buttons are not put into g_ctl, so they outlive page changes; ShowPage only alters their
// text and state.
HWND Button(const wchar_t* text, int x, int id, DWORD style) {
  HWND b = CreateWindowExW(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, S(x), S(376), S(92), S(30),
                           g_wnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_inst, nullptr);
  SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), TRUE);
  return b;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int) {
  LoadDllsFromSystemOnly();  // Setup often runs from a downloads folder, where anyone may put a DLL
  g_inst = inst;
  // Must come before LOGPIXELSX is read: a process that is not DPI aware is told 96 and has its
  // window stretched.
  SetProcessDPIAware();
  HDC screen = GetDC(nullptr);
  g_dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  CoInitialize(nullptr);
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  // The low ten bits hold the primary language, so the regional part is ignored.
  g_th = (GetUserDefaultUILanguage() & 0x3FF) == LANG_THAI;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // For example, Setup.exe /shot 3 page.bmp th update has argc 6; the last two arguments are
  // optional.
  const bool shot = argv && argc >= 4 && _wcsicmp(argv[1], L"/shot") == 0;
  // Two installations into one folder would undo each other's work.
  if (!shot && !TakeSetupLock()) {
    MessageBoxW(nullptr,
                Tx(L"VarnelDesk Setup or its uninstaller is already running. Let it finish, then run Setup again.",
                   L"ตัวติดตั้งหรือตัวถอนการติดตั้ง VarnelDesk กำลังทำงานอยู่ กรุณารอให้เสร็จก่อน แล้วรันตัวติดตั้งอีกครั้ง"),
                L"VarnelDesk", MB_OK | MB_ICONWARNING);
    if (argv) LocalFree(argv);
    return 1;
  }
  wchar_t local[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local);
  g_dir = std::wstring(local) + L"\\Programs\\VarnelDesk";
  // The recorded folder is updated while it exists, also without VarnelDesk.exe (an update that ended
  // midway): the installation brings its files back to one set.
  std::wstring installed = RegRead(L"InstallLocation");
  DWORD installedAttributes = installed.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(installed.c_str());
  if (installedAttributes != INVALID_FILE_ATTRIBUTES && (installedAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    g_update = true;
    g_dir = installed;
    g_oldVersion = RegRead(L"DisplayVersion");
  }
  g_font = MakeFont(9, 400);
  g_bold = MakeFont(9, 600);
  g_title = MakeFont(15, 600);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = L"VarnelSetup";
  wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
  wc.hIconSm = wc.hIcon;
  RegisterClassExW(&wc);
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  RECT r{0, 0, S(630), S(420)};
  AdjustWindowRect(&r, style, FALSE);
  int w = r.right - r.left, h = r.bottom - r.top;
  g_wnd = CreateWindowExW(0, L"VarnelSetup", L"VarnelDesk Setup", style, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                          (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, nullptr, nullptr, inst, nullptr);
  g_back = Button(L"Back", 320, 10, BS_PUSHBUTTON);
  g_next = Button(L"Next", 418, 11, BS_DEFPUSHBUTTON);
  g_cancel = Button(L"Cancel", 520, 12, BS_PUSHBUTTON);
  ShowPage(0);

  if (shot) {
    int page = _wtoi(argv[2]);
    std::wstring file = argv[3];
    g_th = argc >= 5 && wcscmp(argv[4], L"th") == 0;
    // The arguments decide the picture's language and mode, replacing what was detected on this
    // computer.
    g_update = false;
    if (argc >= 6) {
      g_update = wcscmp(argv[5], L"update") == 0;
      if (g_update) g_oldVersion = L"1.4";
      g_accept = wcscmp(argv[5], L"accept") == 0;
    }
    LocalFree(argv);
    ShotPage(page, file);
    return 0;
  }
  if (argv) LocalFree(argv);

  ShowWindow(g_wnd, SW_SHOW);
  MSG m;
  // Zero (WM_QUIT) and -1 (an error) both end the loop.
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    // Brings dialog keys to a plain window: Tab moves the focus, and Esc reaches Proc as IDCANCEL.
    if (IsDialogMessageW(g_wnd, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}
