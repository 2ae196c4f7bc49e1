// Stand-ins for services built on other branches.
#include "operations/pending_deps.h"

std::vector<int> ParsePages(const std::wstring&, int) { return {}; }
