// Raw PDF layer: a whole file written again with only the objects its trailer reaches.
#include "post_internal.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace post {

namespace {

// d[start, end) with every reference naming the new number of its object (0 gen), or `dangling` where the
// object is not there.
void PutRenumbered(Splice& out, const std::vector<uint8_t>& d, size_t start, size_t end,
                   const std::vector<int>& renumber, int dangling) {
    size_t pos = start, copied = start;
    Tok p2, p1;  // the two tokens before the current one
    for (;;) {
        Tok t = Next(d, pos, end);
        if (t.kind == 0) break;
        int64_t v;
        if (t.kind == 1 && Is(d, t, "R") && IntToken(d, p1, nullptr) && IntToken(d, p2, &v)) {
            int n = v > 0 && static_cast<uint64_t>(v) < renumber.size() ? renumber[static_cast<size_t>(v)] : 0;
            out.Copy(copied, p2.start);
            out.Put(std::to_string(n ? n : dangling) + " 0 R");
            copied = t.end;
        }
        p2 = p1;
        p1 = t;
    }
    out.Copy(copied, end);
}

// The trailer, a value of its own, renumbered as PutRenumbered does.
std::vector<uint8_t> Renumbered(const std::vector<uint8_t>& trailer, const std::vector<int>& renumber, int dangling) {
    Splice s;
    PutRenumbered(s, trailer, 0, trailer.size(), renumber, dangling);
    std::vector<uint8_t> out;
    MakeSplicedCopy(trailer, s, out);
    return out;
}

}  // namespace

bool ReachableObjects(const std::vector<uint8_t>& d, Splice& out) {
    RawPdf head;
    std::vector<int64_t> table;
    std::vector<uint8_t> encrypt, trailer;
    size_t xref = 0;
    if (!ReadTables(head, d, table, encrypt) || !SingleTable(d, xref, trailer)) return false;

    std::vector<Placed> objs;
    if (!PlaceObjects(d, table, xref, objs)) return false;
    std::vector<int> where(table.size(), -1);
    for (size_t i = 0; i < objs.size(); i++) where[objs[i].num] = static_cast<int>(i);

    // What the trailer reaches, through every reference of every value (a stream's dictionary).
    std::vector<char> reached(table.size(), 0);
    const size_t count = MarkReached(d, table, trailer, reached);
    if (!count) return false;

    const bool renumber = encrypt.empty();
    std::vector<int> number(table.size(), 0);
    bool same = count == objs.size();
    int next = 0;
    for (size_t n = 1; n < table.size(); n++) {
        if (!reached[n]) continue;
        number[n] = renumber ? ++next : static_cast<int>(n);
        same = same && number[n] == static_cast<int>(n) && (!renumber || objs[where[n]].gen == 0);
    }
    if (same) return false;

    // A reference to an object that is not there names a free number past the objects, as it named one.
    bool dangles = false;
    if (renumber) {
        std::vector<int> refs;
        Refs(trailer, 0, trailer.size(), refs);
        for (size_t n = 1; n < table.size(); n++)
            if (reached[n]) Refs(d, objs[where[n]].valueStart, objs[where[n]].valueEnd, refs);
        for (int r : refs) dangles = dangles || r <= 0 || static_cast<size_t>(r) >= table.size() || !reached[r];
    }
    const size_t slots = renumber ? count + 1 + (dangles ? 1 : 0) : table.size();
    const int dangling = static_cast<int>(count + 1);

    out = Splice();
    out.Copy(0, objs.front().start);  // the header
    std::vector<uint64_t> offsets(slots, 0);
    std::vector<int> gens(slots, 0);
    for (size_t n = 1; n < table.size(); n++) {
        if (!reached[n]) continue;
        const Placed& o = objs[static_cast<size_t>(where[n])];
        offsets[number[n]] = out.size;
        if (!renumber) {
            gens[number[n]] = o.gen;
            out.Copy(o.start, o.stop);
            continue;
        }
        out.Put(std::to_string(number[n]) + " 0 obj\n");
        PutRenumbered(out, d, o.valueStart, o.valueEnd, number, dangling);
        out.Copy(o.valueEnd, o.stop);
    }

    const uint64_t tableAt = out.size;
    out.Put("xref\n0 " + std::to_string(slots) + "\n0000000000 65535 f \n");
    for (size_t n = 1; n < slots; n++) {
        char line[32];
        if (!offsets[n]) {
            out.Put("0000000000 65535 f \n");
            continue;
        }
        snprintf(line, sizeof line, "%010llu %05d n \n", static_cast<unsigned long long>(offsets[n]),
                 std::clamp(gens[n], 0, 65535));
        out.Put(line);
    }
    std::vector<uint8_t> newTrailer = renumber ? Renumbered(trailer, number, dangling) : trailer;
    SetKey(newTrailer, "/Size", std::to_string(slots));
    out.Put("trailer\n");
    out.Put(newTrailer);
    out.Put("\nstartxref\n" + std::to_string(tableAt) + "\n%%EOF\n");
    return true;
}

bool KeepReachableObjects(std::vector<uint8_t>& file) {
    try {
        Splice kept;
        if (!ReachableObjects(file, kept)) return false;
        MakeSpliced(file, kept);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace post
