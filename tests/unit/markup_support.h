// A hidden main window of a fixed size with one fixture document, for the notes, links and forms tests.
#pragma once
#include <windows.h>
#include <string>
#include "core/app.h"
#include "shell/main_window.h"
#include "shell/view.h"
#include "tests/unit/main_window_support.h"
#include "tests/unit/test_support.h"
#include "ui/theme.h"
#include "ui/translations.h"

inline HWND MarkupWindow() { return TestMainWindow(1280, 860); }

// Opens a fixture in the current tab, continuous, select tool, quiet, English.
inline bool OpenMarkup(const std::wstring& name) {
  ui::g_dpi = 96;
  g_quiet = true;
  g_en = true;
  MarkupWindow();
  App::showPane = false;
  App::showSide = false;
  App::continuous = true;
  App::cols = 1;
  App::cover = false;
  App::toast.clear();
  std::wstring path = name.find(L'\\') == std::wstring::npos ? FixturePath(name) : name;
  if (!LoadFile(path, false, L"")) return false;
  App::tool = Tool::Select;
  App::drag = 0;
  Relayout();
  return true;
}

inline void CloseMarkup() {
  ClearCache(-1);
  g_tab->pdf.Release();
  g_tab->dirty = false;
  g_tab->isSigned = false;
  g_tab->formFocus = false;
  g_tab->docUndo.clear();
  g_tab->navBack.clear();
  g_tab->noteBoxes.clear();
  App::toast.clear();
}

// The view point of a page point of the first page.
inline POINT At(double x, double y, int page = 0) { return PageToDev(page, x, y); }
