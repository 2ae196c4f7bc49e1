// Reader of the raw PDF layer: cross-reference tables, trailers and objects.
#include "post_internal.h"

#include <algorithm>
#include <cstring>

namespace post {

// Turns the bytes of a PDF into a table of object offsets and then into objects. ReadTables
// follows the chain of cross-reference sections from the newest back, and the first entry met for
// an object wins. ObjectAt checks that an object really stands at its offset, and Load copies
// values and stream data out through it. SingleTable, PlaceObjects and MarkReached work on the
// file's bytes and the table instead, without loading objects. The budget here, in bytes, limits
// how large a table a file may ask for.
size_t g_tableBudget = size_t(128) << 20;

namespace {

const int64_t kMaxObjects = 20000000;  // highest object number + 1 accepted
// Also ends a /Prev chain that runs in a circle. Sections beyond the limit are left out without
// refusing the file.
const int kMaxSections = 64;           // cross-reference sections followed
// Kept apart from 0, which means free, so that a newer free entry hides an older offset. Being
// negative, it fails the same "off <= 0" tests as a free slot.
const int64_t kUnset = INT64_MIN;      // offset-table slot not yet set

// Subtracts instead of adding to pos, so a large position cannot wrap around; a position past the
// end gives false.
bool At(const std::vector<uint8_t>& d, size_t pos, const char* text) {
    size_t n = strlen(text);
    return pos <= d.size() && d.size() - pos >= n && memcmp(d.data() + pos, text, n) == 0;
}

// Positions of every "endstream" in the file, found once on first use.
struct EndstreamIndex {
    // Set before the scan, so a file without any match is not scanned again. One index serves one
    // file: later calls must pass the same bytes.
    bool built = false;
    std::vector<size_t> at;

