// Re-encoding a document's large images. PDFium names no image's object, so each image that may be
// re-encoded gets a tag of random bytes and its object number after its stream data in a copy of the
// document; the copy's pages tell, through each drawn image's raw data, which object it is and how large
// it is drawn. The pixels are then decoded from the untagged document, at each object's first use.
// PDFium shows no page object for what tiling patterns, Type 3 glyphs, soft masks and annotation
// appearances draw, so an image these draw is left as it is, as is an image that is another image's mask.
// PDFium decodes an image without the default colour spaces of the resources it is drawn with, so an
// image whose colours such a space changes, or would change once it is DeviceRGB, is left as well.
#define _CRT_RAND_S
#include "operations/compress_images.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <windows.h>
#include <fpdf_edit.h>
#include "core/post.h"
#include "core/reach.h"
#include "operations/jpeg_export.h"

namespace {
constexpr uint64_t kMinStream = 16000;
constexpr uint64_t kNarrowDecodeCap = 16000000;
constexpr size_t kNonce = 16;
constexpr size_t kTag = kNonce + 4;  // the nonce, then the object number in four bytes, low byte first
constexpr int kMaxRefChain = 8;
constexpr double kUnknownSize = 1e9;  // inches: large enough that no image is scaled down for it

std::string Trim(const std::string& v) {
  size_t a = v.find_first_not_of(" \t\r\n\f"), b = v.find_last_not_of(" \t\r\n\f");
  return a == std::string::npos ? std::string() : v.substr(a, b - a + 1);
}

// The object number when the text is exactly one reference "n g R", else 0.
int RefOnly(const std::string& text) {
  std::vector<uint8_t> d(text.begin(), text.end());
  size_t pos = 0;
  post::Tok t[4];
  for (post::Tok& k : t) k = post::Next(d, pos, d.size());
  auto number = [&](const post::Tok& k) {
    return k.kind == 1 && k.end - k.start < 10 &&
           std::all_of(d.begin() + k.start, d.begin() + k.end, [](uint8_t c) { return c >= '0' && c <= '9'; });
  };
  if (!number(t[0]) || !number(t[1]) || !post::Is(d, t[2], "R") || t[3].kind) return 0;
  return std::atoi(text.c_str());
}

// Follows a value `v` that is one reference, and references to references, to the object they end at:
// returns its number (0 when `v` is no reference) and puts its body in `v` (a stream's dictionary).
int Follow(const post::RawPdf& raw, std::string& v) {
  int last = 0;
  for (int hop = 0; hop < kMaxRefChain; ++hop) {
    int n = RefOnly(v);
    if (n <= 0 || n >= (int)raw.objs.size() || !raw.objs[n].present) break;
    last = n;
    const post::Obj& o = raw.objs[n];
    v = Trim(std::string(o.body.begin(), o.body.end()));
    if (o.hasStream) break;  // a stream: its dictionary stands for it
  }
  return last;
}

// A key's value in an object's dictionary, trimmed, with references followed to the objects they name.
std::string Value(const post::RawPdf& raw, const std::vector<uint8_t>& dict, const char* key, bool& present) {
  size_t start = 0, end = 0;
  present = post::FindKey(dict, key, start, end);
  if (!present) return {};
  std::string v = Trim(std::string(dict.begin() + start, dict.begin() + end));
  Follow(raw, v);
  return v;
}

// The objects some stream names as its /SMask or /Mask. A mask must keep its own colour space and stay
// readable as a mask, so it is never re-encoded, even where it is also drawn as an image of its own.
std::set<int> MaskObjects(const post::RawPdf& raw) {
  std::set<int> out;
  for (const post::Obj& o : raw.objs) {
    if (!o.present || !o.hasStream) continue;
    for (const char* key : {"/SMask", "/Mask"}) {
      size_t start = 0, end = 0;
      if (!post::FindKey(o.body, key, start, end)) continue;
      std::string v = Trim(std::string(o.body.begin() + start, o.body.begin() + end));
      if (int n = Follow(raw, v)) out.insert(n);
    }
  }
  return out;
}

// An image stream large enough to be worth re-encoding and one that re-encoding would not spoil:
// not a stencil mask, a 1-bit image, a colour-key masked image (a /Mask array, in place or as an object
// of its own), an image whose soft mask has /Matte (its colours are premultiplied, and the mask must
// keep the image's size) or a JPEG 2000 image carrying its own alpha.
bool MayReencode(const post::RawPdf& raw, const post::Obj& o) {
  if (!o.present || !o.hasStream || o.stream.size() < kMinStream) return false;
  bool has = false;
  if (Value(raw, o.body, "/Subtype", has) != "/Image") return false;
  if (Value(raw, o.body, "/ImageMask", has) == "true") return false;
  if (Value(raw, o.body, "/BitsPerComponent", has) == "1") return false;
  std::string mask = Value(raw, o.body, "/Mask", has);
  if (has && !mask.empty() && mask[0] == '[') return false;
  std::string softMask = Value(raw, o.body, "/SMask", has);
  if (has && softMask.rfind("<<", 0) == 0) {
    std::string matte = Value(raw, std::vector<uint8_t>(softMask.begin(), softMask.end()), "/Matte", has);
    if (has && matte != "null") return false;
  }
  if (Value(raw, o.body, "/Filter", has).find("/JPXDecode") != std::string::npos) {
    std::string alpha = Value(raw, o.body, "/SMaskInData", has);
    if (has && alpha != "0") return false;
  }
  return true;
}

// The device colour families (DefaultSpace bits) a colour space value names, itself or as the base of
// a palette or the alternate of a separation, also through references to objects that are no streams
// (ICC profiles, palette tables and tint functions are not read). A name with # escapes counts as any.
int DeviceFamilies(const post::RawPdf& raw, const std::vector<uint8_t>& space, int depth) {
  int bits = 0;
  size_t pos = 0;
  for (post::Tok t = post::Next(space, pos, space.size()); t.kind; t = post::Next(space, pos, space.size())) {
    if (t.kind != 2) continue;
    std::string name(space.begin() + t.start, space.begin() + t.end);
    if (name.find('#') != std::string::npos) return kDefaultGray | kDefaultRGB | kDefaultCMYK;
    if (name == "/DeviceGray" || name == "/G") bits |= kDefaultGray;
    else if (name == "/DeviceRGB" || name == "/RGB") bits |= kDefaultRGB;
    else if (name == "/DeviceCMYK" || name == "/CMYK") bits |= kDefaultCMYK;
  }
  std::vector<int> refs;
  post::Refs(space, 0, space.size(), refs);
  for (int n : refs)
    if (depth < kMaxRefChain && ValidObj(raw, n) && !raw.objs[n].hasStream)
      bits |= DeviceFamilies(raw, raw.objs[n].body, depth + 1);
  return bits;
}

// Whether an image keeps its colours re-encoded as DeviceRGB where the default colour spaces
// `defaults` (DefaultSpace bits) may apply. A DeviceRGB image goes on through the default RGB space as
// before; any other must neither come under the default RGB space nor leave a default space it was
// drawn through (which decoding does not apply). An image without a colour space of its own (JPEG
// 2000) may be read as a device space.
bool KeepsColours(const post::RawPdf& raw, const post::Obj& o, int defaults) {
  if (!defaults) return true;
  bool has = false;
  std::string space = Value(raw, o.body, "/ColorSpace", has);
  if (space == "/DeviceRGB" || space == "/RGB") return true;
  if (!has || (defaults & kDefaultRGB)) return false;
  return !(DeviceFamilies(raw, std::vector<uint8_t>(space.begin(), space.end()), 0) & defaults);
}

std::vector<uint8_t> NewNonce() {
  std::vector<uint8_t> nonce(kNonce);
  for (size_t i = 0; i < kNonce; i += 4) {
    unsigned v = 0;
    if (rand_s(&v)) v = (unsigned)GetTickCount() * 2654435761u + (unsigned)i;
    std::memcpy(nonce.data() + i, &v, 4);
  }
  return nonce;
}

// The object an image object's raw data was tagged with, or 0 (an inline image, or one not tagged).
int TaggedObject(const ImgJob& job, FPDF_PAGEOBJECT obj, std::vector<uint8_t>& data) {
  unsigned long len = FPDFImageObj_GetImageDataRaw(obj, nullptr, 0);
  if (len < kMinStream + kTag) return 0;
  data.resize(len);
  if (FPDFImageObj_GetImageDataRaw(obj, data.data(), len) != len) return 0;
  const uint8_t* tag = data.data() + len - kTag;
  if (std::memcmp(tag, job.tag.data(), kNonce) != 0) return 0;
  int num = (int)((uint32_t)tag[kNonce] | (uint32_t)tag[kNonce + 1] << 8 | (uint32_t)tag[kNonce + 2] << 16 |
                  (uint32_t)tag[kNonce + 3] << 24);
  auto it = job.needs.find(num);
  // The tag was taken off again once the copy was written.
  if (it == job.needs.end() || job.raw->objs[num].stream.size() + kTag != len) return 0;
  return num;
}

int BytesPerPixel(int format) {
  switch (format) {
    case FPDFBitmap_Gray: return 1;
    case FPDFBitmap_BGR: return 3;
    case FPDFBitmap_BGRx:
    case FPDFBitmap_BGRA: return 4;
    default: return 0;
  }
}

// Re-encodes object `num` from its first use, image object `obj` of the untagged document.
void Reencode(ImgJob& job, int num, const ImgNeed& need, FPDF_PAGEOBJECT obj) {
  post::Obj& target = job.raw->objs[num];
  unsigned long len = FPDFImageObj_GetImageDataRaw(obj, nullptr, 0);
  if (len != target.stream.size()) return;
  std::vector<uint8_t> data(len);
  if (FPDFImageObj_GetImageDataRaw(obj, data.data(), len) != len || data != target.stream) return;
  std::vector<uint8_t>().swap(data);
  unsigned pw = 0, ph = 0;
  if (FPDFImageObj_GetImagePixelSize(obj, &pw, &ph) && !DecodeFits(pw, ph, sizeof(void*) == 4)) return;
  FPDF_BITMAP bmp = FPDFImageObj_GetBitmap(obj);
  if (!bmp) return;
  int w = FPDFBitmap_GetWidth(bmp), h = FPDFBitmap_GetHeight(bmp), stride = FPDFBitmap_GetStride(bmp);
  int bpp = BytesPerPixel(FPDFBitmap_GetFormat(bmp));
  if (bpp && w > 0 && h > 0) {
    int tw = 1, th = 1;
    TargetSize(w, h, need.shownW, need.shownH, job.dpi, tw, th);
    std::vector<uint8_t> jpeg = JpegFromBits((const uint8_t*)FPDFBitmap_GetBuffer(bmp), w, h, stride, bpp, tw, th,
                                             job.quality);
    if (!jpeg.empty() && (uint64_t)jpeg.size() < (uint64_t)len * 85 / 100) {
      target.stream = std::move(jpeg);
      post::SetKey(target.body, "/Filter", "/DCTDecode");
      post::SetKey(target.body, "/DecodeParms", "");
      post::SetKey(target.body, "/Decode", "");
      post::SetKey(target.body, "/ColorSpace", "/DeviceRGB");
      post::SetKey(target.body, "/BitsPerComponent", "8");
      post::SetKey(target.body, "/Width", std::to_string(tw));
      post::SetKey(target.body, "/Height", std::to_string(th));
      ++job.count;
    }
  }
  FPDFBitmap_Destroy(bmp);
}

// Finds, in the tagged copy, where each image is drawn and how large; `units` holds each page's unit.
void GatherUses(ImgJob& job, const std::vector<double>& units) {
  std::vector<uint8_t> tagged;
  for (auto& [num, need] : job.needs) {
    std::vector<uint8_t>& s = job.raw->objs[num].stream;
    s.insert(s.end(), job.tag.begin(), job.tag.end());
    for (int k = 0; k < 4; ++k) s.push_back((uint8_t)((uint32_t)num >> (8 * k)));
  }
  bool written = job.raw->Write(tagged, nullptr);
  for (auto& [num, need] : job.needs) job.raw->objs[num].stream.resize(job.raw->objs[num].stream.size() - kTag);
  if (!written) return;
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(tagged.data(), tagged.size(), nullptr);
  if (!doc) return;
  std::vector<int> path;
  int pages = FPDF_GetPageCount(doc);
  for (int p = 0; p < pages; ++p) {
    FPDF_PAGE page = FPDF_LoadPage(doc, p);
    if (!page) continue;
    path.clear();
    const FS_MATRIX identity{1, 0, 0, 1, 0, 0};
    CompressObjects(job, p, page, nullptr, &identity, path, p < (int)units.size() ? units[p] : 1.0);
    FPDF_ClosePage(page);
  }
  FPDF_CloseDocument(doc);
}

// Decodes each drawn image at its first use in the untagged document and re-encodes it.
void ReencodeAll(ImgJob& job, const std::vector<uint8_t>& saved) {
  std::multimap<int, int> byPage;  // first-use page -> object number
  for (auto& [num, need] : job.needs)
    if (need.page >= 0) byPage.emplace(need.page, num);
  if (byPage.empty()) return;
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(saved.data(), saved.size(), nullptr);
  if (!doc) return;
  for (auto it = byPage.begin(); it != byPage.end();) {
    auto end = byPage.upper_bound(it->first);
    if (FPDF_PAGE page = FPDF_LoadPage(doc, it->first)) {
      for (; it != end; ++it) {
        const ImgNeed& need = job.needs[it->second];
        FPDF_PAGEOBJECT obj = FPDFPage_GetObject(page, need.path[0]);
        for (size_t k = 1; obj && k < need.path.size(); ++k)
          obj = FPDFPageObj_GetType(obj) == FPDF_PAGEOBJ_FORM ? FPDFFormObj_GetObject(obj, need.path[k]) : nullptr;
        if (obj && FPDFPageObj_GetType(obj) == FPDF_PAGEOBJ_IMAGE) Reencode(job, it->second, need, obj);
      }
      FPDF_ClosePage(page);
    }
    it = end;
  }
  FPDF_CloseDocument(doc);
}
}  // namespace

