// Stream filters of the raw PDF layer. The inflater decodes canonical Huffman codes one bit at a
// time: content streams are small, and every malformed input ends in a plain false.
#include "core/post_decode.h"

#include <cstring>
#include <string>
#include "core/post_internal.h"

namespace post {

namespace {

constexpr int kMaxBits = 15;

struct BitReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint32_t buf = 0;
    int count = 0;
    bool failed = false;

    int Bits(int need) {
        uint32_t v = buf;
        while (count < need) {
            if (pos >= size) {
                failed = true;
                return 0;
            }
            v |= static_cast<uint32_t>(data[pos++]) << count;
            count += 8;
        }
        buf = v >> need;
        count -= need;
        return static_cast<int>(v & ((1u << need) - 1));
    }
};

struct Huffman {
    short count[kMaxBits + 1];
    short symbol[288];
};

// Builds the decoding tables from code lengths; false when the lengths over-subscribe the code.
// An incomplete code is allowed (a single distance code is), decoding then fails on the gap.
bool Build(Huffman& h, const short* length, int n) {
    memset(h.count, 0, sizeof h.count);
    for (int s = 0; s < n; s++) h.count[length[s]]++;
    if (h.count[0] == n) return true;
    int left = 1;
    for (int len = 1; len <= kMaxBits; len++) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return false;
    }
    short offs[kMaxBits + 1];
    offs[1] = 0;
    for (int len = 1; len < kMaxBits; len++) offs[len + 1] = static_cast<short>(offs[len] + h.count[len]);
    for (int s = 0; s < n; s++)
        if (length[s] != 0) h.symbol[offs[length[s]]++] = static_cast<short>(s);
    return true;
}

// The next symbol, or -1 when the bits run out or name no code.
int Decode(BitReader& in, const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; len++) {
        code |= in.Bits(1);
        if (in.failed) return -1;
        int count = h.count[len];
        if (code - count < first) return h.symbol[index + (code - first)];
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

const short kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const short kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const short kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                             193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const short kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool Codes(BitReader& in, std::vector<uint8_t>& out, size_t limit, const Huffman& lengths, const Huffman& dists) {
    for (;;) {
        int sym = Decode(in, lengths);
        if (sym < 0) return false;
        if (sym < 256) {
            if (out.size() >= limit) return false;
            out.push_back(static_cast<uint8_t>(sym));
            continue;
        }
        if (sym == 256) return true;
        sym -= 257;
        if (sym >= 29) return false;
        size_t len = kLengthBase[sym] + in.Bits(kLengthExtra[sym]);
        int d = Decode(in, dists);
        if (d < 0 || d >= 30) return false;
        size_t dist = kDistBase[d] + in.Bits(kDistExtra[d]);
        if (in.failed || dist > out.size() || len > limit - out.size()) return false;
        size_t from = out.size() - dist;
        for (size_t i = 0; i < len; i++) out.push_back(out[from + i]);
    }
}

bool Stored(BitReader& in, std::vector<uint8_t>& out, size_t limit) {
    in.buf = 0;
    in.count = 0;
    if (in.size - in.pos < 4) return false;
    const uint8_t* p = in.data + in.pos;
    unsigned len = p[0] | (p[1] << 8), nlen = p[2] | (p[3] << 8);
    in.pos += 4;
    if (len != (~nlen & 0xFFFF) || in.size - in.pos < len || len > limit - out.size()) return false;
    out.insert(out.end(), in.data + in.pos, in.data + in.pos + len);
    in.pos += len;
    return true;
}

bool Fixed(BitReader& in, std::vector<uint8_t>& out, size_t limit) {
    static Huffman lengths, dists;
    static const bool built = [] {
        short l[288];
        int s = 0;
        for (; s < 144; s++) l[s] = 8;
        for (; s < 256; s++) l[s] = 9;
        for (; s < 280; s++) l[s] = 7;
        for (; s < 288; s++) l[s] = 8;
        Build(lengths, l, 288);
        for (s = 0; s < 30; s++) l[s] = 5;
        Build(dists, l, 30);
        return true;
    }();
    (void)built;
    return Codes(in, out, limit, lengths, dists);
}

bool Dynamic(BitReader& in, std::vector<uint8_t>& out, size_t limit) {
    static const short order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int nlen = in.Bits(5) + 257, ndist = in.Bits(5) + 1, ncode = in.Bits(4) + 4;
    if (in.failed || nlen > 286 || ndist > 30) return false;
    short lengths[320] = {0};
    for (int i = 0; i < ncode; i++) lengths[order[i]] = static_cast<short>(in.Bits(3));
    Huffman codes, lens, dists;
    if (in.failed || !Build(codes, lengths, 19)) return false;
    int i = 0;
    while (i < nlen + ndist) {
        int sym = Decode(in, codes);
        if (sym < 0) return false;
        if (sym < 16) {
            lengths[i++] = static_cast<short>(sym);
            continue;
        }
        short len = 0;
        int repeat;
        if (sym == 16) {
            if (i == 0) return false;
            len = lengths[i - 1];
            repeat = 3 + in.Bits(2);
        } else if (sym == 17) {
            repeat = 3 + in.Bits(3);
        } else {
            repeat = 11 + in.Bits(7);
        }
        if (in.failed || i + repeat > nlen + ndist) return false;
        while (repeat--) lengths[i++] = len;
    }
    if (lengths[256] == 0) return false;
    if (!Build(lens, lengths, nlen) || !Build(dists, lengths + nlen, ndist)) return false;
    return Codes(in, out, limit, lens, dists);
}

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool AsciiHex(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t limit) {
    out.clear();
    int high = -1;
    for (uint8_t c : in) {
        if (c == '>') break;
        if (IsWhite(c)) continue;
        int v = HexValue(c);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
            continue;
        }
        if (out.size() >= limit) return false;
        out.push_back(static_cast<uint8_t>(high << 4 | v));
        high = -1;
    }
    if (high >= 0) out.push_back(static_cast<uint8_t>(high << 4));
    return out.size() <= limit;
}

