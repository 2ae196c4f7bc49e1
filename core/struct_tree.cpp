// The structure tree of a raw document: annotations taken out of it, its number and name trees filtered.
#include "core/struct_tree.h"
#include <algorithm>
#include <new>
#include "core/post_bodies.h"
#include "core/post_internal.h"
#include "core/reach_syntax.h"

namespace {
using Bytes = std::vector<uint8_t>;

constexpr int kMaxDepth = 64;         // of a number or name tree
constexpr int kMaxElementDepth = 512;  // of the structure tree

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string ToText(const Bytes& b) { return std::string(b.begin(), b.end()); }

int FirstTokenKind(const Bytes& d) {
  size_t pos = 0;
  return post::Next(d, pos, d.size()).kind;
}
bool IsDictText(const Bytes& d) { return FirstTokenKind(d) == 5; }
bool IsArrayText(const Bytes& d) { return FirstTokenKind(d) == 7; }
// A value that is one integer, as a marked-content item's number.
bool IsIntegerText(const Bytes& d) {
  size_t pos = 0;
  post::Tok t = post::Next(d, pos, d.size());
  return post::IntToken(d, t, nullptr) && post::Next(d, pos, d.size()).kind == 0;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& s : items) out += (out.size() > 1 ? " " : "") + s;
  return out + "]";
}

// A value, or the value of the object it refers to (`obj` gets its number, 0 when the value is in place).
Bytes ResolvedValue(const ObjectValues& objs, const std::string& value, int& obj) {
  obj = WholeRef(value);
  return obj ? objs.Value(obj) : ToBytes(value);
}

// A pair's value as it is to stay: `value`, or a value in place edited; an object it refers to is edited in
// the document's objects.
using ChangeValue = std::function<std::string(const std::string& value)>;

struct TreeFilter {
  ObjectValues& objs;
  const char* pairsKey;
  const KeepPair& keep;
  const ChangeValue* change = nullptr;
  std::set<int> seen;

  // An array, in place or in an object of its own, with its elements edited by `edit`; the value to put
  // where it stood.
  template <class Edit>
  std::string EditArray(const std::string& value, Edit edit) {
    int obj = 0;
    Bytes arr = ResolvedValue(objs, value, obj);
    std::vector<std::string> items;
    if (!ArrayElements(ToText(arr), items)) return value;
    if (!edit(items)) return value;
    std::string now = Joined(items);
    if (!obj) return now;
    objs.edited[obj] = ToBytes(now);
    return value;
  }

  std::string Node(const std::string& value, int depth) {
    int obj = WholeRef(value);
    if (depth > kMaxDepth || (obj && !seen.insert(obj).second)) return value;
    Bytes node = obj ? objs.Value(obj) : ToBytes(value);
    if (!IsDictText(node)) return value;
    const Bytes was = node;
    std::string kids = post::GetKey(node, "/Kids");
    if (!kids.empty()) {
      std::string now = EditArray(kids, [&](std::vector<std::string>& items) {
        bool changed = false;
        for (std::string& kid : items) {
          std::string k = Node(kid, depth + 1);
          changed = changed || k != kid;
          kid = k;
        }
        return changed;
      });
      if (now != kids) post::SetKey(node, "/Kids", now);
    }
    std::string pairs = post::GetKey(node, pairsKey);
    if (!pairs.empty()) {
      std::string now = EditArray(pairs, [&](std::vector<std::string>& items) {
        std::vector<std::string> kept;
        for (size_t i = 0; i + 1 < items.size(); i += 2)
          if (keep(items[i], items[i + 1]))
            kept.insert(kept.end(), {items[i], change ? (*change)(items[i + 1]) : items[i + 1]});
        if (items.size() % 2) kept.push_back(items.back());
        if (kept == items) return false;
        items.swap(kept);
        return true;
      });
      if (now != pairs) post::SetKey(node, pairsKey, now);
    }
    if (node == was) return value;
    if (!obj) return ToText(node);
    objs.edited[obj] = std::move(node);
    return value;
  }
};

