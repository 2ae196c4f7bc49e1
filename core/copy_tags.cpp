// Carrying the structure tree along with copied pages, and building it again where they went
// (core/copy_tags.h).
#include "core/copy_tags.h"
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "core/nav_read.h"
#include "core/reach_syntax.h"

using nav::Bytes;
using nav::IsDict;
using nav::ToBytes;

namespace {
// Stand-ins of a readied source; every number pair is [source, object number in the source].
constexpr char kTags[] = "/VarnelCopyTags";           // a page: << /At [source index] /Holder h /Elements [...] >>
constexpr char kId[] = "/VarnelCopyTagId";            // an element: [source number]
constexpr char kKids[] = "/VarnelCopyTagK";           // an element: its kids and content, each a dictionary
constexpr char kObj[] = "/VarnelCopyTagObj";          // an annotation or stream content names: [source number]
constexpr char kParents[] = "/VarnelCopyTagParents";  // a page or stream: [source element-or-null ...]
constexpr char kParent[] = "/VarnelCopyTagParent";    // an annotation or stream: [source element]
constexpr char kSource[] = "/VarnelCopyTagSource";    // the holder of a source's tree-wide entries
constexpr char kMarker[] = "/VarnelCopyTag";
constexpr size_t kMaxElements = 1000000;

std::string Ref(const post::RawPdf& raw, int n) { return raw.Ref(n); }

bool IsWhole(const std::string& s) {
  return !s.empty() && s.size() <= 12 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole numbers of an array text, a null as -1; false when it is no array or holds anything else.
bool Numbers(const std::string& text, std::vector<long long>& out) {
  out.clear();
  std::vector<std::string> el;
  if (!ArrayElements(text, el)) return false;
  for (const std::string& e : el) {
    if (e == "null") out.push_back(-1);
    else if (IsWhole(e)) out.push_back(std::atoll(e.c_str()));
    else return false;
  }
  return true;
}

std::string Pair(long long a, long long b) { return "[" + std::to_string(a) + " " + std::to_string(b) + "]"; }

std::string Key(const post::RawPdf& raw, int n, const char* key) { return nav::KeyOf(raw, n, key); }
void Set(post::RawPdf& raw, int n, const char* key, const std::string& value) {
  post::SetKey(raw.objs[n].body, key, value);
}
std::string DictKey(const std::string& dict, const char* key) { return post::GetKey(ToBytes(dict), key); }

// The kids a /K value lists: the elements of an array (or of an array object), else the value itself.
std::vector<std::string> KidsOf(const post::RawPdf& raw, const std::string& k) {
  std::vector<std::string> out;
  if (k.empty()) return out;
  if (ArrayElements(k, out)) return out;
  int r = WholeRef(k);
  if (r && ArrayElements(Resolved(raw, k), out)) return out;
  out.assign(1, k);
  return out;
}

// Whether a dictionary is a content item of the given type: /Type says so, or it holds the key it needs.
bool ItemOf(const std::string& dict, const char* type, const char* needs) {
  std::string t = DictKey(dict, "/Type");
  return t == type || (t.empty() && !DictKey(dict, needs).empty());
}

// Whether a dictionary is a structure element: it has a structure type, and no other /Type than that of one
// (a page, an annotation or the root named where an element should stand is none).
bool IsElement(const std::string& dict) {
  std::string t = DictKey(dict, "/Type");
  return !DictKey(dict, "/S").empty() && (t.empty() || t == "/StructElem");
}

// --- Readying ---

// One kid of an element as read from the source.
struct Item {
  enum Kind { Mcid, Objr, Elem } kind = Mcid;
  int page = -1;  // the source page index the content lies on, -1 for none known
  long long mcid = -1;
  int stm = 0, stmOwn = 0, obj = 0, elem = 0;
};

struct Elem {
  int parent = 0;  // 0: the root
  int page = -1;   // its own /Pg, or the one it inherits
  std::vector<Item> items;
};

struct Tree {
  std::vector<int> tops, order;
  std::map<int, Elem> elems;
};

// Reads the elements below the root; false when the tree cannot be carried soundly (an element that is no
// object of its own). An element reached a second time stays with its first parent.
bool ReadTree(const post::RawPdf& raw, const std::string& root, const std::map<int, int>& pageIndex,
              const std::map<int, int>& annotPage, Tree& t) {
  auto pageOf = [&](const std::string& pg, int inherited) {
    auto it = pageIndex.find(WholeRef(pg));
    return it != pageIndex.end() ? it->second : pg.empty() ? inherited : -1;
  };
  struct Visit {
    int obj, parent, page;
  };
  std::vector<Visit> stack;
  for (const std::string& k : KidsOf(raw, DictKey(root, "/K"))) {
    int r = WholeRef(k);
    if (!r && IsDict(k)) return false;
    if (ValidObj(raw, r) && IsElement(BodyText(raw, r))) t.tops.push_back(r);
  }
  for (auto it = t.tops.rbegin(); it != t.tops.rend(); ++it) stack.push_back({*it, 0, -1});
  std::set<int> seen;
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    if (!seen.insert(v.obj).second) continue;
    if (seen.size() > kMaxElements) return false;
    Elem& e = t.elems[v.obj];
    t.order.push_back(v.obj);
    e.parent = v.parent;
    e.page = pageOf(Key(raw, v.obj, "/Pg"), v.page);
    std::vector<int> kids;
    for (const std::string& k : KidsOf(raw, Key(raw, v.obj, "/K"))) {
      Item item;
      int r = WholeRef(k);
      std::string d = r ? BodyText(raw, r) : k;
      if (IsWhole(k)) {
        item.mcid = std::atoll(k.c_str());
        item.page = e.page;
      } else if (!IsDict(d)) {
        continue;
      } else if (ItemOf(d, "/MCR", "/MCID")) {
        std::string id = DictKey(d, "/MCID");
        if (!IsWhole(id)) continue;
        item.mcid = std::atoll(id.c_str());
        item.page = pageOf(DictKey(d, "/Pg"), e.page);
        item.stm = WholeRef(DictKey(d, "/Stm"));
        item.stmOwn = WholeRef(DictKey(d, "/StmOwn"));
      } else if (ItemOf(d, "/OBJR", "/Obj")) {
        item.kind = Item::Objr;
        item.obj = WholeRef(DictKey(d, "/Obj"));
        if (!ValidObj(raw, item.obj)) continue;
        auto on = annotPage.find(item.obj);
        item.page = on != annotPage.end() ? on->second : pageOf(DictKey(d, "/Pg"), e.page);
      } else if (!r) {
        return false;  // an element in place: nothing could refer to it
      } else if (!IsElement(d)) {
        continue;
      } else {
        item.kind = Item::Elem;
        item.elem = r;
        if (seen.count(r)) continue;
        kids.push_back(r);
      }
      e.items.push_back(item);
    }
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, v.obj, e.page});
  }
  return true;
}

