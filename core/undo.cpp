// Undo: object operations of page editing and whole-document snapshots.
#include "core/undo.h"
#include <algorithm>
#include <set>
#include <fpdf_edit.h>
#include "core/app.h"
#include "core/form_values.h"
#include "core/save.h"
#include "core/wait_cursor.h"
#include "editing/content_boxes.h"
#include "editing/notes.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/translations.h"

namespace {

// Kind 0 is "added", 1 "transformed", 3 "note added", 5 "adopted"; every other kind ("deleted") owns its
// records' objects.
bool IsDeleted(const UndoOp& op) { return op.kind != 0 && op.kind != 1 && op.kind != 3 && op.kind != 5; }

void DropAnchor(App* a) {
  a->anchor.reset();
  a->anchorAt = 0;
}

// Reverses the newest object step: every operation with the seq of the last one.
void UndoObjects(App* a) {
  int seq = a->objUndo.back().seq;
  std::set<int> touched;
  while (!a->objUndo.empty() && a->objUndo.back().seq == seq) {
    UndoOp op = std::move(a->objUndo.back());
    a->objUndo.pop_back();
    if (op.kind == 0) {
      for (size_t i = a->added.size(); i-- > 0;) {
        const Added& r = a->added[i];
        if (r.group != op.group) continue;
        if (FPDFPage_RemoveObject(a->pdf.Page(r.page), r.obj)) {
          g_liftBox.erase(r.obj);
          FPDFPageObj_Destroy(r.obj);
        }
        touched.insert(r.page);
        a->added.erase(a->added.begin() + i);
      }
      touched.insert(op.page);
    } else if (op.kind == 1 && op.before.size() == op.added.size() && !op.added.empty()) {
      // Matrices and text fields go back exactly as they were.
      for (size_t k = 0; k < op.added.size(); ++k)
        for (Added& r : a->added) {
          if (r.obj != op.added[k].obj) continue;
          FPDFPageObj_SetMatrix(r.obj, &op.before[k]);
          // PDFium leaves an image set back to the matrix it was read with unchanged to be written: the
          // identity marks it, so that the page's content is written with it back in its place.
          FPDFPageObj_Transform(r.obj, 1, 0, 0, 1, 0, 0);
          r.fontSize = op.added[k].fontSize;
          r.width = op.added[k].width;
          r.dx = op.added[k].dx;
          r.dy = op.added[k].dy;
          r.lineSpacing = op.added[k].lineSpacing;
        }
      touched.insert(op.page);
    } else if (op.kind == 1) {
      for (const Added& r : a->added)
        if (r.group == op.group && r.page == op.page)
          FPDFPageObj_Transform(r.obj, op.m[0], op.m[1], op.m[2], op.m[3], op.m[4], op.m[5]);
      touched.insert(op.page);
    } else if (op.kind == 3) {
      if (RemoveAddedNote(op)) touched.insert(op.page);
    } else if (op.kind == 5) {
      // The objects stay where they stand; they are page content again.
      for (size_t i = a->added.size(); i-- > 0;)
        if (a->added[i].group == op.group && a->added[i].page == op.page) a->added.erase(a->added.begin() + i);
      touched.insert(op.page);
    } else {
      for (const Added& r : op.added) {
        // PDFium destroys an object it cannot insert (its page did not load): that record is gone.
        if (!FPDFPage_InsertObject(a->pdf.Page(r.page), r.obj)) {
          g_liftBox.erase(r.obj);
          continue;
        }
        a->added.push_back(r);
        touched.insert(r.page);
      }
    }
    // The existing objects the operation covered show again.
    for (FPDF_PAGEOBJECT h : op.hidden) a->hidden.erase(h);
  }
  // Once the step that took the anchor is undone, the anchor goes: a note made next stays a step of its own,
  // and the next page-object step takes a new one.
  if (a->objUndo.size() <= a->anchorAt) DropAnchor(a);
  a->selAdded = -1;
  a->boxSel = false;
  for (int page : touched) PageChanged(page);
  Layout();
}

// The form values typed since the snapshot's step: those of the document now that differ from the values
// right after the step, so that what the step itself did to a field is undone with it.
std::vector<FormFieldValue> TypedAfterStep(App* a, const DocSnap& snap) {
  std::vector<FormFieldValue> typed;
  if (!snap.afterStep) return typed;
  for (FormFieldValue& now : ReadFormValues(a->pdf)) {
    const FormFieldValue* then = FindField(*snap.afterStep, now.name);
    if (!then || !SameValue(*then, now)) typed.push_back(std::move(now));
  }
  return typed;
}

// The question before an undo that would lose typed values: each field with what was typed into it.
std::wstring LossQuestion(const std::vector<FormFieldValue>& lost) {
  constexpr size_t kNamed = 10;
  std::wstring text = T(L"ช่องฟอร์มต่อไปนี้ไม่มีอยู่ หรือรับค่าที่พิมพ์ไว้ไม่ได้ ในเอกสารก่อนขั้นตอนที่จะเลิกทำ "
                        L"สิ่งที่พิมพ์ไว้ในช่องเหล่านี้จะหายไป:");
  for (size_t i = 0; i < lost.size() && i < kNamed; ++i) {
    const FormFieldValue& f = lost[i];
    std::wstring shown = f.value;
    if (f.type == FPDF_FORMFIELD_LISTBOX) {
      shown.clear();
      for (const std::wstring& c : f.chosen) shown += (shown.empty() ? L"" : L", ") + c;
    }
    text += L"\n" + f.name + L": " + shown;
  }
  if (lost.size() > kNamed) text += L"\n…";
  return text + T(L"\n\nต้องการเลิกทำต่อหรือไม่?");
}

enum class Carry { Done, Kept, Failed };

// Fills the values typed since the snapshot's step into `now`, the tab's document, into the snapshot's
// document and writes the result into `out`; `restored` gets the snapshot's own values. Where a value has
// no field (or radio button) to take it, the user is asked first; No (Kept) leaves the snapshot as it was.
Carry CarryTyped(PdfDoc& now, DocSnap& snap, const std::vector<FormFieldValue>& typed, std::vector<uint8_t>& out,
                 std::vector<FormFieldValue>& restored) {
  PdfDoc d;
  const char* pw = snap.password.empty() ? nullptr : snap.password.c_str();
  if (!d.Load(std::move(snap.bytes), pw)) return Carry::Failed;
  restored = ReadFormValues(d);
  std::vector<FormFieldValue> lost = FillFormValues(d, typed, &now);
  bool go = lost.empty() || Ask(LossQuestion(lost));
  bool saved = go && SaveToMemory(d.doc, 0, out, d.bytes.size());
  d.Release();
  if (!go) {
    snap.bytes = std::move(d.bytes);
    return Carry::Kept;
  }
  return saved ? Carry::Done : Carry::Failed;
}

// Reloads the newest snapshot, keeping the form values typed since its step (CarryTyped).
void UndoSnapshot(App* a) {
  WaitCursor wait;
  std::vector<FormFieldValue> typed = TypedAfterStep(a, a->docUndo.back()), restored;
  std::vector<uint8_t> bytes;
  Carry carry = Carry::Done;
  if (typed.empty()) bytes = std::move(a->docUndo.back().bytes);
  else carry = CarryTyped(a->pdf, a->docUndo.back(), typed, bytes, restored);
  if (carry == Carry::Kept) return;
  DocSnap snap = std::move(a->docUndo.back());
  a->docUndo.pop_back();
  const char* pw = snap.password.empty() ? nullptr : snap.password.c_str();
  if (carry == Carry::Failed || !a->pdf.Load(std::move(bytes), pw, DestroyUndoObjects)) {
    Error(T(L"เลิกทำไม่สำเร็จ"));
    return;
  }
  // The snapshot's values are those right after the step before it, when nothing was typed in between.
  if (!typed.empty() && !a->docUndo.empty() && !a->docUndo.back().afterStep)
    a->docUndo.back().afterStep = std::move(restored);
  a->openPassword = snap.password;
  bool organize = a->organize;
  DocChanged(true);
  RestoreNoteSteps(snap);
  a->organize = organize;
  a->selPages = snap.selPages;
  int n = FPDF_GetPageCount(a->pdf.doc);
  a->curPage = std::max(0, std::min(snap.page, n - 1));
  SetDirty(true);
  if (!a->organize) GoPage(a->curPage);
  Layout();
  Repaint();
}

}  // namespace

