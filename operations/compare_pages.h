// Telling page pairs that draw the same without drawing them: a digest of everything a page draws.
#pragma once
#include <fpdfview.h>
#include <functional>
#include <string>
#include <vector>

// One digest per page of the document, over everything that draws it: the page's boxes, rotation and
// content streams, every resource, annotation and appearance they reach (followed by content, whatever
// the object numbers), and the document's form and optional-content settings. Two pages with equal,
// non-empty digests draw the same. An entry is empty where the page cannot be read that way; the list is
// empty when the document cannot be (then every pair is drawn). `between` runs between the stages of the
// work (saving, reading, every 32 pages hashed), for a caller that lets messages through meanwhile.
std::vector<std::string> PageDigests(FPDF_DOCUMENT doc, const std::function<void()>& between = {});