// The walk of the structure tree's elements that takes out the object references to gone annotations and,
// with `dropGonePages`, what lies on a page that is no longer one: each kid's page is its own /Pg or that of
// the element above it.
struct Unlinker {
  ObjectValues& objs;
  const std::set<int>& gone;
  bool dropGonePages = false;
  std::set<int> seen;
  std::set<int> left;        // elements that left the tree
  std::set<int> goneAnnots;  // annotations whose object references left with their page
  std::map<int, bool> pages;  // PageGone of each page asked about

  // An object reference (an /Obj, and no /S as an element has) to a gone annotation.
  bool RefersToGone(const Bytes& dict) {
    return gone.count(WholeRef(post::GetKey(dict, "/Obj"))) && post::GetKey(dict, "/S").empty();
  }
  // A page that is not there: a reference to an object that is no dictionary (a deleted page is left null).
  bool PageGone(int page) {
    if (!dropGonePages || !page) return false;
    auto [it, added] = pages.emplace(page, false);
    if (added) it->second = !IsDictText(objs.Value(page));
    return it->second;
  }

  // The kids of an element (its /K value) on `page` with what refers to a gone annotation or lies on a gone
  // page taken out; empty when nothing is left of them.
  std::string Kids(const std::string& value, int depth, int page) {
    std::vector<std::string> items;
    if (!ArrayElements(value, items)) return Kid(value, depth, page);
    std::vector<std::string> kept;
    for (const std::string& item : items) {
      std::string k = Kid(item, depth, page);
      if (!k.empty()) kept.push_back(k);
    }
    if (kept.empty()) return std::string();
    return kept == items ? value : Joined(kept);
  }

  // One kid: an element, a marked-content reference, an object reference or a content item's number.
  std::string Kid(const std::string& value, int depth, int page) {
    int obj = WholeRef(value);
    if (depth > kMaxElementDepth || (obj && !seen.insert(obj).second)) return value;
    Bytes kid = obj ? objs.Value(obj) : ToBytes(value);
    if (IsArrayText(kid)) {  // a /K array held in an object of its own
      std::string now = Kids(ToText(kid), depth + 1, page);
      if (now.empty()) return std::string();
      if (now != ToText(kid)) objs.edited[obj] = ToBytes(now);
      return value;
    }
    if (!IsDictText(kid)) return PageGone(page) && IsIntegerText(kid) ? std::string() : value;
    if (int own = WholeRef(post::GetKey(kid, "/Pg"))) page = own;
    if (RefersToGone(kid)) return std::string();
    const bool element = !post::GetKey(kid, "/S").empty();
    // Marked content or an object on a page that went; an object reference without a page is on the page
    // its annotation names.
    const int annot = element ? 0 : WholeRef(post::GetKey(kid, "/Obj"));
    if (annot && !page) page = WholeRef(post::GetKey(objs.Value(annot), "/P"));
    if (!element && PageGone(page)) {
      if (annot) goneAnnots.insert(annot);
      return std::string();
    }
    std::string k = post::GetKey(kid, "/K");
    if (k.empty()) return value;
    std::string now = Kids(k, depth + 1, page);
    if (now == k) return value;
    post::SetKey(kid, "/K", now);
    if (now.empty() && obj) left.insert(obj);
    if (obj) objs.edited[obj] = std::move(kid);
    if (now.empty()) return std::string();
    return obj ? value : ToText(kid);
  }
};
}  // namespace

std::vector<uint8_t> ObjectValues::Value(int n) const {
  auto it = edited.find(n);
  if (it != edited.end()) return it->second;
  return read ? read(n) : Bytes();
}

ObjectValues ValuesOf(const post::RawPdf& raw) {
  ObjectValues objs;
  objs.read = [&raw](int n) { return ValidObj(raw, n) ? raw.objs[n].body : Bytes(); };
  return objs;
}

