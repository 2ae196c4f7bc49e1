// The signatures viewer: what the document core found out about each digital signature.
#pragma once
#include <string>
#include "core/app_types.h"

// The text shown for signature index (zero-based) of count.
std::wstring SigText(const SigInfo& sig, int index, int count);
// ShowSignatures, the View signatures and certificates command, is declared in operations/operations.h.
