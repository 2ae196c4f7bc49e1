// Page text as a reader takes it: PDFium's marks removed, words broken by a line-end hyphen joined.
#include "core/page_text.h"
#include <windows.h>
#include <fpdf_edit.h>
#include <algorithm>

namespace {
constexpr wchar_t kMark = 0xFFFE;  // PDFium's line-end hyphen, or a character mapped to nothing

bool NonCharacter(uint32_t c) { return (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF); }

// White space between the words of a search, as PDFium's own search allows it.
bool Space(wchar_t c) { return c == L' ' || c == L'\r' || c == L'\n' || c == L'\t' || c == 0xA0; }

void Lower(std::wstring& s) {
  if (!s.empty()) CharLowerBuffW(s.data(), (DWORD)s.size());
}
}  // namespace

std::wstring ReaderText(const std::wstring& raw, bool endsWithHyphen) {
  std::wstring out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    wchar_t c = raw[i];
    if (c == kMark && endsWithHyphen && i + 1 == raw.size()) {
      out += L'-';
      break;
    }
    if (IS_HIGH_SURROGATE(c) && i + 1 < raw.size() && IS_LOW_SURROGATE(raw[i + 1])) {
      uint32_t cp = 0x10000 + ((uint32_t)(c - 0xD800) << 10) + (uint32_t)(raw[i + 1] - 0xDC00);
      if (!NonCharacter(cp)) out.append(raw, i, 2);
      ++i;
      continue;
    }
    if (!NonCharacter(c)) out += c;
  }
  return out;
}

std::wstring PageText(FPDF_TEXTPAGE tp, int start, int count) {
  if (!tp || start < 0 || count <= 0) return {};
  std::vector<unsigned short> buf((size_t)count + 1, 0);
  int got = FPDFText_GetText(tp, start, count, buf.data());  // counts the terminating zero
  size_t len = 0;
  while (len + 1 < (size_t)std::max(got, 0) && len < (size_t)count && buf[len]) ++len;
  std::wstring raw(reinterpret_cast<const wchar_t*>(buf.data()), len);
  return ReaderText(raw, FPDFText_IsHyphen(tp, start + count - 1) == 1);
}

std::wstring ObjectText(FPDF_PAGEOBJECT obj, FPDF_TEXTPAGE tp) {
  unsigned long bytes = tp ? FPDFTextObj_GetText(obj, tp, nullptr, 0) : 0;
  if (bytes <= 2) return {};
  std::vector<unsigned short> buf(bytes / 2 + 1, 0);
  FPDFTextObj_GetText(obj, tp, (FPDF_WCHAR*)buf.data(), bytes);
  std::wstring raw;
  for (size_t k = 0; k < buf.size() && buf[k]; ++k) raw += buf[k] == 2 ? L'-' : (wchar_t)buf[k];
  return ReaderText(raw);
}

std::vector<std::pair<int, int>> HyphenBrokenHits(FPDF_TEXTPAGE tp, const std::wstring& query) {
  std::vector<std::pair<int, int>> hits;
  int n = tp ? FPDFText_CountChars(tp) : 0;
  // The page's characters without the hyphen marks, each with its character index and whether a mark
  // stood right before it.
  std::wstring text;
  std::vector<int> at;
  std::vector<char> afterMark;
  bool any = false, pending = false;
  for (int i = 0; i < n; ++i) {
    if (FPDFText_IsHyphen(tp, i) == 1) {
      any = pending = true;
      continue;
    }
    unsigned int u = FPDFText_GetUnicode(tp, i);
    if (u == 0 || NonCharacter(u)) continue;
    text += (wchar_t)u;
    at.push_back(i);
    afterMark.push_back(pending);
    pending = false;
  }
  if (!any) return hits;
  std::vector<std::wstring> words;
  for (size_t i = 0; i < query.size();) {
    while (i < query.size() && Space(query[i])) ++i;
    size_t j = i;
    while (j < query.size() && !Space(query[j])) ++j;
    if (j > i) words.push_back(query.substr(i, j - i));
    i = j;
  }
  if (words.empty()) return hits;
  for (auto& w : words) Lower(w);
  Lower(text);
  for (size_t s = 0; s < text.size(); ++s) {
    size_t p = s;
    bool ok = true, broken = false;
    for (size_t w = 0; ok && w < words.size(); ++w) {
      if (w > 0) {
        size_t q = p;
        while (q < text.size() && Space(text[q])) ++q;
        if (q == p) ok = false;
        p = q;
      }
      for (size_t k = 0; ok && k < words[w].size(); ++k, ++p) {
        if (p >= text.size() || text[p] != words[w][k]) ok = false;
        else if (p > s && afterMark[p]) broken = true;
      }
    }
    // Hits that no mark breaks are PDFium's own.
    if (!ok || !broken) continue;
    hits.push_back({at[s], at[p - 1] - at[s] + 1});
    s = p - 1;
  }
  return hits;
}
