// The saved-signature store: naming, stroke files, importing pictures of ink, listing.
#include "editing/signature_store.h"
#include <shlobj.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include "core/save.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "operations/pixel_budget.h"
#include "shell/paths.h"

namespace {
using namespace Gdiplus;

// Turns pen strokes and pictures of ink into files of one folder, and reads that folder back as a
// sorted list. Strokes go out through SigText as plain text and come back through ParseSig. A
// picture is scaled down, made transparent by InkAlpha where it has no transparency of its own,
// cropped to its ink and written as a PNG. LoadSigs scans the folder again on each call; it parses
// stroke files at once but records just the path of a picture.
constexpr int kMaxWidth = 1600;
constexpr int kMargin = 6;

// True means `out` holds the entire file: a short read counts as failure. The INT_MAX bound keeps
// the size within the DWORD that ReadFile takes, and an empty file succeeds without a read.
bool ReadWhole(const std::wstring& path, std::vector<char>& out) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart >= 0 && size.QuadPart < INT_MAX;
  if (ok) {
    out.resize((size_t)size.QuadPart);
    DWORD got = 0;
    ok = out.empty() || (ReadFile(f, out.data(), (DWORD)out.size(), &got, nullptr) && got == out.size());
  }
  CloseHandle(f);
  return ok;
}

// The PNG file image of a bitmap; empty when encoding fails.
std::vector<uint8_t> PngBytes(Bitmap& bmp, const CLSID& png) {
  std::vector<uint8_t> out;
  IStream* stream = nullptr;
  // TRUE makes the stream own its memory, so Release frees it and the bytes have to be copied out
  // before that.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream) return out;
  if (bmp.Save(stream, &png, nullptr) == Ok) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER pos{};
    HGLOBAL mem = nullptr;
    // Seeking by zero reports the position after the save, which is the PNG's length; GlobalSize
    // can be larger than what was written.
    if (SUCCEEDED(stream->Seek(zero, STREAM_SEEK_CUR, &pos)) && SUCCEEDED(GetHGlobalFromStream(stream, &mem)) &&
        pos.QuadPart > 0 && pos.QuadPart <= GlobalSize(mem))
      if (auto* p = static_cast<const uint8_t*>(GlobalLock(mem))) {
        out.assign(p, p + pos.QuadPart);
        GlobalUnlock(mem);
      }
  }
  stream->Release();
  return out;
}
}  // namespace

std::wstring SigDir() {
  wchar_t base[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, base))) base[0] = 0;
  std::wstring dir = std::wstring(base) + L"\\VarnelDesk\\signatures";
  SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
  return dir;
}

// `ext` brings its own dot. The sig- prefix is what LoadSigs searches for, and the zero-padded
// fields make names sort by time as text: 09:07:02.045 ends in 090702-045.
std::wstring NewSigPath(const std::wstring& ext) {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  wchar_t name[64];
  swprintf(name, 64, L"\\sig-%04d%02d%02d-%02d%02d%02d-%03d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
           st.wSecond, st.wMilliseconds);
  return SigDir() + name + ext;
}

std::string SigText(const Strokes& strokes) {
  std::string text;
  char buf[80];
  for (const auto& stroke : strokes) {
    for (const auto& p : stroke) {
      snprintf(buf, sizeof(buf), "%.1f,%.1f;", p.X, p.Y);
      text += buf;
    }
    text += '\n';
  }
  return text;
}

// Works by size, since the data has no terminator, and also reads a last line without a line feed.
// "1.0,2.0;3.0,4.0;" gives one stroke of two points: after the last semicolon nothing matches, no
// further semicolon is found and the loop ends.
Strokes ParseSig(const char* data, size_t size) {
  Strokes strokes;
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && data[end] != '\n') ++end;
    std::string line(data + start, end - start);
    std::vector<PointF> pts;
    size_t pos = 0;
    for (;;) {
      float x = 0, y = 0;
      // A point that cannot be read is skipped alone; the others of its line stay.
      if (sscanf(line.c_str() + pos, "%f,%f", &x, &y) == 2) pts.emplace_back(x, y);
      size_t semi = line.find(';', pos);
      if (semi == std::string::npos) break;
      pos = semi + 1;
    }
    if (!pts.empty()) strokes.push_back(std::move(pts));
    start = end + 1;
  }
  return strokes;
}

