// Writer of the raw PDF layer: a whole new file with one cross-reference
// table, optionally encrypted by the standard security handler: under a new
// password (AES-128 revision 4 for an ASCII one, else AES-256 revision 6), or
// as the file the document came from was encrypted.
#include "post_crypto.h"
#include "post_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace post {

namespace {

// Replaces every string token of the body by the hex form of its encryption.
bool EncryptStrings(const Crypto& c, Cipher cipher, const std::vector<uint8_t>& key, std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    out.reserve(body.size());
    size_t pos = 0, copied = 0;
    for (;;) {
        Tok t = Next(body, pos, body.size());
        if (t.kind == 0) break;
        if (t.kind != 3 && t.kind != 4) continue;
        std::vector<uint8_t> plain = DecodeString(body, t), enc;
        if (!EncryptData(c, cipher, key, plain.data(), plain.size(), enc)) return false;
        std::string hex = Hex(enc);
        out.insert(out.end(), body.begin() + copied, body.begin() + t.start);
        out.insert(out.end(), hex.begin(), hex.end());
        copied = t.end;
    }
    out.insert(out.end(), body.begin() + copied, body.end());
    body.swap(out);
    return true;
}

void Put(std::vector<uint8_t>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// The cipher of a stream's data under the protection: that of the crypt filter the stream names for
// itself (/EFF for an embedded file), or the protection's own. False when that filter is one the writer
// cannot encrypt with.
bool StreamCipher(const RawPdf& pdf, const Obj& o, const Protection& p, bool embeddedFile, Cipher& cipher) {
    std::string own = OwnCryptFilter(pdf, o, p, embeddedFile);
    cipher = p.cipher;
    if (own.empty()) return true;
    FilterMethod m = MethodOf(p, own);
    cipher = m.cipher;
    if (!m.valid || !m.named) return false;
    if (m.cipher == Cipher::None) return true;
    return static_cast<size_t>(m.keyBytes) == p.key.size() && (m.cipher != Cipher::Aes128 || m.keyBytes == 16) &&
           (m.cipher != Cipher::Aes256 || m.keyBytes == 32);
}

// Writes the whole file, encrypted with the protection when there is one.
// `crypto` is read only when `p` is given. With `packableInClear` the strings of objects that may stand in
// an object stream are left unencrypted, for PackObjectStreams to encrypt with their object stream.
bool WriteFile(RawPdf& pdf, std::vector<uint8_t>& out, const Crypto* crypto, const Protection* p,
               bool packableInClear = false) {
    std::vector<Obj>& objs = pdf.objs;
    std::vector<char> mark(objs.size(), 0);
    std::vector<int> stack = {pdf.root};
    if (pdf.info > 0) stack.push_back(pdf.info);
    while (!stack.empty()) {
        int n = stack.back();
        stack.pop_back();
        if (n <= 0 || static_cast<size_t>(n) >= objs.size() || mark[n] || !objs[n].present) continue;
        mark[n] = 1;
        Refs(objs[n].body, 0, objs[n].body.size(), stack);
    }

    int encObj = 0, catalogMetadata = 0;
    if (p) {
        encObj = pdf.Add(std::string(p->dict.begin(), p->dict.end()));
        mark.push_back(1);
        if (!p->metadata && pdf.root > 0 && static_cast<size_t>(pdf.root) < objs.size())
            catalogMetadata = FirstRef(GetKey(objs[pdf.root].body, "/Metadata"));
    }
    // Where the protection leaves metadata readable, the catalog's metadata object and every metadata
    // stream are written in the clear, as PDFium reads them.
    auto clearMetadata = [&](size_t n) {
        return !p->metadata && (static_cast<int>(n) == catalogMetadata ||
                                (objs[n].hasStream && GetKey(objs[n].body, "/Type") == "/Metadata"));
    };
    size_t slots = objs.size();
    std::vector<char> files;
    if (p && !p->eff.empty()) files = EmbeddedFiles(pdf);

    // Room for the whole file at once: a buffer that doubles as it fills holds the old one and one twice its size
    // while it moves, more than a large file has room for.
    size_t room = 64 + slots * 20 + 256;
    for (size_t n = 1; n < slots; n++)
        if (mark[n]) room += objs[n].body.size() + objs[n].stream.size() + 96;
    std::vector<uint8_t>().swap(out);
    out.reserve(room + room / 64);
    // The version the document declared, and what its encryption needs where that is more.
    int version = pdf.version >= 10 && pdf.version <= 99 ? pdf.version : 17;
    if (p) version = std::max(version, VersionNeededBy(*p));
    Put(out, "%PDF-" + std::to_string(version / 10) + "." + std::to_string(version % 10) +
                 "\n%\xE2\xE3\xCF\xD3\n");
    std::vector<uint64_t> offsets(slots, 0);
    for (size_t n = 1; n < slots; n++) {
        if (!mark[n]) continue;
        const Obj& o = objs[n];
        std::vector<uint8_t> body = o.body, encrypted;
        const std::vector<uint8_t>* stream = &o.stream;  // a picture's data is copied only to be encrypted
        if (p && static_cast<int>(n) != encObj && !clearMetadata(n)) {
            const bool packable = packableInClear && !o.hasStream && MayStandInObjectStream(body, 0, body.size(), o.gen);
            if (p->cipher != Cipher::None && !packable) {
                std::vector<uint8_t> key = ObjectKey(*crypto, *p, static_cast<int>(n), o.gen);
                if (!EncryptStrings(*crypto, p->cipher, key, body)) return false;
            }
            Cipher cipher = Cipher::None;
            if (o.hasStream && !StreamCipher(pdf, o, *p, files.size() > n && files[n], cipher)) return false;
            if (o.hasStream && cipher != Cipher::None) {
                std::vector<uint8_t> key = ObjectKey(*crypto, *p, cipher, static_cast<int>(n), o.gen);
                if (!EncryptData(*crypto, cipher, key, o.stream.data(), o.stream.size(), encrypted)) return false;
                stream = &encrypted;
            }
        }
        if (o.hasStream) SetKey(body, "/Length", std::to_string(stream->size()));
        offsets[n] = out.size();
        Put(out, std::to_string(n) + " " + std::to_string(o.gen) + " obj\n");
        out.insert(out.end(), body.begin(), body.end());
        if (o.hasStream) {
            Put(out, "\nstream\n");
            out.insert(out.end(), stream->begin(), stream->end());
            Put(out, "\nendstream");
        }
        Put(out, "\nendobj\n");
    }

    size_t xref = out.size();
    Put(out, "xref\n0 " + std::to_string(slots) + "\n0000000000 65535 f \n");
    for (size_t n = 1; n < slots; n++) {
        if (!mark[n]) {
            Put(out, "0000000000 65535 f \n");
            continue;
        }
        // Keep every entry 20 bytes long even for a generation outside 0..65535.
        int gen = objs[n].gen;
        if (gen < 0) gen = 0;
        if (gen > 65535) gen = 65535;
        char line[32];
        snprintf(line, sizeof line, "%010u %05d n \n", static_cast<unsigned>(offsets[n]), gen);
        Put(out, line);
    }

    std::string t = "trailer\n<< /Size " + std::to_string(slots) + " /Root " + pdf.Ref(pdf.root);
    if (pdf.info > 0 && static_cast<size_t>(pdf.info) < slots && mark[pdf.info]) t += " /Info " + pdf.Ref(pdf.info);
    t += " /ID [" + Hex(pdf.id) + Hex(pdf.id) + "]";
    if (p) t += " /Encrypt " + pdf.Ref(encObj);
    t += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    Put(out, t);
    return true;
}

} // namespace

bool RawPdf::Write(std::vector<uint8_t>& out, const std::string* password, const std::string* prepared,
                   bool objectStreams) {
    if (withoutPictures) return false;
    // Acquiring the provider takes longer than writing a small file: a plain file with its identifier
    // needs none.
    if (!password && id.size() >= 16) {
        WriteFile(*this, out, nullptr, nullptr);
        if (objectStreams) PackObjectStreams(out);
        return true;
    }
    Crypto crypto;
    if (id.size() < 16) {
        id.assign(16, 0);
        if (!crypto.Random(id.data(), id.size())) id.assign(16, 0);
    }
    if (!password) {
        WriteFile(*this, out, &crypto, nullptr);
        if (objectStreams) PackObjectStreams(out);
        return true;
    }
    Protection p;
    if (!crypto.Ok() || !NewProtection(crypto, *password, prepared ? *prepared : std::string(), id, p)) return false;
    if (objectStreams) {
        // Packed objects' strings are encrypted with their object stream, not one by one. Where the file
        // cannot be packed it is written again with every string encrypted, under the same dictionary.
        const size_t slots = objs.size();
        if (WriteFile(*this, out, &crypto, &p, true) && PackObjectStreams(out, &p, true)) return true;
        objs.resize(slots);
    }
    return WriteFile(*this, out, &crypto, &p);
}

bool RawPdf::Write(std::vector<uint8_t>& out, const Protection& protection) {
    if (withoutPictures || !protection.writable || protection.key.empty()) return false;
    Crypto crypto;
    if (!crypto.Ok()) return false;
    // The file key of the first three revisions was made with this identifier.
    id = protection.id;
    return WriteFile(*this, out, &crypto, &protection);
}

} // namespace post
