// Stand-ins for services built on other branches.
#include "operations/pending_deps.h"

std::vector<int> ParsePages(const std::wstring&, int) { return {}; }
std::vector<uint8_t> JpegFromBits(const uint8_t*, int, int, int, int, int, int, int) { return {}; }