void ShownInches(const FS_MATRIX& m, double unit, double& shownW, double& shownH) {
  shownW = std::max(std::hypot(m.a, m.b) * unit / 72.0, 0.2);
  shownH = std::max(std::hypot(m.c, m.d) * unit / 72.0, 0.2);
}

double PageUnit(const post::RawPdf& raw, int page) {
  if (page <= 0 || page >= (int)raw.objs.size()) return 1;
  std::string v = Trim(InheritedValue(raw, page, "/UserUnit"));
  Follow(raw, v);
  char* end = nullptr;
  double unit = std::strtod(v.c_str(), &end);
  return !v.empty() && end == v.c_str() + v.size() && std::isfinite(unit) && unit > 1 ? unit : 1;
}

FS_MATRIX Concat(const FS_MATRIX& m, const FS_MATRIX& then) {
  return {m.a * then.a + m.b * then.c,          m.a * then.b + m.b * then.d,
          m.c * then.a + m.d * then.c,          m.c * then.b + m.d * then.d,
          m.e * then.a + m.f * then.c + then.e, m.e * then.b + m.f * then.d + then.f};
}

void TargetSize(int w, int h, double shownW, double shownH, int dpi, int& outW, int& outH) {
  double s = std::min(1.0, std::max(shownW * dpi / w, shownH * dpi / h));
  outW = std::max(1, (int)std::floor(s * w + 0.5));
  outH = std::max(1, (int)std::floor(s * h + 0.5));
}

