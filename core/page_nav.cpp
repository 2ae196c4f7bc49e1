// Navigation of copied pages (core/page_nav.h): stand-ins in a readied source, and settling the outline,
// named destinations and links of a document.
#include "core/page_nav.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "core/reach_syntax.h"

namespace {
using Bytes = std::vector<uint8_t>;

constexpr char kAt[] = "/VarnelCopyAt";            // a copied page: [holder index]
constexpr char kTo[] = "/VarnelCopyTo";            // the page of a destination: [holder index]
constexpr char kName[] = "/VarnelCopyName";        // a named destination a copied object uses
constexpr char kFrom[] = "/VarnelCopyFrom";        // the holder of the source that names it
constexpr char kOutline[] = "/VarnelCopyOutline";  // holder: the top-level bookmarks
constexpr char kKids[] = "/VarnelCopyKids";        // a copied bookmark's children
constexpr char kOpen[] = "/VarnelCopyOpen";        // a copied bookmark that shows its children
constexpr char kDests[] = "/VarnelCopyDests";      // holder: the destinations named by names
constexpr char kNames[] = "/VarnelCopyNames";      // holder: the destinations named by strings
constexpr int kMaxDepth = 32;                      // deeper bookmarks join the level above
constexpr size_t kMaxItems = 1000000;

std::string Text(const Bytes& d, size_t s, size_t e) { return std::string(d.begin() + s, d.begin() + e); }
std::string Text(const Bytes& d, const post::Tok& t) { return Text(d, t.start, t.end); }
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string Resolved(const post::RawPdf& raw, const std::string& value) {
  int r = WholeRef(value);
  return r ? BodyText(raw, r) : value;
}

std::string KeyOf(const post::RawPdf& raw, int n, const char* key) {
  return ValidObj(raw, n) ? post::GetKey(raw.objs[n].body, key) : std::string();
}

bool IsDict(const Bytes& d) {
  size_t pos = 0;
  return post::Next(d, pos, d.size()).kind == 5;
}
bool IsDict(const std::string& s) { return IsDict(ToBytes(s)); }

bool IsInt(const Bytes& d, const post::Tok& t) {
  if (t.kind != 1 || t.end == t.start || t.end - t.start > 9) return false;
  for (size_t i = t.start; i < t.end; ++i)
    if (d[i] < '0' || d[i] > '9') return false;
  return true;
}
int IntOf(const Bytes& d, const post::Tok& t) { return std::atoi(Text(d, t).c_str()); }

std::vector<post::Tok> Tokens(const Bytes& d) {
  std::vector<post::Tok> out;
  size_t pos = 0;
  for (post::Tok t = post::Next(d, pos, d.size()); t.kind != 0; t = post::Next(d, pos, d.size())) out.push_back(t);
  return out;
}

bool IsFit(const Bytes& d, const post::Tok& t) {
  if (t.kind != 2) return false;
  for (const char* k : {"/XYZ", "/Fit", "/FitH", "/FitV", "/FitR", "/FitB", "/FitBH", "/FitBV"})
    if (post::Is(d, t, k)) return true;
  return false;
}

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes a name or string token names: a name without its slash and escapes, a string decoded; false
// for another token.
bool KeyBytes(const Bytes& d, const post::Tok& t, std::string& out) {
  out.clear();
  if (t.kind == 3 || t.kind == 4) {
    Bytes b = post::DecodeString(d, t);
    out.assign(b.begin(), b.end());
    return true;
  }
  if (t.kind != 2) return false;
  for (size_t i = t.start + 1; i < t.end; ++i) {
    if (d[i] == '#' && i + 2 < t.end && HexDigit(d[i + 1]) >= 0 && HexDigit(d[i + 2]) >= 0) {
      out += (char)(HexDigit(d[i + 1]) << 4 | HexDigit(d[i + 2]));
      i += 2;
    } else {
      out += (char)d[i];
    }
  }
  return true;
}

// A name token for bytes.
std::string NameToken(const std::string& bytes) {
  std::string out = "/";
  for (unsigned char c : bytes) {
    if (c <= 0x20 || c >= 0x7F || c == '#' || strchr("()<>[]{}/%", c)) {
      char buf[4];
      snprintf(buf, sizeof buf, "#%02X", c);
      out += buf;
    } else {
      out += (char)c;
    }
  }
  return out;
}

struct Edit {
  size_t start, end;
  std::string text;
};

// Applies edits of which none overlaps another (a later one that does is left out); true when any.
bool Apply(Bytes& d, std::vector<Edit> edits) {
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
  std::vector<Edit> kept;
  for (Edit& e : edits)
    if (kept.empty() || e.start >= kept.back().end) kept.push_back(std::move(e));
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    d.erase(d.begin() + it->start, d.begin() + it->end);
    d.insert(d.begin() + it->start, it->text.begin(), it->text.end());
  }
  return !kept.empty();
}

