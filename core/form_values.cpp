// Form field values of a document: read them by field name, and fill them into another document.
#include "core/form_values.h"
#include <algorithm>
#include <map>
#include <fpdf_annot.h>
#include <fpdf_formfill.h>
#include <fpdf_fwlevent.h>
#include <fpdf_save.h>
#include "core/post.h"
#include "core/save.h"

namespace {

constexpr int kRadiosInUnison = 1 << 25;  // field flag: buttons with one export value turn on together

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

// Calls each(pageIndex, page, annotIndex, annotation) for every widget of a fillable field, pages in order.
// Pages load through the document, so that the form knows them; its widgets count also where the document has
// no form dictionary (pages brought in from another file), as PDFium lets them be filled.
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
        each(p, page, i, a);
      FPDFPage_CloseAnnot(a);
    }
  }
}

// Radio buttons that turn on one at a time: which of them is on tells apart buttons with one export value.
bool OneAtATime(FPDF_FORMHANDLE form, FPDF_ANNOTATION a) {
  return FPDFAnnot_GetFormFieldType(form, a) == FPDF_FORMFIELD_RADIOBUTTON &&
         !(FPDFAnnot_GetFormFieldFlags(form, a) & kRadiosInUnison);
}

// One widget of a field: where it is, and the export value it stands for.
struct Widget {
  int page = 0;
  int annot = 0;  // place among the page's annotations
  std::wstring exportValue;
  bool oneAtATime = false;
  bool checked = false;
};

// The widgets of the named field of this type, in page order.
std::vector<Widget> FieldWidgets(PdfDoc& d, const std::wstring& name, int type) {
  std::vector<Widget> widgets;
  ForEachField(d, [&](int p, FPDF_PAGE, int i, FPDF_ANNOTATION a) {
    if (FPDFAnnot_GetFormFieldType(d.form, a) == type && Name(d.form, a) == name)
      widgets.push_back({p, i, ExportValue(d.form, a), OneAtATime(d.form, a), FPDFAnnot_IsChecked(d.form, a) != 0});
  });
  return widgets;
}

// The object number of each annotation of the document, by page and place in the page's annotations, read
// once from the document as PDFium saves it. PDFium keeps object numbers through a save and gives new
// objects new ones, so a number names the same annotation in a document and in the one saved from it before
// a step. 0 where an annotation has no number of its own or the page cannot be read so.
class AnnotNumbers {
 public:
  explicit AnnotNumbers(PdfDoc& d) : d_(d) {}
  int At(int page, int annot) {
    if (!read_) Read();
    if (page < 0 || page >= (int)rows_.size() || annot < 0 || annot >= (int)rows_[page].size()) return 0;
    return rows_[page][annot];
  }

 private:
  void Read() {
    read_ = true;
    std::vector<uint8_t> bytes;
    post::RawPdf raw;
    if (!SaveToMemory(d_.doc, FPDF_REMOVE_SECURITY, bytes, d_.bytes.size()) || !raw.Load(bytes)) return;
    std::vector<int> pages = raw.Pages();
    if ((int)pages.size() != FPDF_GetPageCount(d_.doc)) return;
    rows_.resize(pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
      std::vector<int> refs;
      if (post::ArrayRefs(raw, pages[p], "/Annots", refs) == 1 &&
          (int)refs.size() == FPDFPage_GetAnnotCount(d_.Page((int)p)))
        rows_[p] = std::move(refs);
    }
  }
  PdfDoc& d_;
  bool read_ = false;
  std::vector<std::vector<int>> rows_;
};

// The place among the field's widgets in `to` of the radio button of the field `want` names that is widget
// `checked` in `from`; -1 when `to` lacks that very button. An export value that names one button in both
// documents finds it; where buttons share it, the button is found as the same object of the file.
int PlaceButton(const FormFieldValue& want, int checked, PdfDoc& from, AnnotNumbers& fromNumbers, PdfDoc& to,
                AnnotNumbers& toNumbers) {
  std::vector<Widget> was = FieldWidgets(from, want.name, want.type), now = FieldWidgets(to, want.name, want.type);
  if (checked < 0 || checked >= (int)was.size()) return -1;
  const Widget& on = was[checked];
  auto sameExport = [&](const Widget& w) { return w.exportValue == on.exportValue; };
  if (std::count_if(was.begin(), was.end(), sameExport) == 1 && std::count_if(now.begin(), now.end(), sameExport) == 1)
    return (int)(std::find_if(now.begin(), now.end(), sameExport) - now.begin());
  int number = fromNumbers.At(on.page, on.annot);
  for (int i = 0; number > 0 && i < (int)now.size(); ++i)
    if (sameExport(now[i]) && toNumbers.At(now[i].page, now[i].annot) == number) return i;
  return -1;
}

