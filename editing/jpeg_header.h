// What the header of a JPEG file tells before any decoding: its frame, colour layout and EXIF orientation.
#pragma once
#include <cstddef>
#include <cstdint>

struct JpegHeader {
  int frameType = 0;   // the SOF marker's second byte: 0xC0 baseline, 0xC1 extended, 0xC2 progressive, ...
  int width = 0, height = 0;
  int components = 0;  // 1 gray, 3 YCbCr or RGB, 4 CMYK or YCCK
  int bits = 0;        // bits per component
  bool adobe = false;  // an Adobe APP14 segment: its CMYK values are stored inverted
  int orientation = 1; // EXIF orientation, 1 when there is none
};

// Reads the segments before the first scan; false when the bytes are not a JPEG with a frame header.
bool ReadJpegHeader(const uint8_t* data, size_t size, JpegHeader& out);

// Whether a PDF can carry the file's own bytes as a /DCTDecode image that every reader draws as the file
// shows: Huffman-coded 8-bit gray, colour, or CMYK stored inverted as Adobe writes it.
bool JpegGoesInAsItIs(const JpegHeader& h);
