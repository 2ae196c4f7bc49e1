// Layers of copied pages: carried beside each page of a readied source, joined to the document's own
// where the pages went (core/copy_layers.h).
#include "core/copy_layers.h"
#include <set>
#include <string>
#include <vector>
#include "core/reach_syntax.h"

namespace {
using Bytes = std::vector<uint8_t>;

// The entry of a copied page that names its source's groups and default configuration,
// << /OCGs [...] /D << ... >> >>.
constexpr char kLayers[] = "/VarnelCopyLayers";
// Deeper nesting of the layer list is left out.
constexpr int kMaxNesting = 32;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

int KindOf(const std::string& text) {
  Bytes d = ToBytes(text);
  size_t pos = 0;
  return post::Next(d, pos, d.size()).kind;
}
bool IsDict(const std::string& text) { return KindOf(text) == 5; }

// The value of `key` in a dictionary, or the body of the object it refers to.
std::string EntryOf(const post::RawPdf& raw, const std::string& dict, const char* key) {
  return Resolved(raw, post::GetKey(ToBytes(dict), key));
}

// The objects an array (or the object holding it) refers to, in its order.
std::vector<int> RefsOf(const post::RawPdf& raw, const std::string& array) {
  std::vector<std::string> elements;
  std::vector<int> out;
  if (ArrayElements(Resolved(raw, array), elements))
    for (const std::string& e : elements)
      if (int r = WholeRef(e); ValidObj(raw, r)) out.push_back(r);
  return out;
}

std::set<int> RefSet(const post::RawPdf& raw, const std::string& dict, const char* key) {
  std::vector<int> refs = RefsOf(raw, EntryOf(raw, dict, key));
  return std::set<int>(refs.begin(), refs.end());
}

// What the pages reach through their entries but /Parent, up to the catalogue and page tree nodes: the
// groups their content, forms, annotations and membership dictionaries name among them.
ObjMarks ReachedFromPages(const post::RawPdf& raw, const std::vector<int>& pages) {
  ObjMarks marks(raw.objs.size(), 0);
  std::vector<int> stack;
  for (int p : pages) {
    if (!ValidObj(raw, p) || marks[p]) continue;
    marks[p] = 1;
    const Bytes& b = raw.objs[p].body;
    std::vector<DictEntry> entries;
    DictEntries(b, 0, b.size(), entries);
    for (const DictEntry& en : entries)
      if (!post::Is(b, en.key, "/Parent")) post::Refs(b, en.start, en.end, stack);
  }
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    if (!ValidObj(raw, n) || marks[n] || n == raw.root) continue;
    const Bytes& b = raw.objs[n].body;
    std::string type = post::GetKey(b, "/Type");
    if (type == "/Pages" || type == "/Catalog") continue;
    marks[n] = 1;
    post::Refs(b, 0, b.size(), stack);
  }
  return marks;
}

// One contributor to the document's layers: its groups that stay, in its /OCGs order, and its default
// configuration.
struct Layers {
  std::vector<int> groups;
  std::string config;
};

// The elements of an array of groups that name one that stays, joined with a space before each.
std::string KeptGroups(const post::RawPdf& raw, const std::string& array, const std::set<int>& keep) {
  std::string out;
  for (int g : RefsOf(raw, array))
    if (keep.count(g)) out += " " + raw.Ref(g);
  return out;
}

// The elements of a layer list (/Order) that name groups that stay, joined with a space before each: a
// nested list stays when a group in it does, a label with its list. True when some group stays.
bool KeptOrder(const post::RawPdf& raw, const std::string& list, const std::set<int>& keep, int depth,
               std::string& out) {
  std::vector<std::string> elements;
  if (depth > kMaxNesting || !ArrayElements(Resolved(raw, list), elements)) return false;
  bool any = false;
  for (const std::string& e : elements) {
    int r = WholeRef(e);
    int kind = KindOf(Resolved(raw, e));
    if (r && keep.count(r)) {
      out += " " + raw.Ref(r);
      any = true;
    } else if (kind == 3 || kind == 4) {
      out += " " + e;
    } else if (kind == 7) {
      std::string inner;
      if (KeptOrder(raw, e, keep, depth + 1, inner)) {
        out += " [" + inner + " ]";
        any = true;
      }
    }
  }
  return any;
}

// The entries of an array of dictionaries or arrays, each with only the groups that stay (under /OCGs
// for a dictionary); one left without a group goes.
std::string KeptEach(const post::RawPdf& raw, const std::string& array, const std::set<int>& keep) {
  std::vector<std::string> elements;
  std::string out;
  if (!ArrayElements(Resolved(raw, array), elements)) return out;
  for (const std::string& e : elements) {
    std::string v = Resolved(raw, e);
    if (IsDict(v)) {
      std::string groups = KeptGroups(raw, EntryOf(raw, v, "/OCGs"), keep);
      if (groups.empty()) continue;
      Bytes d = ToBytes(v);
      post::SetKey(d, "/OCGs", "[" + groups + " ]");
      out += " " + std::string(d.begin(), d.end());
    } else if (std::string groups = KeptGroups(raw, v, keep); !groups.empty()) {
      out += " [" + groups + " ]";
    }
  }
  return out;
}

