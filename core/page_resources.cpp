// The resource entries a page's drawing names.
#include "core/page_resources.h"
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "core/post_decode.h"
#include "core/reach_content.h"
#include "core/reach_internal.h"
#include "core/reach_syntax.h"

namespace {

using Bytes = std::vector<uint8_t>;
using reach::ToBytes;

constexpr size_t kContentLimit = 64u << 20;
constexpr size_t kStreamsRead = 4096;  // streams read for one page at most

bool Absent(const std::string& value) { return value.empty() || value == "null"; }

// The resources of page object `page`, its own or inherited; "<< >>" for none.
Bytes PageResources(const post::RawPdf& raw, int page) {
  Bytes res = ToBytes(Resolved(raw, InheritedValue(raw, page, "/Resources")));
  return reach::IsDict(res) ? res : ToBytes("<< >>");
}

// The dictionary of resource category `cat` in `res`; empty when it has none.
Bytes Category(const post::RawPdf& raw, const Bytes& res, int cat) {
  Bytes dict = ToBytes(Resolved(raw, post::GetKey(res, reach::CategoryKey(cat))));
  return reach::IsDict(dict) ? dict : Bytes();
}

// The value of `key` in the dictionary that `value` is or refers to; empty when it is none.
Bytes EntryOf(const post::RawPdf& raw, const Bytes& dict, const char* key) {
  if (!reach::IsDict(dict)) return {};
  return ToBytes(Resolved(raw, post::GetKey(dict, key)));
}

// The names that what a page draws takes from the page's resources. Each stream is read with the resources it
// looks its names up in: those of its own, else those of what draws it, else the page's. A name those lack is
// taken from the page's, as readers do.
struct PageNames {
  const post::RawPdf& raw;
  Bytes page;  // the page's resources
  ContentNames names;
  std::set<std::pair<int, Bytes>> read;
  std::vector<std::pair<int, Bytes>> todo;  // streams to read, with the resources they look names up in

  // The resources that stream `n`, drawn with `scope`, looks its names up in; empty for the page's.
  Bytes ScopeOf(int n, const Bytes& scope) const {
    Bytes own = EntryOf(raw, raw.objs[n].body, "/Resources");
    return reach::IsDict(own) ? own : scope;
  }

  // The value of entry `name` of category `cat` for content drawn with `scope`, and whether the page's resources
  // give it; empty when neither has it.
  std::pair<std::string, bool> Value(const Bytes& scope, int cat, const std::string& name) const {
    if (!scope.empty() && scope != page) {
      Bytes in = Category(raw, scope, cat);
      std::string value = in.empty() ? std::string() : post::GetKey(in, name.c_str());
      if (!Absent(value)) return {value, false};
    }
    Bytes in = Category(raw, page, cat);
    std::string value = in.empty() ? std::string() : post::GetKey(in, name.c_str());
    return {Absent(value) ? std::string() : value, true};
  }

  void Add(int n, const Bytes& scope) {
    if (ValidObj(raw, n) && raw.objs[n].hasStream) todo.push_back({n, ScopeOf(n, scope)});
  }

  // Reads `data`, drawn with `scope`: its names from the page's resources are counted, and what it draws that
  // draws in turn (forms, tiling patterns, Type 3 glyphs, soft masks) is queued.
  void Scan(const Bytes& data, const Bytes& scope) {
    ContentNames met;
    ScanContent(data, met, nullptr, &raw);
    names.all |= met.all;
    for (int cat = 0; cat < kCategories; ++cat)
      for (const std::string& name : met.used[cat]) {
        auto [value, fromPage] = Value(scope, cat, name);
        if (fromPage) names.used[cat].insert(name);
        if (value.empty()) continue;
        Bytes entry = ToBytes(Resolved(raw, value));
        int n = WholeRef(value);
        if (cat == kXObject && ValidObj(raw, n) && post::GetKey(raw.objs[n].body, "/Subtype") == "/Form") Add(n, scope);
        if (cat == kPattern && ValidObj(raw, n) && post::GetKey(raw.objs[n].body, "/PatternType") == "1") Add(n, scope);
        if (cat == kFont && reach::IsDict(entry) && post::GetKey(entry, "/Subtype") == "/Type3") {
          Bytes glyphScope = EntryOf(raw, entry, "/Resources");
          if (!reach::IsDict(glyphScope)) glyphScope = scope;
          Bytes procs = EntryOf(raw, entry, "/CharProcs");
          EachEntry(procs, 0, procs.size(), [&](const post::Tok&, size_t s, size_t e) {
            Add(WholeRef(std::string(procs.begin() + s, procs.begin() + e)), glyphScope);
          });
        }
        if (cat == kExtGState) {
          Bytes mask = EntryOf(raw, entry, "/SMask");
          if (reach::IsDict(mask)) Add(WholeRef(post::GetKey(mask, "/G")), scope);
        }
      }
  }

  // Reads every queued stream, and what they draw, at any depth.
  void ReadAll() {
    while (!todo.empty() && !names.all) {
      auto [n, scope] = todo.back();
      todo.pop_back();
      if (!read.insert({n, scope}).second) continue;
      Bytes data;
      if (read.size() > kStreamsRead || !post::DecodeStream(raw.objs[n], data, kContentLimit, &raw)) {
        names.all = true;
        return;
      }
      Scan(data, scope);
    }
  }
};

// The content streams of page object `page`.
std::vector<int> ContentStreams(const post::RawPdf& raw, int page) {
  std::string contents = post::GetKey(raw.objs[page].body, "/Contents");
  if (int n = WholeRef(contents); n && ValidObj(raw, n) && raw.objs[n].hasStream) return {n};
  std::vector<std::string> items;
  std::vector<int> streams;
  if (ArrayElements(Resolved(raw, contents), items))
    for (const std::string& item : items) streams.push_back(WholeRef(item));
  return streams;
}

// The names that what page object `page` of `raw` draws takes from the page's resources.
ContentNames DrawnNames(const post::RawPdf& raw, int page) {
  PageNames drawn{raw, PageResources(raw, page), {}, {}, {}};
  // The page's streams are read as one (PDFium joins them with a space).
  Bytes data;
  for (int n : ContentStreams(raw, page)) {
    if (!ValidObj(raw, n) || !raw.objs[n].hasStream) continue;
    Bytes part;
    if (!post::DecodeStream(raw.objs[n], part, kContentLimit, &raw)) {
      drawn.names.all = true;
      return drawn.names;
    }
    data.insert(data.end(), part.begin(), part.end());
    data.push_back(' ');
  }
  drawn.Scan(data, {});
  drawn.ReadAll();
  return drawn.names;
}

}  // namespace

bool PageDrawsResource(const post::RawPdf& raw, int page, int category, const std::string& name) {
  if (!ValidObj(raw, page)) return true;
  const ContentNames drawn = DrawnNames(raw, page);
  return drawn.all || drawn.used[category].count(name) > 0;
}
