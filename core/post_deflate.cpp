// Raw PDF layer: the deflater for streams written anew. Blocks of Huffman codes made for their own symbols,
// matches found through a hash chain over the 32 KB window; the zlib header and checksum around it.
#include "core/post_decode.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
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

const int kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,    33,    49,    65,    97,    129,
                           193,  257,  385,  513,  769,  1025, 1537, 2049, 3073,  4097,  6145,  8193, 12289, 16385, 24577};
const int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a block header lists the lengths of the code-length code.
const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// One symbol of the block: a literal or a length (sym), with its distance (dist, 0xFFFF for a literal) and
// the values of their extra bits.
struct Sym {
    uint16_t sym, dist, lenExtra, distExtra;
};

// Huffman code lengths for the frequencies, none longer than `limit`: where the tree is too deep, the
// frequencies are flattened until it fits. Every alphabet holds two symbols at least (EnsureTwo), so the
// code is complete, as inflaters require.
std::vector<uint8_t> CodeLengths(std::vector<uint32_t> freq, int limit) {
    const size_t n = freq.size();
    std::vector<uint8_t> len(n, 0);
    for (;;) {
        using Node = std::pair<uint64_t, int>;
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
        std::vector<int> parent(2 * n, -1);
        for (size_t i = 0; i < n; ++i)
            if (freq[i]) queue.push({freq[i], (int)i});
        int next = (int)n;
        while (queue.size() > 1) {
            Node a = queue.top();
            queue.pop();
            Node b = queue.top();
            queue.pop();
            parent[a.second] = parent[b.second] = next;
            queue.push({a.first + b.first, next++});
        }
        int deepest = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!freq[i]) continue;
            int depth = 0;
            for (int p = (int)i; parent[p] >= 0; p = parent[p]) ++depth;
            len[i] = (uint8_t)depth;
            deepest = std::max(deepest, depth);
        }
        if (deepest <= limit) return len;
        for (uint32_t& f : freq)
            if (f) f = (f >> 1) | 1;
    }
}

void EnsureTwo(std::vector<uint32_t>& freq) {
    int used = 0;
    for (uint32_t f : freq) used += f != 0;
    for (size_t i = 0; used < 2 && i < freq.size(); ++i)
        if (!freq[i]) {
            freq[i] = 1;
            ++used;
        }
}

// Canonical codes for the lengths.
std::vector<uint32_t> CodesOf(const std::vector<uint8_t>& len) {
    int count[16] = {0}, next[16] = {0};
    for (uint8_t l : len) count[l]++;
    count[0] = 0;
    for (int bits = 1, code = 0; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint32_t> codes(len.size(), 0);
    for (size_t i = 0; i < len.size(); ++i)
        if (len[i]) codes[i] = next[len[i]]++;
    return codes;
}

// One block with codes made for its own symbols.
void WriteBlock(BitWriter& w, const std::vector<Sym>& syms, bool last) {
    std::vector<uint32_t> litFreq(286, 0), distFreq(30, 0);
    for (const Sym& s : syms) {
        litFreq[s.sym]++;
        if (s.dist != 0xFFFF) distFreq[s.dist]++;
    }
    litFreq[256]++;
    EnsureTwo(litFreq);
    EnsureTwo(distFreq);
    const std::vector<uint8_t> litLen = CodeLengths(litFreq, 15), distLen = CodeLengths(distFreq, 15);
    int hlit = 286, hdist = 30;
    while (hlit > 257 && !litLen[hlit - 1]) --hlit;
    while (hdist > 1 && !distLen[hdist - 1]) --hdist;
    std::vector<uint8_t> all(litLen.begin(), litLen.begin() + hlit);
    all.insert(all.end(), distLen.begin(), distLen.begin() + hdist);
    // The lengths with their runs: 16 repeats the previous length 3 to 6 times, 17 and 18 give 3 to 10 and
    // 11 to 138 zeros.
    std::vector<std::pair<uint8_t, uint8_t>> runs;
    for (size_t i = 0; i < all.size();) {
        const uint8_t l = all[i];
        size_t run = 1;
        while (i + run < all.size() && all[i + run] == l) ++run;
        if (l == 0 && run >= 3) {
            size_t r = std::min<size_t>(run, 138);
            runs.push_back(r >= 11 ? std::make_pair(uint8_t(18), uint8_t(r - 11)) : std::make_pair(uint8_t(17), uint8_t(r - 3)));
            i += r;
        } else if (l != 0 && run >= 4) {
            size_t r = std::min<size_t>(run - 1, 6);
            runs.push_back({l, 0});
            runs.push_back({16, uint8_t(r - 3)});
            i += 1 + r;
        } else {
            runs.push_back({l, 0});
            ++i;
        }
    }
    std::vector<uint32_t> runFreq(19, 0);
    for (const auto& r : runs) runFreq[r.first]++;
    EnsureTwo(runFreq);
    const std::vector<uint8_t> runLen = CodeLengths(runFreq, 7);
    int hclen = 19;
    while (hclen > 4 && !runLen[kOrder[hclen - 1]]) --hclen;
    const std::vector<uint32_t> litCode = CodesOf(litLen), distCode = CodesOf(distLen), runCode = CodesOf(runLen);

    w.Put(last ? 1 : 0, 1);
    w.Put(2, 2);  // dynamic codes
    w.Put(hlit - 257, 5);
    w.Put(hdist - 1, 5);
    w.Put(hclen - 4, 4);
    for (int i = 0; i < hclen; ++i) w.Put(runLen[kOrder[i]], 3);
    for (const auto& r : runs) {
        w.Code(runCode[r.first], runLen[r.first]);
        if (r.first == 16) w.Put(r.second, 2);
        else if (r.first == 17) w.Put(r.second, 3);
        else if (r.first == 18) w.Put(r.second, 7);
    }
    for (const Sym& s : syms) {
        w.Code(litCode[s.sym], litLen[s.sym]);
        if (s.sym <= 256) continue;
        if (kLenExtra[s.sym - 257]) w.Put(s.lenExtra, kLenExtra[s.sym - 257]);
        w.Code(distCode[s.dist], distLen[s.dist]);
        if (kDistExtra[s.dist]) w.Put(s.distExtra, kDistExtra[s.dist]);
    }
    w.Code(litCode[256], litLen[256]);
}

Sym Match(int length, int distance) {
    int l = 28;
    while (kLenBase[l] > length) --l;
    int d = 29;
    while (kDistBase[d] > distance) --d;
    return {uint16_t(257 + l), uint16_t(d), uint16_t(length - kLenBase[l]), uint16_t(distance - kDistBase[d])};
}

}  // namespace

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
    constexpr int kWindow = 32768, kHashBits = 15, kChain = 32;
    // Blocks of this many symbols, each with codes of its own.
    constexpr size_t kBlock = 1 << 15;
    BitWriter w;
    w.out = {0x78, 0x01};
    std::vector<Sym> syms;
    syms.reserve(std::min(data.size(), kBlock));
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
            syms.push_back(Match(bestLen, bestDist));
            for (int k = 0; k < bestLen; ++k) insert(i + k);
            i += bestLen;
        } else {
            syms.push_back({data[i], 0xFFFF, 0, 0});
            insert(i);
            ++i;
        }
        if (syms.size() == kBlock && i < data.size()) {
            WriteBlock(w, syms, false);
            syms.clear();
        }
    }
    WriteBlock(w, syms, true);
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
