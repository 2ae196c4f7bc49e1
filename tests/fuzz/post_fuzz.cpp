// libFuzzer target for the raw PDF reader: loads arbitrary bytes and, when
// they load, walks the page tree, looks up keys, rewrites page links and
// writes the document.
#include "../../core/post.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    post::RawPdf pdf;
    if (!pdf.Load(bytes)) return 0;
    std::vector<int> pages = pdf.Pages();
    // A cyclic page tree can list a page up to two million times.
    for (size_t i = 0; i < pages.size() && i < 1000; i++) {
        const std::vector<uint8_t>& body = pdf.objs[pages[i]].body;
        size_t s, e;
        post::FindKey(body, "/Contents", s, e);
        post::FirstRef(post::GetKey(body, "/Annots"));
    }
    pdf.FixGotoLinks();
    std::vector<uint8_t> out;
    pdf.Write(out, nullptr);
    post::RawPdf again;
    again.Load(out);
    return 0;
}
