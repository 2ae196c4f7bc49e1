// Layers (optional content) of copied pages. A page marks content, forms and annotations as belonging to
// optional-content groups; whether a group shows, prints, is locked or where the layer list names it is
// the document's (its /OCProperties), which PDFium's page import leaves behind: without it every layer
// of a copy shows. A source made ready here hands each page its document's groups and default settings
// beside it, so the import takes them along; settling the document the pages went into joins the groups
// its pages use to its own, each keeping the state, place, lock and usage it had in its source.
#pragma once
#include "core/post.h"

// Readies a source saved by PDFium without its security (see above). False when it has no layers: raw is
// then unchanged.
bool CarryLayers(post::RawPdf& raw);

// Settles the layers of a document saved by PDFium without its security, that pages of readied sources
// went into: the groups each source holds that the document's pages use (in their content, forms,
// annotations or membership dictionaries) join the document's own in its /OCProperties, those of each
// source as distinct objects. The default configuration lists every group hidden by default in its
// source under /OFF (a source whose base state is /OFF hides each group it does not turn on), and carries
// each source's order of the layer list, locked groups, radio-button groups and automatic usage, for the
// groups that stay, after the document's own. Returns how many sources were settled (0: the document was
// left as it was).
int SettleLayers(post::RawPdf& raw);
