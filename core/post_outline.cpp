// Page tree walk, rewriting of the program's own page links, and outline
// (bookmark) replacement on a loaded raw PDF.
#include "post_internal.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

namespace post {

namespace {

const size_t kMaxSteps = 2000000;      // page tree pops, and entries waiting on the stack
const char kGotoPrefix[] = "Varnelgoto:";
const size_t kGotoPrefixLen = sizeof(kGotoPrefix) - 1;

bool IsName(const std::vector<uint8_t>& d, const Tok& t, const char* name) {
    return t.kind == 2 && Is(d, t, name);
}

std::string OneDecimal(double v) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    if (r.ec != std::errc()) return "0.0";
    return std::string(buf, r.ptr);
}

} // namespace

std::vector<int> RawPdf::Pages() const {
    std::vector<int> pages;
    if (root <= 0 || static_cast<size_t>(root) >= objs.size()) return pages;
    std::vector<int> stack = {FirstRef(GetKey(objs[root].body, "/Pages"))};
    // Each node's /Kids is read once; a tree with cycles revisits nodes.
    struct Node {
        bool hasKids = false;
        std::vector<int> kids;
    };
    std::unordered_map<int, Node> seen;
    for (size_t pops = 0; !stack.empty() && pops < kMaxSteps; pops++) {
        int n = stack.back();
        stack.pop_back();
        if (n <= 0 || static_cast<size_t>(n) >= objs.size() || !objs[n].present) continue;
        auto it = seen.find(n);
        if (it == seen.end()) {
            Node node;
            size_t vs, ve;
            if (FindKey(objs[n].body, "/Kids", vs, ve)) {
                node.hasKids = true;
                Refs(objs[n].body, vs, ve, node.kids);
            }
            it = seen.emplace(n, std::move(node)).first;
        }
        const Node& node = it->second;
        if (!node.hasKids) {
            pages.push_back(n);
            continue;
        }
        if (stack.size() + node.kids.size() > kMaxSteps) break;
        stack.insert(stack.end(), node.kids.rbegin(), node.kids.rend());
    }
    return pages;
}

int RawPdf::FixGotoLinks() {
    std::vector<int> pages = Pages();
    int count = 0;
    for (size_t n = 0; n < objs.size(); n++) {
        Obj& o = objs[n];
        if (!o.present) continue;
        std::vector<uint8_t>& body = o.body;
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
            int64_t page = ToInt64(text.data() + kGotoPrefixLen, text.size() - kGotoPrefixLen);
            if (page < 0 || page >= static_cast<int64_t>(pages.size())) continue;
            links.push_back({j, pages[static_cast<size_t>(page)]});
            claimed[j] = claimed[j + 1] = 1;
        }

        struct Edit {
            size_t start, end;
            std::string text;
        };
        std::vector<Edit> edits;
        for (auto& link : links) {
            size_t j = link.first;
            edits.push_back({toks[j].start, toks[j + 1].end, "/D [" + Ref(link.second) + " /Fit]"});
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
        std::sort(edits.begin(), edits.end(),
                  [](const Edit& a, const Edit& b) { return a.start > b.start; });
        for (const Edit& e : edits) {
            body.erase(body.begin() + e.start, body.begin() + e.end);
            body.insert(body.begin() + e.start, e.text.begin(), e.text.end());
        }
    }
    return count;
}

void RawPdf::SetOutlines(const std::vector<Outline>& list) {
    if (root <= 0 || static_cast<size_t>(root) >= objs.size()) return;
    if (list.empty()) {
        SetKey(objs[root].body, "/Outlines", "");
        return;
    }
    std::vector<int> pages = Pages();
    size_t n = list.size();
    int top = Add("<< >>");
    std::vector<int> num(n);
    for (size_t i = 0; i < n; i++) num[i] = Add("<< >>");

    std::vector<int> parent(n, -1);  // item index, -1 for the outline root
    std::vector<int> open;           // one item per open level
    for (size_t i = 0; i < n; i++) {
        int level = std::max(0, std::min(list[i].level, static_cast<int>(open.size())));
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
            b += " /First " + Ref(num[kids[i].front()]) + " /Last " + Ref(num[kids[i].back()]) +
                 " /Count -" + std::to_string(kids[i].size());
        }
        if (it.page >= 0 && static_cast<size_t>(it.page) < pages.size()) {
            std::string page = Ref(pages[it.page]);
            if (it.kind) b += " /Dest [" + page + " /XYZ null " + OneDecimal(it.top) + " null]";
            else b += " /Dest [" + page + " /Fit]";
        }
        b += " >>";
        objs[num[i]].body = Bytes(b);
    }
    objs[top].body = Bytes("<< /Type /Outlines /First " + Ref(num[topItems.front()]) + " /Last " +
                           Ref(num[topItems.back()]) + " /Count " +
                           std::to_string(topItems.size()) + " >>");
    SetKey(objs[root].body, "/Outlines", Ref(top));
}

} // namespace post
