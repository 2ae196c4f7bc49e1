// The saved-signature store: drawn signatures as stroke files (.sig) and imported pictures as
// transparent PNGs, in the user's roaming application data.
#pragma once
#include <windows.h>
#include <gdiplus.h>
#include <string>
#include <vector>

using Strokes = std::vector<std::vector<Gdiplus::PointF>>;

struct SavedSig {
  std::wstring path;
  bool isImage = false;
  Strokes strokes;  // empty for an image
};

// %APPDATA%\VarnelDesk\signatures, created (with its parents) on every call.
std::wstring SigDir();
// (NewSigPath and ImportSigImage are declared with the editing entry points in editing.h.)

// Every usable signature of the store, sorted by path (oldest first).
std::vector<SavedSig> LoadSigs();
// The stroke file text: "%.1f,%.1f;" per point, one line per stroke, each ending in a line feed.
std::string SigText(const Strokes& strokes);
// Strokes of a stroke file; lines without a readable point are dropped.
Strokes ParseSig(const char* data, size_t size);
// Writes the strokes as a new stroke file of the store; true when it was written.
bool SaveSig(const Strokes& strokes);

// Alpha of an opaque pixel by its darkness: 0 for light background, 255 for ink, partial between.
int InkAlpha(int r, int g, int b);
