// The resource entries a page's drawing names, kept when PDFium writes the page's content again.
//
// FPDFPage_GenerateContent keeps in the page's /ExtGState, /Font and /XObject only the entries that PDFium's own
// objects of the page name. It does not look into the streams it did not write again, nor into the forms, tiling
// patterns and Type 3 glyphs that have no resources of their own and so take names from the page's. Every whole
// file saved of a document whose content was generated gets those entries back, as the document had them before
// its first page was generated.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <fpdfview.h>
#include "core/post.h"

// Writes the content of `page` of `doc` again (FPDFPage_GenerateContent). The first time for a document, the
// document as it is then is kept, saved without its security, for KeepNamedResources.
bool GeneratePageContent(FPDF_DOCUMENT doc, FPDF_PAGE page);
// Drops what GeneratePageContent kept of `doc`; called before the document is closed.
void ForgetGenerated(FPDF_DOCUMENT doc);
// In `file`, a whole file PDFium saved of `doc`, puts back what KeepNamedResources(before, after) puts back,
// `before` being the document GeneratePageContent kept. Only the dictionaries that take entries back are written
// again, unless objects come back too (PDFium saves no object that nothing refers to). The file stays as it is when
// nothing was kept for `doc`, nothing is missing, the file is encrypted, or PDFium does not read the result with the
// document's page count.
void KeepNamedResources(FPDF_DOCUMENT doc, std::vector<uint8_t>& file);

// For each page of `after` that is a page of `before` (the same object), every name that what the page draws
// takes from the page's resources and that they lack, while the page's resources in `before` had it: the entry
// is put back as `before` had it, with the objects it refers to that `after` lacks. What the page draws: its content
// streams, and within them, at any depth, the forms (also as soft masks of graphics states), tiling patterns and
// Type 3 glyphs without resources of their own. True when some entry was put back.
bool KeepNamedResources(const post::RawPdf& before, post::RawPdf& after);

// Whether what page object `page` of `raw` draws (as KeepNamedResources reads it) takes the resource `name` ("/Im1")
// of `category` (a ResourceCategory) from the page's resources; true when some of it cannot be read.
bool PageDrawsResource(const post::RawPdf& raw, int page, int category, const std::string& name);
