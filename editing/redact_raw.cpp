// The raw-document side of redaction: each marked page becomes a page that shows its picture alone,
// and whatever only the marked pages drew or listed (see core/reach.h) leaves the file with every
// reference to it: names in shared resources, annotations, fields and the values they showed, and the
// structure tree.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>
#include "core/reach.h"
#include "editing/redaction.h"

namespace {
using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string ToText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The value text of a key, following one reference to the object that holds it; `holder` is that
// object's number, 0 when the value stands in the dictionary itself.
std::string Resolved(const post::RawPdf& raw, const Bytes& dict, const char* key, int& holder) {
  std::string v = post::GetKey(dict, key);
  holder = WholeRef(v);
  if (!holder) return v;
  if (!ValidObj(raw, holder)) {
    holder = 0;
    return {};
  }
  return BodyText(raw, holder);
}

void Drop(post::Obj& o) {
  o.body = ToBytes("null");
  o.stream.clear();
  o.hasStream = false;
}

bool IsName(const std::string& value, const char* name) {
  Bytes v = ToBytes(value);
  size_t pos = 0;
  post::Tok t = post::Next(v, pos, v.size());
  return t.kind == 2 && post::Is(v, t, name) && post::Next(v, pos, v.size()).kind == 0;
}

// Resources, boxes and rotation that the pages take from their /Parent chain are copied onto the
// pages, then removed from every page tree node, so no node keeps alive what only the redacted
// pages used.
void PushDownInherited(post::RawPdf& raw, const std::vector<int>& pages) {
  static const char* const kKeys[4] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};
  std::set<int> isPage(pages.begin(), pages.end()), nodes;
  for (int page : isPage) {
    if (!ValidObj(raw, page)) continue;
    for (const char* key : kKeys) {
      std::string v = InheritedValue(raw, page, key);
      if (!v.empty() && v != post::GetKey(raw.objs[page].body, key)) post::SetKey(raw.objs[page].body, key, v);
    }
    std::set<int> seen = {page};
    for (int up = WholeRef(post::GetKey(raw.objs[page].body, "/Parent")); ValidObj(raw, up) && seen.insert(up).second;
         up = WholeRef(post::GetKey(raw.objs[up].body, "/Parent")))
      if (!isPage.count(up)) nodes.insert(up);
  }
  std::vector<int> stack = {post::FirstRef(post::GetKey(raw.objs[raw.root].body, "/Pages"))};
  std::set<int> walked;
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    if (!ValidObj(raw, n) || isPage.count(n) || !walked.insert(n).second) continue;
    nodes.insert(n);
    post::KidsOf(raw, n, stack);
  }
  for (int n : nodes)
    for (const char* key : kKeys) post::SetKey(raw.objs[n].body, key, "");
}

// A page object PDFium can load as a page: a dictionary, no stream, /Type /Page.
bool IsPageDict(const post::RawPdf& raw, int n) {
  if (!ValidObj(raw, n) || raw.objs[n].hasStream) return false;
  const Bytes& body = raw.objs[n].body;
  size_t pos = 0;
  return post::Next(body, pos, body.size()).kind == 5 && IsName(post::GetKey(body, "/Type"), "/Page");
}

std::string PruneFields(post::RawPdf& raw, const std::string& arr, ObjMarks& gone, std::set<int>& seen, bool& changed);

// A field whose kids all went goes too, with its value.
void PruneField(post::RawPdf& raw, int n, ObjMarks& gone, std::set<int>& seen) {
  int holder = 0;
  std::string kids = Resolved(raw, raw.objs[n].body, "/Kids", holder);
  if (kids.empty()) return;
  bool changed = false;
  std::string left = PruneFields(raw, kids, gone, seen, changed);
  if (!changed) return;
  std::vector<std::string> rest;
  ArrayElements(left, rest);
  if (rest.empty()) {
    Drop(raw.objs[n]);
    gone[n] = 1;
  } else if (holder) {
    raw.objs[holder].body = ToBytes(left);
  } else {
    post::SetKey(raw.objs[n].body, "/Kids", left);
  }
}

// The array without the fields that are gone; the fields it names are pruned first.
std::string PruneFields(post::RawPdf& raw, const std::string& arr, ObjMarks& gone, std::set<int>& seen, bool& changed) {
  std::vector<std::string> items;
  if (!ArrayElements(arr, items)) return arr;
  std::string out = "[";
  for (const std::string& item : items) {
    int n = WholeRef(item);
    if (n && !Marked(gone, n) && ValidObj(raw, n) && seen.insert(n).second) PruneField(raw, n, gone, seen);
    if (Marked(gone, n)) {
      changed = true;
      continue;
    }
    if (out.size() > 1) out += " ";
    out += item;
  }
  return out + "]";
}

