// Small syntax helpers over a raw document, shared by the walk of what pages draw (core/reach.h) and
// the code that uses it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "core/post.h"

// Calls f(key token, value start, value end) for each entry of the dictionary in d[s, e); false
// when it is no dictionary or is malformed.
template <class F>
bool EachEntry(const std::vector<uint8_t>& d, size_t s, size_t e, F f) {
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

// An entry of a dictionary: its key token and where its value lies.
struct DictEntry {
  post::Tok key;
  size_t start, end;  // the value
};

// The entries of the dictionary at d[s, e); false when it is none or is malformed.
inline bool DictEntries(const std::vector<uint8_t>& d, size_t s, size_t e, std::vector<DictEntry>& out) {
  return EachEntry(d, s, e, [&](const post::Tok& key, size_t vs, size_t ve) { out.push_back({key, vs, ve}); });
}

// Calls f(entries, depth) for each dictionary within the value d[s, e), the value itself at depth 0,
// down to 64 levels; false when some part is malformed or deeper.
template <class F>
bool EachDict(const std::vector<uint8_t>& d, size_t s, size_t e, F& f, int depth = 0) {
  if (depth > 64) return false;
  size_t pos = s;
  post::Tok t = post::Next(d, pos, e);
  if (t.kind == 5) {
    std::vector<DictEntry> entries;
    if (!DictEntries(d, s, e, entries)) return false;
    f(entries, depth);
    for (const DictEntry& en : entries)
      if (!EachDict(d, en.start, en.end, f, depth + 1)) return false;
  } else if (t.kind == 7) {
    for (;;) {
      size_t peek = pos;
      post::Tok u = post::Next(d, peek, e);
      if (u.kind == 0) return false;
      if (u.kind == 8) break;
      size_t vs = 0, ve = 0;
      if (!post::SkipValue(d, pos, e, vs, ve) || !EachDict(d, vs, ve, f, depth + 1)) return false;
    }
  }
  return true;
}

// Marks indexed by object number; numbers past the end are unmarked.
using ObjMarks = std::vector<char>;
inline bool Marked(const ObjMarks& m, int n) { return n > 0 && (size_t)n < m.size() && m[n]; }

int WholeRef(const std::string& text);  // n when the text is one reference "n g R", else 0
bool ValidObj(const post::RawPdf& raw, int n);
std::string BodyText(const post::RawPdf& raw, int n);
// The value, or the body of the object it refers to (empty for one the file lacks).
std::string Resolved(const post::RawPdf& raw, const std::string& value);
bool ArrayElements(const std::string& text, std::vector<std::string>& out);  // false: no array

// The value of `key` on the page or the nearest page tree node above it that has one (not null and
// not a reference to an object the file lacks); empty for none.
std::string InheritedValue(const post::RawPdf& raw, int page, const char* key);

// Puts /key (with its slash) = `value` into the category (such as "/ExtGState") of the resources of page object
// `page`: into its own resources, which it gets as a copy of the inherited ones where it has none. True when the
// entry stands there so, also when it did already; false, with nothing changed, when the key stands there for
// another value or the resources cannot be read.
bool PutPageResource(post::RawPdf& raw, int page, const char* category, const std::string& key,
                     const std::string& value);

// The objects a value refers to, directly or through others, ascending; false when one is missing, is a page
// or page tree node, or there are more than `limit`.
bool ObjectsReachedFrom(const post::RawPdf& raw, const std::string& value, size_t limit, std::vector<int>& out);
// Takes the entry `key` out of each of the pages (object numbers) that has it; the objects those entries
// named, each once, in page order.
std::vector<int> TakePageEntries(post::RawPdf& raw, const std::vector<int>& pages, const char* key);
// The text with each reference "n g R" whose number `to` maps written as a reference to the mapped object.
std::string Renumbered(const std::string& text, const std::map<int, int>& to);
