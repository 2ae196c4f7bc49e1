// The rewrite road: changes that PDFium cannot make in place go through the raw PDF layer, and the
// result keeps the protection of the tab's file.
#include <new>
#include <fpdf_save.h>
#include "core/app.h"
#include "core/busy.h"
#include "core/save.h"
#include "core/undo.h"
#include "core/wait_cursor.h"
#include "ui/messages.h"
#include "ui/translations.h"

bool (*g_rewriteReload)(std::vector<uint8_t>&& bytes) = ReloadDoc;

namespace {

// Why the protection of the tab's file cannot be kept, naming its method when it is known.
std::wstring CannotKeep(const std::string& method) {
  if (method.empty()) return T(L"โปรแกรมคงการป้องกันของไฟล์นี้ไว้ไม่ได้เมื่อเขียนไฟล์ใหม่ จึงไม่ได้เปลี่ยนแปลงเอกสาร");
  return T(L"โปรแกรมคงการป้องกันของไฟล์นี้ (") + std::wstring(method.begin(), method.end()) +
         T(L") ไว้ไม่ได้เมื่อเขียนไฟล์ใหม่ จึงไม่ได้เปลี่ยนแปลงเอกสาร");
}

// Whether the bytes open with the tab's password with the tab's page count and security revision.
bool OpensAsTab(const std::vector<uint8_t>& bytes) {
  App* a = g_tab;
  if (bytes.size() > 0x7FFFFFFF) return false;
  FPDF_DOCUMENT d = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), a->openPassword.c_str());
  if (!d) return false;
  bool same = FPDF_GetPageCount(d) == FPDF_GetPageCount(a->pdf.doc) &&
              FPDF_GetSecurityHandlerRevision(d) == FPDF_GetSecurityHandlerRevision(a->pdf.doc);
  FPDF_CloseDocument(d);
  return same;
}

// Writes the document as the tab's document (see WriteTabDoc). `asSaved`, when given, is the tab's
// document saved with flags 0, which keep its encryption: the protection is read from it.
bool WriteForTab(post::RawPdf& raw, std::vector<uint8_t>& out, std::wstring& why,
                 const std::vector<uint8_t>* asSaved) {
  App* a = g_tab;
  if (FPDF_GetSecurityHandlerRevision(a->pdf.doc) < 0) return raw.Write(out, nullptr) && OpensAsTab(out);
  std::vector<uint8_t> own;
  if (!asSaved) {
    if (!SaveToMemory(a->pdf.doc, 0, own, a->pdf.bytes.size())) return false;
    asSaved = &own;
  }
  // The file key comes from the password the tab was opened with, so the passwords, permissions and
  // method of the file stay as they were.
  post::Protection protection;
  if (!post::ReadProtection(*asSaved, protection) || !UnlockAsOpened(protection, a->openPassword)) {
    why = CannotKeep(protection.method);
    return false;
  }
  std::vector<uint8_t>().swap(own);
  return raw.Write(out, protection) && OpensAsTab(out);
}

// The rewrite message where memory ran out.
std::wstring RewriteNoMemoryText() {
  return std::wstring(T(L"ไฟล์นี้มีโครงสร้างที่โปรแกรมยังเขียนใหม่ไม่ได้ จึงไม่ได้เปลี่ยนแปลงเอกสาร")) + L"\n(" +
         NoMemoryText() + L")";
}

// The document saved without its security into `saved`, parsed into `raw` (ReadTabDoc), changed by the
// step and written again, unencrypted, into `out`; true when the result opens with the document's page
// count. `refused`: the step returned false.
bool Rewritten(const std::function<bool(post::RawPdf&)>& step, post::RawPdf& raw, std::vector<uint8_t>& saved,
               std::vector<uint8_t>& out, bool& refused, std::wstring& why) {
  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  if (!ReadTabDoc(raw, saved, why)) return false;
  if (!step) return false;
  if (!step(raw)) {
    refused = true;
    return false;
  }
  if (!raw.Write(out, nullptr)) return false;
  return PageCountOf(out, nullptr) == FPDF_GetPageCount(doc);
}

}  // namespace

bool ReadTabDoc(post::RawPdf& raw, std::vector<uint8_t>& saved, std::wstring& why) {
  App* a = g_tab;
  SaveResult made = SaveImage(a->pdf.doc, FPDF_REMOVE_SECURITY, saved, a->pdf.bytes.size());
  if (made == SaveResult::NoMemory) why = RewriteNoMemoryText();
  if (made != SaveResult::Ok || !raw.Load(saved)) return false;
  // What a crypt filter of its own kept apart from the file's encryption is read with that filter.
  post::Protection protection;
  if (MayHoldStoredStreams(a->pdf.doc, a->openPassword, saved, protection) &&
      !post::DecryptStoredStreams(raw, protection)) {
    why = CannotKeep(protection.method);
    return false;
  }
  return true;
}

bool WriteTabDoc(post::RawPdf& raw, std::vector<uint8_t>& out, std::wstring& why) {
  return WriteForTab(raw, out, why, nullptr);
}

bool RewriteDoc(const std::function<bool(post::RawPdf&)>& step, bool pushUndo, const wchar_t* const& refusal,
                const RewriteCheck& check) {
  BusyScope busy;
  WaitCursor wait;
  CommitFormFocus();
  std::vector<uint8_t> saved, out;
  post::RawPdf raw;
  bool refused = false;
  std::wstring why;
  // Each whole copy of the document is made under this guard: where memory runs out, the document stays.
  bool ready = false;
  DocSnap snap;
  bool snapped = false;
  try {
    if (Rewritten(step, raw, saved, out, refused, why)) {
      if (check && !check(saved, out)) return false;  // the check has said why
      std::vector<uint8_t>().swap(saved);
      // The snapshot is of the unchanged document; it joins the stack only once the reload worked.
      SaveResult snapMade = SaveResult::Ok;
      snapped = pushUndo && TakeDocSnap(snap, &snapMade);
      if (snapMade == SaveResult::NoMemory) why = RewriteNoMemoryText();  // no change without its undo step
      bool encrypted = FPDF_GetSecurityHandlerRevision(g_tab->pdf.doc) >= 0;
      ready = snapMade != SaveResult::NoMemory &&
              (!encrypted || WriteForTab(raw, out, why, snapped ? &snap.bytes : nullptr));
      raw = post::RawPdf();
    }
  } catch (const std::bad_alloc&) {
    why = RewriteNoMemoryText();
    ready = false;
  }
  if (ready && g_rewriteReload(std::move(out))) {
    if (snapped) KeepDocSnap(std::move(snap));
    return true;
  }
  if (why.empty())
    why = refused && refusal ? refusal : T(L"ไฟล์นี้มีโครงสร้างที่โปรแกรมยังเขียนใหม่ไม่ได้ จึงไม่ได้เปลี่ยนแปลงเอกสาร");
  Error(why);
  return false;
}
