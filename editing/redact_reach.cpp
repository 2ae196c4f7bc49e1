// What pages draw, for redaction. A walk from a page follows its content streams and the resource
// entries their operators name (through forms within forms, patterns, Type 3 glyphs and annotation
// appearances, each with the resources it falls back on), its annotations (not the appearance of a
// hidden widget) and the fields of its widgets (not their values, which the rewrite weighs by
// itself), and every other reference except the links back up (to pages, parents, replied-to notes
// and the structure tree).
#include "editing/redact_reach.h"
#include <algorithm>
#include <deque>
#include <map>
#include <utility>
#include "core/post_decode.h"

namespace {
using Bytes = std::vector<uint8_t>;

constexpr size_t kDecodeLimit = 32u << 20;  // a content stream longer than this counts as unreadable
constexpr int kMaxDepth = 64;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

bool TokIs(const Bytes& d, const post::Tok& t, const char* word) { return post::Is(d, t, word); }

// The object number of the reference that is the whole of d[s, e), else 0.
int RefAt(const Bytes& d, size_t s, size_t e) {
  size_t pos = s;
  post::Tok num = post::Next(d, pos, e), gen = post::Next(d, pos, e), r = post::Next(d, pos, e);
  if (num.kind != 1 || gen.kind != 1 || r.kind != 1 || !TokIs(d, r, "R") || post::Next(d, pos, e).kind != 0)
    return 0;
  for (const post::Tok& t : {num, gen})
    for (size_t i = t.start; i < t.end; ++i)
      if (d[i] < '0' || d[i] > '9') return 0;
  if (num.end - num.start > 9) return 0;
  return std::stoi(std::string(d.begin() + num.start, d.begin() + num.end));
}

// Calls f(key token, value start, value end) for each entry of the dictionary in d[s, e); false
// when it is no dictionary or is malformed.
template <class F>
bool EachEntry(const Bytes& d, size_t s, size_t e, F f) {
  size_t pos = s;
  if (post::Next(d, pos, e).kind != 5) return false;
  for (;;) {
    post::Tok key = post::Next(d, pos, e);
    if (key.kind == 6) return true;
    if (key.kind != 2) return false;
    size_t vs = 0, ve = 0;
    if (!post::SkipValue(d, pos, e, vs, ve) || d[vs] == '>') return false;
    f(key, vs, ve);
  }
}

// Calls f(start, end) for each element of the array in d[s, e); false when it is no array.
template <class F>
bool EachElement(const Bytes& d, size_t s, size_t e, F f) {
  size_t pos = s;
  if (post::Next(d, pos, e).kind != 7) return false;
  for (;;) {
    size_t peek = pos;
    post::Tok t = post::Next(d, peek, e);
    if (t.kind == 0) return false;
    if (t.kind == 8) return true;
    size_t vs = 0, ve = 0;
    if (!post::SkipValue(d, pos, e, vs, ve)) return false;
    f(vs, ve);
  }
}

bool IsDict(const Bytes& d) {
  size_t pos = 0;
  return post::Next(d, pos, d.size()).kind == 5;
}

bool NameIs(const std::string& value, const char* name) {
  Bytes v = ToBytes(value);
  size_t pos = 0;
  post::Tok t = post::Next(v, pos, v.size());
  return t.kind == 2 && TokIs(v, t, name) && post::Next(v, pos, v.size()).kind == 0;
}

bool Has(const Bytes& dict, const char* key) {
  std::string v = post::GetKey(dict, key);
  return !v.empty() && v != "null";
}

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name token with its #xx escapes decoded, slash included.
std::string NormalName(const Bytes& d, const post::Tok& t) {
  std::string out;
  for (size_t i = t.start; i < t.end; ++i) {
    if (d[i] == '#' && i + 2 < t.end && HexDigit(d[i + 1]) >= 0 && HexDigit(d[i + 2]) >= 0) {
      out += (char)(HexDigit(d[i + 1]) << 4 | HexDigit(d[i + 2]));
      i += 2;
    } else {
      out += (char)d[i];
    }
  }
  return out;
}

int CategoryOf(const Bytes& d, const post::Tok& key) {
  static const char* const kKeys[kCategories] = {"/XObject", "/Font",    "/ExtGState", "/ColorSpace",
                                                 "/Pattern", "/Shading", "/Properties"};
  for (int c = 0; c < kCategories; ++c)
    if (TokIs(d, key, kKeys[c])) return c;
  return -1;
}

// The category whose names an operator takes, -1 for none.
int OperatorCategory(const Bytes& d, const post::Tok& op) {
  static const struct {
    const char* op;
    int category;
  } kOps[] = {{"Do", kXObject},  {"Tf", kFont},     {"gs", kExtGState},  {"cs", kColorSpace}, {"CS", kColorSpace},
              {"scn", kPattern}, {"SCN", kPattern}, {"sh", kShading},    {"BDC", kProperties}, {"DP", kProperties}};
  for (const auto& o : kOps)
    if (TokIs(d, op, o.op)) return o.category;
  return -1;
}

bool IsSpace(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

bool IsOperand(const Bytes& d, const post::Tok& t) {
  int c = d[t.start];
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || TokIs(d, t, "true") ||
         TokIs(d, t, "false") || TokIs(d, t, "null");
}

// Skips an inline image from after its BI: the names of its dictionary may name a colour space;
// its data runs from one byte past ID to an EI standing between white space.
void InlineImage(const Bytes& d, size_t& pos, ContentNames& names) {
  for (;;) {
    post::Tok t = post::Next(d, pos, d.size());
    if (t.kind == 0) return;
    if (t.kind == 2) names.used[kColorSpace].insert(NormalName(d, t));
    if (t.kind == 1 && TokIs(d, t, "ID")) break;
  }
  for (size_t i = pos + 1; i + 1 < d.size(); ++i) {
    if (d[i] == 'E' && d[i + 1] == 'I' && IsSpace(d[i - 1]) &&
        (i + 2 == d.size() || IsSpace(d[i + 2]) || post::IsDelim(d[i + 2]))) {
      pos = i + 2;
      return;
    }
  }
  pos = d.size();
}

const char* const kBackLinks[] = {"/Parent", "/P", "/IRT", "/SE", "/StructTreeRoot"};
const char* const kValues[] = {"/V", "/DV", "/RV"};
const char* const kStructSkips[] = {"/Pg", "/Obj", "/Stm", "/StmOwn", "/P", "/Parent"};

template <size_t N>
bool OneOf(const Bytes& d, const post::Tok& key, const char* const (&keys)[N]) {
  for (const char* k : keys)
    if (TokIs(d, key, k)) return true;
  return false;
}

bool IsAnnotDict(const Bytes& b) {
  return NameIs(post::GetKey(b, "/Type"), "/Annot") || (Has(b, "/Subtype") && Has(b, "/Rect"));
}

bool IsFieldDict(const Bytes& b) {
  return Has(b, "/FT") || (Has(b, "/T") && (Has(b, "/Kids") || Has(b, "/Parent")));
}

// The objects a walk reaches. Items carry the resources that content without resources of its own
// falls back on: an index into `contexts`, each with the enclosing one as parent.
class Reach {
 public:
  enum Kind { kAny, kAnnot, kField, kPlain };
  Reach(const post::RawPdf& raw, const ObjMarks& isPage)
      : marks(raw.objs.size(), 0), raw_(raw), isPage_(isPage), seen_(raw.objs.size(), 0),
        fieldSeen_(raw.objs.size(), 0) {}

  ObjMarks marks;
  // While set, the walk also notes the tiling patterns, Type 3 fonts, graphics states and annotations
  // it meets; Inner() then walks again from those alone.
  bool noteInner = false;

  void Page(int n);
  void Inner();
  void Document();
  void Structure();
  void Run() {
    while (!stack_.empty()) {
      Item item = stack_.back();
      stack_.pop_back();
      Visit(item);
    }
  }

 private:
  struct Item {
    int obj, ctx;
    Kind kind;
  };
  struct Context {
    Bytes res;
    int parent;
  };

  // The value in d[s, e) or, when it is a reference, the body of the object it names (marked as
  // reached); false for a reference to an object the file lacks.
  bool Resolve(const Bytes& d, size_t s, size_t e, Bytes& out) {
    int r = RefAt(d, s, e);
    if (r && !ValidObj(raw_, r)) return false;
    out = r ? raw_.objs[r].body : Bytes(d.begin() + s, d.begin() + e);
    if (r) marks[r] = 1;
    return true;
  }
  void Push(int n, int ctx, Kind kind) {
    if (ValidObj(raw_, n) && !Marked(isPage_, n)) stack_.push_back({n, ctx, kind});
  }
  void Walk(const Bytes& d, size_t s, size_t e, int ctx, int depth, bool plain = false);
  void AllRefs(const Bytes& d, size_t s, size_t e, int ctx, Kind kind) {
    std::vector<int> refs;
    post::Refs(d, s, e, refs);
    for (int n : refs) Push(n, ctx, kind);
  }
  void Visit(const Item& item);
  bool OwnResources(const Bytes& dict, Bytes& res);
  void ContentUser(const Bytes& dict, const std::vector<int>& streams, int ctx, const char* skip);
  void UseResources(int c, const ContentNames& names, int childCtx);
  ContentNames NamesOf(const std::vector<int>& streams);
  void Annotation(const Bytes& b, int ctx);
  void Field(const Bytes& b, int ctx);
  // Equal resources in the same enclosing context are one context (pages sharing one dictionary, say).
  int AddContext(Bytes res, int parent) {
    auto [it, added] = contextIndex_.try_emplace({std::string(res.begin(), res.end()), parent}, (int)contexts_.size());
    if (added) contexts_.push_back({std::move(res), parent});
    return it->second;
  }

  const post::RawPdf& raw_;
  const ObjMarks& isPage_;
  ObjMarks seen_, fieldSeen_;
  std::set<std::pair<int, int>> seenInContext_;
  std::vector<Item> stack_;
  std::deque<Context> contexts_;
  std::map<std::pair<std::string, int>, int> contextIndex_;
  std::vector<Item> inner_;
  std::vector<std::pair<Bytes, int>> innerInPlace_;  // annotations in place in /Annots, with their resources
};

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

bool Reach::OwnResources(const Bytes& dict, Bytes& res) {
  size_t s = 0, e = 0;
  return post::FindKey(dict, "/Resources", s, e) && Resolve(dict, s, e, res) && IsDict(res);
}

ContentNames Reach::NamesOf(const std::vector<int>& streams) {
  ContentNames names;
  Bytes data;
  for (int s : streams) {
    if (!ValidObj(raw_, s)) continue;
    marks[s] = 1;
    if (!raw_.objs[s].hasStream) continue;
    if (!post::DecodeStream(raw_.objs[s], data, kDecodeLimit)) {
      names.all = true;
      continue;
    }
    ScanContent(data, names);
  }
  return names;
}

// Follows the entries of resources `c` that the names use, with `childCtx` for what they draw.
void Reach::UseResources(int c, const ContentNames& names, int childCtx) {
  const Bytes& res = contexts_[c].res;
  bool ok = EachEntry(res, 0, res.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
    int cat = CategoryOf(res, key);
    if (cat < 0) return Walk(res, vs, ve, childCtx, 1);
    Bytes dict;
    if (!Resolve(res, vs, ve, dict)) return;
    bool read = EachEntry(dict, 0, dict.size(), [&](const post::Tok& name, size_t es, size_t ee) {
      std::string n = NormalName(dict, name);
      if (names.all || names.used[cat].count(n) || (cat == kColorSpace && n.rfind("/Default", 0) == 0)) {
        size_t pushed = stack_.size();
        Walk(dict, es, ee, childCtx, 2);
        // What a graphics state's soft mask draws is drawn apart from the content that sets it.
        if (noteInner && cat == kExtGState) inner_.insert(inner_.end(), stack_.begin() + pushed, stack_.end());
      }
    });
    if (!read) AllRefs(dict, 0, dict.size(), childCtx, kAny);
  });
  if (!ok) AllRefs(res, 0, res.size(), childCtx, kAny);
}

// A form, tiling pattern or Type 3 font: the names its streams use, in its own resources or, without
// them, in each enclosing one; every other key but `skip` is followed as it is.
void Reach::ContentUser(const Bytes& dict, const std::vector<int>& streams, int ctx, const char* skip) {
  Bytes own;
  int res = ctx;
  ContentNames names = NamesOf(streams);
  if (OwnResources(dict, own)) {
    res = AddContext(std::move(own), ctx);
    UseResources(res, names, res);
  } else {
    for (int c = ctx; c >= 0; c = contexts_[c].parent) UseResources(c, names, ctx);
  }
  EachEntry(dict, 0, dict.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
    if (!TokIs(dict, key, "/Resources") && !TokIs(dict, key, skip) && !OneOf(dict, key, kBackLinks))
      Walk(dict, vs, ve, res, 1);
  });
}

