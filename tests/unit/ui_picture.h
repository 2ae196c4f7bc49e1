// Pictures for the toolkit tests: a drawing canvas, PNG files and reviewed reference images.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"

namespace uitest {
// Draws test pictures in memory and compares them with stored PNG files. A test paints on a Canvas
// through its device context, then hands it to ExpectLikeGolden, which saves the pixels and either
// compares them with the reference or replaces it. The PNG steps go through GDI+, so the
// environment here starts it before the first test and shuts it down after the last.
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
// Being inline, the variable is initialised once however many sources include this header, so GDI+
// starts once. GoogleTest owns and deletes the object.
inline const auto* const kGdiplus = testing::AddGlobalTestEnvironment(new GdiplusEnv);

// A 32-bit top-down bitmap selected into a memory DC.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  int w = 0, h = 0;
  uint32_t* bits = nullptr;
  Canvas(int width, int height, COLORREF fill) : w(width), h(height) {
    BITMAPINFO bi{};
    // The negative height puts the top row first in memory, which the y * w + x indexing relies
    // on.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, (void**)&bits, nullptr, 0);
    old = SelectObject(dc, bmp);
    Fill({0, 0, w, h}, fill);
  }
  ~Canvas() {
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  void Fill(RECT r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  COLORREF At(int x, int y) const {
    // Pixels hold 0x00RRGGBB but COLORREF holds 0x00BBGGRR: 0x004F46E5 becomes RGB(79, 70, 229).
    uint32_t p = bits[y * w + x];
    return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
  }
};

inline bool EncoderClsid(const wchar_t* mime, CLSID* out) {
  UINT n = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&n, &size);
  // Sized in bytes, not entries, because the strings the entries point to follow the array in the
  // same buffer.
  std::vector<BYTE> buf(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
  Gdiplus::GetImageEncoders(n, size, codecs);
  for (UINT i = 0; i < n; ++i)
    if (wcscmp(codecs[i].MimeType, mime) == 0) {
      *out = codecs[i].Clsid;
      return true;
    }
  return false;
}

inline bool SavePng(const Canvas& c, const std::wstring& path) {
  // The bitmap wraps the canvas pixels without copying; the RGB format ignores their unused high
  // byte.
  Gdiplus::Bitmap b(c.w, c.h, c.w * 4, PixelFormat32bppRGB, (BYTE*)c.bits);
  CLSID png;
  return EncoderClsid(L"image/png", &png) && b.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
}

inline std::wstring SourceDir() {
  std::string f = __FILE__;  // .../tests/unit/ui_tests.cpp
  // Drops the file name and its folder: "/a/tests/unit/x.h" becomes "/a/tests".
  f = f.substr(0, f.rfind('/', f.rfind('/') - 1));
  std::wstring w(f.begin(), f.end());
  for (auto& ch : w)
    if (ch == L'/') ch = L'\\';
  // A leading backslash means a Unix path under Wine, where drive Z: is the root by default.
  return w[0] == L'\\' ? L"Z:" + w : w;
}

// Share of pixels whose channels differ by more than 64 from the reference.
inline double DifferentShare(const Canvas& c, Gdiplus::Bitmap& ref) {
  // 1.0 fails the caller's limit and keeps the loops below inside both pictures.
  if ((int)ref.GetWidth() != c.w || (int)ref.GetHeight() != c.h) return 1.0;
  Gdiplus::BitmapData data{};
  Gdiplus::Rect r(0, 0, c.w, c.h);
  ref.LockBits(&r, Gdiplus::ImageLockModeRead, PixelFormat32bppRGB, &data);
  int bad = 0;
  for (int y = 0; y < c.h; ++y) {
    // Stride counts bytes, so it is added before the cast to pixels.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
    for (int x = 0; x < c.w; ++x) {
      uint32_t a = c.bits[y * c.w + x], b = row[x];
      // Compares blue, green and red. A difference of 64 passes, 65 counts, and the break counts a
      // pixel once.
      for (int sh = 0; sh < 24; sh += 8)
        if (std::abs((int)((a >> sh) & 255) - (int)((b >> sh) & 255)) > 64) {
          ++bad;
          break;
        }
    }
  }
  ref.UnlockBits(&data);
  return (double)bad / (c.w * c.h);
}

// Compares the canvas with tests/golden/<name>; VARNEL_UPDATE_GOLDEN=1 writes it instead.
// The picture of every run is left in the temporary folder for review.
inline void ExpectLikeGolden(const Canvas& c, const std::wstring& name) {
  std::wstring golden = SourceDir() + L"\\golden\\" + name;
  std::wstring actual = TempDir() + L"\\" + name;
  // Saved before the comparison, so the picture exists even when the reference is missing.
  ASSERT_TRUE(SavePng(c, actual));
  wchar_t update[8] = {};
  if (GetEnvironmentVariableW(L"VARNEL_UPDATE_GOLDEN", update, 8) && update[0] == L'1') {
    CreateDirectoryW((SourceDir() + L"\\golden").c_str(), nullptr);
    ASSERT_TRUE(SavePng(c, golden));
    return;
  }
  Gdiplus::Bitmap ref(golden.c_str());
  ASSERT_EQ(ref.GetLastStatus(), Gdiplus::Ok) << "no reference picture; see " << testing::PrintToString(actual);
  // For a sheet of 760 x 1540 pixels this allows at most 2340 differing ones.
  EXPECT_LT(DifferentShare(c, ref), 0.002) << "picture differs; see " << testing::PrintToString(actual);
}
}  // namespace uitest
