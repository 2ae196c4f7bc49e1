// Page labels through page copies, deletions and moves. A document's /PageLabels number tree gives each
// page a label (i, ii, 1, 2, App-A): a style, a prefix and a number. Each page keeps the label it showed
// where it came from, and the tree of the result is written anew from its pages' labels, one range
// wherever the numbering of consecutive pages does not go on.
#pragma once
#include <string>
#include <vector>
#include <fpdfview.h>
#include "core/post.h"

struct PageLabel {
  std::string style;   // "/D", "/R", "/r", "/A", "/a", or empty: the prefix alone
  std::string prefix;  // the bytes of the prefix's text string
  long long number = 1;
};

// The labels of the first `count` pages of a document, as readers show them: the range with the greatest
// start at or before the page, numbered on from its /St; a page before every range shows its page number
// in decimal. Empty for a document without /PageLabels.
std::vector<PageLabel> ReadPageLabels(const post::RawPdf& raw, int count);

// Gives the pages of a document these labels, one per page from the first: a new /PageLabels, or none
// for an empty list.
void WritePageLabels(post::RawPdf& raw, const std::vector<PageLabel>& labels);

// How the pages of a document were put together, for their labels: the document's own pages as they
// stood at the start, pages copied in from other documents, and the moves and removals since. Applied to
// the result, it gives every page the label it showed where it came from; a page of a document without
// labels keeps its page number there (decimal, counted from 1). A result none of whose pages comes from
// a labelled document gets no labels.
class LabelTrail {
 public:
  LabelTrail() = default;  // a new document without pages
  // Starts with the pages of `own`; their labels are read from the document the trail is applied to,
  // whose /PageLabels must still be those of the start.
  explicit LabelTrail(FPDF_DOCUMENT own);

  // Pages of a source (indices into its pages, whose labels are `labels`: empty for none) went in before
  // index `at`, at the end when at < 0.
  void Copied(int at, const std::vector<PageLabel>& labels, const std::vector<int>& pages);
  // `count` pages made from a file without labels (a picture) went in before index `at` (< 0: the end).
  void Made(int at, int count);
  // The pages now stand in `order`: order[k] is the index before of the page now at k; pages left out
  // went.
  void Reordered(const std::vector<int>& order);
  // The listed pages went.
  void Removed(const std::vector<int>& pages);

  // Whether applying may change the labels: some page comes from a labelled document.
  bool Matters() const;
  // Writes the labels of the document's pages. A document whose page count differs from the trail's is
  // left as it was.
  void Apply(post::RawPdf& raw) const;

 private:
  struct Origin {
    int source;  // -1: the document's own
    int index;   // in its source
  };
  std::vector<std::vector<PageLabel>> sources_;
  std::vector<Origin> pages_;
  int own_ = 0;
  bool ownLabelled_ = false;
};
