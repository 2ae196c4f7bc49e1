// The raw half of copying pages between documents: stand-in names in a readied source, and settling
// the document the copies went into.
#include "core/page_copy_raw.h"
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "core/field_scripts.h"
#include "core/pdf_text.h"
#include "core/reach_syntax.h"
#include "core/sig_fields.h"

namespace {
using Bytes = std::vector<uint8_t>;

// The entries PDFium's import does not follow, each with the stand-in it travels under.
struct StandIn {
  const char* key;
  const char* standIn;
};
constexpr StandIn kStandIns[] = {
    {"/Parent", "/VarnelCopyParent"}, {"/Prev", "/VarnelCopyPrev"}, {"/First", "/VarnelCopyFirst"}};
// The entry of a copied page that names the form defaults of its source.
constexpr char kFormDefaults[] = "/VarnelCopyForm";
// The entry of a calculated field that holds its place in its source's calculation order.
constexpr char kCalcPlace[] = "/VarnelCopyCalc";
// A stand-in whose value is a reference would have the import follow it, one call deeper for each level
// of a field tree. The object it names (its target) is detached instead: the stand-in holds the mark
// "[readying target]" that the target carries under kTargetMark, and each page lists the targets its
// copy takes along under kTargetList, a name PDFium's import reads before any other entry of the page.
constexpr char kTargetMark[] = "/VarnelCopyTarget";
constexpr char kTargetList[] = "/0VarnelCopyTargets";
std::string Text(const Bytes& d, size_t s, size_t e) { return std::string(d.begin() + s, d.begin() + e); }
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

using Entry = DictEntry;

bool IsDictText(const std::string& text) {
  Bytes d = ToBytes(text);
  size_t pos = 0;
  return post::Next(d, pos, d.size()).kind == 5;
}

bool TypeIs(const post::RawPdf& raw, int n, const char* type) {
  if (!ValidObj(raw, n)) return false;
  std::string t = post::GetKey(raw.objs[n].body, "/Type");
  if (t.size() != strlen(type)) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::tolower((unsigned char)t[i]) != std::tolower((unsigned char)type[i])) return false;
  return true;
}

// Pages and page tree nodes: those of the tree, and any object typed as one, which the import never
// copies.
ObjMarks TreeMarks(const post::RawPdf& raw, const std::vector<int>& pages) {
  ObjMarks marks(raw.objs.size(), 0);
  for (size_t n = 1; n < raw.objs.size(); ++n)
    if (TypeIs(raw, (int)n, "/Page") || TypeIs(raw, (int)n, "/Pages")) marks[n] = 1;
  for (int p : pages)
    if (ValidObj(raw, p)) marks[p] = 1;
  std::vector<int> stack = {WholeRef(post::GetKey(raw.objs[raw.root].body, "/Pages"))};
  ObjMarks seen(raw.objs.size(), 0);
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    if (!ValidObj(raw, n) || seen[n]) continue;
    seen[n] = 1;
    std::vector<int> kids;
    if (post::KidsOf(raw, n, kids) <= 0) continue;  // a page, or a node without a usable /Kids
    marks[n] = 1;
    stack.insert(stack.end(), kids.begin(), kids.end());
  }
  return marks;
}

// The annotation objects a page lists.
std::vector<int> AnnotRefs(const post::RawPdf& raw, int page) {
  std::vector<int> out;
  std::vector<std::string> elements;
  if (!ValidObj(raw, page) || !ArrayElements(Resolved(raw, post::GetKey(raw.objs[page].body, "/Annots")), elements))
    return out;
  for (const std::string& e : elements)
    if (int r = WholeRef(e); ValidObj(raw, r)) out.push_back(r);
  return out;
}

bool IsWidget(const std::string& annot) { return post::GetKey(ToBytes(annot), "/Subtype") == "/Widget"; }

