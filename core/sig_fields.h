// Signature fields of a raw document: the fields of its form that hold a signature, however deep in the
// field tree, what their signatures say, and leaving them out of pages that are copied elsewhere.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "core/post.h"

// Levels of the field tree that the walks below follow.
constexpr int kMaxFieldDepth = 1024;

// Whether the field holds a signature that is there: a /V of its own whose /Contents holds other bytes than
// the zeros that keep room for one. A signature field still to be signed holds none.
bool HoldsSignature(const post::RawPdf& raw, int field);

// The fields of the document's form that hold a signature, in the order of the field tree: fields of type
// /Sig, their own or a parent's, that HoldsSignature, each once, and one value named by two fields once.
std::vector<int> SignedFields(const post::RawPdf& raw);

// What a signature value says.
struct SigValue {
  std::vector<uint8_t> contents;  // /Contents, the signature's bytes
  std::vector<int> ranges;        // /ByteRange; a number that is no integer of int's range is -1
  std::string subFilter;          // /SubFilter without its slash
  std::string time;               // /M as written
  std::wstring reason;            // /Reason
};
// The signature value of a field that HoldsSignature.
SigValue SigValueOf(const post::RawPdf& raw, int field);

// Takes every signature out of a document whose pages (object numbers) are to be copied, so that no copy
// carries one: a widget on those pages that shows a signature leaves its page's /Annots, its normal
// appearance drawn into the page's content where it showed; each field holding a signature, in the form
// or up such a widget's parents, loses its /V and leaves its parent's /Kids. Returns how many fields and
// pages changed.
int LeaveSignaturesOut(post::RawPdf& raw, const std::vector<int>& pages);