void ApplyEdits(post::RawPdf& raw, const ObjectValues& objs) {
  for (const auto& [n, body] : objs.edited)
    if (ValidObj(raw, n)) raw.objs[n].body = body;
}

std::vector<uint8_t> StructTreeRootOf(const ObjectValues& objs, int catalog) {
  std::string tree = post::GetKey(objs.Value(catalog), "/StructTreeRoot");
  int obj = 0;
  Bytes root = ResolvedValue(objs, tree, obj);
  return IsDictText(root) ? root : Bytes();
}

std::string FilterTreePairs(ObjectValues& objs, const std::string& tree, const char* pairsKey, const KeepPair& keep) {
  TreeFilter filter{objs, pairsKey, keep, nullptr, {}};
  return filter.Node(tree, 0);
}

std::set<int> AnnotsOnPages(const ObjectValues& objs, int catalog) {
  std::set<int> annots, seen;
  std::vector<std::pair<int, int>> stack;  // node, depth
  stack.push_back({WholeRef(post::GetKey(objs.Value(catalog), "/Pages")), 0});
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    if (!n || depth > 1024 || !seen.insert(n).second) continue;
    Bytes node = objs.Value(n);
    int obj = 0;
    Bytes kids = ResolvedValue(objs, post::GetKey(node, "/Kids"), obj);
    std::vector<std::string> items;
    if (ArrayElements(ToText(kids), items)) {
      for (const std::string& kid : items) stack.push_back({WholeRef(kid), depth + 1});
      continue;
    }
    Bytes list = ResolvedValue(objs, post::GetKey(node, "/Annots"), obj);
    std::vector<int> refs;
    post::Refs(list, 0, list.size(), refs);
    annots.insert(refs.begin(), refs.end());
  }
  return annots;
}

namespace {

// DropAnnotsFromStructTree, and with `dropGonePages` DropGonePagesFromStructTree too.
bool DropFromStructTree(ObjectValues& objs, int catalog, const std::set<int>& gone, bool dropGonePages) {
  const Bytes catalogue = objs.Value(catalog);
  const std::string treeValue = post::GetKey(catalogue, "/StructTreeRoot");
  int treeObj = 0;
  Bytes tree = ResolvedValue(objs, treeValue, treeObj);
  if ((gone.empty() && !dropGonePages) || !IsDictText(tree)) return false;
  const Bytes treeWas = tree;
  const std::map<int, Bytes> editedWas = objs.edited;

  Unlinker unlink{objs, gone, dropGonePages, {}, {}, {}, {}};
  std::string k = post::GetKey(tree, "/K");
  if (!k.empty()) {
    std::string now = unlink.Kids(k, 0, 0);
    if (now != k) post::SetKey(tree, "/K", now);
  }

  // The parent tree entries of the annotations, and any naming an element that left or only such elements.
  std::set<int> annots = gone;
  annots.insert(unlink.goneAnnots.begin(), unlink.goneAnnots.end());
  std::set<std::string> keys;
  for (int annot : annots) {
    int obj = 0;
    Bytes number = ResolvedValue(objs, post::GetKey(objs.Value(annot), "/StructParent"), obj);
    if (!number.empty()) keys.insert(ToText(number));
  }
  auto namesLeft = [&](const std::string& value) {
    if (unlink.left.empty()) return false;
    if (unlink.left.count(WholeRef(value))) return true;
    int obj = 0;
    std::vector<std::string> items;
    if (!ArrayElements(ToText(ResolvedValue(objs, value, obj)), items)) return false;
    bool any = false;
    for (const std::string& item : items) {
      if (unlink.left.count(WholeRef(item))) any = true;
      else if (item != "null") return false;
    }
    return any;
  };
  // An array that stays (a page's, by marked-content number) names no element that left: null holds its place.
  const ChangeValue nullLeft = [&](const std::string& value) {
    if (unlink.left.empty()) return value;
    int obj = 0;
    Bytes arr = ResolvedValue(objs, value, obj);
    std::vector<std::string> items;
    if (!ArrayElements(ToText(arr), items)) return value;
    bool changed = false;
    for (std::string& item : items)
      if (unlink.left.count(WholeRef(item))) {
        item = "null";
        changed = true;
      }
    if (!changed) return value;
    if (!obj) return Joined(items);
    objs.edited[obj] = ToBytes(Joined(items));
    return value;
  };
  std::string parents = post::GetKey(tree, "/ParentTree");
  if (!parents.empty()) {
    const KeepPair keep = [&](const std::string& key, const std::string& value) {
      return !keys.count(key) && !namesLeft(value);
    };
    TreeFilter filter{objs, "/Nums", keep, &nullLeft, {}};
    std::string now = filter.Node(parents, 0);
    if (now != parents) post::SetKey(tree, "/ParentTree", now);
  }
  std::string ids = post::GetKey(tree, "/IDTree");
  if (!ids.empty() && !unlink.left.empty()) {
    std::string now = FilterTreePairs(objs, ids, "/Names",
                                      [&](const std::string&, const std::string& value) { return !namesLeft(value); });
    if (now != ids) post::SetKey(tree, "/IDTree", now);
  }

  if (tree != treeWas) {
    if (treeObj) {
      objs.edited[treeObj] = tree;
    } else {
      Bytes cat = catalogue;
      post::SetKey(cat, "/StructTreeRoot", ToText(tree));
      objs.edited[catalog] = std::move(cat);
    }
  }
  return objs.edited != editedWas;
}

}  // namespace