using Entry = DictEntry;

bool Contains(const Bytes& d, const char* what) {
  size_t n = strlen(what);
  return std::search(d.begin(), d.end(), what, what + n) != d.end();
}

// A named destination: the key as written (a name of /Dests or a string of the name tree), the bytes it
// names, and its value as written.
struct Named {
  bool tree;
  std::string key, bytes, value;
};

void ReadDictNames(const std::string& dict, std::vector<Named>& out) {
  Bytes d = ToBytes(dict);
  EachEntry(d, 0, d.size(), [&](const post::Tok& key, size_t s, size_t e) {
    std::string bytes;
    KeyBytes(d, key, bytes);
    out.push_back({false, Text(d, key), bytes, Text(d, s, e)});
  });
}

void ReadArrayNames(const std::string& array, std::vector<Named>& out) {
  std::vector<std::string> el;
  if (!ArrayElements(array, el)) return;
  for (size_t i = 0; i + 1 < el.size(); i += 2) {
    Bytes k = ToBytes(el[i]);
    size_t pos = 0;
    post::Tok t = post::Next(k, pos, k.size());
    std::string bytes;
    if ((t.kind == 3 || t.kind == 4) && KeyBytes(k, t, bytes)) out.push_back({true, el[i], bytes, el[i + 1]});
  }
}

