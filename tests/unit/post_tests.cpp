// Tests of the raw PDF layer: tokenizer, dictionary edits, reader, writer
// (with encryption), page tree, page links and outlines.
#include "../../core/post.h"
#include "../../core/post_crypto.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#include <openssl/evp.h>
#include <unistd.h>
#endif

using post::RawPdf;
using post::Tok;

namespace {

std::vector<uint8_t> V(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
std::string S(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
std::string Text(const std::vector<uint8_t>& d, const Tok& t) {
    return std::string(d.begin() + t.start, d.begin() + t.end);
}

// Builds test files object by object, with cross-reference sections whose
// entries are taken from the recorded object offsets.
struct Builder {
    std::string s = "%PDF-1.4\n";
    std::map<int, size_t> off;

    void Obj(int n, const std::string& text) {
        off[n] = s.size();
        s += std::to_string(n) + " 0 obj\n" + text + "\nendobj\n";
    }
    std::string Used(int n) {
        char line[32];
        snprintf(line, sizeof line, "%010u 00000 n \n", static_cast<unsigned>(off[n]));
        return line;
    }
    static std::string Free() { return "0000000000 65535 f \n"; }
    // One subsection per listed number; returns the section's offset.
    size_t Section(const std::vector<int>& used, const std::vector<int>& freed, const std::string& trailer) {
        size_t at = s.size();
        s += "xref\n";
        for (int n : used) s += std::to_string(n) + " 1\n" + Used(n);
        for (int n : freed) s += std::to_string(n) + " 1\n" + Free();
        s += "trailer\n" + trailer + "\n";
        return at;
    }
    std::vector<uint8_t> End(size_t xref) {
        return V(s + "startxref\n" + std::to_string(xref) + "\n%%EOF\n");
    }
};

// A file with objects 1..n in one section and "/Root 1 0 R" plus extra in
// the trailer.
std::vector<uint8_t> Simple(const std::vector<std::string>& objs, const std::string& extra = "") {
    Builder b;
    std::string table = "0 " + std::to_string(objs.size() + 1) + "\n" + Builder::Free();
    for (size_t i = 0; i < objs.size(); i++) b.Obj(static_cast<int>(i + 1), objs[i]);
    for (size_t i = 0; i < objs.size(); i++) table += b.Used(static_cast<int>(i + 1));
    size_t at = b.s.size();
    b.s += "xref\n" + table + "trailer\n<< /Size " + std::to_string(objs.size() + 1) +
           " /Root 1 0 R" + extra + " >>\n";
    return b.End(at);
}

const std::vector<std::string> kThreePages = {
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    "<< /Length 43 >>\nstream\nBT /F1 12 Tf 72 712 Td (Hello world) Tj ET\n\nendstream",
};

RawPdf Loaded(const std::vector<uint8_t>& file) {
    RawPdf pdf;
    EXPECT_TRUE(pdf.Load(file));
    return pdf;
}

// The trailer text of a written file.
std::string TrailerOf(const std::vector<uint8_t>& out) {
    std::string s = S(out);
    size_t t = s.rfind("trailer\n");
    return t == std::string::npos ? "" : s.substr(t);
}

} // namespace

// ---------------------------------------------------------------- tokenizer

TEST(PostTokenizer, TokenKindsAndExtents) {
    struct Case {
        std::string in;
        std::vector<std::pair<int, std::string>> toks;
    };
    const Case cases[] = {
        {"/A/B", {{2, "/A"}, {2, "/B"}}},
        {">", {{6, ">"}}},
        {"<<>>", {{5, "<<"}, {6, ">>"}}},
        {"<48 65>x", {{4, "<48 65>"}, {1, "x"}}},
        {"(a(b)c) x", {{3, "(a(b)c)"}, {1, "x"}}},
        {"(a\\)b) x", {{3, "(a\\)b)"}, {1, "x"}}},
        {"(open", {{3, "(open"}}},
        {"<4142", {{4, "<4142"}}},
        {"% note\r\n12%x\n R", {{1, "12"}, {1, "R"}}},
        {"{})", {{1, "{"}, {1, "}"}, {1, ")"}}},
        {"\x80\xFF" "ab[", {{1, "\x80\xFF" "ab"}, {7, "["}}},
        {"1 0 R]", {{1, "1"}, {1, "0"}, {1, "R"}, {8, "]"}}},
        {std::string("\0\t\f/N#20x", 9), {{2, "/N#20x"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = V(c.in);
        size_t pos = 0;
        std::vector<std::pair<int, std::string>> got;
        for (Tok t = post::Next(d, pos, d.size()); t.kind != 0; t = post::Next(d, pos, d.size()))
            got.push_back({t.kind, Text(d, t)});
        EXPECT_EQ(got, c.toks) << "input: " << c.in;
        EXPECT_EQ(pos, d.size());
    }
}

TEST(PostTokenizer, StopsAtBound) {
    std::vector<uint8_t> d = V("/ABC (xyz) <<");
    size_t pos = 0;
    Tok t = post::Next(d, pos, 2);
    EXPECT_EQ(t.kind, 2);
    EXPECT_EQ(Text(d, t), "/A");
    t = post::Next(d, pos, 2);
    EXPECT_EQ(t.kind, 0);
    EXPECT_EQ(t.start, 2u);
    EXPECT_EQ(t.end, 2u);
    pos = 5;
    t = post::Next(d, pos, 8);  // string cut by the bound
    EXPECT_EQ(Text(d, t), "(xy");
    pos = 11;
    t = post::Next(d, pos, 12);  // "<" alone before the bound is a hex string start
    EXPECT_EQ(t.kind, 4);
    pos = 0;
    t = post::Next(d, pos, 1000);  // a bound past the data is the data's end
    EXPECT_EQ(Text(d, t), "/ABC");
    EXPECT_TRUE(post::IsDelim('%') && post::IsDelim('}') && !post::IsDelim('#') && !post::IsDelim(' '));
}

TEST(PostTokenizer, IntegerTest) {
    struct Case {
        const char* in;
        bool ok;
        int64_t value;
    };
    const Case cases[] = {
        {"12", true, 12},     {"-7", true, -7},     {"+5", true, 5},       {"+", true, 0},
        {"-", true, 0},       {"007", true, 7},     {"1.5", false, 0},     {"12a", false, 0},
        {"a1", false, 0},     {"/1", false, 0},     {"(1)", false, 0},     {"", false, 0},
        {"99999999999999999999", true, INT64_MAX},  {"-99999999999999999999", true, INT64_MIN},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = V(std::string(c.in) + " rest");
        size_t pos = 0;
        int64_t out = 4242;
        EXPECT_EQ(RawPdf::ParseIntAt(d, pos, out), c.ok) << c.in;
        EXPECT_EQ(out, c.ok ? c.value : 4242) << c.in;
        size_t tokEnd = strlen(c.in) ? strlen(c.in) : 5;  // empty: the next token is "rest"
        EXPECT_EQ(pos, tokEnd) << c.in;
    }
}

TEST(PostTokenizer, SkipValue) {
    struct Case {
        const char* in;
        bool ok;
        const char* value;
        const char* next;  // the token after the value
    };
    const Case cases[] = {
        {"12 0 R /X", true, "12 0 R", "/X"},
        {"12 0 obj", true, "12", "0"},
        {"12 /X R", true, "12", "/X"},
        {"12 0", true, "12", "0"},
        {"<< /A [1 2] /B << /C 3 >> >> tail", true, "<< /A [1 2] /B << /C 3 >> >>", "tail"},
        {"[ 1 >> x", true, "[ 1 >>", "x"},
        {">> 1", true, ">>", "1"},
        {"(s) 1", true, "(s)", "1"},
        {"  % only a comment", false, "", ""},
        {"<< /A 1", false, "", ""},
        {"[ [ ]", false, "", ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = V(c.in);
        size_t pos = 0, s = 0, e = 0;
        ASSERT_EQ(post::SkipValue(d, pos, d.size(), s, e), c.ok) << c.in;
        if (!c.ok) continue;
        EXPECT_EQ(std::string(d.begin() + s, d.begin() + e), c.value) << c.in;
        EXPECT_EQ(pos, e);
        EXPECT_EQ(Text(d, post::Next(d, pos, d.size())), c.next) << c.in;
    }
}

// ---------------------------------------------------------------- dictionaries

TEST(PostDict, FindKeyTopLevelOnly) {
    struct Case {
        const char* dict;
        const char* key;
        const char* value;  // null: not found
    };
    const Case cases[] = {
        {"<< /A << /Kids [1 0 R] >> /Kids [2 0 R 3 0 R] >>", "/Kids", "[2 0 R 3 0 R]"},
        {"<</Root 5 0 R/Info 6 0 R>>", "/Info", "6 0 R"},
        {"<< /K#69ds 1 /Kids 2 >>", "/Kids", "2"},
        {"<< /Kids 1 /Kids 2 >>", "/Kids", "1"},
        {"<< /Type /Page >>", "/Kids", nullptr},
        {"[ /Kids 1 ]", "/Kids", nullptr},
        {"<< /A 1 2 /Kids 3 >>", "/Kids", nullptr},
        {"<< /A [1 /Kids 3 >>", "/Kids", nullptr},
        {"<< /Kids >>", "/Kids", nullptr},  // the closing brackets are no value
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = V(c.dict);
        size_t s = 0, e = 0;
        EXPECT_EQ(post::FindKey(d, c.key, s, e), c.value != nullptr) << c.dict;
        EXPECT_EQ(post::GetKey(d, c.key), c.value ? c.value : "") << c.dict;
    }
}

TEST(PostDict, SetKey) {
    struct Case {
        const char* dict;
        const char* key;
        const char* value;
        const char* result;
    };
    const Case cases[] = {
        {"<< /Type /Outlines /Count 3 >>", "/Count", "5", "<< /Type /Outlines /Count 5  >>"},
        {"<< /Type /Outlines /Count 3 >>", "/Count", "", "<< /Type /Outlines  >>"},
        {"<< /Type /Outlines >>", "/Count", "5", "<< /Type /Outlines /Count 5>>"},
        {"<< /Type /Outlines >>", "/Count", "", "<< /Type /Outlines >>"},
        {"<</Length 5 0 R/Filter/X>>", "/Length", "12", "<</Length 12 /Filter/X>>"},
        {"<< /A << /Length 1 >> >>", "/Length", "2", "<< /A << /Length 1 >> /Length 2>>"},
        {"<<>>", "/N", "1", "<</N 1>>"},
        {"[1 2]", "/N", "1", "[1 2]"},
        {"<< /A 1 2 >>", "/N", "1", "<< /A 1 2 >>"},
        {"<< /A 1", "/N", "1", "<< /A 1"},
        {"<< /L >>", "/L", "3", "<< /L >>"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = V(c.dict);
        post::SetKey(d, c.key, c.value);
        EXPECT_EQ(S(d), c.result) << c.dict << " " << c.key << " " << c.value;
    }
}

TEST(PostDict, References) {
    EXPECT_EQ(post::FirstRef("[12 0 R 13 0 R]"), 12);
    EXPECT_EQ(post::FirstRef("(12 0 R)"), 0);
    EXPECT_EQ(post::FirstRef("/N 0 R"), 0);
    EXPECT_EQ(post::FirstRef(""), 0);
    std::vector<uint8_t> d = V("1 0 R <</A 2 0 R>> [3 0 R] (4 0 R) -5 0 R 6 R 7 0 R");
    std::vector<int> refs = {99};
    post::Refs(d, 0, d.size(), refs);
    EXPECT_EQ(refs, (std::vector<int>{99, 1, 2, 3, -5, 7}));
    refs.clear();
    post::Refs(d, 6, 18, refs);  // only the dictionary
    EXPECT_EQ(refs, (std::vector<int>{2}));
}

// ---------------------------------------------------------------- strings

TEST(PostStrings, DecodeString) {
    struct Case {
        std::string token;
        int kind;
        std::string bytes;
    };
    const Case cases[] = {
        {"(a\\\r\nb\\101\\)c)", 3, "abA)c"},
        {"<48656C6C6F7>", 4, "Hello\x70"},
        {"<4 1 zz 4>", 4, "A@"},
        {"<>", 4, ""},
        {"(\\n\\r\\t\\b\\f)", 3, "\n\r\t\b\f"},
        {"(\\0053)", 3, "\x05" "3"},
        {"(\\777)", 3, "\xFF"},
        {"(\\7)", 3, "\x07"},
        {"(\\q\\\\)", 3, "q\\"},
        {"(\\\n x)", 3, " x"},
        {"(\\\ry)", 3, "y"},
        {"(line\r\nend)", 3, "line\r\nend"},
        {"(ab\\)", 3, "ab"},  // token taken whole: the backslash is the last content byte
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = V(c.token);
        Tok t;
        t.kind = c.kind;
        t.start = 0;
        t.end = d.size();
        EXPECT_EQ(S(post::DecodeString(d, t)), c.bytes) << c.token;
    }
}

TEST(PostStrings, HexAndTextString) {
    EXPECT_EQ(post::Hex({}), "<>");
    EXPECT_EQ(post::Hex({0x00, 0xAB, 0x7F}), "<00AB7F>");
    EXPECT_EQ(post::TextString(L""), "<FEFF>");
    EXPECT_EQ(post::TextString(L"Ab"), "<FEFF00410062>");
    EXPECT_EQ(post::TextString(L"\x0E01\x0E32"), "<FEFF0E010E32>");
    std::wstring face;
    if (sizeof(wchar_t) == 2) face = {wchar_t(0xD83D), wchar_t(0xDE00)};
    else face = {wchar_t(0x1F600)};
    EXPECT_EQ(post::TextString(face), "<FEFFD83DDE00>");
}

// ---------------------------------------------------------------- reader

TEST(PostReader, LoadsObjectsAndTrailer) {
    std::vector<std::string> objs = kThreePages;
    objs.push_back("<< /Title (Doc) >>");
    RawPdf pdf = Loaded(Simple(objs, " /Info 7 0 R /ID [(ab\\061) <FF>]"));
    ASSERT_EQ(pdf.objs.size(), 8u);
    EXPECT_FALSE(pdf.objs[0].present);
    EXPECT_EQ(pdf.root, 1);
    EXPECT_EQ(pdf.info, 7);
    EXPECT_EQ(S(pdf.id), "ab1");
    for (size_t i = 0; i < objs.size(); i++) {
        const post::Obj& o = pdf.objs[i + 1];
        EXPECT_TRUE(o.present);
        EXPECT_EQ(o.gen, 0);
        if (i == 5) {
            EXPECT_EQ(S(o.body), "<< /Length 43 >>");
            EXPECT_TRUE(o.hasStream);
            EXPECT_EQ(S(o.stream), "BT /F1 12 Tf 72 712 Td (Hello world) Tj ET\n");
        } else {
            EXPECT_EQ(S(o.body), objs[i]);
            EXPECT_FALSE(o.hasStream);
        }
    }
    EXPECT_EQ(pdf.Ref(3), "3 0 R");
    int n = pdf.Add("<< /New true >>");
    EXPECT_EQ(n, 8);
    EXPECT_TRUE(pdf.objs[8].present);
    EXPECT_EQ(S(pdf.objs[8].body), "<< /New true >>");
}

TEST(PostReader, StreamData) {
    struct Case {
        const char* length;   // the /Length value
        const char* after;    // bytes after the keyword stream
        const char* expected;
    };
    const Case cases[] = {
        {"5", "\r\nHello\r\nendstream", "Hello"},
        {"5", "\nHello\nendstream", "Hello"},
        {"5", "\rHello\nendstream", "Hello"},
        {"6", " Hello\nendstream", " Hello"},
        {"4", "\r\nHello\r\nendstream", "Hello"},          // too short: found by scanning
        {"7", "\nHello\r\n\nendstream", "Hello\r\n"},      // exact length keeps line ends
        {"99", "\nHello\nendstream", "Hello"},            // too long: scanned
        {"-1", "\nHello\nendstream", "Hello"},
        {"(5)", "\nHello\nendstream", "Hello"},
        {"3 0 R", "\nHello world\nendstream", "Hello world"},  // object 3 is 11
        {"4 0 R", "\nHello world\nendstream", "Hello world"},  // object 4 is absent
        {"0", "\n\nendstream", ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = Simple({"<< /Type /Catalog >>",
                                         std::string("<< /Length ") + c.length + " >>\nstream" + c.after,
                                         "11"});
        RawPdf pdf;
        ASSERT_TRUE(pdf.Load(f)) << c.length << c.after;
        EXPECT_TRUE(pdf.objs[2].hasStream);
        EXPECT_EQ(S(pdf.objs[2].stream), c.expected) << c.length << c.after;
    }
}

TEST(PostReader, RefusesFiles) {
    std::vector<uint8_t> good = Simple(kThreePages);
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = S(good);
        size_t at = s.rfind(from);
        EXPECT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
        return V(s);
    };
    RawPdf ok;
    ASSERT_TRUE(ok.Load(good));

    Builder xs;  // a file whose only cross-reference data is a stream
    xs.Obj(1, "<< /Type /Catalog >>");
    xs.Obj(2, "<< /Type /XRef /Size 3 /W [1 2 1] /Root 1 0 R /Length 0 >>\nstream\n\nendstream");
    std::vector<uint8_t> xrefStream = xs.End(xs.off[2]);

    Builder ns;  // stream without any endstream after it
    ns.Obj(1, "<< /Type /Catalog >>");
    ns.Obj(2, "<< /Length 3 >>\nstream\nabcdefghijklmnop");
    std::vector<uint8_t> noEnd = ns.End(ns.Section({1, 2}, {}, "<< /Root 1 0 R >>"));

    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"short", V("%PDF-1.4\n")},
        {"no startxref", with("startxref", "startxreF")},
        {"startxref without number", with("startxref\n", "startxref\nabc ")},
        {"offset past the end", with("startxref\n", "startxref\n999999")},
        {"xref stream", xrefStream},
        {"encrypted", with("/Root 1 0 R", "/Root 1 0 R /Encrypt << /Filter /Standard >>")},
        {"no root", with("/Root 1 0 R", "/Info 1 0 R")},
        {"subsection too far", with("0 7\n", "1 20000000\n")},
        {"negative count", with("0 7\n", "0 -7\n")},
        {"overflowing subsection", with("0 7\n", "9223372036854775807 9223372036854775807\n")},
        {"bad entry", with("0000000000 65535 f", "abcdefghij 65535 f")},
        {"bad trailer", with("trailer\n<<", "trailer\n[<<")},
        {"stream without endstream", noEnd},
        {"root not readable", with("/Root 1 0 R", "/Root 9 0 R")},
    };
    for (const auto& c : cases) {
        RawPdf pdf;
        EXPECT_FALSE(pdf.Load(c.second)) << c.first;
    }
}

TEST(PostReader, TruncatedFilesNeverCrash) {
    std::vector<uint8_t> good = Simple(kThreePages, " /Info 3 0 R /ID [<0102><0102>]");
    for (size_t n = 0; n < good.size(); n++) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + n);
        RawPdf pdf;
        bool ok = pdf.Load(cut);
        if (ok) {
            EXPECT_TRUE(pdf.objs[pdf.root].present);
        }
        // Cutting the tail away loses the startxref that was found.
        if (n + 10 < good.size()) {
            EXPECT_FALSE(ok) << n;
        }
    }
}

TEST(PostReader, SectionChain) {
    // Older section: objects 1-4 and a root; newer section frees 4 and
    // replaces 3; the newer trailer has no /Root.
    Builder b;
    b.Obj(1, "<< /Type /Catalog >>");
    b.Obj(2, "<< /Old true >>");
    b.Obj(3, "(old three)");
    b.Obj(4, "(four)");
    size_t older = b.Section({1, 2, 3, 4}, {}, "<< /Root 1 0 R /Info 2 0 R /ID [<AA><BB>] >>");
    b.Obj(3, "(new three)");
    size_t newer = b.Section({3}, {4}, "<< /Prev " + std::to_string(older) + " /ID [<CC><DD>] >>");
    RawPdf pdf = Loaded(b.End(newer));
    EXPECT_EQ(pdf.root, 1);
    EXPECT_EQ(pdf.info, 2);
    EXPECT_EQ(pdf.id, std::vector<uint8_t>{0xCC});
    EXPECT_EQ(S(pdf.objs[3].body), "(new three)");
    EXPECT_FALSE(pdf.objs[4].present);

    // An object number that does not match its header is left out.
    Builder w;
    w.Obj(1, "<< /Type /Catalog >>");
    w.Obj(2, "(two)");
    w.off[3] = w.off[2];
    RawPdf mis = Loaded(w.End(w.Section({1, 2, 3}, {}, "<< /Root 1 0 R >>")));
    EXPECT_TRUE(mis.objs[2].present);
    EXPECT_FALSE(mis.objs[3].present);
}

TEST(PostReader, PrevLoopsAndLongChainsEnd) {
    // A section whose /Prev points at itself, and /Prev values that end the chain.
    for (const char* prev : {"SELF", "0", "-5", "/Bad"}) {
        Builder b;
        b.Obj(1, "<< /Type /Catalog >>");
        size_t at = b.s.size();
        std::string p = std::string(prev) == "SELF" ? std::to_string(at) : prev;
        b.Section({1}, {}, "<< /Root 1 0 R /Prev " + p + " >>");
        RawPdf pdf;
        EXPECT_TRUE(pdf.Load(b.End(at))) << prev;
    }
    // 65 sections, oldest first: object k+2 is listed only in section k.
    Builder b;
    b.Obj(1, "<< /Type /Catalog >>");
    size_t prev = 0;
    for (int k = 0; k < 65; k++) {
        std::string text = "(";
        text += std::to_string(k);
        text += ")";
        b.Obj(k + 2, text);
        std::vector<int> used = {k + 2};
        if (k == 64) used.push_back(1);
        std::string trailer = "<< /Root 1 0 R";
        if (k > 0) trailer += " /Prev " + std::to_string(prev);
        prev = b.Section(used, {}, trailer + " >>");
    }
    RawPdf pdf = Loaded(b.End(prev));
    EXPECT_FALSE(pdf.objs[2].present);  // only in the 65th section from the newest
    EXPECT_TRUE(pdf.objs[3].present);
    EXPECT_TRUE(pdf.objs[66].present);
}

TEST(PostReader, ObjectsOnlyInXrefStreamStayAbsent) {
    std::vector<std::string> objs = kThreePages;
    std::vector<uint8_t> f = Simple(objs, " /XRefStm 0");
    std::string s = S(f) + "7 0 obj\n(hidden)\nendobj\n";
    RawPdf pdf = Loaded(V(s));
    EXPECT_EQ(pdf.objs.size(), 7u);
}

// ---------------------------------------------------------------- writer

TEST(PostWriter, UnencryptedRoundTrip) {
    std::vector<std::string> objs = kThreePages;
    objs[5] = "<< /Length 8 0 R >>\nstream\nq 1 0 0 1 0 0 cm Q\nendstream";
    objs.push_back("<< /Title (T) /Producer <4142> >>");  // 7: info
    objs.push_back("18");                                  // 8: length of 6
    objs.push_back("<< /Orphan true >>");                  // 9: unreachable
    RawPdf pdf = Loaded(Simple(objs, " /Info 7 0 R"));
    ASSERT_TRUE(pdf.id.empty());
    std::vector<uint8_t> out = {1, 2, 3};
    ASSERT_TRUE(pdf.Write(out, nullptr));
    std::string s = S(out);

    EXPECT_EQ(s.substr(0, 15), "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    ASSERT_EQ(pdf.id.size(), 16u);
    std::string tr = TrailerOf(out);
    EXPECT_EQ(tr.substr(0, 44), "trailer\n<< /Size 10 /Root 1 0 R /Info 7 0 R ");
    EXPECT_NE(tr.find(" /ID [" + post::Hex(pdf.id) + post::Hex(pdf.id) + "] >>\nstartxref\n"),
              std::string::npos);
    size_t xref = s.rfind("xref\n0 10\n");
    ASSERT_NE(xref, std::string::npos);
    std::string tail = "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);

    // Table: 20-byte entries, offsets pointing at the object headers.
    size_t e = xref + 10;
    EXPECT_EQ(s.substr(e, 20), "0000000000 65535 f \n");
    for (int n = 1; n < 10; n++) {
        std::string entry = s.substr(e + 20 * n, 20);
        if (n == 9) {
            EXPECT_EQ(entry, "0000000000 65535 f \n");
            continue;
        }
        EXPECT_EQ(entry.substr(10), " 00000 n \n");
        size_t off = std::stoul(entry.substr(0, 10));
        EXPECT_EQ(s.substr(off, 8), std::to_string(n) + " 0 obj\n");
    }

    RawPdf back = Loaded(out);
    EXPECT_EQ(back.id, pdf.id);
    EXPECT_EQ(back.info, 7);
    EXPECT_FALSE(back.objs[9].present);
    for (int n = 1; n <= 8; n++) {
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
    size_t entries = s.rfind("xref\n0 7\n") + 9;
    EXPECT_EQ(s.substr(entries + 3 * 20 + 10, 10), " 65535 n \n");
}

// ---------------------------------------------------------------- encryption

namespace {

// AES-128-CBC decryption of IV + ciphertext with standard padding, through
// the platform's own library.
bool AesDecrypt(const std::vector<uint8_t>& key, const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    if (key.size() < 16 || in.size() < 32 || in.size() % 16 != 0) return false;
#ifdef _WIN32
    HCRYPTPROV prov = 0;
    if (!CryptAcquireContextW(&prov, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return false;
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
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), in.data()) &&
              EVP_DecryptUpdate(ctx, out.data(), &n1, in.data() + 16, static_cast<int>(in.size() - 16)) &&
              EVP_DecryptFinal_ex(ctx, out.data() + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    if (ok) out.resize(n1 + n2);
    return ok;
#endif
}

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

std::vector<uint8_t> ObjKey(const post::Crypto& c, int num) {
    std::vector<uint8_t> in = Unhex(kFileKey);
    const uint8_t tail[] = {uint8_t(num), uint8_t(num >> 8), uint8_t(num >> 16), 0, 0, 0x73, 0x41, 0x6C, 0x54};
    in.insert(in.end(), tail, tail + sizeof tail);
    return c.Md5(in);
}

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
    for (size_t n : {0, 1, 15, 16, 17, 100}) {
        std::vector<uint8_t> plain(n, 'x'), a, b, dec;
        ASSERT_TRUE(c.Aes(key, plain.data(), n, a));
        ASSERT_TRUE(c.Aes(key, plain.data(), n, b));
        EXPECT_EQ(a.size(), 16 + 16 * (n / 16 + 1));
        EXPECT_NE(std::vector<uint8_t>(a.begin(), a.begin() + 16), std::vector<uint8_t>(b.begin(), b.begin() + 16));
        ASSERT_TRUE(AesDecrypt(key, a, dec));
        EXPECT_EQ(dec, plain);
    }
    std::vector<uint8_t> out = {7};
    EXPECT_FALSE(c.Aes(std::vector<uint8_t>(15, 1), key.data(), 4, out));
    EXPECT_EQ(out, std::vector<uint8_t>{7});
}

TEST(PostWriter, EncryptsStringsAndStreams) {
    std::vector<std::string> objs = kThreePages;
    objs.push_back("<< /Title (Hi) /Subject (0123456789abcdef) /Keywords <> /Author [(a\\)b) << /X <63> >>] >>");
    RawPdf pdf = Loaded(Simple(objs, " /Info 7 0 R"));
    pdf.id = FixedId();
    std::string pw = "secret";
    std::vector<uint8_t> out;
    ASSERT_TRUE(pdf.Write(out, &pw));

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
    s.replace(s.rfind(" /Encrypt 8 0 R"), 15, std::string(15, ' '));
    RawPdf enc = Loaded(V(s));
    EXPECT_EQ(enc.objs[8].body, pdf.objs[8].body);
    EXPECT_EQ(enc.objs[1].body, pdf.objs[1].body);

    post::Crypto c;
    std::vector<uint8_t> key7 = ObjKey(c, 7);
    const std::vector<std::string> plain = {"Hi", "0123456789abcdef", "", "a)b", "c"};
    std::vector<uint8_t>& body = enc.objs[7].body;
    size_t pos = 0, i = 0;
    for (Tok t = post::Next(body, pos, body.size()); t.kind != 0; t = post::Next(body, pos, body.size())) {
        ASSERT_NE(t.kind, 3);
        if (t.kind != 4) continue;
        ASSERT_LT(i, plain.size());
        EXPECT_EQ(t.end - t.start, 2 + 2 * (16 + 16 * (plain[i].size() / 16 + 1)));
        std::vector<uint8_t> dec;
        ASSERT_TRUE(AesDecrypt(key7, post::DecodeString(body, t), dec));
        EXPECT_EQ(S(dec), plain[i]);
        i++;
    }
    EXPECT_EQ(i, plain.size());

    std::vector<uint8_t> dec;
    ASSERT_TRUE(AesDecrypt(ObjKey(c, 6), enc.objs[6].stream, dec));
    EXPECT_EQ(dec, pdf.objs[6].stream);
    EXPECT_EQ(post::GetKey(enc.objs[6].body, "/Length"), std::to_string(enc.objs[6].stream.size()));
}

TEST(PostWriter, EmptyPasswordStillEncrypts) {
    RawPdf pdf = Loaded(Simple(kThreePages));
    std::string pw;
    std::vector<uint8_t> out;
    ASSERT_TRUE(pdf.Write(out, &pw));
    EXPECT_NE(TrailerOf(out).find(" /Encrypt 7 0 R >>"), std::string::npos);
    EXPECT_EQ(S(out).find("Hello world"), std::string::npos);
}

#ifndef _WIN32
// Cross-checks written files with qpdf when it is installed.
namespace {

bool HaveQpdf() { return system("qpdf --version >/dev/null 2>&1") == 0; }

std::string TempPdf(const char* name) {
    return "/tmp/post_tests_" + std::to_string(getpid()) + "_" + name + ".pdf";
}

void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::vector<uint8_t> Read(const std::string& path) {
    std::vector<uint8_t> d;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return d;
    int c;
    while ((c = fgetc(f)) != EOF) d.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return d;
}

int Qpdf(const std::string& args) {
    int r = system(("qpdf " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

} // namespace

TEST(PostWriterQpdf, EncryptedFilesOpenWithThePassword) {
    if (!HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
    std::vector<std::string> objs = kThreePages;
    objs.push_back("<< /Title (Secret title) >>");
    for (const std::string pw : {"secret", "", "\xE0\xB8\x81pw"}) {
        RawPdf pdf = Loaded(Simple(objs, " /Info 7 0 R"));
        std::vector<uint8_t> out;
        ASSERT_TRUE(pdf.Write(out, &pw));
        std::string in = TempPdf("enc"), plain = TempPdf("dec");
        Save(in, out);
        EXPECT_EQ(Qpdf("--check --password='" + pw + "' " + in), 0) << pw;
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
    pdf.SetOutlines({{0, 0, false, 0, L"One"}, {1, 1, true, 700, L"Two"}, {0, 2, false, 0, L"Three"}});
    std::vector<uint8_t> out;
    ASSERT_TRUE(pdf.Write(out, nullptr));
    std::string path = TempPdf("plain");
    Save(path, out);
    EXPECT_EQ(Qpdf("--check " + path), 0);
    remove(path.c_str());
}
#endif

// ---------------------------------------------------------------- page tree

TEST(PostPages, WalksTheTreeInOrder) {
    RawPdf pdf = Loaded(Simple({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 6 0 R 9 0 R 4 0 R 40 0 R] >>",
        "<< /Type /Page >>",
        "<< /Type /Page >>",
        "<< /Unused true >>",
        "<< /Type /Pages /Kids [7 0 R 8 0 R 7 0 R] >>",
        "<< /Type /Page >>",
        "<< /Anything 1 >>",  // no /Kids: a page
        "<< /Type /Pages /Kids [] >>",
    }));
    EXPECT_EQ(pdf.Pages(), (std::vector<int>{3, 7, 8, 7, 4}));
    EXPECT_EQ(Loaded(Simple(kThreePages)).Pages(), (std::vector<int>{3, 4, 5}));
}

TEST(PostPages, MissingOrCyclicTrees) {
    EXPECT_TRUE(Loaded(Simple({"<< /Type /Catalog >>"})).Pages().empty());
    EXPECT_TRUE(Loaded(Simple({"<< /Type /Catalog /Pages 9 0 R >>"})).Pages().empty());
    // A node listing itself ends at the step bound.
    std::vector<int> pages = Loaded(Simple({"<< /Pages 2 0 R >>", "<< /Kids [3 0 R 2 0 R] >>", "<< >>"})).Pages();
    EXPECT_GT(pages.size(), 0u);
    EXPECT_LE(pages.size(), 2000000u);
    EXPECT_EQ(pages[0], 3);
    // A wide node listing itself many times must not pile up without end.
    std::string kids;
    for (int i = 0; i < 3000; i++) kids += "2 0 R ";
    EXPECT_TRUE(Loaded(Simple({"<< /Pages 2 0 R >>", "<< /Kids [" + kids + "] >>"})).Pages().empty());
}

// ---------------------------------------------------------------- page links

namespace {

// Catalog, page tree, four pages as objects 3..6, then the given objects.
RawPdf FourPages(const std::vector<std::string>& more) {
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
        "<< /Type /Page >>", "<< /Type /Page >>", "<< /Type /Page >>", "<< /Type /Page >>",
    };
    objs.insert(objs.end(), more.begin(), more.end());
    return Loaded(Simple(objs));
}

} // namespace

TEST(PostLinks, RewritesProgramLinks) {
    struct Case {
        const char* body;
        const char* result;  // null: unchanged
        int count;
    };
    const Case cases[] = {
        {"<< /Type /Action /S /URI /URI (Varnelgoto:3) >>", "<< /Type /Action /S /GoTo /D [6 0 R /Fit] >>", 1},
        {"<</A<</S/URI/URI(Varnelgoto: +2)>>>>", "<</A<</S/GoTo/D [5 0 R /Fit]>>>>", 1},
        {"<< /URI (Varnelgoto:1abc) /S /URI >>", "<< /D [4 0 R /Fit] /S /GoTo >>", 1},
        {"<< /URI (Varnelgoto:0) >>", "<< /D [3 0 R /Fit] >>", 1},
        {"<< /S /URI /URI <5661726E656C676F746F3A33> >>", nullptr, 0},  // hex: prefix not in the body
        {"<< /S /URI /URI (Varnelgoto:4) >>", nullptr, 0},
        {"<< /S /URI /URI (Varnelgoto:-1) >>", nullptr, 0},
        {"<< /S /URI /URI (Varnelgoto:x) >>", "<< /S /GoTo /D [3 0 R /Fit] >>", 1},
        {"<< /S /URI /URI (http://x/Varnelgoto:1) >>", nullptr, 0},
        {"<< /S /URI /URI (Varnelgoto:) >>", "<< /S /GoTo /D [3 0 R /Fit] >>", 1},
        {"<< /S /URI /Uri (Varnelgoto:1) >>", nullptr, 0},
        // Two links whose token windows overlap: each action-type name changes once.
        {"[<< /A << /S /URI /URI (Varnelgoto:0) >> >> << /A << /S /URI /URI (Varnelgoto:1) >> >>]",
         "[<< /A << /S /GoTo /D [3 0 R /Fit] >> >> << /A << /S /GoTo /D [4 0 R /Fit] >> >>]", 2},
        // The /URI of the link itself is never taken as the action type.
        {"<< /S /URI (Varnelgoto:1) >>", "<< /S /D [4 0 R /Fit] >>", 1},
    };
    for (const Case& c : cases) {
        RawPdf pdf = FourPages({c.body, "<< /Other (Varnelgoto:1) >>"});
        EXPECT_EQ(pdf.FixGotoLinks(), c.count) << c.body;
        EXPECT_EQ(S(pdf.objs[7].body), c.result ? c.result : c.body);
        EXPECT_EQ(S(pdf.objs[8].body), "<< /Other (Varnelgoto:1) >>");
    }
}

TEST(PostLinks, NoPagesNoRewrite) {
    RawPdf pdf = Loaded(Simple({"<< /Type /Catalog >>", "<< /S /URI /URI (Varnelgoto:0) >>"}));
    EXPECT_EQ(pdf.FixGotoLinks(), 0);
    EXPECT_EQ(S(pdf.objs[2].body), "<< /S /URI /URI (Varnelgoto:0) >>");
}

// ---------------------------------------------------------------- outlines

TEST(PostOutlines, BuildsTheTree) {
    RawPdf pdf = FourPages({});
    pdf.SetOutlines({
        {0, 0, false, 0, L"A"},
        {2, 1, true, 700, L"B"},
        {1, -1, true, 5, L"C"},
        {0, 4, false, 0, L"D"},
        {-3, 3, true, 12.34, L"\x0E01"},
    });
    ASSERT_EQ(pdf.objs.size(), 13u);
    EXPECT_EQ(S(pdf.objs[1].body), "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R>>");
    EXPECT_EQ(S(pdf.objs[7].body), "<< /Type /Outlines /First 8 0 R /Last 12 0 R /Count 3 >>");
    EXPECT_EQ(S(pdf.objs[8].body),
              "<< /Title <FEFF0041> /Parent 7 0 R /Next 11 0 R /First 9 0 R /Last 10 0 R /Count -2 "
              "/Dest [3 0 R /Fit] >>");
    EXPECT_EQ(S(pdf.objs[9].body),
              "<< /Title <FEFF0042> /Parent 8 0 R /Next 10 0 R /Dest [4 0 R /XYZ null 700.0 null] >>");
    EXPECT_EQ(S(pdf.objs[10].body), "<< /Title <FEFF0043> /Parent 8 0 R /Prev 9 0 R >>");
    EXPECT_EQ(S(pdf.objs[11].body), "<< /Title <FEFF0044> /Parent 7 0 R /Prev 8 0 R /Next 12 0 R >>");
    EXPECT_EQ(S(pdf.objs[12].body),
              "<< /Title <FEFF0E01> /Parent 7 0 R /Prev 11 0 R /Dest [6 0 R /XYZ null 12.3 null] >>");
}

TEST(PostOutlines, ReplacesAndRemoves) {
    RawPdf pdf = FourPages({"<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>",
                            "<< /Title (Old) /Parent 7 0 R >>"});
    pdf.objs[1].body = V("<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R /PageMode /UseOutlines >>");
    pdf.SetOutlines({{0, 0, false, 0, L"New"}});
    EXPECT_EQ(S(pdf.objs[1].body), "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R  /PageMode /UseOutlines >>");
    std::vector<uint8_t> out;
    ASSERT_TRUE(pdf.Write(out, nullptr));
    RawPdf back = Loaded(out);
    EXPECT_FALSE(back.objs[7].present);  // the old outline is no longer reachable
    EXPECT_FALSE(back.objs[8].present);
    EXPECT_TRUE(back.objs[10].present);

    pdf.SetOutlines({});
    EXPECT_EQ(S(pdf.objs[1].body), "<< /Type /Catalog /Pages 2 0 R   /PageMode /UseOutlines >>");
    RawPdf none = FourPages({});
    size_t slots = none.objs.size();
    none.SetOutlines({});
    EXPECT_EQ(S(none.objs[1].body), "<< /Type /Catalog /Pages 2 0 R >>");
    EXPECT_EQ(none.objs.size(), slots);
}
