// Settling the navigation of a document that pages were copied into or removed from (SettleNavigation,
// core/page_nav.h).
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "core/nav_read.h"
#include "core/page_nav.h"

using namespace nav;

namespace {
// The bookmarks copied from one source: those its holders list, below their parents up to the source
// holder, each level in its source's order.
Tree CopiedTree(const post::RawPdf& raw, int source, const std::vector<int>& held) {
  std::map<int, std::vector<std::pair<long long, int>>> below;
  std::set<int> seen;
  for (int hd : held) {
    std::vector<std::string> el;
    if (!ArrayElements(Resolved(raw, KeyOf(raw, hd, kMarks)), el)) continue;
    for (const std::string& e : el) {
      int n = WholeRef(e);
      for (int steps = 0; ValidObj(raw, n) && n != source && steps <= 2 * kMaxDepth && seen.insert(n).second;
           ++steps) {
        int up = WholeRef(KeyOf(raw, n, kUp));
        below[up].push_back({std::atoll(KeyOf(raw, n, kOrder).c_str()), n});
        n = up;
      }
    }
  }
  for (auto& level : below) std::sort(level.second.begin(), level.second.end());
  auto kids = [&](int n) {
    std::vector<int> out;
    auto it = below.find(n);
    if (it != below.end())
      for (const auto& k : it->second) out.push_back(k.second);
    return out;
  };
  auto open = [&](int n) { return !KeyOf(raw, n, kOpen).empty(); };
  return ReadTree(raw, source, kids, open);
}

// The pages copied from one source in one import: its holder, the holders of its pages, and the index
// of the last of those pages in the document.
struct Copy {
  int source;
  std::vector<int> held;
  int lastPage;
};

enum class Aim { None, Alive, Dead };

// What settling knows of the document.
struct Doc {
  post::RawPdf& raw;
  std::map<int, int> pos;                    // page object: its index
  std::map<std::string, Aim> names;          // the named destinations: kept (Alive) or gone (Dead)
  std::map<std::string, std::string> value;  // a kept named destination's value
};

// Where a destination goes: a page of the document (Alive), none (Dead: null, a page it does not hold, an
// object it lacks, a name that went), or somewhere this code does not judge (None, as an unknown name).
Aim AimOfDest(const Doc& doc, const std::string& value, int depth = 0) {
  int r = WholeRef(value);
  if (r && !ValidObj(doc.raw, r)) return Aim::Dead;
  Bytes v = ToBytes(r ? BodyText(doc.raw, r) : value);
  size_t pos = 0;
  post::Tok t = post::Next(v, pos, v.size());
  if (t.kind == 1) return post::Is(v, t, "null") ? Aim::Dead : Aim::None;
  if (t.kind == 2 || t.kind == 3 || t.kind == 4) {
    std::string bytes;
    KeyBytes(v, t, bytes);
    auto it = doc.names.find(bytes);
    return it == doc.names.end() ? Aim::None : it->second;
  }
  if (t.kind == 5) return depth ? Aim::None : AimOfDest(doc, post::GetKey(v, "/D"), depth + 1);
  if (t.kind != 7) return Aim::None;
  post::Tok a = post::Next(v, pos, v.size()), g = post::Next(v, pos, v.size()), rr = post::Next(v, pos, v.size());
  if (a.kind == 1 && post::Is(v, a, "null")) return Aim::Dead;
  if (!IsInt(v, a) || !IsInt(v, g) || rr.kind != 1 || !post::Is(v, rr, "R")) return Aim::Alive;
  int page = IntOf(v, a);
  if (doc.pos.count(page)) return Aim::Alive;
  if (!ValidObj(doc.raw, page) || !IsDict(doc.raw.objs[page].body)) return Aim::Dead;
  std::string type = post::GetKey(doc.raw.objs[page].body, "/Type");
  return type == "/Page" ? Aim::Dead : Aim::Alive;
}

// The destination a bookmark or annotation goes to: its /Dest, else the /D of a GoTo action.
std::string DestOf(const Doc& doc, const Bytes& b, bool& goTo) {
  std::string d = post::GetKey(b, "/Dest");
  goTo = !d.empty();
  if (goTo) return d;
  Bytes a = ToBytes(Resolved(doc.raw, post::GetKey(b, "/A")));
  goTo = IsDict(a) && post::GetKey(a, "/S") == "/GoTo";
  return goTo ? post::GetKey(a, "/D") : std::string();
}

Aim AimOf(const Doc& doc, const Bytes& b) {
  bool goTo = false;
  std::string d = DestOf(doc, b, goTo);
  if (!goTo) return Aim::None;
  return d.empty() ? Aim::Dead : AimOfDest(doc, d);
}

// The index of the page a bookmark or annotation goes to; -1 for none.
int PageOf(const Doc& doc, const Bytes& b) {
  bool goTo = false;
  std::string d = Resolved(doc.raw, DestOf(doc, b, goTo));
  Bytes v = ToBytes(d);
  size_t pos = 0;
  post::Tok t = post::Next(v, pos, v.size());
  if (t.kind == 2 || t.kind == 3 || t.kind == 4) {
    std::string bytes;
    KeyBytes(v, t, bytes);
    auto it = doc.value.find(bytes);
    if (it == doc.value.end()) return -1;
    v = ToBytes(DestArray(doc.raw, it->second));
  } else if (t.kind == 5) {
    v = ToBytes(DestArray(doc.raw, d));
  }
  std::vector<post::Tok> toks = Tokens(v);
  if (toks.size() < 4 || toks[0].kind != 7 || !IsInt(v, toks[1])) return -1;
  auto it = doc.pos.find(IntOf(v, toks[1]));
  return it == doc.pos.end() ? -1 : it->second;
}

// Turns the page stand-ins of a body into the pages they were copied to, or null. True when any changed.
bool ResolvePages(Bytes& body, const std::map<std::pair<int, int>, int>& at, const post::RawPdf& raw) {
  std::vector<post::Tok> t = Tokens(body);
  std::vector<Edit> edits;
  for (size_t k = 0; k + 8 < t.size(); ++k) {
    if (t[k].kind != 5 || !post::Is(body, t[k + 1], kTo) || t[k + 2].kind != 7 || !IsInt(body, t[k + 3]) ||
        !IsInt(body, t[k + 4]) || !post::Is(body, t[k + 5], "R") || !IsInt(body, t[k + 6]) || t[k + 7].kind != 8 ||
        t[k + 8].kind != 6)
      continue;
    auto it = at.find({IntOf(body, t[k + 3]), IntOf(body, t[k + 6])});
    edits.push_back({t[k].start, t[k + 8].end, it == at.end() ? " null " : " " + raw.Ref(it->second) + " "});
  }
  return Apply(body, edits);
}

// Turns the name stand-ins of a body into the names the copies' destinations took, or null for one that
// was not kept. True when any changed.
bool ResolveNames(Bytes& body, const std::map<int, std::map<std::string, std::string>>& renamed) {
  std::vector<Edit> edits;
  auto visit = [&](const std::vector<DictEntry>& entries, int) {
    for (const DictEntry& en : entries) {
      std::string name, from;
      EachEntry(body, en.start, en.end, [&](const post::Tok& key, size_t s, size_t e) {
        if (post::Is(body, key, kName)) name = Text(body, s, e);
        if (post::Is(body, key, kFrom)) from = Text(body, s, e);
      });
      if (name.empty()) continue;
      Bytes nb = ToBytes(name);
      size_t pos = 0;
      post::Tok t = post::Next(nb, pos, nb.size());
      std::string bytes, text = "null";
      auto h = renamed.find(WholeRef(from));
      if (KeyBytes(nb, t, bytes) && h != renamed.end()) {
        auto it = h->second.find(bytes);
        if (it != h->second.end())
          text = it->second == bytes ? name : t.kind == 2 ? NameToken(it->second) : post::Hex(ToBytes(it->second));
      }
      edits.push_back({en.start, en.end, " " + text + " "});
    }
  };
  EachDict(body, 0, body.size(), visit);
  return Apply(body, edits);
}

// Joins the named destinations of the copies to the document's own, renaming on a clash, and drops the
// document's own that go to no page; fills doc.names and doc.value, and `renamed` with the names each
// holder's destinations took. True when the document's names changed.
bool SettleNames(Doc& doc, const std::vector<Copy>& copies, std::map<int, std::map<std::string, std::string>>& renamed) {
  post::RawPdf& raw = doc.raw;
  std::vector<Named> keep;
  std::set<std::string> taken;
  bool changed = false;
  for (Named& n : DocumentNames(raw)) {
    if (AimOfDest(doc, n.value) == Aim::Dead) {
      // Still the document's: a copied destination of that name is renamed, so that what used this one
      // does not jump into the copy.
      changed = true;
      taken.insert(n.bytes);
      doc.names.emplace(n.bytes, Aim::Dead);
      continue;
    }
    taken.insert(n.bytes);
    doc.names[n.bytes] = Aim::Alive;
    doc.value[n.bytes] = n.value;
    keep.push_back(std::move(n));
  }
  for (const Copy& c : copies) {
    std::vector<Named> own;
    for (int hd : c.held) ReadHeldNames(raw, hd, own);
    std::set<std::string> ownBytes;
    for (const Named& n : own) ownBytes.insert(n.bytes);
    auto& map = renamed[c.source];
    for (Named& n : own) {
      if (AimOfDest(doc, n.value) != Aim::Alive) continue;
      auto it = map.find(n.bytes);
      if (it == map.end()) {
        std::string to = n.bytes;
        for (int k = 2; taken.count(to); ++k) {
          to = n.bytes + "_" + std::to_string(k);
          if (ownBytes.count(to)) to = n.bytes;  // still taken: try the next
        }
        it = map.emplace(n.bytes, to).first;
        taken.insert(to);
      }
      if (it->second != n.bytes) n.key = n.tree ? post::Hex(ToBytes(it->second)) : NameToken(it->second);
      n.bytes = it->second;
      doc.names[n.bytes] = Aim::Alive;
      doc.value[n.bytes] = n.value;
      keep.push_back(std::move(n));
      changed = true;
    }
  }
  if (!changed) return false;

  std::string dict = "<<", array = "[";
  std::vector<const Named*> tree;
  for (const Named& n : keep) {
    if (n.tree) tree.push_back(&n);
    else dict += " " + n.key + " " + n.value;
  }
  std::stable_sort(tree.begin(), tree.end(), [](const Named* a, const Named* b) { return a->bytes < b->bytes; });
  for (const Named* n : tree) array += " " + n->key + " " + n->value;
  bool hasDict = dict.size() > 2;
  std::string dictRef = hasDict ? raw.Ref(raw.Add(dict + " >>")) : "";
  post::SetKey(raw.objs[raw.root].body, "/Dests", dictRef);
  std::string names = post::GetKey(raw.objs[raw.root].body, "/Names");
  int holder = WholeRef(names);
  if (!ValidObj(raw, holder) || !IsDict(raw.objs[holder].body)) {
    if (tree.empty() && !IsDict(names)) return true;
    holder = raw.Add(IsDict(names) ? names : "<< >>");
    post::SetKey(raw.objs[raw.root].body, "/Names", raw.Ref(holder));
  }
  std::string treeRef = tree.empty() ? "" : raw.Ref(raw.Add("<< /Names " + array + " ] >>"));
  post::SetKey(raw.objs[holder].body, "/Dests", treeRef);
  return true;
}

// Drops the bookmarks that go to no page and have no child that stays; one that has such a child loses its
// destination. True when anything changed.
bool Prune(Doc& doc, Tree& t, std::set<int>& touched) {
  std::vector<int> order = t.Order();
  std::vector<char> kept(t.obj.size(), 1);
  bool changed = false;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    int i = *it;
    std::vector<int>& kids = t.kids[i];
    bool hadKids = !kids.empty();
    size_t before = kids.size();
    kids.erase(std::remove_if(kids.begin(), kids.end(), [&](int k) { return !kept[k]; }), kids.end());
    changed = changed || kids.size() != before;
    if (i == 0) continue;
    Bytes& body = doc.raw.objs[t.obj[i]].body;
    Aim aim = AimOf(doc, body);
    kept[i] = aim == Aim::Alive || !kids.empty() || (aim == Aim::None && !hadKids);
    if (kept[i] && aim == Aim::Dead) {
      post::SetKey(body, "/Dest", "");
      post::SetKey(body, "/A", "");
      touched.insert(t.obj[i]);
      changed = true;
    }
  }
  return changed;
}

