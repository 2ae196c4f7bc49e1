// Small PDF files built in memory for the tests of the raw PDF layer.
#pragma once

#include "../../core/post.h"
#include "../../core/post_decode.h"
#include "../../core/reach_syntax.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace posttest {

using post::RawPdf;
using post::Tok;

inline std::vector<uint8_t> V(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The strings of a stretch of PDF syntax (a dictionary, an object's body, a content stream), decoded, in order.
inline std::vector<std::string> StringsIn(const std::vector<uint8_t>& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (Tok t = post::Next(text, pos, text.size()); t.kind; t = post::Next(text, pos, text.size())) {
        if (t.kind != 3 && t.kind != 4) continue;
        std::vector<uint8_t> s = post::DecodeString(text, t);
        out.emplace_back(s.begin(), s.end());
    }
    return out;
}
inline std::string S(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
inline std::string Text(const std::vector<uint8_t>& d, const Tok& t) {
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
inline std::vector<uint8_t> Simple(const std::vector<std::string>& objs, const std::string& extra = "") {
    Builder b;
    std::string table = "0 " + std::to_string(objs.size() + 1) + "\n" + Builder::Free();
    for (size_t i = 0; i < objs.size(); i++) b.Obj(static_cast<int>(i + 1), objs[i]);
    for (size_t i = 0; i < objs.size(); i++) table += b.Used(static_cast<int>(i + 1));
    size_t at = b.s.size();
    b.s += "xref\n" + table + "trailer\n<< /Size " + std::to_string(objs.size() + 1) +
           " /Root 1 0 R" + extra + " >>\n";
    return b.End(at);
}

inline const std::vector<std::string> kThreePages = {
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    "<< /Length 43 >>\nstream\nBT /F1 12 Tf 72 712 Td (Hello world) Tj ET\n\nendstream",
};

inline RawPdf Loaded(const std::vector<uint8_t>& file) {
    RawPdf pdf;
    EXPECT_TRUE(pdf.Load(file));
    return pdf;
}

// The trailer text of a written file.
inline std::string TrailerOf(const std::vector<uint8_t>& out) {
    std::string s = S(out);
    size_t t = s.rfind("trailer\n");
    return t == std::string::npos ? "" : s.substr(t);
}

// The decoded content streams of page object `page`, each followed by `after`; "(undecodable)" when one of
// them cannot be read.
inline std::string PageContent(const RawPdf& raw, int page, const char* after) {
    std::string contents = post::GetKey(raw.objs[page].body, "/Contents"), out;
    std::vector<std::string> items;
    if (!ArrayElements(contents, items)) items = {contents};
    for (const std::string& item : items) {
        std::vector<uint8_t> data;
        int n = WholeRef(item);
        if (!ValidObj(raw, n) || !post::DecodeStream(raw.objs[n], data, 1 << 24, &raw)) return "(undecodable)";
        out.append(data.begin(), data.end());
        out += after;
    }
    return out;
}

} // namespace posttest