// The entries of a number tree: key, value as written.
std::map<long long, std::string> NumberTree(const post::RawPdf& raw, const std::string& root) {
  std::map<long long, std::string> out;
  nav::EachTreeNode(raw, root, kMaxElements, [&](const Bytes& node) {
    std::vector<std::string> nums;
    if (!ArrayElements(Resolved(raw, post::GetKey(node, "/Nums")), nums)) return;
    for (size_t i = 0; i + 1 < nums.size(); i += 2)
      if (IsWhole(nums[i])) out.emplace(std::atoll(nums[i].c_str()), nums[i + 1]);
  });
  return out;
}

// Takes the numbers into a structure tree out of every object; true when any went.
bool DropNumbers(post::RawPdf& raw) {
  bool changed = false;
  for (size_t n = 1; n < raw.objs.size(); ++n) {
    if (!raw.objs[n].present || !nav::Contains(raw.objs[n].body, "/StructParent")) continue;
    for (const char* key : {"/StructParents", "/StructParent"})
      if (!Key(raw, (int)n, key).empty()) {
        Set(raw, (int)n, key, "");
        changed = true;
      }
  }
  return changed;
}

// --- Settling ---

// A content item of a copied element, on a page of the document.
struct Content {
  int page;
  long long mcid;  // -1: an object reference
  int stm, stmOwn, obj;
};

