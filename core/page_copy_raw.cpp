// The raw half of copying pages between documents: stand-in names in a readied source, and settling
// the document the copies went into.
#include "core/page_copy_raw.h"
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "core/reach_syntax.h"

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
constexpr int kMaxNesting = 64;

std::string Text(const Bytes& d, size_t s, size_t e) { return std::string(d.begin() + s, d.begin() + e); }
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Entry {
  post::Tok key;
  size_t start, end;  // the value
};

// The entries of the dictionary at d[s, e); false when it is none or is malformed.
bool DictEntries(const Bytes& d, size_t s, size_t e, std::vector<Entry>& out) {
  return EachEntry(d, s, e, [&](const post::Tok& key, size_t vs, size_t ve) { out.push_back({key, vs, ve}); });
}

// Calls f(entries, depth) for each dictionary within the value d[s, e), the value itself at depth 0;
// false when some part is malformed.
template <class F>
bool EachDict(const Bytes& d, size_t s, size_t e, int depth, F& f) {
  if (depth > kMaxNesting) return false;
  size_t pos = s;
  post::Tok t = post::Next(d, pos, e);
  if (t.kind == 5) {
    std::vector<Entry> entries;
    if (!DictEntries(d, s, e, entries)) return false;
    f(entries, depth);
    for (const Entry& en : entries)
      if (!EachDict(d, en.start, en.end, depth + 1, f)) return false;
  } else if (t.kind == 7) {
    for (;;) {
      size_t peek = pos;
      post::Tok u = post::Next(d, peek, e);
      if (u.kind == 0) return false;
      if (u.kind == 8) break;
      size_t vs = 0, ve = 0;
      if (!post::SkipValue(d, pos, e, vs, ve) || !EachDict(d, vs, ve, depth + 1, f)) return false;
    }
  }
  return true;
}

bool IsDictText(const std::string& text) {
  Bytes d = ToBytes(text);
  size_t pos = 0;
  return post::Next(d, pos, d.size()).kind == 5;
}

