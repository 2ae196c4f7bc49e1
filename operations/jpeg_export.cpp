// JPEG encoding in memory; the exports of the current document to JPEG images and to UTF-8 text.
#include "operations/jpeg_export.h"
#include <gdiplus.h>
#include <objidl.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include "core/app.h"
#include "core/page_text.h"
#include "core/save.h"
#include "core/wait_cursor.h"
#include "operations/operations.h"
#include "operations/pixel_budget.h"
#include "operations/write_run.h"
#include "shell/paths.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/progress_box.h"
#include "ui/system_dialogs.h"
#include "ui/translations.h"

namespace {
using namespace Gdiplus;

// One EncoderQuality parameter; the value lives inside the block.
struct QualityParam {
  EncoderParameters params{};
  ULONG value = 0;
  explicit QualityParam(int quality) : value((ULONG)std::clamp(quality, 0, 100)) {
    params.Count = 1;
    params.Parameter[0].Guid = EncoderQuality;
    params.Parameter[0].Type = EncoderParameterValueTypeLong;
    params.Parameter[0].NumberOfValues = 1;
    params.Parameter[0].Value = &value;
  }
};

// Copies the source rows into a locked 24-bit bitmap (blue, green, red per pixel).
bool FillBgr(Bitmap& bmp, const uint8_t* bits, int width, int height, int stride, int bytesPerPixel) {
  Rect all(0, 0, width, height);
  BitmapData data{};
  if (bmp.LockBits(&all, ImageLockModeWrite, PixelFormat24bppRGB, &data) != Ok) return false;
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = bits + (ptrdiff_t)y * stride;
    uint8_t* d = static_cast<uint8_t*>(data.Scan0) + (ptrdiff_t)y * data.Stride;
    if (bytesPerPixel == 1) {
      for (int x = 0; x < width; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
    } else if (bytesPerPixel == 3) {
      memcpy(d, s, (size_t)width * 3);
    } else {
      for (int x = 0; x < width; ++x) memcpy(d + 3 * x, s + (ptrdiff_t)x * bytesPerPixel, 3);
    }
  }
  return bmp.UnlockBits(&data) == Ok;
}

// The bytes of a successful save into a memory stream; empty when the save fails.
std::vector<uint8_t> SaveToBytes(Image& img, const CLSID& encoder, int quality) {
  std::vector<uint8_t> out;
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream) return out;
  QualityParam q(quality);
  if (img.Save(stream, &encoder, &q.params) == Ok) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER pos{};
    HGLOBAL mem = nullptr;
    if (SUCCEEDED(stream->Seek(zero, STREAM_SEEK_CUR, &pos)) && SUCCEEDED(GetHGlobalFromStream(stream, &mem)) &&
        pos.QuadPart > 0 && pos.QuadPart <= GlobalSize(mem)) {
      if (auto* p = static_cast<const uint8_t*>(GlobalLock(mem))) {
        try {
          out.assign(p, p + pos.QuadPart);
        } catch (const std::bad_alloc&) {
          out.clear();  // no memory for the copy: the encoding fails
        }
        GlobalUnlock(mem);
      }
    }
  }
  stream->Release();
  return out;
}
}  // namespace

std::vector<uint8_t> JpegFromBits(const uint8_t* bits, int width, int height, int stride, int bytesPerPixel,
                                  int outWidth, int outHeight, int quality) {
  CLSID jpeg{};
  // Two bytes hold no blue, green and red: the copy would read past each row.
  if (!bits || width <= 0 || height <= 0 || bytesPerPixel <= 0 || bytesPerPixel == 2) return {};
  if (EncoderClsid(L"image/jpeg", &jpeg) < 0) return {};
  int ow = std::max(1, outWidth), oh = std::max(1, outHeight);
  if ((int64_t)stride < (int64_t)(width - 1) * bytesPerPixel + std::min(bytesPerPixel, 3)) return {};
  if (!PixelsFit(width, height) || !PixelsFit(ow, oh)) return {};

  Bitmap src(width, height, PixelFormat24bppRGB);
  if (src.GetLastStatus() != Ok || !FillBgr(src, bits, width, height, stride, bytesPerPixel)) return {};
  if (ow == width && oh == height) return SaveToBytes(src, jpeg, quality);

  Bitmap scaled(ow, oh, PixelFormat24bppRGB);
  if (scaled.GetLastStatus() != Ok) return {};
  {
    Graphics g(&scaled);
    if (g.GetLastStatus() != Ok) return {};
    g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
    g.SetPixelOffsetMode(PixelOffsetModeHighQuality);
    ImageAttributes attrs;
    attrs.SetWrapMode(WrapModeTileFlipXY, Color(255, 0, 0, 0), FALSE);
    if (g.DrawImage(&src, Rect(0, 0, ow, oh), 0, 0, width, height, UnitPixel, &attrs) != Ok) return {};
  }
  return SaveToBytes(scaled, jpeg, quality);
}

std::wstring JpgPath(const std::wstring& folder, int page, const App* tab) {
  return folder + L"\\" + Stem((tab ? tab : g_tab)->title) + L"-" + std::to_wstring(page + 1) + L".jpg";
}

