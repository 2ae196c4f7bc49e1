// Writer of the raw PDF layer: a whole new file with one cross-reference
// table, optionally encrypted with the standard security handler (revision 4,
// AES-128, user password = owner password).
#include "post_crypto.h"
#include "post_internal.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace post {

namespace {

const uint8_t PAD[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

const int32_t kPermissions = -4;  // every permission bit set

void Rc4(const std::vector<uint8_t>& key, std::vector<uint8_t>& data) {
    uint8_t s[256];
    for (int i = 0; i < 256; i++) s[i] = static_cast<uint8_t>(i);
    for (int i = 0, j = 0; i < 256; i++) {
        j = (j + s[i] + key[i % key.size()]) & 255;
        std::swap(s[i], s[j]);
    }
    int i = 0, j = 0;
    for (uint8_t& b : data) {
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
        std::swap(s[i], s[j]);
        b ^= s[(s[i] + s[j]) & 255];
    }
}

// RC4 with the key, then 19 more passes with the key XORed with 1..19.
void Rc4Twenty(const std::vector<uint8_t>& key, std::vector<uint8_t>& data) {
    for (int n = 0; n < 20; n++) {
        std::vector<uint8_t> k = key;
        for (uint8_t& b : k) b ^= static_cast<uint8_t>(n);
        Rc4(k, data);
    }
}

std::vector<uint8_t> Md5Fifty(const Crypto& c, std::vector<uint8_t> h) {
    for (int i = 0; i < 50; i++) h = c.Md5(h);
    return h;
}

struct Security {
    std::vector<uint8_t> key;  // 16-byte file key
    std::vector<uint8_t> o, u; // 32 bytes each
};

Security MakeSecurity(const Crypto& c, const std::string& password, const std::vector<uint8_t>& id) {
    std::vector<uint8_t> padded(password.begin(), password.end());
    padded.insert(padded.end(), PAD, PAD + 32);
    padded.resize(32);

    Security s;
    std::vector<uint8_t> okey = Md5Fifty(c, c.Md5(padded));
    s.o = padded;
    Rc4Twenty(okey, s.o);

    std::vector<uint8_t> in = padded;
    in.insert(in.end(), s.o.begin(), s.o.end());
    uint32_t p = static_cast<uint32_t>(kPermissions);
    for (int i = 0; i < 4; i++) in.push_back(static_cast<uint8_t>(p >> (8 * i)));
    in.insert(in.end(), id.begin(), id.end());
    s.key = Md5Fifty(c, c.Md5(in));

    std::vector<uint8_t> uin(32 + id.size());
    memcpy(uin.data(), PAD, 32);
    if (!id.empty()) memcpy(uin.data() + 32, id.data(), id.size());
    s.u = c.Md5(uin);
    Rc4Twenty(s.key, s.u);
    s.u.resize(32, 0);
    return s;
}

std::vector<uint8_t> ObjectKey(const Crypto& c, const std::vector<uint8_t>& fileKey, int num, int gen) {
    std::vector<uint8_t> in = fileKey;
    in.push_back(static_cast<uint8_t>(num));
    in.push_back(static_cast<uint8_t>(num >> 8));
    in.push_back(static_cast<uint8_t>(num >> 16));
    in.push_back(static_cast<uint8_t>(gen));
    in.push_back(static_cast<uint8_t>(gen >> 8));
    const uint8_t salt[4] = {0x73, 0x41, 0x6C, 0x54};
    in.insert(in.end(), salt, salt + 4);
    return c.Md5(in);
}

// Replaces every string token of the body by the hex form of its encryption.
bool EncryptStrings(const Crypto& c, const std::vector<uint8_t>& key, std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    out.reserve(body.size());
    size_t pos = 0, copied = 0;
    for (;;) {
        Tok t = Next(body, pos, body.size());
        if (t.kind == 0) break;
        if (t.kind != 3 && t.kind != 4) continue;
        std::vector<uint8_t> plain = DecodeString(body, t), enc;
        if (!c.Aes(key, plain.data(), plain.size(), enc)) return false;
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

} // namespace

bool RawPdf::Write(std::vector<uint8_t>& out, const std::string* password) {
    std::vector<char> mark(objs.size(), 0);
    std::vector<int> stack = {root};
    if (info > 0) stack.push_back(info);
    while (!stack.empty()) {
        int n = stack.back();
        stack.pop_back();
        if (n <= 0 || static_cast<size_t>(n) >= objs.size() || mark[n] || !objs[n].present) continue;
        mark[n] = 1;
        Refs(objs[n].body, 0, objs[n].body.size(), stack);
    }

    Crypto crypto;
    if (id.size() < 16) {
        id.assign(16, 0);
        if (!crypto.Random(id.data(), id.size())) id.assign(16, 0);
    }
    if (password && !crypto.Ok()) return false;

    Security sec;
    int encObj = 0;
    if (password) {
        sec = MakeSecurity(crypto, *password, id);
        encObj = Add("<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 "
                     "/AuthEvent /DocOpen /Length 16 >> >> /StmF /StdCF /StrF /StdCF /O " +
                     Hex(sec.o) + " /U " + Hex(sec.u) + " /P -4 >>");
        mark.push_back(1);
    }
    size_t slots = objs.size();

    out.clear();
    Put(out, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    std::vector<uint64_t> offsets(slots, 0);
    for (size_t n = 1; n < slots; n++) {
        if (!mark[n]) continue;
        const Obj& o = objs[n];
        std::vector<uint8_t> body = o.body, stream = o.stream;
        if (password && static_cast<int>(n) != encObj) {
            std::vector<uint8_t> key = ObjectKey(crypto, sec.key, static_cast<int>(n), o.gen);
            if (!EncryptStrings(crypto, key, body)) return false;
            if (o.hasStream) {
                std::vector<uint8_t> enc;
                if (!crypto.Aes(key, stream.data(), stream.size(), enc)) return false;
                stream.swap(enc);
            }
        }
        if (o.hasStream) SetKey(body, "/Length", std::to_string(stream.size()));
        offsets[n] = out.size();
        Put(out, std::to_string(n) + " " + std::to_string(o.gen) + " obj\n");
        out.insert(out.end(), body.begin(), body.end());
        if (o.hasStream) {
            Put(out, "\nstream\n");
            out.insert(out.end(), stream.begin(), stream.end());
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

    std::string t = "trailer\n<< /Size " + std::to_string(slots) + " /Root " + Ref(root);
    if (info > 0 && static_cast<size_t>(info) < slots && mark[info]) t += " /Info " + Ref(info);
    t += " /ID [" + Hex(id) + Hex(id) + "]";
    if (password) t += " /Encrypt " + Ref(encObj);
    t += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    Put(out, t);
    return true;
}

} // namespace post
