// Pixel budget of decodes and renders.
#include "operations/pixel_budget.h"
#include <climits>
#include "shell/render_cache.h"

// Pointers under 8 bytes start with kWholePageCap, others uncapped.
int64_t DefaultPixelCap() { return sizeof(void*) < 8 ? kWholePageCap : 0; }

int64_t g_pixelCap = DefaultPixelCap();

bool PixelsFit(int64_t w, int64_t h) {
  // These bounds also keep w * h from overflowing 64 bits.
  if (w <= 0 || h <= 0 || w > INT_MAX / 4 || h > INT_MAX) return false;
  if (g_pixelCap > 0 && w * h > g_pixelCap) return false;
  return true;
}
