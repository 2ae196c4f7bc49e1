// Digital signatures of a document: reading and verification.
#pragma once
#include <cstdint>
#include <vector>
#include "core/app_types.h"

std::vector<SigInfo> ReadSignatures(FPDF_DOCUMENT doc, const std::vector<uint8_t>& bytes);
