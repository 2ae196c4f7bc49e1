// The Reduce file size command.
#include "operations/compress.h"
#include <algorithm>
#include <cstdio>
#include <vector>
#include <fpdf_save.h>
#include "core/app.h"
#include "core/post.h"
#include "core/save.h"
#include "core/undo.h"
#include "core/wait_cursor.h"
#include "operations/compress_images.h"
#include "operations/operations.h"
#include "ui/field_dialogs.h"
#include "ui/messages.h"
#include "ui/translations.h"

bool (*g_compressReload)(std::vector<uint8_t>&& bytes) = ReloadDoc;
CompressFigures g_compressFigures;

namespace {

// The raw writer's result, checked to open with the document's page count; `saveSize` is what Save
// writes once the tab holds it, with the protection the reload leaves it.
bool WriteResult(post::RawPdf& raw, std::vector<uint8_t>& out, uint64_t& saveSize) {
  App* a = g_tab;
  if (!raw.Write(out, nullptr)) return false;
  FPDF_DOCUMENT result = FPDF_LoadMemDocument64(out.data(), out.size(), nullptr);
  if (!result) return false;
  // ReloadDoc carries the open password over as the save password.
  std::string password = a->savePassword.empty() && !a->removeSecurity ? a->openPassword : a->savePassword;
  std::vector<uint8_t> saved;
  bool ok = FPDF_GetPageCount(result) == FPDF_GetPageCount(a->pdf.doc) &&
            BytesSaveWrites(result, a->removeSecurity, password, saved);
  FPDF_CloseDocument(result);
  saveSize = saved.size();
  return ok;
}

}  // namespace

bool BytesSaveWrites(FPDF_DOCUMENT doc, bool removeSecurity, const std::string& savePassword,
                     std::vector<uint8_t>& out) {
  bool plain = removeSecurity || !savePassword.empty();
  if (!SaveToMemory(doc, plain ? FPDF_REMOVE_SECURITY : 0, out)) return false;
  if (savePassword.empty()) return true;
  post::RawPdf raw;
  std::vector<uint8_t> enc;
  if (!raw.Load(out) || !raw.Write(enc, &savePassword)) return false;
  out.swap(enc);
  return true;
}

std::wstring SizeText(uint64_t bytes) {
  wchar_t buf[48];
  if (bytes >= 1048576) swprintf(buf, 48, L"%.2f MB", bytes / 1048576.0);
  else swprintf(buf, 48, L"%.0f KB", bytes / 1024.0);
  return buf;
}

bool SmallEnough(uint64_t oldSize, uint64_t newSize) { return newSize < oldSize - oldSize / 50; }

int ReducedPercent(uint64_t oldSize, uint64_t newSize) {
  return oldSize && newSize < oldSize ? (int)((oldSize - newSize) * 100 / oldSize) : 0;
}

void CompressDoc() {
  App* a = g_tab;
  if (!a || !a->pdf.doc) return;
  static int level = 1;
  static const int DPI[3] = {220, 150, 100};
  static const int QUAL[3] = {85, 75, 62};
  std::vector<DlgField> fields = {
      {4, T(L"ลดความละเอียดและบีบอัดรูปภาพใหม่ และตัดข้อมูลที่ไม่ได้ใช้ออก")},
      {4, T(L"ข้อความและกราฟิกเวกเตอร์ไม่ถูกแตะต้อง จึงยังคมชัดและค้นหาได้")},
      {3, T(L"คุณภาพรูปภาพ"), nullptr, &level,
       {T(L"สูง (220 dpi)"), T(L"ปานกลาง (150 dpi)"), T(L"ไฟล์เล็กที่สุด (100 dpi)")}},
  };
  if (!FieldsDialog(T(L"ลดขนาดไฟล์"), fields, T(L"ลดขนาด"), 480)) return;
  level = std::clamp(level, 0, 2);
  WaitCursor wait;
  CommitFormFocus();
  a->formFocus = false;
  g_compressFigures = {};

  // The size to beat is the file the user has; a document without a file has what Save writes now.
  uint64_t oldSize = a->fileSize;
  std::vector<uint8_t> saved;
  if (!oldSize && BytesSaveWrites(a->pdf.doc, a->removeSecurity, a->savePassword, saved)) oldSize = saved.size();
  post::RawPdf raw;
  if (!oldSize || !SaveToMemory(a->pdf.doc, FPDF_REMOVE_SECURITY, saved, a->pdf.bytes.size()) || !raw.Load(saved)) {
    Error(T(L"ไฟล์นี้มีโครงสร้างที่โปรแกรมยังเขียนใหม่ไม่ได้ จึงไม่ได้เปลี่ยนแปลงเอกสาร"));
    return;
  }
  int images = CompressImages(raw, saved, DPI[level], QUAL[level]);
  std::vector<uint8_t>().swap(saved);
  std::vector<uint8_t> out;
  uint64_t newSize = 0;
  if (!WriteResult(raw, out, newSize)) {
    Error(T(L"ลดขนาดไฟล์ไม่สำเร็จ เอกสารไม่ได้ถูกเปลี่ยนแปลง"));
    return;
  }
  g_compressFigures = {oldSize, newSize, images};
  if (!SmallEnough(oldSize, newSize)) {
    Notify(std::wstring(T(L"ไฟล์นี้ลดขนาดลงได้ไม่มาก จึงไม่ได้เปลี่ยนแปลงเอกสาร")) + L"\n\n" + SizeText(oldSize));
    return;
  }
  // The snapshot is of the unchanged document; it joins the undo stack only once the reload worked.
  DocSnap snap;
  if (!TakeDocSnap(snap) || !g_compressReload(std::move(out))) {
    Error(T(L"ลดขนาดไฟล์ไม่สำเร็จ เอกสารไม่ได้ถูกเปลี่ยนแปลง"));
    return;
  }
  KeepDocSnap(std::move(snap));
  wchar_t pct[32];
  swprintf(pct, 32, L"%d%%", ReducedPercent(oldSize, newSize));
  Notify(std::wstring(T(L"ลดขนาดไฟล์แล้ว")) + L"\n\n" + SizeText(oldSize) + T(L"  เหลือ  ") + SizeText(newSize) +
         L"  (" + T(L"เล็กลง ") + pct + L")\n" + T(L"รูปภาพที่บีบอัดใหม่: ") + std::to_wstring(images) +
         L"\n\n" + T(L"กดบันทึกเพื่อเขียนลงไฟล์ หรือกด Ctrl+Z เพื่อเลิกทำ"));
}