void Reach::Annotation(const Bytes& b, int ctx) {
  bool widget = IsWidgetDict(std::string(b.begin(), b.end()));
  bool shown = IsShown(std::string(b.begin(), b.end()));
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
  bool form = o.hasStream && (NameIs(post::GetKey(b, "/Subtype"), "/Form") || post::GetKey(b, "/PatternType") == "1");
  bool type3 = !form && NameIs(post::GetKey(b, "/Subtype"), "/Type3");
  if (dict && (form || type3)) {
    // Without resources of its own, what it draws depends on where it is drawn.
    Bytes own;
    if (OwnResources(b, own) ? seen_[n] : !seenInContext_.insert({n, item.ctx}).second) return;
    seen_[n] = marks[n] = 1;
    if (noteInner && (type3 || post::GetKey(b, "/PatternType") == "1")) inner_.push_back(item);
    if (form) return ContentUser(b, {n}, item.ctx, "/Length");
    std::vector<int> procs;
    std::string cp = post::GetKey(b, "/CharProcs");
    int holder = WholeRef(cp);
    Bytes procDict = holder ? (ValidObj(raw_, holder) ? raw_.objs[holder].body : Bytes()) : ToBytes(cp);
    if (holder && ValidObj(raw_, holder)) marks[holder] = 1;
    EachEntry(procDict, 0, procDict.size(), [&](const post::Tok&, size_t vs, size_t ve) {
      if (int p = RefAt(procDict, vs, ve)) procs.push_back(p);
    });
    return ContentUser(b, procs, item.ctx, "/CharProcs");
  }
  if (seen_[n]) return;
  seen_[n] = marks[n] = 1;
  if (dict && (item.kind == kAnnot || IsAnnotDict(b))) {
    if (noteInner) inner_.push_back({n, item.ctx, kAnnot});
    return Annotation(b, item.ctx);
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
  const Bytes& b = raw_.objs[n].body;
  int res = -1;
  Bytes inherited = ToBytes(InheritedValue(raw_, n, "/Resources")), own;
  if (Resolve(inherited, 0, inherited.size(), own) && IsDict(own)) res = AddContext(std::move(own), -1);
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
  ContentNames names = NamesOf(streams);
  if (res >= 0) UseResources(res, names, res);
  EachEntry(b, 0, b.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
    if (TokIs(b, key, "/Annots")) {
      Bytes arr;
      if (!Resolve(b, vs, ve, arr)) return;
      EachElement(arr, 0, arr.size(), [&](size_t es, size_t ee) {
        if (int annot = RefAt(arr, es, ee)) Push(annot, res, kAnnot);
        else if (arr[es] == '<') {
          Bytes annot(arr.begin() + es, arr.begin() + ee);
          if (noteInner) innerInPlace_.emplace_back(annot, res);
          Annotation(annot, res);
        }
      });
    } else if (!TokIs(b, key, "/Contents") && !TokIs(b, key, "/Resources") && !OneOf(b, key, kBackLinks)) {
      Walk(b, vs, ve, res, 1);
    }
  });
}

