// Telling page pairs that draw the same without drawing them: a digest of everything a page draws.
#pragma once
#include <fpdfview.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One digest per page of the document, over everything that draws it: the page's boxes, rotation and
// content streams, every resource, annotation and appearance they reach (followed by content, whatever
// the object numbers), and the document's form and optional-content settings. Two pages with equal,
// non-empty digests draw the same. An entry is empty where the page cannot be read that way; the list is
// empty when the document cannot be (then every pair is drawn). `file`, when given, holds the bytes the
// document was opened from with no change since: an unencrypted one that the raw reader reads is read as it
// is; otherwise PDFium saves the document first, which takes seconds on a long one. `between` runs between
// the stages of the work (every 32 pages hashed), for a caller that lets messages through meanwhile.
std::vector<std::string> PageDigests(FPDF_DOCUMENT doc, const std::vector<uint8_t>* file,
                                     const std::function<void()>& between = {});
