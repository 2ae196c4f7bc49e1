// Undo of the current tab: object operations first, then whole-document snapshots.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/app_types.h"

// Limits of App::docUndo; the newest snapshot is always kept.
constexpr size_t kMaxDocSnaps = 30;
constexpr uint64_t kMaxDocSnapBytes = 419430400;  // 400 MiB

// Snapshot of the current tab's document; nothing without a document or when it cannot be saved.
void PushDocUndo();
// The Undo command. Undoing a snapshot keeps the form values typed since its step, and asks before
// losing one that has no field to go into in the snapshot.
void Undo();
// Called before form input acts: the newest snapshot learns the form values right after its step.
void NoteFormInput();

// The two halves of PushDocUndo: take a snapshot of the document as it is now (false when
// there is none or PDFium cannot save it), and append one to the stack within the limits. Keeping
// a snapshot drops the object steps made before it (DestroyUndoObjects): undoing the snapshot
// brings their state back, so Undo keeps to the order of the steps. Steps that added notes hold no
// page object: the snapshot keeps them, and they come back with it. When page-object steps were
// made since the snapshot before, the snapshot takes along their anchor (PushObjectStep), which goes
// onto the stack first, also after a reload in between: its undo takes those steps back before the
// older snapshot is reached.
// `made`, when given, receives why the snapshot could not be taken (SaveImage).
enum class SaveResult;
bool TakeDocSnap(DocSnap& snap, SaveResult* made = nullptr);
void KeepDocSnap(DocSnap&& snap);
// Once the snapshot's bytes are the tab's document again (its editing state reset): the note steps
// it kept become the object undo stack.
void RestoreNoteSteps(DocSnap& snap);

// Records an operation of an object step on the current tab. Page-object operations (added,
// transformed, deleted) are recorded before they change a page: the first one since the newest
// snapshot was kept or undone takes the anchor, a snapshot of the document as it is then (only
// while there is a snapshot to undo past the step). A "note added" step is recorded once its note
// is made and takes none: its snapshot keeps it.
void PushObjectStep(UndoOp&& op);

// Destroys the page objects held by the "deleted" operations of the current tab's object undo
// stack (they are in no page) and empties the stack, dropping the anchor; the objects in pages
// stay as they are. Runs while their document is still open.
void DestroyUndoObjects();