// Renames the keys of the dictionaries within an object body; the /Parent entry of a page or page tree
// node (`tree`) itself stays. Readying (back false): an entry the import leaves behind takes its
// stand-in name; settling (back true): a stand-in becomes its entry again, or leaves when the dictionary
// has that entry already. `value(body, entry)` gives the value the renamed entry takes: empty keeps it,
// none makes the entry leave. Entries under a name only this code writes leave when readying, as
// the marks of detached targets and the lists of them do either way. Returns how many entries changed,
// -1 for a malformed body.
template <class Value>
int RenameKeys(Bytes& body, bool tree, bool back, Value value) {
  struct Edit {
    size_t start, end;
    std::string text;  // empty: the entry leaves
  };
  std::vector<Edit> edits;
  auto rename = [&](const Entry& en, const char* key, const std::optional<std::string>& v) {
    if (!v) edits.push_back({en.key.start, en.end, ""});
    else if (v->empty()) edits.push_back({en.key.start, en.key.end, key});
    else edits.push_back({en.key.start, en.end, std::string(key) + " " + *v});
  };
  auto visit = [&](const std::vector<Entry>& entries, int depth) {
    auto has = [&](const char* key) {
      return std::any_of(entries.begin(), entries.end(), [&](const Entry& o) { return post::Is(body, o.key, key); });
    };
    for (const Entry& en : entries) {
      if (post::Is(body, en.key, kTargetMark) || post::Is(body, en.key, kTargetList)) {
        edits.push_back({en.key.start, en.end, ""});
        continue;
      }
      for (const StandIn& s : kStandIns) {
        if (tree && depth == 0 && post::Is(body, en.key, "/Parent")) break;
        if (back && post::Is(body, en.key, s.standIn)) {
          if (has(s.key)) edits.push_back({en.key.start, en.end, ""});
          else rename(en, s.key, value(body, en));
        } else if (!back && post::Is(body, en.key, s.standIn)) {
          edits.push_back({en.key.start, en.end, ""});
        } else if (!back && post::Is(body, en.key, s.key)) {
          rename(en, s.standIn, value(body, en));
        }
      }
    }
  };
  if (!EachDict(body, 0, body.size(), visit)) return -1;
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
  // An entry that leaves or takes another value takes the edits within it along.
  std::vector<Edit> kept;
  for (const Edit& ed : edits)
    if (kept.empty() || ed.start >= kept.back().end) kept.push_back(ed);
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    body.erase(body.begin() + it->start, body.begin() + it->end);
    body.insert(body.begin() + it->start, it->text.begin(), it->text.end());
  }
  return (int)kept.size();
}

// Marks what the import copies from the objects on the stack once the stand-ins are followed: what
// they refer to through every entry, up to pages and page tree nodes.
void MarkCopied(const post::RawPdf& raw, std::vector<int> stack, const ObjMarks& tree, ObjMarks& marks) {
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    if (!ValidObj(raw, n) || marks[n] || Marked(tree, n)) continue;
    marks[n] = 1;
    post::Refs(raw.objs[n].body, 0, raw.objs[n].body.size(), stack);
  }
}

// Pushes what the import copies of a page first: what its entries (but /Parent) and the boxes and
// resources it inherits refer to.
void PageStarts(const post::RawPdf& raw, int p, std::vector<int>& stack) {
  const Bytes& b = raw.objs[p].body;
  std::vector<Entry> entries;
  DictEntries(b, 0, b.size(), entries);
  for (const Entry& en : entries)
    if (!post::Is(b, en.key, "/Parent")) post::Refs(b, en.start, en.end, stack);
  for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"}) {
    if (!post::GetKey(b, key).empty()) continue;
    Bytes inherited = ToBytes(InheritedValue(raw, p, key));
    post::Refs(inherited, 0, inherited.size(), stack);
  }
}

// What the import copies of the pages (PageStarts and what that refers to).
ObjMarks CopiedObjects(const post::RawPdf& raw, const std::vector<int>& pages, const ObjMarks& tree) {
  ObjMarks marks(raw.objs.size(), 0);
  std::vector<int> stack;
  for (int p : pages)
    if (ValidObj(raw, p)) PageStarts(raw, p, stack);
  MarkCopied(raw, std::move(stack), tree, marks);
  return marks;
}

