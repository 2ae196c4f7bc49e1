// Reducing the file size: large images re-encoded as smaller JPEGs, the document written anew.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>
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

// The size a result has to beat: the file the user has. That is the bytes the document was loaded from
// when PDFium's re-save, which writes no object streams, is larger; a document built in memory
// (nothing loaded) has only the re-save.
uint64_t CompressBase(uint64_t resaved, uint64_t loaded);
// Takes out of the index every stream whose bytes another one shares under a dictionary that is not
// alike (another /Decode, /ColorSpace or /SMask, say): an image found by those bytes could be either,
// so it is left alone. References are compared by what they refer to; /Length is not compared.
void DropLookalikes(const post::RawPdf& raw, std::multimap<uint64_t, int>& bySize);
// The reload step of Reduce file size, ReloadDoc; tests replace it to make a reload fail.
extern bool (*g_compressReload)(std::vector<uint8_t>&& bytes);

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
