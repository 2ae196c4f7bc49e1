// What pages draw. A walk from a page follows its content streams and the resource entries their
// operators name (through forms within forms, patterns, Type 3 glyphs and annotation appearances, each
// looking names up where PDFium does and, in a broad walk, where other readers do), the colour spaces
// its images name, its annotations (not the appearance of a widget that shows nothing) and the fields
// of its widgets (not their values, which the rewrite weighs by itself), and every other reference
// except the links back up (to pages, parents, replied-to notes and the structure tree).
#include "core/reach_walk.h"
#include <algorithm>
#include "core/reach_annots.h"

namespace reach {
// Follows the references of a value; dictionaries skip the keys that link back up.
void Reach::Walk(const Bytes& d, size_t s, size_t e, int ctx, int depth, bool plain) {
  Kind kind = plain ? kPlain : kAny;
  size_t pos = s;
  post::Tok t = post::Next(d, pos, e);
  if (t.kind != 5 && t.kind != 7) {
    if (int n = RefAt(d, s, e)) Push(n, ctx, kind);
    return;
  }
  if (depth > kMaxDepth) return AllRefs(d, s, e, ctx, kind);
  bool ok = t.kind == 5 ? EachEntry(d, s, e,
                                    [&](const post::Tok& key, size_t vs, size_t ve) {
                                      if (!(plain ? OneOf(d, key, kStructSkips) : OneOf(d, key, kBackLinks)))
                                        Walk(d, vs, ve, ctx, depth + 1, plain);
                                    })
                        : EachElement(d, s, e, [&](size_t vs, size_t ve) { Walk(d, vs, ve, ctx, depth + 1, plain); });
  if (!ok) AllRefs(d, s, e, ctx, kind);
}

void Reach::Annotation(const Bytes& b, int ctx, int page) {
  bool widget = IsWidgetDict(std::string(b.begin(), b.end()));
  bool shown = IsShown(raw_, std::string(b.begin(), b.end()), page);
  bool ok = EachEntry(b, 0, b.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
    if (TokIs(b, key, "/Parent")) {
      if (widget) Push(RefAt(b, vs, ve), ctx, kField);
    } else if (!OneOf(b, key, kBackLinks) && !(widget && !shown && TokIs(b, key, "/AP")) &&
               !(widget && OneOf(b, key, kValues))) {
      Walk(b, vs, ve, ctx, 1);
    }
  });
  if (!ok) Walk(b, 0, b.size(), ctx, 1);
}

void Reach::Field(const Bytes& b, int ctx) {
  EachEntry(b, 0, b.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
    if (TokIs(b, key, "/Parent")) Push(RefAt(b, vs, ve), ctx, kField);
    else if (!TokIs(b, key, "/Kids") && !OneOf(b, key, kBackLinks) && !OneOf(b, key, kValues)) Walk(b, vs, ve, ctx, 1);
  });
}

void Reach::Visit(const Item& item) {
  int n = item.obj;
  const post::Obj& o = raw_.objs[n];
  const Bytes& b = o.body;
  if (item.kind == kPlain) {
    if (seen_[n] || (IsDict(b) && NameIs(post::GetKey(b, "/Type"), "/Pages"))) return;
    seen_[n] = marks[n] = 1;
    return Walk(b, 0, b.size(), item.ctx, 0, true);
  }
  bool dict = IsDict(b);
  if (dict && NameIs(post::GetKey(b, "/Type"), "/Pages")) return;
  if (dict && item.kind == kField) {
    if (fieldSeen_[n]) return;
    fieldSeen_[n] = marks[n] = 1;
    return Field(b, item.ctx);
  }
  // What a form or Type 3 font draws depends on where it is drawn.
  if (dict && o.hasStream && (NameIs(post::GetKey(b, "/Subtype"), "/Form") || post::GetKey(b, "/PatternType") == "1"))
    return Form(n, item.ctx);
  if (dict && NameIs(post::GetKey(b, "/Subtype"), "/Type3")) return Type3(n, item.ctx);
  if (int defaults = At(item.ctx).defaults; defaults && dict && o.hasStream &&
                                            NameIs(post::GetKey(b, "/Subtype"), "/Image"))
    imageDefaults[n] |= defaults;
  // An image (for other readers, a shading too) may take its colour space from the resources it is
  // drawn with.
  if (dict && (NameIs(post::GetKey(b, "/Subtype"), "/Image") || (broad_ && Has(b, "/ShadingType")))) {
    size_t s = 0, e = 0;
    Bytes space;
    if (post::FindKey(b, "/ColorSpace", s, e) && Resolve(b, s, e, space) && !SpacesNamed(space, broad_).empty()) {
      if (!seenInContext_.insert({n, item.ctx}).second) return;
      seen_[n] = marks[n] = 1;
      UseSpacesNamed(space, item.ctx);
      return Walk(b, 0, b.size(), item.ctx, 0);
    }
  }
  if (seen_[n]) return;
  seen_[n] = marks[n] = 1;
  if (dict && (item.kind == kAnnot || IsAnnotDict(b))) {
    if (noteInner) inner_.push_back({n, item.ctx, kAnnot, item.page});
    return Annotation(b, item.ctx, item.page);
  }
  if (dict && IsFieldDict(b)) {
    fieldSeen_[n] = 1;
    return Field(b, item.ctx);
  }
  Walk(b, 0, b.size(), item.ctx, 0);
}

