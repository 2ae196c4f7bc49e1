// Stream filters of the raw PDF layer, undone as PDFium undoes them for content: Flate (zlib as
// PDFium's inflater reads it, cut-short data giving what came before), LZW, RunLength, ASCIIHex and
// ASCII85, the PNG and TIFF predictors, and filter chains.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "core/post.h"

namespace post {

// Where a filter's own data ended when that cannot be told.
constexpr size_t kEndUnknown = static_cast<size_t>(-1);

// How a filter came out. kFailed: PDFium gives up on the data (and reads the stream undecoded);
// kUnsure: this layer cannot tell what PDFium makes of it, or the output would pass the limit.
enum class FilterResult { kDecoded, kFailed, kUnsure };

// The entries of a Flate or LZW filter's /DecodeParms that PDFium reads.
struct DecodeParms {
    bool present = false;
    int predictor = 0;
    int colors = 1;
    int bitsPerComponent = 8;
    int columns = 1;
    bool earlyChange = true;
};

// A number token (digits, signs and a point) as PDFium reads it as an integer: a real one truncated, a
// lone sign or point 0. False when it is beyond what is read here for sure.
bool IntegerOfNumber(const std::string& word, int& out);

// Reads a /DecodeParms dictionary (its text; references are followed in `raw` when given); false when
// an entry's value cannot be read for sure.
bool ReadDecodeParms(const std::string& dict, const RawPdf* raw, DecodeParms& out);

// Inflates zlib data as PDFium's inflater does: whatever comes out before the data ends or turns bad.
// `end` gets the byte after the stream's checksum when the final block was read, kEndUnknown
// otherwise. False when the output would pass `limit`, or when the data uses a distance beyond the
// window its header declares (PDFium's result then depends on how it feeds the inflater).
bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit, size_t* end = nullptr);
// Deflates data into a zlib stream (FlateDecode) that Inflate reads back whole (core/post_deflate.cpp).
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data);

// Applies one filter by its full or abbreviated name. `end` gets the number of input bytes the
// filter's own data took (kEndUnknown when that cannot be told); it is only meaningful for kDecoded.
FilterResult ApplyFilter(const std::string& name, const DecodeParms& parms, const uint8_t* data, size_t size,
                         std::vector<uint8_t>& out, size_t limit, size_t* end = nullptr);

// The data of stream object `o` as PDFium reads it for content: its /Filter chain undone (an empty
// result, or no filter, gives the stream's own bytes). False when PDFium would fail on a filter or
// meets an image filter (it then reads other bytes than the decoded ones), when a filter name or
// parameter is held in another object and `raw` is null, or when the data would pass `limit`.
bool DecodeStream(const Obj& o, std::vector<uint8_t>& out, size_t limit, const RawPdf* raw = nullptr);

}  // namespace post
