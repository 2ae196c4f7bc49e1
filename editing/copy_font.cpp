// The font of the searchable copy: a TrueType program of box glyphs built here, loaded with its own ToUnicode map.
#include "editing/copy_font.h"
#include <fpdf_edit.h>
#include <algorithm>
#include <cstdio>

namespace {
using Bytes = std::vector<uint8_t>;

// High byte first, as TrueType stores numbers. Only the low 16 bits are kept, so a negative value
// goes in as two's complement: -100 becomes FF 9C.
void Put16(Bytes& b, uint32_t v) {
  b.push_back((uint8_t)(v >> 8));
  b.push_back((uint8_t)v);
}

void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}

// Adds big-endian 32-bit words, wrapping on overflow. Bytes missing at the end count as zero, so a
// table sums the same with or without its padding: 00 00 00 01 02 gives 0x02000001.
uint32_t Checksum(const Bytes& b) {
  uint32_t sum = 0;
  for (size_t i = 0; i < b.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < b.size() ? b[i + k] : 0);
    sum += word;
  }
  return sum;
}

// A box from (0, bottom) to (advance, top): one contour of four points, clockwise.
Bytes BoxGlyph(int advance, int top, int bottom) {
  Bytes g;
  Put16(g, 1);  // contours
  Put16(g, 0), Put16(g, (uint16_t)bottom), Put16(g, advance), Put16(g, (uint16_t)top);
  Put16(g, 3);  // last point of the contour
  Put16(g, 0);  // no instructions
  for (int i = 0; i < 4; ++i) g.push_back(0x01);  // on the curve; coordinates as 16-bit deltas
  // Each delta is taken from the point before: advance 500, top 700 and bottom -200 give x steps
  // 0, 0, 500, 0 and y steps -200, 900, 0, -900.
  for (int dx : {0, 0, advance, 0}) Put16(g, (uint16_t)dx);
  for (int dy : {bottom, top - bottom, 0, bottom - top}) Put16(g, (uint16_t)dy);
  return g;
}

// Names 1 (family), 2 (style), 4 (full name) and 6 (PostScript name), Windows Unicode, US English.
Bytes NameTable(const std::wstring& family, const std::string& psName) {
  std::wstring ps(psName.begin(), psName.end());
  const std::pair<int, std::wstring> names[] = {{1, family}, {2, L"Regular"}, {4, family}, {6, ps}};
  Bytes strings, table;
  Put16(table, 0);
  Put16(table, 4);
  // Where the strings begin: a header of 6 bytes and four records of 12. It must change with the
  // number of names.
  Put16(table, 6 + 12 * 4);
  for (const auto& [id, text] : names) {
    Put16(table, 3), Put16(table, 1), Put16(table, 0x409), Put16(table, id);
    // Length and offset are in bytes, two per UTF-16 unit, and the offset has to be taken before
    // the text is appended.
    Put16(table, (uint32_t)(2 * text.size())), Put16(table, (uint32_t)strings.size());
    for (wchar_t c : text) Put16(strings, (uint16_t)c);
  }
  table.insert(table.end(), strings.begin(), strings.end());
  return table;
}

// Printable ASCII letters and digits of the face's name, as a PostScript name takes them.
std::string PsName(const std::wstring& face) {
  std::string out;
  for (wchar_t c : face)
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-')
      out += (char)c;
  // PostScript names are held to 63 characters; a face name with nothing usable in it falls back
  // to "Copy".
  return out.empty() ? "Copy" : out.substr(0, 63);
}
}  // namespace

