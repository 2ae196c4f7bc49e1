// Tokenizer, value skipping, dictionary edits and string helpers of the raw
// PDF layer.
#include "post_internal.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace post {

bool IsDelim(int c) {
    switch (c) {
    case '%': case '(': case ')': case '/': case '<':
    case '>': case '[': case ']': case '{': case '}':
        return true;
    }
    return false;
}

// Code 11, the vertical tab, is not white space here, so it becomes part of a name or number,
// while ToInt64 does skip it among leading blanks.
bool IsWhite(int c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

static bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Appends one decimal digit to a magnitude, saturating at the 64-bit limit
// for the given sign.
static int64_t Accumulate(int64_t v, int digit, bool neg) {
    // A negative number is built downwards from zero, because the lowest 64-bit value has no
    // positive counterpart. With v at -922337203685477580, digit 8 still gives exactly LLONG_MIN,
    // while digit 9 saturates. Testing before multiplying keeps the signed arithmetic from
    // overflowing.
    if (neg) {
        if (v < (LLONG_MIN + digit) / 10) return LLONG_MIN;
        return v * 10 - digit;
    }
    if (v > (LLONG_MAX - digit) / 10) return LLONG_MAX;
    return v * 10 + digit;
}

// Only an optional sign followed by digits passes, so "1.5" fails at the point. Callers that only
// need the test pass null for value.
bool IntToken(const std::vector<uint8_t>& d, const Tok& t, int64_t* value) {
    if (t.kind != 1 || t.end <= t.start) return false;
    int c0 = d[t.start];
    if (!IsDigit(c0) && c0 != '+' && c0 != '-') return false;
    for (size_t i = t.start + 1; i < t.end; i++)
        if (!IsDigit(d[i])) return false;
    if (value) *value = ToInt64(d.data() + t.start, t.end - t.start);
    return true;
}

// Reads as far as the digits go: "12abc" gives 12, and input without digits gives 0. Numbers too
// large stay at the limit, since Accumulate returns the limit again for each further digit.
int64_t ToInt64(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n && (p[i] == ' ' || (p[i] >= 9 && p[i] <= 13))) i++;
    bool neg = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) neg = p[i++] == '-';
    int64_t v = 0;
    for (; i < n && IsDigit(p[i]); i++) v = Accumulate(v, p[i] - '0', neg);
    return v;
}

// Reads one token and leaves pos just behind it, so repeated calls walk the data. Kinds: 0 end of
// data, 1 number, keyword or stray delimiter, 2 name with its slash, 3 literal string, 4 hex
// string, 5 opening and 6 closing dictionary brackets, 7 and 8 array brackets. Strings come back
// whole and comments are skipped, so callers never see brackets or references inside them.
Tok Next(const std::vector<uint8_t>& d, size_t& pos, size_t bound) {
    if (bound > d.size()) bound = d.size();
    size_t p = pos;
    while (p < bound) {
        if (IsWhite(d[p])) {
            p++;
        } else if (d[p] == '%') {
            while (p < bound && d[p] != '\r' && d[p] != '\n') p++;
        } else {
            break;
        }
    }
    Tok t;
    t.start = p;
    if (p >= bound) {
        t.kind = 0;
        t.end = p;
        pos = p;
        return t;
    }
    uint8_t c = d[p];
    if (c == '/') {
        t.kind = 2;
        p++;
        while (p < bound && !IsWhite(d[p]) && !IsDelim(d[p])) p++;
    } else if (c == '(') {
        t.kind = 3;
        // Depth starts at 0 because the loop reads the opening parenthesis itself: "(a(b)c)"
        // counts 1, 2, 1, 0 and stops behind the last one. An unclosed string runs to the bound.
        int64_t depth = 0;
        while (p < bound) {
            uint8_t b = d[p];
            if (b == '\\') {
                // The escaped byte is stepped over with its backslash, so "\)" does not close the
                // string. Near the end the step is cut to the bound, which p must not pass.
                p = (bound - p > 2) ? p + 2 : bound;
                continue;
            }
            if (b == '(') depth++;
            else if (b == ')') depth--;
            p++;
            if (depth == 0) break;
        }
    } else if (c == '<') {
        if (p + 1 < bound && d[p + 1] == '<') {
            t.kind = 5;
            p += 2;
        } else {
            t.kind = 4;
            p++;
            while (p < bound && d[p] != '>') p++;
            if (p < bound) p++;
        }
    } else if (c == '>') {
        t.kind = 6;
        // A lone ">" gets the same kind as ">>", so code that needs the difference has to look at
        // the length.
        p += (p + 1 < bound && d[p + 1] == '>') ? 2 : 1;
    } else if (c == '[') {
        t.kind = 7;
        p++;
    } else if (c == ']') {
        t.kind = 8;
        p++;
    } else if (c == ')' || c == '{' || c == '}') {
        // These take one byte here because the general branch below stops at delimiters: it would
        // consume nothing, and callers looping over Next would never advance.
        t.kind = 1;
        p++;
    } else {
        t.kind = 1;
        while (p < bound && !IsWhite(d[p]) && !IsDelim(d[p])) p++;
    }
    t.end = p;
    pos = p;
    return t;
}

