// Reading the segments of a JPEG file up to its first scan.
#include "editing/jpeg_header.h"
#include <cstring>

namespace {
// Walks a JPEG's marker segments from the start-of-image bytes to the first scan, gathering the
// frame header, the EXIF orientation and the Adobe marker without decoding pixels. Each segment's
// length is checked against the buffer before its body is read. The filled header then decides
// whether the file's bytes can be embedded unchanged.
unsigned Be16(const uint8_t* p) { return (unsigned)p[0] << 8 | p[1]; }

// The orientation tag (274) of IFD0 in an EXIF segment's body ("Exif\0\0" and a TIFF structure); 1 if none.
int ExifOrientation(const uint8_t* p, size_t n) {
  // Six identifier bytes plus the eight-byte TIFF header make 14, so the fixed reads at offsets 0
  // to 7 below stay inside the body.
  if (n < 14 || memcmp(p, "Exif\0\0", 6) != 0) return 1;
  p += 6, n -= 6;
  bool le = p[0] == 'I' && p[1] == 'I';
  if (!le && !(p[0] == 'M' && p[1] == 'M')) return 1;
  auto u16 = [&](size_t at) -> unsigned { return le ? p[at] | p[at + 1] << 8 : p[at] << 8 | p[at + 1]; };
  auto u32 = [&](size_t at) -> uint32_t { return le ? u16(at) | (uint32_t)u16(at + 2) << 16 : (uint32_t)u16(at) << 16 | u16(at + 2); };
  if (u16(2) != 42) return 1;
  uint32_t ifd = u32(4);
  // The offset is compared first so that the unsigned subtraction cannot wrap.
  if (ifd > n || n - ifd < 2) return 1;
  unsigned count = u16(ifd);
  for (unsigned i = 0; i < count; ++i) {
    size_t e = ifd + 2 + (size_t)i * 12;
    if (e + 12 > n) break;
    if (u16(e) == 0x0112 && u16(e + 2) == 3 && u32(e + 4) >= 1) return (int)u16(e + 8);
  }
  return 1;
}
}  // namespace

bool ReadJpegHeader(const uint8_t* data, size_t size, JpegHeader& out) {
  out = JpegHeader{};
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  size_t at = 2;
  bool exifSeen = false;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return false;
    int marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) break;  // end of image, start of scan
    unsigned len = Be16(data + at + 2);
    // The length counts its own two bytes but not the marker: a length of 17 leaves a 15-byte body
    // and moves `at` on by 19.
    if (len < 2 || at + 2 + len > size) return false;
    const uint8_t* body = data + at + 4;
    size_t n = len - 2;
    // C4, C8 and CC lie in the same range but are not frame headers.
    bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof && !out.frameType) {
      if (n < 6) return false;
      out.frameType = marker;
      out.bits = body[0];
      out.height = (int)Be16(body + 1);
      out.width = (int)Be16(body + 3);
      out.components = body[5];
    } else if (marker == 0xE1 && !exifSeen && n >= 6 && memcmp(body, "Exif\0\0", 6) == 0) {
      exifSeen = true;
      out.orientation = ExifOrientation(body, n);
    } else if (marker == 0xEE && n >= 5 && memcmp(body, "Adobe", 5) == 0) {
      out.adobe = true;
    }
    at += 2 + len;
  }
  return out.frameType != 0;
}

bool JpegGoesInAsItIs(const JpegHeader& h) {
  bool huffman = h.frameType == 0xC0 || h.frameType == 0xC1 || h.frameType == 0xC2;
  // Four components need the Adobe segment.
  bool layout = h.components == 1 || h.components == 3 || (h.components == 4 && h.adobe);
  return huffman && layout && h.bits == 8 && h.width > 0 && h.height > 0;
}
