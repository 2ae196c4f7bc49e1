// What pages draw, for redaction. A walk from a page follows its content streams and the resource
// entries their operators name (through forms within forms, patterns, Type 3 glyphs and annotation
// appearances, each looking names up where PDFium does), its annotations (not the appearance of a
// widget that shows nothing) and the fields of its widgets (not their values, which the rewrite weighs by
// itself), and every other reference except the links back up (to pages, parents, replied-to notes
// and the structure tree).
#include "editing/redact_reach.h"
#include <algorithm>
#include <deque>
#include <map>
#include <tuple>
#include <utility>
#include "core/post_content.h"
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

bool IsOperand(const Bytes& d, const post::Tok& t) {
  int c = d[t.start];
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || TokIs(d, t, "true") ||
         TokIs(d, t, "false") || TokIs(d, t, "null");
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

// The objects a walk reaches. Items carry the context in which content they hold is read, as PDFium
// reads it: the resources its names are looked up in, the page's resources that a category missing
// there falls back on, and the resources of the page being drawn (for soft masks). Each is an index
// into `dicts_`, -1 for none.
class Reach {
 public:
  enum Kind { kAny, kAnnot, kField, kPlain };
  // `broad`: also count as drawn what a name could take from the resources of the page being drawn
  // whatever the fallback rules, so that nothing another reader might show is missed.
  // `guess`: content that cannot be read uses every name of its resources; otherwise none.
  Reach(const post::RawPdf& raw, const ObjMarks& isPage, bool broad = false, bool guess = true)
      : marks(raw.objs.size(), 0), raw_(raw), isPage_(isPage), broad_(broad), guess_(guess),
        seen_(raw.objs.size(), 0), fieldSeen_(raw.objs.size(), 0) {}

  ObjMarks marks;
  bool unread = false;  // some content could not be read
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
    int page;  // the page an annotation is listed on, 0 for none
  };
  struct Context {
    int res = -1, page = -1, drawn = -1;
    bool operator<(const Context& o) const {
      return std::tie(res, page, drawn) < std::tie(o.res, o.page, o.drawn);
    }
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
  void Push(int n, int ctx, Kind kind, int page = 0) {
    if (ValidObj(raw_, n) && !Marked(isPage_, n)) stack_.push_back({n, ctx, kind, page});
  }
  void Walk(const Bytes& d, size_t s, size_t e, int ctx, int depth, bool plain = false);
  void AllRefs(const Bytes& d, size_t s, size_t e, int ctx, Kind kind) {
    std::vector<int> refs;
    post::Refs(d, s, e, refs);
    for (int n : refs) Push(n, ctx, kind);
  }
  void Visit(const Item& item);
  int OwnResources(const Bytes& dict);
  void ContentUser(const Bytes& dict, const std::vector<int>& streams, int ctx, const char* skip);
  void UseResources(int ctx, const ContentNames& names);
  void UseNames(const Bytes& dict, int cat, const ContentNames& names, int ctx);
  void GraphicsState(const Bytes& d, size_t s, size_t e, int ctx);
  ContentNames NamesOf(const std::vector<int>& streams, int ctx, bool joined);
  ContentNames CachedNames(const std::vector<int>& streams, int ctx);
  std::string ColourSpace(int ctx, const std::string& name) const;
  void Annotation(const Bytes& b, int ctx, int page);
  void Field(const Bytes& b, int ctx);
  void Form(int n, int ctx);
  void Type3(int n, int ctx);
  Context At(int ctx) const { return ctx < 0 ? Context() : contexts_[ctx]; }
  // Equal dictionaries are one (pages sharing one resource dictionary, say), and so are equal contexts.
  int AddDict(Bytes d) {
    auto [it, added] = dictIndex_.try_emplace(std::string(d.begin(), d.end()), (int)dicts_.size());
    if (added) dicts_.push_back(std::move(d));
    return it->second;
  }
  int AddContext(const Context& c) {
    auto [it, added] = contextIndex_.try_emplace(c, (int)contexts_.size());
    if (added) contexts_.push_back(c);
    return it->second;
  }

  const post::RawPdf& raw_;
  const ObjMarks& isPage_;
  bool broad_, guess_;
  ObjMarks seen_, fieldSeen_;
  std::set<std::pair<int, int>> seenInContext_;
  std::vector<Item> stack_;
  std::deque<Bytes> dicts_;
  std::map<std::string, int> dictIndex_;
  std::vector<Context> contexts_;
  std::map<Context, int> contextIndex_;
  std::map<std::tuple<std::vector<int>, int, int>, ContentNames> names_;
  std::vector<Item> inner_;
  std::vector<std::tuple<Bytes, int, int>> innerInPlace_;  // annotations in place in /Annots: context, page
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

// The dictionary's /Resources when it is a dictionary, as an index into dicts_; -1 otherwise.
int Reach::OwnResources(const Bytes& dict) {
  size_t s = 0, e = 0;
  Bytes res;
  if (!post::FindKey(dict, "/Resources", s, e) || !Resolve(dict, s, e, res) || !IsDict(res)) return -1;
  return AddDict(std::move(res));
}

// The names that streams read in `ctx` use. `joined`: the streams are the parts of one content
// stream, read with a space after each part as PDFium joins a page's contents; otherwise each is read
// by itself (the glyphs of a Type 3 font).
ContentNames Reach::NamesOf(const std::vector<int>& streams, int ctx, bool joined) {
  ContentNames names;
  Bytes data, all;
  auto scan = [&](const Bytes& content) {
    ScanContent(content, names, [&](const std::string& name) { return ColourSpace(ctx, name); }, &raw_);
  };
  for (int s : streams) {
    if (!ValidObj(raw_, s)) continue;
    marks[s] = 1;
    if (!raw_.objs[s].hasStream) continue;
    if (!post::DecodeStream(raw_.objs[s], data, kDecodeLimit, &raw_) || data.size() > kDecodeLimit - all.size()) {
      names.all = true;
      continue;
    }
    if (!joined) {
      scan(data);
      continue;
    }
    all.insert(all.end(), data.begin(), data.end());
    all.push_back(' ');
  }
  if (joined && !names.all) scan(all);
  unread = unread || names.all;
  return names;
}

// NamesOf for a form, pattern or glyph, read once for each set of resources it is read with.
ContentNames Reach::CachedNames(const std::vector<int>& streams, int ctx) {
  Context c = At(ctx);
  auto key = std::make_tuple(streams, c.res, c.page);
  auto it = names_.find(key);
  if (it == names_.end()) return names_[key] = NamesOf(streams, ctx, false);
  for (int s : streams)
    if (ValidObj(raw_, s)) marks[s] = 1;
  return it->second;
}

// The colour space that content read in `ctx` finds under a name: in its own resources' /ColorSpace
// or, when they have none, in the page's.
std::string Reach::ColourSpace(int ctx, const std::string& name) const {
  Context c = At(ctx);
  for (int d : {c.res, c.page}) {
    if (d < 0) continue;
    std::string list = post::GetKey(dicts_[d], "/ColorSpace");
    if (int r = WholeRef(list)) list = BodyText(raw_, r);
    Bytes dict = ToBytes(list);
    if (!IsDict(dict)) continue;
    std::string value = post::GetKey(dict, name.c_str());
    if (int r = WholeRef(value)) value = BodyText(raw_, r);
    return value;
  }
  return {};
}

// Follows the entries of a category dictionary that the names use; what they draw is read in `ctx`.
void Reach::UseNames(const Bytes& dict, int cat, const ContentNames& names, int ctx) {
  bool read = EachEntry(dict, 0, dict.size(), [&](const post::Tok& name, size_t es, size_t ee) {
    std::string n = NormalName(dict, name);
    bool used = (names.all && guess_) || names.used[cat].count(n) ||
                (cat == kColorSpace && n.rfind("/Default", 0) == 0);
    if (!used) return;
    if (cat != kExtGState) return Walk(dict, es, ee, ctx, 2);
    size_t pushed = stack_.size();
    GraphicsState(dict, es, ee, ctx);
    // What a graphics state's soft mask draws is drawn apart from the content that sets it.
    if (noteInner) inner_.insert(inner_.end(), stack_.begin() + pushed, stack_.end());
  });
  if (!read) AllRefs(dict, 0, dict.size(), ctx, kAny);
}

// A graphics state: a soft mask's group is drawn with the resources of the page being drawn, wherever
// the state is set; everything else is followed as it is.
void Reach::GraphicsState(const Bytes& d, size_t s, size_t e, int ctx) {
  Bytes gs, mask;
  if (!Resolve(d, s, e, gs) || !IsDict(gs)) return Walk(d, s, e, ctx, 2);
  int drawn = At(ctx).drawn;
  int maskCtx = AddContext({drawn, drawn, drawn});
  EachEntry(gs, 0, gs.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
    if (!TokIs(gs, key, "/SMask") || !Resolve(gs, vs, ve, mask) || !IsDict(mask)) return Walk(gs, vs, ve, ctx, 3);
    EachEntry(mask, 0, mask.size(), [&](const post::Tok& mk, size_t ms, size_t me) {
      Walk(mask, ms, me, TokIs(mask, mk, "/G") ? maskCtx : ctx, 4);
    });
  });
}

// Follows what the names of content read in `ctx` take: a category its resources lack is taken from
// the page's resources.
void Reach::UseResources(int ctx, const ContentNames& names) {
  Context c = At(ctx);
  bool has[kCategories] = {};
  if (c.res >= 0) {
    const Bytes& res = dicts_[c.res];
    bool ok = EachEntry(res, 0, res.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
      int cat = CategoryOf(res, key);
      if (cat < 0) return Walk(res, vs, ve, ctx, 1);
      Bytes dict;
      if (!Resolve(res, vs, ve, dict) || !IsDict(dict)) return;
      has[cat] = true;
      UseNames(dict, cat, names, ctx);
    });
    if (!ok) AllRefs(res, 0, res.size(), ctx, kAny);
  }
  auto fallBack = [&](int d, bool every) {
    if (d < 0 || d == c.res) return;
    const Bytes& page = dicts_[d];
    EachEntry(page, 0, page.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
      int cat = CategoryOf(page, key);
      Bytes dict;
      if (cat >= 0 && (every || !has[cat]) && Resolve(page, vs, ve, dict) && IsDict(dict))
        UseNames(dict, cat, names, ctx);
    });
  };
  fallBack(c.page, false);
  if (broad_) fallBack(c.drawn, true);
}

