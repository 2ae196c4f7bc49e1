// The structure tree of a raw document (a tagged file's tags): its elements and the objects they refer to,
// its parent tree and ID tree, read and edited through the values of the document's objects. Works on a
// parsed document and on a whole file as saved, encrypted or not (no string is read).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "core/post.h"

// The key (without its slash) that marks an annotation the program took off its page, until a save takes
// what refers to it out of the structure tree (UnlinkRemovedAnnots).
inline constexpr char kRemovedAnnotKey[] = "VarnelRemoved";

// Objects of a document by number: `read` gives object n's value (a stream's dictionary), empty for one the
// document lacks; `edited` holds new values, which Value gives in their place.
struct ObjectValues {
  std::function<std::vector<uint8_t>(int)> read;
  std::map<int, std::vector<uint8_t>> edited;
  std::vector<uint8_t> Value(int n) const;
};
// The objects of a parsed document, and its objects written back with their edits.
ObjectValues ValuesOf(const post::RawPdf& raw);
void ApplyEdits(post::RawPdf& raw, const ObjectValues& objs);

// The value of the catalogue's /StructTreeRoot resolved, empty for none.
std::vector<uint8_t> StructTreeRootOf(const ObjectValues& objs, int catalog);

// The pairs of a number tree (`pairsKey` "/Nums", as the parent tree) or name tree ("/Names", as the ID tree)
// whose root is `tree` (a reference or a dictionary in place): `keep`(key, value) is asked for each, in tree
// order, and those it refuses leave their node; nodes held in objects of their own are edited in `objs`.
// Returns the root value, edited when it was in place. Nodes are followed through /Kids down to 64 levels,
// each once.
using KeepPair = std::function<bool(const std::string& key, const std::string& value)>;
std::string FilterTreePairs(ObjectValues& objs, const std::string& tree, const char* pairsKey, const KeepPair& keep);

// The annotation objects the /Annots of the pages under the catalogue's page tree list.
std::set<int> AnnotsOnPages(const ObjectValues& objs, int catalog);

// Takes the annotations `gone` (object numbers) out of the structure tree under the catalogue: each object
// reference (/OBJR) to one leaves the /K of its element; an element left with no kids leaves its parent's /K
// and the ID tree; the parent tree loses the entries of the annotations' /StructParent and those naming an
// element that left. Everything else stays as it was. True when something was taken out.
bool DropAnnotsFromStructTree(ObjectValues& objs, int catalog, const std::set<int>& gone);

// Takes out of the structure tree under the catalogue what lies on pages that are gone, as a deleted page is
// left: a page named by /Pg (of the kid, or of the element above it) that is no dictionary. Marked content and
// object references on such a page leave their elements (an object reference without a page is on the page its
// annotation's /P names), and the rest goes as DropAnnotsFromStructTree takes it: elements left with no kids,
// their ID tree entries, and the parent tree entries of the annotations referred to and of elements that left
// (an array of such elements too). True when something was taken out.
bool DropGonePagesFromStructTree(ObjectValues& objs, int catalog);

// In a whole file with one cross-reference table (as PDFium saves one, encrypted or not): every annotation
// marked removed (kRemovedAnnotKey) that no page lists any more leaves the structure tree
// (DropAnnotsFromStructTree) and loses the mark, so that nothing refers to it and the next pruning of
// unreached objects takes it. Objects keep their numbers and bytes otherwise. False, with the file as it was,
// when it holds such marks and its table cannot be read or written again.
bool UnlinkRemovedAnnots(std::vector<uint8_t>& file);
