// Redaction: marked pages become one picture each, with the marked areas black and the
// original content, annotations and form widgets of those pages gone from the file.
#pragma once
#include <cstdint>
#include <vector>
#include "core/post.h"

// The prepared replacement of one page.
struct PageImg {
  int page = 0;
  double width = 0, height = 0;      // points
  int pixelWidth = 0, pixelHeight = 0;
  std::vector<uint8_t> jpeg;
};

// Picture size of a page of w x h points: 200 dpi, shrunk by 3/4 while above 16,000,000 pixels.
void RedactPixelSize(double w, double h, int& pixelWidth, int& pixelHeight);
// Blackens the pixels of a BGRx raster from (x0, y0) to (x1, y1) grown by one pixel on every
// side, clipped to the raster.
void BlackenBox(std::vector<uint8_t>& px, int width, int height, int x0, int y0, int x1, int y1);
// Why the rewrite of the raw document refused, where the reason has a message of its own.
enum class RedactRefusal { None, Unreadable, TooNested };
// The rewrite of the parsed document: each page of `imgs` (ascending) becomes its picture, and what
// only those pages drew or listed leaves the document with every reference to it, as does the
// structure tree; false when a page index names no /Type /Page dictionary of its own in PDFium's
// page order, or a reference could not be taken out, or when what only the redacted pages draw cannot
// be told (`why` then says why): a page that stays has content that cannot be read and shares what it
// may draw with the redacted pages, or the forms of a page nest in too many ways to follow.
bool RedactRawPages(post::RawPdf& raw, const std::vector<PageImg>& imgs, RedactRefusal* why = nullptr);
// True when the file `after`, read by the raw layer, holds each page of `imgs` as its picture alone,
// keeps nothing (and names nothing) that only those pages drew or listed in `before` nor the
// structure tree, keeps every annotation and drawn object of the other pages, and keeps a field
// value that a redacted page showed only where a page that stays shows it.
bool RedactionLeftNothing(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                          const std::vector<PageImg>& imgs);
// True when PDFium, reading both files, finds in `after` each page of `imgs` (ascending) as its
// picture alone (one image object of its pixel size, no text, no annotation, upright, the page
// size of the record) and every other page with the size and rotation it has in `before`, drawing the
// same objects down through its forms and the appearances of the annotations it shows, and rendering
// the same.
bool RedactionHeld(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                   const std::vector<PageImg>& imgs);
