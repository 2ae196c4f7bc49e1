// What the pages of a raw document draw, for redaction: which objects a set of pages shows or lists,
// which the document needs apart from its pages, and so which must leave the file when some pages
// become pictures. Shared by the rewrite (redact_raw.cpp) and the check of its result
// (redact_check.cpp). Reduce file size asks it what is drawn apart from a page's own objects.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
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
// Adds the names that the operators of a decoded content stream take from the resources. An inline
// image names its colour space through `colourSpaces` (see post::ColourSpaceLookup; none when empty);
// one whose end cannot be told for sure leaves the rest unread, `all` set.
void ScanContent(const std::vector<uint8_t>& data, ContentNames& names,
                 const std::function<std::string(const std::string&)>& colourSpaces = nullptr,
                 const post::RawPdf* raw = nullptr);

// Annotation objects by number, each with the pages whose /Annots list it.
using AnnotPages = std::map<int, std::vector<int>>;
AnnotPages ListedAnnots(const post::RawPdf& raw, const std::vector<int>& pages);

struct RedactionSets {
  ObjMarks keptDraws;     // drawn or listed by the pages that stay
  ObjMarks gone;          // must leave the file with every reference to it
  AnnotPages keptAnnots;  // annotation objects listed on the pages that stay
  // Some content of a page that stays could not be read, and what the redacted pages drew may be
  // among what it draws: which objects must go cannot be told.
  bool unsure = false;
};
// `pages`: the document's page list (Pages()); `redacted` and `kept` split its entries. An object
// goes when the redacted pages draw or list it (names read broadly: also from the page's resources
// wherever PDFium would not look), or it belongs to the structure tree, and neither a page that stays
// (names read as PDFium reads them) nor the document apart from its pages (catalogue, outline, names,
// form defaults) needs it. Pages and page tree nodes never go. Content that cannot be read counts as
// using every name of its resources; where that decides whether an object the redacted pages drew
// stays, `unsure` is set.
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
// True for a widget annotation dictionary.
bool IsWidgetDict(const std::string& dict);
// True when PDFium draws the annotation on `page` (its object number) on screen or in print: not
// hidden, printed or not NoView, and its /Rect covers some of the page's visible box. Without a
// page, /P stands for it; without either, only the flags and the size of /Rect count.
bool IsShown(const post::RawPdf& raw, const std::string& annot, int page);
// True when a page of `listed` shows annotation object `annot`.
bool ShownOnAny(const post::RawPdf& raw, int annot, const AnnotPages& listed);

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
