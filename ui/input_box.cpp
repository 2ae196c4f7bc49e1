/*
 * Asks for one text in a modal dialog: the controls are made first, RunModal waits for the answer,
 * and the field is read before the dialog, its parent, is destroyed. The caller's value changes
 * only on result 1.
 */
#include "ui/input_box.h"
#include "ui/modal.h"
#include "ui/translations.h"
#include <vector>

namespace ui {
bool InputBox(HWND owner, const wchar_t* title, const wchar_t* prompt, std::wstring& value, bool multiLine,
              bool password) {
  ModalState st;
  int h = multiLine ? 230 : 130;
  HWND dlg = CreateModal(owner, title, 420, h, &st);
  if (!dlg) return false;
  Child(dlg, L"STATIC", prompt, 0, 14, 12, 392, 20, -1);
  DWORD style = multiLine ? WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL
                          : WS_TABSTOP | ES_AUTOHSCROLL | (password ? ES_PASSWORD : 0);
  st.edit = Child(dlg, L"EDIT", value.c_str(), style, 14, 36, 392, multiLine ? 140 : 24, 101);
  Child(dlg, L"BUTTON", T(L"ตกลง"), WS_TABSTOP | BS_DEFPUSHBUTTON, 226, h - 40, 86, 28, 1);
  Child(dlg, L"BUTTON", T(L"ยกเลิก"), WS_TABSTOP | BS_PUSHBUTTON, 320, h - 40, 86, 28, 2);
  SetFocus(st.edit);
  SendMessageW(st.edit, EM_SETSEL, 0, -1);
  int result = RunModal(owner, dlg, &st);
  if (result == 1) {
    int n = GetWindowTextLengthW(st.edit);
    // One element more than the length, for the closing null: 5 characters need 6, and an empty
    // field still gets a buffer of 1.
    std::vector<wchar_t> buf(n + 1, 0);
    GetWindowTextW(st.edit, buf.data(), n + 1);
    value.assign(buf.data());
  }
  DestroyWindow(dlg);
  return result == 1;
}
}  // namespace ui
