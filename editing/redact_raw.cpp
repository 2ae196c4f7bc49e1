// The raw-document side of redaction: replaces page dictionaries by a picture, drops their
// annotations, takes their widgets out of the form and leaves nothing that only those pages used
// reachable from the catalogue.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>
#include "editing/redaction.h"

namespace {
using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string ToText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The object number when the whole text is one reference "n g R" with n above 0, else 0.
int WholeRef(const std::string& text) {
  Bytes d = ToBytes(text);
  size_t pos = 0, s = 0, e = 0;
  if (!post::SkipValue(d, pos, d.size(), s, e)) return 0;
  size_t rest = pos;
  if (post::Next(d, rest, d.size()).kind != 0) return 0;
  std::string v(d.begin() + s, d.begin() + e);
  if (v.size() < 5 || v.compare(v.size() - 1, 1, "R") != 0) return 0;
  return std::max(post::FirstRef(v), 0);
}

bool Valid(const post::RawPdf& raw, int n) { return n > 0 && n < (int)raw.objs.size() && raw.objs[n].present; }

// The elements of an array text, each as its own text; false when it is not an array.
bool Elements(const std::string& text, std::vector<std::string>& out) {
  Bytes d = ToBytes(text);
  size_t pos = 0;
  if (post::Next(d, pos, d.size()).kind != 7) return false;
  for (;;) {
    size_t peek = pos;
    post::Tok t = post::Next(d, peek, d.size());
    if (t.kind == 0 || t.kind == 8) break;
    size_t s = 0, e = 0;
    if (!post::SkipValue(d, pos, d.size(), s, e)) break;
    out.emplace_back(d.begin() + s, d.begin() + e);
  }
  return true;
}

// The value text of a key, following one reference to the object that holds it; `holder` is that
// object's number, 0 when the value stands in the dictionary itself.
std::string Resolved(const post::RawPdf& raw, const Bytes& dict, const char* key, int& holder) {
  std::string v = post::GetKey(dict, key);
  holder = WholeRef(v);
  if (!holder) return v;
  if (!Valid(raw, holder)) {
    holder = 0;
    return {};
  }
  return ToText(raw.objs[holder].body);
}

void Drop(post::Obj& o) {
  o.body = ToBytes("null");
  o.stream.clear();
  o.hasStream = false;
}

bool IsWidget(const Bytes& dict) {
  Bytes v = ToBytes(post::GetKey(dict, "/Subtype"));
  size_t pos = 0;
  post::Tok t = post::Next(v, pos, v.size());
  return t.kind == 2 && post::Is(v, t, "/Widget");
}

bool IsName(const std::string& value, const char* name) {
  Bytes v = ToBytes(value);
  size_t pos = 0;
  post::Tok t = post::Next(v, pos, v.size());
  return t.kind == 2 && post::Is(v, t, name) && post::Next(v, pos, v.size()).kind == 0;
}

// A value that PDFium reads as there: not "null" and not a reference to an object the file lacks.
bool HasValue(const post::RawPdf& raw, const Bytes& dict, const char* key) {
  std::string v = post::GetKey(dict, key);
  if (v.empty() || v == "null") return false;
  int n = WholeRef(v);
  return !n || Valid(raw, n);
}

// Resources, boxes and rotation that the pages take from their /Parent chain are copied onto the
// pages, then removed from every page tree node, so no node keeps alive what only the redacted
// pages used.
void PushDownInherited(post::RawPdf& raw, const std::vector<int>& pages) {
  static const char* const kKeys[4] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};
  std::set<int> isPage(pages.begin(), pages.end()), nodes;
  for (int page : isPage) {
    if (!Valid(raw, page)) continue;
    for (const char* key : kKeys) {
      if (HasValue(raw, raw.objs[page].body, key)) continue;
      std::set<int> seen = {page};
      for (int up = WholeRef(post::GetKey(raw.objs[page].body, "/Parent"));
           Valid(raw, up) && seen.insert(up).second; up = WholeRef(post::GetKey(raw.objs[up].body, "/Parent"))) {
        if (!isPage.count(up)) nodes.insert(up);
        if (HasValue(raw, raw.objs[up].body, key)) {
          post::SetKey(raw.objs[page].body, key, post::GetKey(raw.objs[up].body, key));
          break;
        }
      }
    }
  }
  std::vector<int> stack = {post::FirstRef(post::GetKey(raw.objs[raw.root].body, "/Pages"))};
  std::set<int> walked;
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    if (!Valid(raw, n) || isPage.count(n) || !walked.insert(n).second) continue;
    nodes.insert(n);
    post::KidsOf(raw, n, stack);
  }
  for (int n : nodes)
    for (const char* key : kKeys) post::SetKey(raw.objs[n].body, key, "");
}

