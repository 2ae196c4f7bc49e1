// Opening a PDF that needs a password.
#include "operations/password_prompt.h"
#include <fpdfview.h>
#include "core/app.h"
#include "ui/input_box.h"
#include "ui/translations.h"

// Tries the file without a password first, then loops: a failure other than a wrong password ends
// it, and otherwise each typed password is tried until one opens or the box is cancelled.
Opening OpenAskingPassword(const std::wstring& name, const std::function<bool(const char* password)>& open,
                           std::string& password) {
  password.clear();
  if (open(nullptr)) return Opening::Opened;
  bool tried = false;
  for (;;) {
    // `open` must leave PDFium's last error from its own load.
    if (FPDF_GetLastError() != FPDF_ERR_PASSWORD) return Opening::Damaged;
    std::wstring typed;
    std::wstring title = std::wstring(T(L"ต้องใช้รหัสผ่าน")) + L" - " + name;
    if (g_quiet || !ui::InputBox(App::hwnd, title.c_str(), T(L"ใส่รหัสผ่านเพื่อเปิดเอกสารนี้"), typed, false, true))
      return tried ? Opening::WrongPassword : Opening::NeedsPassword;
    tried = true;
    password = Utf8(typed);
    if (open(password.c_str())) return Opening::Opened;
  }
}
