// Names and their fallbacks: what the names of content take from the resources it is read with, and
// the resources that forms, patterns, Type 3 glyphs and soft masks read their names in, as PDFium
// looks them up and, in a broad walk, as other readers do.
#include "core/post_decode.h"
#include "core/reach.h"
#include "core/reach_walk.h"

namespace reach {
namespace {
constexpr size_t kDecodeLimit = 32u << 20;  // a content stream longer than this counts as unreadable

bool IsFamily(const std::string& name) {
  for (const char* f : {"/DeviceGray", "/DeviceRGB", "/DeviceCMYK", "/Pattern", "/G", "/RGB", "/CMYK", "/I"})
    if (name == f) return true;
  return false;
}
}  // namespace

std::set<std::string> SpacesNamed(const Bytes& v, bool within) {
  std::set<std::string> out;
  size_t pos = 0;
  post::Tok t = post::Next(v, pos, v.size());
  if (t.kind == 2) {
    if (!IsFamily(NormalName(v, t))) out.insert(NormalName(v, t));
  } else if (t.kind == 7 && within) {
    bool first = true;
    EachElement(v, 0, v.size(), [&](size_t s, size_t e) {
      size_t p = s;
      post::Tok name = post::Next(v, p, e);
      if (!first && name.kind == 2 && p == e && !IsFamily(NormalName(v, name))) out.insert(NormalName(v, name));
      first = false;
    });
  }
  return out;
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

// The DefaultSpace bits of the default colour spaces that resource dictionary `dict` names.
int Reach::DefaultsIn(int dict) const {
  if (dict < 0) return 0;
  std::string list = post::GetKey(dicts_[dict], "/ColorSpace");
  if (int r = WholeRef(list)) list = BodyText(raw_, r);
  Bytes spaces = ToBytes(list);
  int bits = 0;
  EachEntry(spaces, 0, spaces.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
    std::string name = NormalName(spaces, key), value(spaces.begin() + vs, spaces.begin() + ve);
    if (value == "null") return;
    if (name == "/DefaultGray") bits |= kDefaultGray;
    else if (name == "/DefaultRGB") bits |= kDefaultRGB;
    else if (name == "/DefaultCMYK") bits |= kDefaultCMYK;
  });
  return bits;
}

// Follows the entries of a category dictionary that the names use; what they draw is read in `ctx`.
void Reach::UseNames(const Bytes& dict, int cat, const ContentNames& names, int ctx) {
  bool read = EachEntry(dict, 0, dict.size(), [&](const post::Tok& name, size_t es, size_t ee) {
    std::string n = NormalName(dict, name);
    bool used = (names.all && guess_) || names.used[cat].count(n) ||
                (cat == kColorSpace && n.rfind("/Default", 0) == 0);
    if (used) UseEntry(dict, cat, es, ee, ctx);
  });
  if (!read) AllRefs(dict, 0, dict.size(), ctx, kAny);
}

// Follows the entry of a category dictionary named `name`; false when it has none.
bool Reach::UseName(const Bytes& dict, int cat, const std::string& name, int ctx) {
  bool found = false;
  EachEntry(dict, 0, dict.size(), [&](const post::Tok& key, size_t es, size_t ee) {
    if (found || NormalName(dict, key) != name) return;
    found = true;
    UseEntry(dict, cat, es, ee, ctx);
  });
  return found;
}

// One resource entry that content read in `ctx` uses.
void Reach::UseEntry(const Bytes& dict, int cat, size_t s, size_t e, int ctx) {
  if (cat == kExtGState) {
    size_t pushed = stack_.size();
    GraphicsState(dict, s, e, ctx);
    // What a graphics state's soft mask draws is drawn apart from the content that sets it.
    if (noteInner) inner_.insert(inner_.end(), stack_.begin() + pushed, stack_.end());
    return;
  }
  Walk(dict, s, e, ctx, 2);
  Bytes space;
  if (cat == kColorSpace && broad_ && Resolve(dict, s, e, space)) UseSpacesNamed(space, ctx);
}

// A /ColorSpace value met in `ctx` (of an image, a shading or a colour space): the spaces it names.
// PDFium looks up only an image's own name; other readers also the base or alternate of an array.
void Reach::UseSpacesNamed(const Bytes& value, int ctx) {
  ContentNames names;
  for (const std::string& name : SpacesNamed(value, broad_))
    if (spacesSeen_.insert({ctx, name}).second) names.used[kColorSpace].insert(name);
  if (!names.used[kColorSpace].empty()) UseResources(ctx, names);
}

// A graphics state: a soft mask's group is drawn with the resources of the page being drawn, wherever
// the state is set (other readers: within the forms it is set in); everything else is followed as it is.
void Reach::GraphicsState(const Bytes& d, size_t s, size_t e, int ctx) {
  Bytes gs, mask;
  if (!Resolve(d, s, e, gs) || !IsDict(gs)) return Walk(d, s, e, ctx, 2);
  Context c = At(ctx);
  int maskCtx = AddContext({c.drawn, c.drawn, c.drawn, c.outer, c.defaults | DefaultsIn(c.drawn)});
  EachEntry(gs, 0, gs.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
    if (!TokIs(gs, key, "/SMask") || !Resolve(gs, vs, ve, mask) || !IsDict(mask)) return Walk(gs, vs, ve, ctx, 3);
    EachEntry(mask, 0, mask.size(), [&](const post::Tok& mk, size_t ms, size_t me) {
      Walk(mask, ms, me, TokIs(mask, mk, "/G") ? maskCtx : ctx, 4);
    });
  });
}

