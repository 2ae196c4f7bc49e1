// Reducing the file size: large images re-encoded as smaller JPEGs, the document written anew.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <fpdfview.h>

// The reload step of Reduce file size, ReloadDoc; tests replace it to make a reload fail.
extern bool (*g_compressReload)(std::vector<uint8_t>&& bytes);

// The figures of the last run that came as far as measuring its result: the size it had to beat (the
// file as opened or last saved, or what Save writes for a document that has no file), the size Save
// writes for the result, and the images re-encoded.
struct CompressFigures {
  uint64_t base = 0;
  uint64_t result = 0;
  int images = 0;
};
extern CompressFigures g_compressFigures;

// A byte count as "N KB" below one MiB, else "N.NN MB".
std::wstring SizeText(uint64_t bytes);
// True when the new size is more than 2 % below the old one.
bool SmallEnough(uint64_t oldSize, uint64_t newSize);
// The percentage by which the size went down, truncated.
int ReducedPercent(uint64_t oldSize, uint64_t newSize);