// The index of the first page a bookmark or one below it goes to; -1 for none.
int FirstPage(const Doc& doc, const Tree& t, int item) {
  for (int i : t.Order(item)) {
    int p = PageOf(doc, doc.raw.objs[t.obj[i]].body);
    if (p >= 0) return p;
  }
  return -1;
}

// Writes the links of the outline `t` into its objects; its root is the outline dictionary.
void Relink(post::RawPdf& raw, const Tree& t, std::set<int>& touched) {
  std::vector<int> order = t.Order();
  std::vector<long long> shown(t.obj.size(), 0);  // what opening the item shows
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    for (int k : t.kids[*it]) shown[*it] += 1 + (t.open[k] ? shown[k] : 0);
  for (int i : order) {
    Bytes& b = raw.objs[t.obj[i]].body;
    const std::vector<int>& kids = t.kids[i];
    touched.insert(t.obj[i]);
    post::SetKey(b, "/First", kids.empty() ? "" : raw.Ref(t.obj[kids.front()]));
    post::SetKey(b, "/Last", kids.empty() ? "" : raw.Ref(t.obj[kids.back()]));
    if (i == 0) {
      post::SetKey(b, "/Type", "/Outlines");
      post::SetKey(b, "/Count", shown[0] ? std::to_string(shown[0]) : "");
    } else {
      post::SetKey(b, "/Count", kids.empty() ? "" : std::to_string(t.open[i] ? shown[i] : -shown[i]));
      post::SetKey(b, kUp, "");
      post::SetKey(b, kOrder, "");
      post::SetKey(b, kOpen, "");
    }
    for (size_t k = 0; k < kids.size(); ++k) {
      Bytes& kb = raw.objs[t.obj[kids[k]]].body;
      post::SetKey(kb, "/Parent", raw.Ref(t.obj[i]));
      post::SetKey(kb, "/Prev", k > 0 ? raw.Ref(t.obj[kids[k - 1]]) : "");
      post::SetKey(kb, "/Next", k + 1 < kids.size() ? raw.Ref(t.obj[kids[k + 1]]) : "");
    }
  }
}

