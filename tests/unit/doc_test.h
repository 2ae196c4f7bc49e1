// A test fixture for commands on the current tab's document: quiet mode, and the document, its edit
// state, its undo steps and the preset password dropped after each test.
#pragma once
#include <gtest/gtest.h>
#include "core/app.h"
#include "core/undo.h"
#include "tests/unit/test_support.h"
#include "ui/messages.h"

class DocTest : public testing::Test {
 protected:
  void SetUp() override {
    g_quiet = true;
    App::toast.clear();
  }
  void TearDown() override {
    g_testPw.clear();
    ResetEditState();
    g_tab->docUndo.clear();
    g_tab->pdf.Release();
    g_tab->pdf.bytes.clear();
  }
  // Opens a generated fixture, answering a password prompt with `pw`; the toast of opening is cleared.
  static void Open(const wchar_t* fixture, const wchar_t* pw = L"") {
    g_testPw = pw;
    ASSERT_TRUE(LoadFile(FixturePath(fixture), false, L"")) << fixture;
    App::toast.clear();
  }
};

// A timer callback that answers the themed question box No, keeping its text in g_asked; arm it with
// SetTimer(nullptr, 0, 100, AnswerNo) before the command that asks.
inline std::wstring g_asked;
inline void CALLBACK AnswerNo(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = FindWindowW(L"VarnelMsg", nullptr);
  if (!box) return;
  if (auto* s = reinterpret_cast<ui::MsgState*>(GetWindowLongPtrW(box, GWLP_USERDATA))) g_asked = s->text;
  KillTimer(nullptr, id);
  PostMessageW(box, WM_KEYDOWN, 'N', 0);
}
