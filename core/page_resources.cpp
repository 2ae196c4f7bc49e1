// The resource entries a page's drawing names, kept when PDFium writes the page's content again.
#include "core/page_resources.h"
#include <fpdf_edit.h>
#include <fpdf_save.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include "core/post_bodies.h"
#include "core/post_decode.h"
#include "core/reach_content.h"
#include "core/reach_internal.h"
#include "core/reach_syntax.h"
#include "core/save.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kContentLimit = 64u << 20;
constexpr size_t kStreamsRead = 4096;  // streams read for one page at most

// Each document whose content was generated, as it was before: null when it could not be read.
std::map<FPDF_DOCUMENT, std::unique_ptr<post::RawPdf>> g_before;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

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

// Whether every object `value` refers to is in `raw`.
bool HasItsObjects(const post::RawPdf& raw, const std::string& value) {
  Bytes v = ToBytes(value);
  std::vector<int> refs;
  post::Refs(v, 0, v.size(), refs);
  for (int n : refs)
    if (!ValidObj(raw, n)) return false;
  return true;
}

// The names that what a page draws takes from the page's resources.
struct PageNames {
  const post::RawPdf& raw;
  Bytes res;
  ContentNames names;
  std::set<int> read;

  // Adds the names of the content in `streams`, read as one (PDFium joins a page's streams with a space).
  bool Read(const std::vector<int>& streams) {
    Bytes data;
    for (int n : streams) {
      if (!ValidObj(raw, n) || !raw.objs[n].hasStream || !read.insert(n).second) continue;
      Bytes part;
      if (read.size() > kStreamsRead || !post::DecodeStream(raw.objs[n], part, kContentLimit, &raw)) {
        names.all = true;
        return false;
      }
      data.insert(data.end(), part.begin(), part.end());
      data.push_back(' ');
    }
    if (data.empty()) return false;
    ScanContent(data, names, nullptr, &raw);
    return true;
  }

  // A stream that reads its names in the page's resources: no /Resources of its own.
  bool Borrows(int n) const {
    return ValidObj(raw, n) && raw.objs[n].hasStream && Absent(post::GetKey(raw.objs[n].body, "/Resources"));
  }

  // The object that entry `name` of category `cat` refers to, 0 for none.
  int Named(int cat, const std::string& name) const {
    Bytes dict = Category(raw, res, cat);
    return dict.empty() ? 0 : WholeRef(post::GetKey(dict, name.c_str()));
  }

  // Reads what the names met so far draw with the page's resources: forms, tiling patterns, Type 3 glyphs and
  // the soft masks of graphics states. True when something new was read.
  bool Follow() {
    bool grew = false;
    for (const std::string& name : std::set<std::string>(names.used[kXObject])) {
      int n = Named(kXObject, name);
      if (Borrows(n) && post::GetKey(raw.objs[n].body, "/Subtype") == "/Form") grew |= Read({n});
    }
    for (const std::string& name : std::set<std::string>(names.used[kPattern])) {
      int n = Named(kPattern, name);
      if (Borrows(n) && post::GetKey(raw.objs[n].body, "/PatternType") == "1") grew |= Read({n});
    }
    for (const std::string& name : std::set<std::string>(names.used[kFont])) {
      Bytes dict = Category(raw, res, kFont);
      Bytes font = dict.empty() ? Bytes() : EntryOf(raw, dict, name.c_str());
      if (!reach::IsDict(font) || post::GetKey(font, "/Subtype") != "/Type3" ||
          !Absent(post::GetKey(font, "/Resources")))
        continue;
      Bytes procs = EntryOf(raw, font, "/CharProcs");
      EachEntry(procs, 0, procs.size(), [&](const post::Tok&, size_t s, size_t e) {
        int n = WholeRef(std::string(procs.begin() + s, procs.begin() + e));
        if (Borrows(n)) grew |= Read({n});
      });
    }
    for (const std::string& name : std::set<std::string>(names.used[kExtGState])) {
      Bytes dict = Category(raw, res, kExtGState);
      Bytes state = dict.empty() ? Bytes() : EntryOf(raw, dict, name.c_str());
      Bytes mask = EntryOf(raw, state, "/SMask");
      int n = reach::IsDict(mask) ? WholeRef(post::GetKey(mask, "/G")) : 0;
      if (Borrows(n)) grew |= Read({n});
    }
    return grew;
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

}  // namespace

bool GeneratePageContent(FPDF_DOCUMENT doc, FPDF_PAGE page) {
  if (doc && !g_before.count(doc)) {
    auto before = std::make_unique<post::RawPdf>();
    Bytes saved;
    if (SaveToMemory(doc, FPDF_REMOVE_SECURITY, saved) && before->Load(saved)) {
      // Only dictionaries are compared.
      for (post::Obj& o : before->objs) Bytes().swap(o.stream);
    } else {
      before.reset();
    }
    g_before[doc] = std::move(before);
  }
  return FPDFPage_GenerateContent(page);
}

void ForgetGenerated(FPDF_DOCUMENT doc) { g_before.erase(doc); }

void KeepNamedResources(FPDF_DOCUMENT doc, std::vector<uint8_t>& file) {
  auto it = g_before.find(doc);
  if (it == g_before.end() || !it->second) return;
  post::RawPdf after;
  if (!after.Load(file)) return;
  std::vector<Bytes> was(after.objs.size());
  for (size_t n = 0; n < was.size(); ++n) was[n] = after.objs[n].body;
  if (!KeepNamedResources(*it->second, after)) return;
  // Only the dictionaries that took entries back are written again; the rest of the file stays as PDFium wrote it.
  std::map<int, Bytes> bodies;
  for (size_t n = 0; n < was.size(); ++n)
    if (after.objs[n].body != was[n]) bodies[(int)n] = after.objs[n].body;
  post::ReplaceObjectBodies(file, bodies);
}

bool KeepNamedResources(const post::RawPdf& before, post::RawPdf& after) {
  std::vector<int> list = before.Pages();
  std::set<int> pages(list.begin(), list.end());
  bool put = false;
  for (int page : after.Pages()) {
    if (!page || !pages.count(page) || !ValidObj(before, page)) continue;
    Bytes was = PageResources(before, page), now = PageResources(after, page);
    std::vector<int> changed;
    for (int cat = 0; cat < kCategories; ++cat)
      if (Category(before, was, cat) != Category(after, now, cat)) changed.push_back(cat);
    if (changed.empty()) continue;
    PageNames drawn{after, now, {}, {}};
    drawn.Read(ContentStreams(after, page));
    while (drawn.Follow()) {
    }
    for (int cat : changed) {
      Bytes had = Category(before, was, cat), has = Category(after, now, cat);
      if (had.empty()) continue;
      std::set<std::string> names = drawn.names.used[cat];
      // Content that cannot be read may use any name.
      if (drawn.names.all)
        EachEntry(had, 0, had.size(), [&](const post::Tok& key, size_t, size_t) {
          names.insert(std::string(had.begin() + key.start, had.begin() + key.end));
        });
      for (const std::string& name : names) {
        if (!has.empty() && !Absent(post::GetKey(has, name.c_str()))) continue;
        std::string value = post::GetKey(had, name.c_str());
        if (Absent(value) || !HasItsObjects(after, value)) continue;
        put |= PutPageResource(after, page, reach::CategoryKey(cat), name, value);
      }
    }
  }
  return put;
}
