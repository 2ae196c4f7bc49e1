// Tests of the raw PDF writer and its encryption.
#include "post_fixtures.h"

#include "../../core/post_crypto.h"
#include "../../core/post_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#include <openssl/evp.h>
#include <unistd.h>
#endif

using namespace posttest;

// ---------------------------------------------------------------- writer

// The header and the catalogue's /Version as readers take them, and the header set in place.
TEST(PostVersion, ReadsWhatTheFileDeclares) {
    // A version is ten times the major number plus the minor one, so 1.7 reads as 17. The header
    // may stand behind other bytes, and a "%PDF-" with no digits after it gives 0, the same result
    // as no header.
    const struct {
        const char* text;
        int version;
    } headers[] = {
        {"%PDF-1.7\n", 17}, {"%PDF-2.0\r\n", 20}, {"junk before\n%PDF-1.5\n", 15}, {"%PDF-", 0}, {"no header", 0},
    };
    for (const auto& h : headers) EXPECT_EQ(post::HeaderVersion(V(h.text)), h.version) << h.text;

    // The version is overwritten where it stands, so the file keeps its size and the offsets in
    // its cross-reference table stay right. The comparison with the copy starts at byte 8, just
    // past "%PDF-2.0", which are the bytes that may change.
    std::vector<uint8_t> f = Simple(kThreePages), was = f;
    ASSERT_TRUE(post::SetHeaderVersion(f, 20));
    EXPECT_EQ(S(f).substr(0, 9), "%PDF-2.0\n");
    EXPECT_EQ(f.size(), was.size());
    EXPECT_TRUE(std::equal(f.begin() + 8, f.end(), was.begin() + 8));
    // With no header to overwrite, the call reports failure and leaves the buffer alone; it does
    // not insert a header.
    std::vector<uint8_t> none = V("no header at all");
    EXPECT_FALSE(post::SetHeaderVersion(none, 20));
    EXPECT_EQ(S(none), "no header at all");

    // The higher of the two versions wins: 1.4 in the header with /2.0 in the catalogue gives 20,
    // while 1.7 with /1.4 stays 17. A reference is followed to the name it points at, and a string
    // such as (2.0) does not count as a version.
    const struct {
        const char* header;
        const char* catalogue;
        int declared;
    } cases[] = {
        {"%PDF-1.4", "<< /Type /Catalog /Pages 2 0 R /Version /2.0 >>", 20},
        {"%PDF-1.4", "<< /Type /Catalog /Pages 2 0 R /Version 7 0 R >>", 16},  // 7: /1.6
        {"%PDF-1.7", "<< /Type /Catalog /Pages 2 0 R /Version /1.4 >>", 17},
        {"%PDF-1.7", "<< /Type /Catalog /Pages 2 0 R /Version (2.0) >>", 17},
        {"%PDF-2.0", "<< /Type /Catalog /Pages 2 0 R >>", 20},
    };
    for (const auto& c : cases) {
        std::vector<std::string> objs = kThreePages;
        objs[0] = c.catalogue;
        // Pushed in every case so that it becomes object 7, behind the six of kThreePages. The one
        // case whose /Version is a reference reads it; the others leave it unreferenced.
        objs.push_back("/1.6");
        std::vector<uint8_t> in = Simple(objs);
        // Copies eight characters and not the terminating zero. The new header is as long as the
        // old one, so no offset in the file moves.
        memcpy(in.data(), c.header, 8);
        EXPECT_EQ(post::DeclaredVersion(Loaded(in)), c.declared) << c.header << " " << c.catalogue;
    }
}

