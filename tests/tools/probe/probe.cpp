// Test probe: looks at and talks to VarnelDesk windows from outside.
//   probe count <class>                      number of top-level windows of the class
//   probe title <class>                      title of the first one
//   probe titles <class>                     titles of all of them, one a line
//   probe wait <class> <n> <ms>              waits until n windows exist (exit 0) or time runs out (1)
//   probe open <class> <tag> <cbData|-> <path>  sends an open request; prints the window's result
//   probe key <class> <vk>                   posts WM_KEYDOWN/WM_KEYUP
//   probe keyfocus <class> <vk>              posts WM_KEYDOWN/WM_KEYUP to the control with the keyboard focus
//   probe input <class> <vk> [<vk> ...]      brings the window forward and presses the keys together as the
//                                            keyboard does (SendInput: down in order, up in reverse)
//   probe focus <class>                      prints the id of the control with the keyboard focus (0: none)
//   probe close <class>                      posts WM_CLOSE to every window of the class
//   probe post <class> <msg> <wp> <lp> ...   posts the messages, in order, to the first window (numbers in C
//                                            notation: a click is WM_LBUTTONDOWN and WM_LBUTTONUP at y << 16 | x)
//   probe send <class> <msg> <wp> <lp>       sends one message, waiting up to 10 minutes; prints the result
//   probe grab <class> <png>                 captures the client area through WM_PRINTCLIENT
//   probe snap <class> <png>                 captures the client area as the screen shows it, the window
//                                            brought on top and drawn first
//   probe size <class>                       client width and height
//   probe rect <class>                       window rectangle, then the work area of its monitor, as
//                                            "left top right bottom" each, then 1 when it is visible, else 0
//   probe clip -                             prints the clipboard's text as UTF-8 (exit 1: none)
// Dialog clicker (first window of the class; "#32770" finds message boxes and common dialogs):
//   probe gone <class> <ms>                  waits until no window of the class exists (0) or time runs out (1)
//   probe click <class> <id>                 clicks the child control (a push button's command, posted; else
//                                            BM_CLICK, handled before the probe ends) or posts the command id
//   probe settext <class> <id> <text>        sets a child control's text
//   probe text <class> <id>                  prints a child control's text (0xFFFF: a message box's text)
//   probe state <class> <id>                 prints "checked enabled visible" of a child control (1 or 0 each)
//   probe select <class> <id> <index>        selects an item of a combo box and notifies the owner
//   probe hold <path> <ms>                   keeps a file open without sharing for a while
//   probe mainwin <ms>                       shows a stand-in "VarnelDeskMain" window for a while; a
//                                            WM_CLOSE prints "WM_CLOSE" and ends it (exit 0; 2 on time-out)
//   probe desktop <ms>                       keeps Wine's desktop up for a while: without a user it closes after
//                                            a second, and a program starting just then can lose its windows
//   probe answer <class> <vk> <ms>           posts the key to each window of the class as it comes, one at a
//                                            time, until none has come for <ms>; prints how many were answered
#include <windows.h>
#include <gdiplus.h>
#include <cstdio>
#include <string>
#include <vector>

static std::vector<HWND> Windows(const wchar_t* cls) {
  std::vector<HWND> out;
  for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w; w = FindWindowExW(nullptr, w, cls, nullptr))
    out.push_back(w);
  return out;
}

