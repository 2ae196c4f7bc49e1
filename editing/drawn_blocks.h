// Blocks the program draws on a page (typed text: glyph outlines with their invisible searchable copy; stamps:
// frames and labels) carry one marked-content tag around all their objects, with what typed text needs to be
// typed again. When a page is read, the objects of one tag form one box again: picked, moved and deleted whole,
// and typed text opens in the editor as it was.
#pragma once
#include <set>
#include <vector>
#include <fpdfview.h>
#include "core/app_types.h"

// ObjBox::type of a block the program drew (PDFium's path type: what shows of it is a path).
constexpr int kDrawnBox = 2;

// Tags the objects of one block with one shared mark; with `text`, the block is typed text and the mark carries
// its text and settings (the outline path is objs[0]). False when PDFium takes no mark.
bool TagDrawnBlock(const std::vector<FPDF_PAGEOBJECT>& objs, const Added* text = nullptr);
// Whether the object belongs to a block the program drew: such a block is taken, moved or left whole, never split
// by an edit of the content around it.
bool InDrawnBlock(FPDF_PAGEOBJECT obj);
// The tagged blocks among the page's first `count` objects, leaving out those in `skip`; each box holds every
// object of its block in page order, bounded by what it draws.
std::vector<ObjBox> DrawnBlocks(FPDF_PAGE page, int count, const std::set<FPDF_PAGEOBJECT>& skip);
// The typed text of a tagged block's box as it stands now (size, width and offsets follow a resize): false for a
// stamp or a box without the tag.
bool TypedTextOf(const ObjBox& box, Added& text);
// Whether a typed-text block took the place of a line and is painted as it was (its ExtGStates, colours, stroke),
// which the content before its outlines sets, rather than in its tagged colour.
bool PaintedBlock(const ObjBox& box);
// Opens a typed-text block in the editor with its own text, font, size, colour and box; committing it takes the
// block's place. A stamp does not open.
void EditDrawnBlock(int page, const ObjBox& box);
