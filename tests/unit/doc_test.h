// A test fixture for commands on the current tab's document: quiet mode, and the document, its edit
// state and its undo steps dropped after each test.
#pragma once
#include <gtest/gtest.h>
#include "core/app.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "tests/unit/test_support.h"

class DocTest : public testing::Test {
 protected:
  void SetUp() override {
    g_quiet = true;
    App::toast.clear();
  }
  void TearDown() override {
    ResetEditState();
    g_tab->docUndo.clear();
    g_tab->pdf.Release();
    g_tab->pdf.bytes.clear();
  }
  // Opens a generated fixture; the toast of opening is cleared.
  static void Open(const wchar_t* fixture) {
    ASSERT_TRUE(LoadFile(FixturePath(fixture), false, L"")) << fixture;
    App::toast.clear();
  }
};
