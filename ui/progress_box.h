// A modal box for long work done in steps on the interface thread: it shows how far the work has come and
// has a Cancel button; between steps the work lets every waiting message through, so the program answers.
// The box stands for the run from its making to its end: while one exists, what reaches the window from
// outside (a close, a session-end query, a command) must not act on the document of the run; RunInProgress
// tells the window so, and StopRun ends the run at its next step as Cancel does.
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
  // Shows the text and handles the messages waiting; false once Cancel, the box's own Escape or close
  // box, or StopRun was used.
  bool Step(const std::wstring& text);
  // Takes the box off the screen (before a message about the result); the run lasts until the object goes.
  void Hide();

 private:
  HWND owner_ = nullptr, box_ = nullptr, text_ = nullptr;
  ModalState state_;
  BusyScope busy_;
  ProgressBox* outer_ = nullptr;  // the run this one was started inside, if any
};

// Whether a run behind a ProgressBox is going on (also one without a box on the screen).
bool RunInProgress();
// Stops the run going on at its next step, as Cancel does; false when none is going on.
bool StopRun();

// The text of one step of a counted run: `what` (in the interface language), then "<number> of <total>".
std::wstring StepText(const std::wstring& what, int number, int total);

// Called by every Step with its text, also without a box; returning false cancels as Cancel does (tests).
extern bool (*g_progressStep)(const std::wstring& text);
}  // namespace ui