// The writer declares the version the file declared, raised to what the encryption it writes needs.
TEST(PostWriter, DeclaresTheVersionOfTheFile) {
    // AES-128 needs at least 1.6 and AES-256 at least 1.7, so 1.4 is raised to one of these. A
    // file that already declares more keeps its version: 2.0 with either cipher stays 2.0.
    const struct {
        const char* header;
        const char* password;  // null: unencrypted; ASCII: AES-128; else AES-256
        const char* written;
    } cases[] = {
        {"%PDF-1.4", nullptr, "%PDF-1.4"},          {"%PDF-1.4", "secret", "%PDF-1.6"},
        {"%PDF-1.4", "\xE0\xB8\x81pw", "%PDF-1.7"}, {"%PDF-1.7", "secret", "%PDF-1.7"},
        {"%PDF-2.0", nullptr, "%PDF-2.0"},          {"%PDF-2.0", "secret", "%PDF-2.0"},
        {"%PDF-2.0", "\xE0\xB8\x81pw", "%PDF-2.0"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> in = Simple(kThreePages);
        memcpy(in.data(), c.header, 8);
        RawPdf pdf = Loaded(in);
        std::string pw = c.password ? c.password : "";
        std::vector<uint8_t> out;
        // A null pointer asks for a plain file, while a pointer to an empty string would still
        // encrypt. That is why the absent password is passed as null and not as the empty pw.
        ASSERT_TRUE(pdf.Write(out, c.password ? &pw : nullptr));
        EXPECT_EQ(S(out).substr(0, 8), c.written) << c.header << " " << pw;
        // Written again as that file was encrypted, it keeps the version too.
        post::Protection prot;
        // Unlock puts the file key into prot, which the other overload of Write encrypts with, so
        // reading and unlocking come before it. Unencrypted cases have no protection to carry over
        // and end here.
        if (!c.password || !post::ReadProtection(out, prot) || !post::Unlock(prot, pw)) continue;
        std::vector<uint8_t> again;
        ASSERT_TRUE(pdf.Write(again, prot));
        EXPECT_EQ(S(again).substr(0, 8), c.written) << c.header << " " << pw;
    }
}

TEST(PostWriter, UnencryptedRoundTrip) {
    std::vector<std::string> objs = kThreePages;
    // Index 5 is object 6, since the vector starts at object 1. Its /Length is a reference to
    // object 8, which holds 18, the byte count of the stream's text.
    objs[5] = "<< /Length 8 0 R >>\nstream\nq 1 0 0 1 0 0 cm Q\nendstream";
    objs.push_back("<< /Title (T) /Producer <4142> >>");  // 7: info
    objs.push_back("18");                                  // 8: length of 6
    objs.push_back("<< /Orphan true >>");                  // 9: unreachable
    RawPdf pdf = Loaded(Simple(objs, " /Info 7 0 R"));
    // The source trailer has no /ID. Write makes one and stores it in pdf itself, which is why the
    // identifier can be compared with the trailer afterwards.
    ASSERT_TRUE(pdf.id.empty());
    // The buffer starts with other bytes to show that Write replaces its content. Appending would
    // push the header off offset 0 and shift every offset in the table.
    std::vector<uint8_t> out = {1, 2, 3};
    ASSERT_TRUE(pdf.Write(out, nullptr));
    std::string s = S(out);

    // The version the file declared.
    EXPECT_EQ(s.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    ASSERT_EQ(pdf.id.size(), 16u);
    std::string tr = TrailerOf(out);
    // /Size is the highest object number plus one, here 9 + 1, even though object 9 is unreachable
    // and its body is not written.
    EXPECT_EQ(tr.substr(0, 44), "trailer\n<< /Size 10 /Root 1 0 R /Info 7 0 R ");
    EXPECT_NE(tr.find(" /ID [" + post::Hex(pdf.id) + post::Hex(pdf.id) + "] >>\nstartxref\n"),
              std::string::npos);
    // The position of the xref keyword is the number that startxref has to repeat. The section
    // heading "0 10" in the search text tells it from the "xref" inside "startxref".
    size_t xref = s.rfind("xref\n0 10\n");
    ASSERT_NE(xref, std::string::npos);
    std::string tail = "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);

    // Table: 20-byte entries, offsets pointing at the object headers.
    size_t e = xref + 10;
    EXPECT_EQ(s.substr(e, 20), "0000000000 65535 f \n");
    // Entry n starts 20 * n bytes into the table because each entry has the same width. A reader
    // seeks by this arithmetic, so one entry that is a byte too long would misplace those after
    // it.
    for (int n = 1; n < 10; n++) {
        std::string entry = s.substr(e + 20 * n, 20);
        // Nothing reachable from the root or the info dictionary refers to object 9, so its number
        // stays in the table as a free entry and the numbers of the other objects do not change.
        if (n == 9) {
            EXPECT_EQ(entry, "0000000000 65535 f \n");
            continue;
        }
        EXPECT_EQ(entry.substr(10), " 00000 n \n");
        // The first ten characters are the zero-padded offset. stoul reads base 10 by default, so
        // the leading zeros do not turn the number into octal.
        size_t off = std::stoul(entry.substr(0, 10));
        EXPECT_EQ(s.substr(off, 8), std::to_string(n) + " 0 obj\n");
    }

    RawPdf back = Loaded(out);
    EXPECT_EQ(back.id, pdf.id);
    EXPECT_EQ(back.info, 7);
    EXPECT_FALSE(back.objs[9].present);
    for (int n = 1; n <= 8; n++) {
        // Object 6 is compared on its own below, because the writer replaces its indirect /Length
        // by the number itself and its dictionary therefore differs from the loaded one.
        if (n == 6) continue;
        EXPECT_EQ(back.objs[n].body, pdf.objs[n].body) << n;
    }
    EXPECT_EQ(S(back.objs[6].body), "<< /Length 18  >>");
    EXPECT_EQ(back.objs[6].stream, pdf.objs[6].stream);
    EXPECT_TRUE(back.objs[8].present);  // still referenced from the dictionary as loaded
}

TEST(PostWriter, TrailerDetails) {
    // /Info pointing at an absent object is left out; a long /ID is kept.
    std::vector<uint8_t> f = Simple(kThreePages, " /Info 40 0 R /ID [<00112233445566778899AABBCCDDEEFF10> <00>]");
    RawPdf pdf = Loaded(f);
    std::vector<uint8_t> out;
    ASSERT_TRUE(pdf.Write(out, nullptr));
    std::string tr = TrailerOf(out);
    EXPECT_EQ(tr.find("/Info"), std::string::npos);
    EXPECT_NE(tr.find("/ID [<00112233445566778899AABBCCDDEEFF10><00112233445566778899AABBCCDDEEFF10>]"),
              std::string::npos);
    // A generation outside the table's five digits keeps the entry at 20 bytes.
    pdf.objs[3].gen = 123456;
    ASSERT_TRUE(pdf.Write(out, nullptr));
    std::string s = S(out);
    // "xref\n0 7\n" takes nine bytes, and 7 counts object 0 and the six of kThreePages. Entry 3 is
    // then 60 bytes in, and ten more skip its offset, so the check starts at the generation, where
    // 123456 has become 65535.
    size_t entries = s.rfind("xref\n0 7\n") + 9;
    EXPECT_EQ(s.substr(entries + 3 * 20 + 10, 10), " 65535 n \n");
}

// ---------------------------------------------------------------- encryption

namespace {

// AES-128-CBC decryption of IV + ciphertext with standard padding, through
// the platform's own library.
bool AesDecrypt(const std::vector<uint8_t>& key, const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    // The shortest valid input is 32 bytes, an IV and one block, which is what an empty text
    // encrypts to. Only the first 16 bytes of a longer key are used, so this helper cannot check
    // AES-256 output.
    if (key.size() < 16 || in.size() < 32 || in.size() % 16 != 0) return false;
#ifdef _WIN32
    HCRYPTPROV prov = 0;
    if (!CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return false;
    // CryptImportKey reads this structure as raw bytes: the blob header, the key length as a
    // DWORD, then the key directly behind it. Changing the order or the types of the fields would
    // break the import.
    struct {
        BLOBHEADER hdr;
        DWORD size;
        BYTE key[16];
    } blob = {{PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, CALG_AES_128}, 16, {}};
    memcpy(blob.key, key.data(), 16);
    HCRYPTKEY k = 0;
    bool ok = false;
    if (CryptImportKey(prov, reinterpret_cast<BYTE*>(&blob), sizeof blob, 0, 0, &k)) {
        DWORD mode = CRYPT_MODE_CBC;
        out.assign(in.begin() + 16, in.end());
        DWORD n = static_cast<DWORD>(out.size());
        // The mode and the IV have to be set before decrypting. KP_IV takes one block from the
        // front of the input. TRUE marks the final block, so CryptDecrypt checks and strips the
        // padding and puts the length of the plain text in n.
        ok = CryptSetKeyParam(k, KP_MODE, reinterpret_cast<BYTE*>(&mode), 0) &&
             CryptSetKeyParam(k, KP_IV, const_cast<BYTE*>(in.data()), 0) &&
             CryptDecrypt(k, 0, TRUE, 0, out.data(), &n);
        if (ok) out.resize(n);
        CryptDestroyKey(k);
    }
    CryptReleaseContext(prov, 0);
    return ok;
#else
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    out.assign(in.size(), 0);
    int n1 = 0, n2 = 0;
    // The chain stops at the first failure, beginning with a null context, which
    // EVP_CIPHER_CTX_free accepts. The final call writes behind the n1 bytes already produced and
    // fails on bad padding; the plain text is n1 + n2 bytes long.
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), in.data()) &&
              EVP_DecryptUpdate(ctx, out.data(), &n1, in.data() + 16, static_cast<int>(in.size() - 16)) &&
              EVP_DecryptFinal_ex(ctx, out.data() + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    if (ok) out.resize(n1 + n2);
    return ok;
#endif
}

// Reuses the PDF string decoder by building a token by hand: kind 4 is a hex string, and the token
// spans the whole text with its angle brackets. Its start is not set here, so this relies on Tok
// beginning at 0.
std::vector<uint8_t> Unhex(const std::string& hex) {
    std::vector<uint8_t> d = V(hex);
    Tok t;
    t.kind = 4;
    t.end = d.size();
    return post::DecodeString(d, t);
}

// Security values for the password "secret" and the identifier 00 01 .. 0F;
// qpdf accepts /O and /U for both passwords and derives this file key.
const char kO[] = "<0E522925A3E4E874C3CFACBEF511A73AC4EC2BD865DCD3D4627614917ABFD7E4>";
const char kU[] = "<448913797ADA27E172C25268A76A802E00000000000000000000000000000000>";
const char kFileKey[] = "<744F764422A777355BE013D3E58A7E15>";

// Builds the AES key of one object as the PDF standard does for AES-128: MD5 over the 16-byte file
// key, three bytes of object number with the lowest first, two of generation, and four fixed
// bytes. Object 7 adds 07 00 00 00 00 before the fixed four. The generation is written as 0, so
// the result holds only for objects of generation 0.
std::vector<uint8_t> ObjKey(const post::Crypto& c, int num) {
    std::vector<uint8_t> in = Unhex(kFileKey);
    const uint8_t tail[] = {uint8_t(num), uint8_t(num >> 8), uint8_t(num >> 16), 0, 0, 0x73, 0x41, 0x6C, 0x54};
    in.insert(in.end(), tail, tail + sizeof tail);
    return c.Md5(in);
}

// The identifier goes into the derivation of the file key, so a generated one would give other
// values than kO, kU and kFileKey. The same sixteen bytes, 00 to 0F, also serve as the IV of the
// block cipher vectors.
std::vector<uint8_t> FixedId() {
    std::vector<uint8_t> id;
    for (int i = 0; i < 16; i++) id.push_back(static_cast<uint8_t>(i));
    return id;
}

} // namespace

TEST(PostCrypto, Md5AndAes) {
    post::Crypto c;
    ASSERT_TRUE(c.Ok());
    EXPECT_EQ(post::Hex(c.Md5(V(""))), "<D41D8CD98F00B204E9800998ECF8427E>");
    EXPECT_EQ(post::Hex(c.Md5(V("abc"))), "<900150983CD24FB0D6963F7D28E17F72>");
    EXPECT_EQ(post::Hex(c.Md5(V("message digest"))), "<F96B697D7CB7938D525A2F31AAF161D0>");
    std::vector<uint8_t> key = c.Md5(V("key"));
    // The lengths lie on both sides of a block boundary. Padding adds at least one byte, so 15
    // bytes fill one block (32 with the IV), 16 need two (48), and 100 need seven (128).
    for (size_t n : {0, 1, 15, 16, 17, 100}) {
        std::vector<uint8_t> plain(n, 'x'), a, b, dec;
        ASSERT_TRUE(c.Aes(key, plain.data(), n, a));
        ASSERT_TRUE(c.Aes(key, plain.data(), n, b));
        EXPECT_EQ(a.size(), 16 + 16 * (n / 16 + 1));
        // Encrypting the same text twice under one key has to give different IVs, the first 16
        // bytes. The ciphertext therefore differs from run to run, and the check goes through
        // decryption instead of fixed output.
        EXPECT_NE(std::vector<uint8_t>(a.begin(), a.begin() + 16), std::vector<uint8_t>(b.begin(), b.begin() + 16));
        ASSERT_TRUE(AesDecrypt(key, a, dec));
        EXPECT_EQ(dec, plain);
    }
    std::vector<uint8_t> out = {7};
    // A 15-byte key fits no AES variant. The call fails, and the output keeps what it held before.
    EXPECT_FALSE(c.Aes(std::vector<uint8_t>(15, 1), key.data(), 4, out));
    EXPECT_EQ(out, std::vector<uint8_t>{7});
}

TEST(PostCrypto, Sha2AndAesBlocks) {
    post::Crypto c;
    ASSERT_TRUE(c.Ok());
    EXPECT_EQ(post::Hex(c.Sha2(256, V("abc"))), "<BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD>");
    EXPECT_EQ(post::Hex(c.Sha2(384, V("abc"))),
              "<CB00753F45A35E8BB5A03D699AC65007272C32AB0EDED1631A8B605A43FF5BED8086072BA1E7CC2358BAECA134C825A7>");
    EXPECT_EQ(post::Hex(c.Sha2(512, V("abc"))),
              "<DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
              "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F>");
    // NIST SP 800-38A, F.2.1 and F.2.5: two blocks of AES-128 and AES-256 in CBC mode, IV 00 .. 0F.
    const std::vector<uint8_t> iv = FixedId(), plain = Unhex("<6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E51>");
    const struct {
        const char* key;
        const char* cipher;
    } vectors[] = {
        {"<2B7E151628AED2A6ABF7158809CF4F3C>", "<7649ABAC8119B246CEE98E9B12E9197D5086CB9B507219EE95DB113A917678B2>"},
        {"<603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4>",
         "<F58C4C04D6E5F1BA779EABFB5F7BFBD69CFC4E967EDB808D679F777BC6702C7D>"},
    };
    for (const auto& v : vectors) {
        std::vector<uint8_t> key = Unhex(v.key), enc, dec;
        // The key length selects the cipher, 16 bytes for AES-128 and 32 for AES-256. The flag is
        // false to encrypt and true to decrypt. AesBlocks adds neither IV nor padding, so the
        // result is as long as the input.
        ASSERT_TRUE(c.AesBlocks(key, iv.data(), plain, false, enc)) << v.key;
        EXPECT_EQ(post::Hex(enc), v.cipher);
        ASSERT_TRUE(c.AesBlocks(key, iv.data(), enc, true, dec));
        EXPECT_EQ(dec, plain);
        // The padded form: the IV in front, the same blocks, then one block of padding.
        std::vector<uint8_t> padded;
        ASSERT_TRUE(c.Aes(key, plain.data(), plain.size(), padded));
        ASSERT_EQ(padded.size(), 16 + plain.size() + 16);
        std::vector<uint8_t> again, body(padded.begin() + 16, padded.end());
        // padded.data() points at the IV that Aes put in front, so it serves as the IV here. Since
        // 32 bytes already fill two blocks, the padding is a whole third block of sixteen bytes of
        // value 16, and AesBlocks leaves it in the output.
        ASSERT_TRUE(c.AesBlocks(key, padded.data(), body, true, again));
        EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.begin() + 32), plain);
        EXPECT_EQ(std::vector<uint8_t>(again.begin() + 32, again.end()), std::vector<uint8_t>(16, 16));
    }
    std::vector<uint8_t> out = {7};
    // Without padding the input has to be whole blocks, so 15 bytes are refused and the output is
    // left as it was.
    EXPECT_FALSE(c.AesBlocks(Unhex(vectors[0].key), iv.data(), std::vector<uint8_t>(15, 1), false, out));
    EXPECT_EQ(out, std::vector<uint8_t>{7});
}

