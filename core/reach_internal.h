// Helpers shared by the files of the walk of what pages draw (core/reach*.cpp; not used elsewhere).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "core/post.h"
#include "core/reach_syntax.h"

namespace reach {
using Bytes = std::vector<uint8_t>;

constexpr int kMaxDepth = 64;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline bool TokIs(const Bytes& d, const post::Tok& t, const char* word) { return post::Is(d, t, word); }

// The object number of the reference that is the whole of d[s, e), else 0.
int RefAt(const Bytes& d, size_t s, size_t e);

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

bool IsDict(const Bytes& d);
bool NameIs(const std::string& value, const char* name);
bool Has(const Bytes& dict, const char* key);
// A name token with its #xx escapes decoded, slash included.
std::string NormalName(const Bytes& d, const post::Tok& t);

// The resource category (ResourceCategory) a key of a resource dictionary names, -1 for none.
int CategoryOf(const Bytes& d, const post::Tok& key);
const char* CategoryKey(int category);  // "/XObject" for kXObject, and so on

bool IsAnnotDict(const Bytes& b);
bool IsFieldDict(const Bytes& b);
}  // namespace reach