bool Is(const std::vector<uint8_t>& d, const Tok& t, const char* keyword) {
    size_t n = strlen(keyword);
    return t.end - t.start == n && t.end <= d.size() &&
           memcmp(d.data() + t.start, keyword, n) == 0;
}

// Finds the extent of one value as [start, stop) and leaves pos at its end. On false the data
// ended first, and pos has already moved.
bool SkipValue(const std::vector<uint8_t>& d, size_t& pos, size_t bound,
               size_t& start, size_t& stop) {
    Tok t = Next(d, pos, bound);
    if (t.kind == 0) return false;
    start = t.start;
    size_t end = t.end;
    if (t.kind == 5 || t.kind == 7) {
        // Both bracket types share one count and are not matched against each other: "[<< >>]"
        // goes 1, 2, 1, 0.
        int64_t depth = 1;
        while (depth > 0) {
            Tok u = Next(d, pos, bound);
            if (u.kind == 0) return false;
            if (u.kind == 5 || u.kind == 7) depth++;
            else if (u.kind == 6 || u.kind == 8) depth--;
            end = u.end;
        }
    } else if (IntToken(d, t, nullptr)) {
        // An integer may begin a reference, so two more tokens are read ahead. "12 0 R" is taken
        // as one value; for "12 /Next" pos goes back to just behind 12, or the following key would
        // be lost.
        size_t back = pos;
        Tok gen = Next(d, pos, bound);
        Tok r = Next(d, pos, bound);
        if (IntToken(d, gen, nullptr) && r.kind == 1 && Is(d, r, "R")) end = r.end;
        else pos = back;
    }
    pos = end;
    stop = end;
    return true;
}

namespace {

// Offsets into the scanned bytes, valid until these are edited. ScanDict fills the name and value
// only for kFound, and close only for kAbsent.
struct Entry {
    size_t nameStart = 0, nameEnd = 0;  // the key's name token
    size_t valStart = 0, valEnd = 0;    // its value
    size_t close = 0;                   // start of the closing ">>"
};

// Absent and malformed are kept apart because SetKey may add a key to a sound dictionary but must
// leave a malformed one untouched.
enum { kMalformed, kAbsent, kFound };

// Walks the top-level entries of the dictionary at offset 0 looking for key.
// A value that is a lone ">>" would swallow the dictionary's own closing
// brackets, so such a dictionary counts as malformed.
int ScanDict(const std::vector<uint8_t>& d, const char* key, Entry& e) {
    size_t pos = 0, bound = d.size();
    if (Next(d, pos, bound).kind != 5) return kMalformed;
    for (;;) {
        Tok name = Next(d, pos, bound);
        if (name.kind == 6) {
            e.close = name.start;
            return kAbsent;
        }
        if (name.kind != 2) return kMalformed;
        size_t vs, ve;
        if (!SkipValue(d, pos, bound, vs, ve)) return kMalformed;
        if (d[vs] == '>') return kMalformed;
        // The name token includes its slash, so key must too, as in "/Length". The first of
        // several equal keys wins; keys inside nested dictionaries are not seen, as SkipValue
        // passes over them whole.
        if (Is(d, name, key)) {
            e.nameStart = name.start;
            e.nameEnd = name.end;
            e.valStart = vs;
            e.valEnd = ve;
            return kFound;
        }
    }
}

} // namespace

// start and end are left unset when the key is not found, so they may be read only after true.
bool FindKey(const std::vector<uint8_t>& d, const char* key, size_t& start, size_t& end) {
    Entry e;
    if (ScanDict(d, key, e) != kFound) return false;
    start = e.valStart;
    end = e.valEnd;
    return true;
}