// Walks again, from the patterns, Type 3 fonts, graphics states and annotations noted, each in the resources it was met
// in; only what they reach stays marked.
void Reach::Inner() {
  std::vector<Item> from = std::move(inner_);
  std::vector<std::pair<Bytes, int>> inPlace = std::move(innerInPlace_);
  noteInner = false;
  for (ObjMarks* m : {&marks, &seen_, &fieldSeen_}) std::fill(m->begin(), m->end(), 0);
  seenInContext_.clear();
  for (const auto& [annot, ctx] : inPlace) Annotation(annot, ctx);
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

ObjMarks DrawnBy(const post::RawPdf& raw, const ObjMarks& isPage, const std::vector<int>& roots) {
  Reach reach(raw, isPage);
  for (int p : roots) {
    reach.Page(p);
    reach.Run();
  }
  return std::move(reach.marks);
}
}  // namespace

int WholeRef(const std::string& text) {
  Bytes d = ToBytes(text);
  return RefAt(d, 0, d.size());
}

bool ValidObj(const post::RawPdf& raw, int n) { return n > 0 && n < (int)raw.objs.size() && raw.objs[n].present; }

std::string BodyText(const post::RawPdf& raw, int n) {
  return ValidObj(raw, n) ? std::string(raw.objs[n].body.begin(), raw.objs[n].body.end()) : std::string();
}

