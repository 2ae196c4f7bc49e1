// Annotations taken off a page of the open document.
#pragma once
#include <fpdfview.h>

// Takes annotation `index` off the page (FPDFPage_RemoveAnnot) and marks it removed (kRemovedAnnotKey), so
// that every save of the document also takes it out of the structure tree (UnlinkRemovedAnnots): a tagged
// file keeps no trace of it. False when the page has no such annotation.
bool RemovePageAnnot(FPDF_PAGE page, int index);
