// Attached files of whole copied documents (core/copy_attachments.h).
#include "core/copy_attachments.h"
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "core/nav_read.h"
#include "core/pdf_text.h"

using namespace nav;

namespace {
// The entry of a copied first page that lists its source's attached files, << /Names [key value ...] >>.
constexpr char kFiles[] = "/VarnelCopyFiles";

// An attached file: the bytes of its name and its file specification as written.
struct Attached {
  std::string name, spec;
};

// The entries of a name tree's leaves, or of a holder's /Names, whose keys are strings.
std::vector<Attached> TreeEntries(const post::RawPdf& raw, const std::string& root) {
  std::vector<Attached> out;
  EachTreeNode(raw, root, kMaxItems, [&](const Bytes& node) {
    std::vector<std::string> el;
    if (!ArrayElements(Resolved(raw, post::GetKey(node, "/Names")), el)) return;
    for (size_t i = 0; i + 1 < el.size() && out.size() < kMaxItems; i += 2) {
      Bytes key = ToBytes(Resolved(raw, el[i]));
      size_t pos = 0;
      post::Tok t = post::Next(key, pos, key.size());
      Attached a{{}, el[i + 1]};
      if ((t.kind == 3 || t.kind == 4) && KeyBytes(key, t, a.name)) out.push_back(std::move(a));
    }
  });
  return out;
}

// The document's /Names dictionary, as an object of its own: made when the catalogue has none.
int NamesObject(post::RawPdf& raw) {
  std::string names = post::GetKey(raw.objs[raw.root].body, "/Names");
  int r = WholeRef(names);
  if (ValidObj(raw, r) && IsDict(raw.objs[r].body)) return r;
  int made = raw.Add(!r && IsDict(names) ? names : "<< >>");
  post::SetKey(raw.objs[raw.root].body, "/Names", raw.Ref(made));
  return made;
}
}  // namespace

bool CarryAttachments(post::RawPdf& raw) {
  if (!ValidObj(raw, raw.root)) return false;
  std::string names = Resolved(raw, post::GetKey(raw.objs[raw.root].body, "/Names"));
  std::vector<int> pages = raw.Pages();
  if (!IsDict(names) || pages.empty() || !ValidObj(raw, pages[0])) return false;
  std::string list;
  for (const Attached& a : TreeEntries(raw, post::GetKey(ToBytes(names), "/EmbeddedFiles")))
    list += " " + post::Hex(ToBytes(a.name)) + " " + a.spec;
  if (list.empty()) return false;
  std::string ref = raw.Ref(raw.Add("<< /Names [" + list + " ] >>"));
  post::SetKey(raw.objs[pages[0]].body, kFiles, ref);
  return true;
}

int SettleAttachments(post::RawPdf& raw) {
  std::vector<int> pages = raw.Pages();
  if (pages.empty() || !ValidObj(raw, raw.root)) return 0;
  std::vector<int> holders = TakePageEntries(raw, pages, kFiles);
  std::string names = Resolved(raw, post::GetKey(raw.objs[raw.root].body, "/Names"));
  std::vector<Attached> files;
  if (IsDict(names)) files = TreeEntries(raw, post::GetKey(ToBytes(names), "/EmbeddedFiles"));
  std::set<std::string> taken;
  for (const Attached& a : files) taken.insert(a.name);
  int joined = 0;
  for (int h : holders)
    for (Attached& a : TreeEntries(raw, raw.Ref(h))) {
      std::string name = a.name;
      for (int k = 2; taken.count(name); ++k) name = Suffixed(a.name, k);
      taken.insert(name);
      files.push_back({name, a.spec});
      ++joined;
    }
  if (!joined) return 0;
  std::stable_sort(files.begin(), files.end(), [](const Attached& a, const Attached& b) { return a.name < b.name; });
  std::string list;
  for (const Attached& a : files) list += " " + post::Hex(ToBytes(a.name)) + " " + a.spec;
  int holder = NamesObject(raw);
  std::string tree = raw.Ref(raw.Add("<< /Names [" + list + " ] >>"));
  post::SetKey(raw.objs[holder].body, "/EmbeddedFiles", tree);
  return joined;
}