// For each object given stand-ins, the targets they name (see kTargetMark).
using Targets = std::map<int, std::vector<int>>;

// The mark of a target, "[readying object]", as compared when settling.
std::string TargetMark(const std::string& readying, int target) {
  return "[" + readying + " " + std::to_string(target) + "]";
}

// Gives the entries the import would leave behind their stand-in names in the objects marked and in
// pages and page tree nodes; `done` marks the objects already seen to. A stand-in that names an object
// the import copies as it is holds the mark of that target instead (recorded in `targets`); one that
// names a page stays a reference, which the import takes to the page's copy or drops; a stand-in for an
// entry that names a page tree node would come out as a reference to object 4 of the destination: such
// an entry leaves instead. Returns how many entries changed, -1 for a malformed object.
int GiveStandIns(post::RawPdf& raw, const ObjMarks& tree, const ObjMarks& marks, ObjMarks& done,
                 const std::string& readying, Targets& targets) {
  int changed = 0;
  for (size_t n = 1; n < raw.objs.size(); ++n) {
    if (!raw.objs[n].present || done[n] || !(Marked(tree, (int)n) || marks[n])) continue;
    done[n] = 1;
    auto value = [&](const Bytes& body, const Entry& en) -> std::optional<std::string> {
      int t = WholeRef(Text(body, en.start, en.end));
      if (TypeIs(raw, t, "/Pages")) return std::nullopt;
      if (!ValidObj(raw, t) || Marked(tree, t) || TypeIs(raw, t, "/Page") || !IsDictText(BodyText(raw, t)))
        return std::string();
      targets[(int)n].push_back(t);
      return TargetMark(readying, t);
    };
    int k = RenameKeys(raw.objs[n].body, Marked(tree, (int)n), false, value);
    if (k < 0) return -1;
    changed += k;
  }
  return changed;
}

// Marks the targets and lists on each page those its copy takes along: what its entries reach through
// references and stand-ins, up to pages and page tree nodes. The import reads such a list first and
// takes each target in turn, so a target must come before the ones its stand-ins name (a field's kids
// before the field): each then refers only to what the import has taken already, and no chain is
// followed level by level.
void ListTargets(post::RawPdf& raw, const std::vector<int>& pages, const ObjMarks& tree, const Targets& targets,
                 const std::string& readying) {
  // The level of a target: how many stand-ins lead up from it, each time along the first it holds.
  std::vector<int> level(raw.objs.size(), -1);  // -2: on the path being measured
  std::vector<char> isTarget(raw.objs.size(), 0);
  for (const auto& [from, named] : targets)
    for (int t : named) isTarget[t] = 1;
  for (size_t t = 1; t < raw.objs.size(); ++t) {
    if (!isTarget[t]) continue;
    post::SetKey(raw.objs[t].body, kTargetMark, TargetMark(readying, (int)t));
    std::vector<int> path;
    int x = (int)t, above = -1;
    for (;;) {
      if (level[x] >= 0) above = level[x];
      if (level[x] != -1) break;  // measured, or a cycle
      level[x] = -2;
      path.push_back(x);
      auto up = targets.find(x);
      if (up == targets.end()) break;
      x = up->second.front();
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) level[*it] = ++above;
  }
  std::vector<int> seen(raw.objs.size(), -1);
  for (size_t i = 0; i < pages.size(); ++i) {
    int p = pages[i];
    if (!ValidObj(raw, p)) continue;
    std::vector<int> stack, listed;
    PageStarts(raw, p, stack);
    while (!stack.empty()) {
      int n = stack.back();
      stack.pop_back();
      if (!ValidObj(raw, n) || Marked(tree, n) || seen[n] == (int)i) continue;
      seen[n] = (int)i;
      if (isTarget[n]) listed.push_back(n);
      post::Refs(raw.objs[n].body, 0, raw.objs[n].body.size(), stack);
      if (auto up = targets.find(n); up != targets.end())
        stack.insert(stack.end(), up->second.begin(), up->second.end());
    }
    if (listed.empty()) continue;
    std::sort(listed.begin(), listed.end(),
              [&](int a, int b) { return level[a] != level[b] ? level[a] > level[b] : a < b; });
    // PDFium reads a dictionary's entries in the order of their names.
    std::string list = "<<";
    for (size_t k = 0; k < listed.size(); ++k) {
      std::string key = std::to_string(k);
      list += " /t" + std::string(10 - std::min<size_t>(10, key.size()), '0') + key + " " + raw.Ref(listed[k]);
    }
    post::SetKey(raw.objs[p].body, kTargetList, list + " >>");
  }
}

}  // namespace

