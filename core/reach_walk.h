// The walk of what pages draw (core/reach.h), shared by its files (not used elsewhere).
#pragma once
#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include "core/post.h"
#include "core/reach_content.h"
#include "core/reach_internal.h"
#include "core/reach_syntax.h"

namespace reach {

inline const char* const kBackLinks[] = {"/Parent", "/P", "/IRT", "/SE", "/StructTreeRoot"};
inline const char* const kValues[] = {"/V", "/DV", "/RV"};
inline const char* const kStructSkips[] = {"/Pg", "/Obj", "/Stm", "/StmOwn", "/P", "/Parent"};

// The names of colour spaces that a /ColorSpace value takes from the resources: the value when it is
// such a name; with `within`, also those an array names as its base or alternate space.
std::set<std::string> SpacesNamed(const Bytes& value, bool within);

template <size_t N>
bool OneOf(const Bytes& d, const post::Tok& key, const char* const (&keys)[N]) {
  for (const char* k : keys)
    if (TokIs(d, key, k)) return true;
  return false;
}

// The objects a walk reaches. Items carry the context in which content they hold is read, as PDFium
// reads it: the resources its names are looked up in, the page's resources that a category missing
// there falls back on, and the resources of the page being drawn (for soft masks). Each is an index
// into `dicts_`, -1 for none.
class Reach {
 public:
  enum Kind { kAny, kAnnot, kField, kPlain };
  // `broad`: besides what PDFium draws, count what other readers draw, which look a name that the
  // resources lack up name by name (NameByName), so that nothing any of them shows is missed.
  // `guess`: content that cannot be read uses every name of its resources; otherwise none.
  Reach(const post::RawPdf& raw, const ObjMarks& isPage, bool broad = false, bool guess = true)
      : marks(raw.objs.size(), 0), raw_(raw), isPage_(isPage), broad_(broad), guess_(guess),
        seen_(raw.objs.size(), 0), fieldSeen_(raw.objs.size(), 0) {}

  ObjMarks marks;
  bool unread = false;  // some content could not be read
  bool cut = false;     // a page's forms nest in too many ways to follow each: what is marked may fall short
  // While set, the walk also notes the tiling patterns, Type 3 fonts, graphics states and annotations
  // it meets; Inner() then walks again from those alone.
  bool noteInner = false;
  // The images reached where resources name default colour spaces (see DrawnByPatterns...).
  std::map<int, int> imageDefaults;

  void Page(int n);
  void Inner();
  void Document();
  void Structure();
  // Walks what is pushed; a walk cut short stops there, as what it marks decides nothing.
  void Run() {
    while (!stack_.empty() && !cut) {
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
  // `outer`: for a broad walk, the resources of the forms that the content is drawn within and of the
  // page, nearest first (an index into chains_), -1 for none.
  struct Context {
    int res = -1, page = -1, drawn = -1, outer = -1;
    int defaults = 0;  // DefaultSpace bits of these resources and of every resource dictionary above them
    bool operator<(const Context& o) const {
      return std::tie(res, page, drawn, outer, defaults) < std::tie(o.res, o.page, o.drawn, o.outer, o.defaults);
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
  void NameByName(int ctx, const ContentNames& names);
  void UseNames(const Bytes& dict, int cat, const ContentNames& names, int ctx);
  bool UseName(const Bytes& dict, int cat, const std::string& name, int ctx);
  void UseEntry(const Bytes& dict, int cat, size_t s, size_t e, int ctx);
  void UseSpacesNamed(const Bytes& value, int ctx);
  Bytes CategoryIn(int dict, int cat) const;
  int Within(int res, int outer);
  void GraphicsState(const Bytes& d, size_t s, size_t e, int ctx);
  ContentNames NamesOf(const std::vector<int>& streams, int ctx, bool joined);
  ContentNames CachedNames(const std::vector<int>& streams, int ctx);
  std::string ColourSpace(int ctx, const std::string& name) const;
  int DefaultsIn(int dict) const;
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
  // Contexts that differ only in their outer resources can grow without end as forms nest within
  // each other in many ways; past kMaxOuterOnly of them met from one page, new ones lose their outer
  // resources and the walk counts as cut. Each page has the bound to itself, so that a long document
  // whose pages draw many forms is followed whole.
  int AddContext(Context c) {
    if (c.outer >= 0 && !contextIndex_.count(c) && !bases_.insert({c.res, c.page, c.drawn}).second &&
        ++outerOnly_ > kMaxOuterOnly) {
      cut = true;
      c.outer = -1;
    }
    auto [it, added] = contextIndex_.try_emplace(c, (int)contexts_.size());
    if (added) contexts_.push_back(c);
    return it->second;
  }
  static constexpr int kMaxOuterOnly = 1 << 14;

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
  std::set<std::tuple<int, int, int>> bases_;  // the contexts' resources apart from the outer ones
  int outerOnly_ = 0;  // contexts added from the page being walked that differ only in their outer resources
  std::vector<std::vector<int>> chains_;
  std::map<std::vector<int>, int> chainIndex_;
  std::set<std::pair<int, std::string>> spacesSeen_;  // colour space names followed, by context
  std::map<std::tuple<std::vector<int>, int, int>, ContentNames> names_;
  std::vector<Item> inner_;
  std::vector<std::tuple<Bytes, int, int>> innerInPlace_;  // annotations in place in /Annots: context, page
};

ObjMarks PageMarks(const post::RawPdf& raw, const std::vector<int>& pages);
// What the pages `roots` draw or list; `broad` and `guess` as for Reach. `unread`: some content could
// not be read; `cut`: the walk was cut short (Reach::cut).
ObjMarks DrawnBy(const post::RawPdf& raw, const ObjMarks& isPage, const std::vector<int>& roots, bool broad,
                 bool guess = true, bool* unread = nullptr, bool* cut = nullptr);
}  // namespace reach
