// Page operations on the current tab: rotate, delete, extract, insert and move pages.
#include "operations/page_ops.h"
#include <algorithm>
#include <fpdf_edit.h>
#include <fpdf_ppo.h>
#include "core/app.h"
#include "core/page_copy.h"
#include "core/save.h"
#include "core/undo.h"
#include "core/wait_cursor.h"
#include "operations/combine.h"
#include "operations/operations.h"
#include "operations/organize.h"
#include "shell/paths.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/progress_box.h"
#include "ui/system_dialogs.h"
#include "ui/translations.h"

namespace {
int PageCount() { return g_tab->pdf.doc ? FPDF_GetPageCount(g_tab->pdf.doc) : 0; }

// Brings back the document of the newest undo snapshot, which leaves the stack, with the changed flag
// as it was then.
void TakeBackToSnapshot(bool dirty) {
  App* a = g_tab;
  DocSnap snap = std::move(a->docUndo.back());
  a->docUndo.pop_back();
  const char* pw = snap.password.empty() ? nullptr : snap.password.c_str();
  bool loaded = a->pdf.Load(std::move(snap.bytes), pw, DestroyUndoObjects);
  if (loaded) a->openPassword = snap.password;
  DocChanged(true);
  if (loaded) RestoreNoteSteps(snap);
  SetDirty(dirty);
}
}  // namespace

const wchar_t* SupportedFilter() {
  return g_en ? L"Supported files (PDF, images, Office)\0*.pdf;*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff;*.doc;"
                L"*.docx;*.rtf;*.xls;*.xlsx;*.ppt;*.pptx\0All files\0*.*\0"
              : L"ไฟล์ที่รองรับ (PDF, รูปภาพ, Office)\0*.pdf;*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff;*.doc;"
                L"*.docx;*.rtf;*.xls;*.xlsx;*.ppt;*.pptx\0ทุกไฟล์\0*.*\0";
}

void PageRefresh() {
  DocChanged(true);  // pages closed, caches dropped, editing state reset, laid out keeping the place
  SetDirty(true);
}

void RotatePages(int first, int last) {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  PushDocUndo();
  for (int i = first; i <= last; ++i) {
    if (i < 0 || i >= (int)a->pdf.pages.size()) continue;
    FPDF_PAGE page = a->pdf.Page(i);
    if (!page) continue;
    FPDFPage_SetRotation(page, (FPDFPage_GetRotation(page) + 1) % 4);
    FPDFPage_GenerateContent(page);
  }
  PageRefresh();
}

void DeletePage(int page) {
  if (PageCount() < 2) {
    Error(T(L"เอกสารต้องมีอย่างน้อยหนึ่งหน้า"));
    return;
  }
  if (page < 0 || page >= PageCount()) return;
  std::wstring question =
      std::wstring(T(L"ต้องการลบหน้า ")) + std::to_wstring(page + 1) + T(L" ออกจากเอกสารหรือไม่?");
  if (!Ask(question)) return;
  if (RemovePages({page})) PageRefresh();
}

bool RemovePages(const std::vector<int>& pages) {
  App* a = g_tab;
  if (!a->pdf.doc || pages.empty()) return false;
  bool dirty = a->dirty;
  DocSnap snap;
  bool snapped = TakeDocSnap(snap);
  if (snapped) KeepDocSnap(std::move(snap));
  a->pdf.ClosePages();
  LabelTrail labels(a->pdf.doc);
  labels.Removed(pages);
  std::vector<int> order = pages;
  std::sort(order.rbegin(), order.rend());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  for (int p : order) FPDFPage_Delete(a->pdf.doc, p);
  // Bookmarks, links and named destinations that went only to the deleted pages go with them, and the
  // pages that stay keep their labels; when that cannot be written, the pages stay.
  if (!SettleNavigationTab(&labels) && snapped) {
    TakeBackToSnapshot(dirty);
    return false;
  }
  return true;
}

void ExtractPage(int page) {
  App* a = g_tab;
  if (!a->pdf.doc || !ProtectionCanBeDropped()) return;
  std::wstring name = Stem(a->title) + L"-page-" + std::to_wstring(page + 1) + L".pdf";
  const wchar_t* filter = g_en ? L"PDF files (*.pdf)\0*.pdf\0" : L"ไฟล์ PDF (*.pdf)\0*.pdf\0";
  std::wstring path = SaveDialog(name, filter, L"pdf");
  if (!path.empty() && MakeCurrent(a)) ExtractTo({page}, path);
}

bool ExtractTo(const std::vector<int>& pages, const std::wstring& path) {
  if (RefuseHeldFile(path)) return false;
  if (std::wstring why; !SavePagesAs(pages, path, nullptr, &why)) {
    Error(WriteFailureText(path, why, T(L"ดึงหน้าออกไม่สำเร็จ:\n")));
    return false;
  }
  Toast(std::wstring(T(L"บันทึกแล้ว: ")) + BaseName(path));
  return true;
}

