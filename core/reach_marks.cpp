// Marks of what pages draw: the objects redaction takes out with the pages it turns into pictures,
// what Reduce file size must leave alone, and the taking out of references.
#include "core/reach.h"
#include <algorithm>
#include "core/reach_walk.h"

using namespace reach;

ObjMarks DrawnByPatternsGlyphsMasksAndAppearances(const post::RawPdf& raw, const std::vector<int>& pages,
                                                  ImageDefaults* defaults) {
  ObjMarks isPage = PageMarks(raw, pages);
  Reach reach(raw, isPage);
  reach.noteInner = true;
  for (int p : pages) {
    reach.Page(p);
    reach.Run();
  }
  if (defaults) *defaults = std::move(reach.imageDefaults);
  reach.Inner();
  return std::move(reach.marks);
}

ObjMarks DrawnByPages(const post::RawPdf& raw, const std::vector<int>& pages, const std::vector<int>& which) {
  bool cut = false;
  ObjMarks marks = DrawnBy(raw, PageMarks(raw, pages), which, true, true, nullptr, &cut);
  return cut ? ObjMarks() : marks;
}

RedactionSets SetsFor(const post::RawPdf& raw, const std::vector<int>& pages, const std::vector<int>& redacted,
                      const std::vector<int>& kept) {
  ObjMarks isPage = PageMarks(raw, pages);
  RedactionSets sets;
  // Both sides are read broadly: what PDFium or another reader draws on a page that stays stays; what
  // either drew on a redacted page goes unless the rest needs it. A walk cut short decides nothing.
  bool unread = false, keptCut = false, drawnCut = false;
  sets.keptDraws = DrawnBy(raw, isPage, kept, true, true, &unread, &keptCut);
  ObjMarks drawn = DrawnBy(raw, isPage, redacted, true, true, nullptr, &drawnCut);
  sets.unsure = sets.tooNested = keptCut || drawnCut;
  if (unread) {
    // What the pages that stay draw for certain: an object the redacted pages drew that only the
    // unread content might draw decides nothing for sure.
    ObjMarks sure = DrawnBy(raw, isPage, kept, true, false);
    for (size_t n = 1; n < raw.objs.size() && !sets.unsure; ++n)
      sets.unsure = drawn[n] && sets.keptDraws[n] && !sure[n];
  }
  Reach doc(raw, isPage), tree(raw, isPage);
  doc.Document();
  doc.Run();
  tree.Structure();
  tree.Run();
  sets.gone.assign(raw.objs.size(), 0);
  for (size_t n = 1; n < raw.objs.size(); ++n) {
    if ((!drawn[n] && !tree.marks[n]) || sets.keptDraws[n] || doc.marks[n] || isPage[n]) continue;
    const Bytes& b = raw.objs[n].body;
    if (IsDict(b) && NameIs(post::GetKey(b, "/Type"), "/Pages")) continue;
    sets.gone[n] = (int)n != raw.root && (int)n != raw.info;
  }
  sets.keptAnnots = ListedAnnots(raw, kept);
  return sets;
}

namespace {
// The value in d[s, e) without references to gone objects: a dictionary loses such an entry, an
// array element or a lone value becomes null. Unchanged text when nothing in it is gone.
std::string Scrubbed(const Bytes& d, size_t s, size_t e, const ObjMarks& gone, int depth) {
  std::string original(d.begin() + s, d.begin() + e);
  std::vector<int> refs;
  post::Refs(d, s, e, refs);
  if (std::none_of(refs.begin(), refs.end(), [&](int n) { return Marked(gone, n); })) return original;
  size_t pos = s;
  post::Tok t = post::Next(d, pos, e);
  if (t.kind != 5 && t.kind != 7) return Marked(gone, RefAt(d, s, e)) ? "null" : original;
  if (depth > kMaxDepth) return original;
  std::string out = t.kind == 5 ? "<<" : "[";
  bool ok = t.kind == 5 ? EachEntry(d, s, e,
                                    [&](const post::Tok& key, size_t vs, size_t ve) {
                                      if (Marked(gone, RefAt(d, vs, ve))) return;
                                      out.push_back(' ');
                                      out.append(d.begin() + key.start, d.begin() + key.end);
                                      out.push_back(' ');
                                      out.append(Scrubbed(d, vs, ve, gone, depth + 1));
                                    })
                        : EachElement(d, s, e, [&](size_t vs, size_t ve) {
                            if (out.size() > 1) out.push_back(' ');
                            out.append(Scrubbed(d, vs, ve, gone, depth + 1));
                          });
  return ok ? out + (t.kind == 5 ? " >>" : "]") : original;
}
}  // namespace

bool DropReferences(std::vector<uint8_t>& body, const ObjMarks& gone) {
  std::vector<int> refs;
  post::Refs(body, 0, body.size(), refs);
  bool any = false;
  for (int n : refs) any = any || Marked(gone, n);
  if (!any) return true;
  body = ToBytes(Scrubbed(body, 0, body.size(), gone, 0));
  refs.clear();
  post::Refs(body, 0, body.size(), refs);
  for (int n : refs)
    if (Marked(gone, n)) return false;
  return true;
}
