// Annotations and fields: which pages list and show an annotation, which widgets show a field's value.
#include "core/reach_annots.h"
#include <algorithm>
#include <set>
#include "core/reach_internal.h"
#include "core/reach_syntax.h"

namespace reach {
// Reads annotations and fields straight from the text of raw objects and keeps nothing between
// calls. ListedAnnots gathers /Annots references through AnnotEntries into a map from annotation
// to pages; ShownOnAny takes that map and puts the pages of one annotation to IsShown, which
// weighs flags and then rectangles. ValueHolder climbs /Parent from a widget to a value, and
// ValueWidgets goes down /Kids from such a holder.
bool IsAnnotDict(const Bytes& b) {
  return NameIs(post::GetKey(b, "/Type"), "/Annot") || (Has(b, "/Subtype") && Has(b, "/Rect"));
}

// /T alone is not enough, since markup annotations use that key for their title; it counts only
// beside /Kids or /Parent.
bool IsFieldDict(const Bytes& b) {
  return Has(b, "/FT") || (Has(b, "/T") && (Has(b, "/Kids") || Has(b, "/Parent")));
}
}  // namespace reach

using namespace reach;

std::vector<std::string> AnnotEntries(const post::RawPdf& raw, int page) {
  std::vector<std::string> out;
  if (!ValidObj(raw, page)) return out;
  std::string v = post::GetKey(raw.objs[page].body, "/Annots");
  if (int r = WholeRef(v)) v = BodyText(raw, r);
  ArrayElements(v, out);
  return out;
}

bool IsWidgetDict(const std::string& dict) {
  Bytes b = ToBytes(dict);
  return IsDict(b) && NameIs(post::GetKey(b, "/Subtype"), "/Widget");
}

namespace {
struct Box {
  double l = 0, b = 0, r = 0, t = 0;
  // A default Box is empty by this test, so BoxOf can return one for a value it cannot read.
  bool Empty() const { return l >= r || b >= t; }
};

// A rectangle value (in place or by reference) normalised; elements that are no number count as 0,
// and anything but an array of four is empty.
Box BoxOf(const post::RawPdf& raw, std::string v) {
  if (int r = WholeRef(v)) v = BodyText(raw, r);
  std::vector<std::string> items;
  Box box;
  if (!ArrayElements(v, items) || items.size() < 4) return box;
  double n[4] = {};
  for (int i = 0; i < 4; ++i) {
    std::string item = items[i];
    if (int r = WholeRef(item)) item = BodyText(raw, r);
    char* end = nullptr;
    n[i] = strtod(item.c_str(), &end);
    if (end == item.c_str()) n[i] = 0;
  }
  // The corners may come in either order: [100 200 50 80] gives l=50, b=80, r=100, t=200.
  return {std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
}

// The part of a page that is drawn: its crop box within its media box (US Letter without one).
Box VisibleBox(const post::RawPdf& raw, int page) {
  Box media = BoxOf(raw, InheritedValue(raw, page, "/MediaBox"));
  if (media.Empty()) media = {0, 0, 612, 792};
  Box crop = BoxOf(raw, InheritedValue(raw, page, "/CropBox"));
  if (crop.Empty()) return media;
  // A crop box outside the media box comes out inverted, such as l=700 and r=612, and the overlap
  // test in IsShown then fails for every rectangle.
  return {std::max(crop.l, media.l), std::max(crop.b, media.b), std::min(crop.r, media.r), std::min(crop.t, media.t)};
}
}  // namespace

bool IsShown(const post::RawPdf& raw, const std::string& annot, int page) {
  Bytes b = ToBytes(annot);
  std::string f = post::GetKey(b, "/F");
  if (int r = WholeRef(f)) f = BodyText(raw, r);
  int flags = 0;
  // Nine digits at most fit an int, so stoi cannot throw here; a value that is empty, signed or
  // longer leaves the flags at 0.
  if (!f.empty() && f.size() <= 9 && f.find_first_not_of("0123456789") == std::string::npos) flags = std::stoi(f);
  const int kHidden = 2, kPrint = 4, kNoView = 32;
  // 36 (NoView and Print) passes because it still prints, 32 alone does not, and Hidden rules out
  // both screen and print.
  if ((flags & kHidden) || ((flags & kNoView) && !(flags & kPrint))) return false;
  Box rect = BoxOf(raw, post::GetKey(b, "/Rect"));
  if (rect.Empty()) return false;
  if (!ValidObj(raw, page)) page = WholeRef(post::GetKey(b, "/P"));
  if (!ValidObj(raw, page)) return true;
  Box view = VisibleBox(raw, page);
  // The overlap must have an area: a rectangle from x=612 to 700 only touches a page that ends at
  // 612 and is not shown.
  return std::max(rect.l, view.l) < std::min(rect.r, view.r) && std::max(rect.b, view.b) < std::min(rect.t, view.t);
}

bool ShownOnAny(const post::RawPdf& raw, int annot, const AnnotPages& listed) {
  auto it = listed.find(annot);
  if (it == listed.end()) return false;
  std::string body = BodyText(raw, annot);
  return std::any_of(it->second.begin(), it->second.end(), [&](int page) { return IsShown(raw, body, page); });
}

AnnotPages ListedAnnots(const post::RawPdf& raw, const std::vector<int>& pages) {
  AnnotPages out;
  for (int p : pages)
    for (const std::string& entry : AnnotEntries(raw, p))
      if (int a = WholeRef(entry)) {
        std::vector<int>& on = out[a];
        // A page whose /Annots repeats a reference is still noted once.
        if (std::find(on.begin(), on.end(), p) == on.end()) on.push_back(p);
      }
  return out;
}

int ValueHolder(const post::RawPdf& raw, const std::string& widget, int self) {
  Bytes w = ToBytes(widget);
  if (Has(w, "/V")) return self;
  std::set<int> seen;
  // Inserting a parent met before fails, so a /Parent loop ends the climb with 0.
  for (int p = WholeRef(post::GetKey(w, "/Parent")); ValidObj(raw, p) && seen.insert(p).second;
       p = WholeRef(post::GetKey(raw.objs[p].body, "/Parent")))
    if (Has(raw.objs[p].body, "/V")) return p;
  return 0;
}

std::vector<int> ValueWidgets(const post::RawPdf& raw, int holder) {
  std::vector<int> out, stack = {holder};
  std::set<int> seen;
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    if (!ValidObj(raw, n) || !seen.insert(n).second) continue;
    const Bytes& b = raw.objs[n].body;
    // The holder is exempt because its own /V is the value being traced. With kids 6 and 7 where 7
    // has a /V, 7 is dropped with all below it and 6 is still looked at.
    if (n != holder && Has(b, "/V")) continue;
    if (IsWidgetDict(BodyText(raw, n))) out.push_back(n);
    std::string kids = post::GetKey(b, "/Kids");
    if (int r = WholeRef(kids)) kids = BodyText(raw, r);
    std::vector<std::string> items;
    ArrayElements(kids, items);
    for (const std::string& k : items)
      if (int c = WholeRef(k)) stack.push_back(c);
  }
  return out;
}
