// Page tree walk, rewriting of the program's own page links, and outline
// (bookmark) replacement on a loaded raw PDF.
#include "post_internal.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace post {

namespace {

// Flattens the page tree into a list of object numbers, one per page in reading order, and uses it
// to point links and bookmarks at pages. FixGotoLinks rewrites matching link actions inside the
// object bodies, and SetOutlines appends a new bookmark tree and hangs it on the root object. Both
// walk the tree anew through Pages() and need the objects loaded first. A 0 in the list is a page
// number with no usable object, so neither method makes a destination from it.
const size_t kMaxSteps = 2000000;  // page tree entries visited
const size_t kMaxDepth = 1024;     // deeper page trees are not followed
const char kGotoPrefix[] = "Varnelgoto:";
// Leaves out the terminating zero, so the page number starts exactly this many bytes into the
// text.
const size_t kGotoPrefixLen = sizeof(kGotoPrefix) - 1;

bool IsName(const std::vector<uint8_t>& d, const Tok& t, const char* name) {
    return t.kind == 2 && Is(d, t, name);
}

// The largest double has 309 digits before the point, so sign, point and one decimal fit the
// buffer. std::to_chars ignores the locale and writes '.' as PDF needs: 12.34 gives "12.3".
std::string OneDecimal(double v) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    if (r.ec != std::errc()) return "0.0";
    return std::string(buf, r.ptr);
}

// The object number of a value that is one whole reference "n g R"; -1 for any other value.
int WholeRef(const std::vector<uint8_t>& d, size_t from, size_t to) {
    size_t pos = from;
    Tok a = Next(d, pos, to), g = Next(d, pos, to), r = Next(d, pos, to);
    int64_t n = 0;
    if (!IntToken(d, a, &n) || !IntToken(d, g, nullptr) || r.kind != 1 || !Is(d, r, "R") ||
        Next(d, pos, to).kind != 0)
        return -1;
    // "0 0 R" is a reference, but to no usable object: it gives 0, as does a number beyond int,
    // while "12 0 R" gives 12.
    return n > 0 && n <= INT32_MAX ? static_cast<int>(n) : 0;
}

// Checks the range too, so callers may pass 0 or a number taken straight from the file. Only the
// first token of the body is looked at.
bool IsDictObj(const RawPdf& pdf, int n) {
    if (n <= 0 || static_cast<size_t>(n) >= pdf.objs.size() || !pdf.objs[n].present) return false;
    const std::vector<uint8_t>& body = pdf.objs[n].body;
    size_t pos = 0;
    return Next(body, pos, body.size()).kind == 5;
}

} // namespace

namespace {

// The entries of the array under `key`, which may be an object of its own; see KidsOf and ArrayRefs.
int ArrayEntries(const RawPdf& pdf, int obj, const char* key, bool dictsRefused, std::vector<int>& out) {
    // Returns 0 when the key is missing, 1 when the array was read up to its closing bracket and
    // -1 when it is malformed; entries read before a failure stay in `out`. `obj` must be a valid
    // index here.
    const std::vector<uint8_t>* d = &pdf.objs[obj].body;
    size_t vs, ve;
    if (!FindKey(*d, key, vs, ve)) return 0;
    int holder = WholeRef(*d, vs, ve);
    if (holder > 0) {
        if (static_cast<size_t>(holder) >= pdf.objs.size() || !pdf.objs[holder].present) return -1;
        // From here on the offsets count within the holder's body, so the buffer and both bounds
        // have to change together.
        d = &pdf.objs[holder].body;
        vs = 0;
        ve = d->size();
    }
    size_t pos = vs;
    if (Next(*d, pos, ve).kind != 7) return -1;
    for (;;) {
        // Looks ahead on a copy of the position, because SkipValue has to start at the first token
        // of the entry.
        size_t peek = pos;
        Tok t = Next(*d, peek, ve);
        if (t.kind == 0) return -1;
        if (t.kind == 8) return 1;
        if (t.kind == 5 && dictsRefused) return -1;
        size_t s, e;
        if (!SkipValue(*d, pos, ve, s, e)) return -1;
        // An entry that is no whole reference still takes its place as 0: [5 0 R null 7 0 R] gives
        // 5, 0, 7.
        out.push_back(std::max(WholeRef(*d, s, e), 0));
    }
}

} // namespace

// Refuses an array holding a direct dictionary. The node must be a valid index, which Pages()
// ensures with IsDictObj.
int KidsOf(const RawPdf& pdf, int node, std::vector<int>& kids) {
    return ArrayEntries(pdf, node, "/Kids", true, kids);
}

