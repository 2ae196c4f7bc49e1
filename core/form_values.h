// Form field values of a document: read them by field name, and fill them into another document.
#pragma once
#include <string>
#include <vector>
#include "core/app_types.h"
#include "core/pdf_doc.h"

// The values of the document's text fields, check boxes, radio buttons, combo and list boxes, one
// per field, in page order; empty without a form.
std::vector<FormFieldValue> ReadFormValues(PdfDoc& d);

// The value of the named field in the list; null when it is not there.
const FormFieldValue* FindField(const std::vector<FormFieldValue>& values, const std::wstring& name);

// Whether two values of a field are the same: a list box by its chosen options, any other field by its value,
// a radio group whose buttons turn on one at a time also by the buttons that are on.
bool SameValue(const FormFieldValue& a, const FormFieldValue& b);

// Fills the values into the document's fields of the same name and type, as typing and clicking
// would, and reads them back. Values read from `from`, the same document before or after a
// whole-document step, turn on the very radio buttons that were on there, also among buttons that
// share an export value; null: the values name buttons of `d` itself, or none. Returns the values
// that did not take: the field or such a button is missing there, or the field refused the value
// (read only, too long, a radio button that cannot be turned off).
std::vector<FormFieldValue> FillFormValues(PdfDoc& d, const std::vector<FormFieldValue>& values,
                                           PdfDoc* from = nullptr);
