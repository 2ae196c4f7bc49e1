// Readying the navigation of a source whose pages are copied (CarryNavigation, core/page_nav.h): each
// page carries the bookmarks and named destinations that go to it, the source the few that go to no page
// of it, so that a copy of some pages takes along what points into them and no more.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "core/nav_read.h"
#include "core/page_nav.h"

using namespace nav;

namespace {
constexpr int kUnjudged = -1;  // a target this code does not judge: kept where anything is kept
constexpr int kNowhere = -2;   // a target that goes to no page

// Whether object n is a page the document cannot hold: an object it lacks, or a page outside its tree.
bool Gone(const post::RawPdf& raw, int n) {
  if (!ValidObj(raw, n)) return true;
  const Bytes& b = raw.objs[n].body;
  return IsDict(b) && post::GetKey(b, "/Type") == "/Page";
}

// Gives the pages of explicit destinations in a body their stand-ins, or null for a page the document
// cannot hold (the import would drop the whole destination), and the names that links, bookmarks and GoTo
// actions use stand-ins naming the source. True when anything changed.
bool GiveStandIns(const post::RawPdf& raw, Bytes& body, const std::map<int, int>& index, const std::string& holder) {
  std::vector<Edit> edits;
  std::vector<post::Tok> toks = Tokens(body);
  for (size_t k = 0; k + 4 < toks.size(); ++k) {
    if (toks[k].kind != 7 || !IsInt(body, toks[k + 1]) || !IsInt(body, toks[k + 2]) || toks[k + 3].kind != 1 ||
        !post::Is(body, toks[k + 3], "R") || !IsFit(body, toks[k + 4]))
      continue;
    int page = IntOf(body, toks[k + 1]);
    auto it = index.find(page);
    if (it != index.end())
      edits.push_back({toks[k + 1].start, toks[k + 3].end,
                       std::string("<< ") + kTo + " [" + holder + " " + std::to_string(it->second) + "] >>"});
    else if (Gone(raw, page))
      edits.push_back({toks[k + 1].start, toks[k + 3].end, "null"});
  }
  auto visit = [&](const std::vector<DictEntry>& entries, int) {
    bool goTo = std::any_of(entries.begin(), entries.end(), [&](const DictEntry& en) {
      return post::Is(body, en.key, "/S") && Text(body, en.start, en.end) == "/GoTo";
    });
    for (const DictEntry& en : entries) {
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

// The page index a destination given stand-ins goes to (an array, a name stand-in, a dictionary with /D,
// or an object holding one), kNowhere or kUnjudged. `namePage` gives the page of each named destination.
int TargetOf(const post::RawPdf& raw, const std::string& value, const std::map<std::string, int>& namePage,
             int depth = 0) {
  Bytes v = ToBytes(Resolved(raw, value));
  size_t pos = 0;
  post::Tok t = post::Next(v, pos, v.size());
  if (t.kind == 1 && post::Is(v, t, "null")) return kNowhere;
  if (t.kind == 5) {
    std::string name = post::GetKey(v, kName);
    if (name.empty()) return depth ? kUnjudged : TargetOf(raw, post::GetKey(v, "/D"), namePage, depth + 1);
    Bytes nb = ToBytes(name);
    size_t np = 0;
    std::string bytes;
    if (!KeyBytes(nb, post::Next(nb, np, nb.size()), bytes)) return kUnjudged;
    auto it = namePage.find(bytes);
    return it == namePage.end() ? kNowhere : it->second;
  }
  if (t.kind != 7) return kUnjudged;
  // [ << /VarnelCopyTo [ holder 0 R index ] >> ...
  post::Tok p[9];
  for (post::Tok& k : p) k = post::Next(v, pos, v.size());
  if (p[0].kind == 1 && post::Is(v, p[0], "null")) return kNowhere;
  if (p[0].kind != 5 || !post::Is(v, p[1], kTo) || p[2].kind != 7 || !IsInt(v, p[6]) || p[7].kind != 8)
    return kUnjudged;
  return IntOf(v, p[6]);
}

// Where a bookmark goes: its /Dest, else the /D of a GoTo action.
int BookmarkTarget(const post::RawPdf& raw, const Bytes& b, const std::map<std::string, int>& namePage) {
  std::string d = post::GetKey(b, "/Dest");
  if (!d.empty()) return TargetOf(raw, d, namePage);
  Bytes a = ToBytes(Resolved(raw, post::GetKey(b, "/A")));
  if (!IsDict(a) || post::GetKey(a, "/S") != "/GoTo") return kUnjudged;
  d = post::GetKey(a, "/D");
  return d.empty() ? kNowhere : TargetOf(raw, d, namePage);
}

// What one holder carries.
struct Held {
  std::string marks, names;
  bool Empty() const { return marks.empty() && names.empty(); }
  std::string Body() const {
    return std::string("<< ") + kMarks + " [" + marks + " ] " + kNames + " [" + names + " ] >>";
  }
};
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
    if (GiveStandIns(raw, b, index, h)) changed.push_back({(int)n, std::move(b)});
  }
  Tree tree;
  if (ValidObj(raw, outlines) && IsDict(raw.objs[outlines].body)) tree = OutlineTree(raw, outlines);
  if (changed.empty() && tree.obj.size() <= 1 && !named) return false;
  raw.Add("<< >>");
  for (auto& [n, b] : changed) raw.objs[n].body = std::move(b);

  // Each named destination goes with the page it names, one entry of its own: one that goes nowhere is
  // left out alone.
  std::map<int, Held> onPage;
  Held loose;
  std::map<std::string, int> namePage;
  for (const Named& n : DocumentNames(raw)) {
    std::string dest = DestArray(raw, n.value);
    int page = dest.empty() ? kNowhere : TargetOf(raw, dest, namePage);
    namePage.emplace(n.bytes, page);
    if (page == kNowhere) continue;
    (page >= 0 ? onPage[page] : loose).names += " << /K " + n.key + " /D " + dest + " >>";
  }

  // A copy of each bookmark names its parent and its place; it goes with the page it goes to, or with the
  // source when it goes to none this code judges and has no children. Its parents come along with it.
  std::vector<int> made(tree.obj.size(), holder);
  for (size_t i = 1; i < tree.obj.size(); ++i) made[i] = raw.Add("<< >>");
  std::vector<int> order = tree.obj.empty() ? std::vector<int>() : tree.Order();
  for (size_t k = 1; k < order.size(); ++k) {
    int i = order[k];
    const Bytes& src = raw.objs[tree.obj[i]].body;
    std::string body = "<<";
    for (const char* key : {"/Title", "/Dest", "/A", "/C", "/F"}) {
      std::string v = post::GetKey(src, key);
      if (!v.empty()) body += std::string(" ") + key + " " + v;
    }
    if (tree.open[i]) body += std::string(" ") + kOpen + " true";
    body += std::string(" ") + kUp + " " + raw.Ref(made[tree.parent[i]]) + " " + kOrder + " " + std::to_string(k) +
            " >>";
    int page = BookmarkTarget(raw, src, namePage);
    std::string ref = " " + raw.Ref(made[i]);
    if (page >= 0) onPage[page].marks += ref;
    else if (page == kUnjudged && tree.kids[i].empty()) loose.marks += ref;
    raw.objs[made[i]].body = ToBytes(body);
  }
  raw.objs[holder].body = ToBytes(loose.Body());
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!ValidObj(raw, pages[i]) || index[pages[i]] != (int)i) continue;
    post::SetKey(raw.objs[pages[i]].body, kAt, "[" + h + " " + std::to_string(i) + "]");
    auto it = onPage.find((int)i);
    if (it == onPage.end() || it->second.Empty()) continue;
    std::string held = raw.Ref(raw.Add(it->second.Body()));  // before the page's body is taken: Add moves it
    post::SetKey(raw.objs[pages[i]].body, kNav, held);
  }
  return true;
}
