// Added page objects: insertion, removal of a group, delete, highlight and copy of selected text.
#include "editing/objects.h"
#include <algorithm>
#include <cstdlib>
#include <vector>
#include <fpdf_edit.h>
#include <fpdf_text.h>
#include "core/app.h"
#include "core/page_text.h"
#include "core/undo.h"
#include "editing/content_boxes.h"
#include "editing/editing.h"
#include "editing/forms.h"
#include "editing/removal.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/translations.h"

// Adds objects to pages in groups, removes them again, and turns a text selection into highlight
// rectangles or clipboard text. The tab's list of added objects mirrors what was inserted, and an
// undo record is pushed before a group is inserted or removed. Objects sharing a group number are
// undone and deleted together. Text reaches the clipboard through a replaceable function pointer.
HANDLE(WINAPI* g_setClipboardData)(UINT format, HANDLE data) = SetClipboardData;

int NewUndoStep() {
  App* a = g_tab;
  // A nonzero curSeq gives several operations one step number; otherwise the counter advances.
  return a->curSeq ? a->curSeq : ++a->undoSeq;
}

void ForgetLiftBox(FPDF_PAGEOBJECT obj) { g_liftBox.erase(obj); }

void AddObj(int page, FPDF_PAGEOBJECT obj, int group) {
  App* a = g_tab;
  // Recorded before the page changes (PushObjectStep).
  if (a->objUndo.empty() || a->objUndo.back().kind != 0 || a->objUndo.back().group != group) {
    UndoOp op;
    op.kind = 0;
    op.seq = NewUndoStep();
    op.group = group;
    op.page = page;
    PushObjectStep(std::move(op));
  }
  FPDF_PAGE p = a->pdf.doc ? a->pdf.Page(page) : nullptr;
  if (p) FPDFPage_InsertObject(p, obj);
  Added rec;
  rec.page = page;
  rec.obj = obj;
  rec.group = group;
  a->added.push_back(rec);
}

void RemoveGroup(int group, int page) {
  App* a = g_tab;
  UndoOp op;
  op.kind = 2;
  op.seq = NewUndoStep();
  op.group = group;
  op.page = page;
  // The entries are copied into the record before the list loses them, and an empty match leaves
  // no undo step.
  for (const Added& r : a->added)
    if (r.group == group && r.page == page) op.added.push_back(r);
  if (op.added.empty()) return;
  PushObjectStep(std::move(op));  // before the page changes
  // The index stays put after an erase, because the next entry has moved into its place.
  for (size_t i = 0; i < a->added.size();) {
    const Added& r = a->added[i];
    if (r.group != group || r.page != page) {
      ++i;
      continue;
    }
    // PDFium hands a removed object to the caller rather than destroying it, so the handle in the
    // undo record stays usable.
    if (FPDF_PAGE p = a->pdf.Page(r.page)) FPDFPage_RemoveObject(p, r.obj);
    a->added.erase(a->added.begin() + i);
  }
}

void DeleteSelected() {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  // A selected content box takes precedence over a selected added object.
  if (App::tool == Tool::Edit && a->boxSel) {
    // The box's objects leave the page: nothing of them stays in the file to be extracted.
    a->boxSel = false;
    int page = a->boxPage;
    if (RemoveExisting(page, a->selBox.objs)) PageChanged(page);
    return;
  }
  if (a->selAdded >= 0 && a->selAdded < (int)a->added.size()) {
    // Group and page are read out first, since removal changes the list the index points into.
    int group = a->added[a->selAdded].group, page = a->added[a->selAdded].page;
    a->selAdded = -1;
    // Adopted groups are removed through RemoveExisting, like content that was already on the
    // page.
    if (AdoptedGroup(group)) {
      RemoveExisting(page, GroupObjects(group, page));
      return;
    }
    RemoveGroup(group, page);
    PageChanged(page);
  }
}

void FinishHighlight() {
  App* a = g_tab;
  if (a->selPage < 0 || a->selStart < 0 || a->selEnd < 0) return;
  int page = a->selPage;
  FPDF_TEXTPAGE text = a->pdf.Text(page);
  // Both ends are included and the drag may run backwards: start 7 and end 3 give start 3 and
  // count 5.
  int start = std::min(a->selStart, a->selEnd), count = std::abs(a->selEnd - a->selStart) + 1;
  int n = text ? FPDFText_CountRects(text, start, count) : 0;
  // One group for all the rectangles, so a highlight over several lines is handled as a unit.
  int group = a->nextGroup++;
  for (int i = 0; i < n; ++i) {
    double l, t, r, b;
    if (!FPDFText_GetRect(text, i, &l, &t, &r, &b)) continue;
    FPDF_PAGEOBJECT rect = FPDFPageObj_CreateNewRect((float)l, (float)b, (float)(r - l), (float)(t - b));
    if (!rect) continue;
    FPDFPageObj_SetFillColor(rect, 255, 235, 60, 255);
    // Multiply darkens rather than covers, so dark text remains readable beneath the yellow.
    FPDFPageObj_SetBlendMode(rect, "Multiply");
    FPDFPath_SetDrawMode(rect, FPDF_FILLMODE_WINDING, false);
    AddObj(page, rect, group);
  }
  a->selPage = a->selStart = a->selEnd = -1;
  if (n >= 1) PageChanged(page);
  Layout();
}

bool PutClipboardText(const std::wstring& text) {
  // One extra unit for the terminating zero that CF_UNICODETEXT requires.
  size_t units = text.size() + 1;
  // The block is made before the clipboard is emptied, so that a failure there leaves the clipboard as it was.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, units * sizeof(wchar_t));
  void* p = mem ? GlobalLock(mem) : nullptr;
  if (!p) {
    if (mem) GlobalFree(mem);
    Error(T(L"คัดลอกข้อความไม่สำเร็จ"));
    return false;
  }
  memcpy(p, text.c_str(), units * sizeof(wchar_t));
  GlobalUnlock(mem);
  if (!OpenClipboard(App::hwnd)) {
    GlobalFree(mem);
    return false;
  }
  EmptyClipboard();
  // On success the system owns the block and it must not be freed here; on failure it is still
  // ours, hence the GlobalFree below.
  bool copied = g_setClipboardData(CF_UNICODETEXT, mem) != nullptr;
  CloseClipboard();
  if (!copied) {
    GlobalFree(mem);
    Error(T(L"คัดลอกข้อความไม่สำเร็จ"));
    return false;
  }
  return true;
}

void CopySelection() {
  App* a = g_tab;
  // While a field has the focus, its selection is the one to copy.
  if (CopyFieldText(false)) return;
  if (a->selPage < 0 || a->selStart < 0 || a->selEnd < 0) return;
  FPDF_TEXTPAGE text = a->pdf.Text(a->selPage);
  if (!text) return;
  int start = std::min(a->selStart, a->selEnd), count = std::abs(a->selEnd - a->selStart) + 1;
  std::wstring picked = PageText(text, start, count);
  // An empty result leaves the clipboard untouched.
  if (picked.empty() || !PutClipboardText(picked)) return;
  Toast(T(L"คัดลอกข้อความแล้ว"));
  Repaint();
}
