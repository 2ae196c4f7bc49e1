// The rewrite road: changes that PDFium cannot make in place go through the raw PDF layer.
#include "core/app.h"
#include "core/busy.h"
#include "core/save.h"
#include "core/undo.h"
#include "core/wait_cursor.h"
#include "ui/messages.h"
#include "ui/translations.h"

bool (*g_rewriteReload)(std::vector<uint8_t>&& bytes) = ReloadDoc;

namespace {

// The document saved without its security into `saved`, parsed, changed by the step and written
// again into `out`; true when the result opens with the document's page count.
bool Rewritten(const std::function<bool(post::RawPdf&)>& step, std::vector<uint8_t>& saved,
               std::vector<uint8_t>& out) {
  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  post::RawPdf raw;
  if (!SaveToMemory(doc, FPDF_REMOVE_SECURITY, saved, g_tab->pdf.bytes.size()) || !raw.Load(saved)) return false;
  if (!step || !step(raw) || !raw.Write(out, nullptr)) return false;
  return PageCountOf(out, nullptr) == FPDF_GetPageCount(doc);
}

}  // namespace

bool RewriteDoc(const std::function<bool(post::RawPdf&)>& step, bool pushUndo, const RewriteCheck& check) {
  BusyScope busy;
  WaitCursor wait;
  CommitFormFocus();
  std::vector<uint8_t> saved, out;
  if (Rewritten(step, saved, out)) {
    if (check && !check(saved, out)) return false;  // the check has said why
    std::vector<uint8_t>().swap(saved);
    // The snapshot is of the unchanged document; it joins the stack only once the reload worked.
    DocSnap snap;
    bool snapped = pushUndo && TakeDocSnap(snap);
    if (g_rewriteReload(std::move(out))) {
      if (snapped) KeepDocSnap(std::move(snap));
      return true;
    }
  }
  Error(T(L"ไฟล์นี้มีโครงสร้างที่โปรแกรมยังเขียนใหม่ไม่ได้ จึงไม่ได้เปลี่ยนแปลงเอกสาร"));
  return false;
}
