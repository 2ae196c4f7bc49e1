// Editing one item of a document's outline in the raw PDF: every other item keeps its dictionary
// (target, action, colour, style, open state), only the links next to the edit change.
#pragma once
#include <string>
#include <vector>
#include "core/post.h"

// One outline item found by OutlineNodes, in document order (depth first).
struct OutlineNode {
  int obj = 0;      // the item's object
  int level = 0;    // 0 at top level
  int parent = -1;  // node index, -1 for the outline root
  int prev = -1;    // node index of the previous sibling, -1 for none
};

// The outline of the catalogue: its root object (0 when the document has none) and its items. False
// when the outline cannot be edited in place: a direct dictionary where an item or the root is
// linked, or an item reached twice (a cycle or a shared item). A link that names no dictionary
// object ends its chain, as it does for PDFium.
bool OutlineNodes(const post::RawPdf& raw, int& root, std::vector<OutlineNode>& nodes);

struct OutlineEdit {
  enum Kind { Add, Rename, Delete };
  Kind kind = Add;
  int row = -1;        // the selected row; Add with -1 appends at the end of the top level
  std::wstring title;  // Add, Rename
  int page = 0;        // Add: zero-based target page (/Fit)
};

// Applies the edit: Add links a new item after the selected row's item (its next sibling), Rename
// sets the item's /Title, Delete unlinks the item with its sub-items. `rowLevels` are the levels of
// the rows shown for the outline: the first `maxRows` items down to `maxDepth`, in document order.
// The /Count of each ancestor whose share changed is worked out again, keeping its sign. False,
// with the document unchanged in what it shows, when the outline does not match the rows or cannot
// be edited without losing items, or when Add's page has no page object in the file.
bool EditOutline(post::RawPdf& raw, const std::vector<int>& rowLevels, size_t maxRows, int maxDepth,
                 const OutlineEdit& edit);
