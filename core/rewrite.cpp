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
// again into `out`; true when the result opens with the document's page count. `refused`: the step
// returned false.
bool Rewritten(const std::function<bool(post::RawPdf&)>& step, std::vector<uint8_t>& saved,
               std::vector<uint8_t>& out, bool& refused) {
  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  post::RawPdf raw;
  if (!SaveToMemory(doc, FPDF_REMOVE_SECURITY, saved, g_tab->pdf.bytes.size()) || !raw.Load(saved)) return false;
  if (!step) return false;
  if (!step(raw)) {
    refused = true;
    return false;
  }
  if (!raw.Write(out, nullptr)) return false;
  return PageCountOf(out, nullptr) == FPDF_GetPageCount(doc);
}

}  // namespace

bool RewriteDoc(const std::function<bool(post::RawPdf&)>& step, bool pushUndo, const wchar_t* refusal,
                const RewriteCheck& check) {
  BusyScope busy;
  WaitCursor wait;
  CommitFormFocus();
  std::vector<uint8_t> saved, out;
  bool refused = false;
  if (Rewritten(step, saved, out, refused)) {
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
  Error(refused && refusal ? refusal : T(L"ไฟล์นี้มีโครงสร้างที่โปรแกรมยังเขียนใหม่ไม่ได้ จึงไม่ได้เปลี่ยนแปลงเอกสาร"));
  return false;
}
