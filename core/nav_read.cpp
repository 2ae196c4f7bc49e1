// Reading the navigation of a raw document (core/nav_read.h).
#include "core/nav_read.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nav {
std::string Text(const Bytes& d, size_t s, size_t e) { return std::string(d.begin() + s, d.begin() + e); }
std::string Text(const Bytes& d, const post::Tok& t) { return Text(d, t.start, t.end); }
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An object number that is not valid reads as an empty string, so OutlineTree can follow /First
// and /Next without checking each link first.
std::string KeyOf(const post::RawPdf& raw, int n, const char* key) {
  return ValidObj(raw, n) ? post::GetKey(raw.objs[n].body, key) : std::string();
}

// Looks at the first token alone, so the rest of the body may still be malformed; an empty body is
// no dictionary.
bool IsDict(const Bytes& d) {
  size_t pos = 0;
  return post::Next(d, pos, d.size()).kind == 5;
}
bool IsDict(const std::string& s) { return IsDict(ToBytes(s)); }

bool IsInt(const Bytes& d, const post::Tok& t) {
  // The cap of nine digits keeps IntOf within an int: 999999999 fits, while ten digits might not.
  // Signs and decimal points are refused too, so "-1" and "1.0" are no integers here.
  if (t.kind != 1 || t.end == t.start || t.end - t.start > 9) return false;
  for (size_t i = t.start; i < t.end; ++i)
    if (d[i] < '0' || d[i] > '9') return false;
  return true;
}
// Callers check the token with IsInt first; atoi reports neither overflow nor text that is no
// number.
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

// A plain byte search that knows no tokens: kName is also found in a body that holds only kNames.
// A hit therefore means the body is worth parsing, not that the key is there.
bool Contains(const Bytes& d, const char* what) {
  size_t n = strlen(what);
  return std::search(d.begin(), d.end(), what, what + n) != d.end();
}

// Clears the output first, so a caller that ignores a false result sees empty bytes, not those of
// an earlier key.
bool KeyBytes(const Bytes& d, const post::Tok& t, std::string& out) {
  out.clear();
  if (t.kind == 3 || t.kind == 4) {
    Bytes b = post::DecodeString(d, t);
    out.assign(b.begin(), b.end());
    return true;
  }
  if (t.kind != 2) return false;
  out = post::DecodeName(d, t);
  return true;
}

// Escapes the bytes that would end or change a name, '#' among them so that decoding gives the
// same bytes back: "A B" becomes /A#20B.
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

bool Apply(Bytes& d, std::vector<Edit> edits) {
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
  std::vector<Edit> kept;
  // With edits sorted by start, comparing with the last kept one is enough: after [2,6), one at
  // [4,8) is left out, while one starting at 6 stays.
  for (Edit& e : edits)
    if (kept.empty() || e.start >= kept.back().end) kept.push_back(std::move(e));
  // Works from the back, because a replacement of another length shifts everything after it, and
  // the offsets of the edits still to come must hold.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    d.erase(d.begin() + it->start, d.begin() + it->end);
    d.insert(d.begin() + it->start, it->text.begin(), it->text.end());
  }
  return !kept.empty();
}

namespace {
// A key as the first token of its (resolved) text: its token text and the bytes it names.
bool ReadKey(const post::RawPdf& raw, const std::string& text, bool tree, std::string& token, std::string& bytes) {
  Bytes k = ToBytes(Resolved(raw, text));
  size_t pos = 0;
  post::Tok t = post::Next(k, pos, k.size());
  if (tree ? (t.kind != 3 && t.kind != 4) : t.kind != 2) return false;
  token = Text(k, t);
  return KeyBytes(k, t, bytes);
}

void ReadDictNames(const std::string& dict, std::vector<Named>& out) {
  Bytes d = ToBytes(dict);
  EachEntry(d, 0, d.size(), [&](const post::Tok& key, size_t s, size_t e) {
    out.push_back({false, Text(d, key), post::DecodeName(d, key), Text(d, s, e)});
  });
}

// Elements alternate key and value. A last key without a value is ignored, so five elements give
// two pairs, and an unreadable key loses only its own pair.
void ReadArrayNames(const post::RawPdf& raw, const std::string& array, std::vector<Named>& out) {
  std::vector<std::string> el;
  if (!ArrayElements(array, el)) return;
  for (size_t i = 0; i + 1 < el.size(); i += 2) {
    Named n{true, {}, {}, el[i + 1]};
    if (ReadKey(raw, el[i], true, n.key, n.bytes)) out.push_back(std::move(n));
  }
}
}  // namespace