// A map of names (a role map or class map) that the copies' maps join.
struct NameMap {
  std::vector<std::pair<std::string, std::string>> entries;  // key token, value as written
  bool changed = false;
  void Read(const post::RawPdf& raw, const std::string& value) {
    Bytes d = ToBytes(Resolved(raw, value));
    std::vector<DictEntry> en;
    if (!DictEntries(d, 0, d.size(), en)) return;
    for (const DictEntry& e : en) entries.push_back({nav::Text(d, e.key), nav::Text(d, e.start, e.end)});
  }
  const std::string* Find(const std::string& key) const {
    for (const auto& e : entries)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  // Joins a source's map; the names it had to rename go into `renamed`.
  void Join(const post::RawPdf& raw, const std::string& value, std::map<std::string, std::string>& renamed) {
    NameMap from;
    from.Read(raw, value);
    for (const auto& [key, v] : from.entries) {
      std::string name = key;
      for (int k = 2;; ++k) {
        const std::string* have = Find(name);
        if (!have) {
          entries.push_back({name, v});
          changed = true;
          break;
        }
        if (Resolved(raw, *have) == Resolved(raw, v)) break;
        name = key + "_" + std::to_string(k);
      }
      if (name != key) renamed[key] = name;
    }
  }
  std::string Text() const {
    std::string out = "<<";
    for (const auto& e : entries) out += " " + e.first + " " + e.second;
    return out + " >>";
  }
};

// The name or names of a /C or /S value with renamed names replaced.
std::string Renamed(const std::string& value, const std::map<std::string, std::string>& renamed) {
  if (renamed.empty()) return value;
  auto one = [&](const std::string& n) {
    auto it = renamed.find(n);
    return it == renamed.end() ? n : it->second;
  };
  std::vector<std::string> el;
  if (!ArrayElements(value, el)) return one(value);
  std::string out = "[";
  for (const std::string& e : el) out += " " + one(e);
  return out + " ]";
}

// The first page (by index) that an element of the document's own tree, or what lies below it, names.
int FirstPage(const post::RawPdf& raw, int top, const std::map<int, int>& pos) {
  int first = 1 << 30;
  std::vector<int> stack = {top};
  std::set<int> seen;
  while (!stack.empty() && seen.size() < 100000) {
    int n = stack.back();
    stack.pop_back();
    if (!ValidObj(raw, n) || !seen.insert(n).second) continue;
    auto at = pos.find(WholeRef(Key(raw, n, "/Pg")));
    if (at != pos.end()) first = std::min(first, at->second);
    for (const std::string& k : KidsOf(raw, Key(raw, n, "/K"))) {
      int r = WholeRef(k);
      std::string d = r ? BodyText(raw, r) : k;
      if (!IsDict(d)) continue;
      auto on = pos.find(WholeRef(DictKey(d, "/Pg")));
      if (on != pos.end()) first = std::min(first, on->second);
      if (r && !ItemOf(d, "/MCR", "/MCID") && !ItemOf(d, "/OBJR", "/Obj")) stack.push_back(r);
    }
  }
  return first;
}

// The first page a kid of an element (or of the root) names: `page` for a number, which lies on the page
// of the element that holds it.
int KidFirstPage(const post::RawPdf& raw, const std::string& kid, int page, const std::map<int, int>& pos) {
  if (IsWhole(kid)) return page;
  if (!IsDict(kid)) return FirstPage(raw, WholeRef(kid), pos);
  auto on = pos.find(WholeRef(DictKey(kid, "/Pg")));
  return on != pos.end() ? on->second : page;
}

// The pages copied from one source in one import.
struct Source {
  int holder = 0;
  std::map<long long, std::vector<int>> pagesOf;  // source page index: the pages it was copied to
  std::map<long long, int> elems;                  // source number: the copied element
  int firstPage = 1 << 30, lastPage = -1;          // indices in the document
};
}  // namespace