// A form, tiling pattern or Type 3 glyph read in `ctx`: the names its streams use, and every other
// key but its resources and `skip` followed as it is.
void Reach::ContentUser(const Bytes& dict, const std::vector<int>& streams, int ctx, const char* skip) {
  UseResources(ctx, CachedNames(streams, ctx));
  EachEntry(dict, 0, dict.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
    if (!TokIs(dict, key, "/Resources") && !TokIs(dict, key, skip) && !OneOf(dict, key, kBackLinks))
      Walk(dict, vs, ve, ctx, 1);
  });
}

// A form drawn in `ctx` (by Do, as an appearance or as a soft mask) reads its names in its own
// resources, else in those it is drawn with, else the page's. A tiling pattern has its own or none,
// and nothing to fall back on.
void Reach::Form(int n, int ctx) {
  const Bytes& b = raw_.objs[n].body;
  Context c = At(ctx), own;
  own.res = OwnResources(b);
  own.drawn = c.drawn;
  if (post::GetKey(b, "/PatternType") != "1") {
    if (own.res < 0) own.res = c.res >= 0 ? c.res : c.page;
    own.page = c.page;
  }
  int formCtx = AddContext(own);
  if (!seenInContext_.insert({n, formCtx}).second) return;
  seen_[n] = marks[n] = 1;
  if (noteInner && post::GetKey(b, "/PatternType") == "1") inner_.push_back({n, ctx, kAny, 0});
  ContentUser(b, {n}, formCtx, "/Length");
}