bool DropAnnotsFromStructTree(ObjectValues& objs, int catalog, const std::set<int>& gone) {
  return DropFromStructTree(objs, catalog, gone, false);
}

bool DropGonePagesFromStructTree(ObjectValues& objs, int catalog) {
  return DropFromStructTree(objs, catalog, {}, true);
}

bool UnlinkRemovedAnnots(std::vector<uint8_t>& file) {
  const std::string mark = std::string("/") + kRemovedAnnotKey;
  std::vector<size_t> marks;
  for (auto it = file.begin(); (it = std::search(it, file.end(), mark.begin(), mark.end())) != file.end();
       it += (std::ptrdiff_t)mark.size())
    marks.push_back((size_t)(it - file.begin()));
  if (marks.empty()) return true;
  try {
    post::RawPdf head;
    std::vector<int64_t> table;
    Bytes encrypt;
    if (!post::ReadTables(head, file, table, encrypt)) return false;
    ObjectValues objs;
    objs.read = [&](int n) {
      size_t s = 0, e = 0;
      int gen = 0;
      if (n <= 0 || !post::ObjectAt(file, table, (size_t)n, s, e, gen)) return Bytes();
      return Bytes(file.begin() + (std::ptrdiff_t)s, file.begin() + (std::ptrdiff_t)e);
    };
    // The object each mark stands in: the last to start before it.
    std::vector<std::pair<int64_t, int>> starts;
    for (size_t n = 1; n < table.size(); ++n)
      if (table[n] > 0) starts.push_back({table[n], (int)n});
    std::sort(starts.begin(), starts.end());
    std::set<int> marked;
    for (size_t at : marks) {
      auto holder = std::upper_bound(starts.begin(), starts.end(), std::make_pair((int64_t)at, 0));
      if (holder == starts.begin()) continue;
      int n = std::prev(holder)->second;
      if (!post::GetKey(objs.Value(n), mark.c_str()).empty()) marked.insert(n);
    }
    if (marked.empty()) return true;
    const std::set<int> listed = AnnotsOnPages(objs, head.root);
    std::set<int> gone;
    for (int n : marked)
      if (!listed.count(n)) gone.insert(n);
    DropAnnotsFromStructTree(objs, head.root, gone);
    for (int n : marked) {
      Bytes annot = objs.Value(n);
      post::SetKey(annot, mark.c_str(), "");
      objs.edited[n] = std::move(annot);
    }
    return post::ReplaceObjectBodies(file, objs.edited);
  } catch (const std::bad_alloc&) {
    return false;
  }
}
