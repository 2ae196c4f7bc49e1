// The raw half of copying pages between documents (core/page_copy.h). PDFium's page import leaves
// the entries /Parent, /Prev and /First of what it copies pointing into the source document: the field
// above a widget, the markup a pop-up belongs to. A source made ready here holds those entries under
// stand-in names that the import follows, and each page names the source's form defaults; settling the
// document the pages went into puts the names back and joins the copied fields to its form.
#pragma once
#include "core/post.h"

// Readies a source saved by PDFium without its security. `carries` is false when nothing reachable from
// its pages needs carrying (no widget, no entry the import would leave behind): the source may then be
// imported from as it is, and raw is unchanged. False when the page tree cannot be numbered.
bool ReadyCopySource(post::RawPdf& raw, bool& carries);

// Settles a document, saved by PDFium without its security, that pages of a readied source went into:
// the stand-in names become the entries again, the widgets' fields of each copied page join the
// document's form (a field whose name the form already holds, or one copied from another source holds,
// gets the first free name of the form "name_2"; signature fields stay out, since a signature signs the
// file it was made in), kids of the copied fields that stand on no page leave them, and the copied
// form defaults (resources, default appearance and justification, need for appearances) are merged.
// False when the document's page tree cannot be numbered or its catalogue is no dictionary.
bool SettleCopies(post::RawPdf& raw);