// Takes gone widgets and the fields they leave empty out of the form; without its widgets the
// form's XFA description would still hold their values, so it goes too.
void PruneForm(post::RawPdf& raw, ObjMarks& gone, bool widgets) {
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

// A value that a widget of a redacted page showed stays only when a widget on a page that stays
// shows it too; otherwise the field loses it, and the other widgets lose the appearances that
// drew it. True when the redacted pages held a widget at all.
bool ClearShownValues(post::RawPdf& raw, const std::vector<int>& redacted, const RedactionSets& sets) {
  bool widgets = false;
  std::set<int> done;
  for (int page : redacted)
    for (const std::string& entry : AnnotEntries(raw, page)) {
      int self = WholeRef(entry);
      std::string widget = self ? BodyText(raw, self) : entry;
      if (!IsWidgetDict(widget)) continue;
      widgets = true;
      int holder = ValueHolder(raw, widget, self);
      if (!holder || Marked(sets.gone, holder) || !done.insert(holder).second) continue;
      std::vector<int> shown = ValueWidgets(raw, holder);
      if (std::any_of(shown.begin(), shown.end(), [&](int w) {
            return !Marked(sets.gone, w) && ShownOnAny(raw, w, sets.keptAnnots);
          }))
        continue;
      for (const char* key : {"/V", "/DV", "/RV"}) post::SetKey(raw.objs[holder].body, key, "");
      for (int w : shown)
        for (const char* key : {"/AP", "/AS"}) post::SetKey(raw.objs[w].body, key, "");
    }
  return widgets;
}

// The document is no longer tagged: the structure tree goes with every reference into it.
void DropStructure(post::RawPdf& raw) {
  post::SetKey(raw.objs[raw.root].body, "/StructTreeRoot", "");
  post::SetKey(raw.objs[raw.root].body, "/MarkInfo", "");
  for (post::Obj& o : raw.objs)
    if (o.present)
      for (const char* key : {"/StructParents", "/StructParent", "/SE"}) post::SetKey(o.body, key, "");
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

// The page dictionary of a picture: only what showing it takes, the link to its parent and a
// plain /UserUnit kept.
std::string PicturePage(const Bytes& old, const PageImg& img, const std::string& content, const std::string& image) {
  std::string w = Num(img.width), h = Num(img.height), box = "[0 0 " + w + " " + h + "]";
  std::string page = "<< /Type /Page";
  std::string parent = post::GetKey(old, "/Parent");
  if (WholeRef(parent)) page += " /Parent " + parent;
  page += " /Contents " + content + " /Resources << /XObject << /Im0 " + image + " >> >> /MediaBox " + box +
          " /CropBox " + box + " /Rotate 0";
  std::string unit = post::GetKey(old, "/UserUnit");
  if (!unit.empty() && unit.find_first_not_of("0123456789.") == std::string::npos) page += " /UserUnit " + unit;
  return page + " >>";
}
}  // namespace

bool RedactRawPages(post::RawPdf& raw, const std::vector<PageImg>& imgs, RedactRefusal* why) {
  std::vector<int> pages = raw.Pages();
  // Each target is a page dictionary that takes no other page number.
  for (const PageImg& img : imgs)
    if (img.page < 0 || img.page >= (int)pages.size() || !IsPageDict(raw, pages[img.page]) ||
        std::count(pages.begin(), pages.end(), pages[img.page]) != 1)
      return false;
  if (!PastEveryReference(raw)) return false;
  PushDownInherited(raw, pages);
  std::vector<int> redacted, kept;
  for (const PageImg& img : imgs) redacted.push_back(pages[img.page]);
  for (int p : pages)
    if (p && std::find(redacted.begin(), redacted.end(), p) == redacted.end()) kept.push_back(p);
  RedactionSets sets = SetsFor(raw, pages, redacted, kept);
  if (sets.unsure) {
    if (why) *why = sets.tooNested ? RedactRefusal::TooNested : RedactRefusal::Unreadable;
    return false;
  }
  bool widgets = ClearShownValues(raw, redacted, sets);
  ObjMarks gone = sets.gone;
  for (size_t n = 1; n < gone.size(); ++n)
    if (gone[n]) Drop(raw.objs[n]);

  for (size_t i = 0; i < imgs.size(); ++i) {
    const PageImg& img = imgs[i];
    int image = raw.Add("<< /Type /XObject /Subtype /Image /Width " + std::to_string(img.pixelWidth) + " /Height " +
                        std::to_string(img.pixelHeight) +
                        " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode >>");
    raw.objs[image].stream = img.jpeg;
    raw.objs[image].hasStream = true;
    std::string draw = "q " + Num(img.width) + " 0 0 " + Num(img.height) + " 0 0 cm /Im0 Do Q";
    int content = raw.Add("<< >>");
    raw.objs[content].stream.assign(draw.begin(), draw.end());
    raw.objs[content].hasStream = true;
    Bytes& page = raw.objs[redacted[i]].body;
    page = ToBytes(PicturePage(page, img, raw.Ref(content), raw.Ref(image)));
  }
  PruneForm(raw, gone, widgets);
  DropStructure(raw);
  for (size_t n = 1; n < raw.objs.size(); ++n)
    if (raw.objs[n].present && !Marked(gone, (int)n) && !DropReferences(raw.objs[n].body, gone)) return false;
  return true;
}
