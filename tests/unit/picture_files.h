// Image files for the picture tests: written with GDI+ from a pixel function, read back, and JPEG markers.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <gdiplus.h>
#include <shlwapi.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "operations/operations.h"

namespace pictest {
// Starts GDI+ before the first test runs and shuts it down after the last, so the picture helpers
// work only inside that span. WritePicture fills a 32-bit ARGB bitmap from a pixel function and
// encodes it by MIME type. Decoding, from a path or from memory, ends in FromBitmap, which copies
// the bitmap into a Pixels. A failed write gives false, a failed decode a Pixels with zero size.
class GdiplusEnv : public testing::Environment {
 public:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&token_, &in, nullptr);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

 private:
  ULONG_PTR token_ = 0;
};
// Being inline, this is one variable for the whole program, so including the header in several
// test files still registers one environment. Googletest owns and deletes it.
inline const auto* const kGdiplus = testing::AddGlobalTestEnvironment(new GdiplusEnv);

// ARGB of a pixel (x, y).
using PixelFn = std::function<uint32_t(int x, int y)>;

inline bool WritePicture(const std::wstring& path, int w, int h, const PixelFn& px, const wchar_t* mime = L"image/png") {
  Gdiplus::Bitmap bmp(w, h, PixelFormat32bppARGB);
  Gdiplus::Rect all(0, 0, w, h);
  Gdiplus::BitmapData data{};
  if (bmp.LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) != Gdiplus::Ok) return false;
  for (int y = 0; y < h; ++y) {
    // Stride is signed and may exceed w * 4, so rows are reached through it.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + (ptrdiff_t)y * data.Stride);
    for (int x = 0; x < w; ++x) row[x] = px(x, y);
  }
  // Unlocking puts the written pixels into the bitmap, so it has to come before Save.
  bmp.UnlockBits(&data);
  CLSID clsid{};
  if (EncoderClsid(mime, &clsid) < 0) return false;
  return bmp.Save(path.c_str(), &clsid, nullptr) == Gdiplus::Ok;
}

inline bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  // An empty vector skips the write and leaves done at 0, which counts as success.
  bool ok = bytes.empty() || WriteFile(f, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
  CloseHandle(f);
  return ok && done == bytes.size();
}

// A decoded picture as 32-bit ARGB pixels.
struct Pixels {
  int w = 0, h = 0;
  std::vector<uint32_t> argb;
  // No range check: x must be below w and y below h. A pixel 0x80FF0000 gives A 128, R 255, G 0
  // and B 0.
  uint32_t At(int x, int y) const { return argb[(size_t)y * w + x]; }
  int A(int x, int y) const { return At(x, y) >> 24; }
  int R(int x, int y) const { return (At(x, y) >> 16) & 255; }
  int G(int x, int y) const { return (At(x, y) >> 8) & 255; }
  int B(int x, int y) const { return At(x, y) & 255; }
};

inline Pixels FromBitmap(Gdiplus::Bitmap& bmp) {
  Pixels p;
  if (bmp.GetLastStatus() != Gdiplus::Ok) return p;
  int w = (int)bmp.GetWidth(), h = (int)bmp.GetHeight();
  Gdiplus::Rect all(0, 0, w, h);
  Gdiplus::BitmapData data{};
  if (bmp.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok) return p;
  // The size is set only once the lock has succeeded.
  p.w = w;
  p.h = h;
  p.argb.resize((size_t)w * h);
  for (int y = 0; y < h; ++y)
    memcpy(&p.argb[(size_t)y * w], static_cast<uint8_t*>(data.Scan0) + (ptrdiff_t)y * data.Stride, (size_t)w * 4);
  bmp.UnlockBits(&data);
  return p;
}

inline Pixels ReadPicture(const std::wstring& path) {
  Gdiplus::Bitmap bmp(path.c_str());
  return FromBitmap(bmp);
}

inline Pixels DecodeBytes(const std::vector<uint8_t>& bytes) {
  IStream* s = SHCreateMemStream(bytes.data(), (UINT)bytes.size());
  if (!s) return {};
  Pixels p;
  {
    // The inner block destroys the bitmap before its stream is released.
    Gdiplus::Bitmap bmp(s);
    p = FromBitmap(bmp);
  }
  s->Release();
  return p;
}

// Width and height from a JPEG's start-of-frame marker; false when the markers are not a JPEG's.
inline bool JpegFrameSize(const std::vector<uint8_t>& j, int& w, int& h) {
  if (j.size() < 4 || j[0] != 0xFF || j[1] != 0xD8 || j[j.size() - 2] != 0xFF || j[j.size() - 1] != 0xD9) return false;
  size_t i = 2;
  while (i + 4 <= j.size() && j[i] == 0xFF) {
    uint8_t m = j[i + 1];
    size_t len = (size_t)j[i + 2] << 8 | j[i + 3];
    if (m >= 0xC0 && m <= 0xC3 && i + 9 <= j.size()) {
      h = j[i + 5] << 8 | j[i + 6];
      w = j[i + 7] << 8 | j[i + 8];
      return true;
    }
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
    // leads to 20.
    i += 2 + len;
  }
  return false;
}
}  // namespace pictest
