// Whether a file holds a whole PDF, as far as its first and last bytes tell. Shared by the spool pickup
// and the Office add-in (a library of its own, which compiles whole_pdf.cpp too).
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

enum class PdfShape {
  Whole,       // "%PDF-" first, "%%EOF" within the last 2048 bytes, at least 16 bytes in all
  Unfinished,  // begins as a PDF but is too short or has no "%%EOF" near its end, or could not be read
  NotPdf,      // empty, or does not begin with "%PDF-"
};

// The shape of an open file of `size` bytes. Only its first 5 and last 2048 bytes are read.
PdfShape ShapeOfPdf(HANDLE file, int64_t size);
// Whether the file at the path is a whole PDF; false when it cannot be opened for reading.
bool IsWholePdf(const std::wstring& path);
