// What the pages of a raw document draw, for redaction: which objects a set of pages shows or lists,
// which the document needs apart from its pages, and so which must leave the file when some pages
// become pictures. Shared by the rewrite (redact_raw.cpp) and the check of its result
// (redact_check.cpp). Reduce file size asks it what is drawn apart from a page's own objects.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>
#include "core/post.h"

// Marks indexed by object number; numbers past the end are unmarked.
using ObjMarks = std::vector<char>;
inline bool Marked(const ObjMarks& m, int n) { return n > 0 && (size_t)n < m.size() && m[n]; }

// Resource names that content streams use, by resource category; `all` when some content could not
// be read, so that every name counts as used.
enum ResourceCategory { kXObject, kFont, kExtGState, kColorSpace, kPattern, kShading, kProperties, kCategories };
struct ContentNames {
  bool all = false;
  std::set<std::string> used[kCategories];
};
// Adds the names that the operators of a decoded content stream take from the resources.
void ScanContent(const std::vector<uint8_t>& data, ContentNames& names);

struct RedactionSets {
  ObjMarks keptDraws;        // drawn or listed by the pages that stay
  ObjMarks gone;             // must leave the file with every reference to it
  std::set<int> keptAnnots;  // annotation objects listed on the pages that stay
};
// `pages`: the document's page list (Pages()); `redacted` and `kept` split its entries. An object
// goes when the redacted pages draw or list it, or it belongs to the structure tree, and neither a
// page that stays nor the document apart from its pages (catalogue, outline, names, form defaults)
// needs it. Pages and page tree nodes never go.
RedactionSets SetsFor(const post::RawPdf& raw, const std::vector<int>& pages, const std::vector<int>& redacted,
                      const std::vector<int>& kept);

// What the tiling patterns, Type 3 glyphs, soft masks of graphics states and annotation appearances
// of the pages draw (through forms within them too), each read in the resources it falls back on;
// the patterns, fonts, graphics states and annotations themselves are marked as well.
ObjMarks DrawnByPatternsGlyphsMasksAndAppearances(const post::RawPdf& raw, const std::vector<int>& pages);

// The entries of the page's /Annots (an array in place or an object of its own): each element text.
std::vector<std::string> AnnotEntries(const post::RawPdf& raw, int page);
// The field object that holds the value a widget shows (/V on the widget or its nearest /Parent),
// 0 for none. `widget` is the widget's dictionary text, `self` its object number (0 when in place).
int ValueHolder(const post::RawPdf& raw, const std::string& widget, int self);
// The widgets that show the value of field `holder`: its own widget dictionary or the widgets below
// it through /Kids, short of fields that hold a value of their own.
std::vector<int> ValueWidgets(const post::RawPdf& raw, int holder);
// True for a widget annotation dictionary; `shown` tells whether its flags let it be seen.
bool IsWidgetDict(const std::string& dict);
bool IsShown(const std::string& annot);

// The value of `key` on the page or the nearest page tree node above it that has one (not null and
// not a reference to an object the file lacks); empty for none.
std::string InheritedValue(const post::RawPdf& raw, int page, const char* key);

// Takes every reference to a gone object out of an object's body (see SetsFor): a dictionary loses
// the entry, an array keeps null in its place. False when some reference could not be taken out.
bool DropReferences(std::vector<uint8_t>& body, const ObjMarks& gone);

// Small syntax helpers of the redaction code.
int WholeRef(const std::string& text);  // n when the text is one reference "n g R", else 0
bool ValidObj(const post::RawPdf& raw, int n);
std::string BodyText(const post::RawPdf& raw, int n);
bool ArrayElements(const std::string& text, std::vector<std::string>& out);  // false: no array
