// The standard security handler of the raw PDF layer: the encryption the
// writer gives a new password, reading how another file is encrypted, its file
// key from the password it opens with (revisions 2 to 6), and object keys.
#include "post_crypto.h"
#include "post_internal.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace post {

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

namespace {

const uint8_t PAD[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

const int32_t kPermissions = -4;  // every permission bit set

// RC4 with the key XORed with 0, then 1 .. 19; `undo` runs the passes from 19 down to 0.
void Rc4Twenty(const std::vector<uint8_t>& key, std::vector<uint8_t>& data, bool undo = false) {
    for (int n = 0; n < 20; n++) {
        std::vector<uint8_t> k = key;
        for (uint8_t& b : k) b ^= static_cast<uint8_t>(undo ? 19 - n : n);
        Rc4(k, data);
    }
}

// The password cut or padded to 32 bytes with the standard padding.
std::vector<uint8_t> Padded(const std::string& password) {
    std::vector<uint8_t> padded(password.begin(), password.end());
    padded.insert(padded.end(), PAD, PAD + 32);
    padded.resize(32);
    return padded;
}

// The padding string followed by the identifier: what /U of revisions 3 and 4 encrypts the digest of.
std::vector<uint8_t> PadAndId(const std::vector<uint8_t>& id) {
    std::vector<uint8_t> out(32 + id.size());
    memcpy(out.data(), PAD, 32);
    if (!id.empty()) memcpy(out.data() + 32, id.data(), id.size());
    return out;
}

// The first n bytes of the MD5 of `in`; with `fifty`, hashed 50 more times over those n bytes.
std::vector<uint8_t> Md5Rounds(const Crypto& c, const std::vector<uint8_t>& in, size_t n, bool fifty) {
    std::vector<uint8_t> h = c.Md5(in);
    h.resize(n);
    for (int i = 0; fifty && i < 50; i++) {
        h = c.Md5(h);
        h.resize(n);
    }
    return h;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The decoded bytes of a string entry of the dictionary; empty when absent or no string.
std::vector<uint8_t> StringOf(const std::vector<uint8_t>& dict, const char* key) {
    size_t vs, ve;
    if (!FindKey(dict, key, vs, ve)) return {};
    Tok t = Next(dict, vs, ve);
    return t.kind == 3 || t.kind == 4 ? DecodeString(dict, t) : std::vector<uint8_t>();
}

int64_t IntOf(const std::vector<uint8_t>& dict, const char* key, int64_t absent) {
    std::string v = GetKey(dict, key);
    return v.empty() ? absent : ToInt64(reinterpret_cast<const uint8_t*>(v.data()), v.size());
}

// The values the key algorithms read from the encryption dictionary.
struct Entries {
    std::vector<uint8_t> o, u, oe, ue, perms;
    uint32_t p = 0;
};

Entries EntriesOf(const Protection& pr) {
    Entries e;
    e.o = StringOf(pr.dict, "/O");
    e.u = StringOf(pr.dict, "/U");
    e.oe = StringOf(pr.dict, "/OE");
    e.ue = StringOf(pr.dict, "/UE");
    e.perms = StringOf(pr.dict, "/Perms");
    e.p = static_cast<uint32_t>(IntOf(pr.dict, "/P", -1));
    return e;
}

// File key from a padded user password (revisions 2 to 4); `tagged`: four FF bytes for metadata left
// unencrypted.
std::vector<uint8_t> FileKey(const Crypto& c, const Protection& pr, const Entries& e,
                             const std::vector<uint8_t>& padded, bool tagged) {
    std::vector<uint8_t> in = padded;
    in.insert(in.end(), e.o.begin(), e.o.end());
    PutLe32(in, e.p);
    in.insert(in.end(), pr.id.begin(), pr.id.end());
    if (tagged) PutLe32(in, 0xFFFFFFFF);
    return Md5Rounds(c, in, static_cast<size_t>(pr.keyBytes), pr.r >= 3);
}

// Whether the file key gives the dictionary's /U (its first 16 bytes).
bool KeyFitsU(const Crypto& c, const Protection& pr, const Entries& e, const std::vector<uint8_t>& key) {
    if (e.u.size() < 16) return false;
    std::vector<uint8_t> test;
    if (pr.r == 2) {
        test.assign(PAD, PAD + 32);
        Rc4(key, test);
    } else {
        test = c.Md5(PadAndId(pr.id));
        Rc4Twenty(key, test);
    }
    return memcmp(test.data(), e.u.data(), 16) == 0;
}

// Revisions 2 to 4: the password as user password, then as owner password, whose /O entry holds the
// padded user password. The key is made with the metadata mark where the dictionary asks for it, then
// without, as PDFium accepts both.
bool UnlockMd5(const Crypto& c, Protection& pr, const std::string& password) {
    Entries e = EntriesOf(pr);
    std::vector<std::vector<uint8_t>> candidates = {Padded(password)};
    if (e.o.size() >= 32) {
        std::vector<uint8_t> owner = Md5Rounds(c, Padded(password), 16, pr.r >= 3);
        owner.resize(static_cast<size_t>(pr.keyBytes));
        std::vector<uint8_t> user(e.o.begin(), e.o.begin() + 32);
        if (pr.r == 2) Rc4(owner, user);
        else Rc4Twenty(owner, user, true);
        candidates.push_back(std::move(user));
    }
    for (const std::vector<uint8_t>& padded : candidates) {
        for (bool tagged : {pr.r >= 3 && !pr.metadata, false}) {
            std::vector<uint8_t> key = FileKey(c, pr, e, padded, tagged);
            if (KeyFitsU(c, pr, e, key)) {
                pr.key = std::move(key);
                return true;
            }
            if (!tagged) break;
        }
    }
    return false;
}

// The password hash of revisions 5 (SHA-256) and 6 (rounds of AES-128 and SHA-2) over the password,
// an 8-byte salt and, for the owner password, the 48 bytes of /U. Empty on failure.
std::vector<uint8_t> Hash256(const Crypto& c, int r, const std::string& password, const uint8_t* salt,
                             const std::vector<uint8_t>& udata) {
    std::vector<uint8_t> k(password.begin(), password.end());
    k.insert(k.end(), salt, salt + 8);
    k.insert(k.end(), udata.begin(), udata.end());
    k = c.Sha2(256, k);
    if (r < 6 || k.empty()) return k;
    for (int round = 1;; round++) {
        std::vector<uint8_t> one(password.begin(), password.end()), k1, e;
        one.insert(one.end(), k.begin(), k.end());
        one.insert(one.end(), udata.begin(), udata.end());
        k1.reserve(one.size() * 64);
        for (int i = 0; i < 64; i++) k1.insert(k1.end(), one.begin(), one.end());
        std::vector<uint8_t> aesKey(k.begin(), k.begin() + 16);
        if (!c.AesBlocks(aesKey, k.data() + 16, k1, false, e) || e.empty()) return {};
        int sum = 0;
        for (int i = 0; i < 16; i++) sum += e[i];
        k = c.Sha2(sum % 3 == 0 ? 256 : sum % 3 == 1 ? 384 : 512, e);
        if (k.empty()) return {};
        if (round >= 64 && e.back() <= round - 32) break;
    }
    k.resize(32);
    return k;
}

// Revisions 5 and 6: the password checked against /U or /O, the file key unwrapped from /UE or /OE and
// checked against /Perms.
bool UnlockSha(const Crypto& c, Protection& pr, const std::string& password) {
    Entries e = EntriesOf(pr);
    if (e.o.size() < 48 || e.u.size() < 48 || e.perms.size() < 16) return false;
    const uint8_t zero[16] = {};
    const std::string cut = password.substr(0, 127);  // as readers cut it
    for (bool owner : {false, true}) {
        const std::vector<uint8_t>& check = owner ? e.o : e.u;
        const std::vector<uint8_t>& wrapped = owner ? e.oe : e.ue;
        std::vector<uint8_t> udata;
        if (owner) udata.assign(e.u.begin(), e.u.begin() + 48);
        std::vector<uint8_t> h = Hash256(c, pr.r, cut, check.data() + 32, udata);
        if (h.size() != 32 || !std::equal(h.begin(), h.end(), check.begin()) || wrapped.size() < 32) continue;
        std::vector<uint8_t> inner = Hash256(c, pr.r, cut, check.data() + 40, udata), key, perms;
        if (inner.size() != 32 ||
            !c.AesBlocks(inner, zero, std::vector<uint8_t>(wrapped.begin(), wrapped.begin() + 32), true, key) ||
            !c.AesBlocks(key, zero, std::vector<uint8_t>(e.perms.begin(), e.perms.begin() + 16), true, perms) ||
            memcmp(perms.data() + 9, "adb", 3) != 0)
            continue;
        pr.key = std::move(key);
        return true;
    }
    return false;
}

bool IsAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

std::string Latin1ToUtf8(const std::string& s) {
    std::string out;
    for (char ch : s) {
        unsigned char b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// UTF-8 text whose characters all lie below U+0100, as Latin-1; false for any other text.
bool Utf8ToLatin1(const std::string& s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += s[i];
            continue;
        }
        if ((b & 0xE0) != 0xC0 || b > 0xC3 || i + 1 >= s.size()) return false;
        unsigned char next = static_cast<unsigned char>(s[++i]);
        if ((next & 0xC0) != 0x80) return false;
        out += static_cast<char>(((b & 0x1F) << 6) | (next & 0x3F));
    }
    return true;
}

// Whether the writer can encrypt with a filter's method under the protection's /V and /R.
bool Fits(const Protection& pr, const FilterMethod& m) {
    switch (m.cipher) {
        case Cipher::Rc4:
            return m.keyBytes >= 5 && m.keyBytes <= 16 && pr.r >= 2 && pr.r <= 4 && (pr.r == 4) == (pr.v == 4);
        case Cipher::Aes128:
            return m.keyBytes == 16 && pr.v == 4 && pr.r == 4;
        case Cipher::Aes256:
            return m.keyBytes == 32 && pr.v == 5 && (pr.r == 5 || pr.r == 6);
        case Cipher::None:
            break;
    }
    return true;
}

std::string MethodName(const FilterMethod& m) {
    if (m.cipher == Cipher::Rc4) return "RC4 " + std::to_string(m.keyBytes * 8) + "-bit";
    return "AES-" + std::to_string(m.keyBytes * 8);
}

// Fills the method fields of a protection from its dictionary, as PDFium reads them: the cipher and
// key length of /V 1 and 2, or of the crypt filter that /StmF and /StrF both name under /V 4 and 5,
// with /EFF for embedded files. The file key is that of the document's filter, or of the embedded
// files' one where the document's is /Identity.
void ReadMethod(Protection& pr) {
    const std::vector<uint8_t>& d = pr.dict;
    pr.v = static_cast<int>(IntOf(d, "/V", 0));
    pr.r = static_cast<int>(IntOf(d, "/R", 0));
    pr.metadata = GetKey(d, "/EncryptMetadata") != "false";
    std::string filter = GetKey(d, "/Filter");
    pr.method = "V " + std::to_string(pr.v) + " R " + std::to_string(pr.r);
    if (filter != "/Standard") {
        if (!filter.empty()) pr.method = filter.substr(1);
        return;
    }
    FilterMethod streams, files;
    if (pr.v == 1 || pr.v == 2) {
        streams = files = MethodOf(pr, "");
    } else if (pr.v == 4 || pr.v == 5) {
        std::string stmf = GetKey(d, "/StmF"), strf = GetKey(d, "/StrF");
        pr.eff = GetKey(d, "/EFF");
        if (stmf.empty() || stmf != strf) return;  // PDFium opens no such file
        streams = MethodOf(pr, stmf);
        files = pr.eff.empty() ? streams : MethodOf(pr, pr.eff);
    } else {
        return;
    }
    if (!streams.valid || !files.valid || !streams.named || !files.named) return;
    const FilterMethod& keyed = streams.cipher != Cipher::None ? streams : files;
    if (keyed.cipher == Cipher::None) return;  // nothing is encrypted
    pr.cipher = streams.cipher;
    pr.keyBytes = keyed.keyBytes;
    pr.method = MethodName(keyed);
    bool fits = Fits(pr, keyed) &&
                (files.cipher == Cipher::None || (Fits(pr, files) && files.keyBytes == keyed.keyBytes));
    // The dictionary is copied as written, so it must stand on its own.
    std::vector<int> refs;
    Refs(d, 0, d.size(), refs);
    pr.writable = fits && refs.empty();
}

// Whether the keyword stream follows an object's value ending at `end`.
bool StreamFollows(const std::vector<uint8_t>& file, size_t end) {
    return Is(file, Next(file, end, file.size()), "stream");
}

// The value with every reference replaced by the object it names, as PDFium follows references in the
// encryption dictionary, so that the dictionary stands on its own. A reference to no object, to a stream
// or deeper than `depth` stays, and the writer then refuses the dictionary.
std::vector<uint8_t> Inlined(const std::vector<uint8_t>& file, const std::vector<int64_t>& table,
                             const std::vector<uint8_t>& value, int depth) {
    std::vector<uint8_t> out;
    size_t pos = 0, copied = 0;
    Tok p2, p1;  // the two tokens before the current one
    for (;;) {
        Tok t = Next(value, pos, value.size());
        if (t.kind == 0) break;
        int64_t num;
        size_t start, end;
        int gen;
        if (depth > 0 && t.kind == 1 && Is(value, t, "R") && IntToken(value, p1, nullptr) &&
            IntToken(value, p2, &num) && p2.start >= copied && num > 0 &&
            ObjectAt(file, table, static_cast<size_t>(num), start, end, gen) &&
            !StreamFollows(file, end)) {
            std::vector<uint8_t> target = Inlined(file, table, std::vector<uint8_t>(file.begin() + start,
                                                                                  file.begin() + end), depth - 1);
            out.insert(out.end(), value.begin() + copied, value.begin() + p2.start);
            out.insert(out.end(), target.begin(), target.end());
            copied = t.end;
        }
        p2 = p1;
        p1 = t;
    }
    out.insert(out.end(), value.begin() + copied, value.end());
    return out;
}

// Revision 6 (AES-256): a random file key wrapped under each password, each password checked by its hash
// with a random validation salt; passwords are cut to 127 bytes.
bool NewProtection256(const Crypto& c, const std::string& user, const std::string& owner,
                      const std::vector<uint8_t>& id, Protection& out) {
    Protection pr;
    pr.v = 5;
    pr.r = 6;
    pr.keyBytes = 32;
    pr.cipher = Cipher::Aes256;
    pr.writable = true;
    pr.method = "AES-256";
    pr.id = id;
    std::vector<uint8_t> key(32), salts(32), perms(16);
    if (!c.Random(key.data(), key.size()) || !c.Random(salts.data(), salts.size()) ||
        !c.Random(perms.data(), perms.size()))
        return false;
    const uint8_t zero[16] = {};
    // /U or /O: the hash with the validation salt, then both salts; /UE or /OE: the file key under the
    // hash with the key salt.
    auto entries = [&](const std::string& pw, const uint8_t* salt, const std::vector<uint8_t>& udata,
                       std::vector<uint8_t>& check, std::vector<uint8_t>& wrapped) {
        std::string cut = pw.substr(0, 127);
        check = Hash256(c, 6, cut, salt, udata);
        std::vector<uint8_t> inner = Hash256(c, 6, cut, salt + 8, udata);
        if (check.size() != 32 || inner.size() != 32) return false;
        check.insert(check.end(), salt, salt + 16);
        return c.AesBlocks(inner, zero, key, false, wrapped) && wrapped.size() == 32;
    };
    std::vector<uint8_t> u, ue, o, oe, p;
    if (!entries(user, salts.data(), {}, u, ue) || !entries(owner, salts.data() + 16, u, o, oe)) return false;
    // /Perms: P as 8 little-endian bytes, 'T' (metadata encrypted), "adb", 4 random bytes, under the file key.
    for (int i = 0; i < 8; i++) perms[i] = i < 4 ? static_cast<uint8_t>(static_cast<uint32_t>(kPermissions) >> (8 * i)) : 0xFF;
    memcpy(perms.data() + 8, "Tadb", 4);
    if (!c.AesBlocks(key, zero, perms, false, p) || p.size() != 16) return false;
    pr.key = std::move(key);
    pr.dict = Bytes("<< /Filter /Standard /V 5 /R 6 /Length 256 /CF << /StdCF << /CFM /AESV3 "
                    "/AuthEvent /DocOpen /Length 32 >> >> /StmF /StdCF /StrF /StdCF /O " + Hex(o) + " /U " +
                    Hex(u) + " /OE " + Hex(oe) + " /UE " + Hex(ue) + " /Perms " + Hex(p) + " /P -4 >>");
    out = std::move(pr);
    return true;
}

} // namespace

FilterMethod MethodOf(const Protection& p, const std::string& name) {
    FilterMethod m;
    const std::vector<uint8_t>& d = p.dict;
    int64_t bits = 0;
    if (p.v < 4) {
        bits = p.v > 1 ? IntOf(d, "/Length", 40) : 40;
        m.cipher = Cipher::Rc4;
        m.named = true;
    } else {
        std::vector<uint8_t> filters = Bytes(GetKey(d, "/CF"));
        if (filters.size() < 2 || filters[0] != '<' || filters[1] != '<') return m;
        if (name == "/Identity") {
            m.valid = m.named = true;
            return m;
        }
        std::vector<uint8_t> cf = Bytes(GetKey(filters, name.c_str()));
        if (name.size() < 2 || name[0] != '/' || cf.size() < 2 || cf[0] != '<' || cf[1] != '<') return m;
        bits = p.v == 4 ? IntOf(cf, "/Length", 0) : 0;
        if (bits == 0) bits = IntOf(d, "/Length", p.v == 4 ? 128 : 256);
        std::string cfm = GetKey(cf, "/CFM");
        m.cipher = cfm == "/AESV2" ? Cipher::Aes128 : cfm == "/AESV3" ? Cipher::Aes256 : Cipher::Rc4;
        m.named = cfm == "/V2" || cfm == "/AESV2" || cfm == "/AESV3";
    }
    if (bits < 0 || bits > 256) return m;
    if (bits < 40) bits *= 8;  // a length given in bytes
    m.keyBytes = static_cast<int>(bits / 8);
    bool aes = m.cipher != Cipher::Rc4;
    m.valid = aes ? (m.keyBytes == 16 || m.keyBytes == 24 || m.keyBytes == 32) : (m.keyBytes >= 5 && m.keyBytes <= 16);
    return m;
}

bool NewProtection(const Crypto& c, const std::string& password, const std::string& prepared,
                   const std::vector<uint8_t>& id, Protection& out) {
    if (!IsAscii(password)) return NewProtection256(c, password, prepared.empty() ? password : prepared, id, out);
    Protection pr;
    pr.v = pr.r = 4;
    pr.keyBytes = 16;
    pr.cipher = Cipher::Aes128;
    pr.writable = true;
    pr.method = "AES-128";
    pr.id = id;
    std::vector<uint8_t> padded = Padded(password);
    Entries e;
    e.o = padded;
    Rc4Twenty(Md5Rounds(c, padded, 16, true), e.o);
    e.p = static_cast<uint32_t>(kPermissions);
    pr.key = FileKey(c, pr, e, padded, false);
    std::vector<uint8_t> u = c.Md5(PadAndId(id));
    Rc4Twenty(pr.key, u);
    u.resize(32, 0);
    pr.dict = Bytes("<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 "
                    "/AuthEvent /DocOpen /Length 16 >> >> /StmF /StdCF /StrF /StdCF /O " +
                    Hex(e.o) + " /U " + Hex(u) + " /P -4 >>");
    out = std::move(pr);
    return true;
}

std::vector<uint8_t> ObjectKey(const Crypto& c, const Protection& p, int num, int gen) {
    return ObjectKey(c, p, p.cipher, num, gen);
}

std::vector<uint8_t> ObjectKey(const Crypto& c, const Protection& p, Cipher cipher, int num, int gen) {
    if (cipher == Cipher::Aes256) return p.key;
    std::vector<uint8_t> in = p.key;
    in.push_back(static_cast<uint8_t>(num));
    in.push_back(static_cast<uint8_t>(num >> 8));
    in.push_back(static_cast<uint8_t>(num >> 16));
    in.push_back(static_cast<uint8_t>(gen));
    in.push_back(static_cast<uint8_t>(gen >> 8));
    if (cipher == Cipher::Aes128) {
        const uint8_t salt[4] = {0x73, 0x41, 0x6C, 0x54};
        in.insert(in.end(), salt, salt + 4);
    }
    std::vector<uint8_t> key = c.Md5(in);
    if (cipher == Cipher::Rc4) key.resize(std::min<size_t>(p.key.size() + 5, 16));
    return key;
}

bool EncryptData(const Crypto& c, Cipher cipher, const std::vector<uint8_t>& key,
                 const uint8_t* data, size_t len, std::vector<uint8_t>& out) {
    if (cipher == Cipher::Aes128 || cipher == Cipher::Aes256) return c.Aes(key, data, len, out);
    out.assign(data, data + len);
    if (cipher == Cipher::Rc4) Rc4(key, out);
    return true;
}

bool DecryptData(const Crypto& c, Cipher cipher, const std::vector<uint8_t>& key,
                 const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
    if (cipher != Cipher::Aes128 && cipher != Cipher::Aes256) {
        out = data;
        if (cipher == Cipher::Rc4) Rc4(key, out);
        return true;
    }
    size_t blocks = data.size() < 16 ? 0 : (data.size() - 16) / 16;
    if (blocks == 0) {
        out.clear();
        return true;
    }
    std::vector<uint8_t> in(data.begin() + 16, data.begin() + 16 + 16 * blocks), plain;
    if (!c.AesBlocks(key, data.data(), in, true, plain) || plain.size() != in.size()) return false;
    // As PDFium: a last byte below 16 is the padding's length, any other drops the whole last block.
    uint8_t pad = plain.back();
    plain.resize(plain.size() - (pad < 16 ? pad : 16));
    out.swap(plain);
    return true;
}

bool ReadProtection(const std::vector<uint8_t>& file, Protection& out) {
    out = Protection();
    RawPdf trailer;
    std::vector<int64_t> table;
    std::vector<uint8_t> encrypt;
    if (!ReadTables(trailer, file, table, encrypt) || encrypt.empty()) return false;
    if (encrypt.size() >= 2 && encrypt[0] == '<' && encrypt[1] == '<') {
        out.dict = encrypt;
    } else {
        size_t start, end;
        int gen;
        int n = FirstRef(Text(encrypt));
        if (n <= 0 || !ObjectAt(file, table, static_cast<size_t>(n), start, end, gen)) return false;
        out.dict.assign(file.begin() + start, file.begin() + end);
    }
    out.dict = Inlined(file, table, out.dict, 8);
    size_t vs, ve;
    if (!FindKey(out.dict, "/Filter", vs, ve)) return false;
    out.id = trailer.id;
    ReadMethod(out);
    return true;
}

bool Unlock(Protection& p, const std::string& password) {
    p.key.clear();
    if (!p.writable) return false;
    Crypto c;
    if (!c.Ok()) return false;
    auto fits = [&](const std::string& pw) { return p.r >= 5 ? UnlockSha(c, p, pw) : UnlockMd5(c, p, pw); };
    if (fits(password)) return true;
    // As PDFium does, a password that does not fit as given is tried once more in the other encoding:
    // Latin-1 for the MD5 revisions, UTF-8 for the SHA ones.
    if (IsAscii(password)) return false;
    std::string other;
    if (p.r >= 5) other = Latin1ToUtf8(password);
    else if (!Utf8ToLatin1(password, other)) return false;
    return fits(other);
}

} // namespace post
