#include "core/signatures.h"

std::vector<SigInfo> ReadSignatures(FPDF_DOCUMENT, const std::vector<uint8_t>&) { return {}; }