TEST(PostWriter, EncryptsStringsAndStreams) {
    std::vector<std::string> objs = kThreePages;
    // The strings cover a short text, one that fills a block exactly, an empty one, an escaped
    // bracket inside an array, and a hex string in a nested dictionary. The list named plain below
    // repeats their decoded values in this order.
    objs.push_back("<< /Title (Hi) /Subject (0123456789abcdef) /Keywords <> /Author [(a\\)b) << /X <63> >>] >>");
    RawPdf pdf = Loaded(Simple(objs, " /Info 7 0 R"));
    pdf.id = FixedId();
    std::string pw = "secret";
    std::vector<uint8_t> out;
    ASSERT_TRUE(pdf.Write(out, &pw));

    // Index 0 is unused and objects 1 to 7 were loaded, so the ninth element is the encryption
    // dictionary, which Write appended to pdf itself as object 8.
    ASSERT_EQ(pdf.objs.size(), 9u);
    EXPECT_EQ(S(pdf.objs[8].body),
              std::string("<< /Filter /Standard /V 4 /R 4 /Length 128 /CF << /StdCF << /CFM /AESV2 "
                          "/AuthEvent /DocOpen /Length 16 >> >> /StmF /StdCF /StrF /StdCF /O ") +
                  kO + " /U " + kU + " /P -4 >>");
    std::string tr = TrailerOf(out);
    EXPECT_EQ(tr.substr(0, 19), "trailer\n<< /Size 9 ");
    EXPECT_NE(tr.find(" /ID [<000102030405060708090A0B0C0D0E0F><000102030405060708090A0B0C0D0E0F>] /Encrypt 8 0 R >>"),
              std::string::npos);

    // Read the objects back by hiding the /Encrypt entry from the reader.
    std::string s = S(out);
    // The reference is overwritten with the same number of spaces, 15, so the offsets stay valid.
    // Loaded then takes the file for an unencrypted one and returns strings and streams still in
    // their encrypted form.
    s.replace(s.rfind(" /Encrypt 8 0 R"), 15, std::string(15, ' '));
    RawPdf enc = Loaded(V(s));
    // The encryption dictionary has to stay readable, since it is needed before there is a key;
    // its /O and /U strings are therefore written as they are. The catalogue has no strings and is
    // also unchanged.
    EXPECT_EQ(enc.objs[8].body, pdf.objs[8].body);
    EXPECT_EQ(enc.objs[1].body, pdf.objs[1].body);

    post::Crypto c;
    std::vector<uint8_t> key7 = ObjKey(c, 7);
    const std::vector<std::string> plain = {"Hi", "0123456789abcdef", "", "a)b", "c"};
    std::vector<uint8_t>& body = enc.objs[7].body;
    size_t pos = 0, i = 0;
    // Next moves pos forward, and kind 0 ends the walk. Going through tokens instead of keys also
    // finds the strings inside the array and the nested dictionary.
    for (Tok t = post::Next(body, pos, body.size()); t.kind != 0; t = post::Next(body, pos, body.size())) {
        ASSERT_NE(t.kind, 3);
        if (t.kind != 4) continue;
        ASSERT_LT(i, plain.size());
        // A hex string takes two brackets and two digits per byte. "Hi" becomes 32 bytes with its
        // IV and so 66 characters; the 16-byte subject becomes 48 bytes and 98 characters.
        EXPECT_EQ(t.end - t.start, 2 + 2 * (16 + 16 * (plain[i].size() / 16 + 1)));
        std::vector<uint8_t> dec;
        ASSERT_TRUE(AesDecrypt(key7, post::DecodeString(body, t), dec));
        EXPECT_EQ(S(dec), plain[i]);
        i++;
    }
    // The loop checks just the strings it meets, so this count is what shows that none of the five
    // was lost.
    EXPECT_EQ(i, plain.size());

    std::vector<uint8_t> dec;
    ASSERT_TRUE(AesDecrypt(ObjKey(c, 6), enc.objs[6].stream, dec));
    EXPECT_EQ(dec, pdf.objs[6].stream);
    // /Length has to give the encrypted size, which is larger than the plain one by the IV and the
    // padding. With the old number a reader would cut the stream short.
    EXPECT_EQ(post::GetKey(enc.objs[6].body, "/Length"), std::to_string(enc.objs[6].stream.size()));
}

