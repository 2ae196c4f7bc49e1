// Small syntax helpers of the walk of what pages draw.
#include "core/reach_syntax.h"
#include <algorithm>
#include <set>
#include "core/reach_internal.h"

namespace reach {
// Reads exactly three tokens, number, generation and R, and then needs the end of the range, so
// "12 0 R" gives 12 while "12 0 R 5" gives 0. As 0 also fails ValidObj, callers can pass the
// result straight on.
int RefAt(const Bytes& d, size_t s, size_t e) {
  size_t pos = s;
  post::Tok num = post::Next(d, pos, e), gen = post::Next(d, pos, e), r = post::Next(d, pos, e);
  if (num.kind != 1 || gen.kind != 1 || r.kind != 1 || !TokIs(d, r, "R") || post::Next(d, pos, e).kind != 0)
    return 0;
  // Number tokens may hold a sign or a decimal point; only plain digits make a reference.
  for (const post::Tok& t : {num, gen})
    for (size_t i = t.start; i < t.end; ++i)
      if (d[i] < '0' || d[i] > '9') return 0;
  // Nine digits at most keep the value within an int, so stoi cannot throw out of range.
  if (num.end - num.start > 9) return 0;
  return std::stoi(std::string(d.begin() + num.start, d.begin() + num.end));
}

bool IsDict(const Bytes& d) {
  size_t pos = 0;
  return post::Next(d, pos, d.size()).kind == 5;
}

bool NameIs(const std::string& value, const char* name) {
  Bytes v = ToBytes(value);
  size_t pos = 0;
  post::Tok t = post::Next(v, pos, v.size());
  return t.kind == 2 && TokIs(v, t, name) && post::Next(v, pos, v.size()).kind == 0;
}

// A key whose value is null counts as absent, as PDF defines it.
bool Has(const Bytes& dict, const char* key) {
  std::string v = post::GetKey(dict, key);
  return !v.empty() && v != "null";
}

std::string NormalName(const Bytes& d, const post::Tok& t) { return "/" + post::DecodeName(d, t); }
}  // namespace reach

using namespace reach;

int WholeRef(const std::string& text) {
  Bytes d = ToBytes(text);
  return RefAt(d, 0, d.size());
}

bool ValidObj(const post::RawPdf& raw, int n) { return n > 0 && n < (int)raw.objs.size() && raw.objs[n].present; }

std::string BodyText(const post::RawPdf& raw, int n) {
  return ValidObj(raw, n) ? std::string(raw.objs[n].body.begin(), raw.objs[n].body.end()) : std::string();
}

std::string Resolved(const post::RawPdf& raw, const std::string& value) {
  int r = WholeRef(value);
  return r ? BodyText(raw, r) : value;
}

// Elements are appended to `out`, which is not cleared first.
bool ArrayElements(const std::string& text, std::vector<std::string>& out) {
  Bytes d = ToBytes(text);
  return EachElement(d, 0, d.size(), [&](size_t s, size_t e) { out.emplace_back(d.begin() + s, d.begin() + e); });
}

std::string InheritedValue(const post::RawPdf& raw, int page, const char* key) {
  std::set<int> seen;
  // A /Parent chain that loops ends at the first node met twice, and one without a loop after 1024
  // nodes; a missing parent gives 0, which ValidObj refuses.
  for (int n = page; ValidObj(raw, n) && seen.insert(n).second && seen.size() <= 1024;
       n = WholeRef(post::GetKey(raw.objs[n].body, "/Parent"))) {
    std::string v = post::GetKey(raw.objs[n].body, key);
    if (v.empty() || v == "null") continue;
    int r = WholeRef(v);
    // A reference to an absent object does not end the search: the loop goes on to the parent.
    if (!r || ValidObj(raw, r)) return v;
  }
  return {};
}

