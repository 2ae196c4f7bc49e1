// The Reduce file size command.
#include "operations/compress.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>
#include <fpdf_edit.h>
#include <fpdf_formfill.h>
#include <fpdf_save.h>
#include "core/app.h"
#include "core/post.h"
#include "core/save.h"
#include "core/undo.h"
#include "core/wait_cursor.h"
#include "operations/jpeg_export.h"
#include "operations/operations.h"
#include "ui/field_dialogs.h"
#include "ui/messages.h"
#include "ui/translations.h"

namespace {
constexpr uint64_t kMinStream = 16000;
constexpr uint64_t kNarrowDecodeCap = 16000000;

std::string KeyText(const std::vector<uint8_t>& dict, const char* key, bool& present) {
  size_t start = 0, end = 0;
  present = post::FindKey(dict, key, start, end);
  if (!present) return {};
  std::string v(dict.begin() + start, dict.begin() + end);
  size_t a = v.find_first_not_of(" \t\r\n"), b = v.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : v.substr(a, b - a + 1);
}

// Images the re-encoding would spoil: stencil masks, 1-bit images, colour-key masks, and JPEG 2000
// images carrying their own alpha.
bool KeepAsIs(const std::vector<uint8_t>& dict) {
  bool has = false;
  if (KeyText(dict, "/ImageMask", has) == "true") return true;
  if (KeyText(dict, "/BitsPerComponent", has) == "1") return true;
  std::string mask = KeyText(dict, "/Mask", has);
  if (has && !mask.empty() && mask[0] == '[') return true;
  std::string filter = KeyText(dict, "/Filter", has);
  if (filter.find("/JPXDecode") != std::string::npos) {
    std::string alpha = KeyText(dict, "/SMaskInData", has);
    if (has && alpha != "0") return true;
  }
  return false;
}

// One token of an object's text; a reference "n g R" is one part holding the object number.
struct Part {
  int kind = 0;
  std::string text;
  int ref = 0;
};

bool IsCount(const Part& p) {
  return p.kind == 1 && !p.ref && !p.text.empty() && p.text.size() < 10 &&
         p.text.find_first_not_of("0123456789") == std::string::npos;
}

// The object's text as parts, without the /Length of its dictionary.
std::vector<Part> Parts(std::vector<uint8_t> body) {
  post::SetKey(body, "/Length", "");
  std::vector<Part> out;
  size_t pos = 0;
  for (post::Tok t = post::Next(body, pos, body.size()); t.kind; t = post::Next(body, pos, body.size())) {
    Part p{t.kind, std::string(body.begin() + t.start, body.begin() + t.end)};
    size_t n = out.size();
    if (p.kind == 1 && p.text == "R" && n >= 2 && IsCount(out[n - 2]) && IsCount(out[n - 1])) {
      p = Part{1, "R", std::atoi(out[n - 2].text.c_str())};
      out.resize(n - 2);
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Whether two objects are alike: the same stream bytes and the same text, the objects they refer to
// alike in turn. Running out of depth or of the comparison budget counts as unlike.
bool Alike(const post::RawPdf& raw, int a, int b, int depth, int& budget) {
  if (a == b) return true;
  int n = (int)raw.objs.size();
  if (a <= 0 || b <= 0 || a >= n || b >= n || depth > 8 || --budget < 0) return false;
  const post::Obj& x = raw.objs[a];
  const post::Obj& y = raw.objs[b];
  if (x.hasStream != y.hasStream || x.stream != y.stream) return false;
  if (x.body == y.body) return true;
  std::vector<Part> px = Parts(x.body), py = Parts(y.body);
  if (px.size() != py.size()) return false;
  for (size_t i = 0; i < px.size(); ++i) {
    if (px[i].ref || py[i].ref) {
      if (!px[i].ref || !py[i].ref || !Alike(raw, px[i].ref, py[i].ref, depth + 1, budget)) return false;
    } else if (px[i].kind != py[i].kind || px[i].text != py[i].text) {
      return false;
    }
  }
  return true;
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

void CompressImage(ImgJob& job, FPDF_PAGEOBJECT obj, bool inForm, double pageW, double pageH) {
  unsigned long len = FPDFImageObj_GetImageDataRaw(obj, nullptr, 0);
  if (len < kMinStream) return;
  std::vector<uint8_t> raw(len);
  if (FPDFImageObj_GetImageDataRaw(obj, raw.data(), len) != len) return;
  int num = 0;
  auto range = job.bySize->equal_range(len);
  for (auto it = range.first; it != range.second; ++it) {
    const post::Obj& o = job.raw->objs[it->second];
    if (o.stream.size() == len && o.stream == raw) {
      num = it->second;
      break;
    }
  }
  if (!num || job.done->count(num)) return;
  job.done->insert(num);
  post::Obj& target = job.raw->objs[num];
  if (KeepAsIs(target.body)) return;
  unsigned pw = 0, ph = 0;
  if (FPDFImageObj_GetImagePixelSize(obj, &pw, &ph) && !DecodeFits(pw, ph, sizeof(void*) == 4)) return;
  FPDF_BITMAP bmp = FPDFImageObj_GetBitmap(obj);
  if (!bmp) return;
  int w = FPDFBitmap_GetWidth(bmp), h = FPDFBitmap_GetHeight(bmp), stride = FPDFBitmap_GetStride(bmp);
  int bpp = BytesPerPixel(FPDFBitmap_GetFormat(bmp));
  if (bpp && w > 0 && h > 0) {
    double shownW = pageW, shownH = pageH;
    float l = 0, b = 0, r = 0, t = 0;
    if (!inForm && FPDFPageObj_GetBounds(obj, &l, &b, &r, &t)) {
      shownW = std::min(std::max((double)(r - l) / 72.0, 0.2), pageW);
      shownH = std::min(std::max((double)(t - b) / 72.0, 0.2), pageH);
    }
    int tw = 1, th = 1;
    TargetSize(w, h, shownW, shownH, job.dpi, tw, th);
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
}  // namespace

std::wstring SizeText(uint64_t bytes) {
  wchar_t buf[48];
  if (bytes >= 1048576) swprintf(buf, 48, L"%.2f MB", bytes / 1048576.0);
  else swprintf(buf, 48, L"%.0f KB", bytes / 1024.0);
  return buf;
}

bool (*g_compressReload)(std::vector<uint8_t>&& bytes) = ReloadDoc;

bool SmallEnough(uint64_t oldSize, uint64_t newSize) { return newSize < oldSize - oldSize / 50; }

int ReducedPercent(uint64_t oldSize, uint64_t newSize) {
  return oldSize ? (int)(100 - newSize * 100 / oldSize) : 0;
}

void TargetSize(int w, int h, double shownW, double shownH, int dpi, int& outW, int& outH) {
  double s = std::min(1.0, std::max(shownW * dpi / w, shownH * dpi / h));
  outW = std::max(1, (int)std::floor(s * w + 0.5));
  outH = std::max(1, (int)std::floor(s * h + 0.5));
}

bool DecodeFits(uint64_t w, uint64_t h, bool narrow) { return !narrow || w * h <= kNarrowDecodeCap; }

uint64_t CompressBase(uint64_t resaved, uint64_t loaded) { return loaded ? std::min(resaved, loaded) : resaved; }

void DropLookalikes(const post::RawPdf& raw, std::multimap<uint64_t, int>& bySize) {
  for (auto it = bySize.begin(); it != bySize.end();) {
    auto end = bySize.upper_bound(it->first);
    // Streams of one length, grouped by equal bytes: the first of each group, and whether all of it is alike.
    std::vector<int> firsts, groupOf;
    std::vector<char> mixed;
    for (auto j = it; j != end; ++j) {
      const std::vector<uint8_t>& data = raw.objs[j->second].stream;
      size_t g = 0;
      while (g < firsts.size() && raw.objs[firsts[g]].stream != data) ++g;
      if (g == firsts.size()) {
        firsts.push_back(j->second);
        mixed.push_back(0);
      } else if (!mixed[g]) {
        int budget = 1000;
        mixed[g] = !Alike(raw, firsts[g], j->second, 0, budget);
      }
      groupOf.push_back((int)g);
    }
    size_t k = 0;
    for (auto j = it; j != end; ++k) j = mixed[groupOf[k]] ? bySize.erase(j) : std::next(j);
    it = end;
  }
}

void CompressObjects(ImgJob& job, FPDF_PAGE page, FPDF_PAGEOBJECT form, double pageW, double pageH) {
  int n = form ? FPDFFormObj_CountObjects(form) : FPDFPage_CountObjects(page);
  for (int i = 0; i < n; ++i) {
    FPDF_PAGEOBJECT obj = form ? FPDFFormObj_GetObject(form, i) : FPDFPage_GetObject(page, i);
    if (!obj) continue;
    int type = FPDFPageObj_GetType(obj);
    if (type == FPDF_PAGEOBJ_FORM) CompressObjects(job, page, obj, pageW, pageH);
    else if (type == FPDF_PAGEOBJ_IMAGE) CompressImage(job, obj, form != nullptr, pageW, pageH);
  }
}

void CompressDoc() {
  App* a = g_tab;
  if (!a || !a->pdf.doc) return;
  static int level = 1;
  static const int DPI[3] = {220, 150, 100};
  static const int QUAL[3] = {85, 75, 62};
  std::vector<DlgField> fields = {
      {4, T(L"ลดความละเอียดและบีบอัดรูปภาพใหม่ และตัดข้อมูลที่ไม่ได้ใช้ออก")},
      {4, T(L"ข้อความและกราฟิกเวกเตอร์ไม่ถูกแตะต้อง จึงยังคมชัดและค้นหาได้")},
      {3, T(L"คุณภาพรูปภาพ"), nullptr, &level,
       {T(L"สูง (220 dpi)"), T(L"ปานกลาง (150 dpi)"), T(L"ไฟล์เล็กที่สุด (100 dpi)")}},
  };
  if (!FieldsDialog(T(L"ลดขนาดไฟล์"), fields, T(L"ลดขนาด"), 480)) return;
  level = std::clamp(level, 0, 2);
  WaitCursor wait;
  CommitFormFocus();
  a->formFocus = false;

  std::vector<uint8_t> saved;
  post::RawPdf raw;
  if (!SaveToMemory(a->pdf.doc, 3, saved, a->pdf.bytes.size()) || !raw.Load(saved)) {
    Error(T(L"ไฟล์นี้มีโครงสร้างที่โปรแกรมยังเขียนใหม่ไม่ได้ จึงไม่ได้เปลี่ยนแปลงเอกสาร"));
    return;
  }
  // PDFium's re-save has no object streams, so it can be far larger than the file the user has.
  uint64_t oldSize = CompressBase(saved.size(), a->pdf.bytes.size());
  std::multimap<uint64_t, int> bySize;
  for (int i = 1; i < (int)raw.objs.size(); ++i)
    if (raw.objs[i].hasStream && raw.objs[i].stream.size() >= kMinStream) bySize.emplace(raw.objs[i].stream.size(), i);
  DropLookalikes(raw, bySize);
  std::set<int> done;
  ImgJob job;
  job.raw = &raw;
  job.bySize = &bySize;
  job.done = &done;
  job.dpi = DPI[level];
  job.quality = QUAL[level];
  if (FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(saved.data(), saved.size(), nullptr)) {
    int pages = FPDF_GetPageCount(doc);
    for (int p = 0; p < pages; ++p) {
      FPDF_PAGE page = FPDF_LoadPage(doc, p);
      if (!page) continue;
      CompressObjects(job, page, nullptr, FPDF_GetPageWidth(page) / 72.0, FPDF_GetPageHeight(page) / 72.0);
      FPDF_ClosePage(page);
    }
    FPDF_CloseDocument(doc);
  }
  std::vector<uint8_t>().swap(saved);
  std::vector<uint8_t> out;
  std::wstring why;  // a protection the result could not keep
  if (!WriteTabDoc(raw, out, why)) {
    Error(why.empty() ? T(L"ลดขนาดไฟล์ไม่สำเร็จ เอกสารไม่ได้ถูกเปลี่ยนแปลง") : why);
    return;
  }
  uint64_t newSize = out.size();
  if (!SmallEnough(oldSize, newSize)) {
    Notify(std::wstring(T(L"ไฟล์นี้ลดขนาดลงได้ไม่มาก จึงไม่ได้เปลี่ยนแปลงเอกสาร")) + L"\n\n" + SizeText(oldSize));
    return;
  }
  // The snapshot is of the unchanged document; it joins the undo stack only once the reload worked.
  DocSnap snap;
  if (!TakeDocSnap(snap) || !g_compressReload(std::move(out))) {
    Error(T(L"ลดขนาดไฟล์ไม่สำเร็จ เอกสารไม่ได้ถูกเปลี่ยนแปลง"));
    return;
  }
  KeepDocSnap(std::move(snap));
  wchar_t pct[32];
  swprintf(pct, 32, L"%d%%", ReducedPercent(oldSize, newSize));
  Notify(std::wstring(T(L"ลดขนาดไฟล์แล้ว")) + L"\n\n" + SizeText(oldSize) + T(L"  เหลือ  ") + SizeText(newSize) +
         L"  (" + T(L"เล็กลง ") + pct + L")\n" + T(L"รูปภาพที่บีบอัดใหม่: ") + std::to_wstring(job.count) +
         L"\n\n" + T(L"กดบันทึกเพื่อเขียนลงไฟล์ หรือกด Ctrl+Z เพื่อเลิกทำ"));
}