std::vector<uint8_t> CopyFontProgram(const DrawnFace& face) {
  size_t n = face.advances.size();
  // Glyph 0 comes on top of the `n` characters, and the glyph count has to fit in 16 bits.
  if (n == 0 || n > 65534 || face.tops.size() != n || face.bottoms.size() != n) return {};
  uint32_t glyphs = (uint32_t)n + 1;
  int widest = 0, ascent = 1, descent = 0;
  Bytes glyf, loca, hmtx;
  // Start and end of glyph 0. Each character then adds only its end, so character k is glyph k + 1
  // and `loca` holds one entry more than there are glyphs.
  Put32(loca, 0), Put32(loca, 0);  // glyph 0, empty
  Put16(hmtx, 0), Put16(hmtx, 0);
  for (size_t k = 0; k < n; ++k) {
    int a = std::clamp(face.advances[k], 0, 30000);
    // `top` is clamped first because it is the upper limit for `bottom`; a box can become flat but
    // not upside down.
    int top = std::clamp(face.tops[k], -4000, 4000), bottom = std::clamp(face.bottoms[k], -4000, top);
    widest = std::max(widest, a);
    // Without an advance there is no outline, but the glyph still gets its `loca` and `hmtx`
    // entries below, which keeps the numbering intact.
    if (a > 0) {
      ascent = std::max(ascent, top);
      descent = std::max(descent, -bottom);
      Bytes g = BoxGlyph(a, top, bottom);
      glyf.insert(glyf.end(), g.begin(), g.end());
    }
    Put32(loca, (uint32_t)glyf.size());
    Put16(hmtx, (uint32_t)a), Put16(hmtx, 0);
  }
  if (glyf.empty()) glyf.assign(4, 0);  // a glyph table of no length reads as none: the font would have no outlines
  Bytes head;
  // The third value, at byte 8, is the checksum adjustment; it stays zero until the whole file can
  // be summed.
  Put32(head, 0x00010000), Put32(head, 0x00010000), Put32(head, 0), Put32(head, 0x5F0F3CF5);
  Put16(head, 0x000B), Put16(head, 1000);
  for (int i = 0; i < 4; ++i) Put32(head, 0);  // created and modified
  Put16(head, 0), Put16(head, (uint16_t)-descent), Put16(head, widest), Put16(head, ascent);
  Put16(head, 0), Put16(head, 8), Put16(head, 2), Put16(head, 1), Put16(head, 0);  // long offsets
  Bytes hhea;
  Put32(hhea, 0x00010000), Put16(hhea, ascent), Put16(hhea, (uint16_t)-descent), Put16(hhea, 0);
  Put16(hhea, widest), Put16(hhea, 0), Put16(hhea, 0), Put16(hhea, widest);
  Put16(hhea, 1), Put16(hhea, 0), Put16(hhea, 0);
  for (int i = 0; i < 5; ++i) Put16(hhea, 0);
  // As many metrics as glyphs, so each glyph has its own width in `hmtx`.
  Put16(hhea, glyphs);
  Bytes maxp;
  Put32(maxp, 0x00010000), Put16(maxp, glyphs), Put16(maxp, 4), Put16(maxp, 1), Put16(maxp, 0), Put16(maxp, 0);
  Put16(maxp, 2);
  for (int i = 0; i < 8; ++i) Put16(maxp, 0);
  Bytes post;
  Put32(post, 0x00030000), Put32(post, 0), Put16(post, (uint16_t)-100), Put16(post, 50);
  for (int i = 0; i < 5; ++i) Put32(post, 0);

  const std::pair<const char*, Bytes*> tables[] = {{"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
                                                   {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}};
  Bytes name = NameTable(face.name, PsName(face.name));
  std::vector<std::pair<const char*, Bytes*>> all(std::begin(tables), std::end(tables));
  all.push_back({"name", &name});
  all.push_back({"post", &post});  // in the order of their tags
  // Finds the largest power of two within the table count for the directory's search fields: 8
  // tables give power 8 and log 3, so 128, 3 and 0 are written.
  uint32_t count = (uint32_t)all.size(), power = 1, log = 0;
  while (power * 2 <= count) power *= 2, ++log;
  Bytes out;
  Put32(out, 0x00010000), Put16(out, count), Put16(out, power * 16), Put16(out, log), Put16(out, count * 16 - power * 16);
  uint32_t offset = 12 + 16 * count;
  for (const auto& [tag, data] : all) {
    out.insert(out.end(), tag, tag + 4);
    Put32(out, Checksum(*data)), Put32(out, offset), Put32(out, (uint32_t)data->size());
    // Rounds up to four bytes, 34 to 36, and must match the padding written below or the offsets
    // go wrong. The directory keeps the unpadded size.
    offset += ((uint32_t)data->size() + 3) & ~3u;
  }
  size_t headAt = 0;
  for (const auto& [tag, data] : all) {
    if (data == &head) headAt = out.size();
    out.insert(out.end(), data->begin(), data->end());
    out.resize((out.size() + 3) & ~(size_t)3, 0);
  }
  // Chosen so that the finished file sums to 0xB1B0AFBA. It works because the field was still zero
  // both here and in the directory's checksum of `head`.
  uint32_t adjust = 0xB1B0AFBA - Checksum(out);
  for (int k = 0; k < 4; ++k) out[headAt + 8 + k] = (uint8_t)(adjust >> (24 - 8 * k));
  return out;
}

std::string CopyToUnicode(const std::u32string& chars) {
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  char buf[64];
  // A bfchar block may hold at most 100 entries: 250 characters make blocks of 100, 100 and 50.
  for (size_t start = 0; start < chars.size(); start += 100) {
    size_t n = std::min<size_t>(100, chars.size() - start);
    snprintf(buf, sizeof buf, "%u beginbfchar\n", (unsigned)n);
    out += buf;
    for (size_t k = start; k < start + n; ++k) {
      char32_t c = chars[k];
      // Beyond 16 bits a character is written as a surrogate pair: U+1F600 becomes D83D DE00.
      if (c > 0xFFFF)
        snprintf(buf, sizeof buf, "<%04X> <%04X%04X>\n", (unsigned)(k + 1), (unsigned)(0xD800 + ((c - 0x10000) >> 10)),
                 (unsigned)(0xDC00 + ((c - 0x10000) & 0x3FF)));
      else
        snprintf(buf, sizeof buf, "<%04X> <%04X>\n", (unsigned)(k + 1), (unsigned)c);
      out += buf;
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

FPDF_FONT LoadCopyFont(FPDF_DOCUMENT doc, const std::u32string& chars, const DrawnFace& face) {
  // Characters and face run in parallel, one advance for each character, so differing counts are
  // refused.
  if (!doc || chars.size() != face.advances.size()) return nullptr;
  std::vector<uint8_t> program = CopyFontProgram(face);
  if (program.empty()) return nullptr;
  std::vector<uint8_t> identity;
  // Maps each CID to the glyph of the same number, 0 included, so the codes from CopyCodes, the
  // ToUnicode entries and the glyphs share one numbering.
  for (uint32_t k = 0; k <= chars.size(); ++k) Put16(identity, k);
  std::string toUnicode = CopyToUnicode(chars);
  return FPDFText_LoadCidType2Font(doc, program.data(), (uint32_t)program.size(), toUnicode.c_str(),
                                   identity.data(), (uint32_t)identity.size());
}

// A code is the character's place in `chars` plus one. Characters not found there are left out, so
// the result can be shorter than `text`.
std::vector<uint32_t> CopyCodes(const std::u32string& chars, const std::u32string& text) {
  std::vector<uint32_t> codes;
  for (char32_t c : text) {
    size_t k = chars.find(c);
    if (k != std::u32string::npos) codes.push_back((uint32_t)k + 1);
  }
  return codes;
}