TEST(PostWriter, EmptyPasswordStillEncrypts) {
    RawPdf pdf = Loaded(Simple(kThreePages));
    std::string pw;
    std::vector<uint8_t> out;
    // The pointer is not null, so the file is encrypted although the password is empty. The
    // dictionary becomes object 7, the next number after the six of kThreePages.
    ASSERT_TRUE(pdf.Write(out, &pw));
    EXPECT_NE(TrailerOf(out).find(" /Encrypt 7 0 R >>"), std::string::npos);
    EXPECT_EQ(S(out).find("Hello world"), std::string::npos);
}

// An ASCII password keeps AES-128 (revision 4); any other gets AES-256 (revision 6), which opens with the
// typed UTF-8 as user password and with the SASLprep form as owner password, and with nothing else.
TEST(PostWriter, PasswordsOutsideAsciiGetAes256UnderBothForms) {
    // In the Thai case, preparation splits one vowel sign into two code points, so the two forms
    // differ in bytes. In the last case both strings have the same first 127 bytes, all x, and
    // what follows the cut does not count: the accented letter in one, the y in the other.
    const struct {
        std::string typed, prepared;
        int r;
        const char* method;
    } cases[] = {
        {"secret", "secret", 4, "AES-128"},
        {"caf\xC3\xA9", "caf\xC3\xA9", 6, "AES-256"},
        {"\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3", "\xE0\xB8\x99\xE0\xB9\x89\xE0\xB9\x8D\xE0\xB8\xB2", 6, "AES-256"},
        {std::string(130, 'x') + "\xC3\xA9", std::string(127, 'x') + "y", 6, "AES-256"},  // cut to 127 bytes
    };
    for (const auto& c : cases) {
        RawPdf pdf = Loaded(Simple(kThreePages));
        std::vector<uint8_t> out;
        ASSERT_TRUE(pdf.Write(out, &c.typed, &c.prepared));
        EXPECT_EQ(S(out).find("Hello world"), std::string::npos);
        post::Protection p;
        ASSERT_TRUE(post::ReadProtection(out, p));
        EXPECT_EQ(p.r, c.r);
        EXPECT_EQ(p.method, c.method);
        EXPECT_TRUE(p.writable);
        for (const std::string& pw : {c.typed, c.prepared}) {
            // Each attempt works on a fresh copy of p, because a successful Unlock stores the key
            // in the object and would hide whether the next password works by itself.
            post::Protection q = p;
            EXPECT_TRUE(post::Unlock(q, pw)) << pw;
            EXPECT_EQ(q.key.size(), c.r == 6 ? 32u : 16u);
        }
        post::Protection q = p;
        // The first four bytes of each password must fail, which shows that a prefix is not
        // enough. For the accented case that cut falls inside a character. "cafe" shows that the
        // accent is not dropped when passwords are compared.
        EXPECT_FALSE(post::Unlock(q, c.typed.substr(0, 4)));
        EXPECT_FALSE(post::Unlock(q, "cafe"));
    }
}