bool SaveSig(const Strokes& strokes) {
  std::string text = SigText(strokes);
  return WriteFileBytes(NewSigPath(L".sig"), std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<SavedSig> LoadSigs() {
  std::vector<SavedSig> list;
  std::wstring dir = SigDir();
  WIN32_FIND_DATAW fd{};
  HANDLE find = FindFirstFileW((dir + L"\\sig-*.*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return list;
  do {
    // In a do-while loop `continue` runs the condition, so a skipped entry still moves on to the
    // next file.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    SavedSig sig;
    sig.path = dir + L"\\" + fd.cFileName;
    std::wstring ext = Ext(sig.path);
    // A picture is listed without being opened, so one that cannot be decoded still appears.
    if (ext == L"png") {
      sig.isImage = true;
      list.push_back(std::move(sig));
    } else if (ext == L"sig") {
      std::vector<char> bytes;
      if (!ReadWhole(sig.path, bytes)) continue;
      sig.strokes = ParseSig(bytes.data(), bytes.size());
      if (!sig.strokes.empty()) list.push_back(std::move(sig));
    }
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  std::sort(list.begin(), list.end(), [](const SavedSig& a, const SavedSig& b) { return a.path < b.path; });
  return list;
}

// The weights add up to 100, so l is the brightness times 100. From 232 up a pixel is background,
// below 161 it is full ink, and between them alpha falls evenly: brightness 200 gives (232 - 200)
// * 255 / 72 = 113.
int InkAlpha(int r, int g, int b) {
  int l = 30 * r + 59 * g + 11 * b;
  if (l >= 23200) return 0;
  if (l < 16100) return 255;
  return (232 - l / 100) * 255 / 72;
}

bool ImportSigImage(const std::wstring& source, const std::wstring& destination) {
  CLSID png{};
  if (EncoderClsid(L"image/png", &png) < 0) return false;
  Bitmap pic(source.c_str());
  if (pic.GetLastStatus() != Ok) return false;
  int w = (int)pic.GetWidth(), h = (int)pic.GetHeight();
  if (w < 2 || h < 2 || !PixelsFit(w, h)) return false;
  // Pictures are shrunk but not enlarged: 3200 x 900 becomes 1600 x 450, and a very flat one keeps
  // at least one row.
  if (w > kMaxWidth) {
    h = std::max(1, (int)(h * (double)kMaxWidth / w));
    w = kMaxWidth;
  }
  Bitmap canvas(w, h, PixelFormat32bppARGB);
  if (canvas.GetLastStatus() != Ok) return false;
  {
    // The block ends the Graphics before LockBits, which needs the bitmap free of other use.
    Graphics g(&canvas);
    if (g.GetLastStatus() != Ok) return false;
    g.Clear(Color(0, 255, 255, 255));
    g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
    g.SetPixelOffsetMode(PixelOffsetModeHighQuality);
    // Mirrored edges keep the border opaque; a faded border would read as the picture's own transparency.
    ImageAttributes attrs;
    attrs.SetWrapMode(WrapModeTileFlipXY);
    if (g.DrawImage(&pic, Rect(0, 0, w, h), 0, 0, (int)pic.GetWidth(), (int)pic.GetHeight(), UnitPixel, &attrs) != Ok)
      return false;
  }
  Rect all(0, 0, w, h);
  BitmapData data{};
  if (canvas.LockBits(&all, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data) != Ok) return false;
  auto row = [&](int y) { return static_cast<uint8_t*>(data.Scan0) + (ptrdiff_t)y * data.Stride; };
  // One pixel below 250 is enough to treat the picture as already transparent; its alpha is then
  // kept and InkAlpha is not used.
  bool ownAlpha = false;
  for (int y = 0; y < h && !ownAlpha; ++y)
    for (int x = 0; x < w; ++x)
      if (row(y)[4 * x + 3] < 250) {
        ownAlpha = true;
        break;
      }
  int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1;
  for (int y = 0; y < h; ++y) {
    uint8_t* p = row(y);
    for (int x = 0; x < w; ++x, p += 4) {
      if (!ownAlpha) p[3] = (uint8_t)InkAlpha(p[2], p[1], p[0]);
      // Fainter pixels do not widen the crop, though they stay in the result where they fall
      // inside it.
      if (p[3] >= 25) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
  }
  canvas.UnlockBits(&data);
  // No pixel counted as ink, so the import fails before a file is written.
  if (maxX < 0) return false;
  int left = std::max(minX - kMargin, 0), right = std::min(maxX + kMargin, w - 1);
  int top = std::max(minY - kMargin, 0), bottom = std::min(maxY + kMargin, h - 1);
  std::unique_ptr<Bitmap> crop(
      canvas.Clone(Rect(left, top, right - left + 1, bottom - top + 1), PixelFormat32bppARGB));
  if (!crop || crop->GetLastStatus() != Ok) return false;
  std::vector<uint8_t> bytes = PngBytes(*crop, png);
  return !bytes.empty() && WriteFileBytes(destination, bytes);
}