// Sets `key` of a dictionary to the array of the elements given, or takes it out when there are none.
void SetList(Bytes& dict, const char* key, const std::string& elements) {
  post::SetKey(dict, key, elements.empty() ? "" : "[" + elements + " ]");
}
}  // namespace

bool CarryLayers(post::RawPdf& raw) {
  if (!ValidObj(raw, raw.root)) return false;
  std::string props = Resolved(raw, post::GetKey(raw.objs[raw.root].body, "/OCProperties"));
  if (!IsDict(props)) return false;
  std::string groups = post::GetKey(ToBytes(props), "/OCGs"), config = post::GetKey(ToBytes(props), "/D");
  std::vector<int> pages = raw.Pages();
  if (groups.empty() || pages.empty()) return false;
  std::string holder = "<< /OCGs " + groups + (config.empty() ? "" : " /D " + config) + " >>";
  std::string ref = raw.Ref(raw.Add(holder));
  for (int p : pages)
    if (ValidObj(raw, p)) post::SetKey(raw.objs[p].body, kLayers, ref);
  return true;
}

int SettleLayers(post::RawPdf& raw) {
  std::vector<int> pages = raw.Pages();
  if (pages.empty() || !ValidObj(raw, raw.root)) return 0;
  std::vector<int> holders = TakePageEntries(raw, pages, kLayers);
  if (holders.empty()) return 0;

  // The document's own groups stay as they are; of each source, those the pages use.
  ObjMarks used = ReachedFromPages(raw, pages);
  std::string own = Resolved(raw, post::GetKey(raw.objs[raw.root].body, "/OCProperties"));
  std::vector<Layers> all;
  if (IsDict(own)) all.push_back({RefsOf(raw, post::GetKey(ToBytes(own), "/OCGs")), EntryOf(raw, own, "/D")});
  int sources = 0;
  for (int h : holders) {
    std::string held = BodyText(raw, h);
    Layers l{{}, EntryOf(raw, held, "/D")};
    for (int g : RefsOf(raw, post::GetKey(ToBytes(held), "/OCGs")))
      if (Marked(used, g)) l.groups.push_back(g);
    if (l.groups.empty()) continue;
    all.push_back(std::move(l));
    ++sources;
  }
  if (!sources) return 0;

  std::set<int> listed;
  std::string groups, off, order, locked, radio, usage;
  bool ordered = false;
  for (const Layers& l : all) {
    std::set<int> keep(l.groups.begin(), l.groups.end());
    std::set<int> on = RefSet(raw, l.config, "/ON"), hidden = RefSet(raw, l.config, "/OFF");
    bool baseOff = post::GetKey(ToBytes(l.config), "/BaseState") == "/OFF";
    std::string flat;
    for (int g : l.groups) {
      if (!listed.insert(g).second) continue;
      groups += " " + raw.Ref(g);
      flat += " " + raw.Ref(g);
      if (hidden.count(g) || (baseOff && !on.count(g))) off += " " + raw.Ref(g);
    }
    std::string list = post::GetKey(ToBytes(l.config), "/Order"), kept;
    ordered = ordered || !list.empty();
    // A source without a layer list lists its groups in turn; one with a list keeps out what it leaves out.
    if (list.empty()) order += flat;
    else if (KeptOrder(raw, list, keep, 0, kept)) order += kept;
    locked += KeptGroups(raw, EntryOf(raw, l.config, "/Locked"), keep);
    radio += KeptEach(raw, post::GetKey(ToBytes(l.config), "/RBGroups"), keep);
    usage += KeptEach(raw, post::GetKey(ToBytes(l.config), "/AS"), keep);
  }
  // The states are written out group by group, so the configuration's base state is the default one.
  Bytes config = ToBytes(IsDict(all[0].config) ? all[0].config : "<< >>");
  for (const char* key : {"/BaseState", "/ON"}) post::SetKey(config, key, "");
  SetList(config, "/OFF", off);
  SetList(config, "/Order", ordered ? order : "");
  SetList(config, "/Locked", locked);
  SetList(config, "/RBGroups", radio);
  SetList(config, "/AS", usage);
  Bytes props = ToBytes(IsDict(own) ? own : "<< >>");
  post::SetKey(props, "/OCGs", "[" + groups + " ]");
  post::SetKey(props, "/D", std::string(config.begin(), config.end()));
  post::SetKey(raw.objs[raw.root].body, "/OCProperties", std::string(props.begin(), props.end()));
  return sources;
}
