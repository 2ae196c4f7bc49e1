// libFuzzer target for the raw PDF reader: loads arbitrary bytes and, when
// they load, walks the page tree, looks up keys, rewrites page links and the
// outline, redacts the first pages, writes the document, checks the
// redaction on it, reads it again, writes it encrypted and once more with the
// protection read from that. The encryption dictionary of any input is read
// and tried with the empty password.
#include "core/post.h"
#include "editing/redaction.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    post::Protection found;
    if (post::ReadProtection(bytes, found)) post::Unlock(found, "");
    post::RawPdf pdf;
    if (!pdf.Load(bytes)) return 0;
    std::vector<int> pages = pdf.Pages();
    // A page tree can list one page many times.
    for (size_t i = 0; i < pages.size() && i < 1000; i++) {
        if (pages[i] == 0) continue;
        const std::vector<uint8_t>& body = pdf.objs[pages[i]].body;
        size_t s, e;
        post::FindKey(body, "/Contents", s, e);
        post::FirstRef(post::GetKey(body, "/Annots"));
    }
    pdf.FixGotoLinks();
    pdf.SetOutlines({{0, 0, false, 0, L"a"}, {3, 1, true, 5.5, L"b"}, {1, -1, false, 0, L""}});
    // A tiny picture on the first pages; a page that cannot take it leaves the rewrite refused.
    std::vector<PageImg> imgs;
    for (int i = 0; i < 3 && i < static_cast<int>(pages.size()); i++)
        imgs.push_back({i, 200.5, 100, 2, 1, {0xFF, 0xD8, 0xFF, 0xD9}});
    bool redacted = RedactRawPages(pdf, imgs);
    std::vector<uint8_t> out;
    pdf.Write(out, nullptr);
    if (redacted) RedactionLeftNothing(bytes, out, imgs);
    post::RawPdf again;
    if (again.Load(out) && size < 4096) {
        const std::string password = "pw";
        again.Write(out, &password);
        post::Protection kept;
        std::vector<uint8_t> twice;
        if (post::ReadProtection(out, kept) && post::Unlock(kept, password)) again.Write(twice, kept);
    }
    return 0;
}