// Needs a valid raw.root, which is indexed unchecked. Entries of /Dests come before those of the
// name tree, and a name found in both is listed twice, so callers decide which one counts.
std::vector<Named> DocumentNames(const post::RawPdf& raw) {
  std::vector<Named> out;
  const Bytes& cat = raw.objs[raw.root].body;
  ReadDictNames(Resolved(raw, post::GetKey(cat, "/Dests")), out);
  std::string names = Resolved(raw, post::GetKey(cat, "/Names"));
  if (!IsDict(names)) return out;
  EachTreeNode(raw, post::GetKey(ToBytes(names), "/Dests"), kMaxItems, [&](const Bytes& node) {
    // The limit is tested before each node, not each entry, so the last node read may carry the
    // list past it.
    if (out.size() < kMaxItems) ReadArrayNames(raw, Resolved(raw, post::GetKey(node, "/Names")), out);
  });
  return out;
}

void EachTreeNode(const post::RawPdf& raw, const std::string& root, size_t limit,
                  const std::function<void(const Bytes& node)>& visit) {
  std::vector<std::string> stack = {root};
  std::set<int> seen;
  while (!stack.empty() && seen.size() < limit) {
    std::string v = stack.back();
    stack.pop_back();
    int r = WholeRef(v);
    // Only nodes given by reference are remembered; a direct node has no number, and a loop has to
    // pass through a reference, where it stops.
    if (r && !seen.insert(r).second) continue;
    Bytes node = ToBytes(Resolved(raw, v));
    if (!IsDict(node)) continue;
    visit(node);
    std::vector<std::string> kids;
    // Kids are pushed in reverse so that the first is popped first, which keeps the leaves in the
    // order of the tree.
    if (ArrayElements(Resolved(raw, post::GetKey(node, "/Kids")), kids))
      stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
}

void ReadHeldNames(const post::RawPdf& raw, int holder, std::vector<Named>& out) {
  std::vector<std::string> el;
  if (!ArrayElements(Resolved(raw, KeyOf(raw, holder, kNames)), el)) return;
  for (const std::string& e : el) {
    Bytes entry = ToBytes(Resolved(raw, e));
    if (!IsDict(entry)) continue;
    std::string key = post::GetKey(entry, "/K"), value = post::GetKey(entry, "/D");
    Bytes k = ToBytes(key);
    size_t pos = 0;
    post::Tok t = post::Next(k, pos, k.size());
    // The kind of the key token tells where the destination came from: a name belongs to /Dests, a
    // string to the name tree. SettleNames writes it back to the same place.
    Named n{t.kind != 2, key, {}, value};
    if (!value.empty() && KeyBytes(k, t, n.bytes)) out.push_back(std::move(n));
  }
}

// Unwraps one dictionary at most: << /D [...] >> gives the array, but a /D that holds a name or
// another dictionary gives an empty string.
std::string DestArray(const post::RawPdf& raw, const std::string& value) {
  std::string v = Resolved(raw, value);
  if (IsDict(v)) v = Resolved(raw, post::GetKey(ToBytes(v), "/D"));
  Bytes b = ToBytes(v);
  size_t pos = 0;
  return post::Next(b, pos, b.size()).kind == 7 ? v : std::string();
}

// The four vectors grow together, so one index serves them all. The parent must have been added
// before; -1 marks the root.
int Tree::Add(int o, int up, bool shown) {
  obj.push_back(o);
  parent.push_back(up);
  kids.emplace_back();
  open.push_back(shown);
  if (up >= 0) kids[up].push_back((int)obj.size() - 1);
  return (int)obj.size() - 1;
}

// With items 1 and 2 below the root and 3 below 1, the order is 0, 1, 3, 2. Prune and Relink walk
// it backwards to finish children before their parent.
std::vector<int> Tree::Order(int item) const {
  std::vector<int> out, stack = {item};
  while (!stack.empty()) {
    int i = stack.back();
    stack.pop_back();
    out.push_back(i);
    stack.insert(stack.end(), kids[i].rbegin(), kids[i].rend());
  }
  return out;
}

Tree OutlineTree(const post::RawPdf& raw, int outlines) {
  auto chain = [&](int n) {
    std::vector<int> out;
    std::set<int> seen;
    // The set ends a chain whose /Next leads back to a sibling; an object met again on another
    // level is left to ReadTree.
    for (int k = WholeRef(KeyOf(raw, n, "/First")); ValidObj(raw, k) && seen.insert(k).second && out.size() < kMaxItems;
         k = WholeRef(KeyOf(raw, k, "/Next")))
      out.push_back(k);
    return out;
  };
  // A positive /Count means open; a negative one, zero or a missing key, which atoi reads as 0,
  // means closed.
  auto open = [&](int n) { return std::atoi(KeyOf(raw, n, "/Count").c_str()) > 0; };
  return ReadTree(raw, outlines, chain, open);
}
}  // namespace nav
