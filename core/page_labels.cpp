// Page labels through page copies, deletions and moves (core/page_labels.h).
#include "core/page_labels.h"
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <fpdf_doc.h>
#include "core/nav_read.h"
#include "core/reach_syntax.h"

namespace {
using nav::Bytes;
using nav::IsDict;
using nav::ToBytes;
constexpr size_t kMaxNodes = 100000;  // number tree nodes read, at most

// The first token of a value.
post::Tok FirstToken(const Bytes& d) {
  size_t pos = 0;
  return post::Next(d, pos, d.size());
}

// A whole number; false for anything else.
bool Whole(const std::string& text, long long& out) {
  Bytes d = ToBytes(text);
  post::Tok t = FirstToken(d);
  if (t.kind != 1) return false;
  std::string word(d.begin() + t.start, d.begin() + t.end);
  char* end = nullptr;
  out = std::strtoll(word.c_str(), &end, 10);
  // The parse must reach the end of the word, so "12" is accepted and "1.5", where strtoll stops
  // at the point, is refused. The out value may already be overwritten when this returns false, so
  // callers must test the result first.
  return !word.empty() && end && *end == 0;
}

// The label a range dictionary gives its first page.
PageLabel RangeStart(const post::RawPdf& raw, const std::string& dict) {
  PageLabel label;
  Bytes d = ToBytes(dict);
  std::string style = Resolved(raw, post::GetKey(d, "/S"));
  // A style outside these five leaves the label's style as it was constructed.
  for (const char* s : {"/D", "/R", "/r", "/A", "/a"})
    if (style == s) label.style = s;
  Bytes prefix = ToBytes(Resolved(raw, post::GetKey(d, "/P")));
  post::Tok t = FirstToken(prefix);
  if (t.kind == 3 || t.kind == 4) {
    Bytes b = post::DecodeString(prefix, t);
    label.prefix.assign(b.begin(), b.end());
  }
  long long start = 1;
  // A missing, malformed or below-one /St leaves the label's number untouched.
  if (Whole(Resolved(raw, post::GetKey(d, "/St")), start) && start >= 1) label.number = start;
  return label;
}

// The ranges of a /PageLabels number tree by the index of their first page: the /Nums of its nodes, down
// its /Kids. Each node is read once.
std::map<long long, PageLabel> Ranges(const post::RawPdf& raw, const std::string& tree) {
  std::map<long long, PageLabel> out;
  nav::EachTreeNode(raw, tree, kMaxNodes, [&](const Bytes& node) {
    std::vector<std::string> nums;
    // This return leaves only the lambda: a node without /Nums is passed over and the walk goes
    // on.
    if (!ArrayElements(Resolved(raw, post::GetKey(node, "/Nums")), nums)) return;
    // /Nums alternates first page index and range dictionary; a last key without a partner is
    // ignored.
    for (size_t i = 0; i + 1 < nums.size(); i += 2) {
      long long first = 0;
      std::string range = Resolved(raw, nums[i + 1]);
      // emplace keeps the range met first when two share a start index.
      if (Whole(Resolved(raw, nums[i]), first) && first >= 0 && IsDict(range))
        out.emplace(first, RangeStart(raw, range));
    }
  });
  return out;
}

// Whether page b's label goes on from page a's within one range.
bool GoesOn(const PageLabel& a, const PageLabel& b) {
  // Without a style no number is shown, so numbers are compared only for styled labels. "A-3"
  // followed by "A-4" goes on; "A-3" followed by "A-5" starts a new range.
  return a.style == b.style && a.prefix == b.prefix && (b.style.empty() || b.number == a.number + 1);
}

std::string RangeText(const PageLabel& label) {
  std::string text = "<<";
  if (!label.style.empty()) text += " /S " + label.style;
  if (!label.prefix.empty()) text += " /P " + post::Hex(ToBytes(label.prefix));
  // /St is left out at 1, the format's default, and for labels without a style, which show no
  // number.
  if (!label.style.empty() && label.number != 1) text += " /St " + std::to_string(label.number);
  return text + " >>";
}
}  // namespace

// Gives either an empty vector, when the document has no label tree, or exactly one label for each
// of the count pages.
std::vector<PageLabel> ReadPageLabels(const post::RawPdf& raw, int count) {
  std::vector<PageLabel> labels;
  if (!ValidObj(raw, raw.root)) return labels;
  std::string tree = Resolved(raw, post::GetKey(raw.objs[raw.root].body, "/PageLabels"));
  if (!IsDict(tree)) return labels;
  std::map<long long, PageLabel> ranges = Ranges(raw, tree);
  for (int i = 0; i < count; ++i) {
    // upper_bound finds the first range starting after page i, so the one before it covers the
    // page. With ranges at 0 and 4, page 6 steps back to the range at 4 and adds 2 to its starting
    // number.
    auto it = ranges.upper_bound(i);
    // Pages ahead of the first range get their plain decimal page number.
    if (it == ranges.begin()) {
      labels.push_back({"/D", "", i + 1LL});
      continue;
    }
    --it;
    PageLabel label = it->second;
    label.number += i - it->first;
    labels.push_back(std::move(label));
  }
  return labels;
}

