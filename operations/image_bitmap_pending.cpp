// Picture decoding is provided by the image tools; until then no picture can be read.
#include <string>
#include <fpdfview.h>

FPDF_BITMAP LoadImageBitmap(const std::wstring&, int& width, int& height) {
  width = height = 0;
  return nullptr;
}
