// The structure tree of a file as text, for tests that check what a change left of it.
#pragma once
#include <string>
#include <vector>
#include "core/post_internal.h"
#include "core/reach_syntax.h"
#include "tests/unit/post_fixtures.h"

// The first string of a value, decoded; empty for none.
inline std::string FirstString(const std::string& value) {
  std::vector<std::string> strings = posttest::StringsIn(std::vector<uint8_t>(value.begin(), value.end()));
  return strings.empty() ? std::string() : strings[0];
}

// An annotation as the tree outline names it: its /T, a pop-up's that of its /Parent in brackets, else its
// /Subtype.
inline std::string AnnotName(const post::RawPdf& raw, int n) {
  std::vector<uint8_t> annot = post::Bytes(BodyText(raw, n));
  std::string author = FirstString(post::GetKey(annot, "/T"));
  if (!author.empty()) return author;
  std::string parent = post::GetKey(annot, "/Parent");
  if (!parent.empty()) return "(" + AnnotName(raw, WholeRef(parent)) + ")";
  std::string subtype = post::GetKey(annot, "/Subtype");
  return subtype.empty() ? "?" : subtype.substr(1);
}

inline std::string KidOutline(const post::RawPdf& raw, const std::string& value, int depth = 0);

// The kids of an element (its /K value) as text, one after the other.
inline std::string KidsOutline(const post::RawPdf& raw, const std::string& value, int depth = 0) {
  std::string k = Resolved(raw, value), out;
  std::vector<std::string> kids;
  if (!ArrayElements(k, kids) && !k.empty()) kids = {k};
  for (const std::string& one : kids) out += (out.empty() ? "" : " ") + KidOutline(raw, one, depth);
  return out;
}

// A kid of the structure tree as text: an element its /S with its kids in brackets, a content item its number,
// an object reference the annotation it points at (AnnotName).
inline std::string KidOutline(const post::RawPdf& raw, const std::string& value, int depth) {
  int n = WholeRef(value);
  std::vector<uint8_t> kid = post::Bytes(n ? BodyText(raw, n) : value);
  if (kid.empty() || kid[0] != '<' || depth > 32) return std::string(kid.begin(), kid.end());
  std::string obj = post::GetKey(kid, "/Obj");
  if (!obj.empty()) return AnnotName(raw, WholeRef(obj));
  std::string type = post::GetKey(kid, "/S");
  return (type.empty() ? "?" : type.substr(1)) + "(" + KidsOutline(raw, post::GetKey(kid, "/K"), depth + 1) + ")";
}

// The pairs of a number or name tree in order, each "key:value" with the value's outline (an array's in brackets).
inline void TreePairsOutline(const post::RawPdf& raw, const std::string& node, const char* pairsKey, std::string& out) {
  std::vector<uint8_t> dict = post::Bytes(Resolved(raw, node));
  std::vector<std::string> kids, pairs;
  ArrayElements(Resolved(raw, post::GetKey(dict, "/Kids")), kids);
  for (const std::string& kid : kids) TreePairsOutline(raw, kid, pairsKey, out);
  ArrayElements(Resolved(raw, post::GetKey(dict, pairsKey)), pairs);
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    std::string key = pairs[i][0] == '(' || pairs[i][0] == '<' ? FirstString(pairs[i]) : pairs[i], value;
    std::vector<std::string> items;
    if (ArrayElements(Resolved(raw, pairs[i + 1]), items)) {
      for (const std::string& item : items) value += (value.empty() ? "" : " ") + KidOutline(raw, item);
      value = "[" + value + "]";
    } else {
      value = KidOutline(raw, pairs[i + 1]);
    }
    out += " " + key + ":" + value;
  }
}

// The structure tree of a file: the elements from the root down, " |" and the parent tree, " | ids" and the
// ID tree; "(untagged)" without a tree, "(unreadable)" when the file cannot be read.
inline std::string StructOutline(const std::vector<uint8_t>& file) {
  post::RawPdf raw;
  if (!raw.Load(file)) return "(unreadable)";
  std::vector<uint8_t> root = post::Bytes(Resolved(raw, post::GetKey(raw.objs[raw.root].body, "/StructTreeRoot")));
  if (root.empty()) return "(untagged)";
  std::string out = KidsOutline(raw, post::GetKey(root, "/K")) + " |";
  TreePairsOutline(raw, post::GetKey(root, "/ParentTree"), "/Nums", out);
  out += " | ids";
  TreePairsOutline(raw, post::GetKey(root, "/IDTree"), "/Names", out);
  return out;
}