bool ReadyCopySource(post::RawPdf& raw, bool& carries) {
  carries = false;
  std::vector<int> pages = raw.Pages();
  if (pages.empty() || !ValidObj(raw, raw.root)) return false;
  int takenOut = LeaveSignaturesOut(raw, pages);
  ObjMarks tree = TreeMarks(raw, pages);
  ObjMarks copied = CopiedObjects(raw, pages, tree), done(raw.objs.size() + 1, 0);
  // Marks of targets must differ between sources whose pages go into one document.
  static std::atomic<long long> readied{0};
  const std::string readying = std::to_string(++readied);
  Targets targets;
  int changed = GiveStandIns(raw, tree, copied, done, readying, targets);
  if (changed < 0) return false;
  bool widgets = false;
  for (int p : pages)
    for (int a : AnnotRefs(raw, p)) widgets = widgets || IsWidget(BodyText(raw, a));
  if (!changed && !widgets && !takenOut) return true;
  // The form defaults go beside every page, where the import takes them along; each calculated field
  // takes its place in the calculation order along.
  std::string form = Resolved(raw, post::GetKey(raw.objs[raw.root].body, "/AcroForm"));
  std::vector<std::string> order;
  if (IsDictText(form) && ArrayElements(Resolved(raw, post::GetKey(ToBytes(form), "/CO")), order))
    for (size_t i = 0; i < order.size(); ++i) {
      int f = WholeRef(order[i]);
      if (ValidObj(raw, f) && IsDictText(BodyText(raw, f)) && post::GetKey(raw.objs[f].body, kCalcPlace).empty())
        post::SetKey(raw.objs[f].body, kCalcPlace, std::to_string(i));
    }
  std::string defaults = "<<";
  if (IsDictText(form))
    for (const char* key : {"/DR", "/DA", "/Q", "/NeedAppearances"}) {
      std::string v = post::GetKey(ToBytes(form), key);
      if (!v.empty()) defaults += std::string(" ") + key + " " + v;
    }
  int holder = raw.Add(defaults + " >>");
  for (int p : pages)
    if (ValidObj(raw, p)) post::SetKey(raw.objs[p].body, kFormDefaults, raw.Ref(holder));
  copied.resize(raw.objs.size(), 0);
  MarkCopied(raw, {holder}, tree, copied);
  if (GiveStandIns(raw, tree, copied, done, readying, targets) < 0) return false;
  if (!targets.empty()) ListTargets(raw, pages, tree, targets, readying);
  carries = true;
  return true;
}