void DestroyUndoObjects() {
  App* a = g_tab;
  for (const UndoOp& op : a->objUndo)
    if (IsDeleted(op))
      for (const Added& r : op.added) {
        g_liftBox.erase(r.obj);
        if (r.obj) FPDFPageObj_Destroy(r.obj);
      }
  a->objUndo.clear();
  DropAnchor(a);
}

bool TakeDocSnap(DocSnap& snap, SaveResult* made) {
  App* a = g_tab;
  const SaveResult saved = SaveImage(a->pdf.doc, 0, snap.bytes, a->pdf.bytes.size());
  if (made) *made = saved;
  if (saved != SaveResult::Ok) return false;
  snap.page = a->curPage;
  snap.selPages = a->selPages;
  snap.password = a->openPassword;
  // After page-object steps, the notes made before the newest of them go with the anchor's undo.
  size_t from = 0;
  if (a->anchor)
    for (size_t i = a->anchorAt; i < a->objUndo.size(); ++i)
      if (a->objUndo[i].kind != 3) from = i + 1;
  snap.noteSteps.clear();
  for (size_t i = from; i < a->objUndo.size(); ++i)
    if (a->objUndo[i].kind == 3) snap.noteSteps.push_back(a->objUndo[i]);
  snap.anchor = a->anchor;
  // Object steps that only finish the step of the snapshot before go back with it: no anchor of their own.
  if (a->anchor && !a->docUndo.empty() && a->docUndo.back().seq) {
    bool joined = true;
    for (size_t i = a->anchorAt; i < a->objUndo.size(); ++i) joined = joined && a->objUndo[i].seq == a->docUndo.back().seq;
    if (joined) snap.anchor.reset();
  }
  return true;
}