// Puts the value into the terms of `d`: a radio group whose buttons turn on one at a time names its buttons by
// their places among the field's widgets in `d`. A value read from `from` (null: from `d`) keeps its very
// buttons; false when `d` lacks one of them. A value that names no button takes the first of its export value.
bool Place(FormFieldValue& want, PdfDoc& d, PdfDoc* from, AnnotNumbers& fromNumbers, AnnotNumbers& toNumbers) {
  std::vector<int> checked;
  checked.swap(want.checkedWidgets);
  if (want.type != FPDF_FORMFIELD_RADIOBUTTON) return true;
  std::vector<Widget> widgets = FieldWidgets(d, want.name, want.type);
  if (widgets.empty() || !widgets[0].oneAtATime) return true;
  if (!from) {
    want.checkedWidgets = checked;
  } else {
    for (int c : checked) {
      int place = PlaceButton(want, c, *from, fromNumbers, d, toNumbers);
      if (place < 0) return false;
      want.checkedWidgets.push_back(place);
    }
    std::sort(want.checkedWidgets.begin(), want.checkedWidgets.end());
  }
  for (int i = 0; i < (int)widgets.size() && want.checkedWidgets.empty(); ++i)
    if (widgets[i].exportValue == want.value) want.checkedWidgets.push_back(i);
  return true;
}

// Replaces the focused field's text, as typing over all of it would.
void ReplaceText(FPDF_FORMHANDLE form, FPDF_PAGE page, const std::wstring& text) {
  FORM_SelectAllText(form, page);
  FORM_ReplaceSelection(form, page, reinterpret_cast<FPDF_WIDESTRING>(text.c_str()));
}

// Clicks the widget at its place among the page's annotations, as the user would.
void Press(PdfDoc& d, const Widget& w) {
  FPDF_PAGE page = d.Page(w.page);
  FPDF_ANNOTATION a = page ? FPDFPage_GetAnnot(page, w.annot) : nullptr;
  if (!a) return;
  if (FORM_SetFocusedAnnot(d.form, a)) FORM_OnChar(d.form, page, ' ', 0);
  FORM_ForceToKillFocus(d.form);
  FPDFPage_CloseAnnot(a);
}

// Turns on the radio buttons the value names, in a group whose buttons turn on one at a time, with clicks.
// Where a named button is on already beside others, a click on a button that is off turns them all off first.
void FillButtons(PdfDoc& d, const FormFieldValue& want) {
  const std::vector<int>& named = want.checkedWidgets;
  auto isNamed = [&](int i) { return std::find(named.begin(), named.end(), i) != named.end(); };
  std::vector<Widget> widgets = FieldWidgets(d, want.name, want.type);
  bool othersOn = false, namedOn = false;
  for (int i = 0; i < (int)widgets.size(); ++i) (isNamed(i) ? namedOn : othersOn) |= widgets[i].checked;
  for (int i = 0; i < (int)widgets.size() && othersOn && namedOn; ++i)
    if (!isNamed(i) && !widgets[i].checked) {
      Press(d, widgets[i]);
      widgets = FieldWidgets(d, want.name, want.type);
      break;
    }
  for (int i = 0; i < (int)widgets.size(); ++i)
    if (isNamed(i) && !widgets[i].checked) Press(d, widgets[i]);
}

