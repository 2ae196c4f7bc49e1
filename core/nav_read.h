// Reading the navigation of a raw document, shared by carrying it with copied pages (core/nav_carry.cpp)
// and settling it where they went (core/nav_settle.cpp): named destinations in every shape of tree,
// bookmark trees, destination syntax and the stand-in names a readied source uses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "core/post.h"
#include "core/reach_syntax.h"

namespace nav {
using Bytes = std::vector<uint8_t>;

// Stand-ins of a readied source. A holder carries navigation beside copied pages: one per source (its
// named destinations and bookmarks that go to no page of it) and one per page (those that go to that
// page), each listing named destinations as << /K key /D destination >> and bookmarks by reference.
constexpr char kAt[] = "/VarnelCopyAt";        // a copied page: [source holder, index]
constexpr char kNav[] = "/VarnelCopyNav";      // a copied page: its own holder
constexpr char kTo[] = "/VarnelCopyTo";        // the page of a destination: [source holder, index]
constexpr char kName[] = "/VarnelCopyName";    // a named destination a copied object uses
constexpr char kFrom[] = "/VarnelCopyFrom";    // the source holder that names it
constexpr char kMarks[] = "/VarnelCopyMarks";  // holder: bookmarks
constexpr char kNames[] = "/VarnelCopyNames";  // holder: named destinations
constexpr char kUp[] = "/VarnelCopyUp";        // a copied bookmark's parent, the source holder at the top
constexpr char kOrder[] = "/VarnelCopyOrder";  // a copied bookmark's place in its source's outline
constexpr char kOpen[] = "/VarnelCopyOpen";    // a copied bookmark that shows its children
constexpr int kMaxDepth = 32;                  // deeper bookmarks join the level above
constexpr size_t kMaxItems = 1000000;

std::string Text(const Bytes& d, size_t s, size_t e);
std::string Text(const Bytes& d, const post::Tok& t);
Bytes ToBytes(const std::string& s);
std::string KeyOf(const post::RawPdf& raw, int n, const char* key);
bool IsDict(const Bytes& d);
bool IsDict(const std::string& s);
bool IsInt(const Bytes& d, const post::Tok& t);
int IntOf(const Bytes& d, const post::Tok& t);
std::vector<post::Tok> Tokens(const Bytes& d);
bool IsFit(const Bytes& d, const post::Tok& t);
bool Contains(const Bytes& d, const char* what);
// The bytes a name or string token names; false for another token.
bool KeyBytes(const Bytes& d, const post::Tok& t, std::string& out);
std::string NameToken(const std::string& bytes);  // a name token for bytes

struct Edit {
  size_t start, end;
  std::string text;
};
// Applies edits of which none overlaps another (a later one that does is left out); true when any.
bool Apply(Bytes& d, std::vector<Edit> edits);

// A named destination: the key as a token (a name of /Dests or a string of the name tree), the bytes it
// names, and its value as written.
struct Named {
  bool tree;
  std::string key, bytes, value;
};
// The named destinations of a document: its catalogue's /Dests and the leaves of its name tree, whose
// nodes, arrays, keys and values may each be objects of their own.
std::vector<Named> DocumentNames(const post::RawPdf& raw);
// Calls visit(node) for each dictionary node of a name or number tree, from `root` down its /Kids in order;
// each object once, at most `limit` of them.
void EachTreeNode(const post::RawPdf& raw, const std::string& root, size_t limit,
                  const std::function<void(const Bytes& node)>& visit);
// The named destinations a holder lists under kNames.
void ReadHeldNames(const post::RawPdf& raw, int holder, std::vector<Named>& out);
// The destination array a named destination's value gives: the value, the object it refers to, or the
// /D of a dictionary; empty for none.
std::string DestArray(const post::RawPdf& raw, const std::string& value);

// A tree of bookmarks; item 0 is the root (the outline dictionary, or a source holder).
struct Tree {
  std::vector<int> obj, parent;
  std::vector<std::vector<int>> kids;
  std::vector<char> open;
  int Add(int o, int up, bool shown);
  // The items below `item` (itself first), each before its children.
  std::vector<int> Order(int item = 0) const;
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
Tree OutlineTree(const post::RawPdf& raw, int outlines);
}  // namespace nav