// An absent object counts as a missing key (0). Unlike KidsOf, a direct dictionary in the array is
// accepted and gives the entry 0.
int ArrayRefs(const RawPdf& pdf, int obj, const char* key, std::vector<int>& out) {
    if (obj <= 0 || static_cast<size_t>(obj) >= pdf.objs.size() || !pdf.objs[obj].present) return 0;
    return ArrayEntries(pdf, obj, key, false, out);
}

// Walks depth first with its own stack instead of recursion. A malformed tree gives an empty list,
// not a partial one, since a lost branch would shift the numbers of the pages behind it.
std::vector<int> RawPdf::Pages() const {
    std::vector<int> pages;
    if (root <= 0 || static_cast<size_t>(root) >= objs.size()) return pages;
    int start = FirstRef(GetKey(objs[root].body, "/Pages"));
    if (!IsDictObj(*this, start)) return pages;
    std::vector<int> kids;
    int kind = KidsOf(*this, start, kids);
    // A start node without /Kids is itself the only page.
    if (kind == 0) return {start};
    if (kind < 0) return pages;
    struct Level {
        int node;
        std::vector<int> kids;
        size_t next;
    };
    // The path from the start node down to the node being read; `next` is the kid to visit when
    // control comes back to a level.
    std::vector<Level> path;
    path.push_back({start, std::move(kids), 0});
    for (size_t steps = 0; !path.empty();) {
        Level& top = path.back();
        if (top.next == top.kids.size()) {
            path.pop_back();
            continue;
        }
        // Counts kids over the whole tree. A node shared by several parents is walked once for
        // each, so this also bounds trees that multiply that way.
        if (++steps > kMaxSteps) return {};
        int kid = top.kids[top.next++];
        if (kid == top.node) continue;  // a node listing itself is passed over
        if (!IsDictObj(*this, kid)) {
            pages.push_back(0);  // still takes a page number
            continue;
        }
        std::vector<int> sub;
        kind = KidsOf(*this, kid, sub);
        if (kind == 0) {
            pages.push_back(kid);
            continue;
        }
        if (kind < 0 || path.size() >= kMaxDepth) return {};
        // Compares with the ancestors only: the same node in two separate branches is no cycle.
        for (const Level& l : path)
            if (l.node == kid) return {};  // a cycle
        path.push_back({kid, std::move(sub), 0});
    }
    return pages;
}

// Returns the number of links redirected.
int RawPdf::FixGotoLinks() {
    std::vector<int> pages = Pages();
    int count = 0;
    for (size_t n = 0; n < objs.size(); n++) {
        Obj& o = objs[n];
        if (!o.present) continue;
        std::vector<uint8_t>& body = o.body;
        // A plain byte search spares most of the work: only bodies that hold the prefix with
        // something behind it are split into tokens.
        auto hit = std::search(body.begin(), body.end(), kGotoPrefix, kGotoPrefix + kGotoPrefixLen);
        if (hit == body.end() || hit + kGotoPrefixLen == body.end()) continue;

        std::vector<Tok> toks;
        size_t pos = 0;
        for (Tok t = Next(body, pos, body.size()); t.kind != 0; t = Next(body, pos, body.size()))
            toks.push_back(t);

        // Each token is rewritten at most once: the /URI name and string of a
        // link, or the /URI name of an /S /URI pair.
        std::vector<char> claimed(toks.size(), 0);
        std::vector<std::pair<size_t, int>> links;  // token index, page object
        for (size_t j = 0; j + 1 < toks.size(); j++) {
            if (!IsName(body, toks[j], "/URI")) continue;
            if (toks[j + 1].kind != 3 && toks[j + 1].kind != 4) continue;
            std::vector<uint8_t> text = DecodeString(body, toks[j + 1]);
            if (text.size() < kGotoPrefixLen || memcmp(text.data(), kGotoPrefix, kGotoPrefixLen) != 0)
                continue;
            // The number is a zero-based index: 3 after the prefix means pages[3], the fourth
            // page.
            int64_t page = ToInt64(text.data() + kGotoPrefixLen, text.size() - kGotoPrefixLen);
            // A link to a page that does not exist stays the URI link it was.
            if (page < 0 || page >= static_cast<int64_t>(pages.size()) || pages[static_cast<size_t>(page)] == 0)
                continue;
            links.push_back({j, pages[static_cast<size_t>(page)]});
            // Claiming the key keeps the search below from taking it for the value of an /S entry.
            claimed[j] = claimed[j + 1] = 1;
        }

        struct Edit {
            size_t start, end;
            std::string text;
        };
        // Offsets refer to the body before the first edit, so nothing is changed until all edits
        // of the object are collected.
        std::vector<Edit> edits;
        for (auto& link : links) {
            size_t j = link.first;
            edits.push_back({toks[j].start, toks[j + 1].end, "/D [" + Ref(link.second) + " /Fit]"});
            // The /S entry may stand before or after the /URI key, so up to 12 tokens on either
            // side are tried: for j = 20, k runs from 8 to 31. Stopping short of the last token
            // keeps k + 1 in range.
            size_t k = j >= 12 ? j - 12 : 0;
            size_t stop = std::min(j + 12, toks.size() - 1);
            for (; k < stop; k++) {
                if (IsName(body, toks[k], "/S") && IsName(body, toks[k + 1], "/URI") && !claimed[k + 1]) {
                    claimed[k + 1] = 1;
                    edits.push_back({toks[k + 1].start, toks[k + 1].end, "/GoTo"});
                    break;
                }
            }
            count++;
        }
        // Applied from the back of the body to the front, so an edit does not move the offsets of
        // those still to come.
        std::sort(edits.begin(), edits.end(),
                  [](const Edit& a, const Edit& b) { return a.start > b.start; });
        for (const Edit& e : edits) {
            body.erase(body.begin() + e.start, body.begin() + e.end);
            body.insert(body.begin() + e.start, e.text.begin(), e.text.end());
        }
    }
    return count;
}

