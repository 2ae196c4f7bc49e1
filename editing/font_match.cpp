// Font matching for editing existing text: style from the PDF font, installed family by name, and the embedded
// font program registered privately after its name table, table directory and glyph coverage were checked.
#include "editing/font_match.h"
#include <fpdf_edit.h>
#include <winternl.h>
#include <algorithm>
#include <cwctype>
#include <map>
#include "ui/system_dialogs.h"

namespace {
// Takes PDF font names and embedded font programs and turns them into families that Windows can
// draw with. LoadEmbeddedFont drives the embedded path: it reads the bytes through PDFium, gets a
// name from ProgramFamily, lets MayRegister (which calls TablesInside) decide, and only then hands
// the bytes to Windows. MatchFamily works separately, on names reduced by FontKey. Numbers in a
// font program are big-endian; Be16 and Be32 read them without a bounds check, so callers must
// check the range first.
uint32_t Be16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// The 12-byte minimum covers the header, so after a true result the table count at offset 4 can be
// read.
bool KnownVersion(const uint8_t* data, size_t size) {
  if (size < 12) return false;
  static const uint8_t ttf[4] = {0, 1, 0, 0};
  return memcmp(data, ttf, 4) == 0 || memcmp(data, "OTTO", 4) == 0 || memcmp(data, "true", 4) == 0;
}

std::wstring Lower(std::wstring s) {
  if (!s.empty()) CharLowerBuffW(s.data(), (DWORD)s.size());
  return s;
}

}  // namespace

FontStyle StyleOfFont(const std::wstring& rawName, int weight, float italicAngle) {
  FontStyle s;
  size_t plus = rawName.find(L'+');
  s.name = plus == std::wstring::npos ? rawName : rawName.substr(plus + 1);
  std::wstring low = Lower(s.name);
  // No word searched for is shorter than four letters, so skipping shorter names loses no match.
  bool search = low.size() >= 4;
  auto has = [&](const wchar_t* w) { return search && low.find(w) != std::wstring::npos; };
  s.weight = weight > 599 || has(L"bold") || has(L"black") || has(L"heavy") || has(L"demi") ? 700 : 400;
  s.italic = italicAngle != 0 || has(L"italic") || has(L"oblique");
  return s;
}

// Spaces and punctuation drop out, so "Times New Roman" and "TimesNewRoman" both give
// "timesnewroman".
std::wstring FontKey(const std::wstring& name) {
  std::wstring key;
  for (wchar_t c : name)
    if (c > 0x7F || (c < 0x80 && iswalnum(c))) key += c;
  return Lower(key);
}

std::wstring MatchFamily(const std::wstring& name, const std::vector<std::wstring>& families) {
  std::wstring key = FontKey(name);
  if (key.size() <= 2) return {};
  const std::wstring* best = nullptr;
  size_t bestLen = 0;
  for (const std::wstring& f : families) {
    std::wstring fk = FontKey(f);
    if (fk == key) return f;
    // The key "arialnarrowbold" begins with both "arial" and "arialnarrow"; the longer wins,
    // whatever the list order.
    if (fk.size() > 3 && fk.size() < key.size() && key.compare(0, fk.size(), fk) == 0 && fk.size() > bestLen) {
      best = &f;
      bestLen = fk.size();
    }
  }
  return best ? *best : std::wstring();
}

bool TablesInside(const uint8_t* data, size_t size) {
  if (!KnownVersion(data, size)) return false;
  uint64_t count = Be16(data + 4);
  // A 12-byte header is followed by 16 bytes per table: 10 tables need 172 bytes.
  if (12 + 16 * count > size) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* rec = data + 12 + 16 * i;
    // Widened before adding: in 32 bits 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass.
    if ((uint64_t)Be32(rec + 8) + Be32(rec + 12) > size) return false;
  }
  return true;
}

