// How many pixels one decoded picture or rendered page may take.
#pragma once
#include <cstdint>

// Pixel cap of one picture; 0 for none (allocations are then checked where they happen). The 32-bit
// build starts at 50,000,000 pixels, the limit of its address space for one page bitmap; tests set it.
extern int64_t g_pixelCap;
// The cap the build starts with.
int64_t DefaultPixelCap();
// True when a w x h 32-bit picture may be allocated: both sides positive, a row's bytes within an int,
// and the pixel count within g_pixelCap when it is set. Computed in 64 bits.
bool PixelsFit(int64_t w, int64_t h);
