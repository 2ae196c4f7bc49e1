// Checks of pages copied between documents: the widgets of the current tab's pages as its form sees
// them, and what is wrong with its document as saved.
#pragma once
#include <string>
#include <vector>
#include <fpdf_annot.h>
#include <fpdf_save.h>
#include "core/app.h"
#include "core/post.h"
#include "core/save.h"

// The widgets of a page of the current tab in annotation order, as its form sees them: "name=value@size"
// for text and choice fields, "name:on" or "name:off" for buttons.
inline std::vector<std::string> Widgets(int page) {
  PdfDoc& d = g_tab->pdf;
  FPDF_PAGE p = d.Page(page);
  if (!p) return {"<no page>"};
  std::vector<std::string> out;
  for (int i = 0; i < FPDFPage_GetAnnotCount(p); ++i) {
    FPDF_ANNOTATION a = FPDFPage_GetAnnot(p, i);
    if (FPDFAnnot_GetSubtype(a) == FPDF_ANNOT_WIDGET) {
      FPDF_WCHAR name[256] = {}, value[256] = {};
      FPDFAnnot_GetFormFieldName(d.form, a, name, sizeof name);
      std::string w = Utf8(reinterpret_cast<wchar_t*>(name));
      int type = FPDFAnnot_GetFormFieldType(d.form, a);
      if (type == FPDF_FORMFIELD_CHECKBOX || type == FPDF_FORMFIELD_RADIOBUTTON) {
        w += FPDFAnnot_IsChecked(d.form, a) ? ":on" : ":off";
      } else {
        float size = -1;
        FPDFAnnot_GetFormFieldValue(d.form, a, value, sizeof value);
        FPDFAnnot_GetFontSize(d.form, a, &size);
        w += '=';
        w += Utf8(reinterpret_cast<wchar_t*>(value));
        w += '@';
        w += std::to_string((int)size);
      }
      out.push_back(w);
    }
    FPDFPage_CloseAnnot(a);
  }
  return out;
}

using PageWidgets = std::vector<std::vector<std::string>>;

inline PageWidgets AllWidgets() {
  PageWidgets out;
  for (int i = 0; g_tab->pdf.doc && i < FPDF_GetPageCount(g_tab->pdf.doc); ++i) out.push_back(Widgets(i));
  return out;
}

// What is wrong with the current tab's document as saved: references to objects it lacks, names that
// only stand in while pages are copied; empty when nothing is.
inline std::string Flaws(std::string* formDict = nullptr) {
  std::vector<uint8_t> bytes;
  post::RawPdf raw;
  if (!SaveToMemory(g_tab->pdf.doc, FPDF_REMOVE_SECURITY, bytes) || !raw.Load(bytes)) return "unreadable";
  std::string flaws;
  for (size_t n = 1; n < raw.objs.size(); ++n) {
    if (!raw.objs[n].present) continue;
    std::vector<int> refs;
    post::Refs(raw.objs[n].body, 0, raw.objs[n].body.size(), refs);
    for (int r : refs)
      if (r <= 0 || (size_t)r >= raw.objs.size() || !raw.objs[r].present)
        flaws += "object " + std::to_string(n) + " names missing " + std::to_string(r) + "; ";
    std::string body(raw.objs[n].body.begin(), raw.objs[n].body.end());
    if (body.find("VarnelCopy") != std::string::npos) flaws += "object " + std::to_string(n) + " holds a stand-in; ";
  }
  if (formDict) {
    std::string form = post::GetKey(raw.objs[raw.root].body, "/AcroForm");
    int r = post::FirstRef(form);
    *formDict = r > 0 ? std::string(raw.objs[r].body.begin(), raw.objs[r].body.end()) : form;
  }
  return flaws;
}