// Gives one widget of the field the wanted value through the form, as the user would. Check boxes and radio
// buttons are visited widget by widget and go by their export value; the other fields are filled at their
// first widget.
bool FillWidget(FPDF_FORMHANDLE form, FPDF_PAGE page, FPDF_ANNOTATION a, const FormFieldValue& want) {
  if (want.type == FPDF_FORMFIELD_CHECKBOX || want.type == FPDF_FORMFIELD_RADIOBUTTON) {
    if (FPDFAnnot_IsChecked(form, a) != (ExportValue(form, a) == want.value) && FORM_SetFocusedAnnot(form, a))
      FORM_OnChar(form, page, ' ', 0);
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
  } else if (want.type == FPDF_FORMFIELD_COMBOBOX) {
    auto it = want.chosen.empty() ? labels.end() : std::find(labels.begin(), labels.end(), want.chosen[0]);
    if (it != labels.end()) FORM_SetIndexSelected(form, page, (int)(it - labels.begin()), true);
    // Text typed into an editable combo box over its chosen option is its value, as in a text field. A key
    // makes the box take its text rather than the option chosen before, as typing does.
    FORM_ForceToKillFocus(form);
    if (Value(form, a) != want.value && FORM_SetFocusedAnnot(form, a)) {
      ReplaceText(form, page, want.value);
      FORM_OnKeyDown(form, page, FWL_VKEY_End, 0);
    }
  } else {
    ReplaceText(form, page, want.value);
  }
  FORM_ForceToKillFocus(form);
  return true;
}

}  // namespace

std::vector<FormFieldValue> ReadFormValues(PdfDoc& d) {
  std::vector<FormFieldValue> values;
  std::map<std::wstring, std::pair<size_t, int>> seen;  // field name: its value's index, widgets met
  ForEachField(d, [&](int, FPDF_PAGE, int, FPDF_ANNOTATION a) {
    std::wstring name = Name(d.form, a);
    auto [it, first] = seen.try_emplace(name, values.size(), 0);
    if (first) {
      FormFieldValue f;
      f.name = name;
      f.type = FPDFAnnot_GetFormFieldType(d.form, a);
      f.value = Value(d.form, a);
      if (f.type == FPDF_FORMFIELD_COMBOBOX || f.type == FPDF_FORMFIELD_LISTBOX) {
        std::vector<std::wstring> labels = OptionLabels(d.form, a);
        for (int i = 0; i < (int)labels.size(); ++i)
          if (FPDFAnnot_IsOptionSelected(d.form, a, i)) f.chosen.push_back(labels[i]);
      }
      values.push_back(std::move(f));
    }
    int place = it->second.second++;
    FormFieldValue& f = values[it->second.first];
    if (OneAtATime(d.form, a) && FPDFAnnot_IsChecked(d.form, a)) f.checkedWidgets.push_back(place);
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
  if (a.type == FPDF_FORMFIELD_LISTBOX) return a.chosen == b.chosen;
  return a.value == b.value && a.checkedWidgets == b.checkedWidgets;
}

std::vector<FormFieldValue> FillFormValues(PdfDoc& d, const std::vector<FormFieldValue>& values, PdfDoc* from) {
  if (from == &d) from = nullptr;
  AnnotNumbers fromNumbers(from ? *from : d), toNumbers(d);
  std::vector<FormFieldValue> wanted, refused;
  std::vector<const FormFieldValue*> asked;  // the value each wanted one was made from
  for (const FormFieldValue& v : values) {
    FormFieldValue want = v;
    if (!Place(want, d, from, fromNumbers, toNumbers)) {
      refused.push_back(v);  // its very button is not there
      continue;
    }
    if (!want.checkedWidgets.empty()) {
      FillButtons(d, want);
    } else {
      bool done = false;
      ForEachField(d, [&](int, FPDF_PAGE page, int, FPDF_ANNOTATION a) {
        if (!done && FPDFAnnot_GetFormFieldType(d.form, a) == want.type && Name(d.form, a) == want.name)
          done = FillWidget(d.form, page, a, want);
      });
    }
    wanted.push_back(std::move(want));
    asked.push_back(&v);
  }
  std::vector<FormFieldValue> now = ReadFormValues(d);
  for (size_t i = 0; i < wanted.size(); ++i) {
    const FormFieldValue* got = FindField(now, wanted[i].name);
    if (!got || !SameValue(*got, wanted[i])) refused.push_back(*asked[i]);
  }
  return refused;
}
