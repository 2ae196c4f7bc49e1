// Reducing the file size: large images re-encoded as smaller JPEGs, the document written anew.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <fpdfview.h>

namespace post {
class RawPdf;
}

// One run's work: the raw document, its large streams by length, the objects already examined.
struct ImgJob {
  post::RawPdf* raw = nullptr;
  std::multimap<uint64_t, int>* bySize = nullptr;
  std::set<int>* done = nullptr;
  int dpi = 150;
  int quality = 75;
  int count = 0;
};

// Re-encodes the large images drawn on the page (or inside `form`, a form XObject of it) in the raw
// document; the page size is in inches.
void CompressObjects(ImgJob& job, FPDF_PAGE page, FPDF_PAGEOBJECT form, double pageW, double pageH);

// A byte count as "N KB" below one MiB, else "N.NN MB".
std::wstring SizeText(uint64_t bytes);
// True when the new size is more than 2 % below the old one.
bool SmallEnough(uint64_t oldSize, uint64_t newSize);
// The percentage by which the size went down, truncated.
int ReducedPercent(uint64_t oldSize, uint64_t newSize);
// The target pixel size of a w x h image shown shownW x shownH inches at `dpi`: never enlarged,
// at least dpi pixels per inch along both axes, each side at least 1.
void TargetSize(int w, int h, double shownW, double shownH, int dpi, int& outW, int& outH);
// Whether an image of w x h pixels may be decoded: the 32-bit build (`narrow`) leaves pictures of
// more than 16,000,000 pixels alone; the 64-bit build decodes any.
bool DecodeFits(uint64_t w, uint64_t h, bool narrow);
