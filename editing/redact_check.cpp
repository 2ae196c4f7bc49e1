// The check of a redaction on the file it wrote: read again, the redacted pages show their picture
// alone, nothing that only they drew or listed (nor the structure tree) is left or named, the pages
// that stay keep every annotation and still reach every object they drew, and a field value that a redacted page
// showed stays only where a page that stays shows it.
#include <algorithm>
#include <set>
#include <string>
#include <vector>
#include "core/reach.h"
#include "editing/redaction.h"

namespace {
using Bytes = std::vector<uint8_t>;

// The keys of a dictionary body; false when it is none.
bool Keys(const Bytes& dict, std::vector<std::string>& keys) {
  size_t pos = 0;
  if (post::Next(dict, pos, dict.size()).kind != 5) return false;
  for (;;) {
    post::Tok key = post::Next(dict, pos, dict.size());
    if (key.kind == 6) return true;
    if (key.kind != 2) return false;
    keys.emplace_back(dict.begin() + key.start, dict.begin() + key.end);
    size_t s = 0, e = 0;
    if (!post::SkipValue(dict, pos, dict.size(), s, e)) return false;
  }
}

bool NoRefs(const post::RawPdf& raw, int n) {
  std::vector<int> refs;
  post::Refs(raw.objs[n].body, 0, raw.objs[n].body.size(), refs);
  return refs.empty();
}

bool Present(const post::RawPdf& raw, int n) { return ValidObj(raw, n) && BodyText(raw, n) != "null"; }

// The page holds its picture and nothing else: allowed keys only, one image in its resources and one
// content stream, neither naming any other object.
bool Bare(const post::RawPdf& raw, int page) {
  static const char* const kAllowed[] = {"/Type", "/Parent", "/Contents", "/Resources", "/MediaBox", "/CropBox",
                                         "/Rotate", "/UserUnit"};
  const Bytes& body = raw.objs[page].body;
  std::vector<std::string> keys;
  if (!Keys(body, keys)) return false;
  for (const std::string& k : keys)
    if (std::none_of(std::begin(kAllowed), std::end(kAllowed), [&](const char* a) { return k == a; })) return false;
  for (const char* box : {"/MediaBox", "/CropBox", "/Rotate", "/UserUnit"})
    if (post::FirstRef(post::GetKey(body, box)) > 0) return false;
  int content = WholeRef(post::GetKey(body, "/Contents"));
  if (!ValidObj(raw, content) || !raw.objs[content].hasStream || !NoRefs(raw, content)) return false;
  std::string resources = post::GetKey(body, "/Resources");
  Bytes res(resources.begin(), resources.end());
  keys.clear();
  if (!Keys(res, keys) || keys != std::vector<std::string>{"/XObject"}) return false;
  std::string xobjects = post::GetKey(res, "/XObject");
  Bytes xo(xobjects.begin(), xobjects.end());
  keys.clear();
  if (!Keys(xo, keys) || keys != std::vector<std::string>{"/Im0"}) return false;
  int image = WholeRef(post::GetKey(xo, "/Im0"));
  return ValidObj(raw, image) && raw.objs[image].hasStream && NoRefs(raw, image);
}

std::vector<int> AnnotRefs(const post::RawPdf& raw, int page) {
  std::vector<int> out;
  for (const std::string& e : AnnotEntries(raw, page)) out.push_back(WholeRef(e));
  return out;
}

// Every value a widget of a redacted page showed is gone, field and appearances, unless a widget
// that a page that stays lists shows it.
bool ValuesHeld(const post::RawPdf& was, const post::RawPdf& now, const std::vector<int>& redacted,
                const std::vector<int>& kept) {
  AnnotPages keptAnnots = ListedAnnots(now, kept);
  for (int page : redacted)
    for (const std::string& entry : AnnotEntries(was, page)) {
      int self = WholeRef(entry);
      std::string widget = self ? BodyText(was, self) : entry;
      int holder = IsWidgetDict(widget) ? ValueHolder(was, widget, self) : 0;
      if (!Present(now, holder)) continue;
      std::vector<int> widgets = ValueWidgets(now, holder);
      bool shown = std::any_of(widgets.begin(), widgets.end(),
                               [&](int w) { return ShownOnAny(now, w, keptAnnots); });
      if (shown) continue;
      for (const char* key : {"/V", "/DV", "/RV"})
        if (!post::GetKey(now.objs[holder].body, key).empty()) return false;
      for (int w : widgets)
        if (!post::GetKey(now.objs[w].body, "/AP").empty()) return false;
    }
  return true;
}
}  // namespace

bool RedactionLeftNothing(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                          const std::vector<PageImg>& imgs) {
  post::RawPdf was, now;
  if (!was.Load(before) || !now.Load(after)) return false;
  std::vector<int> pages = was.Pages();
  if (pages.empty() || now.Pages() != pages) return false;
  std::vector<int> redacted, kept;
  for (const PageImg& img : imgs) {
    if (img.page < 0 || img.page >= (int)pages.size() || !ValidObj(now, pages[img.page])) return false;
    redacted.push_back(pages[img.page]);
  }
  for (int p : pages)
    if (p && std::find(redacted.begin(), redacted.end(), p) == redacted.end()) kept.push_back(p);
  for (int p : redacted)
    if (!Bare(now, p)) return false;

  RedactionSets sets = SetsFor(was, pages, redacted, kept);
  if (sets.unsure) return false;
  std::vector<int> refs;
  for (size_t n = 1; n < now.objs.size(); ++n) {
    if (!now.objs[n].present) continue;
    if (Marked(sets.gone, (int)n)) return false;
    refs.clear();
    post::Refs(now.objs[n].body, 0, now.objs[n].body.size(), refs);
    if (std::any_of(refs.begin(), refs.end(), [&](int r) { return Marked(sets.gone, r); })) return false;
  }
  // The pages that stay still reach, by every reading, whatever they drew.
  ObjMarks keptNow = DrawnByPages(now, pages, kept);
  for (size_t n = 1; n < sets.keptDraws.size(); ++n)
    if (sets.keptDraws[n] && Present(was, (int)n) && (!Present(now, (int)n) || !Marked(keptNow, (int)n))) return false;
  for (int p : kept)
    if (AnnotRefs(now, p) != AnnotRefs(was, p)) return false;
  const Bytes& catalog = now.objs[now.root].body;
  if (!post::GetKey(catalog, "/StructTreeRoot").empty() || !post::GetKey(catalog, "/MarkInfo").empty()) return false;
  return ValuesHeld(was, now, redacted, kept);
}
