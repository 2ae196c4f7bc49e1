// Raw PDF layer: the version a file declares, in its header and in its catalogue.
#include "post_internal.h"

#include <algorithm>
#include <cstring>

namespace post {

namespace {

// Where the header starts: "%PDF-" within the first 1024 bytes, as PDFium looks for it; npos when none.
size_t HeaderAt(const std::vector<uint8_t>& file) {
    static const char kMark[] = "%PDF-";
    const auto end = file.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(file.size(), 1024 + 5));
    auto it = std::search(file.begin(), end, kMark, kMark + 5);
    return it == end ? std::string::npos : static_cast<size_t>(it - file.begin());
}

bool Digit(uint8_t c) { return c >= '0' && c <= '9'; }

// "1.7" as 17; 0 for anything else.
int VersionOf(const uint8_t* p, size_t n) {
    if (n != 3 || !Digit(p[0]) || p[1] != '.' || !Digit(p[2])) return 0;
    return (p[0] - '0') * 10 + (p[2] - '0');
}

}  // namespace

int HeaderVersion(const std::vector<uint8_t>& file) {
    const size_t at = HeaderAt(file);
    if (at == std::string::npos || file.size() < at + 8) return 0;
    // PDFium reads the digits at the places of major and minor, whatever stands between them.
    const uint8_t major = file[at + 5], minor = file[at + 7];
    return (Digit(major) ? (major - '0') * 10 : 0) + (Digit(minor) ? minor - '0' : 0);
}

bool SetHeaderVersion(std::vector<uint8_t>& file, int version) {
    const size_t at = HeaderAt(file);
    if (version < 10 || version > 99 || at == std::string::npos || file.size() < at + 8) return false;
    file[at + 5] = static_cast<uint8_t>('0' + version / 10);
    file[at + 6] = '.';
    file[at + 7] = static_cast<uint8_t>('0' + version % 10);
    return true;
}

int DeclaredVersion(const RawPdf& pdf) {
    int catalogue = 0;
    if (pdf.root > 0 && static_cast<size_t>(pdf.root) < pdf.objs.size()) {
        std::string value = GetKey(pdf.objs[pdf.root].body, "/Version");
        // The name may stand in an object of its own.
        const int ref = FirstRef(value);
        if (ref > 0 && static_cast<size_t>(ref) < pdf.objs.size() && !pdf.objs[ref].hasStream) {
            const std::vector<uint8_t>& b = pdf.objs[ref].body;
            value.assign(b.begin(), b.end());
        }
        std::vector<uint8_t> text(value.begin(), value.end());
        size_t pos = 0;
        Tok t = Next(text, pos, text.size());
        if (t.kind == 2) {
            const std::string name = DecodeName(text, t);
            catalogue = VersionOf(reinterpret_cast<const uint8_t*>(name.data()), name.size());
        }
    }
    return std::max(pdf.version, catalogue);
}

int VersionNeededBy(const Protection& p) {
    if (p.v >= 5) return 17;
    if (p.v == 4) return p.cipher == Cipher::Aes128 ? 16 : 15;
    if (p.v >= 2) return 14;
    return 0;
}

}  // namespace post