bool DecodeFits(uint64_t w, uint64_t h, bool narrow) { return !narrow || w * h <= kNarrowDecodeCap; }

void CompressObjects(ImgJob& job, int pageIndex, FPDF_PAGE page, FPDF_PAGEOBJECT form, const FS_MATRIX* toPage,
                     std::vector<int>& path, double unit) {
  std::vector<uint8_t> data;
  int n = form ? FPDFFormObj_CountObjects(form) : FPDFPage_CountObjects(page);
  for (int i = 0; i < n; ++i) {
    FPDF_PAGEOBJECT obj = form ? FPDFFormObj_GetObject(form, i) : FPDFPage_GetObject(page, i);
    if (!obj) continue;
    int type = FPDFPageObj_GetType(obj);
    path.push_back(i);
    FS_MATRIX m{};
    bool placed = toPage && FPDFPageObj_GetMatrix(obj, &m);
    if (placed) m = Concat(m, *toPage);
    if (type == FPDF_PAGEOBJ_FORM) {
      CompressObjects(job, pageIndex, page, obj, placed ? &m : nullptr, path, unit);
    } else if (type == FPDF_PAGEOBJ_IMAGE) {
      if (int num = TaggedObject(job, obj, data)) {
        // An image whose placement is not known keeps all its pixels.
        double w = kUnknownSize, h = kUnknownSize;
        if (placed) ShownInches(m, unit, w, h);
        ImgNeed& need = job.needs[num];
        need.shownW = std::max(need.shownW, w);
        need.shownH = std::max(need.shownH, h);
        if (need.page < 0) {
          need.page = pageIndex;
          need.path = path;
        }
      }
    }
    path.pop_back();
  }
}

int CompressImages(post::RawPdf& raw, const std::vector<uint8_t>& saved, int dpi, int quality) {
  ImgJob job;
  job.raw = &raw;
  job.dpi = dpi;
  job.quality = quality;
  std::vector<int> pages = raw.Pages();
  if (pages.empty()) return 0;  // without the pages, what is drawn apart from their objects is unknown
  ImageDefaults defaults;
  ObjMarks inner = DrawnByPatternsGlyphsMasksAndAppearances(raw, pages, &defaults);
  std::set<int> masks = MaskObjects(raw);
  for (int i = 1; i < (int)raw.objs.size(); ++i) {
    auto d = defaults.find(i);
    if (MayReencode(raw, raw.objs[i]) && !Marked(inner, i) && !masks.count(i) &&
        KeepsColours(raw, raw.objs[i], d == defaults.end() ? 0 : d->second))
      job.needs[i];
  }
  if (job.needs.empty()) return 0;
  job.tag = NewNonce();
  std::vector<double> units;
  for (int p : pages) units.push_back(PageUnit(raw, p));
  GatherUses(job, units);
  ReencodeAll(job, saved);
  return job.count;
}
