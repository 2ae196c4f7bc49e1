// Editing one outline item in place: the neighbours' /Prev and /Next, the parent's /First, /Last
// and /Count, and the root's /Count are the only other values that change.
#include "operations/outline_edit.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

using post::RawPdf;

bool IsDict(const std::vector<uint8_t>& body) {
  return body.size() >= 2 && body[0] == '<' && body[1] == '<';
}

// The object a link key names: 0 when the key is absent or names no dictionary object, -1 when
// its value is a direct dictionary.
int LinkOf(const RawPdf& raw, const std::vector<uint8_t>& body, const char* key) {
  size_t s, e;
  if (!post::FindKey(body, key, s, e)) return 0;
  if (e - s >= 2 && body[s] == '<' && body[s + 1] == '<') return -1;
  std::vector<int> refs;
  post::Refs(body, s, e, refs);
  if (refs.size() != 1) return 0;
  int n = refs[0];
  if (n <= 0 || (size_t)n >= raw.objs.size() || !raw.objs[n].present || !IsDict(raw.objs[n].body)) return 0;
  return n;
}

// The value of a text that is one integer with nothing but white space around it; 0 for any other text.
long IntegerOf(const std::string& text) {
  const char* p = text.c_str();
  char* end = nullptr;
  long n = strtol(p, &end, 10);
  if (end == p) return 0;
  for (; *end; ++end)
    if (!isspace((unsigned char)*end)) return 0;
  return n;
}

// The integer value of /Count, written in place or as an integer object of its own; 0 when it is absent or
// no integer.
long CountOf(const RawPdf& raw, const std::vector<uint8_t>& body) {
  size_t s, e;
  if (!post::FindKey(body, "/Count", s, e)) return 0;
  std::vector<int> refs;
  post::Refs(body, s, e, refs);
  if (refs.empty()) return IntegerOf(std::string(body.begin() + s, body.begin() + e));
  int n = refs[0];
  if (refs.size() != 1 || n <= 0 || (size_t)n >= raw.objs.size() || !raw.objs[n].present || raw.objs[n].hasStream)
    return 0;
  const std::vector<uint8_t>& value = raw.objs[n].body;
  return IntegerOf(std::string(value.begin(), value.end()));
}

// Sets or, with an empty value, removes a key of an object's dictionary.
void Set(RawPdf& raw, int obj, const char* key, const std::string& value) {
  post::SetKey(raw.objs[obj].body, key, value);
}

std::string RefOrNone(const RawPdf& raw, int obj) { return obj > 0 ? raw.Ref(obj) : std::string(); }

// Number of items in the subtree of node i (itself included): the nodes after it with a greater level.
size_t SubtreeSize(const std::vector<OutlineNode>& nodes, size_t i) {
  size_t end = i + 1;
  while (end < nodes.size() && nodes[end].level > nodes[i].level) ++end;
  return end - i;
}

// Works out /Count again for the parent `from` (node index, -1 the root) and upwards while the
// item is open: an item's count is, with its sign kept, the sum over its children of one plus
// each open child's count. An item without a count stays without one (closed), and the root's
// count is always written.
void FixCounts(RawPdf& raw, int root, const std::vector<OutlineNode>& nodes, int from) {
  std::vector<long> share(nodes.size() + 1, 0);  // per parent node index + 1 (0: the root)
  for (const OutlineNode& n : nodes) share[n.parent + 1] += 1 + std::max(0L, CountOf(raw, raw.objs[n.obj].body));
  for (int a = from;; a = nodes[a].parent) {
    long sum = share[a + 1];
    if (a < 0) {
      Set(raw, root, "/Count", sum > 0 ? std::to_string(sum) : std::string());
      return;
    }
    long old = CountOf(raw, raw.objs[nodes[a].obj].body);
    if (old == 0) return;
    long now = old > 0 ? sum : -sum;
    Set(raw, nodes[a].obj, "/Count", now != 0 ? std::to_string(now) : std::string());
    if (old < 0) return;
    share[nodes[a].parent + 1] += std::max(0L, now) - old;
  }
}

}  // namespace

bool OutlineNodes(const RawPdf& raw, int& root, std::vector<OutlineNode>& nodes) {
  nodes.clear();
  root = 0;
  if (raw.root <= 0 || (size_t)raw.root >= raw.objs.size()) return false;
  root = LinkOf(raw, raw.objs[raw.root].body, "/Outlines");
  if (root < 0) return false;
  if (root == 0) return true;
  struct Frame {
    int obj, level, parent, prev;
  };
  std::vector<char> seen(raw.objs.size(), 0);
  seen[root] = 1;
  std::vector<Frame> stack;
  int first = LinkOf(raw, raw.objs[root].body, "/First");
  if (first < 0) return false;
  if (first > 0) stack.push_back({first, 0, -1, -1});
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    if (seen[f.obj]) return false;
    seen[f.obj] = 1;
    int index = (int)nodes.size();
    nodes.push_back({f.obj, f.level, f.parent, f.prev});
    const std::vector<uint8_t>& body = raw.objs[f.obj].body;
    int next = LinkOf(raw, body, "/Next"), child = LinkOf(raw, body, "/First");
    if (next < 0 || child < 0) return false;
    // The child goes on top, so that the sub-items come before the next sibling.
    if (next > 0) stack.push_back({next, f.level, f.parent, index});
    if (child > 0) stack.push_back({child, f.level + 1, index, -1});
  }
  return true;
}