bool CarryTags(post::RawPdf& raw) {
  std::vector<int> pages = raw.Pages();
  if (pages.empty() || !ValidObj(raw, raw.root)) return false;
  std::string rootValue = Key(raw, raw.root, "/StructTreeRoot");
  std::string root = Resolved(raw, rootValue);
  std::map<int, int> pageIndex, annotPage;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!ValidObj(raw, pages[i]) || !pageIndex.emplace(pages[i], (int)i).second) continue;
    std::vector<std::string> annots;
    if (ArrayElements(Resolved(raw, Key(raw, pages[i], "/Annots")), annots))
      for (const std::string& a : annots) annotPage.emplace(WholeRef(a), (int)i);
  }
  Tree tree;
  if (!IsDict(root) || !ReadTree(raw, root, pageIndex, annotPage, tree) || tree.elems.empty())
    return DropNumbers(raw);

  // Where each element lies: its content, and the parent tree's entries for pages and annotations.
  std::vector<std::set<int>> onPage(pages.size());
  auto place = [&](int page, int elem) {
    if (page >= 0 && page < (int)pages.size() && tree.elems.count(elem)) onPage[page].insert(elem);
  };
  for (const auto& [obj, e] : tree.elems) {
    for (const Item& it : e.items)
      if (it.kind != Item::Elem) place(it.page, obj);
    bool content = std::any_of(e.items.begin(), e.items.end(), [](const Item& it) { return it.kind != Item::Elem; });
    if (!content) place(e.page, obj);
  }
  std::map<long long, std::string> parentTree = NumberTree(raw, DictKey(root, "/ParentTree"));
  auto entry = [&](const std::string& number) {
    auto it = IsWhole(number) ? parentTree.find(std::atoll(number.c_str())) : parentTree.end();
    return it == parentTree.end() ? std::string() : it->second;
  };
  static long long readied = 0;  // sources are readied on the interface thread only
  const long long source = ++readied;
  const std::string src = std::to_string(source);
  std::set<int> targets;
  for (size_t n = 1; n < raw.objs.size(); ++n) {
    if (!raw.objs[n].present || !nav::Contains(raw.objs[n].body, "/StructParent")) continue;
    auto page = pageIndex.find((int)n);
    auto annot = annotPage.find((int)n);
    std::string many = Key(raw, (int)n, "/StructParents"), one = Key(raw, (int)n, "/StructParent");
    std::vector<std::string> listed;
    if (!many.empty() && ArrayElements(Resolved(raw, entry(many)), listed)) {
      std::string ids = "[" + src;
      bool any = false;
      for (const std::string& l : listed) {
        int e = WholeRef(l);
        any = any || tree.elems.count(e);
        ids += tree.elems.count(e) ? " " + std::to_string(e) : " null";
        if (page != pageIndex.end()) place(page->second, e);
      }
      if (any) Set(raw, (int)n, kParents, ids + "]");
    }
    if (int e = WholeRef(entry(one)); !one.empty() && tree.elems.count(e)) {
      Set(raw, (int)n, kParent, Pair(source, e));
      if (annot != annotPage.end()) place(annot->second, e);
    }
    Set(raw, (int)n, "/StructParents", "");
    Set(raw, (int)n, "/StructParent", "");
  }
  // An element goes with the pages it lies on, its ancestors along.
  for (std::set<int>& on : onPage) {
    std::vector<int> up(on.begin(), on.end());
    for (int e : up)
      for (int p = tree.elems[e].parent; p && on.insert(p).second; p = tree.elems[p].parent) {
      }
  }

  // Each element: its links to others and to pages as stand-ins, which the import leaves alone.
  for (int obj : tree.order) {
    const Elem& e = tree.elems[obj];
    std::string kids = "[";
    for (const Item& it : e.items) {
      if (it.kind == Item::Elem) {
        kids += " << /El " + std::to_string(it.elem) + " >>";
        continue;
      }
      if (it.page < 0) continue;
      kids += " << /Pg " + std::to_string(it.page);
      if (it.kind == Item::Objr) {
        kids += " /Obj " + Pair(source, it.obj);
        targets.insert(it.obj);
      } else {
        kids += " /MCID " + std::to_string(it.mcid);
        if (ValidObj(raw, it.stm)) {
          kids += " /Stm " + Pair(source, it.stm);
          targets.insert(it.stm);
        }
        if (ValidObj(raw, it.stmOwn)) {
          kids += " /StmOwn " + Pair(source, it.stmOwn);
          targets.insert(it.stmOwn);
        }
      }
      kids += " >>";
    }
    for (const char* key : {"/K", "/P", "/Pg", "/Ref"}) Set(raw, obj, key, "");
    Set(raw, obj, kId, Pair(source, obj));
    Set(raw, obj, kKids, kids + " ]");
  }
  for (int t : targets)
    if (ValidObj(raw, t) && IsDict(raw.objs[t].body) && !pageIndex.count(t)) Set(raw, t, kObj, Pair(source, t));

  std::string holder = std::string("<< ") + kSource + " " + src + " /K [";
  for (int t : tree.tops) holder += " " + std::to_string(t);
  holder += " ]";
  for (const char* key : {"/RoleMap", "/ClassMap"})
    if (std::string v = DictKey(root, key); !v.empty()) holder += std::string(" ") + key + " " + v;
  for (const char* key : {"/MarkInfo", "/Lang"})
    if (std::string v = Key(raw, raw.root, key); !v.empty()) holder += std::string(" ") + key + " " + v;
  int h = raw.Add(holder + " >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!ValidObj(raw, pages[i]) || pageIndex[pages[i]] != (int)i) continue;
    std::string list = std::string("<< /At ") + Pair(source, (long long)i) + " /Holder " + Ref(raw, h) + " /Elements [";
    for (int e : onPage[i]) list += " " + Ref(raw, e);
    Set(raw, pages[i], kTags, list + " ] >>");
  }
  return true;
}

