// The raw half of copying pages between documents (core/page_copy.h). PDFium's page import leaves
// the entries /Parent, /Prev and /First of what it copies pointing into the source document: the field
// above a widget, the markup a pop-up belongs to. A source made ready here holds those entries under
// stand-in names, each page lists what they name in an order the import takes without following a field
// tree level by level (however deep it is), each page names the source's form defaults and each
// calculated field holds its place in the calculation order; settling the document the pages went into
// puts the entries back and joins the copied fields to its form.
#pragma once
#include <vector>
#include "core/post.h"

// Readies a source saved by PDFium without its security. `carries` is false when nothing reachable from
// its pages needs carrying (no widget, no entry the import would leave behind): the source may then be
// imported from as it is, and raw is unchanged. The signatures of the source are taken out first
// (LeaveSignaturesOut): a copy shows them as drawn and carries none. False when the page tree cannot be
// numbered.
bool ReadyCopySource(post::RawPdf& raw, bool& carries);

// Settles a document, saved by PDFium without its security, that pages of a readied source went into:
// the stand-in names become the entries again, the widgets' fields of each copied page join the
// document's form (a field whose full name begins with a name the form already holds, or one copied from
// another source holds, compared as text, gets the first free name of the form "name_2" at that level,
// and the quoted names in the copied fields' scripts that begin with it are renamed alike;
// signature fields stay out, since a signature signs the file it was made in), kids of the copied fields
// that stand on no page leave them, the copied calculated fields join the calculation order after the
// form's own, in their source's order, and the copied form defaults (resources, default appearance and
// justification) are merged. The form asks viewers to draw its fields anew only when every field comes
// from a form that asked for it. False when the document's page tree cannot be numbered or its catalogue
// is no dictionary.
bool SettleCopies(post::RawPdf& raw);

// Whether the document's form asks viewers to draw its fields anew (/NeedAppearances true), which
// PDFium's form-fill environment does as it loads each page.
bool FormAsksForAppearances(const post::RawPdf& raw);

// The pages of such a document whose fields must be drawn before it is settled (zero-based indices):
// where its form asks viewers to draw the fields anew and fields are copied in from a form that does not,
// settling takes that request away, so the fields of the document's own pages need appearances of their
// own first. Empty when nothing needs drawing.
std::vector<int> OwnPagesToDraw(const post::RawPdf& raw);
