// Raw PDF layer: objects of a whole file written again in place.
#pragma once
#include <cstdint>
#include <map>
#include <vector>
#include "core/post.h"

namespace post {

// In a whole file with one cross-reference table (as PDFium writes one), writes the objects numbered in `bodies`
// with those values (the dictionary of a stream, its data kept); the other objects keep their bytes, and the table
// is written for the new offsets. False, with the file as it was, when an object is not in the table.
bool ReplaceObjectBodies(std::vector<uint8_t>& file, const std::map<int, std::vector<uint8_t>>& bodies);
// ReplaceObjectBodies planned over the file into `out`, the file untouched. The objects' places are not read
// again: the caller reads the planned file. Throws std::bad_alloc when memory runs out.
bool ReplacedObjectBodies(const std::vector<uint8_t>& file, const std::map<int, std::vector<uint8_t>>& bodies,
                          Splice& out);

}  // namespace post