namespace {

// The field a widget belongs to, up its /Parent chain, however deep: the widget itself when it has none.
// `typed`: some dictionary of the chain has a field type.
int FieldRoot(const post::RawPdf& raw, int widget, const ObjMarks& tree, bool& typed) {
  int at = widget;
  typed = false;
  std::set<int> seen;
  while (seen.insert(at).second) {
    const Bytes& b = raw.objs[at].body;
    typed = typed || !post::GetKey(b, "/FT").empty();
    int up = WholeRef(post::GetKey(b, "/Parent"));
    if (!ValidObj(raw, up) || Marked(tree, up) || !IsDictText(BodyText(raw, up))) break;
    at = up;
  }
  return at;
}

// The partial name of a field as its bytes; false when it has none.
bool FieldName(const post::RawPdf& raw, int field, std::string& name) {
  Bytes v = ToBytes(Resolved(raw, post::GetKey(raw.objs[field].body, "/T")));
  size_t pos = 0;
  post::Tok t = post::Next(v, pos, v.size());
  if (t.kind != 3 && t.kind != 4) return false;
  Bytes decoded = post::DecodeString(v, t);
  name.assign(decoded.begin(), decoded.end());
  return true;
}

// The partial name of a field as text; false when it has none or it is empty, which names nothing.
bool FieldText(const post::RawPdf& raw, int field, std::wstring& text) {
  std::string name;
  if (!FieldName(raw, field, name)) return false;
  text = TextOf(name);
  return !text.empty();
}

// The kids of a field, as the elements of its /Kids array; false when it has none.
bool FieldKids(const post::RawPdf& raw, int field, std::vector<std::string>& kids) {
  std::string value = post::GetKey(raw.objs[field].body, "/Kids");
  return !value.empty() && ArrayElements(Resolved(raw, value), kids);
}

// The fields of the tree below `root`, itself first, each once.
std::vector<int> TreeFields(const post::RawPdf& raw, int root) {
  std::vector<int> out, stack = {root};
  std::set<int> seen;
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    if (!ValidObj(raw, n) || !seen.insert(n).second) continue;
    out.push_back(n);
    std::vector<std::string> kids;
    if (FieldKids(raw, n, kids))
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(WholeRef(*it));
  }
  return out;
}

// The fields of the tree below `root` whose names begin full names: the root when it has a name, else
// those of its kids in the same way, since a field without a name adds nothing to its kids' full names.
std::vector<int> NameCarriers(const post::RawPdf& raw, int root) {
  std::vector<int> out, stack = {root};
  std::set<int> seen;
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    std::wstring text;
    if (!ValidObj(raw, n) || !IsDictText(BodyText(raw, n)) || !seen.insert(n).second) continue;
    if (FieldText(raw, n, text)) {
      out.push_back(n);
      continue;
    }
    std::vector<std::string> kids;
    if (FieldKids(raw, n, kids))
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(WholeRef(*it));
  }
  return out;
}

// Takes the kids that stand on no page out of the field `root` and the fields below it, however deep;
// true when a widget of it stands on a page. A field that leaves the tree keeps its /Kids as they were.
bool KeepPlaced(post::RawPdf& raw, int root, const std::set<int>& onPage) {
  struct Node {
    int obj;
    std::vector<std::string> kids;
    bool hasKids;
    size_t next = 0;
    std::string kept;
    bool changed = false;
  };
  std::set<int> seen = {root};
  auto open = [&](int n) {
    Node node{n, {}, false};
    node.hasKids = FieldKids(raw, n, node.kids);
    return node;
  };
  std::vector<Node> stack = {open(root)};
  for (;;) {
    Node& top = stack.back();
    if (top.next < top.kids.size()) {
      int k = WholeRef(top.kids[top.next++]);
      if (ValidObj(raw, k) && seen.insert(k).second) stack.push_back(open(k));
      else top.changed = true;  // a kid seen before, or none, leaves
      continue;
    }
    bool placed = onPage.count(top.obj) > 0 || !top.kept.empty();
    if (placed && top.hasKids && top.changed) post::SetKey(raw.objs[top.obj].body, "/Kids", "[" + top.kept + " ]");
    stack.pop_back();
    if (stack.empty()) return placed;
    Node& parent = stack.back();
    if (placed) parent.kept += " " + parent.kids[parent.next - 1];
    else parent.changed = true;
  }
}

