#include "shell/automation.h"
#include "core/app.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "shell/commands.h"
#include "shell/keys.h"
#include "shell/view.h"
#include <gdiplus.h>

namespace {
void Click(POINT p) {
  OnMove(p);
  OnLDown(p);
  OnLUp(p);
}

POINT Decode(int v) {
  int x = v / 4000;
  return {x, v - 4000 * x};
}

void RunAction(const CmdLine& c, int code) {
  if (code < 0) {
    POINT p{0, 0};
    for (const auto& b : App::btns)
      if (b.cmd == -code) {
        p = {(b.rc.left + b.rc.right) / 2, (b.rc.top + b.rc.bottom) / 2};
        break;
      }
    Click(p);
    App::tipOn = true;
  } else if (code < kTapBase) {
    Command(code, -1);
  } else if (code < kDblBase) {
    Click(Decode(code - kTapBase));
  } else if (code < kTypeBase) {
    POINT p = Decode(code - kDblBase);
    OnMove(p);
    if (!OnDblClick(p)) OnLDown(p);
    OnLUp(p);
  } else if (code < kDragBase) {
    size_t i = code - kTypeBase;
    if (i >= c.texts.size()) return;
    const std::wstring& text = c.texts[i];
    if (g_tab->formFocus) {
      for (wchar_t ch : text) FormChar(ch);
    } else if (App::te.on) {
      SetWindowTextW(App::hText, text.c_str());
      EndTextEdit(true);
    }
  } else if (code < kKeyBase) {
    size_t i = code - kDragBase;
    if (i >= c.drags.size()) return;
    auto d = c.drags[i];
    POINT p1{d[0], d[1]}, p2{d[2], d[3]};
    OnMove(p1);
    OnLDown(p1);
    for (int k = 1; k <= 5; ++k) OnMove({p1.x + k * (p2.x - p1.x) / 6, p1.y + k * (p2.y - p1.y) / 6});
    OnMove(p2);
    OnLUp(p2);
  } else if (code < kFindBase) {
    OnKey(code - kKeyBase);
  } else {
    size_t i = code - kFindBase;
    if (i >= c.texts.size()) return;
    SetWindowTextW(App::hFind, c.texts[i].c_str());
    Command(1023, -1);
  }
}
}  // namespace

void WriteResultFile(const std::wstring& path, const std::wstring& text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  std::string bytes = Utf8(text);
  DWORD written = 0;
  WriteFile(f, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
  CloseHandle(f);
}

bool SaveScreenshot(const std::wstring& path) {
  RECT rc;
  GetClientRect(App::hwnd, &rc);
  int w = std::max(1L, rc.right), h = std::max(1L, rc.bottom);
  HDC wdc = GetDC(App::hwnd);
  HDC mem = CreateCompatibleDC(wdc);
  HBITMAP bmp = CreateCompatibleBitmap(wdc, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  Paint(mem);
  SelectObject(mem, old);
  bool ok = false;
  {
    Gdiplus::Bitmap image(bmp, nullptr);
    CLSID png;
    if (EncoderClsid(L"image/png", &png) >= 0) ok = image.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
  }
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(App::hwnd, wdc);
  return ok;
}

void RunAutomation(const CmdLine& c) {
  for (int code : c.actions) RunAction(c, code);
}
