// Decoding image files upright into PDFium bitmaps and placing them on the current page.
#include "editing/images.h"
#include <gdiplus.h>
#include <fpdf_edit.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "core/app.h"
#include "core/save.h"
#include "core/wait_cursor.h"
#include "editing/editing.h"
#include "editing/jpeg_header.h"
#include "operations/pixel_budget.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/system_dialogs.h"
#include "ui/translations.h"

namespace {
using namespace Gdiplus;

constexpr PROPID kOrientationTag = 0x0112;

// The EXIF orientation of a decoded image; 1 when it has none that can be read.
int Orientation(Bitmap& bmp) {
  UINT size = bmp.GetPropertyItemSize(kOrientationTag);
  if (bmp.GetLastStatus() != Ok || size < sizeof(PropertyItem)) return 1;
  std::vector<uint64_t> buf((size + 7) / 8);
  auto* item = reinterpret_cast<PropertyItem*>(buf.data());
  if (bmp.GetPropertyItem(kOrientationTag, size, item) != Ok) return 1;
  if (item->type != PropertyTagTypeShort || item->length < 2 || !item->value) return 1;
  return *static_cast<const unsigned short*>(item->value);
}

// Frames of a decoded image along the page dimension (a TIFF's pages); 1 for pictures without pages.
int PageFrames(Bitmap& bmp) {
  UINT n = bmp.GetFrameCount(&FrameDimensionPage);
  return bmp.GetLastStatus() == Ok && n > 1 ? (int)n : 1;
}

// Whether the file starts as a JPEG does.
bool LooksLikeJpeg(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  uint8_t head[3] = {};
  DWORD got = 0;
  bool jpeg = ReadFile(h, head, 3, &got, nullptr) && got == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
  CloseHandle(h);
  return jpeg;
}

int ReadBlock(void* param, unsigned long position, unsigned char* buf, unsigned long size) {
  auto* bytes = static_cast<const std::vector<uint8_t>*>(param);
  if (position > bytes->size() || bytes->size() - position < size) return 0;
  memcpy(buf, bytes->data() + position, size);
  return 1;
}

// The matrix that shows a JPEG stored in EXIF orientation o upright on the unit square. A point (X, T) of
// the upright picture (T downwards) comes from the stored point (u, t) by the orientation's definition.
void OrientationMatrix(int o, double m[6]) {
  auto shown = [o](double a, double b, double& x, double& y) {
    double u = a, t = 1 - b, X = u, T = t;
    switch (o) {
      case 2: X = 1 - u, T = t; break;
      case 3: X = 1 - u, T = 1 - t; break;
      case 4: X = u, T = 1 - t; break;
      case 5: X = t, T = u; break;
      case 6: X = 1 - t, T = u; break;
      case 7: X = 1 - t, T = 1 - u; break;
      case 8: X = t, T = 1 - u; break;
      default: break;
    }
    x = X, y = 1 - T;
  };
  double x0, y0, x1, y1, x2, y2;
  shown(0, 0, x0, y0);
  shown(1, 0, x1, y1);
  shown(0, 1, x2, y2);
  m[0] = x1 - x0, m[1] = y1 - y0, m[2] = x2 - x0, m[3] = y2 - y0, m[4] = x0, m[5] = y0;
}

// A JPEG file as an image object with the file's own bytes; null when it cannot go in so.
FPDF_PAGEOBJECT JpegObject(FPDF_DOCUMENT doc, const std::wstring& path, int& width, int& height) {
  std::vector<uint8_t> bytes;
  JpegHeader h;
  if (!LooksLikeJpeg(path) || !ReadFileBytes(path, bytes) || !ReadJpegHeader(bytes.data(), bytes.size(), h) ||
      !JpegGoesInAsItIs(h) || !PixelsFit(h.width, h.height))
    return nullptr;
  FPDF_PAGEOBJECT img = FPDFPageObj_NewImageObj(doc);
  FPDF_FILEACCESS file{};
  file.m_FileLen = (unsigned long)bytes.size();
  file.m_GetBlock = ReadBlock;
  file.m_Param = &bytes;
  if (!img || !FPDFImageObj_LoadJpegFileInline(nullptr, 0, img, &file)) {
    if (img) FPDFPageObj_Destroy(img);
    return nullptr;
  }
  int o = h.orientation >= 2 && h.orientation <= 8 ? h.orientation : 1;
  double m[6];
  OrientationMatrix(o, m);
  FPDFImageObj_SetMatrix(img, m[0], m[1], m[2], m[3], m[4], m[5]);
  bool turned = o >= 5;
  width = turned ? h.height : h.width;
  height = turned ? h.width : h.height;
  return img;
}

// Whether every pixel of a 32-bit bitmap is opaque.
bool Opaque(FPDF_BITMAP bmp) {
  int w = FPDFBitmap_GetWidth(bmp), h = FPDFBitmap_GetHeight(bmp), stride = FPDFBitmap_GetStride(bmp);
  auto* buf = static_cast<const uint8_t*>(FPDFBitmap_GetBuffer(bmp));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (buf[(size_t)y * stride + 4 * x + 3] != 255) return false;
  return true;
}
}  // namespace