// The named destinations of a document: its catalogue's /Dests and the leaves of its name tree.
std::vector<Named> DocumentNames(const post::RawPdf& raw) {
  std::vector<Named> out;
  const Bytes& cat = raw.objs[raw.root].body;
  ReadDictNames(Resolved(raw, post::GetKey(cat, "/Dests")), out);
  std::string names = Resolved(raw, post::GetKey(cat, "/Names"));
  if (!IsDict(names)) return out;
  std::vector<std::string> stack = {post::GetKey(ToBytes(names), "/Dests")};
  std::set<int> seen;
  while (!stack.empty() && out.size() < kMaxItems) {
    std::string v = stack.back();
    stack.pop_back();
    int r = WholeRef(v);
    if (r && !seen.insert(r).second) continue;
    Bytes node = ToBytes(Resolved(raw, v));
    if (!IsDict(node)) continue;
    ReadArrayNames(Resolved(raw, post::GetKey(node, "/Names")), out);
    std::vector<std::string> kids;
    if (ArrayElements(Resolved(raw, post::GetKey(node, "/Kids")), kids) && seen.size() < kMaxItems)
      stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return out;
}

// The destination array a named destination's value gives: the value, the object it refers to, or the
// /D of a dictionary; empty for none.
std::string DestArray(const post::RawPdf& raw, const std::string& value) {
  std::string v = Resolved(raw, value);
  if (IsDict(v)) v = Resolved(raw, post::GetKey(ToBytes(v), "/D"));
  Bytes b = ToBytes(v);
  size_t pos = 0;
  return post::Next(b, pos, b.size()).kind == 7 ? v : std::string();
}

// A tree of bookmarks; item 0 is the root (the outline dictionary, or a holder).
struct Tree {
  std::vector<int> obj, parent;
  std::vector<std::vector<int>> kids;
  std::vector<char> open;
  int Add(int o, int up, bool shown) {
    obj.push_back(o);
    parent.push_back(up);
    kids.emplace_back();
    open.push_back(shown);
    if (up >= 0) kids[up].push_back((int)obj.size() - 1);
    return (int)obj.size() - 1;
  }
  // The items below `item` (itself first), each before its children.
  std::vector<int> Order(int item = 0) const {
    std::vector<int> out, stack = {item};
    while (!stack.empty()) {
      int i = stack.back();
      stack.pop_back();
      out.push_back(i);
      stack.insert(stack.end(), kids[i].rbegin(), kids[i].rend());
    }
    return out;
  }
};

// Reads the bookmarks below `root`: kidsOf(n) gives the objects below object n in order, openOf(n)
// whether it shows them. Each object is read once; bookmarks deeper than kMaxDepth join the level above.
template <class KidsOf, class OpenOf>
Tree ReadTree(const post::RawPdf& raw, int root, KidsOf kidsOf, OpenOf openOf) {
  Tree t;
  t.Add(root, -1, true);
  std::set<int> seen = {root};
  std::vector<std::pair<int, int>> stack = {{0, 0}};  // item, depth
  while (!stack.empty()) {
    auto [item, depth] = stack.back();
    stack.pop_back();
    bool deep = depth >= kMaxDepth;
    int attach = deep ? t.parent[item] : item;
    for (int k : kidsOf(t.obj[item])) {
      if (!ValidObj(raw, k) || !IsDict(raw.objs[k].body) || t.obj.size() >= kMaxItems || !seen.insert(k).second)
        continue;
      stack.push_back({t.Add(k, attach, openOf(k)), deep ? depth : depth + 1});
    }
  }
  return t;
}

// The bookmarks of a document's outline (its /First, /Next chains).
Tree OutlineTree(const post::RawPdf& raw, int outlines) {
  auto chain = [&](int n) {
    std::vector<int> out;
    std::set<int> seen;
    for (int k = WholeRef(KeyOf(raw, n, "/First")); ValidObj(raw, k) && seen.insert(k).second && out.size() < kMaxItems;
         k = WholeRef(KeyOf(raw, k, "/Next")))
      out.push_back(k);
    return out;
  };
  auto open = [&](int n) { return std::atoi(KeyOf(raw, n, "/Count").c_str()) > 0; };
  return ReadTree(raw, outlines, chain, open);
}

// The bookmarks a holder carried.
Tree CopiedTree(const post::RawPdf& raw, int holder) {
  auto kids = [&](int n) {
    std::vector<std::string> el;
    std::vector<int> out;
    if (ArrayElements(Resolved(raw, KeyOf(raw, n, n == holder ? kOutline : kKids)), el))
      for (const std::string& e : el) out.push_back(WholeRef(e));
    return out;
  };
  auto open = [&](int n) { return !KeyOf(raw, n, kOpen).empty(); };
  return ReadTree(raw, holder, kids, open);
}

// Gives the pages of explicit destinations in a body their stand-ins, and the names that links,
// bookmarks and GoTo actions use stand-ins naming the source. True when anything changed.
bool GiveStandIns(Bytes& body, const std::map<int, int>& index, const std::string& holder) {
  std::vector<Edit> edits;
  std::vector<post::Tok> toks = Tokens(body);
  for (size_t k = 0; k + 4 < toks.size(); ++k) {
    if (toks[k].kind != 7 || !IsInt(body, toks[k + 1]) || !IsInt(body, toks[k + 2]) || toks[k + 3].kind != 1 ||
        !post::Is(body, toks[k + 3], "R") || !IsFit(body, toks[k + 4]))
      continue;
    auto it = index.find(IntOf(body, toks[k + 1]));
    if (it != index.end())
      edits.push_back({toks[k + 1].start, toks[k + 3].end,
                       std::string("<< ") + kTo + " [" + holder + " " + std::to_string(it->second) + "] >>"});
  }
  auto visit = [&](const std::vector<Entry>& entries, int) {
    bool goTo = std::any_of(entries.begin(), entries.end(), [&](const Entry& en) {
      return post::Is(body, en.key, "/S") && Text(body, en.start, en.end) == "/GoTo";
    });
    for (const Entry& en : entries) {
      if (!post::Is(body, en.key, "/Dest") && !(goTo && post::Is(body, en.key, "/D"))) continue;
      size_t pos = en.start;
      post::Tok v = post::Next(body, pos, en.end);
      if (v.kind == 2 || v.kind == 3 || v.kind == 4)
        edits.push_back({en.start, en.end,
                         std::string("<< ") + kName + " " + Text(body, v) + " " + kFrom + " " + holder + " >>"});
    }
  };
  EachDict(body, 0, body.size(), visit);  // a malformed part keeps what it names
  return Apply(body, edits);
}

}  // namespace

