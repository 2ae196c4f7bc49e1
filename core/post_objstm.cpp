// Raw PDF layer: object streams. A whole file with one cross-reference table is written again with its
// small objects packed into compressed object streams and a cross-reference stream.
#include "post_crypto.h"
#include "post_decode.h"
#include "post_internal.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace post {

namespace {

// Objects per object stream: enough for the compression to find its repeats, few enough that a reader
// that wants one object inflates little.
constexpr size_t kPerStream = 200;

void Put(std::vector<uint8_t>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// The bytes as a literal string, with the bytes that would not read back as themselves escaped.
void PutLiteral(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    out.push_back('(');
    for (uint8_t b : bytes) {
        if (b == '(' || b == ')' || b == '\\') out.push_back('\\');
        if (b == '\r') {
            Put(out, "\\r");
            continue;
        }
        out.push_back(b);
    }
    out.push_back(')');
}

// The value of an encrypted object with its strings decrypted: inside an object stream only the stream
// is encrypted.
bool PutDecrypted(std::vector<uint8_t>& out, const std::vector<uint8_t>& d, size_t start, size_t end,
                  const Crypto& c, const Protection& p, int num) {
    std::vector<uint8_t> key = ObjectKey(c, p, num, 0);
    size_t pos = start, copied = start;
    for (;;) {
        Tok t = Next(d, pos, end);
        if (t.kind == 0) break;
        if (t.kind != 3 && t.kind != 4) continue;
        std::vector<uint8_t> plain;
        if (!DecryptData(c, p.cipher, key, DecodeString(d, t), plain)) return false;
        out.insert(out.end(), d.begin() + copied, d.begin() + t.start);
        PutLiteral(out, plain);
        copied = t.end;
    }
    out.insert(out.end(), d.begin() + copied, d.begin() + end);
    return true;
}

// Whether the value is a dictionary that holds the key.
bool DictHas(const std::vector<uint8_t>& d, size_t start, size_t end, const char* key) {
    if (end - start < 2 || d[start] != '<' || d[start + 1] != '<') return false;
    std::vector<uint8_t> dict(d.begin() + start, d.begin() + end);
    size_t s, e;
    return FindKey(dict, key, s, e);
}

// Big-endian value in `width` bytes.
void PutField(std::vector<uint8_t>& row, uint64_t v, int width) {
    for (int i = width - 1; i >= 0; i--) row.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

bool HasObjectStreams(const std::vector<uint8_t>& file) {
    static const char kName[] = "/ObjStm";
    const std::boyer_moore_horspool_searcher find(kName, kName + 7);
    for (auto it = file.begin();; it += 7) {
        it = std::search(it, file.end(), find);
        if (it == file.end()) return false;
        if (file.end() - it == 7) return true;
        uint8_t after = it[7];
        if (IsWhite(after) || IsDelim(after)) return true;
    }
}

bool MayStandInObjectStream(const std::vector<uint8_t>& d, size_t start, size_t end, int gen) {
    return gen == 0 && !DictHas(d, start, end, "/ByteRange");
}

bool PackObjectStreams(std::vector<uint8_t>& file, const Protection* protection, bool packedInClear) {
    Splice packed;
    if (!PackedObjectStreams(file, packed, protection, packedInClear)) return false;
    MakeSpliced(file, packed);
    return true;
}

bool PackedObjectStreams(const std::vector<uint8_t>& d, Splice& out, const Protection* protection,
                         bool packedInClear) {
    RawPdf head;
    std::vector<int64_t> table;
    std::vector<uint8_t> encrypt, trailer;
    size_t xref = 0;
    if (!ReadTables(head, d, table, encrypt) || !SingleTable(d, xref, trailer)) return false;
    const bool encrypted = !encrypt.empty();
    if (encrypted && (!protection || protection->key.empty())) return false;
    // The encryption dictionary and everything it refers to: a reader needs them to decrypt an object stream.
    std::vector<char> forDecrypting(table.size(), 0);
    MarkReached(d, table, encrypt, forDecrypting);

    std::vector<Placed> objs;
    if (!PlaceObjects(d, table, xref, objs)) return false;
    for (Placed& o : objs) {
        size_t after = o.valueEnd;
        Tok t = Next(d, after, d.size());
        // A stream, an object of a later generation, what decrypting needs and a signature's
        // dictionary (whose bytes its byte range describes) stay objects of their own.
        o.packed = Is(d, t, "endobj") && !forDecrypting[o.num] &&
                   MayStandInObjectStream(d, o.valueStart, o.valueEnd, o.gen);
    }
    size_t packedCount = 0;
    for (const Placed& o : objs) packedCount += o.packed;
    if (!packedCount) return false;

    // Acquiring a provider takes longer than packing a small file: only an encrypted one needs it.
    std::optional<Crypto> crypto;
    if (encrypted) {
        crypto.emplace();
        if (!crypto->Ok()) return false;
    }

    // The header as it was, declaring at least the version that has object streams.
    std::vector<uint8_t> header(d.begin(), d.begin() + objs.front().start);
    out = Splice();
    if (HeaderVersion(header) < 15 && SetHeaderVersion(header, 15))
        out.Put(header);
    else
        out.Copy(0, header.size());

    const size_t slots = table.size();
    const size_t streams = (packedCount + kPerStream - 1) / kPerStream;
    const size_t xrefNum = slots + streams, size = xrefNum + 1;
    // Per object number: kind (0 free, 1 at an offset, 2 in an object stream), then the two fields.
    std::vector<uint8_t> kind(size, 0);
    std::vector<uint64_t> field2(size, 0), field3(size, 0);
    std::vector<const Placed*> packed;
    for (const Placed& o : objs) {
        if (o.packed) {
            packed.push_back(&o);
            continue;
        }
        kind[o.num] = 1;
        field2[o.num] = out.size;
        field3[o.num] = static_cast<uint64_t>(std::clamp(o.gen, 0, 65535));
        out.Copy(o.start, o.stop);
    }
    std::sort(packed.begin(), packed.end(), [](const Placed* a, const Placed* b) { return a->num < b->num; });

    for (size_t s = 0; s < streams; s++) {
        const int num = static_cast<int>(slots + s);
        std::string index;
        std::vector<uint8_t> bodies;
        const size_t first = s * kPerStream, last = std::min(packed.size(), first + kPerStream);
        for (size_t i = first; i < last; i++) {
            const Placed& o = *packed[i];
            index += std::to_string(o.num) + " " + std::to_string(bodies.size()) + " ";
            if (encrypted && protection->cipher != Cipher::None && !packedInClear) {
                if (!PutDecrypted(bodies, d, o.valueStart, o.valueEnd, *crypto, *protection, o.num)) return false;
            } else {
                bodies.insert(bodies.end(), d.begin() + o.valueStart, d.begin() + o.valueEnd);
            }
            bodies.push_back('\n');
            kind[o.num] = 2;
            field2[o.num] = static_cast<uint64_t>(num);
            field3[o.num] = i - first;
        }
        index.back() = '\n';
        std::vector<uint8_t> data(index.begin(), index.end());
        data.insert(data.end(), bodies.begin(), bodies.end());
        std::vector<uint8_t> stream = Deflate(data);
        if (encrypted && protection->cipher != Cipher::None) {
            std::vector<uint8_t> enc, key = ObjectKey(*crypto, *protection, num, 0);
            if (!EncryptData(*crypto, protection->cipher, key, stream.data(), stream.size(), enc)) return false;
            stream.swap(enc);
        }
        kind[num] = 1;
        field2[num] = out.size;
        out.Put(std::to_string(num) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(last - first) + " /First " +
                     std::to_string(index.size()) + " /Filter /FlateDecode /Length " + std::to_string(stream.size()) +
                     " >>\nstream\n");
        out.Put(stream);
        out.Put("\nendstream\nendobj\n");
    }

    // The cross-reference stream, never encrypted, its rows under the PNG Up predictor.
    kind[xrefNum] = 1;
    field2[xrefNum] = out.size;
    field3[0] = 65535;
    const uint64_t largest = std::max<uint64_t>(out.size, size);
    int width = 1;
    while (width < 8 && (largest >> (8 * width)) != 0) width++;
    const size_t columns = 1 + width + 2;
    std::vector<uint8_t> rows, prev(columns, 0), row;
    rows.reserve(size * (columns + 1));
    for (size_t n = 0; n < size; n++) {
        row.clear();
        row.push_back(kind[n]);
        PutField(row, field2[n], width);
        PutField(row, field3[n], 2);
        rows.push_back(2);
        for (size_t i = 0; i < columns; i++) rows.push_back(static_cast<uint8_t>(row[i] - prev[i]));
        prev.swap(row);
    }
    std::vector<uint8_t> stream = Deflate(rows);
    SetKey(trailer, "/Size", std::to_string(size));
    SetKey(trailer, "/Type", "/XRef");
    SetKey(trailer, "/W", "[1 " + std::to_string(width) + " 2]");
    SetKey(trailer, "/Filter", "/FlateDecode");
    SetKey(trailer, "/DecodeParms", "<< /Columns " + std::to_string(columns) + " /Predictor 12 >>");
    SetKey(trailer, "/Length", std::to_string(stream.size()));
    out.Put(std::to_string(xrefNum) + " 0 obj\n");
    out.Put(trailer);
    out.Put("\nstream\n");
    out.Put(stream);
    out.Put("\nendstream\nendobj\nstartxref\n" + std::to_string(field2[xrefNum]) + "\n%%EOF\n");
    return true;
}

}  // namespace post
