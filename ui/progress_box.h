// A modal box for long work done in steps on the interface thread: it shows how far the work has come and
// has a Cancel button; between steps the work lets every waiting message through, so the program answers.
#pragma once
#include <windows.h>
#include <string>
#include "core/busy.h"
#include "ui/modal.h"

namespace ui {
class ProgressBox {
 public:
  // Without an owner window (quiet runs) no box is shown and Step only reports that nothing cancelled.
  ProgressBox(HWND owner, const wchar_t* title);
  ~ProgressBox();
  ProgressBox(const ProgressBox&) = delete;
  ProgressBox& operator=(const ProgressBox&) = delete;
  // Shows the text and handles the messages waiting; false once Cancel, Escape or the close box was used.
  bool Step(const std::wstring& text);

 private:
  HWND owner_ = nullptr, box_ = nullptr, text_ = nullptr;
  ModalState state_;
  BusyScope busy_;
};

// The text of one step of a counted run: `what` (in the interface language), then "<number> of <total>".
std::wstring StepText(const std::wstring& what, int number, int total);

// Called by every Step with its text, also without a box; returning false cancels as Cancel does (tests).
extern bool (*g_progressStep)(const std::wstring& text);
}  // namespace ui
