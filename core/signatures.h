// Digital signatures of a document: reading and verification.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "core/app_types.h"

// One record per signature of the document, in the order of its form's field tree, however deep the field
// and whichever parent gives its type, verified against `bytes`, the file it was loaded from. A signature
// field still waiting to be signed (its value missing, or without signature bytes) is no signature.
// Certificate chains are built by `engine` (null: the system's default engine).
std::vector<SigInfo> ReadSignatures(FPDF_DOCUMENT doc, const std::vector<uint8_t>& bytes,
                                    HCERTCHAINENGINE engine = nullptr);
// A PDF date ("D:YYYYMMDDHHmmSS+hh'mm'") as readable text; other input comes back unchanged.
std::wstring SigTime(const std::string& pdfDate);

// What a /ByteRange allows: hashing (four ranges inside the file) and whole-file coverage (the ranges are
// exactly the file around the signature's own /Contents string of contentsLen bytes, a hex string that may
// hold white space among its digits).
struct RangeVerdict {
  bool wellFormed = false;
  bool coversWholeFile = false;
};
RangeVerdict CheckByteRange(const std::vector<int>& ranges, const std::vector<uint8_t>& file, size_t contentsLen);