// Copies the subtree of `item` of `from` below item `under` of `to`.
void Graft(const Tree& from, int item, Tree& to, int under) {
  std::vector<std::pair<int, int>> stack = {{item, under}};
  while (!stack.empty()) {
    auto [i, up] = stack.back();
    stack.pop_back();
    int made = to.Add(from.obj[i], up, from.open[i]);
    for (auto it = from.kids[i].rbegin(); it != from.kids[i].rend(); ++it) stack.push_back({*it, made});
  }
}

// Joins the copied bookmarks to the document's outline and drops those that go nowhere (see SettleNavigation).
void SettleOutline(Doc& doc, const std::vector<Copy>& sources, std::set<int>& touched) {
  post::RawPdf& raw = doc.raw;
  int outlines = WholeRef(post::GetKey(raw.objs[raw.root].body, "/Outlines"));
  bool own = ValidObj(raw, outlines) && IsDict(raw.objs[outlines].body);
  Tree mine;
  if (own) mine = OutlineTree(raw, outlines);
  bool changed = own && Prune(doc, mine, touched);
  std::vector<Tree> copies;
  for (const Copy& c : sources) {
    copies.push_back(CopiedTree(raw, c.source, c.held));
    Prune(doc, copies.back(), touched);
    changed = changed || !copies.back().kids[0].empty();
  }
  if (!changed) return;
  // Each copy goes before the first top-level bookmark of the document after its pages.
  const std::vector<int>& top = own ? mine.kids[0] : std::vector<int>();
  std::vector<int> firstPages;
  for (int i : top) firstPages.push_back(FirstPage(doc, mine, i));
  std::vector<std::vector<int>> before(top.size() + 1);
  for (size_t c = 0; c < copies.size(); ++c) {
    int last = sources[c].lastPage;
    size_t j = 0;
    while (j < top.size() && firstPages[j] <= last) ++j;
    before[j].push_back((int)c);
  }
  if (!own) {
    outlines = raw.Add("<< /Type /Outlines >>");
    post::SetKey(raw.objs[raw.root].body, "/Outlines", raw.Ref(outlines));
  }
  Tree joined;
  joined.Add(outlines, -1, true);
  for (size_t j = 0; j <= top.size(); ++j) {
    for (int c : before[j])
      for (int k : copies[c].kids[0]) Graft(copies[c], k, joined, 0);
    if (j < top.size()) Graft(mine, top[j], joined, 0);
  }
  if (joined.kids[0].empty()) {
    post::SetKey(raw.objs[raw.root].body, "/Outlines", "");
    return;
  }
  Relink(raw, joined, touched);
}

