// A test fixture for the Edit tool on a document in the main window: the view at one pixel per point, the text
// settings at their defaults (typing in Sarabun where asked), and the document, its edit state and its undo steps
// dropped after each test.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/content_boxes.h"
#include "editing/drawn_blocks.h"
#include "editing/editing.h"
#include "shell/view.h"
#include "tests/unit/main_window_support.h"
#include "tests/unit/test_support.h"
#include "ui/theme.h"

// The current tab's document as a save would write it now.
inline std::vector<uint8_t> SavedNow() {
  std::vector<uint8_t> out;
  EXPECT_TRUE(SaveToMemory(g_tab->pdf.doc, 0, out));
  return out;
}

// Pixels that differ by more than `tolerance` in a channel between two renderings of a page at one pixel per point
// (`px`: BGRA rows from the top, `w` by `h`) outside the areas (l, b, r, t in points, grown by 3); -1 when their
// sizes differ.
template <class Rendering>
int Differ(const Rendering& a, const Rendering& b, const std::vector<std::array<float, 4>>& areas, int tolerance = 40) {
  if (a.px.size() != b.px.size() || a.w != b.w || a.h != b.h) return -1;
  int n = 0, stride = (int)(a.px.size() / std::max(1, a.h));
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      bool skip = false;
      for (const auto& r : areas)
        skip = skip || (x >= r[0] - 3 && x <= r[2] + 3 && a.h - y >= r[1] - 3 && a.h - y <= r[3] + 3);
      if (skip) continue;
      for (int c = 0; c < 3; ++c)
        if (std::abs(a.px[y * stride + x * 4 + c] - b.px[y * stride + x * 4 + c]) > tolerance) {
          ++n;
          break;
        }
    }
  return n;
}

class EditToolTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::LoadEmbeddedFonts();
    ui::InitFonts();
  }
  void SetUp() override {
    ui::g_dpi = 96;
    g_quiet = true;
    g_loopRunning = false;
    TestMainWindow(1280, 900);
    App::showPane = false;
    App::showSide = false;
    App::fullscreen = false;
    App::continuous = true;
    App::cols = 1;
    App::drag = 0;
    App::liftSeq = 0;
    saved_ = App::textFont;
    App::fontSize = 14;
    App::textAlign = 0;
    App::colorIdx = 0;
    App::toast.clear();
  }
  void TearDown() override {
    EndTextEdit(false);
    App::drag = 0;
    ResetEditState();
    ClearCache(-1);
    g_tab->docUndo.clear();
    g_tab->pdf.Release();
    g_tab->dirty = false;
    App::textFont = saved_;
    App::fontSize = 14;
    App::textAlign = 0;
    App::colorIdx = 0;
    App::toast.clear();
  }
  // Typed words in the program's own Sarabun, whatever the user chose before.
  static void TypeInSarabun() {
    LOGFONTW f{};
    lstrcpyW(f.lfFaceName, L"Sarabun");
    f.lfWeight = 400;
    f.lfCharSet = DEFAULT_CHARSET;
    App::textFont = f;
  }
  // The document at one view pixel per point, page `page` in view.
  static void Show(int page = 0) {
    g_tab->zoomMode = 2;
    g_tab->zoom = 1.0;
    UpdatePages(false);
    Layout();
    GoPage(page);
    Layout();
  }
  static void Open(const std::wstring& path, int page = 0) {
    ASSERT_TRUE(LoadFile(path, false, L"")) << Utf8(path);
    App::toast.clear();
    Show(page);
  }
  // The document written to a file and opened again from it, as the user would the next day.
  static void Reopen(const std::vector<uint8_t>& bytes, int page = 0) {
    const std::wstring path = TempDir() + L"\\next-day.pdf";
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    Open(path, page);
  }
  // The blocks the program drew on the page, as the Edit tool offers them.
  static std::vector<ObjBox> Drawn(int page = 0) {
    std::vector<ObjBox> out;
    for (const ObjBox& b : PageObjects(page))
      if (b.type == kDrawnBox) out.push_back(b);
    return out;
  }
  static void Tap(POINT pt) {
    OnLDown(pt);
    OnLUp(pt);
  }
  static void Drag(POINT from, POINT to) {
    OnLDown(from);
    OnMove({(from.x + to.x) / 2, (from.y + to.y) / 2});
    OnMove(to);
    OnLUp(to);
  }
  LOGFONTW saved_{};
};
