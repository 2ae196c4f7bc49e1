// A contents list from a table-of-contents page: its links, or its lines with dot leaders and page numbers.
#include "shell/toc_list.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <fpdf_doc.h>
#include "core/app.h"
#include "core/page_text.h"

namespace {
// Builds bookmarks in two attempts: links are tried first, and dot-leader text only when they
// yield nothing. Links already know their target page, while text lines carry just a printed
// number, which PlacePrinted turns into a page index by searching for the titles on the pages that
// follow. Both passes fill the same list of Ent and parse titles with TocTitle. BookmarksFromToc
// then closes text pages it no longer needs and turns section numbers into a tree.
constexpr int kPagesExamined = 30, kLinksPerPage = 400, kVoters = 8, kVoteSpan = 40;

// Puts the former cursor back on every way out, including the early return when nothing was found.
struct WaitCursor {
  HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  ~WaitCursor() { SetCursor(old); }
};

// page is a zero-based index; printed is the number read from the line and is filled in by the
// text pass alone.
struct Ent {
  std::wstring title;
  int page = -1;
  bool hasY = false;
  double y = 0;
  int printed = -1;
};

struct Row {
  float top = 0;
  Ent ent;
};

// Thai digits count as digits: Thai contents pages number their entries with them.
int DigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  // The Thai digits lie in order from zero to nine, so 0x0E53 gives 3.
  if (c >= 0x0E50 && c <= 0x0E59) return c - 0x0E50;
  return -1;
}

bool AllDigits(const std::wstring& s) {
  return std::all_of(s.begin(), s.end(), [](wchar_t c) { return DigitValue(c) >= 0; });
}

// A link holds its target either directly or inside a GoTo action. For other action types the
// result stays null and FromLinks skips the link.
FPDF_DEST GoToDest(FPDF_DOCUMENT doc, FPDF_DEST dest, FPDF_ACTION action) {
  if (!dest && action && FPDFAction_GetType(action) == PDFACTION_GOTO) dest = FPDFAction_GetDest(doc, action);
  return dest;
}

void DestY(FPDF_DEST dest, Ent& e) {
  FPDF_BOOL hasX = 0, hasY = 0, hasZoom = 0;
  FS_FLOAT x = 0, y = 0, zoom = 0;
  if (FPDFDest_GetLocationInPage(dest, &hasX, &hasY, &hasZoom, &x, &y, &zoom) && hasY) {
    e.hasY = true;
    e.y = y;
  }
}

// Pass 1: a page with at least 4 links to pages of the document whose texts read as contents entries.
void FromLinks(App* a, int examined, int n, std::vector<Ent>& out) {
  for (int p = 0; p < examined; ++p) {
    FPDF_PAGE page = a->pdf.Page(p);
    FPDF_TEXTPAGE tp = page ? a->pdf.Text(p) : nullptr;
    if (!tp) continue;
    std::vector<Row> rows;
    int pos = 0;
    FPDF_LINK link = nullptr;
    while ((int)rows.size() < kLinksPerPage && FPDFLink_Enumerate(page, &pos, &link)) {
      FPDF_DEST dest = GoToDest(a->pdf.doc, FPDFLink_GetDest(a->pdf.doc, link), FPDFLink_GetAction(link));
      FS_RECTF r;
      if (!dest || !FPDFLink_GetAnnotRect(link, &r)) continue;
      int target = FPDFDest_GetDestPageIndex(a->pdf.doc, dest);
      if (target < 0 || target >= n) continue;
      float hi = std::max(r.top, r.bottom), lo = std::min(r.top, r.bottom);
      unsigned short buf[400] = {};
      // The rectangle is widened by a point on each side to catch glyphs at the link's edge. At
      // most 399 units go into 400 zeroed ones, so the text stays terminated.
      FPDFText_GetBoundedText(tp, r.left - 1, hi + 1, r.right + 1, lo - 1, buf, 399);
      std::wstring text = ReaderText(reinterpret_cast<wchar_t*>(buf));
      Row row;
      row.ent.title = TocTitle(text, nullptr);
      if (row.ent.title.size() < 2 || AllDigits(row.ent.title)) continue;
      row.ent.page = target;
      DestY(dest, row.ent);
      row.top = hi;
      // A link whose top lies within 3 points of a kept one counts as the same line and is
      // dropped.
      if (std::any_of(rows.begin(), rows.end(), [&](const Row& o) { return std::fabs(o.top - hi) < 3.0f; })) continue;
      rows.push_back(std::move(row));
    }
    if (rows.size() < 4) continue;
    // Page coordinates grow upwards, so descending tops give reading order whatever the order of
    // the annotations.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.top > y.top; });
    for (auto& r : rows) out.push_back(std::move(r.ent));
  }
}

