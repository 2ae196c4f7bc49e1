/*
 * Reads both ends of a file to tell whole PDFs from partial ones; the path version opens the file
 * and reduces the three-way answer to yes or no.
 */
#include "core/whole_pdf.h"
#include <cstring>

PdfShape ShapeOfPdf(HANDLE f, int64_t size) {
  if (size <= 0) return PdfShape::NotPdf;
  char head[5], tail[2048];
  DWORD got = 0;
  LARGE_INTEGER at{};
  DWORD want = size < 5 ? static_cast<DWORD>(size) : 5;
  if (!SetFilePointerEx(f, at, nullptr, FILE_BEGIN) || !ReadFile(f, head, want, &got, nullptr) || got != want)
    return PdfShape::Unfinished;
  // Shorter files are compared as far as they go: three bytes "%PD" match and end as Unfinished
  // below.
  if (memcmp(head, "%PDF-", got) != 0) return PdfShape::NotPdf;
  if (size < 16) return PdfShape::Unfinished;
  DWORD tailSize = size > 2048 ? 2048 : static_cast<DWORD>(size);
  at.QuadPart = size - tailSize;
  if (!SetFilePointerEx(f, at, nullptr, FILE_BEGIN) || !ReadFile(f, tail, tailSize, &got, nullptr) || got != tailSize)
    return PdfShape::Unfinished;
  for (DWORD i = 0; i + 5 <= tailSize; ++i)
    if (memcmp(tail + i, "%%EOF", 5) == 0) return PdfShape::Whole;
  return PdfShape::Unfinished;
}

bool IsWholePdf(const std::wstring& path) {
  // Sharing reads only, the open fails while another handle has write access, so the answer is
  // then false.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool whole = GetFileSizeEx(f, &size) && ShapeOfPdf(f, size.QuadPart) == PdfShape::Whole;
  CloseHandle(f);
  return whole;
}
