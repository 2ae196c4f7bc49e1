// Driving dialogs from inside their own message loops, and pictures of them.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

using Step = std::function<void()>;

// Runs the steps one per timer tick (a thread timer, so any message loop runs them) while
// `run` shows a dialog. When the steps are done and the dialog still runs after a few seconds,
// it is closed and the test fails.
void StartScript(std::vector<Step> steps);
// Called by a step: the step runs again on the next tick (to wait for a window).
void Again();
// Stops the timer; true when every step ran and no dialog had to be closed.
bool StopScript();

template <class F>
auto Drive(std::vector<Step> steps, F run) -> decltype(run()) {
  StartScript(std::move(steps));
  auto result = run();
  EXPECT_TRUE(StopScript()) << "the script did not finish the dialog";
  return result;
}

// The first visible top-level window of this thread with the class, or null.
HWND TopWindow(const wchar_t* cls);
SIZE ClientSize(HWND w);
void PostKey(HWND target, UINT vk);
// A click on a push button, as the button reports it.
void Click(HWND button);
// Left button down and up at a client point.
void PostClick(HWND w, int x, int y);

// Interface DPI and fonts for one scope.
struct DpiScope {
  int old;
  explicit DpiScope(int dpi);
  ~DpiScope();
};
// Light or dark theme (and the language) for one scope.
struct ThemeScope {
  int oldTheme;
  explicit ThemeScope(bool dark);
  ~ThemeScope();
};
struct LangScope {
  int old;
  explicit LangScope(bool thai);
  ~LangScope();
};

// Compares the window's client area with a reviewed picture tests/golden/dialogs/<name>.png.
// With VARNEL_UPDATE_GOLDEN set the picture is written instead.
void ExpectPicture(HWND w, const std::wstring& name);