bool Ascii85(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t limit) {
    out.clear();
    uint32_t group = 0;
    int n = 0;
    for (size_t i = 0; i < in.size(); i++) {
        uint8_t c = in[i];
        if (c == '~') break;
        if (IsWhite(c)) continue;
        if (c == 'z' && n == 0) {
            if (limit - out.size() < 4) return false;
            out.insert(out.end(), 4, 0);
            continue;
        }
        if (c < '!' || c > 'u') return false;
        uint64_t next = static_cast<uint64_t>(group) * 85 + (c - '!');
        if (next > 0xFFFFFFFFu) return false;
        group = static_cast<uint32_t>(next);
        if (++n == 5) {
            if (limit - out.size() < 4) return false;
            for (int k = 3; k >= 0; k--) out.push_back(static_cast<uint8_t>(group >> (8 * k)));
            group = 0;
            n = 0;
        }
    }
    if (n == 1) return false;
    if (n > 1) {
        uint64_t padded = group;
        for (int k = n; k < 5; k++) padded = padded * 85 + 84;
        if (padded > 0xFFFFFFFFu || limit - out.size() < static_cast<size_t>(n - 1)) return false;
        for (int k = 0; k < n - 1; k++) out.push_back(static_cast<uint8_t>(padded >> (8 * (3 - k))));
    }
    return true;
}

// The names of a /Filter value: one name, or an array of names; false for anything else.
bool FilterNames(const std::string& value, std::vector<std::string>& names) {
    std::vector<uint8_t> v = Bytes(value);
    size_t pos = 0;
    Tok t = Next(v, pos, v.size());
    if (t.kind == 0) return true;
    if (t.kind == 2) {
        names.emplace_back(v.begin() + t.start, v.begin() + t.end);
        return Next(v, pos, v.size()).kind == 0;
    }
    if (t.kind != 7) return false;
    for (;;) {
        t = Next(v, pos, v.size());
        if (t.kind == 8) return Next(v, pos, v.size()).kind == 0;
        if (t.kind != 2) return false;
        names.emplace_back(v.begin() + t.start, v.begin() + t.end);
    }
}

// True when a /DecodeParms value asks for a predictor, which this layer does not undo.
bool HasPredictor(const std::string& parms) {
    std::vector<uint8_t> v = Bytes(parms);
    for (size_t at = 0; (at = parms.find("/Predictor", at)) != std::string::npos; at += 10) {
        size_t pos = at + 10;
        Tok t = Next(v, pos, v.size());
        int64_t n = 0;
        if (!IntToken(v, t, &n) || n > 1) return true;
    }
    return false;
}

}  // namespace

bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit) {
    out.clear();
    BitReader in{data, size};
    // A zlib header when the two bytes make one (deflate, no preset dictionary); raw deflate otherwise.
    if (size >= 2 && (data[0] & 0x0F) == 8 && (data[0] >> 4) <= 7 && ((data[0] << 8) | data[1]) % 31 == 0) {
        if (data[1] & 0x20) return false;
        in.pos = 2;
    }
    for (;;) {
        int last = in.Bits(1);
        int type = in.Bits(2);
        if (in.failed) return false;
        bool ok = type == 0 ? Stored(in, out, limit) : type == 1 ? Fixed(in, out, limit)
                : type == 2 ? Dynamic(in, out, limit) : false;
        if (!ok || in.failed) return false;
        if (last) return true;
    }
}

bool DecodeStream(const Obj& o, std::vector<uint8_t>& out, size_t limit) {
    if (!o.present || !o.hasStream) return false;
    std::vector<std::string> filters;
    if (!FilterNames(GetKey(o.body, "/Filter"), filters)) return false;
    for (const char* key : {"/DecodeParms", "/DP"}) {
        std::string parms = GetKey(o.body, key);
        if (FirstRef(parms) > 0 || HasPredictor(parms)) return false;
    }
    out = o.stream;
    if (out.size() > limit) return false;
    std::vector<uint8_t> next;
    for (const std::string& f : filters) {
        bool ok;
        if (f == "/FlateDecode" || f == "/Fl") ok = Inflate(out.data(), out.size(), next, limit);
        else if (f == "/ASCIIHexDecode" || f == "/AHx") ok = AsciiHex(out, next, limit);
        else if (f == "/ASCII85Decode" || f == "/A85") ok = Ascii85(out, next, limit);
        else ok = false;
        if (!ok) return false;
        out.swap(next);
    }
    return true;
}

}  // namespace post