bool IsContentsLine(const std::wstring& line) {
  return line.find(L"....") != std::wstring::npos || line.find(L". . .") != std::wstring::npos ||
         line.find(L'\u2026') != std::wstring::npos;
}

// Pass 2: a page with at least 4 lines "title .... 12"; returns the last such page, -1 when none.
int FromLines(App* a, int examined, std::vector<Ent>& out) {
  int contentsPage = -1;
  for (int p = 0; p < examined; ++p) {
    FPDF_TEXTPAGE tp = a->pdf.Text(p);
    int count = tp ? FPDFText_CountChars(tp) : 0;
    if (count < 40) continue;
    std::wstring text = PageText(tp, 0, count);
    std::vector<Ent> found;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find_first_of(L"\r\n", start);
      if (end == std::wstring::npos) end = text.size();
      std::wstring line = text.substr(start, end - start);
      start = end + 1;
      if (line.empty() || !IsContentsLine(line)) continue;
      Ent e;
      e.title = TocTitle(line, &e.printed);
      if (e.printed > 0 && e.title.size() >= 2) found.push_back(std::move(e));
    }
    if (found.size() < 4) continue;
    // A list that runs over several pages is joined in page order, but each page needs four
    // entries of its own to count.
    out.insert(out.end(), found.begin(), found.end());
    contentsPage = p;
  }
  return contentsPage;
}

// Maps printed page numbers to page indices by one offset, voted for by where the first titles appear again.
void PlacePrinted(App* a, int contentsPage, int n, std::vector<Ent>& ents) {
  std::map<int, int> votes;
  for (size_t i = 0; i < ents.size() && i < (size_t)kVoters; ++i) {
    int printed = ents[i].printed;
    // With printed 5 and contentsPage 2 the search covers indices 3 to 47, or fewer when the
    // document ends earlier.
    int last = std::min(printed + contentsPage + kVoteSpan + 1, n);
    for (int q = contentsPage + 1; q < last; ++q) {
      bool cached = q < (int)a->pdf.texts.size() && a->pdf.texts[q];
      FPDF_TEXTPAGE tp = a->pdf.Text(q);
      if (!tp) continue;
      FPDF_SCHHANDLE sch = FPDFText_FindStart(tp, reinterpret_cast<FPDF_WIDESTRING>(ents[i].title.c_str()), 0, 0);
      bool hit = sch && FPDFText_FindNext(sch);
      if (sch) FPDFText_FindClose(sch);
      // A text page opened just for this search is closed again, so the search does not leave
      // dozens of them loaded; one that was loaded before stays.
      if (!cached) {
        FPDFText_ClosePage(tp);
        a->pdf.texts[q] = nullptr;
      }
      if (hit) {
        // A title printed as page 1 and found at index 4 votes for offset 3. Only the first page
        // that contains it counts.
        ++votes[q - printed];
        break;
      }
    }
  }
  // Without any vote the first entry is placed right after the contents page: contentsPage 2 and
  // printed 1 give offset 2, so index 3.
  int offset = contentsPage + 1 - ents[0].printed, best = 0;
  for (const auto& [off, count] : votes)  // ascending offsets: the smallest wins a tie
    if (count > best) {
      best = count;
      offset = off;
    }
  for (auto& e : ents) e.page = std::clamp(e.printed + offset, 0, n - 1);
}
}  // namespace