std::wstring ProgramFamily(const uint8_t* data, size_t size) {
  if (!data || !KnownVersion(data, size)) return {};
  uint64_t count = Be16(data + 4);
  if (12 + 16 * count > size) return {};
  uint64_t tableOff = 0, tableLen = 0;
  bool found = false;
  for (uint64_t i = 0; i < count && !found; ++i) {
    const uint8_t* rec = data + 12 + 16 * i;
    if (memcmp(rec, "name", 4) != 0) continue;
    tableOff = Be32(rec + 8);
    tableLen = Be32(rec + 12);
    found = true;
  }
  // The name table's own header takes 6 bytes, read just below.
  if (!found || tableLen < 6 || tableOff + tableLen > size) return {};
  const uint8_t* table = data + tableOff;
  uint64_t records = Be16(table + 2), storage = tableOff + Be16(table + 4);
  std::wstring name;
  for (uint64_t i = 0; i < records; ++i) {
    uint64_t at = 6 + 12 * i;
    // The record count comes from the file, so the table's length also ends the loop: with 30
    // bytes, records at 6 and 18 fit and the one at 30 does not.
    if (at + 12 > tableLen) break;
    const uint8_t* rec = table + at;
    uint32_t platform = Be16(rec), nameId = Be16(rec + 6), len = Be16(rec + 8), off = Be16(rec + 10);
    if (nameId != 1 || storage + off + len > size) continue;
    const uint8_t* str = data + storage + off;
    // The first non-empty UTF-16 name returns at once; a single-byte platform 1 name is only kept
    // in case none follows.
    if (platform == 0 || platform == 3) {
      std::wstring s;
      for (uint32_t k = 0; k + 1 < len; k += 2) s += (wchar_t)Be16(str + k);
      if (!s.empty()) return s;
    } else if (platform == 1 && name.empty()) {
      for (uint32_t k = 0; k < len; ++k) name += (wchar_t)str[k];
    }
  }
  return name;
}

bool MayRegister(const uint8_t* data, size_t size, const std::wstring& family,
                 const std::vector<std::wstring>& installed) {
  if (family.empty() || g_windowsMajor() < 10 || !TablesInside(data, size)) return false;
  for (const std::wstring& f : installed)
    if (lstrcmpiW(f.c_str(), family.c_str()) == 0) return false;
  return true;
}

bool FaceCovers(const std::wstring& face, const std::wstring& text) {
  HDC dc = GetDC(nullptr);
  LOGFONTW lf{};
  lf.lfHeight = -20;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t got[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, got);
  // GDI substitutes another face when the requested one is missing, so the name actually selected
  // is compared. A name cut to LF_FACESIZE fails here too.
  bool ok = lstrcmpiW(got, face.c_str()) == 0;
  if (ok) {
    std::wstring chars;
    for (wchar_t c : text)
      if (c > 0x20) chars += c;
    std::vector<WORD> glyphs(chars.size());
    ok = !chars.empty() &&
         GetGlyphIndicesW(dc, chars.c_str(), (int)chars.size(), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) !=
             GDI_ERROR;
    if (ok) {
      size_t have = std::count_if(glyphs.begin(), glyphs.end(), [](WORD g) { return g != 0xFFFF; });
      // Whole-number form of the 97 % rule: 33 of 34 passes (3300 against 3298), 32 of 33 does not
      // (3200 against 3201).
      ok = have * 100 >= chars.size() * 97;
    }
  }
  // The font must leave the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return ok;
}

std::wstring LoadEmbeddedFont(FPDF_FONT font) {
  static std::map<std::string, std::wstring> loaded;
  if (!font) return {};
  std::string raw(161, '\0');
  size_t n = FPDFFont_GetBaseFontName(font, raw.data(), raw.size());
  raw.resize(n > 0 && n <= raw.size() ? n - 1 : 0);
  auto it = loaded.find(raw);
  if (it != loaded.end()) return it->second;
  std::wstring family;
  size_t size = 0;
  // The call with a null buffer only asks for the size, which is bounded before memory is
  // allocated.
  if (FPDFFont_GetIsEmbedded(font) == 1 && FPDFFont_GetFontData(font, nullptr, 0, &size) && size >= 513 &&
      size < 64u * 1024 * 1024) {
    std::vector<uint8_t> data(size);
    size_t got = 0;
    if (FPDFFont_GetFontData(font, data.data(), data.size(), &got) && got == size) {
      family = ProgramFamily(data.data(), data.size());
      if (!MayRegister(data.data(), data.size(), family, InstalledFonts())) family.clear();
      DWORD fonts = 0;
      // Windows keeps its own copy of the bytes, so the vector may go out of scope.
      if (!family.empty() && (!AddFontMemResourceEx(data.data(), (DWORD)data.size(), nullptr, &fonts) || !fonts))
        family.clear();
    }
  }
  // An empty result is stored as well, so a refused font is not read again.
  loaded[raw] = family;
  return family;
}
