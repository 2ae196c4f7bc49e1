// JPEG encoding in memory, and the exports of a document to JPEG images and to text.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

// The JPEG file image of a raw picture scaled to outWidth x outHeight; empty on any failure.
// Rows run top first, `stride` bytes apart. bytesPerPixel 1 is 8-bit gray; 3 or more: each pixel's
// first three bytes are blue, green, red and the rest is ignored; 2 is refused. quality: 0 to 100.
std::vector<uint8_t> JpegFromBits(const uint8_t* bits, int width, int height, int stride, int bytesPerPixel,
                                  int outWidth, int outHeight, int quality);

struct App;
struct WriteRun;

// Every page of the current tab, taken at the start, as "<stem>-<n>.jpg" at 150 dpi in `folder`, each written
// beside its file first and then put in its place; the count of files written, -1 without a JPEG encoder. A
// progress box counts the pages; its Cancel, or the box stopped from outside, stops the run before the next
// page (`run->stopped`), and a page that cannot be made into an image (over the pixel budget, say) or written
// stops it there (`run->failed` names the file and the reason). The images written stay.
int SavePagesAsJpg(const std::wstring& folder, WriteRun* run = nullptr);
// The text of every page of the current tab as a UTF-8 file with a byte-order mark, pages ending in
// CR LF CR LF; true when the whole file was written, else `error`, when given, says why (WriteFileBytes).
bool SaveDocText(const std::wstring& path, DWORD* error = nullptr);

// The file SavePagesAsJpg writes page `page` (zero-based) of the tab (null: the current tab) to.
std::wstring JpgPath(const std::wstring& folder, int page, const App* tab = nullptr);

// The commands PdfToJpg and PdfToText (operations.h) ask for the folder or file and call these: every page
// as a JPEG image in the folder, the count of files written; the result shown: the count when every page was
// written, else where the run stopped ("M of N") after the failure that stopped it. -1 (nothing written) when
// a tab holds one of the files (HeldFileRefusal, reported) or there is no JPEG encoder.
int PdfToJpgIn(const std::wstring& folder);
// The text of the document to the file, the result shown (a failure with its reason); a file a tab holds is
// refused. True when written.
bool PdfToTextFile(const std::wstring& path);
