// Navigation of copied pages: the outline, named destinations and links of a document whose pages are
// copied go along with them, and what points to a page no longer in a document goes.
//
// PDFium's page import drops a destination whose page is not copied before it, and carries neither the
// outline nor the named destinations. A source made ready here (core/nav_carry.cpp) marks each page with
// its place and hands it the bookmarks and named destinations that go to it (a bookmark with the ones
// above it), each named destination on its own, and names pages in destinations by stand-ins the import
// leaves alone; a copy of some pages thus takes along what points into them and no more. Settling the
// document the pages went into (core/nav_settle.cpp) turns the stand-ins back into its own pages.
#pragma once
#include "core/post.h"

// Readies a source saved by PDFium without its security (see above). False when it has no navigation to
// carry: raw is then unchanged.
bool CarryNavigation(post::RawPdf& raw);

// Settles the navigation of a document saved by PDFium without its security:
// - each destination of a copied page points to the page it was copied to, or to nothing when that page
//   was not copied;
// - the copied named destinations whose pages are in the document join its own; one whose name the
//   document or an earlier copy holds takes the first free name "name_2", "name_3", ..., and the copied
//   links, bookmarks and actions that use it follow;
// - the copied outlines join the document's own at the top level, each before the first top-level
//   bookmark of the document that points to a page after its copied pages (at the end when none does),
//   so copies appended one after another keep their order;
// - what points to a page the document does not hold (a deleted page, a page not copied) goes: such a
//   bookmark leaves with its children unless some of them stay, when it stays without its destination;
//   a named destination leaves (its name stays taken: a copied one of that name is renamed); the open
//   action leaves; a link annotation leaves its page, and another annotation loses the action that
//   went there.
// Returns how many objects changed (0: the document was left as it was).
int SettleNavigation(post::RawPdf& raw);
