// Decoding image files upright into PDFium bitmaps and placing them on the current page.
#include "editing/images.h"
#include <gdiplus.h>
#include <fpdf_edit.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include "core/app.h"
#include "core/wait_cursor.h"
#include "editing/editing.h"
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
}  // namespace

int OrientationFlip(int orientation) {
  static const RotateFlipType kMap[] = {RotateNoneFlipX,  Rotate180FlipNone, RotateNoneFlipY, Rotate90FlipX,
                                        Rotate90FlipNone, Rotate270FlipX,    Rotate270FlipNone};
  return orientation >= 2 && orientation <= 8 ? kMap[orientation - 2] : RotateNoneFlipNone;
}

FPDF_BITMAP LoadImageBitmap(const std::wstring& path, int& width, int& height) {
  width = height = 0;
  auto bmp = std::make_unique<Bitmap>(path.c_str());
  if (bmp->GetLastStatus() != Ok) return nullptr;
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
  FPDF_BITMAP bmp = a->pdf.doc ? LoadImageBitmap(path, pw, ph) : nullptr;
  FPDF_PAGEOBJECT img = bmp ? FPDFPageObj_NewImageObj(a->pdf.doc) : nullptr;
  bool set = img && FPDFImageObj_SetBitmap(nullptr, 0, img, bmp);
  if (bmp) FPDFBitmap_Destroy(bmp);
  if (!set) {
    if (img) FPDFPageObj_Destroy(img);
    Error(T(L"เปิดรูปภาพไม่ได้"));
    return false;
  }
  double pageW = 595, pageH = 842;
  a->pdf.PageSize(page, pageW, pageH);
  double w = std::min(pw * 0.75, pageW * fraction);
  double h = ph * w / pw;
  double cx = 0, cy = 0;
  ViewCenter(page, cx, cy);
  FPDFImageObj_SetMatrix(img, w, 0, 0, h, cx - w / 2, cy - h / 2);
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
