// Undo of the current tab: object operations first, then whole-document snapshots.
#pragma once

// Snapshot of the current tab's document; nothing without a document or when it cannot be saved.
void PushDocUndo();
// The Undo command.
void Undo();
