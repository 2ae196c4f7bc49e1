#include "ui/progress_box.h"
#include "ui/translations.h"

namespace ui {
namespace {
ProgressBox* g_run = nullptr;  // the innermost run going on
bool g_stopAsked = false;      // StopRun was called during it
}  // namespace

ProgressBox::ProgressBox(HWND owner, const wchar_t* title) : owner_(owner), outer_(g_run) {
  g_run = this;
  if (!owner) return;
  box_ = CreateModal(owner, title, 420, 110, &state_);
  if (!box_) return;
  text_ = Child(box_, L"STATIC", L"", 0, 14, 16, 392, 22, 101);
  HWND cancel = Child(box_, L"BUTTON", T(L"ยกเลิก"), WS_TABSTOP | BS_PUSHBUTTON, 320, 66, 86, 28, 2);
  EnableWindow(owner, FALSE);
  ShowWindow(box_, SW_SHOWNORMAL);
  SetFocus(cancel);
}

ProgressBox::~ProgressBox() {
  Hide();
  g_run = outer_;
  if (!g_run) g_stopAsked = false;
}

void ProgressBox::Hide() {
  if (!box_) return;
  EnableWindow(owner_, TRUE);
  SetForegroundWindow(owner_);
  SetWindowLongPtrW(box_, GWLP_USERDATA, 0);
  DestroyWindow(box_);
  box_ = text_ = nullptr;
}

bool RunInProgress() { return g_run != nullptr; }

bool StopRun() {
  if (!g_run) return false;
  g_stopAsked = true;
  return true;
}

std::wstring StepText(const std::wstring& what, int number, int total) {
  return what + std::to_wstring(number) + T(L" จาก ") + std::to_wstring(total);
}

bool (*g_progressStep)(const std::wstring& text) = nullptr;

bool ProgressBox::Step(const std::wstring& text) {
  if (g_progressStep && !g_progressStep(text)) state_.done = true;
  if (g_stopAsked) state_.done = true;
  if (!box_) return !state_.done;
  // A box the work showed on the way (a password asked for, an error) gives the owner back as it closes.
  if (IsWindowEnabled(owner_)) EnableWindow(owner_, FALSE);
  SetWindowTextW(text_, text.c_str());
  MSG m;
  while (!state_.done && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage((int)m.wParam);
      state_.done = true;
      break;
    }
    // Only the box's own Escape cancels: a key meant for another window goes there.
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE && (m.hwnd == box_ || IsChild(box_, m.hwnd))) {
      state_.done = true;
      break;
    }
    if (!IsDialogMessageW(box_, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (g_stopAsked) state_.done = true;
  }
  return !state_.done;
}

}  // namespace ui