// A page object PDFium can load as a page: a dictionary, no stream, /Type /Page.
bool IsPageDict(const post::RawPdf& raw, int n) {
  if (!Valid(raw, n) || raw.objs[n].hasStream) return false;
  const Bytes& body = raw.objs[n].body;
  size_t pos = 0;
  return post::Next(body, pos, body.size()).kind == 5 && IsName(post::GetKey(body, "/Type"), "/Page");
}

// Drops every annotation object of the page's /Annots other than pages; true when one of them was
// a widget.
bool DropAnnots(post::RawPdf& raw, int pageObj, const std::set<int>& pages, std::set<int>& gone) {
  const Bytes& page = raw.objs[pageObj].body;
  std::string annots = post::GetKey(page, "/Annots");
  if (annots.empty()) return false;
  std::string arr;
  if (annots.find('[') != std::string::npos) {
    arr = annots;
  } else {
    int n = post::FirstRef(annots);
    if (n > 0 && n < (int)raw.objs.size()) arr = ToText(raw.objs[n].body);
  }
  std::vector<std::string> items;
  if (!Elements(arr, items)) return false;
  bool widgets = false;
  for (const std::string& item : items) {
    int n = WholeRef(item);
    if (!n) {
      if (item.rfind("<<", 0) == 0 && IsWidget(ToBytes(item))) widgets = true;
      continue;
    }
    if (pages.count(n) || n >= (int)raw.objs.size()) continue;
    if (IsWidget(raw.objs[n].body)) widgets = true;
    Drop(raw.objs[n]);
    gone.insert(n);
  }
  return widgets;
}

std::string PruneFields(post::RawPdf& raw, const std::string& arr, std::set<int>& gone, std::set<int>& seen,
                        bool& changed);

// A field whose kids all went goes too, with its value.
void PruneField(post::RawPdf& raw, int n, std::set<int>& gone, std::set<int>& seen) {
  int holder = 0;
  std::string kids = Resolved(raw, raw.objs[n].body, "/Kids", holder);
  if (kids.empty()) return;
  bool changed = false;
  std::string left = PruneFields(raw, kids, gone, seen, changed);
  if (!changed) return;
  std::vector<std::string> rest;
  Elements(left, rest);
  if (rest.empty()) {
    Drop(raw.objs[n]);
    gone.insert(n);
  } else if (holder) {
    raw.objs[holder].body = ToBytes(left);
  } else {
    post::SetKey(raw.objs[n].body, "/Kids", left);
  }
}

// The array without the fields that are gone; the fields it names are pruned first.
std::string PruneFields(post::RawPdf& raw, const std::string& arr, std::set<int>& gone, std::set<int>& seen,
                        bool& changed) {
  std::vector<std::string> items;
  if (!Elements(arr, items)) return arr;
  std::string out = "[";
  for (const std::string& item : items) {
    int n = WholeRef(item);
    if (n && !gone.count(n) && Valid(raw, n) && seen.insert(n).second) PruneField(raw, n, gone, seen);
    if (n && gone.count(n)) {
      changed = true;
      continue;
    }
    if (out.size() > 1) out += " ";
    out += item;
  }
  return out + "]";
}

