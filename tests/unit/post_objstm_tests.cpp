// Tests of packing whole files into object streams with a cross-reference stream.
#include "post_fixtures.h"

#include "../../core/post_crypto.h"
#include "../../core/post_internal.h"

#include <cstdio>
#include <set>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace posttest;

namespace {

// An object read at an offset: its value and, for a stream, its data (by a direct /Length).
bool ObjectAtOffset(const std::vector<uint8_t>& f, size_t off, int num, post::Obj& o) {
    size_t pos = off, vs, ve;
    int64_t n, gen;
    if (!RawPdf::ParseIntAt(f, pos, n) || n != num || !RawPdf::ParseIntAt(f, pos, gen)) return false;
    Tok kw = post::Next(f, pos, f.size());
    if (!post::Is(f, kw, "obj") || !post::SkipValue(f, pos, f.size(), vs, ve)) return false;
    o = post::Obj();
    o.gen = static_cast<int>(gen);
    o.present = true;
    o.body.assign(f.begin() + vs, f.begin() + ve);
    Tok t = post::Next(f, pos, f.size());
    if (post::Is(f, t, "endobj")) return true;
    if (!post::Is(f, t, "stream")) return false;
    if (pos < f.size() && f[pos] == '\r') pos++;
    if (pos < f.size() && f[pos] == '\n') pos++;
    size_t len = std::stoul(post::GetKey(o.body, "/Length"));
    if (len > f.size() - pos) return false;
    o.stream.assign(f.begin() + pos, f.begin() + pos + len);
    o.hasStream = true;
    return true;
}

// A file read back through its cross-reference stream alone.
struct Packed {
    std::string xrefDict;
    std::map<int, std::string> values;  // every object in use: its value text
    std::set<int> inStreams;            // the objects that stand in an object stream
    std::set<int> objectStreams;
};

// Reads every object through the cross-reference stream; an encrypted file's object streams are decrypted with
// its unlocked `protection`.
bool ReadPacked(const std::vector<uint8_t>& f, Packed& p, const post::Protection* protection = nullptr) {
    auto decrypt = [&](int num, std::vector<uint8_t>& data) {
        post::Crypto c;
        std::vector<uint8_t> plain;
        if (!post::DecryptData(c, protection->cipher, post::ObjectKey(c, *protection, num, 0), data, plain))
            return false;
        data.swap(plain);
        return true;
    };
    std::string s = S(f);
    size_t sx = s.rfind("startxref");
    if (sx == std::string::npos) return false;
    size_t at = std::stoul(s.substr(sx + 9));
    size_t pos = at;
    int64_t xnum;
    if (!RawPdf::ParseIntAt(f, pos, xnum)) return false;
    post::Obj x;
    std::vector<uint8_t> rows;
    if (!ObjectAtOffset(f, at, static_cast<int>(xnum), x) || !post::DecodeStream(x, rows, 1 << 26)) return false;
    p.xrefDict = S(x.body);
    int w1 = 0, w2 = 0, w3 = 0;
    if (sscanf(post::GetKey(x.body, "/W").c_str(), "[%d %d %d]", &w1, &w2, &w3) != 3) return false;
    const int row = w1 + w2 + w3;
    const size_t size = std::stoul(post::GetKey(x.body, "/Size"));
    if (rows.size() != size * row) return false;
    auto field = [&](size_t n, int from, int width) {
        uint64_t v = 0;
        for (int i = 0; i < width; i++) v = v << 8 | rows[n * row + from + i];
        return v;
    };
    std::map<int, std::vector<std::pair<int, uint64_t>>> wanted;  // object stream -> (object, index)
    for (size_t n = 1; n < size; n++) {
        uint64_t type = field(n, 0, w1), f2 = field(n, w1, w2), f3 = field(n, w1 + w2, w3);
        if (type == 1) {
            post::Obj o;
            if (!ObjectAtOffset(f, f2, static_cast<int>(n), o)) return false;
            if (o.gen != static_cast<int>(f3)) return false;
            p.values[static_cast<int>(n)] = S(o.body);
        } else if (type == 2) {
            wanted[static_cast<int>(f2)].push_back({static_cast<int>(n), f3});
            p.inStreams.insert(static_cast<int>(n));
        }
    }
    for (auto& [num, list] : wanted) {
        p.objectStreams.insert(num);
        post::Obj o;
        std::vector<uint8_t> data;
        if (!ObjectAtOffset(f, field(num, w1, w2), num, o)) return false;
        if (protection && !decrypt(num, o.stream)) return false;
        if (!post::DecodeStream(o, data, 1 << 26)) return false;
        const size_t first = std::stoul(post::GetKey(o.body, "/First"));
        const size_t count = std::stoul(post::GetKey(o.body, "/N"));
        std::vector<std::pair<int64_t, int64_t>> header;
        size_t hp = 0;
        for (size_t i = 0; i < count; i++) {
            int64_t n, off;
            if (!RawPdf::ParseIntAt(data, hp, n) || !RawPdf::ParseIntAt(data, hp, off)) return false;
            header.push_back({n, off});
        }
        for (auto [obj, index] : list) {
            if (index >= header.size() || header[index].first != obj) return false;
            size_t vp = first + header[index].second, vs, ve;
            if (!post::SkipValue(data, vp, data.size(), vs, ve)) return false;
            p.values[obj] = std::string(data.begin() + vs, data.begin() + ve);
        }
    }
    return true;
}

// A three-page file with an information dictionary whose strings need escapes, a signature dictionary,
// an object of generation 1 and 450 small objects, so that three object streams are needed.
std::vector<uint8_t> ManySmallObjects() {
    std::vector<std::string> objs = kThreePages;
    objs.push_back("<< /Title (Paren \\( and back\\\\slash) /Subject <0D0A28> >>");  // 7
    objs.push_back("<< /Type /Sig /ByteRange [0 10 20 30] /Contents <00FF> >>");  // 8
    objs.push_back("<< /Generation 1 >>");                                          // 9
    for (int i = 0; i < 450; i++) objs.push_back("[" + std::to_string(i) + " (item " + std::to_string(i) + ")]");
    std::vector<uint8_t> f = Simple(objs, " /Info 7 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00>]");
    std::string s = S(f);
    size_t obj9 = s.find("\n9 0 obj\n") + 1;
    s.replace(obj9, 7, "9 1 obj");
    char entry[32];
    snprintf(entry, sizeof entry, "%010u 00000 n", static_cast<unsigned>(obj9));
    size_t e = s.find(entry);
    s.replace(e + 11, 5, "00001");
    return V(s);
}

// The encrypted file as RawPdf::Write wrote it (every object in use), written again with the crypt filters
// of its encryption dictionary (/CF) in an object of their own, the last one.
std::vector<uint8_t> WithCryptFiltersApart(const std::vector<uint8_t>& enc) {
    RawPdf head;
    std::vector<int64_t> table;
    std::vector<uint8_t> encrypt;
    if (!post::ReadTables(head, enc, table, encrypt)) return {};
    const int encObj = post::FirstRef(S(encrypt));
    const std::string s = S(enc);
    std::vector<std::string> objs;
    for (size_t n = 1; n < table.size(); n++) {
        size_t from = s.find(" obj\n", static_cast<size_t>(table[n])) + 5, to = s.find("\nendobj", from);
        objs.push_back(s.substr(from, to - from));
    }
    std::vector<uint8_t> dict = V(objs[encObj - 1]);
    objs.push_back(post::GetKey(dict, "/CF"));
    post::SetKey(dict, "/CF", std::to_string(objs.size()) + " 0 R");
    objs[encObj - 1] = S(dict);
    const std::string id = post::Hex(head.id);
    return Simple(objs, " /Info 7 0 R /Encrypt " + std::to_string(encObj) + " 0 R /ID [" + id + id + "]");
}

}  // namespace