// Objects of an earlier outline stay in `objs`; only the root's entry changes.
void RawPdf::SetOutlines(const std::vector<Outline>& list) {
    if (root <= 0 || static_cast<size_t>(root) >= objs.size()) return;
    if (list.empty()) {
        SetKey(objs[root].body, "/Outlines", "");
        return;
    }
    std::vector<int> pages = Pages();
    size_t n = list.size();
    // All objects get their numbers before any body is written, because items refer forward to
    // siblings and children through /Next and /First.
    int top = Add("<< >>");
    std::vector<int> num(n);
    for (size_t i = 0; i < n; i++) num[i] = Add("<< >>");

    std::vector<int> parent(n, -1);  // item index, -1 for the outline root
    std::vector<int> open;           // one item per open level
    for (size_t i = 0; i < n; i++) {
        // An item can be at most one level deeper than the one before it: levels 0, 2, 1 become 0,
        // 1, 1. The first item lands on level 0, so `topItems` is not empty below.
        int level = std::max(0, std::min(list[i].level, static_cast<int>(open.size())));
        // Also drops the deeper levels of the previous branch, so they cannot become parents of
        // later items.
        open.resize(level + 1);
        open[level] = static_cast<int>(i);
        if (level > 0) parent[i] = open[level - 1];
    }
    std::vector<std::vector<int>> kids(n);
    std::vector<int> topItems;
    for (size_t i = 0; i < n; i++)
        (parent[i] < 0 ? topItems : kids[parent[i]]).push_back(static_cast<int>(i));
    std::vector<int> prev(n, -1), next(n, -1);
    auto link = [&](const std::vector<int>& sib) {
        for (size_t s = 1; s < sib.size(); s++) {
            prev[sib[s]] = sib[s - 1];
            next[sib[s - 1]] = sib[s];
        }
    };
    link(topItems);
    for (auto& k : kids) link(k);

    for (size_t i = 0; i < n; i++) {
        const Outline& it = list[i];
        std::string b = "<< /Title " + TextString(it.title);
        b += " /Parent " + Ref(parent[i] < 0 ? top : num[parent[i]]);
        if (prev[i] >= 0) b += " /Prev " + Ref(num[prev[i]]);
        if (next[i] >= 0) b += " /Next " + Ref(num[next[i]]);
        if (!kids[i].empty()) {
            // A negative count marks the item as closed. Its children are closed as well, so
            // opening it shows just the direct ones: three children give -3.
            b += " /First " + Ref(num[kids[i].front()]) + " /Last " + Ref(num[kids[i].back()]) +
                 " /Count -" + std::to_string(kids[i].size());
        }
        // An item without a usable page keeps its title and its place in the tree, but gets no
        // destination.
        if (it.page >= 0 && static_cast<size_t>(it.page) < pages.size() && pages[it.page] != 0) {
            std::string page = Ref(pages[it.page]);
            // The null values leave the reader's horizontal position and zoom as they are.
            if (it.kind) b += " /Dest [" + page + " /XYZ null " + OneDecimal(it.top) + " null]";
            else b += " /Dest [" + page + " /Fit]";
        }
        b += " >>";
        objs[num[i]].body = Bytes(b);
    }
    // The count is positive and covers the top items alone, since everything below them starts
    // closed.
    objs[top].body = Bytes("<< /Type /Outlines /First " + Ref(num[topItems.front()]) + " /Last " +
                           Ref(num[topItems.back()]) + " /Count " +
                           std::to_string(topItems.size()) + " >>");
    SetKey(objs[root].body, "/Outlines", Ref(top));
}

} // namespace post
