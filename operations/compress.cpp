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

// The raw writer's result with the tab's protection (see WriteTabDoc), and in `saveSize` the size
// Save writes once the tab holds it. `why` names a protection that cannot be kept.
bool WriteResult(post::RawPdf& raw, std::vector<uint8_t>& out, uint64_t& saveSize, std::wstring& why) {
  App* a = g_tab;
  if (!WriteTabDoc(raw, out, why)) return false;
  FPDF_DOCUMENT result = FPDF_LoadMemDocument64(out.data(), out.size(), a->openPassword.c_str());
  if (!result) return false;
  std::vector<uint8_t> saved;
  bool ok = SaveBytes(result, a->removeSecurity, a->savePassword, a->openPassword, saved, 0, a->objectStreams) ==
            SaveResult::Ok;
  FPDF_CloseDocument(result);
  saveSize = saved.size();
  return ok;
}

}  // namespace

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
  if (!oldSize && SaveBytes(a->pdf.doc, a->removeSecurity, a->savePassword, a->openPassword, saved, 0,
                            a->objectStreams) == SaveResult::Ok)
    oldSize = saved.size();
  post::RawPdf raw;
  std::wstring why;  // a protection the result could not keep
  if (!oldSize || !ReadTabDoc(raw, saved, why)) {
    Error(why.empty() ? T(L"ไฟล์นี้มีโครงสร้างที่โปรแกรมยังเขียนใหม่ไม่ได้ จึงไม่ได้เปลี่ยนแปลงเอกสาร") : why);
    return;
  }
  int images = CompressImages(raw, saved, DPI[level], QUAL[level]);
  std::vector<uint8_t>().swap(saved);
  std::vector<uint8_t> out;
  uint64_t newSize = 0;
  if (!WriteResult(raw, out, newSize, why)) {
    Error(why.empty() ? T(L"ลดขนาดไฟล์ไม่สำเร็จ เอกสารไม่ได้ถูกเปลี่ยนแปลง") : why);
    return;
  }
  g_compressFigures = {oldSize, newSize, images};
  // Only re-encoded images make the document smaller: measured against the file on disk, a rewrite alone
  // would count an earlier reduction that is not saved yet a second time.
  if (!images || !SmallEnough(oldSize, newSize)) {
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
