// Taking existing page content off its page (delete, replace) and moving it in place, so that what the user
// removed leaves the file: only the operators that drew the objects leave the page's content (or are moved),
// every other operator stays as it was.
#pragma once
#include <string>
#include <vector>
#include <fpdfview.h>
#include "core/app_types.h"

// Whether the page's content can be changed so that `objs` leave it (remove) or stay where they are in a
// transformation of their own (otherwise) with the rest of the page drawn as now: the change is made on a copy of
// the document, which is rendered beside the page outside the boxes of the objects, and with the moved objects
// alone beside them as they stood, moved. A removal must also change what the page shows: taking out what is not
// drawn, or what other content covers, is refused. `why`, when given, receives the text that tells the user why
// it cannot be done (null when it can).
bool RewriteKeepsLook(int page, const std::vector<FPDF_PAGEOBJECT>& objs, bool remove, const wchar_t** why = nullptr);
// Takes existing objects off the page, with the text of their lines that shows nothing, as one undo step (the
// document is reloaded: object handles of the tab no longer hold). When that cannot be done without changing the
// rest of the page, nothing changes and the user is told why: false. `paint`, when given, receives how the first
// object was painted (PaintOf), empty when that cannot be told.
bool RemoveExisting(int page, const std::vector<FPDF_PAGEOBJECT>& objs, PaintState* paint = nullptr);
// Paints the objects of an added group as `paint` tells in place of the RGB colours and the state PDFium writes for
// them, so that text put in place of existing text is painted as that text was: its ExtGStates, its colours in their
// own colour space, its stroke. The document is reloaded (the group's objects stay the tab's own) without an undo
// step of its own: the caller's snapshot holds the step. False, with nothing changed, when it cannot be done.
bool RecolourGroup(int page, int group, const PaintState& paint);
// How the objects of an added group are painted (Added::paint); empty for PDFium's own way.
PaintState GroupPaint(int group, int page);
// Before a change to such a group, which RecolourGroup writes again afterwards: a snapshot of the document as it is
// holds undo step `step`, since the object steps go with the reload.
void SnapshotBeforeRecolour(int step);
// The objects of a content box become a new object group where they stand, so that they can be moved or resized
// in place (MoveExisting) or deleted; one "adopted" undo operation. The index in App::added of the first, or -1.
int AdoptBox(int page, const ObjBox& box);
// Whether a group of App::added holds existing content taken in by AdoptBox.
bool AdoptedGroup(int group);
// The objects of a group on a page.
std::vector<FPDF_PAGEOBJECT> GroupObjects(int group, int page);
// Moves an adopted group by the page-space matrix `m` in the page's content, with the text of its lines that shows
// nothing, as one undo step (the document is reloaded); false, the user told why, when it cannot be done: the
// group's objects are then page content again, and the undo steps as before they were taken in.
bool MoveExisting(int page, int group, const double m[6]);
// The text shown when existing content cannot be changed without changing the rest of the page.
const wchar_t* KeepsLookRefusal();
// The text shown when a removal or move of existing content would change nothing the page shows (it is not drawn,
// or other content covers it): such an edit is never made.
const wchar_t* UnseenRefusal();
