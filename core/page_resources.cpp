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
using reach::ToBytes;

constexpr size_t kContentLimit = 64u << 20;
constexpr size_t kStreamsRead = 4096;  // streams read for one page at most

// Each document whose content was generated, as it was before: null when it could not be read.
std::map<FPDF_DOCUMENT, std::unique_ptr<post::RawPdf>> g_before;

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

// Puts into `after` the objects that `value` reaches in `before` and `after` lacks (PDFium leaves out of its saves
// the objects nothing refers to); false, with `after` unchanged, when `before` lacks one too.
bool BringObjects(const post::RawPdf& before, post::RawPdf& after, const std::string& value) {
  Bytes v = ToBytes(value);
  std::vector<int> todo, missing;
  post::Refs(v, 0, v.size(), todo);
  std::set<int> seen;
  while (!todo.empty()) {
    int n = todo.back();
    todo.pop_back();
    if (ValidObj(after, n) || !seen.insert(n).second) continue;
    if (!ValidObj(before, n) || seen.size() > 100000) return false;
    missing.push_back(n);
    const Bytes& body = before.objs[n].body;
    post::Refs(body, 0, body.size(), todo);
  }
  for (int n : missing) {
    if ((size_t)n >= after.objs.size()) after.objs.resize(n + 1);
    after.objs[n] = before.objs[n];
  }
  return true;
}

// The names that what a page draws takes from the page's resources: those of `raw`, else those of `earlier`
// (`res` and `was`), whose entries may come back.
struct PageNames {
  const post::RawPdf& raw;
  Bytes res;
  const post::RawPdf& earlier;
  Bytes was;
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

  // The value of entry `name` of category `cat` in the page's resources, else in its earlier ones; empty for none.
  std::string Value(int cat, const std::string& name) const {
    for (const auto& [doc, dict] : {std::pair(&raw, &res), std::pair(&earlier, &was)}) {
      Bytes in = Category(*doc, *dict, cat);
      std::string value = in.empty() ? std::string() : post::GetKey(in, name.c_str());
      if (!Absent(value)) return value;
    }
    return {};
  }
  // That value resolved in `raw`, which holds what an earlier entry refers to once it comes back; empty for none.
  Bytes Entry(int cat, const std::string& name) const {
    std::string value = Value(cat, name);
    return value.empty() ? Bytes() : ToBytes(Resolved(raw, value));
  }
  // The object that entry `name` of category `cat` refers to, 0 for none.
  int Named(int cat, const std::string& name) const { return WholeRef(Value(cat, name)); }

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
      Bytes font = Entry(kFont, name);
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
      Bytes state = Entry(kExtGState, name);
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

// The names that what page object `page` of `raw` draws takes from `res`, its resources, else from `was`, the
// resources the page had in `earlier`.
ContentNames DrawnNames(const post::RawPdf& raw, const Bytes& res, const post::RawPdf& earlier, const Bytes& was,
                        int page) {
  PageNames drawn{raw, res, earlier, was, {}, {}};
  drawn.Read(ContentStreams(raw, page));
  while (drawn.Follow()) {
  }
  return drawn.names;
}

}  // namespace

bool GeneratePageContent(FPDF_DOCUMENT doc, FPDF_PAGE page) {
  if (doc && !g_before.count(doc)) {
    auto before = std::make_unique<post::RawPdf>();
    Bytes saved;
    if (!SaveToMemory(doc, FPDF_REMOVE_SECURITY, saved) || !before->Load(saved)) before.reset();
    g_before[doc] = std::move(before);
  }
  return FPDFPage_GenerateContent(page);
}

void ForgetGenerated(FPDF_DOCUMENT doc) { g_before.erase(doc); }

void KeepNamedResources(FPDF_DOCUMENT doc, std::vector<uint8_t>& file) {
  auto it = g_before.find(doc);
  if (it == g_before.end() || !it->second) return;
  const int pages = FPDF_GetPageCount(doc);
  // What the pages draw is read without the data of pictures, most of a scan's bytes.
  post::RawPdf after;
  if (!after.Load(file, false)) return;
  std::vector<Bytes> was(after.objs.size());
  std::vector<char> present(after.objs.size());
  for (size_t n = 0; n < was.size(); ++n) {
    was[n] = after.objs[n].body;
    present[n] = after.objs[n].present;
  }
  if (!KeepNamedResources(*it->second, after)) return;
  // Only the dictionaries that took entries back are written again, and the rest of the file stays as PDFium wrote
  // it, unless objects came back too.
  std::map<int, Bytes> bodies;
  bool brought = after.objs.size() > was.size();
  for (size_t n = 0; n < was.size(); ++n) {
    brought = brought || (after.objs[n].present && !present[n]);
    if (after.objs[n].body != was[n]) bodies[(int)n] = after.objs[n].body;
  }
  after = post::RawPdf();
  std::vector<Bytes>().swap(was);
  // The file with its entries back is kept only when PDFium reads it as the document it was saved of.
  if (brought) {
    // The whole document is written again, pictures and all.
    Bytes out;
    if (!after.Load(file) || !KeepNamedResources(*it->second, after) || !after.Write(out, nullptr)) return;
    after = post::RawPdf();
    if (PageCountOf(out, nullptr) == pages) file.swap(out);
    return;
  }
  post::Splice kept;
  if (post::ReplacedObjectBodies(file, bodies, kept) && PageCountOf(kept, file, nullptr) == pages)
    post::MakeSpliced(file, kept);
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
    const ContentNames drawn = DrawnNames(after, now, before, was, page);
    for (int cat : changed) {
      Bytes had = Category(before, was, cat), has = Category(after, now, cat);
      if (had.empty()) continue;
      std::set<std::string> names = drawn.used[cat];
      // Content that cannot be read may use any name.
      if (drawn.all)
        EachEntry(had, 0, had.size(), [&](const post::Tok& key, size_t, size_t) {
          names.insert(std::string(had.begin() + key.start, had.begin() + key.end));
        });
      for (const std::string& name : names) {
        if (!has.empty() && !Absent(post::GetKey(has, name.c_str()))) continue;
        std::string value = post::GetKey(had, name.c_str());
        if (Absent(value) || !BringObjects(before, after, value)) continue;
        put |= PutPageResource(after, page, reach::CategoryKey(cat), name, value);
      }
    }
  }
  return put;
}

bool PageDrawsResource(const post::RawPdf& raw, int page, int category, const std::string& name) {
  if (!ValidObj(raw, page)) return true;
  const Bytes res = PageResources(raw, page);
  const ContentNames drawn = DrawnNames(raw, res, raw, res, page);
  return drawn.all || drawn.used[category].count(name) > 0;
}