// Drops the link annotations that go to no page; another annotation that does loses its action.
void SettleAnnots(Doc& doc, const std::vector<int>& pages, std::set<int>& touched) {
  post::RawPdf& raw = doc.raw;
  for (int p : pages) {
    if (!ValidObj(raw, p)) continue;
    std::string annots = post::GetKey(raw.objs[p].body, "/Annots");
    std::vector<std::string> el;
    if (!ArrayElements(Resolved(raw, annots), el)) continue;
    std::string kept = "[";
    bool dropped = false;
    for (const std::string& e : el) {
      int a = WholeRef(e);
      if (ValidObj(raw, a) && IsDict(raw.objs[a].body) && AimOf(doc, raw.objs[a].body) == Aim::Dead) {
        Bytes& b = raw.objs[a].body;
        if (post::GetKey(b, "/Subtype") == "/Link") {
          dropped = true;
          continue;
        }
        post::SetKey(b, "/Dest", "");
        post::SetKey(b, "/A", "");
        touched.insert(a);
      }
      kept += " " + e;
    }
    if (!dropped) continue;
    int arr = WholeRef(annots);
    if (ValidObj(raw, arr)) {
      raw.objs[arr].body = ToBytes(kept + " ]");
      touched.insert(arr);
    } else {
      post::SetKey(raw.objs[p].body, "/Annots", kept + " ]");
      touched.insert(p);
    }
  }
}