    // First occurrence starting at or after pos; false when there is none.
    bool Find(const std::vector<uint8_t>& d, size_t pos, size_t& found) {
        if (!built) {
            built = true;
            const uint8_t* p = d.data();
            size_t n = d.size();
            for (size_t i = 0; i + 9 <= n; i++)
                if (p[i] == 'e' && memcmp(p + i, "endstream", 9) == 0) at.push_back(i);
        }
        // The scan stores positions in ascending order, which this binary search needs.
        auto it = std::lower_bound(at.begin(), at.end(), pos);
        if (it == at.end()) return false;
        found = *it;
        return true;
    }
};

// Reads one cross-reference section at offset and its trailer. Returns false
// when the file must be refused; prev receives the /Prev value, encrypt the
// value of the first /Encrypt entry met.
bool ReadSection(RawPdf& pdf, const std::vector<uint8_t>& d, int64_t offset,
                 std::vector<int64_t>& table, int64_t& prev, std::vector<uint8_t>& encrypt) {
    size_t size = d.size();
    // The signed comparison keeps a file shorter than four bytes from wrapping around. The caller
    // passes only offsets above 0.
    if (offset > static_cast<int64_t>(size) - 4 || !At(d, static_cast<size_t>(offset), "xref"))
        return false;
    size_t pos = static_cast<size_t>(offset) + 4;
    for (;;) {
        // Each turn reads one subsection, or meets "trailer" and stops. A header "3 2" announces
        // entries for objects 3 and 4.
        Tok w = Next(d, pos, size);
        if (w.kind != 1) return false;
        if (Is(d, w, "trailer")) break;
        int64_t first, count;
        if (!IntToken(d, w, &first)) return false;
        if (!RawPdf::ParseIntAt(d, pos, count)) return false;
        // Both numbers are bounded before they are added, so the sum cannot overflow.
        if (first < 0 || count < 0 || first > kMaxObjects || count > kMaxObjects ||
            first + count > kMaxObjects)
            return false;
        if (static_cast<int64_t>(table.size()) < first + count) {
            // Both tables grow with the highest object number, not with the file: keep them in budget.
            const uint64_t slot = sizeof(int64_t) + sizeof(Obj);
            if (static_cast<uint64_t>(first + count) > g_tableBudget / slot) return false;
            table.resize(static_cast<size_t>(first + count), kUnset);
        }
        for (int64_t i = 0; i < count; i++) {
            int64_t off, gen;
            if (!RawPdf::ParseIntAt(d, pos, off) || !RawPdf::ParseIntAt(d, pos, gen)) return false;
            Tok type = Next(d, pos, size);
            int64_t& slot = table[static_cast<size_t>(first + i)];
            // Newer sections are read first, so a slot already set stays. Any type other than "n"
            // counts as free.
            if (slot == kUnset) slot = (type.kind == 1 && Is(d, type, "n")) ? off : 0;
        }
    }
    size_t ts, te;
    if (!SkipValue(d, pos, size, ts, te)) return false;
    std::vector<uint8_t> trailer(d.begin() + ts, d.begin() + te);
    size_t vs, ve;
    if (encrypt.empty() && FindKey(trailer, "/Encrypt", vs, ve))
        encrypt.assign(trailer.begin() + vs, trailer.begin() + ve);
    // /Info is taken from the same trailer as /Root; once a root is known, older trailers change
    // neither.
    if (pdf.root == 0) {
        pdf.root = FirstRef(GetKey(trailer, "/Root"));
        pdf.info = FirstRef(GetKey(trailer, "/Info"));
    }
    if (pdf.id.empty() && FindKey(trailer, "/ID", vs, ve)) {
        // Steps over the opening bracket and keeps the first of the array's strings.
        size_t p = vs;
        Next(trailer, p, ve);
        Tok s = Next(trailer, p, ve);
        if (s.kind == 3 || s.kind == 4) pdf.id = DecodeString(trailer, s);
    }
    // 0 ends the chain in ReadTables when the trailer has no /Prev.
    prev = 0;
    if (FindKey(trailer, "/Prev", vs, ve)) prev = ToInt64(trailer.data() + vs, ve - vs);
    return true;
}

// The declared /Length of a stream dictionary, following a reference through
// the offset table; false when there is none.
bool DeclaredLength(const std::vector<uint8_t>& d, const std::vector<uint8_t>& body,
                    const std::vector<int64_t>& table, int64_t& len) {
    size_t vs, ve;
    if (!FindKey(body, "/Length", vs, ve)) return false;
    std::vector<int> refs;
    Refs(body, vs, ve, refs);
    // The length may be an object of its own, even one behind the stream in the file, so the whole
    // offset table must be read first. The two integers and the word skipped are its "12 0 obj";
    // the length follows.
    if (!refs.empty()) {
        int n = refs[0];
        if (n <= 0 || static_cast<size_t>(n) >= table.size()) return false;
        int64_t off = table[n];
        if (off <= 0 || off >= static_cast<int64_t>(d.size())) return false;
        size_t pos = static_cast<size_t>(off);
        int64_t skip;
        if (!RawPdf::ParseIntAt(d, pos, skip) || !RawPdf::ParseIntAt(d, pos, skip)) return false;
        Next(d, pos, d.size());
        return RawPdf::ParseIntAt(d, pos, len);
    }
    size_t pos = vs;
    Tok t = Next(body, pos, ve);
    // A direct length has to be a single integer that fills the whole value.
    return pos == ve && IntToken(body, t, &len);
}

// Reads the stream data that follows the keyword "stream" ending at pos.
// False when no "endstream" can be reached.
bool ReadStream(const std::vector<uint8_t>& d, size_t pos, const std::vector<uint8_t>& body,
                const std::vector<int64_t>& table, EndstreamIndex& ends, Obj& o, bool keepData) {
    size_t size = d.size();
    // The line end after "stream" is not data: CR LF, LF alone and CR alone are each passed over.
    if (pos < size && d[pos] == '\r') pos++;
    if (pos < size && d[pos] == '\n') pos++;
    int64_t len;
    // The declared length is used only when it fits the file and "endstream" follows the data;
    // otherwise the search below decides. Comparing with the bytes left avoids adding an unchecked
    // length to pos.
    if (DeclaredLength(d, body, table, len) && len >= 0 &&
        len <= static_cast<int64_t>(size - pos)) {
        size_t after = pos + static_cast<size_t>(len);
        Tok t = Next(d, after, size);
        if (Is(d, t, "endstream")) {
            if (keepData) o.stream.assign(d.begin() + pos, d.begin() + pos + static_cast<size_t>(len));
            o.hasStream = true;
            return true;
        }
    }
    size_t found;
    if (size - pos < 9 || !ends.Find(d, pos, found)) return false;
    // Line ends right before the keyword are not counted as data, so "abc", CR, LF, "endstream"
    // gives "abc". The walk back stops at the start of the data.
    size_t stop = found;
    while (stop > pos && (d[stop - 1] == '\r' || d[stop - 1] == '\n')) stop--;
    // Without keepData the object is still marked as having a stream, but its bytes stay empty.
    if (keepData) o.stream.assign(d.begin() + pos, d.begin() + stop);
    o.hasStream = true;
    return true;
}

} // namespace

// On failure `out` keeps its old value, but `pos` may already have moved past the token.
bool RawPdf::ParseIntAt(const std::vector<uint8_t>& data, size_t& pos, int64_t& out) {
    Tok t = Next(data, pos, data.size());
    int64_t v;
    if (!IntToken(data, t, &v)) return false;
    out = v;
    return true;
}

bool ReadTables(RawPdf& pdf, const std::vector<uint8_t>& d, std::vector<int64_t>& table,
                std::vector<uint8_t>& encrypt) {
    size_t size = d.size();
    if (size < 10) return false;
    size_t sx = 0;
    // Searches backwards because the last startxref belongs to the newest section. Position 0 is
    // not tried, so sx == 0 can stand for "not found".
    for (size_t p = size - 9; p >= 1; p--) {
        if (memcmp(d.data() + p, "startxref", 9) == 0) {
            sx = p;
            break;
        }
    }
    if (sx == 0) return false;
    size_t pos = sx + 9;
    int64_t offset;
    if (!RawPdf::ParseIntAt(d, pos, offset)) return false;

    // An offset of 0 or below ends the chain normally, while an unreadable section refuses the
    // file.
    for (int section = 1; offset > 0 && section <= kMaxSections; section++) {
        int64_t prev;
        if (!ReadSection(pdf, d, offset, table, prev, encrypt)) return false;
        offset = prev;
    }
    return pdf.root != 0;
}

// Written for callers that replace the whole table, so a file whose trailer leads to a further
// section through /Prev or /XRefStm is refused.
bool SingleTable(const std::vector<uint8_t>& d, size_t& xref, std::vector<uint8_t>& trailer) {
    size_t sx = 0;
    // A file under 10 bytes starts at 0 and skips the loop, which keeps the subtraction from
    // wrapping.
    for (size_t p = d.size() < 10 ? 0 : d.size() - 9; p >= 1 && !sx; p--)
        if (memcmp(d.data() + p, "startxref", 9) == 0) sx = p;
    size_t pos = sx + 9;
    int64_t at = 0;
    // The order matters: a startxref found means at least 10 bytes, so d.size() - 4 cannot wrap.
    if (!sx || !RawPdf::ParseIntAt(d, pos, at) || at <= 0 || static_cast<size_t>(at) > d.size() - 4 ||
        !At(d, static_cast<size_t>(at), "xref"))
        return false;
    xref = static_cast<size_t>(at);
    static const char kWord[] = "trailer";
    auto it = std::search(d.begin() + at, d.end(), kWord, kWord + 7);
    if (it == d.end()) return false;
    pos = static_cast<size_t>(it - d.begin()) + 7;
    size_t ts, te, vs, ve;
    if (!SkipValue(d, pos, d.size(), ts, te)) return false;
    trailer.assign(d.begin() + ts, d.begin() + te);
    return trailer.size() >= 2 && trailer[0] == '<' && !FindKey(trailer, "/Prev", vs, ve) &&
           !FindKey(trailer, "/XRefStm", vs, ve);
}

// The generation is reported as it stands at the object, not compared with the table's.
bool ObjectAt(const std::vector<uint8_t>& d, const std::vector<int64_t>& table, size_t n,
              size_t& start, size_t& end, int& gen) {
    size_t size = d.size();
    if (n == 0 || n >= table.size()) return false;
    int64_t off = table[n];
    // Covers free and unset slots as well as offsets past the end.
    if (off <= 0 || off >= static_cast<int64_t>(size)) return false;
    size_t p = static_cast<size_t>(off);
    int64_t num, g;
    if (!RawPdf::ParseIntAt(d, p, num) || !RawPdf::ParseIntAt(d, p, g)) return false;
    Tok kw = Next(d, p, size);
    // An offset that leads to another object's header is refused here.
    if (num != static_cast<int64_t>(n) || !Is(d, kw, "obj")) return false;
    if (!SkipValue(d, p, size, start, end)) return false;
    gen = static_cast<int>(g);
    return true;
}

// Stricter than Load, which skips a bad entry: one misplaced object fails the whole call, because
// callers copy byte ranges and would lose or duplicate text.
bool PlaceObjects(const std::vector<uint8_t>& d, const std::vector<int64_t>& table, size_t xref,
                  std::vector<Placed>& objs) {
    objs.clear();
    for (size_t n = 1; n < table.size(); n++) {
        if (table[n] <= 0) continue;
        Placed o;
        o.num = static_cast<int>(n);
        o.start = static_cast<size_t>(table[n]);
        if (o.start >= xref || !ObjectAt(d, table, n, o.valueStart, o.valueEnd, o.gen)) return false;
        objs.push_back(o);
    }
    std::sort(objs.begin(), objs.end(), [](const Placed& a, const Placed& b) { return a.start < b.start; });
    for (size_t i = 0; i < objs.size(); i++) {
        // Each object runs up to the next one in the file: with objects at 15 and 80 and the table
        // at 200, the stops are 80 and 200.
        objs[i].stop = i + 1 < objs.size() ? objs[i + 1].start : xref;
        // Two entries with the same offset give an empty range and fail, as does a value that
        // reaches into the next object.
        if (objs[i].stop <= objs[i].start || objs[i].valueEnd > objs[i].stop) return false;
    }
    // Success means at least one object, so callers may use front().
    return !objs.empty();
}

// Works through a list of pending numbers instead of recursion. Marks the caller has already set
// are respected: those objects are neither counted nor followed.
size_t MarkReached(const std::vector<uint8_t>& d, const std::vector<int64_t>& table, const std::vector<uint8_t>& value,
                   std::vector<char>& marks) {
    std::vector<int> pending;
    Refs(value, 0, value.size(), pending);
    size_t count = 0;
    while (!pending.empty()) {
        const int n = pending.back();
        pending.pop_back();
        size_t s, e;
        int gen;
        // References to absent objects are passed over and stay unmarked.
        if (n <= 0 || static_cast<size_t>(n) >= table.size() || static_cast<size_t>(n) >= marks.size() || marks[n] ||
            !ObjectAt(d, table, static_cast<size_t>(n), s, e, gen))
            continue;
        // Marked before its references are queued, so objects that refer to each other in a circle
        // end the loop.
        marks[n] = 1;
        count++;
        Refs(d, s, e, pending);
    }
    return count;
}

bool RawPdf::Load(const std::vector<uint8_t>& d, bool pictureData) {
    withoutPictures = !pictureData;
    size_t size = d.size();
    std::vector<int64_t> table;
    std::vector<uint8_t> encrypt;
    // Encrypted files are refused, since nothing below decrypts strings or streams.
    if (!ReadTables(*this, d, table, encrypt) || !encrypt.empty()) return false;
    version = HeaderVersion(d);

    // The index is the object number. Slot 0 and objects not found stay in place with `present`
    // false, so code that uses `objs` must test it.
    objs.assign(table.size(), Obj());
    EndstreamIndex ends;
    for (size_t n = 1; n < table.size(); n++) {
        size_t bs, be;
        int gen;
        if (!ObjectAt(d, table, n, bs, be, gen)) continue;
        Obj& o = objs[n];
        o.present = true;
        o.gen = gen;
        o.body.assign(d.begin() + bs, d.begin() + be);
        size_t p = be;
        Tok t = Next(d, p, size);
        if (t.kind == 1 && Is(d, t, "stream")) {
            // Image data is left out on request to save memory; `withoutPictures` records that
            // these streams are incomplete.
            const bool keep = pictureData || GetKey(o.body, "/Subtype") != "/Image";
            // A stream without an end refuses the whole file, whereas an object missing at its
            // offset is only skipped.
            if (!ReadStream(d, t.end, o.body, table, ends, o, keep)) return false;
        }
    }
    return root > 0 && static_cast<size_t>(root) < objs.size() && objs[root].present;
}

// The new object's number is its index. Growing `objs` can move its elements, so references into
// it must not be held across a call.
int RawPdf::Add(const std::string& body) {
    Obj o;
    o.body = Bytes(body);
    o.present = true;
    objs.push_back(std::move(o));
    return static_cast<int>(objs.size() - 1);
}

// Uses the object's own generation, so references to loaded objects of a later generation stay
// valid; a number out of range gets 0.
std::string RawPdf::Ref(int obj) const {
    int gen = (obj > 0 && static_cast<size_t>(obj) < objs.size()) ? objs[obj].gen : 0;
    return std::to_string(obj) + " " + std::to_string(gen) + " R";
}

} // namespace post