// An empty result means absent or malformed, since a value that was found spans at least one byte.
std::string GetKey(const std::vector<uint8_t>& d, const char* key) {
    size_t s, e;
    if (!FindKey(d, key, s, e)) return std::string();
    return std::string(d.begin() + s, d.begin() + e);
}

// An empty value removes the key. A malformed dictionary is left as it is, without any sign to the
// caller.
void SetKey(std::vector<uint8_t>& d, const char* key, const std::string& value) {
    Entry e;
    int r = ScanDict(d, key, e);
    if (r == kMalformed) return;
    if (r == kFound) {
        if (value.empty()) {
            d.erase(d.begin() + e.nameStart, d.begin() + e.valEnd);
        } else {
            // The spaces keep the value apart from its neighbours: setting 12 in "/Length 5/Type"
            // gives "/Length 12 /Type". nameEnd stays valid after the erase because the erased
            // range begins there.
            std::string rep = " " + value + " ";
            d.erase(d.begin() + e.nameEnd, d.begin() + e.valEnd);
            d.insert(d.begin() + e.nameEnd, rep.begin(), rep.end());
        }
    } else if (!value.empty()) {
        // No space is needed in front, as the key's slash ends the token before it: "<</A 1>>"
        // becomes "<</A 1/B 2>>".
        std::string ins = std::string(key) + " " + value;
        d.insert(d.begin() + e.close, ins.begin(), ins.end());
    }
}

// Appends to out without clearing it or removing duplicates; WriteFile relies on this, passing its
// work stack as out. References at every nesting depth are found.
void Refs(const std::vector<uint8_t>& d, size_t from, size_t bound, std::vector<int>& out) {
    size_t pos = from;
    Tok p2, p1;  // the two tokens before the current one
    for (;;) {
        Tok t = Next(d, pos, bound);
        if (t.kind == 0) break;
        int64_t v;
        // In "12 0 R" p2 holds 12 and p1 holds 0, so v receives the object number. v is set only
        // when the last test passes, hence the order.
        if (t.kind == 1 && Is(d, t, "R") && IntToken(d, p1, nullptr) && IntToken(d, p2, &v))
            out.push_back(static_cast<int>(v));
        p2 = p1;
        p1 = t;
    }
}

// 0 stands for no reference; callers treat only positive numbers as objects.
int FirstRef(const std::string& text) {
    std::vector<uint8_t> d = Bytes(text);
    std::vector<int> refs;
    Refs(d, 0, d.size(), refs);
    return refs.empty() ? 0 : refs[0];
}

static int HexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<uint8_t> DecodeString(const std::vector<uint8_t>& d, const Tok& t) {
    std::vector<uint8_t> out;
    if (t.end > d.size() || t.start >= t.end || t.end - t.start < 2) return out;
    // The first and last bytes of the token are its delimiters and are left out.
    size_t i = t.start + 1, last = t.end - 1;  // content is [i, last)
    if (t.kind == 4) {
        int hi = -1;
        for (; i < last; i++) {
            int v = HexDigit(d[i]);
            if (v < 0) continue;
            if (hi < 0) {
                hi = v;
            } else {
                out.push_back(static_cast<uint8_t>(hi << 4 | v));
                hi = -1;
            }
        }
        // A missing last digit counts as 0: "<ABC>" decodes to the bytes AB C0.
        if (hi >= 0) out.push_back(static_cast<uint8_t>(hi << 4));
        return out;
    }
    if (t.kind != 3) return out;
    while (i < last) {
        uint8_t c = d[i++];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i >= last) break;
        c = d[i++];
        switch (c) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case '\n': break;
        // A backslash before a line end continues the line and yields nothing; CR LF counts as one
        // line end.
        case '\r':
            if (i < last && d[i] == '\n') i++;
            break;
        default:
            if (c >= '0' && c <= '7') {
                int v = c - '0';
                // Takes at most three octal digits in all: "\1012" gives "A" and then "2". The
                // mask below keeps the low byte of values over 255.
                for (int k = 0; k < 2 && i < last && d[i] >= '0' && d[i] <= '7'; k++)
                    v = v * 8 + (d[i++] - '0');
                out.push_back(static_cast<uint8_t>(v & 0xFF));
            } else {
                // Any other escape loses only its backslash, which covers escaped parentheses and
                // the backslash itself.
                out.push_back(c);
            }
        }
    }
    return out;
}

