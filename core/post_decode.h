// Stream filters of the raw PDF layer: the decoded data of a stream object, for the filters that
// page content uses (Flate, ASCIIHex, ASCII85).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "core/post.h"

namespace post {

// Inflates zlib-wrapped or raw deflate data into `out`; false when the data is damaged, ends
// before its last block, or would decode to more than `limit` bytes.
bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit);

// The data of stream object `o` with its /Filter chain undone; false for a filter this layer does
// not decode (or a predictor, or filter names held in other objects), damaged data, or more than
// `limit` bytes.
bool DecodeStream(const Obj& o, std::vector<uint8_t>& out, size_t limit);

}  // namespace post
