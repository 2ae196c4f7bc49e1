// Tests of the raw PDF layer: tokenizer, dictionary edits, reader, page tree,
// page links and outlines, stream filters.
#include "post_fixtures.h"
#include "core/post_content.h"
#include "core/post_decode.h"

#include <climits>
#include <map>
#include <cstring>

using namespace posttest;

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
    // The missing object 40 keeps its page number, as 0.
    EXPECT_EQ(pdf.Pages(), (std::vector<int>{3, 7, 8, 7, 4, 0}));
    EXPECT_EQ(Loaded(Simple(kThreePages)).Pages(), (std::vector<int>{3, 4, 5}));
}

// Page numbers as PDFium gives them: an entry naming no page dictionary still takes its number
// (listed as 0), a node listing itself is passed over; a tree that cannot be numbered that way
// gives no pages at all.
TEST(PostPages, NumberedAsPdfiumNumbersThem) {
    const struct {
        const char* name;
        std::vector<std::string> objs;  // objects 1.. (1 is the catalog)
        std::vector<int> pages;
    } cases[] = {
        {"no /Pages", {"<< /Type /Catalog >>"}, {}},
        {"/Pages names a missing object", {"<< /Type /Catalog /Pages 9 0 R >>"}, {}},
        {"a root node without /Kids is the page", {"<< /Pages 2 0 R >>", "<< /Type /Page >>"}, {2}},
        {"indirect /Kids",
         {"<< /Pages 2 0 R >>", "<< /Type /Pages /Kids 3 0 R /Count 2 >>", "[4 0 R 5 0 R]", "<< /Type /Page >>",
          "<< /Type /Page >>"},
         {4, 5}},
        {"indirect /Kids in a nested node",
         {"<< /Pages 2 0 R >>", "<< /Kids [3 0 R 6 0 R] >>", "<< /Kids 4 0 R >>", "[5 0 R 6 0 R]",
          "<< /Type /Page >>", "<< /Type /Page >>"},
         {5, 6, 6}},
        {"missing, non-dictionary and direct non-dictionary entries take numbers",
         {"<< /Pages 2 0 R >>", "<< /Kids [9 0 R 3 0 R 4 0 R 0 0 R null 3 0 R] >>", "<< /Type /Page >>", "[1 2]"},
         {0, 3, 0, 0, 0, 3}},
        {"a node listing itself", {"<< /Pages 2 0 R >>", "<< /Kids [3 0 R 2 0 R] >>", "<< >>"}, {3}},
        {"a dictionary in place", {"<< /Pages 2 0 R >>", "<< /Kids [3 0 R << /Type /Page >>] >>", "<< >>"}, {}},
        {"/Kids names a missing array", {"<< /Pages 2 0 R >>", "<< /Kids 9 0 R >>"}, {}},
        {"/Kids names no array", {"<< /Pages 2 0 R >>", "<< /Kids [3 0 R] >>", "<< /Kids 4 0 R >>", "(x)"}, {}},
        {"a cycle through a kid",
         {"<< /Pages 2 0 R >>", "<< /Kids [3 0 R 4 0 R] >>", "<< >>", "<< /Kids [2 0 R] >>"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Loaded(Simple(c.objs)).Pages(), c.pages) << c.name;
    // Deeper than PDFium follows: 1100 nested nodes.
    std::vector<std::string> deep = {"<< /Pages 2 0 R >>"};
    for (int n = 2; n < 1102; n++) deep.push_back("<< /Kids [" + std::to_string(n + 1) + " 0 R] >>");
    deep.push_back("<< /Type /Page >>");
    EXPECT_TRUE(Loaded(Simple(deep)).Pages().empty());
    deep.resize(1000);
    deep.push_back("<< /Type /Page >>");
    EXPECT_EQ(Loaded(Simple(deep)).Pages(), (std::vector<int>{1001}));
}

TEST(PostPages, MissingOrCyclicTrees) {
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

// A page number held by a missing object gets neither a link nor an outline destination; the
// pages after it keep theirs.
TEST(PostLinks, MissingPageKeepsItsNumber) {
    RawPdf pdf = Loaded(Simple({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [9 0 R 3 0 R] /Count 2 >>",
                                "<< /Type /Page >>", "<< /S /URI /URI (Varnelgoto:0) >>",
                                "<< /S /URI /URI (Varnelgoto:1) >>"}));
    EXPECT_EQ(pdf.FixGotoLinks(), 1);
    EXPECT_EQ(S(pdf.objs[4].body), "<< /S /URI /URI (Varnelgoto:0) >>");
    EXPECT_EQ(S(pdf.objs[5].body), "<< /S /GoTo /D [3 0 R /Fit] >>");
    pdf.SetOutlines({{0, 0, false, 0, L"A"}, {0, 1, false, 0, L"B"}});
    EXPECT_EQ(S(pdf.objs[7].body), "<< /Title <FEFF0041> /Parent 6 0 R /Next 8 0 R >>");
    EXPECT_EQ(S(pdf.objs[8].body), "<< /Title <FEFF0042> /Parent 6 0 R /Prev 7 0 R /Dest [3 0 R /Fit] >>");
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

// ---------------------------------------------------------------- stream filters

namespace {
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back((uint8_t)std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Twelve text lines, zlib-compressed at level 9 into one dynamic block.
const char kDynamic[] =
    "78da8d913b0e02310c057b4ef14aa8b0b3b113da95e004be0012593e4240b1f717d01017ace4e29523cde88d86ed81c0"
    "0936a1241422d809ebfbf5d140784e982f0dafe3b96d6037ec6d357e09ee8456ed042f12c9119ffd88b448382b95da89"
    "216495732772c86a70e512b26257ae212b72e5256225d595d788951457be8b5889ba72a69056f6a7ff7dfd0dff2f9c0d";

// Forty such lines in LZW, with and without the early change of code width.
const char kLzwEarly[] =
    "80108a820179186020188c84054330806f0a1b8c20e5432080506c349b8ca20839be1a743446ce06133994530b350808a540540a"
    "084618c22150c874286c381b42e2b178cc6e631e104824524934a2552c97416150985c361e201b53e29168c468410aa050841239"
    "2c9ca92995cb6070583d32694f1b0d4713aaa4f4403310566435ba257ac148b1cc2654d9ad406834b64f2ad80b950ebb46b0d248"
    "d4b99d3a6c3389ceeab1b1adc63f73ae516bf47b14becb8dbe8d86339a9e0a3739c2dd30f9bc4de66366c75406133c95b86f96a0"
    "e62eb88bc4bf197ca7daad7a5c9882d7a9ccddb398acff0214351be03896e1cee2b5c9de6760bafd07046d91b6d58631dcbe1b35"
    "77ed62ef767e78d349b5f14ffcbaaf3f2ef3cdf60806a33da7867cac3e6ec358debb6f5b621a862e1be09f2e0e437701bd2dfbf2"
    "1a860e94168430900c1ef4399032fa1a072f034c8432b073570e35d0f29e1a06ef7bfc843510d44efb37d15214f73fb11862dbc4"
    "cfab5acf46c102ff0545f04bacdd4671fc0ad843e19c2d22bab1eb95253d52645619444e2cb123bcd29c08834821a06117446193"
    "e4dccbaecb14ee39cb78731ccb5004d0fa4bd08c821986f224cb06c651f4befc3621986d27ccb0cce70145097cd8fc8670a3032d"
    "44b3eceac542540d0547adc1946343c371a2c93b865385331e525354532b214c84f52d38f52c214a48219073424b528d5d44d3f5"
    "42ae1c4b2b73212e4e9535155886d3238a19cceebd3b2a52abe8641ad44ab3f9605114f4c15d06419d575f4f94e4932fd16d8d43"
    "5a57d435956fced6c3c74c5a548dbd3f3d3402fa188736357d4ddcf784d720c1368a373c5a965cbf66a9ed1db76955b77d26fbdf"
    "81adc96956d853b28080";

const char kLzwLate[] =
    "80108a820179186020188c84054330806f0a1b8c20e5432080506c349b8ca20839be1a743446ce06133994530b350808a540540a"
    "084618c22150c874286c381b42e2b178cc6e631e104824524934a2552c97416150985c361e201b53e29168c468410aa050841239"
    "2c9ca92995cb6070583d32694f1b0d4713aaa4f4403310566435ba257ac148b1cc2654d9ad406834b64f2ad80b950ebb46b0d248"
    "d4b99d3a6c3389ceeab1b1adc63f73ae516bf47b14becb8dbe8d86339a9e0a3739c2dd30f9bc4de66366c75406133c95b86f96a0"
    "e62eb88bc4bf197ca7daad7a5c9882d7a9ccddb398acff0214351be03896e1cee2b5c9de6760bafd07046d91b6d58631dcbe1b35"
    "77ed62ef767e78d349b5f14ffcbaaf3f2ef3cdf60806a33da7867d587cdd86b1bd76deb6c4350c5c37c13e5c1c86ee037a5bf7e4"
    "350c1d282d086120183de8732065f4340e5e0699086560e6ae1c6ba1e53c340ddef7f9086a21a89df66fa2a429ee7f6230c5b789"
    "9f56b59e8d8205fe0a8be09759ba8ce3f815b087c3385a457563d72a4a7aa4c8ac32889c59624779a5381106904340c22e88c327"
    "c9b9975d9629dc7396f0e63996a009a1f497a11904330de449960d8ca3e97df86c4330da4f996199ce028a12f9b1f90ce146065a"
    "8967d9d58a84a81a0a8f5b8328c68786e34592770ca70a663ca4a6a8a656429909ea5a71ea584294904320e68496a51aba89a7ea"
    "855c389656e6425c9d2a6a2ab10da647143399dd7a7654a557d0c835a89567f2c0a229e982ba0c833aaebe9f29c9265fa2db1a86"
    "b4afa86b2adf9dad878e98b4a91b7a7e7a6805f4310e6c6afa9bb9ef09ae41826d146e78b52cb97ecd53da3b6ed2ab6efa4df7bf"
    "035b92d2adb0a76501";

std::string Lines(int count) {
    std::string text;
    char line[80];
    for (int i = 0; i < count; i++) {
        snprintf(line, sizeof line, "BT /F%d 12 Tf 72 %d Td (line %d of the page) Tj ET\n", i % 3, 700 - 14 * i, i);
        text += line;
    }
    return text;
}
}  // namespace

// zlib data reads as PDFium's inflater reads it: what came out before the data ended or turned bad stays,
// data that is no zlib stream gives nothing, and the end is known only when the last block was read.
TEST(PostDecode, InflatesAsZlibDoes) {
    const std::string lines = Lines(12);
    const size_t none = post::kEndUnknown;
    const struct {
        const char* name;
        std::string hex;
        size_t limit;
        bool ok;
        std::string text;
        size_t end;
    } cases[] = {
        {"dynamic block", kDynamic, 1 << 20, true, lines, 144},
        {"stored block", "7801010700f8ff2f496d3120446f074201ea", 1 << 20, true, "/Im1 Do", 18},
        {"checksum wrong", "789cd377ab305470c957d047a50147cf06eb", 1 << 20, true, "/Fx1 Do /Fx1 Do /Fx1 Do", 18},
        {"cut short", std::string(kDynamic).substr(0, 240), 1 << 20, true, lines.substr(0, 418), none},
        {"stored block cut short", "7801010700f8ff2f496d31", 1 << 20, true, "/Im1", none},
        {"block type 3 after a stored block", "7801000700f8ff2f496d3120446f07", 1 << 20, true, "/Im1 Do", none},
        {"distance before the start", "78014b041200", 1 << 20, true, "a", none},
        {"raw deflate, no zlib header", "d3f7cc355470c90700", 1 << 20, true, "", none},
        {"preset dictionary", "78bb00", 1 << 20, true, "", none},
        {"nothing", "", 1 << 20, true, "", none},
        {"longer than the limit", kDynamic, 500, false, "", none},
        {"distance beyond a 512-byte window",
         "18d3d3f7cc355470c9573030343236313533b7b0b4b2b6b1b5b37770747276717573f7f0f4f2f6f1f5f30f080c0a0e090d0b8f888c8a"
         "8e898d8b4f484c4a4e494d4bcfc8cccacec9cdcb2f282c2a2e292d2bafa8ac1a356ad428b851fad0f40500c0eccb4b",
         1 << 20, false, "", none},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> data = FromHex(c.hex), out;
        size_t end = 0;
        EXPECT_EQ(post::Inflate(data.data(), data.size(), out, c.limit, &end), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(S(out), c.text) << c.name;
            EXPECT_EQ(end, c.end) << c.name;
        }
    }
}

// What the deflater writes reads back whole, and text shrinks.
TEST(PostDeflate, InflatesBackToTheSameBytes) {
    std::string prose;
    for (int i = 0; i < 400; ++i)
        prose += "BT /F1 12 Tf 72 " + std::to_string(700 - i) + " Td (line " + std::to_string(i) + ") Tj ET\n";
    std::vector<uint8_t> noise(70000);
    uint32_t seed = 12345;
    for (uint8_t& b : noise) b = (uint8_t)((seed = seed * 1103515245 + 12345) >> 16);
    const std::vector<std::vector<uint8_t>> cases = {{}, V("a"), V("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"),
                                                     V(prose), noise, std::vector<uint8_t>(100000, 7)};
    for (const std::vector<uint8_t>& data : cases) {
        std::vector<uint8_t> packed = post::Deflate(data), back;
        size_t end = 0;
        ASSERT_TRUE(post::Inflate(packed.data(), packed.size(), back, 1 << 24, &end)) << data.size();
        EXPECT_EQ(back, data);
        EXPECT_EQ(end, packed.size());
        if (data.size() > 1000 && data != noise) {
            EXPECT_LT(packed.size(), data.size() / 3);
        }
    }
}

// A stream's data as PDFium reads it for content: each standard filter, predictors, chains with their
// parameters, an empty result standing for the stream's own bytes; what PDFium fails on or reads in
// another way is refused.
TEST(PostDecode, StreamsReadAsPdfiumReadsContent) {
    const std::vector<uint8_t> zlibbed = FromHex("78dad377ab305470c957d047a50147cf0614");
    const std::string forty = Lines(40), fx = "/Fx1 Do /Fx1 Do /Fx1 Do";
    const struct {
        const char* dict;
        std::vector<uint8_t> data;
        bool ok;
        std::string text;
    } cases[] = {
        {"<< /Length 7 >>", V("/Im1 Do"), true, "/Im1 Do"},
        {"<< /Filter /FlateDecode >>", zlibbed, true, fx},
        {"<< /Filter /Fl#61teDecode /DP << /Predictor 12 >> >>", zlibbed, true, fx},
        {"<< /Filter [/Fl] /DecodeParms << /Predictor 12 >> >>", zlibbed, true, fx},
        {"<< /Filter /FlateDecode >>", FromHex("d3f7cc355470c90700"), true, S(FromHex("d3f7cc355470c90700"))},
        {"<< /Filter /FlateDecode >>", FromHex(std::string(kDynamic).substr(0, 240)), true, Lines(12).substr(0, 418)},
        {"<< /Filter /LZWDecode >>", FromHex(kLzwEarly), true, forty},
        {"<< /Filter /LZW /DecodeParms << /EarlyChange 0 >> >>", FromHex(kLzwLate), true, forty},
        {"<< /Filter /LZWDecode >>", FromHex("800bc926d18880886f1040a09068442a0b078080"), true, "/Im1 Do /Im1 Do /Im1 Do"},
        {"<< /Filter /RunLengthDecode >>", FromHex("fc7107202f496d3120446f80ff"), true, "qqqqq /Im1 Do"},
        {"<< /Filter /RL >>", FromHex("fc7107202f496d31"), true, std::string("qqqqq /Im1\0\0\0", 13)},
        {"<< /Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 4 >> >>",
         FromHex("789c63d0f7cc35645450d1dec8c4cfc429c4cc292808001f8c0294"), true, "/Im1 Do /Fx2 Do"},
        {"<< /Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 5 >> >>",
         FromHex("789cd3975239f2de457b23bf78c5ae772ada002ca805d6"), true, "/Im1 Do /Fx2 Do"},
        {"<< /Filter /FlateDecode /DecodeParms << /Predictor 2 /BitsPerComponent 16 /Columns 2 >> >>",
         FromHex("789c6364626262656362020000600017"), true, "\x01\x02\x03\x04\x05\x06\x07\x08"},
        {"<< /Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 4 >>] >>",
         V("Gar9jpWPL*<)D!!aMcF$:PbE;5TBbM@fqh~>"), true, "/Im1 Do /Im2 Do"},
        {"<< /Filter /AHx >>", V("2F 49zz6D31\n20446F>junk"), true, "/Im1 Do"},
        {"<< /Filter /ASCIIHexDecode >>", V("2F4"), true, "/@"},
        {"<< /Filter /ASCII85Decode >>", V("z01g\"8+@L,~>"), true, std::string("\0\0\0\0/Im1 Do", 11)},
        {"<< /Filter /A85 >>", V("01z01g\"8+@L,~>"), true, std::string("\0\0\0\0/Im1 Do", 11)},
        {"<< /Filter /Crypt >>", V("/Im1 Do"), true, "/Im1 Do"},
        {"<< /Filter null >>", V("/Im1 Do"), true, "/Im1 Do"},
        {"<< /Filter /FlateDecode >>", FromHex("789c030000000001"), true, S(FromHex("789c030000000001"))},
        {"<< /Filter /DCTDecode >>", V("/Im1 Do"), false, ""},
        {"<< /Filter /JBIG2Decode >>", V("/Im1 Do"), false, ""},
        {"<< /Filter [/DCTDecode /FlateDecode] >>", zlibbed, false, ""},
        {"<< /Filter /LZWDecode >>", FromHex("8080"), false, ""},
        {"<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>", FromHex("789c030000000001"), false,
         ""},
        {"<< /Filter /FlateDecode /DecodeParms << /Columns -4 >> >>", zlibbed, false, ""},
        {"<< /Filter /FlateDecode /DecodeParms 9 0 R >>", zlibbed, false, ""},
        {"<< /Filter 9 0 R >>", zlibbed, false, ""},
        {"<< /Filter /RunLengthDecode >>", std::vector<uint8_t>(40000, 0x81), false, ""},
    };
    for (const auto& c : cases) {
        post::Obj o;
        o.present = o.hasStream = true;
        o.body = V(c.dict);
        o.stream = c.data;
        std::vector<uint8_t> out;
        ASSERT_EQ(post::DecodeStream(o, out, 1 << 20), c.ok) << c.dict;
        if (c.ok) {
            EXPECT_EQ(S(out), c.text) << c.dict;
        }
    }
}

// Where an inline image ends, as PDFium finds it: from the image's size when unfiltered (colour spaces
// named in the resources, abbreviations, image masks), from the first filter's own end otherwise, then
// on to the next EI read element by element; data that only looks like an end (" EI(") does not end it.
TEST(PostContent, InlineImagesEndWherePdfiumEndsThem) {
    const std::map<std::string, std::string> resources = {{"/CS0", "/DeviceCMYK"}, {"/Icc", "[/ICCBased 9 0 R]"}};
    auto lookup = [&](const std::string& name) {
        auto it = resources.find(name);
        return it == resources.end() ? std::string() : it->second;
    };
    const std::string jpeg = std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00", 15) +
                             std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) + " EI(\xFF\xD9";
    const std::string stored = S(FromHex("7801010800f7ff2045492820454920076a01a5"));
    const struct {
        const char* name;
        std::string after;  // what follows BI
        bool ok;
        std::string rest;   // what follows the image
        const char* space;  // the colour space name it takes from the resources
    } cases[] = {
        {"gray, 4 bytes", " /W 4 /H 1 /BPC 8 /CS /G ID  EI( EI /Im2 Do", true, " /Im2 Do", ""},
        {"image mask, 1 bit", " /IM true /W 32 /H 1 ID  EI( EI /Im2 Do", true, " /Im2 Do", ""},
        {"named CMYK", " /W 1 /H 1 /BPC 8 /CS /CS0 ID  EI( EI /Im2 Do", true, " /Im2 Do", "/CS0"},
        {"named but missing: 1 bit", " /W 32 /H 1 /BPC 8 /CS /Missing ID  EI( EI /Im2 Do", true, " /Im2 Do",
         "/Missing"},
        {"indexed in place", " /W 4 /H 1 /BPC 8 /CS [/I /RGB 1 <ff000000ff00>] ID  EI( EI /Im2 Do", true, " /Im2 Do", ""},
        {"ASCII85", " /W 4 /H 1 /BPC 8 /CS /G /F /A85 ID  EI(s~> EI /Im2 Do", true, " /Im2 Do", ""},
        {"ASCIIHex", " /W 2 /H 1 /BPC 8 /CS /G /F [/AHx] ID  EI(> EI /Im2 Do", true, " /Im2 Do", ""},
        {"RunLength", " /W 4 /H 1 /BPC 8 /CS /G /F /RL ID \x03 EI(\x80 EI /Im2 Do", true, " /Im2 Do", ""},
        {"Flate", " /W 8 /H 1 /BPC 8 /CS /G /F /Fl ID " + stored + " EI /Im2 Do", true, " /Im2 Do", ""},
        {"JPEG", " /W 1 /H 1 /BPC 8 /CS /G /F /DCT ID " + jpeg + " EI /Im2 Do", true, " /Im2 Do", ""},
        {"unknown filter: read from the data on", " /W 1 /H 1 /F /JBIG2Decode ID (x EI) EI /Im2 Do", true, " /Im2 Do",
         ""},
        {"no data: a dictionary holds the first EI", " /W 0 /H 1 /BPC 8 /CS /G ID << /A EI >> EI /Im2 Do", true,
         " /Im2 Do", ""},
        {"no ID: not an image", " /W 4 Do", true, " /W 4 Do", ""},
        {"no EI", " /W 4 /H 1 /BPC 8 /CS /G ID abcd", true, "", ""},
        {"JPEG end marker followed by EI at once", " /W 1 /H 1 /F /DCT ID " + jpeg + "EI /Im2 Do EI", false, "", ""},
        {"fax data", " /W 8 /H 1 /F /CCF ID abc EI", false, "", ""},
        {"ICC profile not at hand", " /W 4 /H 1 /BPC 8 /CS /Icc ID abcd EI", false, "", ""},
        {"a key both abbreviated and in full", " /W 4 /Width 4 /H 1 /BPC 8 /CS /G ID abcd EI", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string content = "BI" + c.after;
        std::vector<uint8_t> d = V(content);
        size_t pos = 2;
        std::string space;
        ASSERT_EQ(post::SkipInlineImage(d, pos, nullptr, lookup, space), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(content.substr(pos), c.rest) << c.name;
            EXPECT_EQ(space, c.space) << c.name;
        }
    }
}