std::string DecodeName(const std::vector<uint8_t>& d, const Tok& t) {
    std::string out;
    size_t end = std::min(t.end, d.size());
    for (size_t i = t.start + 1; i < end; ++i) {
        // "/A#42" gives "AB". A "#" without two hex digits inside the token is kept as an ordinary
        // character.
        if (d[i] == '#' && i + 2 < end && HexDigit(d[i + 1]) >= 0 && HexDigit(d[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(d[i + 1]) << 4 | HexDigit(d[i + 2]));
            i += 2;
        } else {
            out += static_cast<char>(d[i]);
        }
    }
    return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 2 + 2);
    s += '<';
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    s += '>';
    return s;
}

std::string TextString(const std::wstring& text) {
    // The byte order mark marks the text as big-endian UTF-16, so "A" is written as <FEFF0041>.
    std::vector<uint8_t> b = {0xFE, 0xFF};
    auto unit = [&b](uint32_t u) {
        b.push_back(static_cast<uint8_t>(u >> 8));
        b.push_back(static_cast<uint8_t>(u & 0xFF));
    };
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0xFFFF && c <= 0x10FFFF) {  // 32-bit wchar_t: split into a surrogate pair
            // U+1F600 leaves 0xF600, which gives the units D83D and DE00. Where wchar_t has 16
            // bits, the pairs are already split and pass through the other branch.
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        } else {
            unit(c & 0xFFFF);
        }
    }
    return Hex(b);
}

namespace {
// The characters of PDFDocEncoding at codes 0x18-0x1F and 0x80-0xA0, where it differs from Latin-1 (as at
// 0x7F and 0xAD, which stand for nothing).
constexpr wchar_t kDocLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by code minus 0x80; the zero near the end is code 0x9F, which has no character.
constexpr wchar_t kDocHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                  0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                  0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                  0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

// Writes a surrogate pair even where wchar_t has 32 bits, so TextOf yields UTF-16 units from
// either Unicode form.
void AppendCodePoint(std::wstring& out, uint32_t c) {
    if (c > 0x10FFFF) return;
    if (c > 0xFFFF) {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<wchar_t>(c);
    }
}
} // namespace

// The leading mark chooses the encoding: UTF-16 in either byte order, UTF-8, or PDFDocEncoding
// when there is none.
std::wstring TextOf(const std::vector<uint8_t>& s) {
    std::wstring out;
    if (s.size() >= 2 && ((s[0] == 0xFE && s[1] == 0xFF) || (s[0] == 0xFF && s[1] == 0xFE))) {
        bool big = s[0] == 0xFE;
        for (size_t i = 2; i + 1 < s.size(); i += 2)
            out += static_cast<wchar_t>(big ? s[i] << 8 | s[i + 1] : s[i] | s[i + 1] << 8);
    } else if (s.size() >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) {
        int remaining = 0;
        uint32_t c = 0;
        for (size_t i = 3; i < s.size(); ++i) {
            uint8_t b = s[i];
            if (b < 0x80) {
                remaining = 0;
                out += static_cast<wchar_t>(b);
            } else if (b < 0xC0) {
                if (remaining == 0) continue;  // a stray continuation byte
                // For E2 82 AC, c goes from 0x2 to 0x82 to 0x20AC, and is appended when remaining
                // reaches 0. A new lead byte or an ASCII byte drops an unfinished sequence.
                c = c << 6 | (b & 0x3F);
                if (--remaining == 0) AppendCodePoint(out, c);
            } else {
                remaining = b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : 0;
                c = b & (b < 0xE0 ? 0x1F : b < 0xF0 ? 0x0F : 0x07);
            }
        }
    } else {
        for (uint8_t b : s)
            out += b >= 0x18 && b <= 0x1F   ? kDocLow[b - 0x18]
                   : b == 0x7F || b == 0xAD ? 0
                   : b >= 0x80 && b <= 0xA0 ? kDocHigh[b - 0x80]
                                            : static_cast<wchar_t>(b);
        // Returns before the escape removal below, since here byte 0x1B is a character of its own,
        // 0x02D9.
        return out;
    }
    std::wstring kept;
    for (size_t i = 0; i < out.size(); ++i) {
        // In Unicode text 0x1B opens a language code that runs to the next 0x1B; both marks and
        // the code are dropped, so ESC "en" ESC "Hi" leaves "Hi". Without a closing mark the rest
        // of the text goes too.
        if (out[i] != 0x1B) {
            kept += out[i];
            continue;
        }
        while (++i < out.size() && out[i] != 0x1B) {
        }
    }
    return kept;
}

} // namespace post