// A page: its content with its own or inherited resources, its annotations, and every other key
// but the link to its parent.
void Reach::Page(int n) {
  if (!ValidObj(raw_, n)) return;
  outerOnly_ = 0;
  const Bytes& b = raw_.objs[n].body;
  int res = -1;
  Bytes inherited = ToBytes(InheritedValue(raw_, n, "/Resources")), own;
  if (Resolve(inherited, 0, inherited.size(), own) && IsDict(own)) res = AddDict(std::move(own));
  int ctx = AddContext({res, res, res, Within(res, -1), DefaultsIn(res)});
  std::vector<int> streams;
  size_t s = 0, e = 0;
  if (post::FindKey(b, "/Contents", s, e)) {
    int r = RefAt(b, s, e);
    Bytes list;
    if (ValidObj(raw_, r) && raw_.objs[r].hasStream) {
      streams.push_back(r);
    } else if (Resolve(b, s, e, list)) {
      EachElement(list, 0, list.size(), [&](size_t vs, size_t ve) {
        if (int c = RefAt(list, vs, ve)) streams.push_back(c);
      });
    }
  }
  ContentNames names = NamesOf(streams, ctx, true);
  UseResources(ctx, names);
  EachEntry(b, 0, b.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
    if (TokIs(b, key, "/Annots")) {
      Bytes arr;
      if (!Resolve(b, vs, ve, arr)) return;
      EachElement(arr, 0, arr.size(), [&](size_t es, size_t ee) {
        if (int annot = RefAt(arr, es, ee)) Push(annot, ctx, kAnnot, n);
        else if (arr[es] == '<') {
          Bytes annot(arr.begin() + es, arr.begin() + ee);
          if (noteInner) innerInPlace_.emplace_back(annot, ctx, n);
          Annotation(annot, ctx, n);
        }
      });
    } else if (!TokIs(b, key, "/Contents") && !TokIs(b, key, "/Resources") && !OneOf(b, key, kBackLinks)) {
      Walk(b, vs, ve, ctx, 1);
    }
  });
}

// Walks again, from the patterns, Type 3 fonts, graphics states and annotations noted, each in the
// context it was met in; only what they reach stays marked.
void Reach::Inner() {
  std::vector<Item> from = std::move(inner_);
  auto inPlace = std::move(innerInPlace_);
  noteInner = false;
  for (ObjMarks* m : {&marks, &seen_, &fieldSeen_}) std::fill(m->begin(), m->end(), 0);
  seenInContext_.clear();
  spacesSeen_.clear();
  for (const auto& [annot, ctx, page] : inPlace) Annotation(annot, ctx, page);
  stack_.insert(stack_.end(), from.begin(), from.end());
  Run();
}

// The catalogue and the document information, without the page tree, the structure tree and the
// form's fields; of the form's default resources only the fonts and encodings that fill-in uses.
void Reach::Document() {
  const Bytes& cat = raw_.objs[raw_.root].body;
  marks[raw_.root] = 1;
  EachEntry(cat, 0, cat.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
    if (TokIs(cat, key, "/Pages") || OneOf(cat, key, kBackLinks)) return;
    if (!TokIs(cat, key, "/AcroForm")) return Walk(cat, vs, ve, -1, 1);
    Bytes form;
    if (!Resolve(cat, vs, ve, form)) return;
    EachEntry(form, 0, form.size(), [&](const post::Tok& fk, size_t fs, size_t fe) {
      if (TokIs(form, fk, "/Fields") || TokIs(form, fk, "/CO")) return;
      if (!TokIs(form, fk, "/DR")) return Walk(form, fs, fe, -1, 1);
      Bytes dr;
      if (!Resolve(form, fs, fe, dr)) return;
      EachEntry(dr, 0, dr.size(), [&](const post::Tok& dk, size_t ds, size_t de) {
        if (TokIs(dr, dk, "/Font") || TokIs(dr, dk, "/Encoding")) Walk(dr, ds, de, -1, 1);
      });
    });
  });
  if (ValidObj(raw_, raw_.info)) Push(raw_.info, -1, kAny);
}

// The structure tree from its root down, not into the pages, annotations and streams it points at.
void Reach::Structure() {
  const Bytes& cat = raw_.objs[raw_.root].body;
  size_t s = 0, e = 0;
  if (post::FindKey(cat, "/StructTreeRoot", s, e)) Walk(cat, s, e, -1, 1, true);
}

ObjMarks PageMarks(const post::RawPdf& raw, const std::vector<int>& pages) {
  ObjMarks isPage(raw.objs.size(), 0);
  for (int p : pages)
    if (ValidObj(raw, p)) isPage[p] = 1;
  return isPage;
}

ObjMarks DrawnBy(const post::RawPdf& raw, const ObjMarks& isPage, const std::vector<int>& roots, bool broad,
                 bool guess, bool* unread, bool* cut) {
  Reach reach(raw, isPage, broad, guess);
  for (int p : roots) {
    if (reach.cut) break;  // the other pages would each walk up to the bound again
    reach.Page(p);
    reach.Run();
  }
  if (unread) *unread = reach.unread;
  if (cut) *cut = reach.cut;
  return std::move(reach.marks);
}
}  // namespace reach
