// Stream filters of the raw PDF layer, each following PDFium's own decoder step by step, so that
// content reads here as it renders there. The inflater decodes canonical Huffman codes one bit at a
// time and, like zlib, keeps what it wrote before the data ends or turns bad.
#include "core/post_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include "core/post_internal.h"

namespace post {

namespace {

constexpr int kMaxBits = 15;
constexpr uint32_t kRunLengthCap = 20 * 1024 * 1024;  // PDFium refuses RunLength output this large

struct BitReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint32_t buf = 0;
    int count = 0;
    bool failed = false;

    // Takes bits from the low end of each byte, as deflate packs them. From 0xB5 (10110101),
    // Bits(3) gives 101 = 5 and keeps 10110 with count 5. Fewer than 8 bits remain after a
    // successful call, so pos is the next untouched byte. `failed` stays set once the data runs
    // out, so callers may make several reads and test it once; the values read after that mean
    // nothing.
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

// A canonical code needs no stored code values: count[len] is the number of codes of each length,
// and symbol lists the symbols ordered by code length, then by value. 288 entries hold the largest
// alphabet, the fixed literal/length code.
struct Huffman {
    short count[kMaxBits + 1];
    short symbol[288];
};

// Builds the decoding tables from code lengths, with zlib's rules: an over-subscribed code is refused,
// and so is an incomplete one, except a literal/length or distance code made of one code of one bit.
// A code of no lengths at all is built; decoding then fails on its first symbol.
bool Build(Huffman& h, const short* length, int n, bool codeLengths) {
    memset(h.count, 0, sizeof h.count);
    for (int s = 0; s < n; s++) h.count[length[s]]++;
    if (h.count[0] == n) return true;
    // `left` is the number of codes still free at the current length; it doubles with each further
    // bit. Lengths 1, 2, 2 give 2 - 1 = 1, then 2 - 2 = 0, a complete code. Below zero there are
    // more codes than bit patterns.
    int left = 1, max = 0;
    for (int len = 1; len <= kMaxBits; len++) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return false;
        if (h.count[len]) max = len;
    }
    if (left > 0 && (codeLengths || max != 1)) return false;
    short offs[kMaxBits + 1];
    // offs[len] is where the symbols of that length start. Lengths {2, 1, 0, 2} for symbols 0 to 3
    // give offs[1] = 0 and offs[2] = 1, so the table becomes 1, 0, 3.
    offs[1] = 0;
    for (int len = 1; len < kMaxBits; len++) offs[len + 1] = static_cast<short>(offs[len] + h.count[len]);
    for (int s = 0; s < n; s++)
        if (length[s] != 0) h.symbol[offs[length[s]]++] = static_cast<short>(s);
    return true;
}

// The next symbol, or -1 when the bits run out or name no code.
int Decode(BitReader& in, const Huffman& h) {
    // `first` is the first code of the current length and `index` the place of its symbol. With
    // the table 1, 0, 3 (one code of 1 bit, two of 2 bits), the bits 1, 1 miss at length 1, which
    // moves index to 1 and first to 2; at length 2 code 3 lies within 2 to 3 and gives symbol[1 +
    // 1] = 3.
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

// Indexed by symbol - 257. Symbol 266 has index 9: base 13 with one extra bit, so a length of 13
// or 14.
const short kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const short kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by distance symbol. Symbol 4 has base 5 and one extra bit, so a distance of 5 or 6.
const short kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                             193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const short kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// How a block ended: read whole, the data ran out or turned bad (what came before stays), or the
// output passed the limit or left what can be told.
enum class Block { kDone, kStopped, kUnsure };

// The reader and the output live across blocks, because a block may start in the middle of a byte
// and a match may reach back into what earlier blocks wrote.
struct Inflater {
    BitReader in;
    std::vector<uint8_t>& out;
    size_t limit;
    size_t window;

    // Decodes literals and matches until the end symbol 256. Bytes already written stay in `out`
    // whichever way the block ends.
    Block Codes(const Huffman& lengths, const Huffman& dists) {
        for (;;) {
            int sym = Decode(in, lengths);
            if (sym < 0) return Block::kStopped;
            if (sym < 256) {
                if (out.size() >= limit) return Block::kUnsure;
                out.push_back(static_cast<uint8_t>(sym));
                continue;
            }
            if (sym == 256) return Block::kDone;
            sym -= 257;
            // The fixed code also has symbols 286 and 287, which stand for no length.
            if (sym >= 29) return Block::kStopped;
            size_t len = kLengthBase[sym] + in.Bits(kLengthExtra[sym]);
            int d = Decode(in, dists);
            if (d < 0 || d >= 30) return Block::kStopped;
            size_t dist = kDistBase[d] + in.Bits(kDistExtra[d]);
            // One test covers both reads of extra bits. A distance beyond the output so far would
            // point before its start, so it has to be refused before `from` is computed.
            if (in.failed || dist > out.size()) return Block::kStopped;
            // The data reaches further back than the window its own header declares, though the
            // bytes are still in `out`.
            if (dist > window) return Block::kUnsure;
            // `out` does not grow past the limit, so the subtraction cannot wrap.
            if (len > limit - out.size()) return Block::kUnsure;
            size_t from = out.size() - dist;
            // Copied byte by byte because source and target may overlap: distance 1 and length 5
            // repeat the last byte five times, each copy reading the one before.
            for (size_t i = 0; i < len; i++) out.push_back(out[from + i]);
        }
    }

    // A stored block cut short gives the bytes it has, as zlib copies them as they come.
    Block Stored() {
        // A stored block starts on a byte boundary. The reader holds less than one byte, so
        // dropping its bits leaves pos at the length field.
        in.buf = 0;
        in.count = 0;
        if (in.size - in.pos < 4) return Block::kStopped;
        const uint8_t* p = in.data + in.pos;
        unsigned len = p[0] | (p[1] << 8), nlen = p[2] | (p[3] << 8);
        in.pos += 4;
        // The second field is the one's complement of the first: length 0x0005 needs 0xFFFA beside
        // it.
        if (len != (~nlen & 0xFFFF)) return Block::kStopped;
        size_t have = std::min<size_t>(len, in.size - in.pos);
        // Tested before the copy, so a block that would pass the limit adds none of its bytes.
        if (have > limit - out.size()) return Block::kUnsure;
        out.insert(out.end(), in.data + in.pos, in.data + in.pos + have);
        in.pos += have;
        return have == len ? Block::kDone : Block::kStopped;
    }

    // The fixed tables are the same for every stream, so they are built on first use and kept; the
    // static initializer runs once even with several threads.
    Block Fixed() {
        static Huffman lengths, dists;
        static const bool built = [] {
            short l[288];
            int s = 0;
            for (; s < 144; s++) l[s] = 8;
            for (; s < 256; s++) l[s] = 9;
            for (; s < 280; s++) l[s] = 7;
            for (; s < 288; s++) l[s] = 8;
            Build(lengths, l, 288, false);
            for (s = 0; s < 30; s++) l[s] = 5;
            // Distance codes 30 and 31 exist in the fixed code but are invalid: leave them as a gap.
            memset(dists.count, 0, sizeof dists.count);
            // Filled by hand because Build refuses an incomplete code, and 30 codes of 5 bits
            // leave two of the 32 patterns unused. Decode finds no symbol for these two and
            // returns -1, which stops the block.
            dists.count[5] = 30;
            for (s = 0; s < 30; s++) dists.symbol[s] = static_cast<short>(s);
            return true;
        }();
        (void)built;
        return Codes(lengths, dists);
    }

    // Reads the block's own codes in three stages: the lengths of a small code, then with that
    // code the lengths of the literal and distance codes, then the data itself through Codes.
    Block Dynamic() {
        // The order in which the small code's lengths are sent. Those past ncode are not sent and
        // stay 0, meaning unused.
        static const short order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        int nlen = in.Bits(5) + 257, ndist = in.Bits(5) + 1, ncode = in.Bits(4) + 4;
        if (in.failed || nlen > 286 || ndist > 30) return Block::kStopped;
        // Both alphabets together need at most 286 + 30 = 316 entries.
        short lengths[320] = {0};
        for (int i = 0; i < ncode; i++) lengths[order[i]] = static_cast<short>(in.Bits(3));
        Huffman codes, lens, dists;
        if (in.failed || !Build(codes, lengths, 19, true)) return Block::kStopped;
        int i = 0;
        // Literal and distance lengths form one sequence, so a repeat may run from the first
        // alphabet into the second. They are split only when the tables are built.
        while (i < nlen + ndist) {
            int sym = Decode(in, codes);
            if (sym < 0) return Block::kStopped;
            if (sym < 16) {
                lengths[i++] = static_cast<short>(sym);
                continue;
            }
            short len = 0;
            int repeat;
            // Symbol 16 repeats the previous length 3 to 6 times, so it cannot come first; 17
            // writes 3 to 10 zeros and 18 writes 11 to 138.
            if (sym == 16) {
                if (i == 0) return Block::kStopped;
                len = lengths[i - 1];
                repeat = 3 + in.Bits(2);
            } else if (sym == 17) {
                repeat = 3 + in.Bits(3);
            } else {
                repeat = 11 + in.Bits(7);
            }
            // Checked before writing, which keeps the repeat inside the lengths announced by the
            // block.
            if (in.failed || i + repeat > nlen + ndist) return Block::kStopped;
            while (repeat--) lengths[i++] = len;
        }
        // Without a code for symbol 256 the block would have no way to end.
        if (lengths[256] == 0) return Block::kStopped;
        if (!Build(lens, lengths, nlen, false) || !Build(dists, lengths + nlen, ndist, false)) return Block::kStopped;
        return Codes(lens, dists);
    }
};

// ---------------------------------------------------------------- values of dictionaries

// The object a value text stands for: the body of the object a reference names (a stream counts as
// its dictionary, `stream` set). False for a reference when `raw` is null; a reference to an object
// the file lacks gives the empty text, as PDFium reads it as nothing.
bool Resolve(const std::string& value, const RawPdf* raw, std::string& out, bool* stream = nullptr) {
    std::vector<uint8_t> v = Bytes(value);
    size_t pos = 0;
    Tok a = Next(v, pos, v.size()), b = Next(v, pos, v.size()), r = Next(v, pos, v.size());
    int64_t n = 0;
    if (stream) *stream = false;
    // A reference is exactly number, number, R and then the end of the text, as in "12 0 R";
    // anything else is the value itself. The second number must be an integer but is not compared
    // with the object. Only one step is taken: a body that is itself a reference is handed back as
    // it is.
    if (!(IntToken(v, a, &n) && IntToken(v, b, nullptr) && Is(v, r, "R") && Next(v, pos, v.size()).kind == 0)) {
        out = value;
        return true;
    }
    if (!raw) return false;
    // The number is range-checked before it indexes objs; 0 and numbers past the table count as
    // absent objects.
    if (n <= 0 || n >= static_cast<int64_t>(raw->objs.size()) || !raw->objs[n].present) {
        out.clear();
        return true;
    }
    const Obj& o = raw->objs[n];
    out.assign(o.body.begin(), o.body.end());
    if (stream) *stream = o.hasStream;
    return true;
}

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The name a value text holds, #xx escapes decoded and without the slash; false when it is no name.
bool NameOf(const std::string& value, std::string& name) {
    std::vector<uint8_t> v = Bytes(value);
    size_t pos = 0;
    Tok t = Next(v, pos, v.size());
    // The name must be the whole text: a further token after it makes the value no name.
    if (t.kind != 2 || Next(v, pos, v.size()).kind != 0) return false;
    name = DecodeName(v, t);
    return true;
}

// A dictionary entry read as PDFium's GetIntegerFor reads it: `def` when absent, the number (a real
// one truncated) when it is one, 0 for any other value. False when the number is out of what this
// reads for sure.
bool IntegerFor(const std::string& dict, const char* key, const RawPdf* raw, int def, int& out) {
    std::vector<uint8_t> d = Bytes(dict);
    size_t s = 0, e = 0;
    if (!FindKey(d, key, s, e)) {
        out = def;
        return true;
    }
    std::string value;
    // A reference without a file to look it up in makes the whole read fail; falling back to `def`
    // here could hide a value that is really set.
    if (!Resolve(std::string(d.begin() + s, d.begin() + e), raw, value)) return false;
    std::vector<uint8_t> v = Bytes(value);
    size_t pos = 0;
    Tok t = Next(v, pos, v.size());
    out = 0;
    if (t.kind != 1 || Next(v, pos, v.size()).kind != 0) return true;
    std::string word(v.begin() + t.start, v.begin() + t.end);
    if (word.find_first_not_of("0123456789+-.") != std::string::npos) return true;
    return IntegerOfNumber(word, out);
}

// ---------------------------------------------------------------- predictors

// Bytes in one row of `columns` samples of `colors` components of `bpc` bits; 0 when it overflows.
uint32_t RowBytes(int bpc, int colors, int columns) {
    // Computed in 64 bits and rounded up to whole bytes: 3 colors of 8 bits over 100 columns give
    // 2400 bits or 300 bytes, and 10 columns of one bit give 2 bytes. A zero factor also gives 0,
    // which both predictors refuse.
    uint64_t bits = static_cast<uint64_t>(static_cast<uint32_t>(bpc)) * static_cast<uint32_t>(colors) *
                    static_cast<uint32_t>(columns);
    if (bits + 7 > 0xFFFFFFFFull) return 0;
    return static_cast<uint32_t>((bits + 7) / 8);
}

// Picks the neighbour closest to a + b - c; ties go to a, then b. With a = 10, b = 20, c = 12 the
// estimate is 18, the differences are 8, 2 and 6, and b is chosen.
uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
    int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// PNG rows: each a tag byte and the row; a last row cut short gives what it has.
bool PngPredictor(const DecodeParms& p, std::vector<uint8_t>& data) {
    const uint32_t rowSize = RowBytes(p.bitsPerComponent, p.colors, p.columns);
    if (rowSize == 0) return false;
    const size_t srcRow = static_cast<size_t>(rowSize) + 1;
    // Rounds up, so a row cut short still counts. With 4-byte rows, 12 input bytes make (12 + 4) /
    // 5 = 3 rows; the last has 2 of its 5 bytes, so the output is 12 - 3 = 9 bytes. Empty input
    // gives no rows and fails.
    const size_t rows = (data.size() + rowSize) / srcRow;
    if (rows == 0) return false;
    size_t destSize = rowSize * rows;
    if (size_t last = data.size() % srcRow) destSize -= srcRow - last;
    std::vector<uint8_t> dest(destSize);
    // Distance in bytes to the same sample of the pixel to the left, rounded up so that pixels
    // smaller than a byte use the byte before.
    const size_t bpp = (static_cast<size_t>(p.colors) * p.bitsPerComponent + 7) / 8;
    // SIZE_MAX marks that there is no row above; its bytes then count as zero.
    size_t src = 0, at = 0, prev = SIZE_MAX;
    for (size_t row = 0; row < rows; row++) {
        // The row count guarantees a tag byte at src, so the subtraction cannot wrap. Only the
        // last row can be short, so the row above it always has a byte at each index used.
        size_t n = std::min<size_t>(rowSize, data.size() - src - 1);
        uint8_t tag = data[src];
        const uint8_t* in = data.data() + src + 1;
        uint8_t* out = dest.data() + at;
        for (size_t i = 0; i < n; ++i) {
            // The neighbours come from the decoded output, not from the input, so the bytes must
            // be rebuilt from left to right and the rows from top to bottom.
            uint8_t left = i >= bpp ? out[i - bpp] : 0;
            uint8_t up = prev != SIZE_MAX ? dest[prev + i] : 0;
            uint8_t upLeft = prev != SIZE_MAX && i >= bpp ? dest[prev + i - bpp] : 0;
            switch (tag) {
                case 1: out[i] = in[i] + left; break;
                case 2: out[i] = in[i] + up; break;
                // The sum is formed as an int, so its carry survives the halving: 200 and 100 give
                // 150.
                case 3: out[i] = in[i] + (up + left) / 2; break;
                case 4: out[i] = in[i] + Paeth(left, up, upLeft); break;
                // Tag 0 and tags above 4 copy the row unchanged.
                default: out[i] = in[i]; break;
            }
        }
        src += n + 1;
        prev = at;
        at += n;
    }
    data.swap(dest);
    return true;
}

// TIFF predictor 2, row by row, including PDFium's handling of 1-bit and 16-bit samples.
bool TiffPredictor(const DecodeParms& p, std::vector<uint8_t>& data) {
    const uint32_t rowSize = RowBytes(p.bitsPerComponent, p.colors, p.columns);
    if (rowSize == 0) return false;
    for (size_t start = 0; start < data.size(); start += rowSize) {
        uint8_t* row = data.data() + start;
        size_t size = std::min<size_t>(rowSize, data.size() - start);
        if (p.bitsPerComponent == 1) {
            // Each bit is combined by XOR with the decoded bit before it, whatever the number of
            // colors: 1100 becomes 1000. The first bit stands as it is, and a short last row
            // limits the count to the bits present.
            int64_t rowBits =
                std::min<int64_t>(static_cast<int64_t>(p.colors) * p.columns, static_cast<int64_t>(size) * 8);
            size_t indexPre = 0;
            int colPre = 0;
            for (int64_t i = 1; i < rowBits; i++) {
                int col = static_cast<int>(i % 8);
                size_t index = static_cast<size_t>(i / 8);
                if (((row[index] >> (7 - col)) & 1) ^ ((row[indexPre] >> (7 - colPre)) & 1))
                    row[index] |= 1 << (7 - col);
                else
                    row[index] &= ~(1 << (7 - col));
                indexPre = index;
                colPre = col;
            }
            continue;
        }
        size_t bpp = static_cast<size_t>(p.bitsPerComponent) * p.colors / 8;
        if (p.bitsPerComponent == 16) {
            // Samples are added as big-endian 16-bit numbers so that a carry reaches the high
            // byte: 0x00FF plus 0x0001 gives 0x0100. An odd byte at the end of a short row is left
            // alone.
            for (size_t i = bpp; i + 1 < size; i += 2) {
                uint16_t pixel = static_cast<uint16_t>((row[i - bpp] << 8) | row[i - bpp + 1]);
                pixel = static_cast<uint16_t>(pixel + ((row[i] << 8) | row[i + 1]));
                row[i] = static_cast<uint8_t>(pixel >> 8);
                row[i + 1] = static_cast<uint8_t>(pixel);
            }
        } else {
            // Adding in place from left to right uses neighbours that are already decoded: with
            // one byte per pixel, 10, 5, 5 becomes 10, 15, 20.
            for (size_t i = bpp; i < size; i++) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
        }
    }
    return true;
}

// ---------------------------------------------------------------- LZW

// PDFium's LZW decoder: 9 to 12-bit codes, a table of 4094 entries less the early change, strings of
// at most 4000 bytes. False when PDFium fails (nothing decoded, or a code before any string);
// `unsure` when the output would pass the limit.
bool Lzw(const uint8_t* src, size_t size, bool earlyChange, std::vector<uint8_t>& out, size_t limit, size_t& end,
         bool& unsure) {
    const uint32_t early = earlyChange ? 1 : 0;
    // Entry i belongs to code 258 + i, since 256 clears the table and 257 ends the data. It holds
    // the code of its prefix in the upper 16 bits and the byte that extends it in the lowest 8.
    std::vector<uint32_t> codes(5021, 0);
    std::vector<uint8_t> stack(4000, 0);
    uint32_t current = 0, stackLen = 0, oldCode = 0xFFFFFFFF;
    uint8_t codeLen = 9, lastChar = 0;
    uint64_t bitPos = 0;
    out.clear();
    auto addCode = [&](uint32_t prefix, uint8_t c) {
        // A full table takes no more entries; decoding goes on with the codes it has until a clear
        // code.
        if (current + early == 4094) return;
        codes[current++] = (prefix << 16) | c;
        // The width grows once the table reaches a set size. With early change, 10-bit codes start
        // after 253 entries, when code 510 has been assigned; without it, after 254 entries, one
        // code later.
        if (current + early == 512 - 258) codeLen = 10;
        else if (current + early == 1024 - 258) codeLen = 11;
        else if (current + early == 2048 - 258) codeLen = 12;
    };
    // Follows the prefixes from the last byte of the string to its first, so the stack holds the
    // string reversed. A code outside the table ends the walk and is pushed as the first byte.
    // When the stack is full the walk stops, and the front of the string is lost.
    auto decodeString = [&](uint32_t code) {
        for (;;) {
            int64_t index = static_cast<int64_t>(code) - 258;
            if (index < 0 || static_cast<uint64_t>(index) >= current) break;
            uint32_t data = codes[index];
            if (stackLen >= stack.size()) return;
            stack[stackLen++] = static_cast<uint8_t>(data);
            code = data >> 16;
        }
        if (stackLen >= stack.size()) return;
        stack[stackLen++] = static_cast<uint8_t>(code);
    };
    unsure = false;
    for (;;) {
        // Bits too few for a whole code end the data just as code 257 does.
        if (bitPos + codeLen > static_cast<uint64_t>(size) * 8) break;
        uint32_t code = 0;
        for (int k = 0; k < codeLen; ++k, ++bitPos) code = (code << 1) | ((src[bitPos / 8] >> (7 - bitPos % 8)) & 1);
        if (code < 256) {
            if (out.size() >= limit) {
                unsure = true;
                return false;
            }
            out.push_back(static_cast<uint8_t>(code));
            lastChar = static_cast<uint8_t>(code);
            // The first code after the start or a clear has no predecessor, so it adds no entry.
            if (oldCode != 0xFFFFFFFF) addCode(oldCode, lastChar);
            oldCode = code;
            continue;
        }
        if (code == 256) {
            codeLen = 9;
            current = 0;
            oldCode = 0xFFFFFFFF;
            continue;
        }
        if (code == 257) break;
        if (oldCode == 0xFFFFFFFF) return false;
        stackLen = 0;
        // The code is not in the table yet: its string is the previous one followed by that
        // string's first byte. The byte goes on the stack first because the stack is read
        // backwards. For codes 97, 258 the second gives "aa", so the output is "aaa".
        if (code - 258 >= current) {
            stack[stackLen++] = lastChar;
            decodeString(oldCode);
        } else {
            decodeString(code);
        }
        // The smaller of the two sizes is subtracted, so the room left cannot wrap below zero.
        if (stackLen > limit - std::min(limit, out.size())) {
            unsure = true;
            return false;
        }
        for (uint32_t i = 0; i < stackLen; i++) out.push_back(stack[stackLen - i - 1]);
        // The top of the stack is the first byte of the string, which is what the new entry
        // appends to the previous string.
        lastChar = stack[stackLen - 1];
        if (oldCode >= 258 && oldCode - 258 >= current) break;
        addCode(oldCode, lastChar);
        oldCode = code;
    }
    // A code may end inside a byte; that byte counts as used.
    end = static_cast<size_t>((bitPos + 7) / 8);
    return !out.empty();
}

// ---------------------------------------------------------------- RunLength, ASCIIHex, ASCII85

FilterResult RunLength(const uint8_t* src, size_t size, std::vector<uint8_t>& out, size_t limit, size_t& end) {
    uint32_t destSize = 0;
    // The first pass only adds up the output size, so both limits are tested before memory is
    // taken. A length byte below 128 copies that many plus one bytes, 128 ends the data, and a
    // higher one repeats the next byte 257 minus it times: 254 gives three copies.
    size_t i = 0;
    while (i < size && src[i] != 128) {
        uint32_t old = destSize;
        destSize += src[i] < 128 ? src[i] + 1u : 257u - src[i];
        // A sum smaller than before means the 32-bit size has wrapped.
        if (destSize < old) return FilterResult::kFailed;
        i += src[i] < 128 ? src[i] + 2u : 2u;
    }
    if (destSize >= kRunLengthCap) return FilterResult::kFailed;
    if (destSize > limit) return FilterResult::kUnsure;
    out.assign(destSize, 0);
    size_t at = 0;
    i = 0;
    while (i < size && src[i] != 128) {
        if (src[i] < 128) {
            // A literal run cut off by the end of the data still takes its full length in the
            // output; the missing bytes keep the zeros set by assign.
            size_t len = src[i] + 1u, have = std::min(len, size - i - 1);
            std::copy(src + i + 1, src + i + 1 + have, out.begin() + at);
            at += len;
            i += src[i] + 2u;
        } else {
            size_t len = 257u - src[i];
            std::fill(out.begin() + at, out.begin() + at + len, i + 1 < size ? src[i + 1] : 0);
            at += len;
            i += 2;
        }
    }
    // Counts the end marker as used; without one, the index may lie past the data and is held to
    // its size.
    end = std::min(i + 1, size);
    return FilterResult::kDecoded;
}

bool IsA85Space(uint8_t c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

FilterResult AsciiHex(const uint8_t* src, size_t size, std::vector<uint8_t>& out, size_t limit, size_t& end) {
    out.clear();
    bool first = true;
    size_t i = 0;
    for (; i < size; ++i) {
        uint8_t c = src[i];
        if (c == '>') {
            ++i;
            break;
        }
        int v = HexValue(c);
        // Characters that are no hex digits are skipped, not only white space.
        if (v < 0) continue;
        // The first digit of a pair opens a byte as its high half, so an odd last digit is
        // followed by an implied 0: "4A7>" gives 4A 70.
        if (first) {
            if (out.size() >= limit) return FilterResult::kUnsure;
            out.push_back(static_cast<uint8_t>(v << 4));
        } else {
            out.back() = static_cast<uint8_t>(out.back() + v);
        }
        first = !first;
    }
    end = i;
    return FilterResult::kDecoded;
}

FilterResult Ascii85(const uint8_t* src, size_t size, std::vector<uint8_t>& out, size_t limit, size_t& end) {
    out.clear();
    end = 0;
    // Data that opens with a byte outside the encoding decodes to nothing, with none of it counted
    // as used.
    if (size == 0 || (src[0] != 'z' && (src[0] < '!' || src[0] > 'u') && !IsA85Space(src[0])))
        return FilterResult::kDecoded;
    size_t state = 0, pos = 0;
    uint32_t res = 0;
    // Writes the top n bytes of the group, highest first.
    auto put = [&](size_t n) {
        for (size_t k = 0; k < n; ++k) out.push_back(static_cast<uint8_t>(res >> (3 - k) * 8));
    };
    while (pos < size) {
        uint8_t c = src[pos++];
        if (IsA85Space(c)) continue;
        // 'z' stands for four zero bytes; a group already begun is dropped.
        if (c == 'z') {
            if (limit - std::min(limit, out.size()) < 4) return FilterResult::kUnsure;
            out.insert(out.end(), 4, 0);
            state = 0;
            res = 0;
            continue;
        }
        if (c < '!' || c > 'u') break;
        // Five characters are the base-85 digits of one 32-bit number: "87cUR" has the digits 23,
        // 22, 66, 52, 49 and gives 0x48656C6C, the text "Hell".
        res = res * 85 + c - 33;
        if (state < 4) {
            ++state;
            continue;
        }
        if (limit - std::min(limit, out.size()) < 4) return FilterResult::kUnsure;
        put(4);
        state = 0;
        res = 0;
    }
    // A last group of n characters gives n - 1 bytes. It is filled up with the highest digit, 84,
    // so that dropping the low bytes leaves the right ones: "5l" fills up to 1090685999, whose top
    // byte is 65, 'A'. A single character gives no byte.
    if (state) {
        for (size_t k = state; k < 5; ++k) res = res * 85 + 84;
        if (limit - std::min(limit, out.size()) < state - 1) return FilterResult::kUnsure;
        put(state - 1);
    }
    // The end mark is "~>": the '~' has already been consumed when it stopped the loop, and the
    // '>' is taken here.
    if (pos < size && src[pos] == '>') ++pos;
    end = pos;
    return FilterResult::kDecoded;
}

// PDFium's check of a Flate or LZW filter's parameters: none negative, their product (in 32-bit
// arithmetic) at most INT_MAX - 7.
bool ParmsFit(const DecodeParms& p) {
    if (p.colors < 0 || p.bitsPerComponent < 0 || p.columns < 0) return false;
    int64_t product = p.columns;
    for (int64_t factor : {static_cast<int64_t>(p.colors), static_cast<int64_t>(p.bitsPerComponent)}) {
        product *= factor;
        // Testing after each factor keeps the 64-bit product from overflowing. The last test
        // leaves room for the 7 that RowBytes adds when rounding up.
        if (product > 2147483647) return false;
    }
    return product <= 2147483647 - 7;
}

// The filters that may stand before the last one in a filter array. DecodeStream refuses an array
// with any other name, such as DCTDecode, in an earlier place.
bool IsChainFilter(const std::string& name) {
    static const char* const kNames[] = {"FlateDecode", "Fl",  "LZWDecode",      "LZW", "ASCII85Decode",
                                         "A85",         "AHx", "ASCIIHexDecode", "RL",  "RunLengthDecode",
                                         "Crypt"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
}

}  // namespace

bool ReadDecodeParms(const std::string& dict, const RawPdf* raw, DecodeParms& out) {
    // Start from a clean state, then mark the parameters as present, which makes ApplyFilter check
    // them with ParmsFit. Missing keys give predictor 0, early change 1, 1 color, 8 bits and 1
    // column.
    out = DecodeParms();
    out.present = true;
    int early = 1;
    if (!IntegerFor(dict, "/Predictor", raw, 0, out.predictor) || !IntegerFor(dict, "/EarlyChange", raw, 1, early) ||
        !IntegerFor(dict, "/Colors", raw, 1, out.colors) ||
        !IntegerFor(dict, "/BitsPerComponent", raw, 8, out.bitsPerComponent) ||
        !IntegerFor(dict, "/Columns", raw, 1, out.columns))
        return false;
    out.earlyChange = early != 0;
    return true;
}

// Returns true for damaged data too, with what was decoded up to that point; false only means
// kUnsure. `end` stays kEndUnknown unless the last block was read whole.
bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit, size_t* end) {
    out.clear();
    if (end) *end = kEndUnknown;
    // zlib's header: deflate, a window of at most 32K, no preset dictionary; anything else gives nothing.
    if (size < 2 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 || ((data[0] << 8) | data[1]) % 31 != 0 ||
        (data[1] & 0x20))
        return true;
    // Reading starts after the two header bytes. The header's upper four bits give the window:
    // 0x78 has 7 there, so 1 << 15 = 32768 bytes.
    Inflater z{BitReader{data, size, 2}, out, limit, static_cast<size_t>(1) << ((data[0] >> 4) + 8)};
    for (;;) {
        int last = z.in.Bits(1);
        int type = z.in.Bits(2);
        if (z.in.failed) return true;
        Block b = type == 0 ? z.Stored() : type == 1 ? z.Fixed() : type == 2 ? z.Dynamic() : Block::kStopped;
        if (b == Block::kUnsure) return false;
        if (b == Block::kStopped || z.in.failed) return true;
        if (last) {
            // Four bytes of checksum follow the last block. They are counted but not compared, and
            // a trailer cut short is held to the size of the data.
            if (end) *end = std::min(z.in.pos + 4, size);
            return true;
        }
    }
}

FilterResult ApplyFilter(const std::string& name, const DecodeParms& parms, const uint8_t* data, size_t size,
                         std::vector<uint8_t>& out, size_t limit, size_t* end) {
    size_t stop = kEndUnknown;
    FilterResult result = FilterResult::kDecoded;
    bool flate = name == "FlateDecode" || name == "Fl";
    if (flate || name == "LZWDecode" || name == "LZW") {
        // Must come before decoding and before the predictors, whose row sizes rely on these
        // bounds.
        if (parms.present && !ParmsFit(parms)) return FilterResult::kFailed;
        if (flate) {
            if (!Inflate(data, size, out, limit, &stop)) return FilterResult::kUnsure;
        } else {
            bool unsure = false;
            if (!Lzw(data, size, parms.earlyChange, out, limit, stop, unsure))
                return unsure ? FilterResult::kUnsure : FilterResult::kFailed;
        }
        // From 10 up the exact predictor number doesn't matter, since each PNG row names its own
        // method in its tag; 2 is TIFF and other values leave the data as decoded.
        if (parms.predictor >= 10 && !PngPredictor(parms, out)) return FilterResult::kFailed;
        if (parms.predictor == 2 && !TiffPredictor(parms, out)) return FilterResult::kFailed;
    } else if (name == "RunLengthDecode" || name == "RL") {
        result = RunLength(data, size, out, limit, stop);
    } else if (name == "ASCIIHexDecode" || name == "AHx") {
        result = AsciiHex(data, size, out, limit, stop);
    } else if (name == "ASCII85Decode" || name == "A85") {
        result = Ascii85(data, size, out, limit, stop);
    } else {
        // An unknown name fails, and so does Crypt, which DecodeStream skips before it gets here.
        // The early returns leave *end unwritten.
        return FilterResult::kFailed;
    }
    if (end) *end = stop;
    return result;
}

bool DecodeStream(const Obj& o, std::vector<uint8_t>& out, size_t limit, const RawPdf* raw) {
    if (!o.present || !o.hasStream) return false;
    // `out` begins as the raw bytes and is the input of the first filter, so after a false return
    // it may hold these or a half-filtered result.
    out = o.stream;
    if (out.size() > limit) return false;
    size_t s = 0, e = 0;
    if (!FindKey(o.body, "/Filter", s, e) || o.stream.empty()) return true;
    std::string filter, parms;
    bool parmsStream = false;
    if (!Resolve(std::string(o.body.begin() + s, o.body.begin() + e), raw, filter) ||
        !Resolve(GetKey(o.body, "/DecodeParms"), raw, parms, &parmsStream))
        return false;
    // The filters with the parameters each takes.
    std::vector<std::string> names;
    std::vector<std::string> parmTexts;
    std::string one;
    if (NameOf(filter, one)) {
        names.push_back(one);
        if (parmsStream) return false;
        // Parameters that are no dictionary count as none, and the filter then runs with the
        // defaults.
        parmTexts.push_back(parms.rfind("<<", 0) == 0 ? parms : std::string());
    } else {
        std::vector<std::string> items, parmItems;
        std::vector<uint8_t> f = Bytes(filter), pv = Bytes(parms);
        size_t pos = 0;
        // Neither name nor array: PDFium reads the bytes as they are.
        if (Next(f, pos, f.size()).kind != 7) return true;
        for (;;) {
            // Looks one token ahead on a copy of the position to see the closing bracket;
            // SkipValue then takes the whole value from the real position, so a reference of three
            // tokens stays one item.
            size_t peek = pos, vs = 0, ve = 0;
            Tok t = Next(f, peek, f.size());
            if (t.kind == 8) break;
            if (!SkipValue(f, pos, f.size(), vs, ve)) return false;
            items.emplace_back(f.begin() + vs, f.begin() + ve);
        }
        pos = 0;
        // If the parameters are no array, the list stays empty and each filter in the array runs
        // with the defaults.
        if (Next(pv, pos, pv.size()).kind == 7) {
            for (;;) {
                size_t peek = pos, vs = 0, ve = 0;
                Tok t = Next(pv, peek, pv.size());
                if (t.kind == 8 || t.kind == 0) break;
                if (!SkipValue(pv, pos, pv.size(), vs, ve)) return false;
                parmItems.emplace_back(pv.begin() + vs, pv.begin() + ve);
            }
        }
        for (size_t i = 0; i < items.size(); ++i) {
            std::string item, name;
            // Items of the array may themselves be references, so each is resolved before its name
            // is read.
            if (!Resolve(items[i], raw, item) || !NameOf(item, name)) return false;
            if (items.size() > 1 && i + 1 < items.size() && !IsChainFilter(name)) return false;
            names.push_back(name);
            std::string p;
            bool stream = false;
            // Parameters pair with filters by position; filters past the end of the list have
            // none.
            if (i < parmItems.size() && (!Resolve(parmItems[i], raw, p, &stream) || stream)) return false;
            parmTexts.push_back(p.rfind("<<", 0) == 0 ? p : std::string());
        }
    }
    std::vector<uint8_t> next;
    for (size_t i = 0; i < names.size(); ++i) {
        // Crypt passes the data on unchanged at this point.
        if (names[i] == "Crypt") continue;
        DecodeParms dp;
        if (!parmTexts[i].empty() && !ReadDecodeParms(parmTexts[i], raw, dp)) return false;
        // The limit holds for each filter's output, not just the last, so a chain cannot grow
        // large in between.
        if (ApplyFilter(names[i], dp, out.data(), out.size(), next, limit) != FilterResult::kDecoded) return false;
        out.swap(next);
    }
    // When the filters give nothing, the caller gets the raw bytes.
    if (out.empty()) out = o.stream;
    return true;
}

bool IntegerOfNumber(const std::string& word, int& out) {
    out = 0;
    if (word.find('.') != std::string::npos) {
        // A real number is cut toward zero, so "-2.7" gives -2. The range is tested first because
        // converting a double that doesn't fit an int is undefined.
        double x = strtod(word.c_str(), nullptr);
        if (!std::isfinite(x) || std::fabs(x) >= 2147483647.0) return false;
        out = static_cast<int>(x);
        return true;
    }
    size_t i = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
    // At most nine digits are read, which fit an int in either sign; "1234567890" is refused
    // although it would fit. A sign is allowed only in front, and a text without digits gives 0.
    if (word.find_first_not_of("0123456789", i) != std::string::npos || word.size() - i > 9) return false;
    int64_t n = 0;
    for (size_t k = i; k < word.size(); ++k) n = n * 10 + (word[k] - '0');
    out = static_cast<int>(!word.empty() && word[0] == '-' ? -n : n);
    return true;
}

}  // namespace post
