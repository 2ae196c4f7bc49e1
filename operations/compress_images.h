// Re-encoding the large images a document draws as smaller JPEGs, in the document's raw form.
#pragma once
#include <cstdint>
#include <map>
#include <vector>
#include <fpdfview.h>

namespace post {
class RawPdf;
}

// Where an image object is first drawn, and the largest size it is drawn at.
struct ImgNeed {
  double shownW = 0, shownH = 0;  // inches along the image's own axes, the largest of all its uses
  int page = -1;                  // the first use: page index, then object indices down through form XObjects
  std::vector<int> path;
};

// One run's work: the raw document and the image objects that may be re-encoded, by object number.
struct ImgJob {
  post::RawPdf* raw = nullptr;
  std::map<int, ImgNeed> needs;
  std::vector<uint8_t> tag;  // appended to each such image's stream while its uses are gathered
  int dpi = 150;
  int quality = 75;
  int count = 0;
};

// Re-encodes, in `raw` (parsed from `saved`), each large image the pages draw, once, at `dpi` for the
// largest size it is drawn at; returns how many were replaced.
int CompressImages(post::RawPdf& raw, const std::vector<uint8_t>& saved, int dpi, int quality);

// Records the uses of the job's images among the objects of a page of the tagged document (or inside
// `form`, a form XObject of it, found at `path`, whose space `toPage` maps onto the page; null when that
// is not known, and its images keep all their pixels). `unit`: the length of a page unit in points.
void CompressObjects(ImgJob& job, int pageIndex, FPDF_PAGE page, FPDF_PAGEOBJECT form, const FS_MATRIX* toPage,
                     std::vector<int>& path, double unit);

// The matrix that applies `m`, then `then`.
FS_MATRIX Concat(const FS_MATRIX& m, const FS_MATRIX& then);

// The size in inches an image is shown at by the matrix that maps the unit square onto the page, along
// the image's own width and height, each at least 0.2, where a page unit is `unit` points. The whole
// image counts, also where it reaches beyond the page: the part that shows keeps the resolution.
void ShownInches(const FS_MATRIX& m, double unit, double& shownW, double& shownH);
// The length in points of one unit of the page's space: its /UserUnit (or one inherited from the page
// tree) where that is a number above 1, else 1, as readers that ignore the entry draw it.
double PageUnit(const post::RawPdf& raw, int page);
// The target pixel size of a w x h image shown shownW x shownH inches at `dpi`: never enlarged,
// at least dpi pixels per inch along both axes, each side at least 1.
void TargetSize(int w, int h, double shownW, double shownH, int dpi, int& outW, int& outH);
// Whether an image of w x h pixels may be decoded: the 32-bit build (`narrow`) leaves pictures of
// more than 16,000,000 pixels alone; the 64-bit build decodes any.
bool DecodeFits(uint64_t w, uint64_t h, bool narrow);