// The value, or the body of the object it refers to (empty for one the file lacks).
std::string Resolved(const post::RawPdf& raw, const std::string& value) {
  int r = WholeRef(value);
  return r ? BodyText(raw, r) : value;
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
// stand-in name, or leaves when `drop` says so; an entry under a stand-in name, which only this code
// writes, leaves. Settling (back true): a stand-in becomes its entry again, or leaves when the
// dictionary has that entry already. Returns how many entries changed, -1 for a malformed body.
template <class Drop>
int RenameKeys(Bytes& body, bool tree, bool back, Drop drop) {
  struct Edit {
    size_t start, end;
    const char* text;  // null: the entry leaves
  };
  std::vector<Edit> edits;
  auto visit = [&](const std::vector<Entry>& entries, int depth) {
    auto has = [&](const char* key) {
      return std::any_of(entries.begin(), entries.end(), [&](const Entry& o) { return post::Is(body, o.key, key); });
    };
    for (const Entry& en : entries)
      for (const StandIn& s : kStandIns) {
        if (tree && depth == 0 && post::Is(body, en.key, "/Parent")) break;
        if (back && post::Is(body, en.key, s.standIn)) {
          if (has(s.key)) edits.push_back({en.key.start, en.end, nullptr});
          else edits.push_back({en.key.start, en.key.end, s.key});
        } else if (!back && post::Is(body, en.key, s.standIn)) {
          edits.push_back({en.key.start, en.end, nullptr});
        } else if (!back && post::Is(body, en.key, s.key)) {
          if (drop(en)) edits.push_back({en.key.start, en.end, nullptr});
          else edits.push_back({en.key.start, en.key.end, s.standIn});
        }
      }
  };
  if (!EachDict(body, 0, body.size(), 0, visit)) return -1;
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
  // An entry that leaves takes the edits within it along.
  std::vector<Edit> kept;
  for (const Edit& ed : edits)
    if (kept.empty() || kept.back().text || ed.start >= kept.back().end) kept.push_back(ed);
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    body.erase(body.begin() + it->start, body.begin() + it->end);
    if (it->text) body.insert(body.begin() + it->start, it->text, it->text + strlen(it->text));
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

// What the import copies of the pages: what their entries (but /Parent) and the boxes and resources
// they inherit refer to.
ObjMarks CopiedObjects(const post::RawPdf& raw, const std::vector<int>& pages, const ObjMarks& tree) {
  ObjMarks marks(raw.objs.size(), 0);
  std::vector<int> stack;
  for (int p : pages) {
    if (!ValidObj(raw, p)) continue;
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
  MarkCopied(raw, std::move(stack), tree, marks);
  return marks;
}

// Gives the entries the import would leave behind their stand-in names in the objects marked and in
// pages and page tree nodes; `done` marks the objects already seen to. A
// stand-in for an entry that names a page tree node would come out as a reference to object 4 of the
// destination: such an entry leaves instead. Returns how many entries changed, -1 for a malformed
// object.
int GiveStandIns(post::RawPdf& raw, const ObjMarks& tree, const ObjMarks& marks, ObjMarks& done) {
  int changed = 0;
  for (size_t n = 1; n < raw.objs.size(); ++n) {
    if (!raw.objs[n].present || done[n] || !(Marked(tree, (int)n) || marks[n])) continue;
    done[n] = 1;
    Bytes& body = raw.objs[n].body;
    auto toNode = [&](const Entry& en) { return TypeIs(raw, WholeRef(Text(body, en.start, en.end)), "/Pages"); };
    int k = RenameKeys(body, Marked(tree, (int)n), false, toNode);
    if (k < 0) return -1;
    changed += k;
  }
  return changed;
}

}  // namespace

bool ReadyCopySource(post::RawPdf& raw, bool& carries) {
  carries = false;
  std::vector<int> pages = raw.Pages();
  if (pages.empty() || !ValidObj(raw, raw.root)) return false;
  ObjMarks tree = TreeMarks(raw, pages);
  ObjMarks copied = CopiedObjects(raw, pages, tree), done(raw.objs.size() + 1, 0);
  int changed = GiveStandIns(raw, tree, copied, done);
  if (changed < 0) return false;
  bool widgets = false;
  for (int p : pages)
    for (int a : AnnotRefs(raw, p)) widgets = widgets || IsWidget(BodyText(raw, a));
  if (!changed && !widgets) return true;
  // The form defaults go beside every page, where the import takes them along.
  std::string form = Resolved(raw, post::GetKey(raw.objs[raw.root].body, "/AcroForm"));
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
  if (GiveStandIns(raw, tree, copied, done) < 0) return false;
  carries = true;
  return true;
}

namespace {

// The field a widget belongs to, up its /Parent chain: the widget itself when it has none. `typed`:
// some dictionary of the chain has a field type.
int FieldRoot(const post::RawPdf& raw, int widget, const ObjMarks& tree, bool& typed) {
  int at = widget;
  typed = false;
  std::set<int> seen;
  for (int depth = 0; depth <= kMaxNesting && seen.insert(at).second; ++depth) {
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

// The name with "_k" after it, in the name's own encoding.
std::string Suffixed(const std::string& name, int k) {
  bool wide = name.size() >= 2 && (uint8_t)name[0] == 0xFE && (uint8_t)name[1] == 0xFF;
  std::string suffix = "_", out = name;
  suffix += std::to_string(k);
  for (char c : suffix) {
    if (wide) out += '\0';
    out += c;
  }
  return out;
}

// Takes the kids that stand on no page out of the field `node` and the fields below it; true when a
// widget of it stands on a page.
bool KeepPlaced(post::RawPdf& raw, int node, const std::set<int>& onPage, std::set<int>& seen, int depth) {
  if (!seen.insert(node).second || depth > kMaxNesting) return false;
  std::string kidsValue = post::GetKey(raw.objs[node].body, "/Kids");
  std::vector<std::string> kids;
  if (kidsValue.empty() || !ArrayElements(Resolved(raw, kidsValue), kids)) return onPage.count(node) > 0;
  std::string kept;
  bool changed = false;
  for (const std::string& kid : kids) {
    int k = WholeRef(kid);
    if (ValidObj(raw, k) && KeepPlaced(raw, k, onPage, seen, depth + 1)) kept += " " + kid;
    else changed = true;
  }
  if (changed) post::SetKey(raw.objs[node].body, "/Kids", "[" + kept + " ]");
  return !kept.empty() || onPage.count(node) > 0;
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

// The document's form, as an object of its own: made when the catalogue has none.
int FormObject(post::RawPdf& raw) {
  std::string value = post::GetKey(raw.objs[raw.root].body, "/AcroForm");
  int r = WholeRef(value);
  if (ValidObj(raw, r) && IsDictText(BodyText(raw, r))) return r;
  int form = raw.Add(!r && IsDictText(value) ? value : "<< >>");
  post::SetKey(raw.objs[raw.root].body, "/AcroForm", raw.Ref(form));
  return form;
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
      if (!typed || post::GetKey(raw.objs[root].body, "/FT") == "/Sig" || !listed.insert(root).second) continue;
      std::set<int> seen;
      if (KeepPlaced(raw, root, onPage, seen, 0)) run->roots.push_back(root);
    }
  }
  if (std::all_of(runs.begin(), runs.end(), [](const CopyRun& r) { return r.roots.empty(); })) return;

  int form = FormObject(raw);
  std::string fieldsValue = post::GetKey(raw.objs[form].body, "/Fields");
  int fieldsObj = WholeRef(fieldsValue);
  std::string fieldsText = Resolved(raw, fieldsValue);
  std::vector<std::string> fields;
  if (!ArrayElements(fieldsText, fields)) {
    fieldsObj = 0;
    fieldsText = "[]";
  }
  std::set<std::string> taken;
  for (const std::string& f : fields) {
    std::string name;
    if (int r = WholeRef(f); ValidObj(raw, r) && FieldName(raw, r, name)) taken.insert(name);
  }

  std::string added;
  for (const CopyRun& run : runs) {
    // Fields of one source that share a name stay one field; a name the form holds is made free.
    std::set<std::string> own;
    for (int root : run.roots)
      if (std::string name; FieldName(raw, root, name)) own.insert(name);
    std::map<std::string, std::string> renamed;
    for (int root : run.roots) {
      std::string name;
      if (!FieldName(raw, root, name) || !taken.count(name)) continue;
      auto it = renamed.find(name);
      if (it == renamed.end()) {
        int k = 2;
        while (taken.count(Suffixed(name, k)) || own.count(Suffixed(name, k))) ++k;
        it = renamed.emplace(name, Suffixed(name, k)).first;
      }
      post::SetKey(raw.objs[root].body, "/T", post::Hex(ToBytes(it->second)));
    }
    for (int root : run.roots) {
      if (std::string name; FieldName(raw, root, name)) taken.insert(name);
      added += ' ';
      added += raw.Ref(root);
    }

    // The source's defaults: resources the form lacks join it; a default appearance or justification
    // that differs from the form's goes onto the copied fields that have none of their own.
    std::string defaults = ValidObj(raw, run.defaults) ? BodyText(raw, run.defaults) : "<< >>";
    Bytes d = ToBytes(defaults);
    if (post::GetKey(d, "/NeedAppearances") == "true") post::SetKey(raw.objs[form].body, "/NeedAppearances", "true");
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

  fieldsText.insert(fieldsText.rfind(']'), added + " ");
  if (ValidObj(raw, fieldsObj)) raw.objs[fieldsObj].body = ToBytes(fieldsText);
  else post::SetKey(raw.objs[form].body, "/Fields", fieldsText);
}

}  // namespace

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
  auto keep = [](const Entry&) { return false; };
  for (size_t n = 1; n < raw.objs.size(); ++n)
    if (raw.objs[n].present) RenameKeys(raw.objs[n].body, Marked(tree, (int)n), true, keep);
  if (!copied.empty()) JoinFields(raw, copied, tree, onPage);
  return true;
}