// Takes dropped widgets and the fields they leave empty out of the form; without its widgets the
// form's XFA description would still hold their values, so it goes too.
void PruneForm(post::RawPdf& raw, std::set<int>& gone, bool widgets) {
  Bytes& catalog = raw.objs[raw.root].body;
  int formObj = 0;
  std::string formText = Resolved(raw, catalog, "/AcroForm", formObj);
  if (formText.rfind("<<", 0) != 0) return;
  Bytes form = ToBytes(formText);
  std::set<int> seen;
  for (const char* key : {"/Fields", "/CO"}) {
    int holder = 0;
    std::string arr = Resolved(raw, form, key, holder);
    bool changed = false;
    std::string left = PruneFields(raw, arr, gone, seen, changed);
    if (!changed) continue;
    if (holder) raw.objs[holder].body = ToBytes(left);
    else post::SetKey(form, key, left);
  }
  if (widgets) post::SetKey(form, "/XFA", "");
  if (formObj) raw.objs[formObj].body = form;
  else post::SetKey(raw.objs[raw.root].body, "/AcroForm", ToText(form));
}

// New objects are to take numbers above every number the document names, so that a reference to a
// missing object (a page tree entry, say) never comes to name one of them; false when that would
// take more table than the reader allows.
bool PastEveryReference(post::RawPdf& raw) {
  int64_t top = 0;
  std::vector<int> refs;
  for (const post::Obj& o : raw.objs) {
    if (!o.present) continue;
    refs.clear();
    post::Refs(o.body, 0, o.body.size(), refs);
    for (int n : refs) top = std::max<int64_t>(top, n);
  }
  if (top < (int64_t)raw.objs.size()) return true;
  if ((uint64_t)top >= post::g_tableBudget / sizeof(post::Obj)) return false;
  raw.objs.resize((size_t)top + 1);
  return true;
}

std::string Num(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}
}  // namespace

bool RedactRawPages(post::RawPdf& raw, const std::vector<PageImg>& imgs) {
  std::vector<int> pages = raw.Pages();
  // Each target is a page dictionary that takes no other page number.
  for (const PageImg& img : imgs)
    if (img.page < 0 || img.page >= (int)pages.size() || !IsPageDict(raw, pages[img.page]) ||
        std::count(pages.begin(), pages.end(), pages[img.page]) != 1)
      return false;
  if (!PastEveryReference(raw)) return false;
  PushDownInherited(raw, pages);
  std::set<int> pageSet(pages.begin(), pages.end());
  std::set<int> gone;
  bool widgets = false;
  for (const PageImg& img : imgs) {
    int pageObj = pages[img.page];
    if (DropAnnots(raw, pageObj, pageSet, gone)) widgets = true;
    int image = raw.Add("<< /Type /XObject /Subtype /Image /Width " + std::to_string(img.pixelWidth) + " /Height " +
                        std::to_string(img.pixelHeight) +
                        " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode >>");
    raw.objs[image].stream = img.jpeg;
    raw.objs[image].hasStream = true;
    std::string w = Num(img.width), h = Num(img.height);
    std::string draw = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
    int content = raw.Add("<< >>");
    raw.objs[content].stream.assign(draw.begin(), draw.end());
    raw.objs[content].hasStream = true;

    Bytes& page = raw.objs[pageObj].body;
    std::string box = "[0 0 " + w + " " + h + "]";
    post::SetKey(page, "/Contents", raw.Ref(content));
    post::SetKey(page, "/Resources", "<< /XObject << /Im0 " + raw.Ref(image) + " >> >>");
    post::SetKey(page, "/MediaBox", box);
    post::SetKey(page, "/CropBox", box);
    post::SetKey(page, "/Rotate", "0");
    for (const char* key : {"/Annots", "/StructParents", "/Thumb", "/PieceInfo", "/Group", "/B", "/Metadata", "/AA",
                            "/TrimBox", "/BleedBox", "/ArtBox"})
      post::SetKey(page, key, "");
    // SetKey leaves a dictionary it cannot walk as it was.
    if (post::GetKey(page, "/Contents") != raw.Ref(content) || !post::GetKey(page, "/Annots").empty()) return false;
  }
  if (!gone.empty() || widgets) PruneForm(raw, gone, widgets);
  post::SetKey(raw.objs[raw.root].body, "/StructTreeRoot", "");
  post::SetKey(raw.objs[raw.root].body, "/MarkInfo", "");
  return true;
}