void WritePageLabels(post::RawPdf& raw, const std::vector<PageLabel>& labels) {
  if (!ValidObj(raw, raw.root)) return;
  if (labels.empty()) {
    post::SetKey(raw.objs[raw.root].body, "/PageLabels", "");
    return;
  }
  std::string nums;
  for (size_t i = 0; i < labels.size(); ++i) {
    // Only a break in the sequence opens a range: labels i, ii, 1, 2 give ranges at 0 and 2. Page
    // 0 is never skipped, as the format wants a range starting there.
    if (i > 0 && GoesOn(labels[i - 1], labels[i])) continue;
    nums.append(" ").append(std::to_string(i)).append(" ").append(RangeText(labels[i]));
  }
  // The tree's own object takes the new ranges, so that relabelling again and again does not add objects.
  std::string tree = "<< /Nums [" + nums + " ] >>";
  int own = WholeRef(post::GetKey(raw.objs[raw.root].body, "/PageLabels"));
  // The catalogue is excluded because replacing its body would destroy it. The whole body is
  // replaced, so old /Kids cannot linger beside the new /Nums.
  if (own != raw.root && ValidObj(raw, own) && !raw.objs[own].hasStream && IsDict(BodyText(raw, own))) {
    raw.objs[own].body = ToBytes(tree);
    return;
  }
  post::SetKey(raw.objs[raw.root].body, "/PageLabels", raw.Ref(raw.Add(tree)));
}

LabelTrail::LabelTrail(FPDF_DOCUMENT own) {
  own_ = own ? std::max(FPDF_GetPageCount(own), 0) : 0;
  for (int i = 0; i < own_; ++i) pages_.push_back({-1, i});
  // PDFium gives every page a label once the document has /PageLabels, and none without.
  ownLabelled_ = own_ > 0 && FPDF_GetPageLabel(own, 0, nullptr, 0) > 0;
}

// Records pages inserted at position at, or at the end when it is out of range. Three own pages
// with source pages 4 and 5 copied to 1 become own 0, source 4, source 5, own 1, own 2.
void LabelTrail::Copied(int at, const std::vector<PageLabel>& labels, const std::vector<int>& pages) {
  if (at < 0 || at > (int)pages_.size()) at = (int)pages_.size();
  int source = (int)sources_.size();
  sources_.push_back(labels);
  std::vector<Origin> added;
  for (int p : pages) added.push_back({source, p});
  pages_.insert(pages_.begin() + at, added.begin(), added.end());
}

// New pages act as a copy from a source without labels, so Apply numbers each batch from 1 in
// decimal.
void LabelTrail::Made(int at, int count) {
  std::vector<int> pages;
  for (int i = 0; i < count; ++i) pages.push_back(i);
  Copied(at, {}, pages);
}

// order[n] is the current position of the page that moves to n. Positions left out are dropped,
// which is how Removed works.
void LabelTrail::Reordered(const std::vector<int>& order) {
  std::vector<Origin> moved;
  for (int k : order)
    if (k >= 0 && k < (int)pages_.size()) moved.push_back(pages_[k]);
  pages_ = std::move(moved);
}

void LabelTrail::Removed(const std::vector<int>& pages) {
  std::set<int> gone(pages.begin(), pages.end());
  std::vector<int> order;
  for (int i = 0; i < (int)pages_.size(); ++i)
    if (!gone.count(i)) order.push_back(i);
  Reordered(order);
}

// Only pages still present count: a labelled source whose pages were all removed no longer
// matters.
bool LabelTrail::Matters() const {
  for (const Origin& o : pages_)
    if (o.source < 0 ? ownLabelled_ : !sources_[o.source].empty()) return true;
  return false;
}

void LabelTrail::Apply(post::RawPdf& raw) const {
  // When the page counts disagree the trail cannot be matched to the pages, so the document is
  // left as it is.
  if (!Matters() || raw.Pages().size() != pages_.size()) return;
  // The own labels are read with the original page count, since each origin keeps its original
  // index, and before WritePageLabels replaces the tree.
  std::vector<PageLabel> own = ownLabelled_ ? ReadPageLabels(raw, own_) : std::vector<PageLabel>();
  std::vector<PageLabel> labels;
  for (const Origin& o : pages_) {
    const std::vector<PageLabel>& from = o.source < 0 ? own : sources_[o.source];
    // A page from an unlabelled source is labelled with its decimal number there, so index 4
    // becomes "5" wherever it now stands.
    labels.push_back(o.index >= 0 && o.index < (int)from.size() ? from[o.index] : PageLabel{"/D", "", o.index + 1LL});
  }
  WritePageLabels(raw, labels);
}