bool ArrayElements(const std::string& text, std::vector<std::string>& out) {
  Bytes d = ToBytes(text);
  return EachElement(d, 0, d.size(), [&](size_t s, size_t e) { out.emplace_back(d.begin() + s, d.begin() + e); });
}

std::string InheritedValue(const post::RawPdf& raw, int page, const char* key) {
  std::set<int> seen;
  for (int n = page; ValidObj(raw, n) && seen.insert(n).second && seen.size() <= 1024;
       n = WholeRef(post::GetKey(raw.objs[n].body, "/Parent"))) {
    std::string v = post::GetKey(raw.objs[n].body, key);
    if (v.empty() || v == "null") continue;
    int r = WholeRef(v);
    if (!r || ValidObj(raw, r)) return v;
  }
  return {};
}

void ScanContent(const std::vector<uint8_t>& d, ContentNames& names) {
  std::vector<std::string> operands;  // the names since the last operator
  size_t pos = 0;
  for (;;) {
    post::Tok t = post::Next(d, pos, d.size());
    if (t.kind == 0) return;
    if (t.kind == 2) operands.push_back(NormalName(d, t));
    if (t.kind != 1 || IsOperand(d, t)) continue;
    if (TokIs(d, t, "BI")) {
      InlineImage(d, pos, names);
    } else if (int cat = OperatorCategory(d, t); cat >= 0) {
      names.used[cat].insert(operands.begin(), operands.end());
    }
    operands.clear();
  }
}