bool PutPageResource(post::RawPdf& raw, int page, const char* category, const std::string& key,
                     const std::string& value) {
  if (!ValidObj(raw, page)) return false;
  std::string resValue = post::GetKey(raw.objs[page].body, "/Resources");
  bool own = !resValue.empty() && resValue != "null";
  // Inherited resources are taken as text, leaving resObj 0, so a changed copy goes into the page
  // and the ancestor's dictionary stays as it was.
  if (!own) resValue = Resolved(raw, InheritedValue(raw, page, "/Resources"));
  if (resValue.empty()) resValue = "<< >>";
  int resObj = own ? WholeRef(resValue) : 0;
  if (resObj && !ValidObj(raw, resObj)) return false;
  Bytes res = ToBytes(resObj ? BodyText(raw, resObj) : resValue);
  std::string catValue = post::GetKey(res, category);
  int catObj = WholeRef(catValue);
  if (catObj && !ValidObj(raw, catObj)) return false;
  Bytes cat = ToBytes(catObj ? BodyText(raw, catObj) : catValue.empty() || catValue == "null" ? "<< >>" : catValue);
  // The last check of structure; nothing in `raw` is written before the key's present value has
  // been compared too.
  if (!IsDict(res) || !IsDict(cat)) return false;
  std::string now = post::GetKey(cat, key.c_str());
  if (now == value) return true;
  if (!now.empty() && now != "null") return false;
  post::SetKey(cat, key.c_str(), value);
  // The resources already refer to the category's object, so changing its body is enough.
  if (catObj) {
    raw.objs[catObj].body = cat;
    return true;
  }
  post::SetKey(res, category, std::string(cat.begin(), cat.end()));
  if (resObj) raw.objs[resObj].body = res;
  else post::SetKey(raw.objs[page].body, "/Resources", std::string(res.begin(), res.end()));
  return true;
}

// Follows references depth first with its own stack; `seen` ends cycles and becomes the sorted
// result. On failure `out` is left untouched.
bool ObjectsReachedFrom(const post::RawPdf& raw, const std::string& value, size_t limit, std::vector<int>& out) {
  std::set<int> seen;
  Bytes v = ToBytes(value);
  std::vector<int> stack;
  post::Refs(v, 0, v.size(), stack);
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    if (!seen.insert(n).second) continue;
    // The count includes the object just added: with a limit of 2, the third distinct object
    // fails.
    if (!ValidObj(raw, n) || seen.size() > limit) return false;
    const Bytes& body = raw.objs[n].body;
    std::string type = post::GetKey(body, "/Type");
    if (type == "/Page" || type == "/Pages") return false;
    post::Refs(body, 0, body.size(), stack);
  }
  out.assign(seen.begin(), seen.end());
  return true;
}

std::vector<int> TakePageEntries(post::RawPdf& raw, const std::vector<int>& pages, const char* key) {
  std::vector<int> out;
  for (int p : pages) {
    std::string v = ValidObj(raw, p) ? post::GetKey(raw.objs[p].body, key) : "";
    if (v.empty()) continue;
    // The entry goes even when its value is direct or names an absent object; such a value just
    // adds nothing to the result.
    post::SetKey(raw.objs[p].body, key, "");
    int n = WholeRef(v);
    if (ValidObj(raw, n) && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  }
  return out;
}

// Copies the text between replaced references unchanged. With 5 mapped to 12, "/A 5 0 R /B 7 0 R"
// becomes "/A 12 0 R /B 7 0 R". Output is not scanned again, so a map may swap two numbers.
std::string Renumbered(const std::string& text, const std::map<int, int>& to) {
  Bytes d = ToBytes(text);
  std::string out;
  size_t pos = 0, copied = 0;
  post::Tok last[2] = {};
  for (;;) {
    post::Tok t = post::Next(d, pos, d.size());
    if (t.kind == 0) break;
    if (t.kind == 1 && TokIs(d, t, "R") && last[0].kind == 1 && last[1].kind == 1) {
      int n = RefAt(d, last[0].start, t.end);
      auto found = to.find(n);
      if (n && found != to.end()) {
        out.append(d.begin() + copied, d.begin() + last[0].start);
        out += std::to_string(found->second) + " 0 R";
        copied = t.end;
      }
    }
    // `last` holds the two tokens before the current one, which are the number and generation when
    // an R comes.
    last[0] = last[1];
    last[1] = t;
  }
  out.append(d.begin() + copied, d.end());
  return out;
}
