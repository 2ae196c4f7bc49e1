// Checks of pages copied between documents: the widgets of the current tab's pages as its form sees
// them, what is wrong with its document as saved, how its pages are drawn, and its form's entries.
#pragma once
#include <algorithm>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_annot.h>
#include <fpdf_formfill.h>
#include <fpdf_save.h>
#include "core/app.h"
#include "core/post.h"
#include "core/reach_syntax.h"
#include "core/save.h"
#include "operations/operations.h"
#include "operations/page_ops.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "tests/unit/test_support.h"
#include "ui/translations.h"

// Tests over copies between tabs: quiet, in English, each starting and ending with one empty tab.
class CopyTabsTest : public testing::Test {
 protected:
  void SetUp() override {
    g_quiet = true;
    g_en = true;
    App::hwnd = nullptr;
    App::rcView = {0, 0, 1000, 800};
    App::toast.clear();
    CloseAll();
  }
  void TearDown() override { CloseAll(); }
  static void CloseAll() {
    while (g_tabs.size() > 1) CloseTab((int)g_tabs.size() - 1);
    ClearCache(-1);
    g_tab->pdf.Release();
    g_tab->docUndo.clear();
    g_tab->title.clear();
    g_tab->dirty = false;
    g_tab->selPages.clear();
  }
};

inline bool LoadFixture(const wchar_t* fixture) { return LoadFile(FixturePath(fixture), false, L""); }

// A copy of a fixture under a new name, in a fresh folder or the one given.
inline std::wstring FixtureCopy(const wchar_t* fixture, const wchar_t* name, std::wstring dir = TempDir()) {
  std::wstring path = dir + L"\\" + name;
  CopyFileW(FixturePath(fixture).c_str(), path.c_str(), FALSE);
  return path;
}

// Combines the files in their order into a new tab; true when it holds `pages` pages.
inline bool CombineFiles(const std::vector<std::wstring>& files, int pages) {
  BuildFromFiles(files, true, L"Both");
  return g_tab->pdf.doc && FPDF_GetPageCount(g_tab->pdf.doc) == pages;
}

// Opens the fixture `host` and inserts the files after its page `after`; true when it then holds `pages` pages.
inline bool InsertInto(const wchar_t* host, int after, const std::vector<std::wstring>& files, int pages) {
  if (!LoadFixture(host)) return false;
  InsertFileList(after, files);
  return FPDF_GetPageCount(g_tab->pdf.doc) == pages;
}

// Writes pages of the open document to a file of its own with the Split writer, and opens that file.
inline bool SplitAndOpen(const std::vector<int>& pages) {
  std::wstring dir = TempDir();
  return WriteParts({{L"part", pages}}, dir) == 1 && LoadFile(dir + L"\\part.pdf", false, L"");
}

// Writes pages of the open document to a file with Extract's writer, and opens that file.
inline bool ExtractAndOpen(const std::vector<int>& pages) {
  std::wstring path = TempDir() + L"\\extracted.pdf";
  return SavePagesAs(pages, path) && LoadFile(path, false, L"");
}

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
// only stand in while pages are copied, fields whose kids were all taken away; empty when nothing is.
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
    std::vector<int> kids;
    if (post::ArrayRefs(raw, (int)n, "/Kids", kids) > 0 && kids.empty())
      flaws += "object " + std::to_string(n) + " has no kids; ";
  }
  std::string open = post::GetKey(raw.objs[raw.root].body, "/OpenAction");
  std::vector<int> pages = raw.Pages();
  if (!open.empty() && open[0] == '[' && std::find(pages.begin(), pages.end(), post::FirstRef(open)) == pages.end())
    flaws += "the open action goes to no page; ";
  if (formDict) {
    std::string form = post::GetKey(raw.objs[raw.root].body, "/AcroForm");
    int r = post::FirstRef(form);
    *formDict = r > 0 ? std::string(raw.objs[r].body.begin(), raw.objs[r].body.end()) : form;
  }
  return flaws;
}

// The pixels of a page of the current tab as the view draws it (the page with its annotations, then the
// form's widgets), at half size.
inline std::vector<uint32_t> Drawn(int page) {
  FPDF_PAGE p = g_tab->pdf.Page(page);
  if (!p) return {};
  int w = (int)FPDF_GetPageWidthF(p) / 2, h = (int)FPDF_GetPageHeightF(p) / 2;
  std::vector<uint32_t> px((size_t)w * h);
  FPDF_BITMAP b = FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRx, px.data(), w * 4);
  FPDFBitmap_FillRect(b, 0, 0, w, h, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(b, p, 0, 0, w, h, 0, FPDF_ANNOT);
  if (g_tab->pdf.form) FPDF_FFLDraw(g_tab->pdf.form, b, p, 0, 0, w, h, 0, FPDF_ANNOT);
  FPDFBitmap_Destroy(b);
  return px;
}

// Every page of the current tab as the view draws it.
inline std::vector<std::vector<uint32_t>> AllDrawn() {
  std::vector<std::vector<uint32_t>> out;
  for (int i = 0; g_tab->pdf.doc && i < FPDF_GetPageCount(g_tab->pdf.doc); ++i) out.push_back(Drawn(i));
  return out;
}

// How many pixels of two drawings differ (all of them when the sizes differ).
inline size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size()) + 1;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// The value of an entry of the current tab's form as saved ("" when absent); `raw` receives the saved
// document when given.
inline std::string FormEntry(const char* key, post::RawPdf* raw = nullptr) {
  post::RawPdf own;
  post::RawPdf& r = raw ? *raw : own;
  std::vector<uint8_t> bytes;
  if (!SaveToMemory(g_tab->pdf.doc, FPDF_REMOVE_SECURITY, bytes) || !r.Load(bytes)) return "unreadable";
  std::string form = post::GetKey(r.objs[r.root].body, "/AcroForm");
  if (int f = WholeRef(form)) form = BodyText(r, f);
  std::vector<uint8_t> dict(form.begin(), form.end());
  std::string value = post::GetKey(dict, key);
  int v = WholeRef(value);
  return v ? BodyText(r, v) : value;
}

// The full names of the fields an array of the current tab's form lists as saved (/Fields, /CO), in its order.
inline std::vector<std::string> ListedFields(const char* key) {
  post::RawPdf raw;
  std::string order = FormEntry(key, &raw);
  std::vector<uint8_t> text(order.begin(), order.end());
  std::vector<int> refs;
  post::Refs(text, 0, text.size(), refs);
  std::vector<std::string> out;
  for (int r : refs) {
    std::string full;
    std::set<int> seen;
    for (int n = r; ValidObj(raw, n) && seen.insert(n).second; n = WholeRef(post::GetKey(raw.objs[n].body, "/Parent"))) {
      std::string t = post::GetKey(raw.objs[n].body, "/T");
      std::vector<uint8_t> v(t.begin(), t.end());
      size_t pos = 0;
      post::Tok tok = post::Next(v, pos, v.size());
      if (tok.kind != 3 && tok.kind != 4) continue;
      std::vector<uint8_t> name = post::DecodeString(v, tok);
      std::string part;
      bool wide = name.size() >= 2 && name[0] == 0xFE && name[1] == 0xFF;
      for (size_t i = wide ? 3 : 0; i < name.size(); i += wide ? 2 : 1) part += (char)name[i];
      full = full.empty() ? part : part + "." + full;
    }
    out.push_back(full);
  }
  return out;
}

// The full names of the fields in the current tab's calculation order (/CO), in that order.
inline std::vector<std::string> CalcOrder() { return ListedFields("/CO"); }