ObjMarks DrawnByPatternsGlyphsMasksAndAppearances(const post::RawPdf& raw, const std::vector<int>& pages) {
  ObjMarks isPage = PageMarks(raw, pages);
  Reach reach(raw, isPage);
  reach.noteInner = true;
  for (int p : pages) {
    reach.Page(p);
    reach.Run();
  }
  reach.Inner();
  return std::move(reach.marks);
}

RedactionSets SetsFor(const post::RawPdf& raw, const std::vector<int>& pages, const std::vector<int>& redacted,
                      const std::vector<int>& kept) {
  ObjMarks isPage = PageMarks(raw, pages);
  RedactionSets sets;
  sets.keptDraws = DrawnBy(raw, isPage, kept);
  ObjMarks drawn = DrawnBy(raw, isPage, redacted);
  Reach doc(raw, isPage), tree(raw, isPage);
  doc.Document();
  doc.Run();
  tree.Structure();
  tree.Run();
  sets.gone.assign(raw.objs.size(), 0);
  for (size_t n = 1; n < raw.objs.size(); ++n) {
    if ((!drawn[n] && !tree.marks[n]) || sets.keptDraws[n] || doc.marks[n] || isPage[n]) continue;
    const Bytes& b = raw.objs[n].body;
    if (IsDict(b) && NameIs(post::GetKey(b, "/Type"), "/Pages")) continue;
    sets.gone[n] = (int)n != raw.root && (int)n != raw.info;
  }
  for (int p : kept)
    for (const std::string& entry : AnnotEntries(raw, p))
      if (int a = WholeRef(entry)) sets.keptAnnots.insert(a);
  return sets;
}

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

