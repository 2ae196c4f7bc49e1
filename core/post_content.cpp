// Inline images as PDFium's content parser reads them: the dictionary between BI and ID with its
// abbreviations, the data's length from the image's size when it is unfiltered and from the first
// filter's own end otherwise, then on to the next EI keyword, read element by element as PDFium's
// stream parser reads them (strings, dictionaries and arrays swallow what they hold).
#include "core/post_content.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include "core/post_decode.h"

namespace post {

namespace {

// Splits a content stream into operators with their operands and byte ranges, and finds where an
// inline image ends. ReadContentOps pulls elements from a Parser and gathers operands until a
// keyword closes them; at BI it hands its position to SkipInlineImage, which reads with a Parser
// of its own and gives back the position to go on from. SkipInlineImage works out where the image
// data stops, then lets AfterEI look for the closing keyword. False from either means that the end
// of an image could not be told for sure, so the operators gathered so far are incomplete.
// SaveNesting works on a finished list.
constexpr size_t kMaxWord = 255;
// Bounds the recursion of ReadNextObject. It is tested after a word has been read, so an object at
// level 513 comes back as kNone with its first word consumed.
constexpr int kMaxNesting = 512;
// Output limit handed to ApplyFilter, 32 MiB. Decoding serves only to learn how much input the
// filter takes; the decoded bytes are dropped.
constexpr size_t kDecodeLimit = 32u << 20;

// Sorts a byte into white space (W), delimiter (D), numeric (N) or regular (R). 0x80 and 0xFF
// count as white space, so they end a word in binary data; signs and the point are numeric, so 1-2
// or a lone minus reads as one number.
char CharType(uint8_t c) {
    switch (c) {
        case 0: case 9: case 10: case 12: case 13: case 32: case 0x80: case 0xFF: return 'W';
        case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}': return 'D';
        case '+': case '-': case '.': return 'N';
        default: return c >= '0' && c <= '9' ? 'N' : 'R';
    }
}
bool IsSpace(uint8_t c) { return CharType(c) == 'W'; }
bool IsDelimiter(uint8_t c) { return CharType(c) == 'D'; }
bool IsNumeric(uint8_t c) { return CharType(c) == 'N'; }
bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

// An object as PDFium's stream parser builds it; kNone stands for the null pointer it returns.
struct Value {
    // The kind decides which field is filled: text for numbers, names and strings, items for
    // arrays, entries for dictionaries. kBool and kNull carry nothing more, so true and false look
    // alike.
    enum Kind { kNone, kNumber, kName, kString, kArray, kDict, kBool, kNull } kind = kNone;
    std::string text;  // number text, decoded name (no slash), string bytes
    std::vector<Value> items;
    std::map<std::string, Value> entries;
};

int Hex(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string NameDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie within the name: A#42 gives AB, while A#4 keeps its # as it stands.
        if (s[i] == '#' && i + 2 < s.size() && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0) {
            out += static_cast<char>(Hex(s[i + 1]) << 4 | Hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// PDFium's content stream parser, as far as finding where elements end takes.
class Parser {
public:
    // For kNumber, kKeyword and kName the text is in `word`, a name still with its slash and
    // escapes; for kOther the object is in `last`.
    enum Element { kEnd, kNumber, kKeyword, kName, kOther };
    Parser(const std::vector<uint8_t>& buf, size_t at) : pos(at), buf_(buf) {}
    // The next unread byte. Callers may set it to read on elsewhere, as ReadContentOps does after
    // an inline image.
    size_t pos;
    std::string word;
    Value last;

    bool In() const { return pos < buf_.size(); }

    Element ParseNextElement() {
        last = Value();
        word.clear();
        if (!In()) return kEnd;
        uint8_t ch = buf_[pos++];
        for (;;) {
            while (IsSpace(ch)) {
                if (!In()) return kEnd;
                ch = buf_[pos++];
            }
            // A comment runs to CR or LF, and that byte goes round the loop again as white space,
            // so several comments in a row are skipped.
            if (ch != '%') break;
            for (;;) {
                if (!In()) return kEnd;
                ch = buf_[pos++];
                if (IsLineEnd(ch)) break;
            }
        }
        if (IsDelimiter(ch) && ch != '/') {
            // Steps back so that GetNextWord meets the opening delimiter itself. A stray ] or )
            // comes this way too: it is consumed, `last` stays kNone and the element is still
            // kOther.
            pos--;
            last = ReadNextObject(false, false, 0);
            return kOther;
        }
        bool number = true;
        for (;;) {
            // An overlong word is cut to 255 bytes but read to its end, so its tail does not turn
            // up as another element.
            if (word.size() < kMaxWord) word += static_cast<char>(ch);
            if (!IsNumeric(ch)) number = false;
            if (!In()) break;
            ch = buf_[pos++];
            if (IsDelimiter(ch) || IsSpace(ch)) {
                // The byte that ends a word stays unread: it may open the next element, or be the
                // white space after ID that SkipInlineImage has to see.
                pos--;
                break;
            }
        }
        if (number) return kNumber;
        if (word[0] == '/') return kName;
        if (word == "true" || word == "false") {
            last.kind = Value::kBool;
            return kOther;
        }
        if (word == "null") {
            last.kind = Value::kNull;
            return kOther;
        }
        return kKeyword;
    }

    // Reads one object by recursive descent. After kNone, `word` tells the caller why: empty at
    // the end of the data, ] at the end of an array, otherwise a word that makes no object.
    Value ReadNextObject(bool allowNestedArray, bool inArray, int level) {
        Value v;
        bool number = false;
        GetNextWord(number);
        // The empty word has to be tested before `number`, which GetNextWord leaves true when the
        // data ends.
        if (word.empty() || level > kMaxNesting) return v;
        if (number) {
            v.kind = Value::kNumber;
            v.text = word;
            return v;
        }
        if (word[0] == '/') {
            v.kind = Value::kName;
            v.text = NameDecode(word.substr(1));
            return v;
        }
        if (word[0] == '(') {
            v.kind = Value::kString;
            v.text = ReadString();
            return v;
        }
        if (word[0] == '<') {
            if (word.size() == 1) {
                v.kind = Value::kString;
                v.text = ReadHexString();
                return v;
            }
            Value dict;
            dict.kind = Value::kDict;
            for (;;) {
                GetNextWord(number);
                // Only >> closes the dictionary. The end of the data, a key that is no name or a
                // value that cannot be read gives up all of it, with pos left where reading
                // stopped.
                if (word.size() == 2 && word[0] == '>') break;
                if (word.empty() || word[0] != '/') return v;
                std::string key = NameDecode(word.substr(1));
                // Arrays inside a dictionary's values may nest, even when the caller does not
                // allow nesting itself.
                Value item = ReadNextObject(true, inArray, level + 1);
                if (item.kind == Value::kNone) return v;
                dict.entries[key] = std::move(item);
            }
            return dict;
        }
        if (word[0] == '[') {
            // Where nesting is off, an inner [ yields kNone and the outer loop reads on, so inner
            // items join the outer array and the first ] closes it: [1 [2 3] 4] gives 1, 2, 3 and
            // leaves 4 and ] as further elements.
            if (!allowNestedArray && inArray) return v;
            Value array;
            array.kind = Value::kArray;
            for (;;) {
                Value item = ReadNextObject(allowNestedArray, true, level + 1);
                if (item.kind != Value::kNone) {
                    array.items.push_back(std::move(item));
                    continue;
                }
                // Words that make no object are passed over, so the reference 5 0 R leaves the two
                // numbers 5 and 0 in the array. Components counts items with this in mind.
                if (word.empty() || word[0] == ']') break;
            }
            return array;
        }
        if (word == "false" || word == "true") v.kind = Value::kBool;
        if (word == "null") v.kind = Value::kNull;
        return v;
    }

private:
    // Reads the next word: a name with its slash, a delimiter, << or >>, or a run of other bytes.
    // `number` is true only for a run of numeric bytes, or when no word was found.
    void GetNextWord(bool& number) {
        word.clear();
        number = true;
        if (!In()) return;
        uint8_t ch = buf_[pos++];
        for (;;) {
            while (IsSpace(ch)) {
                if (!In()) return;
                ch = buf_[pos++];
            }
            if (ch != '%') break;
            for (;;) {
                if (!In()) return;
                ch = buf_[pos++];
                if (IsLineEnd(ch)) break;
            }
        }
        if (IsDelimiter(ch)) {
            number = false;
            word += static_cast<char>(ch);
            if (ch == '/') {
                for (;;) {
                    if (!In()) return;
                    ch = buf_[pos++];
                    if (CharType(ch) != 'R' && !IsNumeric(ch)) {
                        pos--;
                        return;
                    }
                    if (word.size() < kMaxWord) word += static_cast<char>(ch);
                }
            } else if (ch == '<' || ch == '>') {
                // A doubled bracket becomes one two-byte word, which is how ReadNextObject tells a
                // dictionary from a hex string; a different second byte is given back.
                uint8_t first = ch;
                if (!In()) return;
                ch = buf_[pos++];
                if (ch == first) word += static_cast<char>(ch);
                else pos--;
            }
            return;
        }
        for (;;) {
            if (word.size() < kMaxWord) word += static_cast<char>(ch);
            if (!IsNumeric(ch)) number = false;
            if (!In()) return;
            ch = buf_[pos++];
            if (IsDelimiter(ch) || IsSpace(ch)) {
                pos--;
                break;
            }
        }
    }

    // The string's bytes, escapes undone as PDFium undoes them.
    std::string ReadString() {
        std::string out;
        if (!In()) return out;
        // The opening bracket is already consumed. `status` is 0 in plain text, 1 after a
        // backslash, 2 and 3 after one and two octal digits, 4 after a backslash and CR; `depth`
        // counts inner brackets, which belong to the string.
        int depth = 0, status = 0, code = 0;
        uint8_t ch = buf_[pos++];
        for (;;) {
            bool again = false;
            switch (status) {
                case 0:
                    if (ch == ')') {
                        if (depth == 0) return out;
                        depth--;
                        out += static_cast<char>(ch);
                    } else if (ch == '(') {
                        depth++;
                        out += static_cast<char>(ch);
                    } else if (ch == '\\') {
                        status = 1;
                    } else {
                        out += static_cast<char>(ch);
                    }
                    break;
                case 1:
                    if (ch >= '0' && ch <= '7') {
                        code = ch - '0';
                        status = 2;
                        break;
                    }
                    status = ch == '\r' ? 4 : 0;
                    if (ch == 'n') out += '\n';
                    else if (ch == 'r') out += '\r';
                    else if (ch == 't') out += '\t';
                    else if (ch == 'b') out += '\b';
                    else if (ch == 'f') out += '\f';
                    else if (ch != '\r' && ch != '\n') out += static_cast<char>(ch);
                    break;
                case 2:
                case 3:
                    if (ch >= '0' && ch <= '7' && status == 2) {
                        code = code * 8 + (ch - '0');
                        status = 3;
                    } else if (ch >= '0' && ch <= '7') {
                        // The third digit completes the escape: \101 goes 1, 8, 65 and adds the
                        // letter A. Values above 255 keep their low eight bits.
                        out += static_cast<char>(code * 8 + (ch - '0'));
                        status = 0;
                    } else {
                        out += static_cast<char>(code);
                        status = 0;
                        // The byte that cut the escape short is not part of it and is handled
                        // again as plain text: in \5) byte 5 is added and the bracket still closes
                        // the string.
                        again = true;
                    }
                    break;
                case 4:
                    status = 0;
                    // A backslash before a line end joins the lines; CR LF counts as one line end,
                    // while any other byte after the CR is read again as text.
                    again = ch != '\n';
                    break;
            }
            if (again) continue;
            // An unterminated string returns what it has gathered, without an octal escape still
            // waiting for digits.
            if (!In()) return out;
            ch = buf_[pos++];
        }
    }

    // Bytes that are no hex digits are skipped, and an odd last digit is taken as the high half:
    // <4> gives the byte 0x40. Without a closing > it reads to the end of the data.
    std::string ReadHexString() {
        std::string out;
        bool first = true;
        int code = 0;
        while (In()) {
            uint8_t ch = buf_[pos++];
            if (ch == '>') break;
            int v = Hex(ch);
            if (v < 0) continue;
            if (first) {
                code = v * 16;
            } else {
                out += static_cast<char>(code + v);
            }
            first = !first;
        }
        if (!first) out += static_cast<char>(code);
        return out;
    }

    const std::vector<uint8_t>& buf_;
};

// The inline image abbreviations PDFium writes out in full, keys and name values alike.
const char* FullKey(const std::string& k) {
    static const std::pair<const char*, const char*> kKeys[] = {
        {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"}, {"DP", "DecodeParms"}, {"F", "Filter"},
        {"H", "Height"},             {"IM", "ImageMask"},  {"I", "Interpolate"}, {"W", "Width"}};
    for (const auto& [a, full] : kKeys)
        if (k == a) return full;
    return nullptr;
}

// Returns null for a name that is no abbreviation, so that callers leave it as it is.
const char* FullValue(const std::string& v) {
    static const std::pair<const char*, const char*> kValues[] = {
        {"G", "DeviceGray"},       {"RGB", "DeviceRGB"},      {"CMYK", "DeviceCMYK"}, {"I", "Indexed"},
        {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},  {"LZW", "LZWDecode"},   {"Fl", "FlateDecode"},
        {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"}};
    for (const auto& [a, full] : kValues)
        if (v == a) return full;
    return nullptr;
}

// Writes abbreviations out; false when a dictionary holds a key both abbreviated and in full (which
// of the two PDFium keeps depends on the order it replaces them in).
bool ExpandAbbreviations(Value& v) {
    if (v.kind == Value::kArray) {
        for (Value& item : v.items) {
            if (item.kind == Value::kName) {
                // Names are replaced wherever they stand, whatever key or array holds them, so /I
                // becomes Indexed outside colour spaces too.
                if (const char* full = FullValue(item.text)) item.text = full;
            } else if (!ExpandAbbreviations(item)) {
                return false;
            }
        }
    } else if (v.kind == Value::kDict) {
        std::map<std::string, Value> out;
        for (auto& [key, item] : v.entries) {
            const char* full = FullKey(key);
            // Earlier items have been moved out by now, but their keys are still in the map, so
            // this test sees them all. After false the dictionary is partly emptied and must not
            // be used.
            if (full && v.entries.count(full)) return false;
            if (item.kind == Value::kName) {
                if (const char* fv = FullValue(item.text)) item.text = fv;
            } else if (!ExpandAbbreviations(item)) {
                return false;
            }
            out[full ? full : key] = std::move(item);
        }
        v.entries.swap(out);
    }
    return true;
}

// The pointer leads into `dict` and holds only while that entry stays there.
const Value* Entry(const Value& dict, const char* key) {
    auto it = dict.entries.find(key);
    return it == dict.entries.end() ? nullptr : &it->second;
}

// GetIntegerFor on a parsed value: `def` when absent, 0 for what is no number; false when the
// number is beyond what is read here for sure.
bool IntOf(const Value* v, int def, int& out) {
    out = def;
    if (!v) return true;
    out = 0;
    if (v->kind != Value::kNumber) return true;
    return IntegerOfNumber(v->text, out);
}

// The number of components of a colour space object: 0 when PDFium cannot load it (it then counts
// 3), -1 when this cannot tell. `text` is the object's text in the file, for references in it.
int Components(const Value& cs, const std::string& text, const RawPdf* raw) {
    // Spaces known by name alone. Pattern gives -1 so that the caller gives up, while an unknown
    // name gives 0 and is counted as three components.
    auto stock = [](const std::string& n) {
        if (n == "DeviceGray" || n == "G") return 1;
        if (n == "DeviceRGB" || n == "RGB") return 3;
        if (n == "DeviceCMYK" || n == "CMYK") return 4;
        if (n == "Pattern") return -1;
        return 0;
    };
    if (cs.kind == Value::kName) return stock(cs.text);
    if (cs.kind == Value::kNone || cs.kind == Value::kDict) return -1;
    if (cs.kind != Value::kArray) return 0;
    if (cs.items.empty()) return 0;
    if (cs.items[0].kind != Value::kName) return -1;
    const std::string& family = cs.items[0].text;
    if (cs.items.size() == 1) return stock(family);
    // Families are matched by their first four letters, so DeviceN arrives as Devi, and so does
    // any longer array that starts with a device space's name.
    std::string id = family.substr(0, 4);
    auto dictAt = [&](size_t i) { return i < cs.items.size() && cs.items[i].kind == Value::kDict; };
    if (id == "CalG") return dictAt(1) ? 1 : -1;
    if (id == "CalR" || id == "Lab") return dictAt(1) ? 3 : -1;
    if (family == "I" || id == "Inde") {
        // An indexed pixel is one palette index, whatever the base has. Exactly four items with a
        // string last also rules out a table given by reference, which would parse as two numbers.
        bool base = cs.items.size() >= 4 && cs.items[1].kind == Value::kName && stock(cs.items[1].text) > 0;
        bool table = cs.items.size() == 4 && cs.items[3].kind == Value::kString;
        return base && table && cs.items[2].kind == Value::kNumber ? 1 : -1;
    }
    // A tint transform given by reference makes five items here, and the answer is then -1.
    if (id == "Sepa") return cs.items.size() == 4 && cs.items[1].kind == Value::kName ? 1 : -1;
    if (id == "Devi") {
        // The number of colourant names is the component count: two names in the inner array give
        // 2.
        if (cs.items.size() < 4 || cs.items[1].kind != Value::kArray || cs.items[1].items.empty()) return -1;
        for (const Value& n : cs.items[1].items)
            if (n.kind != Value::kName) return -1;
        return static_cast<int>(cs.items[1].items.size());
    }
    if (id == "ICCB") {
        // The parsed array has lost its references, so the profile's object number is taken from
        // the text. Without the document, or with /N other than a plain 1, 3 or 4, there is no
        // answer.
        int ref = FirstRef(text);
        if (!raw || ref <= 0 || ref >= static_cast<int>(raw->objs.size()) || !raw->objs[ref].hasStream) return -1;
        std::string n = GetKey(raw->objs[ref].body, "/N");
        return n == "1" || n == "3" || n == "4" ? n[0] - '0' : -1;
    }
    if (id == "Patt") return -1;
    return 0;
}

// PDFium's reading after the data: element by element from `from` to the first EI keyword; the
// position after it, or kEndUnknown when the data ends first.
size_t AfterEI(const std::vector<uint8_t>& d, size_t from) {
    Parser p(d, from);
    for (;;) {
        Parser::Element e = p.ParseNextElement();
        if (e == Parser::kEnd) return kEndUnknown;
        // The keyword must stand alone: EI inside a string or at the start of a longer word does
        // not end the image.
        if (e == Parser::kKeyword && p.word == "EI") return p.pos;
    }
}

// Where a JPEG's end of image marker starts (with its fill bytes) and ends; false when the data is
// no JPEG walked to its end here, or one narrower than `width` (the decoder then fails).
bool JpegEnd(const std::vector<uint8_t>& d, size_t at, int width, size_t& eoiStart, size_t& eoiEnd) {
    size_t p = at;
    // The caller passes a start inside the data, so the subtraction cannot wrap. FF D8 is the
    // start of image marker.
    if (d.size() - p < 2 || d[p] != 0xFF || d[p + 1] != 0xD8) return false;
    p += 2;
    bool sof = false;
    for (;;) {
        size_t start = p;
        if (p >= d.size() || d[p] != 0xFF) return false;
        while (p < d.size() && d[p] == 0xFF) p++;
        if (p >= d.size()) return false;
        uint8_t m = d[p++];
        if (m == 0xD9) {
            eoiStart = start;
            eoiEnd = p;
            // An end marker without a frame header before it does not count, since the width was
            // then never checked.
            return sof;
        }
        // These codes have no length field, so the walk could not step over them; restart markers
        // are accepted only inside scan data below.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7) || m == 0x00) return false;
        if (d.size() - p < 2) return false;
        // The length is big-endian and includes its own two bytes, so 00 11 means 17 bytes from
        // here to the next marker.
        size_t len = static_cast<size_t>(d[p]) << 8 | d[p + 1];
        if (len < 2 || d.size() - p < len) return false;
        // C0 to CF are frame headers except C4, C8 and CC, which carry no image size. Height and
        // width follow the length and one precision byte, hence at least 7 bytes.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            if (len < 7) return false;
            int h = d[p + 3] << 8 | d[p + 4], w = d[p + 5] << 8 | d[p + 6];
            if (h == 0 || w < width) return false;
            sof = true;
        }
        p += len;
        // Only a start of scan is followed by coded data. That data has no length, so it is
        // searched for the next real marker, where the outer loop takes over; files with several
        // scans pass here repeatedly.
        if (m != 0xDA) continue;
        // Entropy-coded data: stuffed zero bytes, fill bytes and restart markers belong to it.
        for (;;) {
            if (p + 1 >= d.size()) return false;
            if (d[p] != 0xFF) {
                p++;
                continue;
            }
            uint8_t next = d[p + 1];
            if (next == 0 || (next >= 0xD0 && next <= 0xD7)) p += 2;
            else if (next == 0xFF) p++;
            else break;
        }
    }
}

}  // namespace

// Expects pos just after BI. On true, pos is past EI, at the end of the data when no EI follows,
// or unchanged when this is no inline image; on false it is untouched. colourSpace receives the
// name, with its slash, of a space looked up in the resources, even when the lookup finds nothing.
bool SkipInlineImage(const std::vector<uint8_t>& d, size_t& pos, const RawPdf* raw, const ColourSpaceLookup& lookup,
                     std::string& colourSpace) {
    colourSpace.clear();
    const size_t afterBI = pos;
    Parser p(d, pos);
    Value dict;
    dict.kind = Value::kDict;
    for (;;) {
        Parser::Element e = p.ParseNextElement();
        if (e == Parser::kKeyword && p.word != "ID") {
            pos = afterBI;  // not an inline image: PDFium reads on from after BI
            return true;
        }
        // ID ends the dictionary, and so does the end of the data or an element that is neither
        // name nor keyword; the data is then taken to start behind it.
        if (e != Parser::kName) break;
        std::string key = p.word.substr(1);
        Value v = p.ReadNextObject(false, false, 0);
        // A value that cannot be read also removes an earlier entry of the same key; otherwise the
        // later of two entries wins.
        if (v.kind == Value::kNone) dict.entries.erase(key);
        else dict.entries[key] = std::move(v);
    }
    if (!ExpandAbbreviations(dict)) return false;

    // The colour space, through the resources unless it is a device space.
    int comps = 1, bpc = 1;
    if (const Value* cs = Entry(dict, "ColorSpace")) {
        Value found = *cs;
        std::string text;
        bool present = true;
        // Abbreviations are written out by now, so /G and /RGB count as device spaces and need no
        // lookup.
        if (cs->kind == Value::kName && cs->text != "DeviceRGB" && cs->text != "DeviceGray" &&
            cs->text != "DeviceCMYK") {
            colourSpace = "/" + cs->text;
            text = lookup ? lookup(colourSpace) : std::string();
            present = !text.empty();
            if (present) {
                std::vector<uint8_t> t(text.begin(), text.end());
                Parser q(t, 0);
                // Nesting is allowed here because a DeviceN array holds its colourant names in an
                // inner array.
                found = q.ReadNextObject(true, false, 0);
            }
        }
        if (present) {
            int n = Components(found, text, raw);
            if (n < 0) return false;
            comps = n > 0 ? n : 3;
            // With a colour space a missing BitsPerComponent counts as 0, not 1; unfiltered data
            // then has length 0 and the search for EI starts at once.
            if (!IntOf(Entry(dict, "BitsPerComponent"), 0, bpc)) return false;
        }
    }
    int width = 0, height = 0;
    if (!IntOf(Entry(dict, "Width"), 0, width) || !IntOf(Entry(dict, "Height"), 0, height)) return false;

    // The data starts one white-space byte after ID.
    size_t start = p.pos;
    if (start >= d.size()) {
        pos = d.size();
        return true;
    }
    // Just one byte is skipped: a second white-space byte already belongs to the data and counts
    // towards its length.
    if (IsSpace(d[start])) start++;
    // With no EI to be found the image takes the rest of the stream.
    auto finish = [&](size_t end) {
        pos = end == kEndUnknown ? d.size() : end;
        return true;
    };
    if (start >= d.size()) return finish(kEndUnknown);

    // PDFium's 32-bit checked arithmetic: bits per row, bytes per row, bytes.
    uint64_t total = static_cast<uint32_t>(bpc);
    bool sizeOk = width >= 0;
    for (uint64_t factor : {static_cast<uint64_t>(static_cast<uint32_t>(comps)), static_cast<uint64_t>(width)}) {
        total *= factor;
        sizeOk = sizeOk && total <= 0xFFFFFFFFull;
        if (!sizeOk) break;
    }
    sizeOk = sizeOk && total + 7 <= 0xFFFFFFFFull;
    // Rows are padded to whole bytes: 10 pixels of one bit take (10 + 7) / 8 = 2 bytes, so 5 rows
    // take 10.
    uint64_t pitch = sizeOk ? (total + 7) / 8 : 0;
    sizeOk = sizeOk && pitch * static_cast<uint32_t>(height) <= 0xFFFFFFFFull;
    // With no usable size the data itself is read as elements until EI turns up.
    if (!sizeOk) return finish(AfterEI(d, start));

    std::string decoder;
    const Value* parms = nullptr;
    if (const Value* f = Entry(dict, "Filter")) {
        const Value* dp = Entry(dict, "DecodeParms");
        if (f->kind == Value::kArray) {
            // Only the first filter matters, as it is the one that reads the bytes in this stream.
            // An empty array or a leading null leaves the decoder empty, and the data counts as
            // unfiltered.
            if (!f->items.empty() && f->items[0].kind == Value::kName) decoder = f->items[0].text;
            else if (!f->items.empty() && f->items[0].kind != Value::kNull) return false;
            if (dp && dp->kind == Value::kArray && !dp->items.empty() && dp->items[0].kind == Value::kDict)
                parms = &dp->items[0];
        } else if (f->kind == Value::kName) {
            decoder = f->text;
            if (dp && dp->kind == Value::kDict) parms = dp;
        } else if (f->kind != Value::kNull) {
            return false;
        }
    }
    if (decoder.empty()) {
        size_t size = static_cast<size_t>(pitch * static_cast<uint32_t>(height));
        // The computed size may exceed what is left, so it is cut to the end of the data.
        return finish(AfterEI(d, start + std::min(size, d.size() - start)));
    }

    size_t consumed = kEndUnknown;
    bool failed = false;
    if (decoder == "DCTDecode") {
        size_t eoiStart = 0, eoiEnd = 0;
        if (!JpegEnd(d, start, width, eoiStart, eoiEnd)) return false;
        // The JPEG decoder stops at or just past the end marker; both must lead to the same EI.
        size_t a = AfterEI(d, eoiStart), b = AfterEI(d, eoiEnd);
        if (a != b || a == kEndUnknown) return false;
        return finish(a);
    } else if (decoder == "FlateDecode" || decoder == "LZWDecode" || decoder == "RunLengthDecode" ||
               decoder == "ASCIIHexDecode" || decoder == "ASCII85Decode") {
        DecodeParms dp;
        if (parms) {
            dp.present = true;
            // These defaults apply to keys missing from a parameter dictionary; without such a
            // dictionary, dp keeps its own initial values.
            int early = 1;
            if (!IntOf(Entry(*parms, "Predictor"), 0, dp.predictor) || !IntOf(Entry(*parms, "EarlyChange"), 1, early) ||
                !IntOf(Entry(*parms, "Colors"), 1, dp.colors) ||
                !IntOf(Entry(*parms, "BitsPerComponent"), 8, dp.bitsPerComponent) ||
                !IntOf(Entry(*parms, "Columns"), 1, dp.columns))
                return false;
            dp.earlyChange = early != 0;
        }
        std::vector<uint8_t> out;
        // `consumed` receives how many input bytes the filter used, counted from `start`; that is
        // the length of the image data.
        FilterResult r = ApplyFilter(decoder, dp, d.data() + start, d.size() - start, out, kDecodeLimit, &consumed);
        if (r == FilterResult::kUnsure) return false;
        failed = r == FilterResult::kFailed;
        if (!failed && consumed == kEndUnknown) return false;
    } else if (decoder == "CCITTFaxDecode") {
        // The end of fax data is not worked out here, so the caller is told that it is unknown.
        return false;
    } else {
        // An unknown filter is handled like a failed decoder: the search for EI starts at the
        // data's first byte.
        failed = true;
    }
    if (failed || consumed > 0x7FFFFFFF) return finish(AfterEI(d, start));
    size_t end = AfterEI(d, start + std::min(consumed, d.size() - start));
    // When nothing after the decoded data reads as EI, the search is repeated from the start of
    // the data before the rest is given up to the image.
    return finish(end != kEndUnknown ? end : AfterEI(d, start));
}

namespace {

// Finds where the next element starts without reading it. It has to skip exactly what
// ParseNextElement skips, or the recorded ranges would not match the elements.
void SkipSpaceAndComments(const std::vector<uint8_t>& d, size_t& pos) {
    while (pos < d.size()) {
        if (IsSpace(d[pos])) {
            pos++;
        } else if (d[pos] == '%') {
            while (pos < d.size() && !IsLineEnd(d[pos])) pos++;
        } else {
            return;
        }
    }
}

// Turns a parsed object into an operand. Dictionaries, booleans and null become kOther without
// content, and the byte range is left to the caller, which sets it for top-level operands only.
ContentOperand OperandOf(const Value& v) {
    ContentOperand o;
    switch (v.kind) {
        case Value::kNumber:
            o.kind = ContentOperand::kNumber;
            // strtod takes the leading part that makes a number, so 1-2 gives 1 and a lone minus
            // gives 0.
            o.number = std::strtod(v.text.c_str(), nullptr);
            break;
        case Value::kName:
            o.kind = ContentOperand::kName;
            o.text = v.text;
            break;
        case Value::kString:
            o.kind = ContentOperand::kString;
            o.text = v.text;
            break;
        case Value::kArray:
            o.kind = ContentOperand::kArray;
            for (const Value& item : v.items) {
                o.items.push_back(OperandOf(item));
                // Inside an array only strings and numbers keep their kind; a name or inner array
                // is marked kOther, though its text or items remain.
                o.items.back().kind = item.kind == Value::kString   ? ContentOperand::kString
                                      : item.kind == Value::kNumber ? ContentOperand::kNumber
                                                                    : ContentOperand::kOther;
            }
            break;
        default:
            o.kind = ContentOperand::kOther;
    }
    return o;
}

}  // namespace

bool ReadContentOps(const std::vector<uint8_t>& d, std::vector<ContentOp>& ops, const RawPdf* raw,
                    const ColourSpaceLookup& lookup) {
    ops.clear();
    std::vector<ContentOperand> operands;
    // kEndUnknown means that no operand or operator has been met since the last one ended.
    size_t opStart = kEndUnknown;
    Parser p(d, 0);
    for (;;) {
        size_t at = p.pos;
        SkipSpaceAndComments(d, at);
        Parser::Element e = p.ParseNextElement();
        // Operands after the last operator belong to none and are dropped.
        if (e == Parser::kEnd) return true;
        // An operator's range starts at its first operand: in 1 0 0 rg at offset 0 it runs from 0
        // to 8, and the operands have ranges 0-1, 2-3 and 4-5.
        if (opStart == kEndUnknown) opStart = at;
        ContentOperand o;
        if (e == Parser::kNumber) {
            o.kind = ContentOperand::kNumber;
            o.number = std::strtod(p.word.c_str(), nullptr);
        } else if (e == Parser::kName) {
            o.kind = ContentOperand::kName;
            o.text = NameDecode(p.word.substr(1));
        } else if (e == Parser::kOther) {
            o = OperandOf(p.last);
        } else {
            ContentOp op;
            op.op = p.word;
            op.start = opStart;
            op.operands = std::move(operands);
            if (op.op == "BI") {
                std::string space;
                size_t pos = p.pos;
                // An inline image becomes one BI operator whose range reaches past EI. If no image
                // follows, the position stays behind BI and the next elements are read normally.
                if (!SkipInlineImage(d, pos, raw, lookup, space)) return false;
                p.pos = pos;
            }
            op.end = p.pos;
            ops.push_back(std::move(op));
            // The vector was moved into the operator; clearing it gives it a known empty state
            // before it is filled again.
            operands.clear();
            opStart = kEndUnknown;
            continue;
        }
        o.start = at;
        o.end = p.pos;
        operands.push_back(std::move(o));
    }
}

// Counts q operators left open and Q operators with no q before them. A Q without a partner does
// not cancel a later q: Q q q Q gives one unclosed and one unmatched.
void SaveNesting(const std::vector<ContentOp>& ops, int& unclosed, int& unmatched) {
    unclosed = unmatched = 0;
    for (const ContentOp& op : ops) {
        if (op.op == "q") ++unclosed;
        else if (op.op == "Q" && unclosed > 0) --unclosed;
        else if (op.op == "Q") ++unmatched;
    }
}

}  // namespace post
