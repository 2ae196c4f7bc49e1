// The Protect with password command: the dialog and its effect on the tab's save password.
#include "operations/protect.h"
#include <vector>
#include "core/app.h"
#include "core/save.h"
#include "operations/operations.h"
#include "ui/field_dialogs.h"
#include "ui/messages.h"
#include "ui/translations.h"

void ApplyProtect(const std::wstring& password, const std::wstring& confirm) {
  App* a = g_tab;
  if (!a) return;
  // Compared unit by unit, as typed: no trimming, no case folding.
  if (password != confirm) {
    Error(T(L"รหัสผ่านทั้งสองช่องไม่ตรงกัน"));
    return;
  }
  if (password.empty()) {
    if (a->savePassword.empty()) return;
    a->savePassword.clear();
    Toast(T(L"ยกเลิกการป้องกันด้วยรหัสผ่านแล้ว"));
    return;
  }
  if (!ProtectionCanBeDropped()) return;
  a->savePassword = Utf8(password);
  a->removeSecurity = false;
  SetDirty(true);
  Notify(T(L"ตั้งรหัสผ่านแล้ว ไฟล์จะถูกเข้ารหัสเมื่อกดบันทึก\n\nโปรดจำรหัสผ่านให้ดี หากลืมจะเปิดไฟล์นี้ไม่ได้อีก"));
}

void ProtectDoc() {
  if (!g_tab) return;
  std::wstring password = g_testPw, confirm = g_testPw;
  std::vector<DlgField> fields = {
      {4, T(L"ทุกคนที่เปิดไฟล์นี้ต้องใส่รหัสผ่าน (เข้ารหัส AES)")},
      {5, T(L"รหัสผ่าน"), &password},
      {5, T(L"ยืนยันรหัสผ่าน"), &confirm},
      {4, T(L"เว้นว่างทั้งสองช่องเพื่อยกเลิกการป้องกันด้วยรหัสผ่าน")},
  };
  if (!FieldsDialog(T(L"ตั้งรหัสผ่านป้องกันไฟล์"), fields, nullptr, 480)) return;
  ApplyProtect(password, confirm);
}