int SettleTags(post::RawPdf& raw) {
  std::vector<int> pages = raw.Pages();
  if (pages.empty() || !ValidObj(raw, raw.root) || !IsDict(raw.objs[raw.root].body)) return 0;
  std::vector<int> marked;
  for (size_t n = 1; n < raw.objs.size(); ++n)
    if (raw.objs[n].present && nav::Contains(raw.objs[n].body, kMarker)) marked.push_back((int)n);
  if (marked.empty()) return 0;
  int changed = 0;

  std::map<int, int> pos;
  std::map<int, int> annotPage;  // annotation: the first page that lists it
  for (size_t i = 0; i < pages.size(); ++i) {
    pos.emplace(pages[i], (int)i);
    std::vector<std::string> annots;
    if (ArrayElements(Resolved(raw, Key(raw, pages[i], "/Annots")), annots))
      for (const std::string& a : annots) annotPage.emplace(WholeRef(a), pages[i]);
  }
  // The copies by source, and what the stand-ins of each name.
  std::map<long long, Source> sources;
  std::map<std::pair<long long, long long>, int> named;
  bool allTagged = true;  // every page came from a tagged source
  for (size_t i = 0; i < pages.size(); ++i) {
    int p = pages[i];
    if (pos[p] != (int)i) continue;  // a page the tree lists twice
    std::string tags = Key(raw, p, kTags);
    std::vector<long long> at;
    if (tags.empty() || !Numbers(DictKey(tags, "/At"), at) || at.size() != 2) {
      allTagged = false;
      continue;
    }
    Source& s = sources[at[0]];
    s.holder = WholeRef(DictKey(tags, "/Holder"));
    s.pagesOf[at[1]].push_back(p);
    s.firstPage = std::min(s.firstPage, (int)i);
    s.lastPage = std::max(s.lastPage, (int)i);
    std::vector<std::string> el;
    ArrayElements(Resolved(raw, DictKey(tags, "/Elements")), el);
    for (const std::string& e : el) {
      std::vector<long long> id;
      int r = WholeRef(e);
      if (ValidObj(raw, r) && Numbers(Key(raw, r, kId), id) && id.size() == 2 && id[0] == at[0])
        s.elems.emplace(id[1], r);
    }
  }
  for (int n : marked) {
    std::vector<long long> id;
    if (Numbers(Key(raw, n, kObj), id) && id.size() == 2) named.emplace(std::make_pair(id[0], id[1]), n);
  }

  // The document's own tree, and its parent tree as one list.
  std::string rootValue = Key(raw, raw.root, "/StructTreeRoot");
  int root = WholeRef(rootValue);
  bool own = ValidObj(raw, root) && IsDict(raw.objs[root].body);
  if (!own && IsDict(rootValue)) {
    root = raw.Add(rootValue);
    own = true;
  }
  bool any = std::any_of(sources.begin(), sources.end(), [](const auto& s) { return !s.second.elems.empty(); });
  std::map<long long, std::string> parentTree;
  // The copies' top-level elements join the kids of the root, or of the one element the document's own
  // tree holds there (its Document), before the first kid that starts after their pages.
  int container = root;
  std::vector<std::string> tops;
  std::vector<int> topFirst;
  NameMap roles, classes;
  long long next = 0;
  if (own) {
    parentTree = NumberTree(raw, Key(raw, root, "/ParentTree"));
    std::string k = Key(raw, root, "/ParentTreeNextKey");
    next = IsWhole(k) ? std::atoll(k.c_str()) : 0;
    if (!parentTree.empty()) next = std::max(next, parentTree.rbegin()->first + 1);
    std::vector<std::string> rootKids = KidsOf(raw, Key(raw, root, "/K"));
    int only = rootKids.size() == 1 ? WholeRef(rootKids[0]) : 0;
    if (ValidObj(raw, only) && IsElement(BodyText(raw, only))) container = only;
    auto on = pos.find(WholeRef(Key(raw, container, "/Pg")));
    int page = on != pos.end() ? on->second : 1 << 30;
    if (any)
      for (const std::string& t : KidsOf(raw, Key(raw, container, "/K"))) {
        tops.push_back(t);
        topFirst.push_back(KidFirstPage(raw, t, page, pos));
      }
    roles.Read(raw, Key(raw, root, "/RoleMap"));
    classes.Read(raw, Key(raw, root, "/ClassMap"));
  }
  std::string lang = Key(raw, raw.root, "/Lang");
  bool langSet = !lang.empty(), markSet = !Key(raw, raw.root, "/MarkInfo").empty();

  // The elements of each source, in the order their pages come.
  int joined = 0;  // sources whose elements joined the tree
  std::vector<std::pair<int, long long>> order;
  for (const auto& [r, s] : sources) order.push_back({s.firstPage, r});
  std::sort(order.begin(), order.end());
  std::set<std::string> ids;
  std::vector<int> newTops;
  std::vector<std::pair<std::string, int>> idEntries;  // copied elements' /ID tokens
  for (const auto& [first, r] : order) {
    Source& s = sources[r];
    if (s.elems.empty()) continue;
    std::string holder = ValidObj(raw, s.holder) ? BodyText(raw, s.holder) : "<< >>";
    std::map<std::string, std::string> renamedRoles, renamedClasses;
    roles.Join(raw, DictKey(holder, "/RoleMap"), renamedRoles);
    classes.Join(raw, DictKey(holder, "/ClassMap"), renamedClasses);
    auto copyOf = [&](long long n) {
      auto it = s.elems.find(n);
      return it == s.elems.end() ? 0 : it->second;
    };
    std::map<int, int> parentOf;
    for (const auto& [num, e] : s.elems) {
      std::vector<std::string> items;
      ArrayElements(Key(raw, e, kKids), items);
      std::vector<std::string> kids;  // in order: elements as references, content as Content indices
      std::vector<Content> content;
      std::vector<int> contentAt;
      for (const std::string& item : items) {
        if (!IsDict(item)) continue;
        std::string el = DictKey(item, "/El");
        if (!el.empty()) {
          int c = IsWhole(el) ? copyOf(std::atoll(el.c_str())) : 0;
          if (c && !parentOf.count(c)) {
            parentOf[c] = e;
            kids.push_back(Ref(raw, c));
          }
          continue;
        }
        std::string pg = DictKey(item, "/Pg");
        auto on = IsWhole(pg) ? s.pagesOf.find(std::atoll(pg.c_str())) : s.pagesOf.end();
        auto target = [&](const char* key) {
          std::vector<long long> id;
          if (!Numbers(DictKey(item, key), id) || id.size() != 2) return 0;
          auto it = named.find({id[0], id[1]});
          return it == named.end() ? 0 : it->second;
        };
        std::string obj = DictKey(item, "/Obj");
        if (!obj.empty()) {
          int t = target("/Obj");
          // An annotation counts where a page lists it: one that left its page (a link to a page not
          // copied) leaves the tree too.
          auto listed = annotPage.find(t);
          bool annotation = t && !Key(raw, t, "/Rect").empty();
          int page = listed != annotPage.end()              ? listed->second
                     : !annotation && on != s.pagesOf.end() ? on->second.front()
                                                            : 0;
          if (!t || !page) continue;
          kids.push_back("");
          contentAt.push_back((int)content.size());
          content.push_back({page, -1, 0, 0, t});
          continue;
        }
        std::string mcid = DictKey(item, "/MCID");
        if (!IsWhole(mcid) || on == s.pagesOf.end()) continue;
        int stm = target("/Stm"), stmOwn = target("/StmOwn");
        if (!DictKey(item, "/Stm").empty() && !stm) continue;
        for (int page : on->second) {
          kids.push_back("");
          contentAt.push_back((int)content.size());
          content.push_back({page, std::atoll(mcid.c_str()), stm, stmOwn, 0});
        }
      }
      int pg = 0;
      for (const Content& c : content)
        if (c.mcid >= 0) {
          pg = c.page;
          break;
        }
      std::string k = "[";
      size_t ci = 0;
      for (const std::string& kid : kids) {
        if (!kid.empty()) {
          k += " " + kid;
          continue;
        }
        const Content& c = content[contentAt[ci++]];
        if (c.mcid < 0)
          k += " << /Type /OBJR /Pg " + Ref(raw, c.page) + " /Obj " + Ref(raw, c.obj) + " >>";
        else if (c.page == pg && !c.stm && !c.stmOwn)
          k += " " + std::to_string(c.mcid);
        else {
          k += " << /Type /MCR /Pg " + Ref(raw, c.page) + " /MCID " + std::to_string(c.mcid);
          if (c.stm) k += " /Stm " + Ref(raw, c.stm);
          if (c.stmOwn) k += " /StmOwn " + Ref(raw, c.stmOwn);
          k += " >>";
        }
      }
      Set(raw, e, kKids, "");
      Set(raw, e, kId, "");
      Set(raw, e, "/K", kids.empty() ? "" : k + " ]");
      Set(raw, e, "/Pg", pg ? Ref(raw, pg) : "");
      if (std::string sv = Key(raw, e, "/S"); !sv.empty()) Set(raw, e, "/S", Renamed(sv, renamedRoles));
      if (std::string cv = Key(raw, e, "/C"); !cv.empty()) Set(raw, e, "/C", Renamed(cv, renamedClasses));
      if (std::string id = Key(raw, e, "/ID"); !id.empty()) {
        Bytes b = ToBytes(id);
        size_t p0 = 0;
        std::string bytes;
        if (nav::KeyBytes(b, post::Next(b, p0, b.size()), bytes) && ids.insert(bytes).second)
          idEntries.push_back({id, e});
        else
          Set(raw, e, "/ID", "");  // an identifier another element holds
      }
      ++changed;
    }
    // The source's top-level elements, and any whose parent did not come along, join the root.
    std::vector<std::string> mine;
    std::vector<long long> top;
    Numbers(DictKey(holder, "/K"), top);
    std::set<int> placed;
    for (long long t : top)
      if (int c = copyOf(t); c && !parentOf.count(c) && placed.insert(c).second) mine.push_back(Ref(raw, c));
    for (const auto& [num, e] : s.elems)
      if (!parentOf.count(e) && placed.insert(e).second) mine.push_back(Ref(raw, e));
    // A document made of tagged copies only takes the language and marking of the first source; the
    // top-level elements of a source of another language carry their own.
    std::string srcLang = DictKey(holder, "/Lang");
    if (!langSet && allTagged && !srcLang.empty()) {
      Set(raw, raw.root, "/Lang", srcLang);
      lang = srcLang;
    }
    langSet = true;
    for (const std::string& m : mine)
      if (int e = WholeRef(m); !srcLang.empty() && Resolved(raw, srcLang) != Resolved(raw, lang) &&
                               Key(raw, e, "/Lang").empty())
        Set(raw, e, "/Lang", srcLang);
    if (!markSet && allTagged && !DictKey(holder, "/MarkInfo").empty()) {
      Set(raw, raw.root, "/MarkInfo", Resolved(raw, DictKey(holder, "/MarkInfo")));
      markSet = true;
    }
    // Before the first top-level element of the document that starts after the copied pages.
    size_t at = 0;
    while (at < tops.size() && topFirst[at] <= s.lastPage) ++at;
    tops.insert(tops.begin() + at, mine.begin(), mine.end());
    topFirst.insert(topFirst.begin() + at, mine.size(), s.firstPage);
    for (const auto& [child, parent] : parentOf) Set(raw, child, "/P", Ref(raw, parent));
    for (const std::string& m : mine) newTops.push_back(WholeRef(m));
    ++joined;
  }

  // Numbers of the parent tree for the copied pages, annotations and streams.
  auto copied = [&](long long src, long long n) {
    auto s = sources.find(src);
    if (s == sources.end()) return 0;
    auto it = s->second.elems.find(n);
    return it == s->second.elems.end() ? 0 : it->second;
  };
  bool numbered = false;
  for (int n : marked) {
    if (!raw.objs[n].present) continue;
    std::vector<long long> list, one;
    if (Numbers(Key(raw, n, kParents), list) && list.size() >= 2) {
      std::string arr = "[";
      bool some = false;
      for (size_t i = 1; i < list.size(); ++i) {
        int c = list[i] >= 0 ? copied(list[0], list[i]) : 0;
        some = some || c;
        arr += c ? " " + Ref(raw, c) : " null";
      }
      if (some) {
        parentTree[next] = arr + " ]";
        Set(raw, n, "/StructParents", std::to_string(next++));
        numbered = true;
      }
    }
    if (Numbers(Key(raw, n, kParent), one) && one.size() == 2)
      if (int c = copied(one[0], one[1])) {
        parentTree[next] = Ref(raw, c);
        Set(raw, n, "/StructParent", std::to_string(next++));
        numbered = true;
      }
    for (const char* key : {kParents, kParent, kObj, kTags}) Set(raw, n, key, "");
    ++changed;
  }
  if (!joined && !numbered) return changed;

  // The root, made or brought up to date.
  if (!own) {
    root = container = raw.Add("<< /Type /StructTreeRoot >>");
    Set(raw, raw.root, "/StructTreeRoot", Ref(raw, root));
  } else if (WholeRef(rootValue) != root) {
    Set(raw, raw.root, "/StructTreeRoot", Ref(raw, root));
  }
  std::string k = "[";
  for (const std::string& t : tops) k += " " + t;
  k += " ]";
  if (!own && joined > 1) {
    // Copies of several documents: one Document element holds the tree of each.
    container = raw.Add("<< /Type /StructElem /S /Document /P " + Ref(raw, root) + " /K " + k + " >>");
    Set(raw, root, "/K", "[ " + Ref(raw, container) + " ]");
  } else if (joined) {
    Set(raw, container, "/K", k);
  }
  for (int t : newTops) Set(raw, t, "/P", Ref(raw, container));
  std::string nums = "<< /Nums [";
  for (const auto& [key, value] : parentTree) nums += " " + std::to_string(key) + " " + value;
  int tree = raw.Add(nums + " ] >>");
  Set(raw, root, "/ParentTree", Ref(raw, tree));
  Set(raw, root, "/ParentTreeNextKey", std::to_string(next));
  if (roles.changed) Set(raw, root, "/RoleMap", roles.Text());
  if (classes.changed) Set(raw, root, "/ClassMap", classes.Text());
  if (!idEntries.empty()) {
    // The document's own identifiers first; a copied one it holds already was dropped above.
    std::map<std::string, std::pair<std::string, std::string>> all;
    nav::EachTreeNode(raw, Key(raw, root, "/IDTree"), kMaxElements, [&](const Bytes& node) {
      std::vector<std::string> el;
      if (!ArrayElements(Resolved(raw, post::GetKey(node, "/Names")), el)) return;
      for (size_t i = 0; i + 1 < el.size(); i += 2) {
        Bytes b = ToBytes(el[i]);
        size_t p0 = 0;
        std::string bytes;
        if (nav::KeyBytes(b, post::Next(b, p0, b.size()), bytes)) all.emplace(bytes, std::make_pair(el[i], el[i + 1]));
      }
    });
    for (const auto& [token, e] : idEntries) {
      Bytes b = ToBytes(token);
      size_t p0 = 0;
      std::string bytes;
      nav::KeyBytes(b, post::Next(b, p0, b.size()), bytes);
      if (!all.emplace(bytes, std::make_pair(token, Ref(raw, e))).second) Set(raw, e, "/ID", "");
    }
    std::string names = "<< /Names [";
    for (const auto& [bytes, kv] : all) names += " " + kv.first + " " + kv.second;
    Set(raw, root, "/IDTree", Ref(raw, raw.Add(names + " ] >>")));
  }
  return changed + 1;
}
