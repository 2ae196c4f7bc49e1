// Raw PDF layer: the deflater for streams written anew. One block of fixed Huffman codes, matches found
// through a hash chain over the 32 KB window; the zlib header and checksum around it.
#include "core/post_decode.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace post {

namespace {

// Writes bits least significant first, as deflate packs them.
struct BitWriter {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int count = 0;
    void Put(uint32_t bits, int n) {
        acc |= bits << count;
        count += n;
        while (count >= 8) {
            out.push_back((uint8_t)acc);
            acc >>= 8;
            count -= 8;
        }
    }
    // A Huffman code, most significant bit first.
    void Code(uint32_t code, int n) {
        uint32_t r = 0;
        for (int i = 0; i < n; ++i) r |= ((code >> i) & 1) << (n - 1 - i);
        Put(r, n);
    }
    void Flush() {
        if (count > 0) out.push_back((uint8_t)acc);
        acc = 0;
        count = 0;
    }
};

void Literal(BitWriter& w, int v) {
    if (v < 144) w.Code(0x30 + v, 8);
    else if (v < 256) w.Code(0x190 + v - 144, 9);
    else if (v < 280) w.Code(v - 256, 7);
    else w.Code(0xC0 + v - 280, 8);
}

void PutMatch(BitWriter& w, int length, int distance) {
    static const int kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                      33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                      1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
    static const int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    int l = 28;
    while (kLenBase[l] > length) --l;
    Literal(w, 257 + l);
    if (kLenExtra[l]) w.Put(length - kLenBase[l], kLenExtra[l]);
    int d = 29;
    while (kDistBase[d] > distance) --d;
    w.Code(d, 5);
    if (kDistExtra[d]) w.Put(distance - kDistBase[d], kDistExtra[d]);
}

}  // namespace

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
    constexpr int kWindow = 32768, kHashBits = 15, kChain = 32;
    BitWriter w;
    w.out = {0x78, 0x01};
    w.Put(1, 1);  // the last block
    w.Put(1, 2);  // fixed codes
    std::vector<int> head(1 << kHashBits, -1), prev(data.size(), -1);
    auto hash = [&](size_t i) {
        return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & ((1 << kHashBits) - 1);
    };
    auto insert = [&](size_t i) {
        if (i + 2 >= data.size()) return;
        int h = hash(i);
        prev[i] = head[h];
        head[h] = (int)i;
    };
    size_t i = 0;
    while (i < data.size()) {
        int bestLen = 0, bestDist = 0;
        if (i + 2 < data.size()) {
            int cand = head[hash(i)];
            for (int tries = 0; cand >= 0 && tries < kChain && (int)i - cand <= kWindow;
                 ++tries, cand = prev[cand]) {
                size_t limit = std::min<size_t>(258, data.size() - i);
                size_t n = 0;
                while (n < limit && data[cand + n] == data[i + n]) ++n;
                if ((int)n > bestLen) {
                    bestLen = (int)n;
                    bestDist = (int)i - cand;
                    if (n == limit) break;
                }
            }
        }
        if (bestLen >= 3) {
            PutMatch(w, bestLen, bestDist);
            for (int k = 0; k < bestLen; ++k) insert(i + k);
            i += bestLen;
        } else {
            Literal(w, data[i]);
            insert(i);
            ++i;
        }
    }
    Literal(w, 256);
    w.Flush();
    uint32_t a = 1, b = 0;
    for (uint8_t c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (int shift : {24, 16, 8, 0}) w.out.push_back((uint8_t)(((b << 16) | a) >> shift));
    return w.out;
}

}  // namespace post