bool IsShown(const std::string& annot) {
  Bytes b = ToBytes(annot);
  std::string f = post::GetKey(b, "/F");
  if (f.empty() || f.find_first_not_of("0123456789") != std::string::npos || f.size() > 9) return true;
  int flags = std::stoi(f);
  return !(flags & 2) && !(flags & 32);  // Hidden, NoView
}

int ValueHolder(const post::RawPdf& raw, const std::string& widget, int self) {
  Bytes w = ToBytes(widget);
  if (Has(w, "/V")) return self;
  std::set<int> seen;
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

namespace {
// The value in d[s, e) without references to gone objects: a dictionary loses such an entry, an
// array element or a lone value becomes null. Unchanged text when nothing in it is gone.
std::string Scrubbed(const Bytes& d, size_t s, size_t e, const ObjMarks& gone, int depth) {
  std::string original(d.begin() + s, d.begin() + e);
  std::vector<int> refs;
  post::Refs(d, s, e, refs);
  if (std::none_of(refs.begin(), refs.end(), [&](int n) { return Marked(gone, n); })) return original;
  size_t pos = s;
  post::Tok t = post::Next(d, pos, e);
  if (t.kind != 5 && t.kind != 7) return Marked(gone, RefAt(d, s, e)) ? "null" : original;
  if (depth > kMaxDepth) return original;
  std::string out = t.kind == 5 ? "<<" : "[";
  bool ok = t.kind == 5 ? EachEntry(d, s, e,
                                    [&](const post::Tok& key, size_t vs, size_t ve) {
                                      if (Marked(gone, RefAt(d, vs, ve))) return;
                                      out.push_back(' ');
                                      out.append(d.begin() + key.start, d.begin() + key.end);
                                      out.push_back(' ');
                                      out.append(Scrubbed(d, vs, ve, gone, depth + 1));
                                    })
                        : EachElement(d, s, e, [&](size_t vs, size_t ve) {
                            if (out.size() > 1) out.push_back(' ');
                            out.append(Scrubbed(d, vs, ve, gone, depth + 1));
                          });
  return ok ? out + (t.kind == 5 ? " >>" : "]") : original;
}
}  // namespace

bool DropReferences(std::vector<uint8_t>& body, const ObjMarks& gone) {
  std::vector<int> refs;
  post::Refs(body, 0, body.size(), refs);
  bool any = false;
  for (int n : refs) any = any || Marked(gone, n);
  if (!any) return true;
  body = ToBytes(Scrubbed(body, 0, body.size(), gone, 0));
  refs.clear();
  post::Refs(body, 0, body.size(), refs);
  for (int n : refs)
    if (Marked(gone, n)) return false;
  return true;
}
