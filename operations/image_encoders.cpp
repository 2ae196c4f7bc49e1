// Lookup of GDI+ image encoders by MIME type.
#include "operations/operations.h"
#include <gdiplus.h>
#include <vector>

// Fills a buffer of the byte size GDI+ reports and copies the CLSID of the first encoder whose
// MIME type matches exactly, returning its index, or -1 with clsid untouched.
int EncoderClsid(const wchar_t* mime, CLSID* clsid) {
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  if (!size) return -1;
  std::vector<BYTE> buf(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
  if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return -1;
  for (UINT i = 0; i < count; ++i)
    if (wcscmp(codecs[i].MimeType, mime) == 0) {
      *clsid = codecs[i].Clsid;
      return (int)i;
    }
  return -1;
}