void InsertFiles(int after) {
  App* a = g_tab;  // the document inserted into, whatever tab the dialog leaves current
  if (!a->pdf.doc) return;
  std::vector<std::wstring> files = OpenDialog(T(L"เลือกไฟล์ที่จะแทรก"), SupportedFilter(), true, nullptr);
  if (files.empty() || !MakeCurrent(a)) return;
  InsertFileList(after, std::move(files));
}

void InsertFileList(int after, std::vector<std::wstring> files) {
  App* a = g_tab;  // the run's document, whatever tab is current later
  if (!a->pdf.doc || files.empty()) return;
  WaitCursor wait;
  std::sort(files.begin(), files.end());
  bool dirty = a->dirty;
  DocSnap snap;
  bool snapped = TakeDocSnap(snap);
  if (snapped) KeepDocSnap(std::move(snap));
  a->pdf.ClosePages();
  int at = after + 1;
  std::wstring failed;
  bool unsettled = false;
  LabelTrail labels(a->pdf.doc);
  // A file a step, behind a box that counts the files and can stop the run; between files the window
  // answers. A cancelled insertion takes the document back to what it was. The run lasts until the document
  // is settled or back as it was, and until then it holds copies that no save may write.
  ui::ProgressBox box(g_quiet ? nullptr : App::hwnd, T(L"แทรกไฟล์ต่อจากหน้านี้"));
  a->copiesUnsettled = true;
  bool cancelled = false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!box.Step(ui::StepText(T(L"ไฟล์ที่ "), (int)i + 1, (int)files.size()))) {
      cancelled = true;
      break;
    }
    const std::wstring& path = files[i];
    int before = FPDF_GetPageCount(a->pdf.doc);
    if (std::wstring why; !AppendFile(a->pdf.doc, path, at, unsettled, &why, &labels))
      failed += FailureLine(BaseName(path), why);
    at += FPDF_GetPageCount(a->pdf.doc) - before;
  }
  box.Hide();
  // What follows acts on the current tab: the run ends on its own tab, which is made current again if
  // anything shown during the run left another tab current.
  if (!MakeCurrent(a)) return;
  if (cancelled && snapped) {
    a->copiesUnsettled = false;
    TakeBackToSnapshot(dirty);
    Toast(T(L"หยุดแทรกไฟล์แล้ว เอกสารยังเหมือนเดิม"));
    return;
  }
  // Copies that cannot be joined to the document are not kept: the document goes back to what it was,
  // after the rewrite has said why.
  bool settled = SettleCopiedTab(&labels, unsettled);
  a->copiesUnsettled = !settled && unsettled && !snapped;
  if (!settled && snapped) {
    TakeBackToSnapshot(dirty);
    return;
  }
  PageRefresh();
  if (!failed.empty()) Error(T(L"แทรกไฟล์เหล่านี้ไม่ได้:") + failed);
}

void MovePage(int page, int delta) {
  int n = PageCount();
  int target = page + delta;
  if (page < 0 || page >= n || target < 0 || target >= n) return;
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::swap(order[page], order[target]);
  Reorder(order);
  GoPage(target);
}

// The pages go into a document of their own; it carries no password even when the source
// document has one. The file is replaced only once every byte has been written.
bool SavePagesAs(const std::vector<int>& pages, const std::wstring& path, const PageSource* source,
                 std::wstring* why) {
  auto fail = [&](const std::wstring& reason) {
    if (why) *why = reason;
    return false;
  };
  FPDF_DOCUMENT doc = source ? nullptr : g_tab->pdf.doc;
  int n = source ? source->PageCount() : doc ? FPDF_GetPageCount(doc) : 0;
  bool inside = !pages.empty();
  for (int p : pages) inside = inside && p >= 0 && p < n;
  if (!inside) return fail(T(L"ไม่มีหน้าเหล่านี้ในเอกสาร"));
  PageSource own;
  if (!source) {
    if (!own.Ready(doc, g_tab->openPassword)) return fail(T(L"อ่านหน้าของเอกสารเพื่อคัดลอกไม่ได้"));
    own.objectStreams = g_tab->objectStreams;
    source = &own;
  }
  FPDF_DOCUMENT out = FPDF_CreateNewDocument();
  if (!out) return fail(T(L"คัดลอกหน้าลงในไฟล์ใหม่ไม่ได้"));
  std::vector<uint8_t> bytes;
  bool unsettled = false;
  LabelTrail labels;
  bool made = source->CopyTo(out, pages, 0, unsettled, &labels) && SaveToMemory(out, 0, bytes) &&
              SettleCopiedBytes(bytes, &labels, unsettled);
  FPDF_CloseDocument(out);
  if (!made) return fail(T(L"คัดลอกหน้าลงในไฟล์ใหม่ไม่ได้"));
  try {
    DropUnusedObjects(bytes, std::string(), (int)pages.size());
    // The new document declares the version of the one its pages came from.
    if (source->version) post::SetHeaderVersion(bytes, source->version);
    if (source->objectStreams) KeepObjectStreams(bytes, std::string(), (int)pages.size());
  } catch (const std::bad_alloc&) {
    return fail(NoMemoryText());
  }
  DWORD error = 0;
  return WriteFileBytes(path, bytes, &error) || fail(WriteErrorReason(error));
}