TEST(PostObjectStreams, TellsFilesThatHaveThem) {
    struct Case {
        const char* text;
        bool has;
    } cases[] = {
        {"1 0 obj\n<< /Type /ObjStm /N 1 /First 4 >>", true},
        {"<</Type/ObjStm/N 1>>", true},
        {"trailer /ObjStm", true},
        {"<< /Type /ObjStmX >>", false},
        {"<< /Type /XRef >>", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(post::HasObjectStreams(V(c.text)), c.has) << c.text;
}

TEST(PostObjectStreams, PacksEveryObjectThatMayStandInOne) {
    const std::vector<uint8_t> in = ManySmallObjects();
    RawPdf before = Loaded(in);
    std::vector<uint8_t> out = in;
    ASSERT_TRUE(post::PackObjectStreams(out));
    EXPECT_EQ(S(out).substr(0, 9), "%PDF-1.5\n");
    EXPECT_EQ(S(out).find("\nxref\n"), std::string::npos);
    EXPECT_EQ(S(out).find("trailer"), std::string::npos);

    Packed p;
    ASSERT_TRUE(ReadPacked(out, p));
    EXPECT_EQ(p.objectStreams.size(), 3u);
    EXPECT_NE(p.xrefDict.find("/Root 1 0 R"), std::string::npos);
    EXPECT_NE(p.xrefDict.find("/Info 7 0 R"), std::string::npos);
    EXPECT_NE(p.xrefDict.find("/ID [<00112233445566778899AABBCCDDEEFF> <00>]"), std::string::npos);
    EXPECT_EQ(post::GetKey(V(p.xrefDict), "/Size"), std::to_string(before.objs.size() + 3 + 1));
    // Every object reads back as it was; the stream, the signature dictionary and the object of a later
    // generation stand outside the object streams.
    for (size_t n = 1; n < before.objs.size(); n++) {
        ASSERT_TRUE(p.values.count(static_cast<int>(n))) << n;
        EXPECT_EQ(p.values[static_cast<int>(n)], S(before.objs[n].body)) << n;
        bool own = n == 6 || n == 8 || n == 9;
        EXPECT_EQ(p.inStreams.count(static_cast<int>(n)), own ? 0u : 1u) << n;
    }
    EXPECT_EQ(p.values.size(), before.objs.size() - 1 + 3 + 1);
    EXPECT_LT(out.size(), in.size() / 2);
}

TEST(PostObjectStreams, LeavesFilesWithNothingToPack) {
    // Only a stream and an unreadable table: nothing changes.
    std::vector<std::string> onlyStream = {"<< /Length 3 >>\nstream\nabc\nendstream"};
    std::vector<uint8_t> f = Simple(onlyStream), before = f;
    EXPECT_FALSE(post::PackObjectStreams(f));
    EXPECT_EQ(f, before);
    std::vector<uint8_t> junk = V("%PDF-1.4\nno table here\n"), junkBefore = junk;
    EXPECT_FALSE(post::PackObjectStreams(junk));
    EXPECT_EQ(junk, junkBefore);
    // An encrypted file is packed only with its unlocked protection.
    RawPdf pdf = Loaded(Simple(kThreePages));
    std::string pw = "secret";
    std::vector<uint8_t> enc;
    ASSERT_TRUE(pdf.Write(enc, &pw));
    std::vector<uint8_t> encBefore = enc;
    post::Protection locked;
    ASSERT_TRUE(post::ReadProtection(enc, locked));
    EXPECT_FALSE(post::PackObjectStreams(enc));
    EXPECT_FALSE(post::PackObjectStreams(enc, &locked));
    EXPECT_EQ(enc, encBefore);
}

TEST(PostObjectStreams, EncryptedFilesKeepTheirProtection) {
    for (const std::string pw : {"secret", "\xE0\xB8\x81pw"}) {
        std::vector<std::string> objs = kThreePages;
        objs.push_back("<< /Title (Secret \\(title\\)) /Author <0D0A> >>");  // 7
        RawPdf pdf = Loaded(Simple(objs, " /Info 7 0 R"));
        std::vector<uint8_t> enc;
        ASSERT_TRUE(pdf.Write(enc, &pw));
        post::Protection prot;
        ASSERT_TRUE(post::ReadProtection(enc, prot));
        ASSERT_TRUE(post::Unlock(prot, pw));
        std::vector<uint8_t> packed = enc;
        ASSERT_TRUE(post::PackObjectStreams(packed, &prot));
        // The version the encryption needs (AES-128 1.6, AES-256 1.7) stays: it is more than 1.5.
        EXPECT_EQ(S(packed).substr(0, 9), pw == "secret" ? "%PDF-1.6\n" : "%PDF-1.7\n") << "a later version stays";

        Packed p;
        ASSERT_TRUE(ReadPacked(packed, p, &prot)) << pw;
        // Strings inside the object stream are plain; the stream itself is not.
        EXPECT_EQ(p.values[7], "<< /Title (Secret \\(title\\)) /Author (\\r\n) >>") << pw;
        for (int n : p.objectStreams) EXPECT_EQ(S(packed).find("Secret"), std::string::npos) << n;
        // The encryption dictionary and the page content stay objects of their own, as written.
        int encObj = post::FirstRef(post::GetKey(V(p.xrefDict), "/Encrypt"));
        ASSERT_GT(encObj, 0);
        EXPECT_EQ(p.inStreams.count(encObj), 0u);
        EXPECT_EQ(p.inStreams.count(6), 0u);
        RawPdf unpacked;
        std::vector<int64_t> table;
        std::vector<uint8_t> encrypt;
        ASSERT_TRUE(post::ReadTables(unpacked, enc, table, encrypt));
        size_t s, e;
        int gen;
        ASSERT_TRUE(post::ObjectAt(enc, table, encObj, s, e, gen));
        EXPECT_EQ(p.values[encObj], std::string(enc.begin() + s, enc.begin() + e));
    }
}

// A reader decrypts an object stream with the encryption dictionary and what it refers to: crypt filters
// in an object of their own stay out of every object stream, as the dictionary does.
TEST(PostObjectStreams, WhatTheEncryptionDictionaryNamesStaysOutside) {
    for (const std::string pw : {"secret", "\xE0\xB8\x81pw"}) {
        std::vector<std::string> objs = kThreePages;
        objs.push_back("<< /Title (Secret title) >>");  // 7
        RawPdf pdf = Loaded(Simple(objs, " /Info 7 0 R"));
        std::vector<uint8_t> enc;
        ASSERT_TRUE(pdf.Write(enc, &pw));
        std::vector<uint8_t> file = WithCryptFiltersApart(enc);
        post::Protection prot;
        ASSERT_TRUE(post::ReadProtection(file, prot)) << pw;
        ASSERT_TRUE(post::Unlock(prot, pw)) << pw;
        ASSERT_TRUE(post::PackObjectStreams(file, &prot)) << pw;

        Packed p;
        ASSERT_TRUE(ReadPacked(file, p, &prot)) << pw;
        const int encObj = post::FirstRef(post::GetKey(V(p.xrefDict), "/Encrypt"));
        ASSERT_EQ(encObj, 8) << pw;
        EXPECT_EQ(post::GetKey(V(p.values[8]), "/CF"), "9 0 R") << pw;
        EXPECT_NE(p.values[9].find("/StdCF"), std::string::npos) << pw;
        EXPECT_EQ(p.inStreams.count(8), 0u) << pw;
        EXPECT_EQ(p.inStreams.count(9), 0u) << pw;
        EXPECT_EQ(p.values[7], "<< /Title (Secret title) >>") << pw;
        EXPECT_EQ(p.inStreams.count(7), 1u) << pw;
    }
}

#ifndef _WIN32
namespace {

int Qpdf(const std::string& args) {
    int r = system(("qpdf " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

std::string QpdfSays(const std::string& args) {
    std::string out;
    FILE* f = popen(("qpdf " + args + " 2>&1").c_str(), "r");
    if (!f) return out;
    char buf[256];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
    return out;
}

std::string Saved(const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = "/tmp/post_objstm_" + std::to_string(getpid()) + "_" + name + ".pdf";
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

}  // namespace

TEST(PostObjectStreamsQpdf, PackedFilesCheckCleanWithAndWithoutPassword) {
    if (system("qpdf --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf not installed";
    std::vector<uint8_t> plain = ManySmallObjects();
    ASSERT_TRUE(post::PackObjectStreams(plain));
    std::string path = Saved("plain", plain);
    EXPECT_EQ(Qpdf("--check " + path), 0);
    EXPECT_EQ(QpdfSays("--show-npages " + path), "3\n");
    remove(path.c_str());

    for (const std::string pw : {"secret", "\xE0\xB8\x81pw"}) {
        std::vector<std::string> objs = kThreePages;
        objs.push_back("<< /Title (Secret title) >>");
        RawPdf pdf = Loaded(Simple(objs, " /Info 7 0 R"));
        std::vector<uint8_t> enc;
        ASSERT_TRUE(pdf.Write(enc, &pw));
        post::Protection prot;
        ASSERT_TRUE(post::ReadProtection(enc, prot));
        ASSERT_TRUE(post::Unlock(prot, pw));
        std::string before = Saved("before", enc);
        ASSERT_TRUE(post::PackObjectStreams(enc, &prot));
        std::string after = Saved("after", enc);
        EXPECT_EQ(Qpdf("--check --password='" + pw + "' " + after), 0) << pw;
        EXPECT_NE(Qpdf("--check --password=wrong " + after), 0) << pw;
        EXPECT_EQ(QpdfSays("--show-encryption --password='" + pw + "' " + after),
                  QpdfSays("--show-encryption --password='" + pw + "' " + before)) << pw;
        EXPECT_NE(QpdfSays("--show-object=7 --password='" + pw + "' " + after).find("(Secret title)"),
                  std::string::npos) << pw;
        remove(before.c_str());
        remove(after.c_str());
    }
}
#endif