int OrientationFlip(int orientation) {
  static const RotateFlipType kMap[] = {RotateNoneFlipX,  Rotate180FlipNone, RotateNoneFlipY, Rotate90FlipX,
                                        Rotate90FlipNone, Rotate270FlipX,    Rotate270FlipNone};
  return orientation >= 2 && orientation <= 8 ? kMap[orientation - 2] : RotateNoneFlipNone;
}

int ImageFrameCount(const std::wstring& path) {
  Bitmap bmp(path.c_str());
  return bmp.GetLastStatus() == Ok ? PageFrames(bmp) : 0;
}

FPDF_BITMAP LoadImageBitmap(const std::wstring& path, int& width, int& height, int frame) {
  width = height = 0;
  auto bmp = std::make_unique<Bitmap>(path.c_str());
  if (bmp->GetLastStatus() != Ok || frame < 0 || frame >= PageFrames(*bmp)) return nullptr;
  if (frame > 0 && bmp->SelectActiveFrame(&FrameDimensionPage, (UINT)frame) != Ok) return nullptr;
  if (int flip = OrientationFlip(Orientation(*bmp)))
    if (bmp->RotateFlip((RotateFlipType)flip) != Ok) return nullptr;
  int w = (int)bmp->GetWidth(), h = (int)bmp->GetHeight();
  if (bmp->GetLastStatus() != Ok || !PixelsFit(w, h)) return nullptr;
  FPDF_BITMAP fb = FPDFBitmap_Create(w, h, 1);
  if (!fb) return nullptr;
  BitmapData data{};
  data.Width = w;
  data.Height = h;
  data.Stride = FPDFBitmap_GetStride(fb);
  data.PixelFormat = PixelFormat32bppARGB;
  data.Scan0 = FPDFBitmap_GetBuffer(fb);
  Rect all(0, 0, w, h);
  if (!data.Scan0 ||
      bmp->LockBits(&all, ImageLockModeRead | ImageLockModeUserInputBuf, PixelFormat32bppARGB, &data) != Ok) {
    FPDFBitmap_Destroy(fb);
    return nullptr;
  }
  bmp->UnlockBits(&data);
  width = w;
  height = h;
  return fb;
}

FPDF_PAGEOBJECT NewImageObject(FPDF_DOCUMENT doc, const std::wstring& path, int frame, int& width, int& height) {
  width = height = 0;
  if (!doc) return nullptr;
  if (frame == 0)
    if (FPDF_PAGEOBJECT img = JpegObject(doc, path, width, height)) return img;
  int w = 0, h = 0;
  FPDF_BITMAP bmp = LoadImageBitmap(path, w, h, frame);
  if (!bmp) return nullptr;
  FPDF_PAGEOBJECT img = FPDFPageObj_NewImageObj(doc);
  // An opaque picture goes in without its alpha channel, so that it carries no soft mask.
  FPDF_BITMAP view = Opaque(bmp) ? FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGRx, FPDFBitmap_GetBuffer(bmp),
                                                       FPDFBitmap_GetStride(bmp))
                                 : nullptr;
  bool set = img && FPDFImageObj_SetBitmap(nullptr, 0, img, view ? view : bmp);
  if (view) FPDFBitmap_Destroy(view);
  FPDFBitmap_Destroy(bmp);
  if (!set) {
    if (img) FPDFPageObj_Destroy(img);
    return nullptr;
  }
  FPDFImageObj_SetMatrix(img, 1, 0, 0, 1, 0, 0);
  width = w;
  height = h;
  return img;
}

void TurnUpright(int page, FPDF_PAGEOBJECT obj, double cx, double cy) {
  FPDF_PAGE p = g_tab->pdf.Page(page);
  int quarter = p ? FPDFPage_GetRotation(p) : 0;
  if (quarter <= 0 || quarter > 3 || !obj) return;
  // The page turns clockwise when shown; the object turns the other way about its centre.
  static const double kCos[] = {1, 0, -1, 0}, kSin[] = {0, 1, 0, -1};
  double c = kCos[quarter], s = kSin[quarter];
  FPDFPageObj_Transform(obj, c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy);
}

bool InsertImagePath(const std::wstring& path, double fraction) {
  WaitCursor wait;
  App* a = g_tab;
  int page = a->curPage;
  int pw = 0, ph = 0;
  // A picture of several pages places its first one.
  FPDF_PAGEOBJECT img = NewImageObject(a->pdf.doc, path, 0, pw, ph);
  if (!img) {
    Error(T(L"เปิดรูปภาพไม่ได้"));
    return false;
  }
  double pageW = 595, pageH = 842;
  a->pdf.PageSize(page, pageW, pageH);
  double w = std::min(pw * 0.75, pageW * fraction);
  double h = ph * w / pw;
  double cx = 0, cy = 0;
  ViewCenter(page, cx, cy);
  FPDFPageObj_Transform(img, w, 0, 0, h, cx - w / 2, cy - h / 2);
  TurnUpright(page, img, cx, cy);
  AddObj(page, img, a->nextGroup++);
  App::tool = Tool::Select;
  a->selAdded = (int)a->added.size() - 1;
  PageChanged(page);
  Layout();
  return true;
}

void InsertImage() {
  const wchar_t* filter = g_en ? L"Images\0*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff\0"
                               : L"รูปภาพ\0*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff\0";
  auto files = OpenDialog(T(L"เลือกรูปภาพ"), filter, false, App::hwnd);
  if (!files.empty()) InsertImagePath(files.front(), 0.4);
}
