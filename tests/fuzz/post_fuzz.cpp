// libFuzzer target for the raw PDF reader: decodes arbitrary bytes under each content filter and reads
// them as content with inline images; loads them and, when
// they load, walks the page tree, looks up keys, rewrites page links and the
// outline, redacts the first pages, writes the document, checks the
// redaction on it, reads it again, writes it encrypted and once more with the
// protection read from that. The encryption dictionary of any input is read
// and tried with the empty password.
#include "core/post.h"
#include "core/post_decode.h"
#include "core/reach_content.h"
#include "editing/redaction.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The input as the data of a stream under each filter the content reader undoes, and as content that
// may hold inline images.
static void Decoders(const std::vector<uint8_t>& bytes) {
    static const char* const kDicts[] = {
        "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 3 >> >>",
        "<< /Filter /Fl /DecodeParms << /Predictor 2 /BitsPerComponent 1 /Colors 2 /Columns 9 >> >>",
        "<< /Filter /Fl /DecodeParms << /Predictor 2 /BitsPerComponent 16 /Colors 3 /Columns 5 >> >>",
        "<< /Filter /LZWDecode /DecodeParms << /EarlyChange 0 /Predictor 15 /Colors 3 /Columns 2 >> >>",
        "<< /Filter [/AHx /RL] >>",
        "<< /Filter [/A85 /LZW /Fl] /DecodeParms [null null << /Predictor 11 >>] >>",
    };
    post::Obj o;
    o.present = o.hasStream = true;
    o.stream = bytes;
    std::vector<uint8_t> out;
    for (const char* dict : kDicts) {
        o.body.assign(dict, dict + strlen(dict));
        post::DecodeStream(o, out, 1 << 20);
    }
    ContentNames names;
    ScanContent(bytes, names, [](const std::string&) { return std::string("[/Indexed /DeviceRGB 3 <00>]"); });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    Decoders(bytes);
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
    // Streams under crypt filters of their own, under a protection whose own filter is /Identity.
    if (size < 16384) {
        post::Protection own;
        const std::string dict = "<< /Filter /Standard /V 4 /R 4 /CF << /StdCF << /CFM /AESV2 >> /RC4 << /CFM /V2 "
                                 "/Length 128 >> >> /StmF /Identity /StrF /Identity /EFF /StdCF >>";
        own.dict.assign(dict.begin(), dict.end());
        own.v = own.r = 4;
        own.keyBytes = 16;
        own.eff = "/StdCF";
        own.key.assign(16, 7);
        post::HasUnreadableStreams(pdf, own);
        post::RawPdf copy = pdf;
        post::DecryptStoredStreams(copy, own);
    }
    post::DropCryptFilters(pdf);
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
