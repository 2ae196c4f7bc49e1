// Raw PDF layer: a whole file planned as pieces of the file it is made of and bytes of its own, read
// before it is made, and made in the source's own buffer where the pieces allow it.
#include "post.h"

#include <algorithm>
#include <cstring>

namespace post {

void Splice::Copy(size_t from, size_t to) {
    if (to <= from) return;
    if (!pieces.empty() && !pieces.back().isOwn && pieces.back().to == from) {
        pieces.back().to = to;
    } else {
        pieces.push_back({size, from, to, false});
    }
    size += to - from;
}

void Splice::Put(const uint8_t* p, size_t n) {
    if (!n) return;
    if (!pieces.empty() && pieces.back().isOwn && pieces.back().to == own.size()) {
        pieces.back().to += n;
    } else {
        pieces.push_back({size, own.size(), own.size() + n, true});
    }
    own.insert(own.end(), p, p + n);
    size += n;
}

void Splice::Put(const std::string& s) { Put(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

void Splice::Put(const std::vector<uint8_t>& b) { Put(b.data(), b.size()); }

bool ReadSpliced(const Splice& s, const std::vector<uint8_t>& source, uint64_t at, uint8_t* buf, size_t n) {
    if (at > s.size || n > s.size - at) return false;
    auto it = std::upper_bound(s.pieces.begin(), s.pieces.end(), at,
                               [](uint64_t a, const Splice::Piece& p) { return a < p.at; });
    while (n) {
        if (it == s.pieces.begin()) return false;
        const Splice::Piece& p = *(it - 1);
        const size_t into = static_cast<size_t>(at - p.at);
        const size_t len = p.to - p.from;
        if (into >= len) return false;
        const size_t take = std::min(n, len - into);
        const uint8_t* from = (p.isOwn ? s.own.data() : source.data()) + p.from + into;
        memcpy(buf, from, take);
        buf += take;
        at += take;
        n -= take;
        ++it;
    }
    return true;
}

namespace {

// Whether the pieces can be laid out in the source's own buffer, first to last: none reads bytes that an
// earlier one wrote over (every copied piece lands at or before where it comes from), and the result fits
// the room the buffer holds.
bool FitsInPlace(const Splice& s, const std::vector<uint8_t>& file) {
    if (s.size > file.capacity()) return false;
    for (const Splice::Piece& p : s.pieces)
        if (!p.isOwn && (p.to > file.size() || p.from < p.at)) return false;
    return true;
}

}  // namespace

void MakeSpliced(std::vector<uint8_t>& file, const Splice& s) {
    if (FitsInPlace(s, file)) {
        if (s.size > file.size()) file.resize(static_cast<size_t>(s.size));  // within its capacity: no move
        for (const Splice::Piece& p : s.pieces) {
            uint8_t* to = file.data() + p.at;
            if (p.isOwn)
                memcpy(to, s.own.data() + p.from, p.to - p.from);
            else if (to != file.data() + p.from)
                memmove(to, file.data() + p.from, p.to - p.from);
        }
        file.resize(static_cast<size_t>(s.size));
        return;
    }
    std::vector<uint8_t> out;
    MakeSplicedCopy(file, s, out);
    file.swap(out);
}

void MakeSplicedCopy(const std::vector<uint8_t>& source, const Splice& s, std::vector<uint8_t>& out) {
    std::vector<uint8_t> made;
    made.reserve(static_cast<size_t>(s.size));
    for (const Splice::Piece& p : s.pieces) {
        const uint8_t* from = (p.isOwn ? s.own.data() : source.data()) + p.from;
        made.insert(made.end(), from, from + (p.to - p.from));
    }
    out.swap(made);
}

}  // namespace post