// Follows what the names of content read in `ctx` take: a category its resources lack is taken from
// the page's resources; in a broad walk, also what NameByName finds.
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
  if (c.page >= 0 && c.page != c.res) {
    const Bytes& page = dicts_[c.page];
    EachEntry(page, 0, page.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
      int cat = CategoryOf(page, key);
      Bytes dict;
      if (cat >= 0 && !has[cat] && Resolve(page, vs, ve, dict) && IsDict(dict)) UseNames(dict, cat, names, ctx);
    });
  }
  if (broad_) NameByName(ctx, names);
}

// The dictionary of category `cat` in resources `dict` (an index into dicts_); empty for none.
Bytes Reach::CategoryIn(int dict, int cat) const {
  if (dict < 0) return {};
  std::string v = post::GetKey(dicts_[dict], CategoryKey(cat));
  if (int r = WholeRef(v)) v = BodyText(raw_, r);
  Bytes b = ToBytes(v);
  return IsDict(b) ? b : Bytes();
}

// Other readers look up a name that the resources lack name by name: in the resources of each form
// the content is drawn within, nearest first, up to the page's; or in the page's at once. Their
// default colour spaces count as used wherever they stand.
void Reach::NameByName(int ctx, const ContentNames& names) {
  Context c = At(ctx);
  std::vector<int> outer = c.outer >= 0 ? chains_[c.outer] : std::vector<int>();
  outer.push_back(c.drawn);
  for (int d : outer) UseNames(CategoryIn(d, kColorSpace), kColorSpace, ContentNames(), ctx);
  for (int cat = 0; cat < kCategories; ++cat) {
    if (names.all && guess_) {
      for (int d : outer) UseNames(CategoryIn(d, cat), cat, names, ctx);
      continue;
    }
    Bytes own = CategoryIn(c.res, cat);
    for (const std::string& name : names.used[cat]) {
      bool held = false;
      EachEntry(own, 0, own.size(), [&](const post::Tok& key, size_t, size_t) {
        held = held || NormalName(own, key) == name;
      });
      if (held) continue;
      for (int d : outer)
        if (UseName(CategoryIn(d, cat), cat, name, ctx)) break;
      UseName(CategoryIn(c.drawn, cat), cat, name, ctx);
    }
  }
}

// The outer resources of content drawn with resources `res` within those of `outer`, nearest first.
int Reach::Within(int res, int outer) {
  if (!broad_) return -1;
  std::vector<int> chain;
  if (res >= 0) chain.push_back(res);
  if (outer >= 0)
    for (int d : chains_[outer])
      if (d != res) chain.push_back(d);
  auto [it, added] = chainIndex_.try_emplace(chain, (int)chains_.size());
  if (added) chains_.push_back(std::move(chain));
  return it->second;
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
// and nothing to fall back on. Other readers look further within the resources it is drawn with.
void Reach::Form(int n, int ctx) {
  const Bytes& b = raw_.objs[n].body;
  Context c = At(ctx), own;
  own.res = OwnResources(b);
  own.drawn = c.drawn;
  own.outer = own.res >= 0 ? Within(own.res, c.outer) : c.outer;
  if (post::GetKey(b, "/PatternType") != "1") {
    if (own.res < 0) own.res = c.res >= 0 ? c.res : c.page;
    own.page = c.page;
  }
  own.defaults = c.defaults | DefaultsIn(own.res);
  int formCtx = AddContext(own);
  if (!seenInContext_.insert({n, formCtx}).second) return;
  seen_[n] = marks[n] = 1;
  if (noteInner && post::GetKey(b, "/PatternType") == "1") inner_.push_back({n, ctx, kAny, 0});
  ContentUser(b, {n}, formCtx, "/Length");
}

// A Type 3 font used in `ctx`: its glyphs read their names in their own resources, else the font's,
// else those the font is used with, which stand in for the page's. Other readers look in the font's,
// then within the resources it is used with.
void Reach::Type3(int n, int ctx) {
  const Bytes& b = raw_.objs[n].body;
  Context c = At(ctx);
  int fontRes = OwnResources(b);
  int base = fontRes >= 0 ? fontRes : c.res;
  int outer = fontRes >= 0 ? Within(fontRes, c.outer) : c.outer;
  int fontCtx = AddContext({base, base, c.drawn, outer, c.defaults | DefaultsIn(base)});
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
    int glyphCtx = glyphRes >= 0
                       ? AddContext({glyphRes, base, c.drawn, outer, At(fontCtx).defaults | DefaultsIn(glyphRes)})
                       : fontCtx;
    ContentUser(raw_.objs[p].body, {p}, glyphCtx, "/Length");
  });
  ContentUser(b, {}, fontCtx, "/CharProcs");
}
}  // namespace reach