bool EditOutline(RawPdf& raw, const std::vector<int>& rowLevels, size_t maxRows, int maxDepth,
                 const OutlineEdit& edit) {
  int root;
  std::vector<OutlineNode> nodes;
  if (!OutlineNodes(raw, root, nodes)) return false;

  // The rows shown must be these items, so that a row names its item.
  std::vector<int> shown;
  for (size_t i = 0; i < nodes.size() && shown.size() < maxRows; ++i)
    if (nodes[i].level <= maxDepth) shown.push_back((int)i);
  if (shown.size() != rowLevels.size()) return false;
  for (size_t k = 0; k < shown.size(); ++k)
    if (nodes[shown[k]].level != rowLevels[k]) return false;
  bool selected = edit.row >= 0 && edit.row < (int)shown.size();
  if (!selected && (edit.kind != OutlineEdit::Add || edit.row != -1)) return false;
  int sel = selected ? shown[edit.row] : -1;

  size_t expect = nodes.size();
  int counted = -1;  // the node whose children changed, for FixCounts; -1 the root
  switch (edit.kind) {
    case OutlineEdit::Rename:
      Set(raw, nodes[sel].obj, "/Title", post::TextString(edit.title));
      break;

    case OutlineEdit::Add: {
      std::vector<int> pages = raw.Pages();
      // A page that has no page object in the file gives no target.
      if (edit.page < 0 || (size_t)edit.page >= pages.size() || pages[edit.page] == 0) return false;
      if (root == 0) {
        root = raw.Add("<< /Type /Outlines >>");
        Set(raw, raw.root, "/Outlines", raw.Ref(root));
      }
      // After the selected item, else after the last top-level item.
      int after = sel;
      if (after < 0)
        for (int i = (int)nodes.size() - 1; i >= 0 && after < 0; --i)
          if (nodes[i].parent == -1) after = i;
      int parent = after >= 0 ? nodes[after].parent : -1;
      int parentObj = parent >= 0 ? nodes[parent].obj : root;
      int prevObj = after >= 0 ? nodes[after].obj : 0;
      int nextObj = prevObj ? LinkOf(raw, raw.objs[prevObj].body, "/Next") : 0;
      std::string body = "<< /Title " + post::TextString(edit.title) + " /Parent " + raw.Ref(parentObj);
      if (prevObj) body += " /Prev " + raw.Ref(prevObj);
      if (nextObj) body += " /Next " + raw.Ref(nextObj);
      body += " /Dest [" + raw.Ref(pages[edit.page]) + " /Fit] >>";
      int item = raw.Add(body);
      if (prevObj) Set(raw, prevObj, "/Next", raw.Ref(item));
      else Set(raw, parentObj, "/First", raw.Ref(item));
      if (nextObj) Set(raw, nextObj, "/Prev", raw.Ref(item));
      else Set(raw, parentObj, "/Last", raw.Ref(item));
      expect += 1;
      counted = parent;
      break;
    }

    case OutlineEdit::Delete: {
      const OutlineNode& n = nodes[sel];
      int parentObj = n.parent >= 0 ? nodes[n.parent].obj : root;
      int prevObj = n.prev >= 0 ? nodes[n.prev].obj : 0;
      int nextObj = LinkOf(raw, raw.objs[n.obj].body, "/Next");
      if (prevObj) Set(raw, prevObj, "/Next", RefOrNone(raw, nextObj));
      else Set(raw, parentObj, "/First", RefOrNone(raw, nextObj));
      if (nextObj) Set(raw, nextObj, "/Prev", RefOrNone(raw, prevObj));
      else Set(raw, parentObj, "/Last", RefOrNone(raw, prevObj));
      expect -= SubtreeSize(nodes, sel);
      counted = n.parent;
      break;
    }
  }

  // The edited outline must hold every other item, in its place.
  std::vector<OutlineNode> after;
  int newRoot;
  if (!OutlineNodes(raw, newRoot, after) || newRoot != root || after.size() != expect) return false;
  if (edit.kind == OutlineEdit::Rename) return true;
  if (after.empty()) {
    Set(raw, raw.root, "/Outlines", "");
    return true;
  }
  // The parent's node index in the new list: the same as before for Add (the new item comes after
  // it); for Delete a parent comes before the deleted item, so its index is unchanged too.
  FixCounts(raw, root, after, counted);
  return true;
}