TEST(PostProtection, ReadsAndKeepsItsOwnEncryption) {
    std::vector<std::string> objs = kThreePages;
    objs.push_back("<< /Title (Kept) >>");
    RawPdf pdf = Loaded(Simple(objs, " /Info 7 0 R"));
    pdf.id = FixedId();
    std::string pw = "secret";
    std::vector<uint8_t> first;
    ASSERT_TRUE(pdf.Write(first, &pw));

    post::Protection p;
    ASSERT_TRUE(post::ReadProtection(first, p));
    EXPECT_EQ(p.dict, pdf.objs[8].body);
    EXPECT_EQ(p.id, FixedId());
    EXPECT_EQ(p.method, "AES-128");
    EXPECT_TRUE(p.writable);
    EXPECT_EQ(p.cipher, post::Cipher::Aes128);
    // Passwords are case-sensitive, and a failed attempt leaves the key empty, so the same object
    // can be tried again with the right one.
    EXPECT_FALSE(post::Unlock(p, "Secret"));
    EXPECT_TRUE(p.key.empty());
    ASSERT_TRUE(post::Unlock(p, "secret"));
    EXPECT_EQ(post::Hex(p.key), kFileKey);

    // Written again with it: the same dictionary and identifier, the strings under the same keys.
    RawPdf other = Loaded(Simple(objs, " /Info 7 0 R"));
    std::vector<uint8_t> second;
    // other has no identifier of its own. Write takes the one in p together with the dictionary,
    // because the password check and the file key depend on both; a new identifier would lock out
    // the old password.
    ASSERT_TRUE(other.Write(second, p));
    post::Protection back;
    ASSERT_TRUE(post::ReadProtection(second, back));
    EXPECT_EQ(back.dict, p.dict);
    EXPECT_EQ(back.id, p.id);
    std::string s = S(second);
    s.replace(s.rfind(" /Encrypt 8 0 R"), 15, std::string(15, ' '));
    RawPdf enc = Loaded(V(s));
    post::Crypto c;
    size_t pos = 0;
    // The body starts with "<<", then /Title, then the string, so the third token is the one to
    // decrypt. pos carries the place from one call to the next.
    Tok t = post::Next(enc.objs[7].body, pos, enc.objs[7].body.size());
    t = post::Next(enc.objs[7].body, pos, enc.objs[7].body.size());
    t = post::Next(enc.objs[7].body, pos, enc.objs[7].body.size());
    ASSERT_EQ(t.kind, 4);
    std::vector<uint8_t> dec;
    ASSERT_TRUE(AesDecrypt(ObjKey(c, 7), post::DecodeString(enc.objs[7].body, t), dec));
    EXPECT_EQ(S(dec), "Kept");

    // An unencrypted file has no protection to read.
    EXPECT_FALSE(post::ReadProtection(Simple(kThreePages), back));
}

