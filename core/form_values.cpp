// Form field values of a document: read them by field name, and fill them into another document.
#include "core/form_values.h"
#include <algorithm>
#include <set>
#include <fpdf_annot.h>
#include <fpdf_formfill.h>

namespace {

bool Fillable(int type) {
  return type == FPDF_FORMFIELD_TEXTFIELD || type == FPDF_FORMFIELD_CHECKBOX || type == FPDF_FORMFIELD_RADIOBUTTON ||
         type == FPDF_FORMFIELD_COMBOBOX || type == FPDF_FORMFIELD_LISTBOX;
}

// A UTF-16 text PDFium writes into a buffer whose size in bytes it tells first, the ending zero included.
template <typename Get>
std::wstring Utf16(Get get) {
  unsigned long bytes = get(nullptr, 0);
  if (bytes <= 2) return {};
  std::vector<FPDF_WCHAR> buf(bytes / 2, 0);
  get(buf.data(), bytes);
  return std::wstring(buf.begin(), buf.end() - 1);
}

std::wstring Name(FPDF_FORMHANDLE form, FPDF_ANNOTATION a) {
  return Utf16([&](FPDF_WCHAR* b, unsigned long n) { return FPDFAnnot_GetFormFieldName(form, a, b, n); });
}

std::wstring Value(FPDF_FORMHANDLE form, FPDF_ANNOTATION a) {
  return Utf16([&](FPDF_WCHAR* b, unsigned long n) { return FPDFAnnot_GetFormFieldValue(form, a, b, n); });
}

std::wstring ExportValue(FPDF_FORMHANDLE form, FPDF_ANNOTATION a) {
  return Utf16([&](FPDF_WCHAR* b, unsigned long n) { return FPDFAnnot_GetFormFieldExportValue(form, a, b, n); });
}

std::vector<std::wstring> OptionLabels(FPDF_FORMHANDLE form, FPDF_ANNOTATION a) {
  std::vector<std::wstring> labels;
  int n = FPDFAnnot_GetOptionCount(form, a);
  for (int i = 0; i < n; ++i)
    labels.push_back(
        Utf16([&](FPDF_WCHAR* b, unsigned long len) { return FPDFAnnot_GetOptionLabel(form, a, i, b, len); }));
  return labels;
}

// Calls each(page, annotation) for every widget of a fillable field, pages in order. Pages load through
// the document, so that the form knows them; its widgets count also where the document has no form
// dictionary (pages brought in from another file), as PDFium lets them be filled.
template <typename Each>
void ForEachField(PdfDoc& d, Each each) {
  if (!d.doc || !d.form) return;
  int pages = FPDF_GetPageCount(d.doc);
  for (int p = 0; p < pages; ++p) {
    FPDF_PAGE page = d.Page(p);
    int count = page ? FPDFPage_GetAnnotCount(page) : 0;
    for (int i = 0; i < count; ++i) {
      FPDF_ANNOTATION a = FPDFPage_GetAnnot(page, i);
      if (!a) continue;
      if (FPDFAnnot_GetSubtype(a) == FPDF_ANNOT_WIDGET && Fillable(FPDFAnnot_GetFormFieldType(d.form, a)))
        each(page, a);
      FPDFPage_CloseAnnot(a);
    }
  }
}

// Replaces the focused field's text, as typing over all of it would.
void ReplaceText(FPDF_FORMHANDLE form, FPDF_PAGE page, const std::wstring& text) {
  FORM_SelectAllText(form, page);
  FORM_ReplaceSelection(form, page, reinterpret_cast<FPDF_WIDESTRING>(text.c_str()));
}

// Gives one widget of the field the wanted value through the form, as the user would; check boxes and
// radio buttons are visited widget by widget, the other fields at their first widget.
bool FillWidget(FPDF_FORMHANDLE form, FPDF_PAGE page, FPDF_ANNOTATION a, const FormFieldValue& want) {
  if (want.type == FPDF_FORMFIELD_CHECKBOX || want.type == FPDF_FORMFIELD_RADIOBUTTON) {
    bool on = ExportValue(form, a) == want.value;
    if (FPDFAnnot_IsChecked(form, a) != on && FORM_SetFocusedAnnot(form, a)) FORM_OnChar(form, page, ' ', 0);
    FORM_ForceToKillFocus(form);
    return false;
  }
  if (!FORM_SetFocusedAnnot(form, a)) return true;
  std::vector<std::wstring> labels = OptionLabels(form, a);
  auto chosen = [&](const std::wstring& label) {
    return std::find(want.chosen.begin(), want.chosen.end(), label) != want.chosen.end();
  };
  if (want.type == FPDF_FORMFIELD_LISTBOX) {
    for (int i = 0; i < (int)labels.size(); ++i)
      if (!chosen(labels[i])) FORM_SetIndexSelected(form, page, i, false);
    for (int i = 0; i < (int)labels.size(); ++i)
      if (chosen(labels[i])) FORM_SetIndexSelected(form, page, i, true);
  } else if (want.type == FPDF_FORMFIELD_COMBOBOX && !want.chosen.empty()) {
    auto it = std::find(labels.begin(), labels.end(), want.chosen[0]);
    if (it != labels.end()) FORM_SetIndexSelected(form, page, (int)(it - labels.begin()), true);
  } else {
    ReplaceText(form, page, want.value);  // a text field, or a combo box's own text
  }
  FORM_ForceToKillFocus(form);
  return true;
}

}  // namespace

std::vector<FormFieldValue> ReadFormValues(PdfDoc& d) {
  std::vector<FormFieldValue> values;
  std::set<std::wstring> seen;
  ForEachField(d, [&](FPDF_PAGE, FPDF_ANNOTATION a) {
    FormFieldValue f;
    f.name = Name(d.form, a);
    if (!seen.insert(f.name).second) return;
    f.type = FPDFAnnot_GetFormFieldType(d.form, a);
    f.value = Value(d.form, a);
    if (f.type == FPDF_FORMFIELD_COMBOBOX || f.type == FPDF_FORMFIELD_LISTBOX) {
      std::vector<std::wstring> labels = OptionLabels(d.form, a);
      for (int i = 0; i < (int)labels.size(); ++i)
        if (FPDFAnnot_IsOptionSelected(d.form, a, i)) f.chosen.push_back(labels[i]);
    }
    values.push_back(std::move(f));
  });
  return values;
}

const FormFieldValue* FindField(const std::vector<FormFieldValue>& values, const std::wstring& name) {
  for (const FormFieldValue& f : values)
    if (f.name == name) return &f;
  return nullptr;
}

bool SameValue(const FormFieldValue& a, const FormFieldValue& b) {
  if (a.type != b.type) return false;
  return a.type == FPDF_FORMFIELD_LISTBOX ? a.chosen == b.chosen : a.value == b.value;
}

std::vector<FormFieldValue> FillFormValues(PdfDoc& d, const std::vector<FormFieldValue>& values) {
  for (const FormFieldValue& want : values) {
    bool done = false;
    ForEachField(d, [&](FPDF_PAGE page, FPDF_ANNOTATION a) {
      if (!done && FPDFAnnot_GetFormFieldType(d.form, a) == want.type && Name(d.form, a) == want.name)
        done = FillWidget(d.form, page, a, want);
    });
  }
  std::vector<FormFieldValue> now = ReadFormValues(d), refused;
  for (const FormFieldValue& want : values) {
    const FormFieldValue* got = FindField(now, want.name);
    if (!got || !SameValue(*got, want)) refused.push_back(want);
  }
  return refused;
}