// Adds to the resource dictionary `into` the entries of `from` it lacks, category by category; either
// may be a reference. True when something was added; `into` is then the merged dictionary.
bool MergeResources(const post::RawPdf& raw, std::string& into, const std::string& from) {
  Bytes src = ToBytes(Resolved(raw, from));
  std::vector<Entry> categories;
  if (!DictEntries(src, 0, src.size(), categories)) return false;
  std::string dest = Resolved(raw, into);
  Bytes merged = ToBytes(IsDictText(dest) ? dest : "<< >>");
  bool added = false;
  for (const Entry& c : categories) {
    std::string key = Text(src, c.key.start, c.key.end);
    Bytes names = ToBytes(Resolved(raw, Text(src, c.start, c.end)));
    std::vector<Entry> entries;
    if (!DictEntries(names, 0, names.size(), entries)) continue;
    std::string have = Resolved(raw, post::GetKey(merged, key.c_str()));
    Bytes category = ToBytes(IsDictText(have) ? have : "<< >>");
    bool grew = false;
    for (const Entry& e : entries) {
      std::string name = Text(names, e.key.start, e.key.end);
      size_t s, t;
      if (post::FindKey(category, name.c_str(), s, t)) continue;
      post::SetKey(category, name.c_str(), Text(names, e.start, e.end));
      grew = true;
    }
    if (!grew) continue;
    post::SetKey(merged, key.c_str(), Text(category, 0, category.size()));
    added = true;
  }
  if (added) into = Text(merged, 0, merged.size());
  return added;
}

// The fields copied from one source: its form defaults and the fields of the widgets on its pages.
struct CopyRun {
  int defaults;
  std::vector<int> roots;
};

bool AsksForAppearances(const std::string& dict) { return post::GetKey(ToBytes(dict), "/NeedAppearances") == "true"; }

// The form defaults a copied page names, as a dictionary ("<< >>" when there are none).
std::string DefaultsOf(const post::RawPdf& raw, int holder) {
  std::string d = ValidObj(raw, holder) ? BodyText(raw, holder) : "";
  return IsDictText(d) ? d : "<< >>";
}

// The document's form, as an object of its own: made when the catalogue has none.
int FormObject(post::RawPdf& raw) {
  std::string value = post::GetKey(raw.objs[raw.root].body, "/AcroForm");
  int r = WholeRef(value);
  if (ValidObj(raw, r) && IsDictText(BodyText(raw, r))) return r;
  int form = raw.Add(!r && IsDictText(value) ? value : "<< >>");
  post::SetKey(raw.objs[raw.root].body, "/AcroForm", raw.Ref(form));
  return form;
}

// The elements of the form's array under `key`, which may be an object of its own (`obj`, else 0).
std::vector<std::string> FormArray(const post::RawPdf& raw, int form, const char* key, int& obj) {
  std::string value = post::GetKey(raw.objs[form].body, key);
  obj = WholeRef(value);
  std::vector<std::string> elements;
  if (!ArrayElements(Resolved(raw, value), elements)) obj = 0;
  return elements;
}

// Writes the form's array under `key` back where it was read from (FormArray).
void SetFormArray(post::RawPdf& raw, int form, const char* key, int obj, const std::vector<std::string>& elements) {
  std::string text = "[";
  for (const std::string& e : elements) text += " " + e;
  text += " ]";
  if (ValidObj(raw, obj)) raw.objs[obj].body = ToBytes(text);
  else post::SetKey(raw.objs[form].body, key, text);
}