namespace {
// Page i of the document at 150 dpi as JPEG bytes at quality 90; empty with `why` set when it cannot be made.
std::vector<uint8_t> PageJpeg(PdfDoc& doc, int i, std::wstring& why) {
  double w = 0, h = 0;
  doc.PageSize(i, w, h);
  double pw = w * 150 / 72, ph = h * 150 / 72;
  if (pw > INT_MAX || ph > INT_MAX || !PixelsFit((int64_t)pw, (int64_t)ph)) {
    why = T(L"หน้าใหญ่เกินกว่าจะทำเป็นรูปได้");
    return {};
  }
  std::vector<uint8_t> jpeg;
  if (HBITMAP bmp = RenderPage(doc, i, (int)pw, (int)ph)) {
    DIBSECTION dib{};
    if (GetObjectW(bmp, sizeof(dib), &dib) == sizeof(dib) && dib.dsBm.bmBits)
      jpeg = JpegFromBits(static_cast<const uint8_t*>(dib.dsBm.bmBits), (int)pw, (int)ph, dib.dsBm.bmWidthBytes, 4,
                          (int)pw, (int)ph, 90);
    DeleteObject(bmp);
  }
  if (jpeg.empty()) why = T(L"ทำรูปของหน้านี้ไม่ได้");
  return jpeg;
}
}  // namespace

int SavePagesAsJpg(const std::wstring& folder, WriteRun* run) {
  WriteRun own;
  WriteRun& r = run ? *run : own;
  r = WriteRun{};
  CLSID jpeg{};
  if (EncoderClsid(L"image/jpeg", &jpeg) < 0) return -1;
  App* a = g_tab;  // the run's document, whatever tab is current later
  r.total = (int)a->pdf.pages.size();
  // One page a step, behind a box that counts the pages and can stop the run; the images saved stay, and
  // a page that cannot be made or written ends the run there. Each image is written beside its file first.
  ui::ProgressBox box(g_quiet ? nullptr : App::hwnd, T(L"ส่งออกเป็นรูป JPG"));
  for (int i = 0; i < r.total; ++i) {
    if (!box.Step(ui::StepText(T(L"หน้า "), i + 1, r.total))) {
      r.stopped = true;
      break;
    }
    const std::wstring path = JpgPath(folder, i, a);
    std::wstring why;
    std::vector<uint8_t> bytes = PageJpeg(a->pdf, i, why);
    DWORD error = 0;
    if (!bytes.empty() && !WriteFileBytes(path, bytes, &error)) why = WriteErrorReason(error);
    if (!why.empty()) {
      r.failed = WriteFailureText(path, why);
      break;
    }
    ++r.written;
  }
  return r.written;
}

bool SaveDocText(const std::wstring& path, DWORD* error) {
  App* a = g_tab;
  std::wstring text;
  for (int i = 0; i < (int)a->pdf.pages.size(); ++i) {
    bool loaded = a->pdf.pages[i] != nullptr;
    if (FPDF_TEXTPAGE tp = a->pdf.Text(i)) {
      text += PageText(tp, 0, FPDFText_CountChars(tp));
    }
    text += L"\r\n\r\n";
    if (i != a->curPage && i < (int)a->pdf.texts.size() && a->pdf.texts[i]) {
      FPDFText_ClosePage(a->pdf.texts[i]);
      a->pdf.texts[i] = nullptr;
    }
    // A page loaded only for its text is closed again, so that memory does not grow with the page count.
    if (i != a->curPage && !loaded) a->pdf.Unload(i);
  }
  std::string utf8 = Utf8(text);
  std::vector<uint8_t> bytes{0xEF, 0xBB, 0xBF};
  bytes.insert(bytes.end(), utf8.begin(), utf8.end());
  return WriteFileBytes(path, bytes, error);
}

void PdfToJpg() {
  App* tab = g_tab;  // the document exported, whatever tab the dialog leaves current
  std::wstring folder = PickFolder(T(L"เลือกโฟลเดอร์สำหรับรูป JPG (หน้าละหนึ่งรูป, 150 dpi)"));
  if (!folder.empty() && MakeCurrent(tab)) PdfToJpgIn(folder);
}

int PdfToJpgIn(const std::wstring& folder) {
  for (int i = 0; i < (int)g_tab->pdf.pages.size(); ++i)
    if (RefuseHeldFile(JpgPath(folder, i))) return -1;
  WaitCursor wait;
  WriteRun run;
  int saved = SavePagesAsJpg(folder, &run);
  if (saved < 0) return saved;
  std::wstring stopped = UnfinishedText(run, T(L"หยุดส่งออกรูปแล้ว รูปที่บันทึกเสร็จแล้วยังอยู่: "));
  if (run.Whole()) Toast(std::wstring(T(L"บันทึกรูปภาพแล้ว: ")) + std::to_wstring(saved) + T(L" ไฟล์"));
  else if (run.failed.empty()) Toast(stopped);
  else Error(stopped);
  return saved;
}

bool PdfToText() {
  const wchar_t* filter = g_en ? L"Text files (*.txt)\0*.txt\0" : L"ไฟล์ข้อความ (*.txt)\0*.txt\0";
  App* tab = g_tab;
  std::wstring path = SaveDialog(Stem(tab->title) + L".txt", filter, L"txt");
  return !path.empty() && MakeCurrent(tab) && PdfToTextFile(path);
}

bool PdfToTextFile(const std::wstring& path) {
  if (RefuseHeldFile(path)) return false;
  WaitCursor wait;
  if (DWORD error = 0; !SaveDocText(path, &error)) {
    Error(WriteFailureText(path, WriteErrorReason(error)));
    return false;
  }
  Toast(std::wstring(T(L"บันทึกแล้ว: ")) + BaseName(path));
  return true;
}
