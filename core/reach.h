// What the pages of a raw document draw: which objects a set of pages shows or lists, which the
// document needs apart from its pages, and so which must leave the file when some pages become
// pictures. Redaction rewrites a file with it and checks the result; Reduce file size asks it what is
// drawn apart from a page's own objects.
#pragma once
#include <cstdint>
#include <map>
#include <vector>
#include "core/post.h"
#include "core/reach_annots.h"
#include "core/reach_syntax.h"

struct RedactionSets {
  ObjMarks keptDraws;     // drawn or listed by the pages that stay
  ObjMarks gone;          // must leave the file with every reference to it
  AnnotPages keptAnnots;  // annotation objects listed on the pages that stay
  // Some content of a page that stays could not be read, and what the redacted pages drew may be
  // among what it draws, or the forms of some page nest in too many ways to follow (`tooNested`): which
  // objects must go cannot be told.
  bool unsure = false;
  bool tooNested = false;
};
// `pages`: the document's page list (Pages()); `redacted` and `kept` split its entries. An object
// goes when the redacted pages draw or list it, or it belongs to the structure tree, and neither a
// page that stays nor the document apart from its pages (catalogue, outline, names, form defaults)
// needs it. Pages and page tree nodes never go. Both sides read names broadly: as PDFium does, and
// as other readers do where PDFium would not look (a name the resources lack taken name by name from
// those of the forms the content is drawn within, or the page's). Content that cannot be read
// counts as using every name of its resources; where that decides whether an object the redacted
// pages drew stays, or where the forms nest in too many ways to follow, `unsure` is set.
RedactionSets SetsFor(const post::RawPdf& raw, const std::vector<int>& pages, const std::vector<int>& redacted,
                      const std::vector<int>& kept);

// Device colour families, as bits, whose default colour space (/DefaultGray, /DefaultRGB, /DefaultCMYK)
// some resources name.
enum DefaultSpace { kDefaultGray = 1, kDefaultRGB = 2, kDefaultCMYK = 4 };
// Image objects by number, each with the DefaultSpace bits that may apply where it is drawn.
using ImageDefaults = std::map<int, int>;

// What the pages `which` (entries of `pages`, the document's page list) draw or list, names read
// broadly as SetsFor reads them; empty when the forms nest in too many ways to follow.
ObjMarks DrawnByPages(const post::RawPdf& raw, const std::vector<int>& pages, const std::vector<int>& which);

// What the tiling patterns, Type 3 glyphs, soft masks of graphics states and annotation appearances
// of the pages draw (through forms within them too), each read in the resources it falls back on;
// the patterns, fonts, graphics states and annotations themselves are marked as well. `defaults`,
// when given, receives the images the pages' content draws (through forms within it too) under
// resources that name default colour spaces: those of every resource dictionary from the page's down
// to the one the image is drawn with, as one reader or another looks them up.
ObjMarks DrawnByPatternsGlyphsMasksAndAppearances(const post::RawPdf& raw, const std::vector<int>& pages,
                                                  ImageDefaults* defaults = nullptr);

// Takes every reference to a gone object out of an object's body (see SetsFor): a dictionary loses
// the entry, an array keeps null in its place. False when some reference could not be taken out.
bool DropReferences(std::vector<uint8_t>& body, const ObjMarks& gone);