// Takes away the document's open action when it goes to no page. True when it did.
bool SettleOpenAction(Doc& doc) {
  Bytes& cat = doc.raw.objs[doc.raw.root].body;
  std::string open = post::GetKey(cat, "/OpenAction");
  if (open.empty()) return false;
  std::string v = Resolved(doc.raw, open);
  Aim aim = Aim::None;
  if (IsDict(v)) {
    Bytes action = ToBytes(v);
    if (post::GetKey(action, "/S") == "/GoTo") {
      std::string d = post::GetKey(action, "/D");
      aim = d.empty() ? Aim::Dead : AimOfDest(doc, d);
    }
  } else {
    aim = AimOfDest(doc, open);
  }
  if (aim != Aim::Dead) return false;
  post::SetKey(cat, "/OpenAction", "");
  return true;
}

}  // namespace

int SettleNavigation(post::RawPdf& raw) {
  std::vector<int> pages = raw.Pages();
  if (pages.empty() || !ValidObj(raw, raw.root) || !IsDict(raw.objs[raw.root].body)) return 0;
  Doc doc{raw, {}, {}, {}};
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i]) doc.pos.emplace(pages[i], (int)i);
  std::set<int> touched;

  // The copied pages, by source holder and index in their source.
  std::map<std::pair<int, int>, int> at;
  std::vector<Copy> copies;
  std::map<int, size_t> copyOf;  // source holder: its place in copies
  for (size_t i = 0; i < pages.size(); ++i) {
    int p = pages[i];
    std::string mark = KeyOf(raw, p, kAt), held = KeyOf(raw, p, kNav);
    if (mark.empty() && held.empty()) continue;
    post::SetKey(raw.objs[p].body, kAt, "");
    post::SetKey(raw.objs[p].body, kNav, "");
    touched.insert(p);
    std::vector<std::string> el;
    int h = 0;
    if (!ArrayElements(mark, el) || el.size() != 2 || !ValidObj(raw, h = WholeRef(el[0]))) continue;
    at.emplace(std::make_pair(h, std::atoi(el[1].c_str())), p);
    auto [it, added] = copyOf.emplace(h, copies.size());
    if (added) copies.push_back({h, {h}, 0});
    Copy& c = copies[it->second];
    if (int hd = WholeRef(held); ValidObj(raw, hd)) c.held.push_back(hd);
    c.lastPage = (int)i;
  }
  for (size_t n = 1; n < raw.objs.size(); ++n)
    if (raw.objs[n].present && Contains(raw.objs[n].body, kTo) && ResolvePages(raw.objs[n].body, at, raw))
      touched.insert((int)n);

  std::map<int, std::map<std::string, std::string>> renamed;
  if (SettleNames(doc, copies, renamed)) touched.insert(raw.root);
  for (size_t n = 1; n < raw.objs.size(); ++n)
    if (raw.objs[n].present && Contains(raw.objs[n].body, kName) && ResolveNames(raw.objs[n].body, renamed))
      touched.insert((int)n);

  if (SettleOpenAction(doc)) touched.insert(raw.root);
  SettleOutline(doc, copies, touched);
  SettleAnnots(doc, pages, touched);
  return (int)touched.size();
}