// A Type 3 font used in `ctx`: its glyphs read their names in their own resources, else the font's,
// else those the font is used with, which stand in for the page's.
void Reach::Type3(int n, int ctx) {
  const Bytes& b = raw_.objs[n].body;
  Context c = At(ctx);
  int fontRes = OwnResources(b);
  int base = fontRes >= 0 ? fontRes : c.res;
  int fontCtx = AddContext({base, base, c.drawn});
  if (!seenInContext_.insert({n, fontCtx}).second) return;
  seen_[n] = marks[n] = 1;
  if (noteInner) inner_.push_back({n, ctx, kAny, 0});
  std::string cp = post::GetKey(b, "/CharProcs");
  int holder = WholeRef(cp);
  Bytes procDict = holder ? (ValidObj(raw_, holder) ? raw_.objs[holder].body : Bytes()) : ToBytes(cp);
  if (holder && ValidObj(raw_, holder)) marks[holder] = 1;
  EachEntry(procDict, 0, procDict.size(), [&](const post::Tok&, size_t vs, size_t ve) {
    int p = RefAt(procDict, vs, ve);
    if (!ValidObj(raw_, p)) return;
    int glyphRes = OwnResources(raw_.objs[p].body);
    int glyphCtx = glyphRes >= 0 ? AddContext({glyphRes, base, c.drawn}) : fontCtx;
    ContentUser(raw_.objs[p].body, {p}, glyphCtx, "/Length");
  });
  ContentUser(b, {}, fontCtx, "/CharProcs");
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
  const Bytes& b = raw_.objs[n].body;
  int res = -1;
  Bytes inherited = ToBytes(InheritedValue(raw_, n, "/Resources")), own;
  if (Resolve(inherited, 0, inherited.size(), own) && IsDict(own)) res = AddDict(std::move(own));
  int ctx = AddContext({res, res, res});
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
                 bool guess = true, bool* unread = nullptr) {
  Reach reach(raw, isPage, broad, guess);
  for (int p : roots) {
    reach.Page(p);
    reach.Run();
  }
  if (unread) *unread = reach.unread;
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

void ScanContent(const std::vector<uint8_t>& d, ContentNames& names,
                 const std::function<std::string(const std::string&)>& colourSpaces, const post::RawPdf* raw) {
  std::vector<std::string> operands;  // the names since the last operator
  size_t pos = 0;
  for (;;) {
    post::Tok t = post::Next(d, pos, d.size());
    if (t.kind == 0) return;
    if (t.kind == 2) operands.push_back(NormalName(d, t));
    if (t.kind != 1 || IsOperand(d, t)) continue;
    if (TokIs(d, t, "BI")) {
      std::string space;
      if (!post::SkipInlineImage(d, pos, raw, colourSpaces, space)) {
        names.all = true;
        return;
      }
      if (!space.empty()) names.used[kColorSpace].insert(space);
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
  // What the pages that stay draw is read exactly as PDFium reads it; what the redacted pages drew, broadly.
  bool unread = false;
  sets.keptDraws = DrawnBy(raw, isPage, kept, false, true, &unread);
  ObjMarks drawn = DrawnBy(raw, isPage, redacted, true);
  if (unread) {
    // What the pages that stay draw for certain: an object the redacted pages drew that only the
    // unread content might draw decides nothing for sure.
    ObjMarks sure = DrawnBy(raw, isPage, kept, false, false);
    for (size_t n = 1; n < raw.objs.size() && !sets.unsure; ++n)
      sets.unsure = drawn[n] && sets.keptDraws[n] && !sure[n];
  }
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
  sets.keptAnnots = ListedAnnots(raw, kept);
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

namespace {
struct Box {
  double l = 0, b = 0, r = 0, t = 0;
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
  return {std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
}

// The part of a page that is drawn: its crop box within its media box (US Letter without one).
Box VisibleBox(const post::RawPdf& raw, int page) {
  Box media = BoxOf(raw, InheritedValue(raw, page, "/MediaBox"));
  if (media.Empty()) media = {0, 0, 612, 792};
  Box crop = BoxOf(raw, InheritedValue(raw, page, "/CropBox"));
  if (crop.Empty()) return media;
  return {std::max(crop.l, media.l), std::max(crop.b, media.b), std::min(crop.r, media.r), std::min(crop.t, media.t)};
}
}  // namespace

bool IsShown(const post::RawPdf& raw, const std::string& annot, int page) {
  Bytes b = ToBytes(annot);
  std::string f = post::GetKey(b, "/F");
  if (int r = WholeRef(f)) f = BodyText(raw, r);
  int flags = 0;
  if (!f.empty() && f.size() <= 9 && f.find_first_not_of("0123456789") == std::string::npos) flags = std::stoi(f);
  const int kHidden = 2, kPrint = 4, kNoView = 32;
  if ((flags & kHidden) || ((flags & kNoView) && !(flags & kPrint))) return false;
  Box rect = BoxOf(raw, post::GetKey(b, "/Rect"));
  if (rect.Empty()) return false;
  if (!ValidObj(raw, page)) page = WholeRef(post::GetKey(b, "/P"));
  if (!ValidObj(raw, page)) return true;
  Box view = VisibleBox(raw, page);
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
        if (std::find(on.begin(), on.end(), p) == on.end()) on.push_back(p);
      }
  return out;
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