TEST(PostProtection, NamesWhatItCannotKeep) {
    const std::string std4 = "/Filter /Standard /V 4 /R 4 /O <00> /U <00> /P -4 ";
    // The method is named as far as the dictionary allows, even though none of these can be
    // written. Where streams and strings use different filters, or the filter is missing, /None or
    // /Identity, the name falls back to the V and R numbers. A /Length of 24 in a crypt filter
    // counts bytes, hence AES-192. Object 9 does not exist in these files, so references to it
    // lead nowhere.
    const struct {
        std::string dict;
        const char* method;
    } cases[] = {
        {"<< /Filter /Adobe.PubSec /V 4 /R 4 >>", "Adobe.PubSec"},
        {"<< /Filter /Standard /V 3 /R 3 /Length 128 >>", "V 3 R 3"},
        {"<< " + std4 + "/CF << /A << /CFM /AESV2 >> /B << /CFM /V2 >> >> /StmF /A /StrF /B >>", "V 4 R 4"},
        {"<< " + std4 + "/CF << /A << /CFM /None >> >> /StmF /A /StrF /A >>", "V 4 R 4"},
        {"<< " + std4 + "/StmF /Identity /StrF /Identity >>", "V 4 R 4"},
        {"<< " + std4 + "/CF << /A << /CFM /AESV2 >> >> /StmF /A /StrF /A /EFF /B >>", "V 4 R 4"},
        {"<< " + std4 + "/CF << /A << /CFM /AESV2 >> /B << /CFM /AESV2 /Length 256 >> >> /StmF /A /StrF /A "
         "/EFF /B >>", "AES-128"},
        {"<< " + std4 + "/CF << /A << /CFM /AESV2 /Length 24 >> >> /StmF /A /StrF /A >>", "AES-192"},
        {"<< " + std4 + "/CF 9 0 R /StmF /A /StrF /A >>", "V 4 R 4"},
        {"<< /Filter /Standard /V 2 /R 3 /Length 128 /O 9 0 R /U <00> /P -4 >>", "RC4 128-bit"},
        {"<< /Filter /Standard /V 5 /R 6 /CF << /A << /CFM /AESV2 >> >> /StmF /A /StrF /A >>", "AES-256"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> objs = kThreePages;
        objs.push_back(c.dict);
        std::vector<uint8_t> file = Simple(objs, " /Encrypt 7 0 R /ID [<00112233> <00>]");
        post::Protection p;
        ASSERT_TRUE(post::ReadProtection(file, p)) << c.dict;
        EXPECT_FALSE(p.writable) << c.dict;
        EXPECT_EQ(p.method, c.method) << c.dict;
        EXPECT_FALSE(post::Unlock(p, ""));
        RawPdf pdf = Loaded(Simple(kThreePages));
        std::vector<uint8_t> out = {1};
        // A protection that is not writable makes Write fail before it touches the output, so the
        // caller's buffer still holds its one byte.
        EXPECT_FALSE(pdf.Write(out, p));
        EXPECT_EQ(out, std::vector<uint8_t>{1});
    }
}

// ---------------------------------------------------------------- crypt filters of single streams

// The /Crypt filter leaves a stream's /Filter and /DecodeParms for a file without protection, and only
// where it stands first. An array (or the /Crypt name) held in an object of its own is followed, and what
// is left of it is written in the dictionary, so each filter keeps its parameters; the object itself,
// which another stream may name, is left as it is.
TEST(PostCryptFilters, DropCryptFiltersTakesOutTheFirstCryptFilterOnly) {
    // Filters and parameters pair up by position, so taking out the first filter also takes out
    // the first entry of a parameter array: [9 0 R 10 0 R] becomes [ 10 0 R]. A lone parameter
    // dictionary beside a filter array has no first entry to take and stays. When nothing is left
    // of an entry, its key goes too.
    const struct {
        const char* entries;
        std::vector<std::string> held;  // objects 8, 9, ...
        const char* after;
    } cases[] = {
        {"/Filter /Crypt /DecodeParms << /Name /Identity >>", {}, "<< /Length 3 >>"},
        {"/Filter [/Crypt] /DecodeParms [<< /Name /StdCF >>]", {}, "<< /Length 3 >>"},
        {"/Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /StdCF >> null]", {},
         "<< /Length 3 /Filter [ /FlateDecode] /DecodeParms [ null] >>"},
        {"/Filter [/Crypt /FlateDecode]", {}, "<< /Length 3 /Filter [ /FlateDecode] >>"},
        {"/Filter /FlateDecode", {}, "<< /Length 3 /Filter /FlateDecode >>"},
        {"/Filter [/FlateDecode /Crypt]", {}, "<< /Length 3 /Filter [/FlateDecode /Crypt] >>"},
        {"/Filter [/Crypt /FlateDecode] /DecodeParms 8 0 R",
         {"[<< /Name /Identity >> << /Predictor 12 /Columns 8 >>]"},
         "<< /Length 3 /Filter [ /FlateDecode] /DecodeParms [ << /Predictor 12 /Columns 8 >>] >>"},
        {"/Filter 8 0 R /DecodeParms 9 0 R", {"[/Crypt /FlateDecode]", "[<< /Name /StdCF >> << /Predictor 2 >>]"},
         "<< /Length 3 /Filter [ /FlateDecode] /DecodeParms [ << /Predictor 2 >>] >>"},
        {"/Filter [8 0 R /FlateDecode] /DecodeParms [9 0 R 10 0 R]",
         {"/Crypt", "<< /Name /Identity >>", "<< /Predictor 12 >>"},
         "<< /Length 3 /Filter [ /FlateDecode] /DecodeParms [ 10 0 R] >>"},
        {"/Filter 8 0 R /DecodeParms 9 0 R", {"/Crypt", "<< /Name /Identity >>"}, "<< /Length 3 >>"},
        {"/Filter [/Crypt /FlateDecode] /DecodeParms 8 0 R", {"<< /Name /Identity >>"},
         "<< /Length 3 /Filter [ /FlateDecode] /DecodeParms 8 0 R >>"},
        {"/Filter 8 0 R", {"[/FlateDecode /Crypt]"}, "<< /Length 3 /Filter 8 0 R >>"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> objs = kThreePages;
        // The stream under test is object 7, and the held objects follow from 8 on, which are the
        // numbers that the references in the table use.
        objs.push_back("<< /Length 3 " + std::string(c.entries) + " >>\nstream\nabc\nendstream");
        objs.insert(objs.end(), c.held.begin(), c.held.end());
        RawPdf pdf = Loaded(Simple(objs));
        post::DropCryptFilters(pdf);
        // Taking out entries leaves runs of spaces in the dictionary. They are reduced to single
        // spaces so that the comparison does not depend on how many remain.
        std::string body = S(pdf.objs[7].body);
        while (body.find("  ") != std::string::npos) body.erase(body.find("  "), 1);
        EXPECT_EQ(body, c.after) << c.entries;
        EXPECT_EQ(S(pdf.objs[7].stream), "abc");
        for (size_t i = 0; i < c.held.size(); i++) EXPECT_EQ(S(pdf.objs[8 + i].body), c.held[i]) << c.entries;
    }
}

#ifndef _WIN32
// Cross-checks written files with qpdf when it is installed.
namespace {

bool HaveQpdf() { return system("qpdf --version >/dev/null 2>&1") == 0; }

// The process id keeps test processes that run at the same time from overwriting each other's
// files; the name separates the files of one test.
std::string TempPdf(const char* name) {
    return "/tmp/post_tests_" + std::to_string(getpid()) + "_" + name + ".pdf";
}

// Returns void because ASSERT_NE needs that. A failed assertion leaves this function but not its
// caller, which carries on with the file missing.
void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// A file that cannot be opened gives an empty vector. The character is held in an int so that the
// byte FF is not mistaken for EOF.
std::vector<uint8_t> Read(const std::string& path) {
    std::vector<uint8_t> d;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return d;
    int c;
    while ((c = fgetc(f)) != EOF) d.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return d;
}

// Returns qpdf's exit status, or -1 when it did not end normally. qpdf exits with a nonzero status
// for warnings as well as errors, so a check for 0 demands a file without either. The arguments
// pass through the shell, hence the quotes that callers put around passwords.
int Qpdf(const std::string& args) {
    int r = system(("qpdf " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

} // namespace

TEST(PostWriterQpdf, EncryptedFilesOpenWithThePassword) {
    if (!HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
    std::vector<std::string> objs = kThreePages;
    objs.push_back("<< /Title (Secret title) >>");
    // "secret" leads to AES-128 and the Thai password to AES-256. The empty one also encrypts, but
    // the file opens without a password being given.
    for (const std::string pw : {"secret", "", "\xE0\xB8\x81pw"}) {
        RawPdf pdf = Loaded(Simple(objs, " /Info 7 0 R"));
        std::vector<uint8_t> out;
        ASSERT_TRUE(pdf.Write(out, &pw));
        std::string in = TempPdf("enc"), plain = TempPdf("dec");
        Save(in, out);
        EXPECT_EQ(Qpdf("--check --password='" + pw + "' " + in), 0) << pw;
        // Object streams and compression are turned off so that the title and the page text stand
        // as plain bytes in the output and a simple search can find them.
        EXPECT_EQ(Qpdf("--password='" + pw + "' --decrypt --object-streams=disable "
                       "--compress-streams=n --stream-data=preserve " + in + " " + plain), 0);
        std::string d = S(Read(plain));
        EXPECT_NE(d.find("Secret title"), std::string::npos) << pw;
        EXPECT_NE(d.find("(Hello world) Tj"), std::string::npos) << pw;
        if (pw.empty()) EXPECT_EQ(Qpdf("--check " + in), 0);
        else EXPECT_NE(Qpdf("--check --password=wrong " + in), 0);
        remove(in.c_str());
        remove(plain.c_str());
    }
}

TEST(PostWriterQpdf, RewrittenFilesAreValid) {
    if (!HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
    RawPdf pdf = Loaded(Simple(kThreePages));
    // The outline is set before writing, so qpdf's check also covers the objects that it adds to
    // the loaded file.
    pdf.SetOutlines({{0, 0, false, 0, L"One"}, {1, 1, true, 700, L"Two"}, {0, 2, false, 0, L"Three"}});
    std::vector<uint8_t> out;
    ASSERT_TRUE(pdf.Write(out, nullptr));
    std::string path = TempPdf("plain");
    Save(path, out);
    EXPECT_EQ(Qpdf("--check " + path), 0);
    remove(path.c_str());
}

// qpdf's account of a file's encryption under one password.
std::string ShowEncryption(const std::string& path, const std::string& password) {
    std::string out;
    FILE* f = popen(("qpdf --show-encryption --password='" + password + "' " + path + " 2>&1").c_str(), "r");
    if (!f) return out;
    char buf[256];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
    return out;
}

TEST(PostWriterQpdf, KeepsTheProtectionOfEveryStandardMethod) {
    if (!HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
    // args is shell text and carries its own quotes, so '' there is the empty user password; user
    // and owner hold the same passwords as plain strings for Unlock. The last field is the
    // revision that ReadProtection has to report.
    const struct {
        const char* args;  // qpdf --encrypt arguments before "--"
        const char* user;
        const char* owner;
        const char* method;
        int r;
    } cases[] = {
        {"u o 40 --print=n --extract=n", "u", "o", "RC4 40-bit", 2},
        {"u o 128 --use-aes=n --print=none --modify=none", "u", "o", "RC4 128-bit", 3},
        {"u o 128 --use-aes=n --force-V4 --extract=n", "u", "o", "RC4 128-bit", 4},
        {"u o 128 --use-aes=y --cleartext-metadata --print=low", "u", "o", "AES-128", 4},
        {"'' o 128 --use-aes=y --print=none --extract=n", "", "o", "AES-128", 4},
        {"u o 256 --force-R5", "u", "o", "AES-256", 5},
        {"u o 256 --print=none --modify=annotate", "u", "o", "AES-256", 6},
        {"'' o 256 --extract=n", "", "o", "AES-256", 6},
        // qpdf writes a non-ASCII password of the MD5 revisions in Latin-1; the user types UTF-8.
        {"'\xC3\xA9t\xC3\xA9' o 128 --use-aes=n", "\xC3\xA9t\xC3\xA9", "o", "RC4 128-bit", 3},
        {"'\xE0\xB8\x81pw' '\xE0\xB8\x82' 256", "\xE0\xB8\x81pw", "\xE0\xB8\x82", "AES-256", 6},
    };
    std::vector<std::string> objs = kThreePages;
    // The references fix the order of the pushes below: the info dictionary becomes object 7, the
    // catalogue's metadata 8 and the page's metadata 9. Inserting another object between them
    // would point /Metadata at the wrong one.
    objs[0] = "<< /Type /Catalog /Pages 2 0 R /Metadata 8 0 R >>";
    objs.push_back("<< /Title (Secret title) >>");
    objs.push_back("<< /Type /Metadata /Subtype /XML /Length 27 >>\nstream\n<x:xmpmeta>Meta</x:xmpmeta>\nendstream");
    objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Metadata 9 0 R >>";
    objs.push_back("<< /Type /Metadata /Subtype /XML /Length 27 >>\nstream\n<x:xmpmeta>Page</x:xmpmeta>\nendstream");
    const std::vector<uint8_t> plainFile = Simple(objs, " /Info 7 0 R");
    std::string plain = TempPdf("src"), enc = TempPdf("enc"), kept = TempPdf("kept"), dec = TempPdf("dec");
    Save(plain, plainFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // qpdf declines to write RC4 files unless weak encryption is allowed explicitly. The
        // option stands before --encrypt because everything from there to "--" belongs to the
        // encryption.
        ASSERT_EQ(Qpdf("--allow-weak-crypto --encrypt " + std::string(c.args) + " -- " + plain + " " + enc), 0);
        post::Protection p;
        ASSERT_TRUE(post::ReadProtection(Read(enc), p));
        EXPECT_EQ(p.method, c.method);
        EXPECT_EQ(p.r, c.r);
        EXPECT_TRUE(p.writable);
        EXPECT_FALSE(post::Unlock(p, "wrong"));
        // Copied before either password is tried, so that owner and user each unlock from the same
        // state. Both ways have to lead to the same file key, since the content is encrypted once.
        post::Protection asOwner = p;
        ASSERT_TRUE(post::Unlock(asOwner, c.owner));
        ASSERT_TRUE(post::Unlock(p, c.user));
        EXPECT_EQ(p.key, asOwner.key);
        EXPECT_EQ(p.key.size(), static_cast<size_t>(p.keyBytes));

        // The unencrypted source is loaded, not the file qpdf made. Write encrypts this clear
        // content with the key in p, so whatever qpdf reports about the result comes from the
        // protection that was carried over.
        RawPdf pdf = Loaded(plainFile);
        std::vector<uint8_t> out;
        ASSERT_TRUE(pdf.Write(out, p));
        Save(kept, out);
        // qpdf's report includes the permissions, so equal text under both passwords shows that
        // restrictions such as --print=none and the owner password survived.
        for (const char* pw : {c.user, c.owner}) EXPECT_EQ(ShowEncryption(kept, pw), ShowEncryption(enc, pw)) << pw;
        EXPECT_EQ(Qpdf("--check --password='" + std::string(c.user) + "' " + kept), 0);
        EXPECT_EQ(Qpdf("--password='" + std::string(c.owner) + "' --decrypt --object-streams=disable "
                       "--compress-streams=n --stream-data=preserve " + kept + " " + dec), 0);
        std::string d = S(Read(dec));
        EXPECT_NE(d.find("Secret title"), std::string::npos);
        EXPECT_NE(d.find("(Hello world) Tj"), std::string::npos);
        EXPECT_NE(d.find("<x:xmpmeta>Meta</x:xmpmeta>"), std::string::npos);
        EXPECT_NE(d.find("<x:xmpmeta>Page</x:xmpmeta>"), std::string::npos);
        // Only metadata the protection leaves readable is in clear in the file: the catalog's and the page's.
        std::string k = S(out);
        // p.metadata is true when the protection covers metadata. In the case with
        // --cleartext-metadata it is false and the text has to be found; in the others it must not
        // be. The page text is encrypted in both.
        EXPECT_EQ(k.find("<x:xmpmeta>Meta") != std::string::npos, !p.metadata);
        EXPECT_EQ(k.find("<x:xmpmeta>Page") != std::string::npos, !p.metadata);
        EXPECT_EQ(k.find("Hello world"), std::string::npos);
    }
    for (const std::string& path : {plain, enc, kept, dec}) remove(path.c_str());
}

// A crypt filter dictionary of its own (/CF 11 0 R) is followed as PDFium follows it, and the written
// dictionary holds it in place.
TEST(PostWriterQpdf, FollowsAnIndirectCryptFilterDictionary) {
    const char* fixtures = getenv("VARNEL_FIXTURES");
    if (!HaveQpdf() || !fixtures) GTEST_SKIP() << "qpdf or VARNEL_FIXTURES missing";
    std::string src = std::string(fixtures) + "/metadata-aes-cfref.pdf", kept = TempPdf("cfref");
    std::vector<uint8_t> file = Read(src);
    ASSERT_FALSE(file.empty());
    post::Protection p;
    ASSERT_TRUE(post::ReadProtection(file, p));
    EXPECT_EQ(p.method, "AES-128");
    EXPECT_TRUE(p.writable);
    // Both passwords are tried on the same object, so the second call replaces a key that is
    // already there. Write then uses the key found through the user password.
    ASSERT_TRUE(post::Unlock(p, "owner"));
    ASSERT_TRUE(post::Unlock(p, "user"));
    // The file written below comes from kThreePages and has no object 11, so a reference left in
    // the dictionary would point at nothing there.
    EXPECT_EQ(S(p.dict).find(" R"), std::string::npos) << S(p.dict);
    RawPdf pdf = Loaded(Simple(kThreePages));
    std::vector<uint8_t> out;
    ASSERT_TRUE(pdf.Write(out, p));
    Save(kept, out);
    for (const char* pw : {"user", "owner"}) EXPECT_EQ(ShowEncryption(kept, pw), ShowEncryption(src, pw)) << pw;
    EXPECT_EQ(Qpdf("--check --password=user " + kept), 0);
    remove(kept.c_str());
}

namespace {

// What qpdf extracts of an attachment; empty when it fails.
std::string QpdfAttachment(const std::string& path, const char* name, const std::string& pw = "") {
    std::string out;
    std::string cmd = "qpdf --password='" + pw + "' --show-attachment=" + name + " " + path + " 2>/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

// A protected fixture as PDFium saves it without its security when its own filter is /Identity: the
// same objects, nothing decrypted, no /Encrypt.
RawPdf AsSavedPlain(const std::vector<uint8_t>& file) {
    std::string s = S(file);
    size_t at = s.rfind(" /Encrypt ");
    size_t end = s.find(" R", at) + 2;
    s.replace(at, end - at, std::string(end - at, ' '));
    return Loaded(V(s));
}

} // namespace

// Attachments encrypted on their own (crypt_fixtures.py): the embedded files, one under /Crypt /StdCF and
// one under /EFF, decrypt with the key of the empty user password; written again with the protection,
// qpdf reads them under it; written plain without the /Crypt filters, qpdf reads both. Without the
// password that unlocks them nothing is decrypted.
TEST(PostWriterQpdf, AttachmentsUnderTheirOwnFilterDecryptAndKeep) {
    const char* fixtures = getenv("VARNEL_FIXTURES");
    if (!HaveQpdf() || !fixtures) GTEST_SKIP() << "qpdf or VARNEL_FIXTURES missing";
    std::string notes;
    for (int i = 0; i < 40; i++) notes += "Attachment one: notes kept through every save.\n";
    const std::string table = "name,value\nalpha,1\nbeta,2\ngamma,3\n";
    for (const char* name : {"attach-only-aes128.pdf", "attach-only-aes256.pdf"}) {
        SCOPED_TRACE(name);
        std::string src = std::string(fixtures) + "/" + name, kept = TempPdf("kept"), plain = TempPdf("plain");
        std::vector<uint8_t> file = Read(src);
        post::Protection p;
        ASSERT_TRUE(post::ReadProtection(file, p));
        // Ordinary strings and streams of these files are not encrypted, so cipher is None while
        // eff names the filter for embedded files. The protection still counts as writable and
        // needs a key.
        EXPECT_EQ(p.cipher, post::Cipher::None);
        EXPECT_EQ(p.eff, "/StdCF");
        EXPECT_TRUE(p.writable);
        ASSERT_TRUE(post::Unlock(p, ""));

        RawPdf pdf = AsSavedPlain(file);
        // Decrypts in place, in pdf itself, and needs the key that Unlock has just set. Object 6
        // is still under its other filters afterwards and goes through DecodeStream; objects 8 and
        // 10 can be compared directly.
        ASSERT_TRUE(post::DecryptStoredStreams(pdf, p));
        std::vector<uint8_t> data;
        ASSERT_TRUE(post::DecodeStream(pdf.objs[6], data, 1 << 20));
        EXPECT_EQ(S(data), notes);
        EXPECT_EQ(S(pdf.objs[8].stream), table);
        EXPECT_EQ(S(pdf.objs[10].stream), "Third attachment, an embedded file only by its file specification.\n");

        std::vector<uint8_t> out;
        ASSERT_TRUE(pdf.Write(out, p));
        Save(kept, out);
        EXPECT_EQ(ShowEncryption(kept, "owner"), ShowEncryption(src, "owner"));
        EXPECT_EQ(QpdfAttachment(kept, "notes.txt"), notes);
        EXPECT_EQ(S(out).find("Attachment one"), std::string::npos);

        // Comes after the protected copy has been written, because that copy keeps its crypt
        // filters. The plain file has no encryption dictionary to define them, so a /Crypt entry
        // left there would name a filter that does not exist.
        post::DropCryptFilters(pdf);
        ASSERT_TRUE(pdf.Write(out, nullptr));
        Save(plain, out);
        EXPECT_EQ(S(out).find("/Crypt"), std::string::npos);
        EXPECT_EQ(QpdfAttachment(plain, "notes.txt"), notes);
        EXPECT_EQ(QpdfAttachment(plain, "table.csv"), table);
        EXPECT_EQ(QpdfAttachment(plain, "extra.txt"), S(pdf.objs[10].stream));
        remove(kept.c_str());
        remove(plain.c_str());
    }
    std::vector<uint8_t> locked = Read(std::string(fixtures) + "/attach-only-locked.pdf");
    post::Protection p;
    ASSERT_TRUE(post::ReadProtection(locked, p));
    EXPECT_FALSE(post::Unlock(p, ""));
    RawPdf pdf = AsSavedPlain(locked);
    std::vector<uint8_t> before = pdf.objs[6].stream;
    // p holds no key yet after the failed Unlock, so the call reports failure. The same pdf and p
    // are used again once the right password is in, and the changed bytes of object 6 show that
    // decryption has then taken place.
    EXPECT_FALSE(post::DecryptStoredStreams(pdf, p));
    ASSERT_TRUE(post::Unlock(p, "secret"));
    EXPECT_TRUE(post::DecryptStoredStreams(pdf, p));
    EXPECT_NE(pdf.objs[6].stream, before);
}
#endif
