// Annotations taken off a page of the open document.
#include "core/page_annots.h"
#include <fpdf_annot.h>
#include "core/struct_tree.h"

bool RemovePageAnnot(FPDF_PAGE page, int index) {
  // The annotation's dictionary outlives its place in /Annots while the handle holds it.
  FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, index);
  bool removed = FPDFPage_RemoveAnnot(page, index);
  static const FPDF_WCHAR kEmpty[] = {0};
  if (removed && annot) FPDFAnnot_SetStringValue(annot, kRemovedAnnotKey, kEmpty);
  if (annot) FPDFPage_CloseAnnot(annot);
  return removed;
}