void RestoreNoteSteps(DocSnap& snap) { g_tab->objUndo = std::move(snap.noteSteps); }

void KeepDocSnap(DocSnap&& snap) {
  // The object steps made before are in the snapshot and come back with its undo: they are dropped, so
  // that Undo takes back the newest step first and nothing it took back returns. The note steps among
  // them are kept by the snapshot and return with it. When page-object steps came since the snapshot
  // before, their anchor goes onto the stack first: its undo takes them back before that snapshot's.
  DestroyUndoObjects();
  std::vector<DocSnap>& stack = g_tab->docUndo;
  if (snap.anchor && !snap.anchor->bytes.empty()) {
    DocSnap anchor = std::move(*snap.anchor);
    // Object edits change no form value. Measured from the values right after the step before, what was typed
    // before the anchor was taken is carried into it again, which changes nothing.
    if (!anchor.afterStep && !stack.empty()) anchor.afterStep = stack.back().afterStep;
    stack.push_back(std::move(anchor));
  }
  snap.anchor.reset();
  stack.push_back(std::move(snap));
  uint64_t total = 0;
  for (const DocSnap& s : stack) total += s.bytes.size();
  size_t drop = 0;
  while (stack.size() - drop > 1 && (stack.size() - drop > kMaxDocSnaps || total > kMaxDocSnapBytes))
    total -= stack[drop++].bytes.size();
  stack.erase(stack.begin(), stack.begin() + drop);
}

void PushObjectStep(UndoOp&& op) {
  App* a = g_tab;
  if (op.kind != 3 && !a->anchor && !a->docUndo.empty()) {
    auto anchor = std::make_shared<DocSnap>();
    if (TakeDocSnap(*anchor)) {
      a->anchor = std::move(anchor);
      a->anchorAt = a->objUndo.size();
    }
  }
  a->objUndo.push_back(std::move(op));
}

void PushDocUndo() {
  DocSnap snap;
  if (TakeDocSnap(snap)) KeepDocSnap(std::move(snap));
}

void NoteFormInput() {
  App* a = g_tab;
  if (a->docUndo.empty() || a->docUndo.back().afterStep || !a->pdf.form) return;
  a->docUndo.back().afterStep = ReadFormValues(a->pdf);
}

void Undo() {
  App* a = g_tab;
  // What is being typed counts as typed before the step back is chosen.
  CommitFormFocus();
  if (!a->objUndo.empty()) {
    int seq = a->objUndo.back().seq;
    UndoObjects(a);
    // The objects finished a step that began with a snapshot: the step goes back whole.
    if (a->objUndo.empty() && !a->docUndo.empty() && a->docUndo.back().seq == seq) UndoSnapshot(a);
  } else if (!a->docUndo.empty()) {
    UndoSnapshot(a);
  }
}