void BookmarksFromToc(App* a) {
  WaitCursor wait;
  int n = FPDF_GetPageCount(a->pdf.doc);
  int examined = std::min(n, kPagesExamined);
  std::vector<Ent> ents;
  FromLinks(a, examined, n, ents);
  if (ents.empty()) {
    int contentsPage = FromLines(a, examined, ents);
    if (!ents.empty()) PlacePrinted(a, contentsPage, n, ents);
  }
  for (int p = 0; p < examined && p < (int)a->pdf.texts.size(); ++p)
    if (a->pdf.texts[p] && p != a->curPage) {
      FPDFText_ClosePage(a->pdf.texts[p]);
      a->pdf.texts[p] = nullptr;
    }
  if (ents.empty()) return;
  // 4 is the highest value TocLevel returns. Subtracting the minimum puts the shallowest titles at
  // level 0.
  int minLevel = 4;
  for (const auto& e : ents) minLevel = std::min(minLevel, TocLevel(e.title));
  // No entry is more than one level deeper than the one before it; the first is at level 0.
  std::vector<int> stack;
  for (const auto& e : ents) {
    // stack holds the bookmark indices of the previous entry and its ancestors, so its size is the
    // deepest level allowed here. Raw levels 0 then 2 become 0 then 1.
    int level = std::min(TocLevel(e.title) - minLevel, (int)stack.size());
    int index = (int)a->bookmarks.size();
    BmItem row;
    row.level = level;
    row.page = e.page;
    row.title = e.title;
    row.hasY = e.hasY;
    row.y = e.y;
    if (level > 0) {
      row.parent = stack[level - 1];
      a->bookmarks[row.parent].hasChildren = true;
    }
    stack.resize(level);
    stack.push_back(index);
    a->bookmarks.push_back(std::move(row));
  }
  a->bmFromToc = true;
}

std::wstring TocTitle(std::wstring text, int* printed) {
  for (auto& c : text)
    if (c == L'\t' || c == L'\n' || c == L'\r' || c == 0xFFFE || c == 0xFFFF) c = L' ';
  if (printed) {
    *printed = -1;
    size_t end = text.find_last_not_of(L' ');
    end = end == std::wstring::npos ? 0 : end + 1;
    size_t digits = 0;
    while (digits < end && DigitValue(text[end - 1 - digits]) >= 0) ++digits;
    // Five or more trailing digits are not taken as a page number, and printed stays -1.
    if (digits >= 1 && digits <= 4) {
      int value = 0;
      for (size_t i = end - digits; i < end; ++i) value = value * 10 + DigitValue(text[i]);
      *printed = value;
    }
  }
  size_t cut = std::wstring::npos;
  for (size_t i = 0; i + 3 <= text.size(); ++i) {
    // "2.3 Scope .... 12" is cut at the leaders and ends as "2.3 Scope" with printed 12. The
    // single dot in the section number does not match.
    if (text[i] == L'\u2026' || text.compare(i, 3, L"...") == 0 || text.compare(i, 3, L". .") == 0) {
      cut = i;
      break;
    }
  }
  if (cut == std::wstring::npos && !text.empty() && text.back() == L'\u2026') cut = text.size() - 1;
  if (cut != std::wstring::npos) text.resize(cut);
  while (!text.empty() && (text.back() == L'.' || text.back() == L' ')) text.pop_back();
  size_t lead = text.find_first_not_of(L' ');
  return lead == std::wstring::npos ? std::wstring() : text.substr(lead);
}

int TocLevel(const std::wstring& title) {
  int dots = 0;
  bool digit = false;
  for (size_t i = 0; i < title.size(); ++i) {
    wchar_t c = title[i];
    if (DigitValue(c) >= 0) {
      digit = true;
    } else if (c == L'.') {
      // "2.3.1" counts 2. The dot in "2. Scope" has no digit after it and adds no level.
      if (i + 1 < title.size() && DigitValue(title[i + 1]) >= 0) ++dots;
    } else {
      break;
    }
  }
  return digit ? std::min(dots, 4) : 0;
}
