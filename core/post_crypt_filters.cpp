// Crypt filters of single streams in the raw PDF layer: which filter a stream
// names for itself, decrypting what PDFium keeps as stored under such a
// filter, and taking the filters out of files written without protection.
#include "post_crypto.h"
#include "post_internal.h"

namespace post {

namespace {

// The value with a reference replaced by the body of the object it names (empty for no object).
std::string Direct(const RawPdf& pdf, const std::string& value) {
    std::vector<uint8_t> v = Bytes(value);
    size_t pos = 0;
    Tok a = Next(v, pos, v.size()), b = Next(v, pos, v.size()), r = Next(v, pos, v.size());
    int64_t n = 0;
    if (!IntToken(v, a, &n) || !IntToken(v, b, nullptr) || !Is(v, r, "R") || Next(v, pos, v.size()).kind != 0)
        return value;
    if (n <= 0 || n >= static_cast<int64_t>(pdf.objs.size()) || !pdf.objs[n].present) return {};
    return std::string(pdf.objs[n].body.begin(), pdf.objs[n].body.end());
}

bool IsDict(const std::string& v) { return v.size() >= 2 && v[0] == '<' && v[1] == '<'; }

// The first element of an array value, or the value itself when it is no array.
std::string FirstOf(const std::string& value, bool& array) {
    std::vector<uint8_t> v = Bytes(value);
    size_t pos = 0, vs = 0, ve = 0;
    array = Next(v, pos, v.size()).kind == 7;
    if (!array) return value;
    size_t peek = pos;
    if (Next(v, peek, v.size()).kind == 8 || !SkipValue(v, pos, v.size(), vs, ve)) return {};
    return std::string(v.begin() + vs, v.begin() + ve);
}

// An array value without its first element.
std::string WithoutFirst(const std::string& array) {
    std::vector<uint8_t> v = Bytes(array);
    size_t pos = 0, vs = 0, ve = 0;
    Next(v, pos, v.size());
    std::string out = "[";
    if (SkipValue(v, pos, v.size(), vs, ve)) out.append(v.begin() + ve, v.end());
    else out += "]";
    return out;
}

// PDFium tells ciphers apart as none, RC4 and AES, whatever the AES key length.
int PdfiumCipher(Cipher c) { return c == Cipher::None ? 0 : c == Cipher::Rc4 ? 1 : 2; }

// Whether PDFium reads data under the filter method `m` with the document's own cipher.
bool ReadAsDocument(const Protection& p, const FilterMethod& m) {
    return p.cipher != Cipher::None && m.valid && PdfiumCipher(m.cipher) == PdfiumCipher(p.cipher) &&
           m.keyBytes == p.keyBytes;
}

bool IsEmbeddedFileType(const Obj& o) { return GetKey(o.body, "/Type") == "/EmbeddedFile"; }

} // namespace

std::vector<char> EmbeddedFiles(const RawPdf& pdf) {
    std::vector<char> files(pdf.objs.size(), 0);
    std::vector<int> refs;
    for (size_t n = 1; n < pdf.objs.size(); n++) {
        const Obj& o = pdf.objs[n];
        if (!o.present) continue;
        if (o.hasStream && IsEmbeddedFileType(o)) files[n] = 1;
        const std::vector<uint8_t>& b = o.body;
        size_t pos = 0;
        for (;;) {
            Tok t = Next(b, pos, b.size());
            if (t.kind == 0) break;
            if (t.kind != 2 || t.end - t.start != 3 || b[t.start + 1] != 'E' || b[t.start + 2] != 'F') continue;
            size_t vs = 0, ve = 0, at = pos;
            if (!SkipValue(b, at, b.size(), vs, ve)) continue;
            std::string value = Direct(pdf, std::string(b.begin() + vs, b.begin() + ve));
            std::vector<uint8_t> v = Bytes(value);
            if (IsDict(value)) Refs(v, 0, v.size(), refs);
        }
    }
    for (int r : refs)
        if (r > 0 && static_cast<size_t>(r) < files.size()) files[r] = 1;
    return files;
}

std::string OwnCryptFilter(const RawPdf& pdf, const Obj& o, const Protection& p, bool embeddedFile) {
    if (p.v < 4 || !o.hasStream) return {};
    bool array = false, parmsArray = false;
    std::string first = Direct(pdf, FirstOf(Direct(pdf, GetKey(o.body, "/Filter")), array));
    std::string parms = Direct(pdf, GetKey(o.body, "/DecodeParms"));
    std::string firstParms = Direct(pdf, FirstOf(parms, parmsArray));
    if (first == "/Crypt") {
        // An array of filters takes its parameters from an array, a single filter from a dictionary.
        std::string own = array == parmsArray && IsDict(firstParms) ? Direct(pdf, GetKey(Bytes(firstParms), "/Name"))
                                                                     : std::string();
        return own.empty() ? "/Identity" : own;
    }
    if (embeddedFile && !p.eff.empty()) return p.eff;
    return {};
}

bool DecryptStoredStreams(RawPdf& pdf, const Protection& p) {
    if (p.v < 4) return true;
    std::vector<char> files = EmbeddedFiles(pdf);
    Crypto crypto;
    for (size_t n = 1; n < pdf.objs.size(); n++) {
        Obj& o = pdf.objs[n];
        if (!o.present || !o.hasStream) continue;
        std::string own = OwnCryptFilter(pdf, o, p, files[n] != 0);
        if (own.empty()) continue;
        FilterMethod m = MethodOf(p, own);
        if (!m.valid || !m.named) return false;
        // What PDFium read with the document's filter is already plain.
        if (ReadAsDocument(p, m) || m.cipher == Cipher::None) continue;
        if (p.key.empty() || static_cast<size_t>(m.keyBytes) != p.key.size() || !crypto.Ok()) return false;
        std::vector<uint8_t> plain;
        if (!DecryptData(crypto, m.cipher, ObjectKey(crypto, p, m.cipher, static_cast<int>(n), o.gen), o.stream,
                         plain))
            return false;
        o.stream.swap(plain);
    }
    return true;
}

bool HasUnreadableStreams(const RawPdf& pdf, const Protection& p) {
    if (p.v < 4) return false;
    std::vector<char> files = EmbeddedFiles(pdf);
    for (size_t n = 1; n < pdf.objs.size(); n++) {
        const Obj& o = pdf.objs[n];
        if (!o.present || !o.hasStream || files[n]) continue;
        std::string own = OwnCryptFilter(pdf, o, p, false);
        if (own.empty()) continue;
        FilterMethod m = MethodOf(p, own);
        if (!(m.valid && m.cipher == Cipher::None) && !ReadAsDocument(p, m)) return true;
    }
    return false;
}

void DropCryptFilters(RawPdf& pdf) {
    for (Obj& o : pdf.objs) {
        if (!o.present || !o.hasStream) continue;
        // The arrays may be objects of their own: what is left of them is written in the dictionary.
        bool array = false;
        std::string filter = Direct(pdf, GetKey(o.body, "/Filter"));
        if (Direct(pdf, FirstOf(filter, array)) != "/Crypt") continue;
        std::string left = array ? WithoutFirst(filter) : "[]";
        std::vector<uint8_t> l = Bytes(left);
        size_t pos = 1;
        if (Next(l, pos, l.size()).kind == 8) {
            SetKey(o.body, "/Filter", "");
            SetKey(o.body, "/DecodeParms", "");
            continue;
        }
        SetKey(o.body, "/Filter", left);
        bool parmsArray = false;
        std::string parms = Direct(pdf, GetKey(o.body, "/DecodeParms"));
        FirstOf(parms, parmsArray);
        if (parmsArray) SetKey(o.body, "/DecodeParms", WithoutFirst(parms));
    }
}

} // namespace post
