// Helpers of the redaction tests: the secret that the redaction fixtures hide, where it may be left, and
// files made of objects written out here.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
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

// A file of the given objects 1..n, each a dictionary body and, when not empty, its stream data.
inline std::vector<uint8_t> FileOf(const std::vector<std::pair<std::string, std::string>>& objs) {
  std::string file = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(file.size());
    const auto& [body, data] = objs[i];
    file += std::to_string(i + 1) + " 0 obj\n";
    if (data.empty()) file += body;
    else file += body.substr(0, body.size() - 2) + "/Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                 "\nendstream";
    file += "\nendobj\n";
  }
  size_t xref = file.size();
  file += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    snprintf(line, sizeof line, "%010u 00000 n \n", (unsigned)off);
    file += line;
  }
  file += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  return std::vector<uint8_t>(file.begin(), file.end());
}

// Two A4 pages, the first showing the secret, that draw forms nested 16 levels deep, each form drawing both
// forms of the level below through resources of its own: 2^16 ways down from each page. (Made here, not
// as a fixture file: the fuzzer takes small fixtures as seeds, and under its sanitizers the walk up to the
// bound outlasts its time limit.)
inline std::vector<uint8_t> NestedFormsFile() {
  std::vector<std::pair<std::string, std::string>> objs = {
      {"<< /Type /Catalog /Pages 2 0 R >>", ""},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 595 842] >>", ""},
      {"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 7 0 R >> /XObject << /A 8 0 R >> >> /Contents 5 0 R >>",
       ""},
      {"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 7 0 R >> /XObject << /A 8 0 R >> >> /Contents 6 0 R >>",
       ""},
      {"<< >>", std::string("BT /F1 24 Tf 72 700 Td (") + kSecret + " on page one) Tj ET /A Do"},
      {"<< >>", "BT /F1 24 Tf 72 700 Td (Public page two) Tj ET /A Do"},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", ""},
  };
  const int levels = 16;
  for (int level = 0; level < levels; ++level)
    for (int k = 0; k < 2; ++k) {
      // A font named apart makes each form's resources its own.
      std::string res = " /Font << /F" + std::to_string(k) + " 7 0 R >>";
      std::string draw = "0 0 1 1 re f";
      if (level + 1 < levels) {
        int next = 8 + 2 * (level + 1);
        res += " /XObject << /A " + std::to_string(next) + " 0 R /B " + std::to_string(next + 1) + " 0 R >>";
        draw = "/A Do /B Do";
      }
      objs.push_back({"<< /Subtype /Form /BBox [0 0 1 1] /Resources <<" + res + " >> >>", draw});
    }
  return FileOf(objs);
}

}  // namespace redacttest
