// The structure tree of copied pages: a tagged document whose pages are copied gives tagged copies.
//
// PDFium's page import copies a page's /StructParents and its annotations' /StructParent as numbers, but
// not the structure tree they index. A source made ready here (CarryTags) hands each page the structure
// elements whose content lies on it, with their ancestors, linked to one another and to pages, annotations
// and streams by stand-ins the import leaves alone; the entries of its parent tree travel inside the
// objects they belong to. Settling the document the pages went into (SettleTags) builds the tree of the
// copies again from what came along.
#pragma once
#include "core/post.h"

// Readies a source saved by PDFium without its security, before the rest of its readying (the import must
// see the stand-ins). A tree that cannot be carried soundly (one holding an element written in place, which
// nothing can refer to) is not carried, and the numbers into it leave the pages, annotations and streams,
// so that no copy points into a tree it lacks; an element reached a second time stays with its first parent.
// False when raw is unchanged: the source has no structure tree and nothing numbers into one.
bool CarryTags(post::RawPdf& raw);

// Settles the structure of a document, saved by PDFium without its security, that pages of readied sources
// went into. The elements that came along with the copies of each source become a subtree of the
// document's structure tree: they join the kids of its root (made when it has none), or of the one element
// its root holds (its Document), before the first kid that starts after the copied pages; copies of several
// documents into a document without a tree go below one Document element of their own. Each keeps its kids that
// came along and its content on the pages it was copied to (a page copied twice holds it twice), and no
// more. Each copied page, annotation and stream that holds marked content gets a number of its own in the
// parent tree, which lists the elements copied with it; /ParentTreeNextKey follows. The role map and class
// map of each source join the document's; a name the document already maps otherwise takes the first free
// name "name_2", "name_3", ..., and the copied elements follow. A document whose pages all came from
// tagged sources takes the /MarkInfo and /Lang of the first where it has none (one with pages of other
// origins keeps its own: it is not tagged throughout); the top-level elements of a source of another
// language carry that language. Returns how many objects changed (0: nothing was copied with tags).
int SettleTags(post::RawPdf& raw);
