// Taking existing page content off its page (delete, replace) and moving it in place, so that what the user
// removed leaves the file: the objects leave the page and its content is written again.
#pragma once
#include <vector>
#include <fpdfview.h>
#include "core/app_types.h"

// Whether the page's content, written again by PDFium with `objs` taken out (remove) or with them changed in
// place (otherwise), draws the rest of the page as it draws now: a copy of the page is changed, written,
// read back and rendered beside the page itself, outside the boxes of the removed objects. PDFium writes colours
// only as RGB or grey: when the plain rewrite changes the look, the page's colours set as RGB first are tried.
bool RewriteKeepsLook(int page, const std::vector<FPDF_PAGEOBJECT>& objs, bool remove);
// Takes existing objects off the page as one "removed" undo operation; the caller commits the page. When the
// rest of the page would not stay as it looks, nothing changes and the user is told why: false.
bool RemoveExisting(int page, const std::vector<FPDF_PAGEOBJECT>& objs);
// The objects of a content box become a new object group where they stand, so that they move and resize in
// place (no copy, no cover); one "adopted" undo operation. The index in App::added of the first, or -1 (the
// user told why) when the page could not be written again without changing its look.
int AdoptBox(int page, const ObjBox& box);
// The text shown when existing content cannot be changed without changing the rest of the page.
const wchar_t* KeepsLookRefusal();
