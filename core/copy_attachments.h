// Files attached to a document as a whole (its /EmbeddedFiles name tree), which go along when the whole
// document is copied into another (combining files, inserting a file). PDFium's page import takes only
// what pages refer to: a source made ready here hands its first page its attached files, so the import
// takes them along; settling the document the pages went into lists them beside its own.
#pragma once
#include "core/post.h"

// Readies a source saved by PDFium without its security (see above). False when it has no attached
// files: raw is then unchanged.
bool CarryAttachments(post::RawPdf& raw);

// Settles the attached files of a document saved by PDFium without its security, that whole readied
// sources went into: their files join the document's own in one name tree, each under its name, or,
// where the document or an earlier source holds that name, the first free name "name_2", "name_3", ...
// Returns how many files joined (0: the document was left as it was).
int SettleAttachments(post::RawPdf& raw);
