// Raw PDF layer: the appearances PDFium drew for annotations that have none of their own, taken out of a
// file it saved; objects of such a file written again in place.
#include "post_internal.h"
#include "post_bodies.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>

namespace post {

namespace {

const char kMarker[] = "/PDFIUM_HasGeneratedAP";

// The cross-reference table of a whole file as PDFium writes one: a single "xref" section of 20-byte
// entries and a trailer that points at no other section.
struct Table {
    size_t xref = 0;                      // offset of "xref"
    size_t startValue = 0, startEnd = 0;  // the number after the last "startxref"
    std::vector<int64_t> offsets;         // by object number; 0 for a free or missing entry
    std::vector<size_t> entryAt;          // where each object's entry stands; 0 for none
};

bool Digits(const std::vector<uint8_t>& d, size_t at, size_t n) {
    for (size_t i = at; i < at + n; i++)
        if (d[i] < '0' || d[i] > '9') return false;
    return true;
}

bool ReadTable(const std::vector<uint8_t>& d, Table& t) {
    size_t size = d.size();
    if (size < 10) return false;
    size_t sx = 0;
    for (size_t p = size - 9; p >= 1 && !sx; p--)
        if (memcmp(d.data() + p, "startxref", 9) == 0) sx = p;
    if (!sx) return false;
    size_t pos = sx + 9;
    Tok v = Next(d, pos, size);
    int64_t xref;
    if (!IntToken(d, v, &xref) || xref <= 0 || xref > static_cast<int64_t>(size) - 4 ||
        memcmp(d.data() + xref, "xref", 4) != 0)
        return false;
    t.xref = static_cast<size_t>(xref);
    t.startValue = v.start;
    t.startEnd = v.end;
    pos = t.xref + 4;
    for (;;) {
        Tok w = Next(d, pos, size);
        if (Is(d, w, "trailer")) break;
        int64_t first, count;
        if (!IntToken(d, w, &first) || !RawPdf::ParseIntAt(d, pos, count) || first < 0 || count < 0) return false;
        while (pos < size && IsWhite(d[pos]) && d[pos] != '\r' && d[pos] != '\n') pos++;
        if (pos < size && d[pos] == '\r') pos++;
        if (pos < size && d[pos] == '\n') pos++;
        if (static_cast<uint64_t>(count) > (size - pos) / 20 ||
            static_cast<uint64_t>(first + count) > size / 20)
            return false;
        size_t end = static_cast<size_t>(first + count);
        if (t.offsets.size() < end) {
            t.offsets.resize(end, 0);
            t.entryAt.resize(end, 0);
        }
        for (size_t i = static_cast<size_t>(first); i < end; i++, pos += 20) {
            if (!Digits(d, pos, 10) || d[pos + 10] != ' ' || !Digits(d, pos + 11, 5) || d[pos + 16] != ' ' ||
                (d[pos + 17] != 'n' && d[pos + 17] != 'f') || !IsWhite(d[pos + 18]) || !IsWhite(d[pos + 19]))
                return false;
            t.entryAt[i] = pos;
            t.offsets[i] = d[pos + 17] == 'n' ? ToInt64(d.data() + pos, 10) : 0;
        }
    }
    size_t ts, te;
    if (!SkipValue(d, pos, size, ts, te)) return false;
    std::vector<uint8_t> trailer(d.begin() + ts, d.begin() + te);
    size_t vs, ve;
    return !FindKey(trailer, "/Prev", vs, ve) && !FindKey(trailer, "/XRefStm", vs, ve);
}

bool IsEmptyDict(const std::vector<uint8_t>& dict) {
    size_t pos = 0;
    return Next(dict, pos, dict.size()).kind == 5 && Next(dict, pos, dict.size()).kind == 6;
}

// A value as written, or, for a reference, the value of the object it names: edited already or in the file.
std::vector<uint8_t> Resolve(const std::vector<uint8_t>& d, const Table& t,
                             const std::map<int, std::vector<uint8_t>>& bodies, const std::string& value) {
    int n = value.empty() || value.back() != 'R' ? 0 : FirstRef(value);
    if (n <= 0) return Bytes(value);
    auto edited = bodies.find(n);
    if (edited != bodies.end()) return edited->second;
    size_t s, e;
    int gen;
    if (!ObjectAt(d, t.offsets, static_cast<size_t>(n), s, e, gen)) return {};
    return std::vector<uint8_t>(d.begin() + s, d.begin() + e);
}

double NumberOf(const std::vector<uint8_t>& bytes) {
    std::string s(bytes.begin(), bytes.end());
    return strtod(s.c_str(), nullptr);
}

// The stroke width PDFium drew an ink annotation with: /W of its border style, else the third number of
// /Border, else 1.
double StrokeWidth(const std::vector<uint8_t>& d, const Table& t, const std::map<int, std::vector<uint8_t>>& bodies,
                   const std::vector<uint8_t>& annot) {
    std::vector<uint8_t> style = Resolve(d, t, bodies, GetKey(annot, "/BS"));
    size_t s, e;
    if (!style.empty() && style[0] == '<' && FindKey(style, "/W", s, e))
        return NumberOf(Resolve(d, t, bodies, std::string(style.begin() + s, style.begin() + e)));
    std::vector<uint8_t> border = Resolve(d, t, bodies, GetKey(annot, "/Border"));
    size_t pos = 0;
    if (!border.empty() && Next(border, pos, border.size()).kind == 7) {
        for (int i = 0; i < 3; i++) {
            Tok n = Next(border, pos, border.size());
            if (n.kind != 1) break;
            if (i == 2) return NumberOf(std::vector<uint8_t>(border.begin() + n.start, border.begin() + n.end));
        }
    }
    return 1;
}

std::string Num(double v) {
    char buf[40];
    snprintf(buf, sizeof buf, "%.5f", v);
    std::string s = buf;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// PDFium widens an ink annotation's /Rect by half its stroke on every side when it draws its appearance:
// the rectangle the annotation had.
void NarrowInkRect(const std::vector<uint8_t>& d, const Table& t, const std::map<int, std::vector<uint8_t>>& bodies,
                   std::vector<uint8_t>& annot) {
    double half = StrokeWidth(d, t, bodies, annot) / 2;
    std::vector<uint8_t> rect = Bytes(GetKey(annot, "/Rect"));
    size_t pos = 0;
    if (!(half > 0) || Next(rect, pos, rect.size()).kind != 7) return;
    double v[4];
    for (double& x : v) {
        Tok n = Next(rect, pos, rect.size());
        if (n.kind != 1) return;
        x = NumberOf(std::vector<uint8_t>(rect.begin() + n.start, rect.begin() + n.end));
    }
    if (Next(rect, pos, rect.size()).kind != 8) return;
    double l = std::min(v[0], v[2]), r = std::max(v[0], v[2]), b = std::min(v[1], v[3]), top = std::max(v[1], v[3]);
    if (r - l < 2 * half || top - b < 2 * half) return;
    SetKey(annot, "/Rect", "[" + Num(l + half) + " " + Num(b + half) + " " + Num(r - half) + " " + Num(top - half) + "]");
}

// Takes the normal appearance out of an appearance dictionary; the number of the object it named, 0 for none.
int TakeNormal(std::vector<uint8_t>& ap) {
    std::string normal = GetKey(ap, "/N");
    SetKey(ap, "/N", "");
    return !normal.empty() && normal.back() == 'R' ? FirstRef(normal) : 0;
}

// Takes the marker out of annotation n's dictionary and, where it says PDFium drew the appearance, that
// appearance (/N of /AP, /AP itself when nothing else is left) and the widening of an ink annotation's
// /Rect. The objects the appearance named are added to `loose`.
void Restore(const std::vector<uint8_t>& d, const Table& t, std::map<int, std::vector<uint8_t>>& bodies, int n,
             std::vector<int>& loose) {
    std::vector<uint8_t> annot = Resolve(d, t, bodies, std::to_string(n) + " 0 R");
    if (annot.empty() || annot[0] != '<') return;
    std::string marked = GetKey(annot, kMarker);
    if (marked.empty()) return;
    SetKey(annot, kMarker, "");
    if (marked == "true") {
        std::string apValue = GetKey(annot, "/AP");
        int apObj = !apValue.empty() && apValue[0] != '<' ? FirstRef(apValue) : 0;
        std::vector<uint8_t> ap = Resolve(d, t, bodies, apValue);
        if (!ap.empty() && ap[0] == '<') {
            if (int normal = TakeNormal(ap)) loose.push_back(normal);
            bool empty = IsEmptyDict(ap);
            if (empty) SetKey(annot, "/AP", "");
            if (apObj > 0) {
                if (empty) loose.push_back(apObj);
                bodies[apObj] = ap;
            } else if (!empty) {
                SetKey(annot, "/AP", std::string(ap.begin(), ap.end()));
            }
        }
        if (GetKey(annot, "/Subtype") == "/Ink") NarrowInkRect(d, t, bodies, annot);
    }
    bodies[n] = std::move(annot);
}

struct Edit {
    size_t start, end;
    std::vector<uint8_t> bytes;
};

// The byte range of object n from its offset to the next object or the table, when it ends with "endobj".
bool WholeObject(const std::vector<uint8_t>& d, const Table& t, const std::vector<size_t>& starts, int n, Edit& e) {
    e.start = static_cast<size_t>(t.offsets[n]);
    auto next = std::upper_bound(starts.begin(), starts.end(), e.start);
    e.end = next == starts.end() ? t.xref : *next;
    if (e.end > t.xref) return false;
    size_t stop = e.end;
    while (stop > e.start && IsWhite(d[stop - 1])) stop--;
    return stop - e.start > 6 && memcmp(d.data() + stop - 6, "endobj", 6) == 0;
}

// The file with the edits made and the table written for the new offsets, planned over `d` into `out`;
// `offsets` receives where each object stands then. False when edits overlap or an offset outgrows its entry.
bool Rebuilt(const std::vector<uint8_t>& d, const Table& t, std::vector<Edit>& edits, const std::set<int>& freed,
             Splice& out, std::vector<int64_t>& offsets) {
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    for (size_t i = 1; i < edits.size(); i++)
        if (edits[i].start < edits[i - 1].end) return false;
    if (!edits.empty() && edits.back().end > t.xref) return false;
    // Where an offset of the old file lands in the new one: moved by every edit that ends at or before it.
    std::vector<size_t> ends;
    std::vector<int64_t> shifts;
    int64_t shift = 0;
    for (const Edit& e : edits) {
        shift += static_cast<int64_t>(e.bytes.size()) - static_cast<int64_t>(e.end - e.start);
        ends.push_back(e.end);
        shifts.push_back(shift);
    }
    auto moved = [&](size_t at) {
        size_t k = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
        return static_cast<size_t>(static_cast<int64_t>(at) + (k ? shifts[k - 1] : 0));
    };
    out = Splice();
    size_t from = 0;
    for (const Edit& e : edits) {
        out.Copy(from, e.start);
        out.Put(e.bytes);
        from = e.end;
    }
    out.Copy(from, t.xref);
    // The table, its entries naming the new offsets.
    std::vector<uint8_t> table(d.begin() + t.xref, d.begin() + t.startValue);
    offsets.assign(t.offsets.size(), 0);
    for (size_t n = 0; n < t.offsets.size(); n++) {
        if (!t.entryAt[n] || t.entryAt[n] < t.xref || t.entryAt[n] + 18 > t.startValue) continue;
        char entry[21];
        if (freed.count(static_cast<int>(n))) {
            memcpy(entry, "0000000000 00001 f", 18);
        } else if (t.offsets[n] > 0) {
            offsets[n] = static_cast<int64_t>(moved(static_cast<size_t>(t.offsets[n])));
            snprintf(entry, sizeof entry, "%010lld", static_cast<long long>(offsets[n]));
            if (strlen(entry) != 10) return false;
        } else {
            continue;
        }
        memcpy(table.data() + (t.entryAt[n] - t.xref), entry, offsets[n] > 0 ? 10 : 18);
    }
    out.Put(table);
    out.Put(std::to_string(moved(t.xref)));
    out.Copy(t.startEnd, d.size());
    return true;
}

bool Rebuild(std::vector<uint8_t>& d, const Table& t, std::vector<Edit>& edits, const std::set<int>& freed) {
    Splice plan;
    std::vector<int64_t> offsets;
    if (!Rebuilt(d, t, edits, freed, plan, offsets)) return false;
    std::vector<uint8_t> out;
    MakeSplicedCopy(d, plan, out);
    // Every object still stands where the table says.
    for (size_t n = 1; n < offsets.size(); n++) {
        size_t s, e;
        int gen;
        if (offsets[n] > 0 && !ObjectAt(out, offsets, n, s, e, gen)) return false;
    }
    d.swap(out);
    return true;
}

// The edits that write the objects numbered in `bodies` with those values; false when one is not in the table.
bool BodyEdits(const std::vector<uint8_t>& file, const Table& t, const std::map<int, std::vector<uint8_t>>& bodies,
               std::vector<Edit>& edits) {
    for (const auto& [n, body] : bodies) {
        Edit e;
        int gen;
        if (n <= 0 || !ObjectAt(file, t.offsets, static_cast<size_t>(n), e.start, e.end, gen)) return false;
        e.bytes = body;
        edits.push_back(std::move(e));
    }
    return true;
}

}  // namespace

bool DropGeneratedAppearances(std::vector<uint8_t>& file) {
    const size_t len = sizeof kMarker - 1;
    std::vector<size_t> marks;
    for (auto it = file.begin(); (it = std::search(it, file.end(), kMarker, kMarker + len)) != file.end(); it += len)
        marks.push_back(static_cast<size_t>(it - file.begin()));
    if (marks.empty()) return true;
    try {
        Table t;
        if (!ReadTable(file, t)) return false;
        std::vector<size_t> starts;
        std::map<size_t, int> objectAt;
        for (size_t n = 1; n < t.offsets.size(); n++) {
            if (t.offsets[n] <= 0 || t.offsets[n] >= static_cast<int64_t>(t.xref)) continue;
            starts.push_back(static_cast<size_t>(t.offsets[n]));
            objectAt[starts.back()] = static_cast<int>(n);
        }
        std::sort(starts.begin(), starts.end());
        std::map<int, std::vector<uint8_t>> bodies;
        std::vector<int> loose;
        std::set<int> seen;
        for (size_t at : marks) {
            auto holder = std::upper_bound(starts.begin(), starts.end(), at);
            if (holder == starts.begin()) continue;
            int n = objectAt[*(holder - 1)];
            if (seen.insert(n).second) Restore(file, t, bodies, n, loose);
        }
        // An appearance goes with the annotation's reference to it when nothing else refers to it.
        std::set<int> freed(loose.begin(), loose.end());
        for (size_t n = 1; n < t.offsets.size() && !freed.empty(); n++) {
            std::vector<int> refs;
            auto edited = bodies.find(static_cast<int>(n));
            size_t s, e;
            int gen;
            if (edited != bodies.end())
                Refs(edited->second, 0, edited->second.size(), refs);
            else if (ObjectAt(file, t.offsets, n, s, e, gen))
                Refs(file, s, e, refs);
            for (int r : refs)
                if (r != static_cast<int>(n)) freed.erase(r);
        }
        std::vector<Edit> edits;
        for (auto it = freed.begin(); it != freed.end();) {
            Edit e;
            if (*it <= 0 || static_cast<size_t>(*it) >= t.offsets.size() || t.offsets[*it] <= 0 ||
                !WholeObject(file, t, starts, *it, e)) {
                it = freed.erase(it);
                continue;
            }
            edits.push_back(std::move(e));
            ++it;
        }
        for (auto& [n, body] : bodies) {
            Edit e;
            int gen;
            if (!ObjectAt(file, t.offsets, static_cast<size_t>(n), e.start, e.end, gen)) return false;
            if (freed.count(n)) continue;  // goes whole
            e.bytes = std::move(body);
            edits.push_back(std::move(e));
        }
        return Rebuild(file, t, edits, freed);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReplaceObjectBodies(std::vector<uint8_t>& file, const std::map<int, std::vector<uint8_t>>& bodies) {
    if (bodies.empty()) return true;
    try {
        Table t;
        std::vector<Edit> edits;
        return ReadTable(file, t) && BodyEdits(file, t, bodies, edits) && Rebuild(file, t, edits, {});
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReplacedObjectBodies(const std::vector<uint8_t>& file, const std::map<int, std::vector<uint8_t>>& bodies,
                          Splice& out) {
    Table t;
    std::vector<Edit> edits;
    std::vector<int64_t> offsets;
    return ReadTable(file, t) && BodyEdits(file, t, bodies, edits) && Rebuilt(file, t, edits, {}, out, offsets);
}

}  // namespace post