bool CarryNavigation(post::RawPdf& raw) {
  std::vector<int> pages = raw.Pages();
  if (pages.empty() || !ValidObj(raw, raw.root)) return false;
  std::map<int, int> index;
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i]) index.emplace(pages[i], (int)i);
  const Bytes& cat = raw.objs[raw.root].body;
  int outlines = WholeRef(post::GetKey(cat, "/Outlines"));
  bool named = !post::GetKey(cat, "/Dests").empty() || !post::GetKey(cat, "/Names").empty();
  int holder = (int)raw.objs.size();
  std::string h = std::to_string(holder) + " 0 R";
  std::vector<std::pair<int, Bytes>> changed;
  for (size_t n = 1; n < raw.objs.size(); ++n) {
    if (!raw.objs[n].present) continue;
    Bytes b = raw.objs[n].body;
    if (GiveStandIns(b, index, h)) changed.push_back({(int)n, std::move(b)});
  }
  Tree tree;
  if (ValidObj(raw, outlines) && IsDict(raw.objs[outlines].body)) tree = OutlineTree(raw, outlines);
  if (changed.empty() && tree.obj.size() <= 1 && !named) return false;
  raw.Add("<< >>");
  for (auto& [n, b] : changed) raw.objs[n].body = std::move(b);

  // A copy of each bookmark, its children listed in an array the import follows.
  std::vector<int> made(tree.obj.size(), 0);
  for (size_t i = 1; i < tree.obj.size(); ++i) made[i] = raw.Add("<< >>");
  auto refs = [&](const std::vector<int>& items) {
    std::string s = "[";
    for (int k : items) s += " " + raw.Ref(made[k]);
    return s + " ]";
  };
  for (size_t i = 1; i < tree.obj.size(); ++i) {
    std::string body = "<<";
    for (const char* key : {"/Title", "/Dest", "/A", "/C", "/F"}) {
      std::string v = post::GetKey(raw.objs[tree.obj[i]].body, key);
      if (!v.empty()) body += std::string(" ") + key + " " + v;
    }
    if (tree.open[i]) body += std::string(" ") + kOpen + " true";
    body += std::string(" ") + kKids + " " + refs(tree.kids[i]) + " >>";
    raw.objs[made[i]].body = ToBytes(body);
  }
  std::string dests = "<<", strings = "[";
  for (const Named& n : DocumentNames(raw)) {
    std::string dest = DestArray(raw, n.value);
    if (!dest.empty()) (n.tree ? strings : dests) += " " + n.key + " " + dest;
  }
  raw.objs[holder].body = ToBytes(std::string("<< ") + kOutline + " " + (tree.obj.empty() ? "[ ]" : refs(tree.kids[0])) +
                                  " " + kDests + " " + dests + " >> " + kNames + " " + strings + " ] >>");
  for (size_t i = 0; i < pages.size(); ++i)
    if (ValidObj(raw, pages[i]) && index[pages[i]] == (int)i)
      post::SetKey(raw.objs[pages[i]].body, kAt, "[" + h + " " + std::to_string(i) + "]");
  return true;
}