// Joins the fields of the copied pages to the form (see SettleCopies).
void JoinFields(post::RawPdf& raw, const std::vector<std::pair<int, int>>& copied, const ObjMarks& tree,
                const std::set<int>& onPage) {
  std::vector<CopyRun> runs;
  std::set<int> listed;
  for (const auto& [page, defaults] : copied) {
    auto run = std::find_if(runs.begin(), runs.end(), [&](const CopyRun& r) { return r.defaults == defaults; });
    if (run == runs.end()) {
      runs.push_back({defaults, {}});
      run = runs.end() - 1;
    }
    for (int a : AnnotRefs(raw, page)) {
      if (!IsWidget(BodyText(raw, a))) continue;
      bool typed = false;
      int root = FieldRoot(raw, a, tree, typed);
      // A signed field stays out of the form: its signature covers another file.
      bool isSig = post::GetKey(raw.objs[root].body, "/FT") == "/Sig";
      if (!typed || (isSig && HoldsSignature(raw, root)) || !listed.insert(root).second) continue;
      if (KeepPlaced(raw, root, onPage)) run->roots.push_back(root);
    }
  }
  if (std::all_of(runs.begin(), runs.end(), [](const CopyRun& r) { return r.roots.empty(); })) return;

  int form = FormObject(raw);
  int fieldsObj = 0, orderObj = 0;
  std::vector<std::string> fields = FormArray(raw, form, "/Fields", fieldsObj);
  std::vector<std::string> order = FormArray(raw, form, "/CO", orderObj);
  // Full names are compared as text; a field without a name passes the names of its kids up.
  std::set<std::wstring> taken;
  for (const std::string& f : fields)
    for (int c : NameCarriers(raw, WholeRef(f)))
      if (std::wstring text; FieldText(raw, c, text)) taken.insert(text);
  bool ownFields = !fields.empty(), allAsk = true;

  for (const CopyRun& run : runs) {
    if (run.roots.empty()) continue;
    // Fields of one source that share a name stay one field; a name the form holds is made free.
    std::vector<int> carriers;
    for (int root : run.roots)
      for (int c : NameCarriers(raw, root)) carriers.push_back(c);
    std::set<std::wstring> own;
    for (int c : carriers)
      if (std::wstring text; FieldText(raw, c, text)) own.insert(text);
    std::map<std::wstring, std::string> renamed;
    for (int c : carriers) {
      std::string name;
      std::wstring text;
      if (!FieldText(raw, c, text) || !taken.count(text) || !FieldName(raw, c, name)) continue;
      auto it = renamed.find(text);
      if (it == renamed.end()) {
        int k = 2;
        while (taken.count(TextOf(Suffixed(name, k))) || own.count(TextOf(Suffixed(name, k)))) ++k;
        it = renamed.emplace(text, Suffixed(name, k)).first;
      }
      post::SetKey(raw.objs[c].body, "/T", post::Hex(ToBytes(it->second)));
    }
    for (int c : carriers)
      if (std::wstring text; FieldText(raw, c, text)) taken.insert(text);
    // The scripts of the copied fields name the fields of their own copy.
    if (!renamed.empty()) {
      std::map<std::wstring, std::wstring> names;
      for (const auto& [text, name] : renamed) names.emplace(text, TextOf(name));
      std::vector<int> copiedFields;
      for (int root : run.roots)
        for (int f : TreeFields(raw, root)) copiedFields.push_back(f);
      RenameQuotedNames(raw, copiedFields, names);
    }

    // The calculated fields join the calculation order after the form's own, in their source's order.
    std::vector<std::pair<long long, int>> calculated;
    for (int root : run.roots) {
      fields.push_back(raw.Ref(root));
      for (int f : TreeFields(raw, root)) {
        std::string place = post::GetKey(raw.objs[f].body, kCalcPlace);
        if (!place.empty()) calculated.push_back({std::atoll(place.c_str()), f});
      }
    }
    std::stable_sort(calculated.begin(), calculated.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& c : calculated) order.push_back(raw.Ref(c.second));

    // The source's defaults: resources the form lacks join it; a default appearance or justification
    // that differs from the form's goes onto the copied fields that have none of their own.
    std::string defaults = DefaultsOf(raw, run.defaults);
    Bytes d = ToBytes(defaults);
    allAsk = allAsk && AsksForAppearances(defaults);
    std::string resources = post::GetKey(raw.objs[form].body, "/DR");
    if (std::string from = post::GetKey(d, "/DR"); !from.empty() && MergeResources(raw, resources, from))
      post::SetKey(raw.objs[form].body, "/DR", resources);
    for (const char* key : {"/DA", "/Q"}) {
      std::string v = post::GetKey(d, key);
      if (v.empty() || v == post::GetKey(raw.objs[form].body, key)) continue;
      for (int root : run.roots)
        if (post::GetKey(raw.objs[root].body, key).empty()) post::SetKey(raw.objs[root].body, key, v);
    }
  }

  SetFormArray(raw, form, "/Fields", fieldsObj, fields);
  if (!order.empty()) SetFormArray(raw, form, "/CO", orderObj, order);
  // Viewers are asked to draw the fields anew only when every field comes from a form that asked for it:
  // copies from such a form were drawn when their source was readied, and the form's own fields before
  // settling (OwnPagesToDraw).
  bool ask = allAsk && (AsksForAppearances(BodyText(raw, form)) || !ownFields);
  post::SetKey(raw.objs[form].body, "/NeedAppearances", ask ? "true" : "");
}

}  // namespace

