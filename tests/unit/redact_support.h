// Helpers of the redaction tests: the secret that the redaction fixtures hide, and where it may be left.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "core/post.h"
#include "core/post_decode.h"

namespace redacttest {

inline const char kSecret[] = "QUOKKA7731";

// Every way the secret can be written: literal, hex, UTF-16BE and its hex.
inline bool HoldsSecret(const std::vector<uint8_t>& bytes) {
  std::string s(bytes.begin(), bytes.end()), low = s;
  std::transform(low.begin(), low.end(), low.begin(), [](char c) { return (char)tolower((unsigned char)c); });
  std::string word = kSecret, hex, wide, wideHex;
  for (char c : word) {
    char buf[8];
    snprintf(buf, sizeof buf, "%02x", (unsigned char)c);
    hex += buf;
    wide += '\0';
    wide += c;
    wideHex += std::string("00") + buf;
  }
  return s.find(word) != std::string::npos || low.find(hex) != std::string::npos ||
         s.find(wide) != std::string::npos || low.find(wideHex) != std::string::npos;
}

// The secret in the file's bytes or in any of its streams decoded, whether referenced or not.
inline bool SecretInFile(const std::vector<uint8_t>& file) {
  if (HoldsSecret(file)) return true;
  post::RawPdf raw;
  if (!raw.Load(file)) return true;
  std::vector<uint8_t> data;
  for (const post::Obj& o : raw.objs)
    if (o.present && o.hasStream && post::DecodeStream(o, data, 1 << 24) && HoldsSecret(data)) return true;
  return false;
}

}  // namespace redacttest