namespace {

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
  auto visit = [&](const std::vector<Entry>& entries, int) {
    for (const Entry& en : entries) {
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
bool SettleNames(Doc& doc, const std::vector<int>& holders, std::map<int, std::map<std::string, std::string>>& renamed) {
  post::RawPdf& raw = doc.raw;
  std::vector<Named> keep;
  std::set<std::string> taken;
  bool changed = false;
  for (Named& n : DocumentNames(raw)) {
    if (AimOfDest(doc, n.value) == Aim::Dead) {
      changed = true;
      doc.names.emplace(n.bytes, Aim::Dead);
      continue;
    }
    taken.insert(n.bytes);
    doc.names[n.bytes] = Aim::Alive;
    doc.value[n.bytes] = n.value;
    keep.push_back(std::move(n));
  }
  for (int h : holders) {
    std::vector<Named> own;
    ReadDictNames(Resolved(raw, KeyOf(raw, h, kDests)), own);
    ReadArrayNames(Resolved(raw, KeyOf(raw, h, kNames)), own);
    std::set<std::string> ownBytes;
    for (const Named& n : own) ownBytes.insert(n.bytes);
    auto& map = renamed[h];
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
      post::SetKey(b, kKids, "");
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
void SettleOutline(Doc& doc, const std::vector<int>& holders, const std::map<int, int>& lastPage,
                   std::set<int>& touched) {
  post::RawPdf& raw = doc.raw;
  int outlines = WholeRef(post::GetKey(raw.objs[raw.root].body, "/Outlines"));
  bool own = ValidObj(raw, outlines) && IsDict(raw.objs[outlines].body);
  Tree mine;
  if (own) mine = OutlineTree(raw, outlines);
  bool changed = own && Prune(doc, mine, touched);
  std::vector<Tree> copies;
  for (int h : holders) {
    copies.push_back(CopiedTree(raw, h));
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
    int last = lastPage.at(holders[c]);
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

}  // namespace

int SettleNavigation(post::RawPdf& raw) {
  std::vector<int> pages = raw.Pages();
  if (pages.empty() || !ValidObj(raw, raw.root) || !IsDict(raw.objs[raw.root].body)) return 0;
  Doc doc{raw, {}, {}, {}};
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i]) doc.pos.emplace(pages[i], (int)i);
  std::set<int> touched;

  // The copied pages, by holder and index in their source.
  std::map<std::pair<int, int>, int> at;
  std::vector<int> holders;
  std::map<int, int> lastPage;
  for (size_t i = 0; i < pages.size(); ++i) {
    int p = pages[i];
    std::string mark = KeyOf(raw, p, kAt);
    if (mark.empty()) continue;
    post::SetKey(raw.objs[p].body, kAt, "");
    touched.insert(p);
    std::vector<std::string> el;
    int h = 0;
    if (!ArrayElements(mark, el) || el.size() != 2 || !ValidObj(raw, h = WholeRef(el[0]))) continue;
    at.emplace(std::make_pair(h, std::atoi(el[1].c_str())), p);
    if (!lastPage.count(h)) holders.push_back(h);
    lastPage[h] = (int)i;
  }
  for (size_t n = 1; n < raw.objs.size(); ++n)
    if (raw.objs[n].present && Contains(raw.objs[n].body, kTo) && ResolvePages(raw.objs[n].body, at, raw))
      touched.insert((int)n);

  std::map<int, std::map<std::string, std::string>> renamed;
  if (SettleNames(doc, holders, renamed)) touched.insert(raw.root);
  for (size_t n = 1; n < raw.objs.size(); ++n)
    if (raw.objs[n].present && Contains(raw.objs[n].body, kName) && ResolveNames(raw.objs[n].body, renamed))
      touched.insert((int)n);

  SettleOutline(doc, holders, lastPage, touched);
  SettleAnnots(doc, pages, touched);
  return (int)touched.size();
}