bool FormAsksForAppearances(const post::RawPdf& raw) {
  return ValidObj(raw, raw.root) &&
         AsksForAppearances(Resolved(raw, post::GetKey(raw.objs[raw.root].body, "/AcroForm")));
}

std::vector<int> OwnPagesToDraw(const post::RawPdf& raw) {
  std::vector<int> pages = raw.Pages(), own;
  if (pages.empty() || !FormAsksForAppearances(raw)) return {};
  bool needed = false;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!ValidObj(raw, pages[i])) continue;
    std::string defaults = post::GetKey(raw.objs[pages[i]].body, kFormDefaults);
    if (defaults.empty()) {
      own.push_back((int)i);
      continue;
    }
    if (AsksForAppearances(DefaultsOf(raw, WholeRef(defaults)))) continue;
    for (int a : AnnotRefs(raw, pages[i])) needed = needed || IsWidget(BodyText(raw, a));
  }
  return needed ? own : std::vector<int>();
}

bool SettleCopies(post::RawPdf& raw) {
  std::vector<int> pages = raw.Pages();
  if (pages.empty() || !ValidObj(raw, raw.root) || !IsDictText(BodyText(raw, raw.root))) return false;
  ObjMarks tree = TreeMarks(raw, pages);
  std::vector<std::pair<int, int>> copied;  // page, the form defaults of its source
  std::set<int> onPage;
  for (int p : pages) {
    if (!ValidObj(raw, p)) continue;
    std::string defaults = post::GetKey(raw.objs[p].body, kFormDefaults);
    if (!defaults.empty()) {
      post::SetKey(raw.objs[p].body, kFormDefaults, "");
      copied.push_back({p, WholeRef(defaults)});
    }
    for (int a : AnnotRefs(raw, p)) onPage.insert(a);
  }
  // A stand-in holding a target's mark names the copy of that target; one whose target was not copied leaves.
  auto markOf = [](const std::string& text) {
    std::vector<std::string> parts;
    auto whole = [](const std::string& p) { return !p.empty() && std::all_of(p.begin(), p.end(), ::isdigit); };
    if (!ArrayElements(text, parts) || parts.size() != 2 || !whole(parts[0]) || !whole(parts[1])) return std::string();
    return std::to_string(std::atoll(parts[0].c_str())) + " " + std::to_string(std::atoll(parts[1].c_str()));
  };
  std::map<std::string, int> targets;
  for (size_t n = 1; n < raw.objs.size(); ++n)
    if (std::string m = raw.objs[n].present ? post::GetKey(raw.objs[n].body, kTargetMark) : ""; !m.empty())
      targets.emplace(markOf(m), (int)n);
  auto value = [&](const Bytes& body, const Entry& en) -> std::optional<std::string> {
    std::string mark = markOf(Text(body, en.start, en.end));
    if (mark.empty()) return std::string();
    auto t = targets.find(mark);
    if (t == targets.end()) return std::nullopt;
    return raw.Ref(t->second);
  };
  for (size_t n = 1; n < raw.objs.size(); ++n)
    if (raw.objs[n].present) RenameKeys(raw.objs[n].body, Marked(tree, (int)n), true, value);
  if (!copied.empty()) JoinFields(raw, copied, tree, onPage);
  const std::string place = kCalcPlace;
  for (size_t n = 1; n < raw.objs.size(); ++n) {
    Bytes& b = raw.objs[n].body;
    if (raw.objs[n].present && std::search(b.begin(), b.end(), place.begin(), place.end()) != b.end())
      post::SetKey(b, kCalcPlace, "");
  }
  return true;
}