static int Grab(HWND w, const wchar_t* path, bool fromScreen) {
  RECT rc;
  GetClientRect(w, &rc);
  HDC wdc = GetDC(w);
  HDC mem = CreateCompatibleDC(wdc);
  HBITMAP bmp = CreateCompatibleBitmap(wdc, rc.right, rc.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  if (fromScreen) {
    // Another program's window over this one would be pictured with it: the window comes on top for the
    // picture, without taking the focus, and is drawn first.
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    POINT o{0, 0};
    ClientToScreen(w, &o);
    HDC screen = GetDC(nullptr);
    BitBlt(mem, 0, 0, rc.right, rc.bottom, screen, o.x, o.y, SRCCOPY);
    ReleaseDC(nullptr, screen);
    SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    SendMessageW(w, WM_PRINTCLIENT, (WPARAM)mem, PRF_CLIENT);
  }
  SelectObject(mem, old);
  Gdiplus::GdiplusStartupInput in;
  ULONG_PTR token;
  Gdiplus::GdiplusStartup(&token, &in, nullptr);
  CLSID png;
  CLSIDFromString(L"{557CF406-1A04-11D3-9A73-0000F81EF32E}", &png);
  int rcode;
  {
    Gdiplus::Bitmap image(bmp, nullptr);
    rcode = image.Save(path, &png, nullptr) == Gdiplus::Ok ? 0 : 1;
  }
  Gdiplus::GdiplusShutdown(token);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(w, wdc);
  return rcode;
}

// The window with the keyboard focus in the thread of a window, as a key from the keyboard would reach it.
static HWND Focused(HWND w) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

static LRESULT CALLBACK MainWinProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    printf("WM_CLOSE\n");
    fflush(stdout);
    DestroyWindow(w);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

static int MainWin(int ms) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainWinProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VarnelDeskMain";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, L"VarnelDeskMain", L"VarnelDesk", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           wc.hInstance, nullptr);
  if (!w) return 1;
  SetTimer(w, 1, ms, nullptr);
  printf("ready\n");
  fflush(stdout);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER) return 2;
    DispatchMessageW(&m);
  }
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  std::wstring cmd = argv[1];
  const wchar_t* cls = argv[2];
  auto wins = Windows(cls);
  if (cmd == L"count") { printf("%d\n", (int)wins.size()); return 0; }
  if (cmd == L"clip") {
    // The clipboard's Unicode text as UTF-8 (the class argument is not used); exit 1 without text.
    if (!OpenClipboard(nullptr)) return 1;
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    const wchar_t* p = h ? (const wchar_t*)GlobalLock(h) : nullptr;
    if (p) {
      std::wstring text(p, wcsnlen(p, GlobalSize(h) / sizeof(wchar_t)));
      GlobalUnlock(h);
      std::string out(text.size() * 4 + 1, '\0');
      int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), out.data(), (int)out.size(), nullptr,
                                  nullptr);
      fwrite(out.data(), 1, n > 0 ? n : 0, stdout);
    }
    CloseClipboard();
    return p ? 0 : 1;
  }
  if (cmd == L"wait" && argc >= 5) {
    int n = _wtoi(argv[3]), ms = _wtoi(argv[4]);
    for (int t = 0; t <= ms; t += 50) {
      if ((int)Windows(cls).size() >= n) return 0;
      Sleep(50);
    }
    return 1;
  }
  if (cmd == L"mainwin") return MainWin(_wtoi(argv[2]));
  if (cmd == L"desktop") {
    GetDesktopWindow();
    Sleep(_wtoi(argv[2]));
    return 0;
  }
  if (cmd == L"hold" && argc >= 4) {
    HANDLE f = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    printf("held\n");
    fflush(stdout);
    Sleep(_wtoi(argv[3]));
    CloseHandle(f);
    return 0;
  }
  if (cmd == L"gone" && argc >= 4) {
    int ms = _wtoi(argv[3]);
    for (int t = 0; t <= ms; t += 50) {
      if (Windows(cls).empty()) return 0;
      Sleep(50);
    }
    return 1;
  }
  if (cmd == L"answer" && argc >= 5) {
    UINT vk = (UINT)_wtoi(argv[3]);
    int ms = _wtoi(argv[4]), answered = 0;
    for (int idle = 0; idle <= ms;) {
      auto now = Windows(cls);
      if (now.empty()) {
        Sleep(50);
        idle += 50;
        continue;
      }
      HWND box = now.front();
      PostMessageW(box, WM_KEYDOWN, vk, 1);
      PostMessageW(box, WM_KEYUP, vk, 0xC0000001);
      ++answered;
      idle = 0;
      for (int t = 0; IsWindow(box) && t < 10000; t += 20) Sleep(20);
    }
    printf("%d\n", answered);
    return 0;
  }
  if (wins.empty()) return 3;
  HWND w = wins.front();
  // Whether the window's thread answers a message within the time: 0 yes, 5 no.
  if (cmd == L"ping" && argc >= 4) {
    DWORD_PTR result = 0;
    // The whole time is given to the answer: a window that only paused a few seconds (a busy machine) is not
    // taken for a hung one.
    return SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, (UINT)_wtoi(argv[3]), &result) ? 0 : 5;
  }
  if (argc >= 4 && (cmd == L"click" || cmd == L"settext" || cmd == L"text" || cmd == L"state" || cmd == L"select")) {
    int id = (int)wcstol(argv[3], nullptr, 0);
    HWND c = GetDlgItem(w, id);
    if (cmd == L"click") {
      wchar_t kind[32] = {};
      if (c) GetClassNameW(c, kind, 32);
      // An enabled push button tells its dialog directly: BM_CLICK plays a press and release, which Wine loses
      // when focus or capture moves in between (a box still being activated), and the dialog then never hears
      // of it.
      LONG type = c ? (GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK) : -1;
      bool push = _wcsicmp(kind, L"Button") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
      // A check box or radio button is clicked before the probe returns: a box read afterwards shows whether
      // the click landed, and one clicked again after a lost click is never clicked twice (exit 5: the window
      // did not take the click within 30 seconds).
      DWORD_PTR clicked = 0;
      if (c && push && IsWindowEnabled(c))
        PostMessageW(GetParent(c), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)c);
      else if (c && _wcsicmp(kind, L"Button") == 0 && !push)
        return SendMessageTimeoutW(c, BM_CLICK, 0, 0, SMTO_NORMAL, 30000, &clicked) ? 0 : 5;
      else if (c && push)
        PostMessageW(c, BM_CLICK, 0, 0);
      else
        PostMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)c);
      return 0;
    }
    if (!c) return 4;
    if (cmd == L"settext" && argc >= 5) {
      SendMessageW(c, WM_SETTEXT, 0, (LPARAM)argv[4]);
      return 0;
    }
    if (cmd == L"select" && argc >= 5) {
      SendMessageW(c, CB_SETCURSEL, _wtoi(argv[4]), 0);
      PostMessageW(w, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)c);
      return 0;
    }
    if (cmd == L"state") {
      printf("%d %d %d\n", SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0, IsWindowEnabled(c) ? 1 : 0,
             IsWindowVisible(c) ? 1 : 0);
      return 0;
    }
    // WM_GETTEXT: GetWindowText of another process's control reads only its caption, not an edit's text.
    wchar_t buf[4096] = {};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(c, WM_GETTEXT, 4096, (LPARAM)buf, SMTO_ABORTIFHUNG, 5000, &got);
    char out[16384];
    int n = WideCharToMultiByte(CP_UTF8, 0, buf, -1, out, sizeof(out), nullptr, nullptr);
    fwrite(out, 1, n > 0 ? n - 1 : 0, stdout);
    printf("\n");
    return 0;
  }
  if (cmd == L"size") {
    RECT rc;
    GetClientRect(w, &rc);
    printf("%ld %ld\n", rc.right, rc.bottom);
    return 0;
  }
  if (cmd == L"rect") {
    RECT r{};
    GetWindowRect(w, &r);
    MONITORINFO mi{sizeof(mi)};
    GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &mi);
    const RECT& a = mi.rcWork;
    printf("%ld %ld %ld %ld %ld %ld %ld %ld %d\n", r.left, r.top, r.right, r.bottom, a.left, a.top, a.right, a.bottom,
           IsWindowVisible(w) ? 1 : 0);
    return 0;
  }
  if (cmd == L"title" || cmd == L"titles") {
    // Titles are printed as UTF-8, one a line.
    for (HWND x : wins) {
      wchar_t buf[1024] = {};
      GetWindowTextW(x, buf, 1024);
      char out[4096];
      int n = WideCharToMultiByte(CP_UTF8, 0, buf, -1, out, sizeof(out), nullptr, nullptr);
      fwrite(out, 1, n > 0 ? n - 1 : 0, stdout);
      printf("\n");
      if (cmd == L"title") break;
    }
    return 0;
  }
  if (cmd == L"open" && argc >= 6) {
    std::wstring path = argv[5];
    COPYDATASTRUCT cds{};
    cds.dwData = (ULONG_PTR)wcstoul(argv[3], nullptr, 0);
    cds.cbData = wcscmp(argv[4], L"-") == 0 ? (DWORD)((path.size() + 1) * 2) : (DWORD)_wtoi(argv[4]);
    cds.lpData = (void*)path.c_str();
    DWORD_PTR result = 0;
    SendMessageTimeoutW(w, WM_COPYDATA, 0, (LPARAM)&cds, SMTO_ABORTIFHUNG, 15000, &result);
    printf("%d\n", (int)result);
    return 0;
  }
  if ((cmd == L"key" || cmd == L"keyfocus") && argc >= 4) {
    UINT vk = (UINT)_wtoi(argv[3]);
    HWND to = cmd == L"key" ? w : Focused(w);
    if (!to) return 4;
    PostMessageW(to, WM_KEYDOWN, vk, 1);
    PostMessageW(to, WM_KEYUP, vk, 0xC0000001);
    return 0;
  }
  if (cmd == L"input" && argc >= 4) {
    SetForegroundWindow(w);
    Sleep(100);
    std::vector<INPUT> keys;
    for (int i = 3; i < argc; ++i) {
      INPUT in{};
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = (WORD)_wtoi(argv[i]);
      in.ki.wScan = (WORD)MapVirtualKeyW(in.ki.wVk, MAPVK_VK_TO_VSC);
      keys.push_back(in);
    }
    for (int i = argc - 1; i >= 3; --i) {
      INPUT in = keys[i - 3];
      in.ki.dwFlags = KEYEVENTF_KEYUP;
      keys.push_back(in);
    }
    return SendInput((UINT)keys.size(), keys.data(), sizeof(INPUT)) == keys.size() ? 0 : 6;
  }
  if (cmd == L"focus") {
    HWND f = Focused(w);
    printf("%d\n", f ? GetDlgCtrlID(f) : 0);
    return 0;
  }
  if (cmd == L"post" && argc >= 6 && (argc - 3) % 3 == 0) {
    for (int i = 3; i + 2 < argc; i += 3)
      PostMessageW(w, (UINT)wcstoul(argv[i], nullptr, 0), (WPARAM)wcstoull(argv[i + 1], nullptr, 0),
                   (LPARAM)wcstoll(argv[i + 2], nullptr, 0));
    return 0;
  }
  if (cmd == L"send" && argc >= 6) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(w, (UINT)wcstoul(argv[3], nullptr, 0), (WPARAM)wcstoull(argv[4], nullptr, 0),
                             (LPARAM)wcstoll(argv[5], nullptr, 0), SMTO_NORMAL, 600000, &result))
      return 5;
    printf("%lld\n", (long long)result);
    return 0;
  }
  if (cmd == L"close") {
    for (HWND x : wins) PostMessageW(x, WM_CLOSE, 0, 0);
    return 0;
  }
  if (cmd == L"grab" && argc >= 4) return Grab(w, argv[3], false);
  if (cmd == L"snap" && argc >= 4) return Grab(w, argv[3], true);
  return 2;
}
