// Byte forms of typed passwords: PDFDocEncoding, SASLprep, and the list a document is opened with.
#include "core/passwords.h"
#include "core/app.h"
#include <windows.h>
#include <algorithm>

namespace {

// Code points of PDFDocEncoding's bytes 0x18 to 0x1F and 0x80 to 0xA0 (0 where a byte has none).
const char16_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Entry i stands for byte 0x80 + i: U+20AC is at index 32, so it encodes as 0xA0. The zero at
// index 31 leaves byte 0x9F without a character.
const char16_t kHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
                            0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
                            0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC};

bool SpaceLike(wchar_t c) {
  return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// U+200B is listed here and in SpaceLike. SaslPrepared asks this function first, so that character
// is dropped and does not become a space.
bool MappedToNothing(wchar_t c) {
  return c == 0x00AD || c == 0x034F || c == 0x1806 || (c >= 0x180B && c <= 0x180D) || (c >= 0x200B && c <= 0x200D) ||
         c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

using NormalizeFn = int(WINAPI*)(int, const wchar_t*, int, wchar_t*, int);

// Looked up once and kept. normaliz.dll is loaded only when kernel32 lacks the function, and is
// not freed, so the pointer stays valid. Null when neither has it.
NormalizeFn Normalizer() {
  static NormalizeFn fn = [] {
    FARPROC p = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "NormalizeString");
    if (!p) {
      if (HMODULE m = LoadLibraryW(L"normaliz.dll")) p = GetProcAddress(m, "NormalizeString");
    }
    return reinterpret_cast<NormalizeFn>(reinterpret_cast<void*>(p));
  }();
  return fn;
}

}  // namespace

bool PdfDocEncoded(const std::string& utf8, std::string& out) {
  out.clear();
  std::wstring w = FromUtf8(utf8);
  // Without this test, text whose conversion came out empty would encode as an empty password.
  if (w.empty() && !utf8.empty()) return false;
  for (wchar_t c : w) {
    int b = -1;
    // These characters have the same number in PDFDocEncoding as in Unicode; the two tables cover
    // the others.
    if ((c < 0x18 || (c >= 0x20 && c < 0x7F)) || (c >= 0xA1 && c <= 0xFF && c != 0xAD)) b = c;
    for (int i = 0; b < 0 && i < 8; ++i)
      if (kLow[i] == c) b = 0x18 + i;
    for (int i = 0; b < 0 && i < 33; ++i)
      if (kHigh[i] && kHigh[i] == c) b = 0x80 + i;
    if (b < 0) return false;
    out += (char)b;
  }
  return true;
}

std::string SaslPrepared(const std::string& utf8) {
  std::wstring w;
  for (wchar_t c : FromUtf8(utf8)) {
    if (MappedToNothing(c)) continue;
    w += SpaceLike(c) ? L' ' : c;
  }
  NormalizeFn normalize = Normalizer();
  if (w.empty() || !normalize) return Utf8(w);
  const int kNormalizationKC = 5;
  // The first call only estimates the length. The second returns the real one, which can be
  // smaller, hence the resize.
  int n = normalize(kNormalizationKC, w.data(), (int)w.size(), nullptr, 0);
  if (n <= 0) return Utf8(w);
  std::wstring norm(n, L'\0');
  n = normalize(kNormalizationKC, w.data(), (int)w.size(), norm.data(), n);
  if (n <= 0) return Utf8(w);
  norm.resize(n);
  return Utf8(norm);
}

// The typed form stays first because PdfDoc::Load tries it on its own and starts its retries at
// index 1. A plain ASCII password gives just one form; "é", typed as C3 A9, adds E9.
std::vector<std::string> PasswordForms(const std::string& typed) {
  std::vector<std::string> forms = {typed};
  std::string pdfDoc;
  for (const std::string& form : {PdfDocEncoded(typed, pdfDoc) ? pdfDoc : typed, SaslPrepared(typed)})
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
  return forms;
}
