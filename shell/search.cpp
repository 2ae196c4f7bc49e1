// Text search: every hit of every page collected at once, then stepped through cyclically.
#include "shell/search.h"
#include <algorithm>
#include <climits>
#include "core/app.h"
#include "core/page_text.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
struct WaitCursor {
  HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  ~WaitCursor() { SetCursor(old); }
};

// Collects the hits of every page into App::matches and chooses where stepping starts.
void NewSearch(App* a, const std::wstring& text, bool forward) {
  WaitCursor wait;
  a->matches.clear();
  a->lastQuery = text;
  a->matchIdx = -1;
  int n = FPDF_GetPageCount(a->pdf.doc);
  for (int p = 0; p < n; ++p) {
    bool cached = p < (int)a->pdf.texts.size() && a->pdf.texts[p];
    FPDF_TEXTPAGE tp = a->pdf.Text(p);
    if (!tp) continue;
    // PDFium's hits, and the words broken by a line-end hyphen that its search does not see, in page order.
    std::vector<std::pair<int, int>> hits;
    FPDF_SCHHANDLE sch = FPDFText_FindStart(tp, reinterpret_cast<FPDF_WIDESTRING>(text.c_str()), 0, 0);
    while (sch && FPDFText_FindNext(sch)) hits.push_back({FPDFText_GetSchResultIndex(sch), FPDFText_GetSchCount(sch)});
    if (sch) FPDFText_FindClose(sch);
    auto broken = HyphenBrokenHits(tp, text);
    if (!broken.empty()) {
      hits.insert(hits.end(), broken.begin(), broken.end());
      std::stable_sort(hits.begin(), hits.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    }
    for (const auto& [start, chars] : hits) {
      Match m;
      m.page = p;
      int count = FPDFText_CountRects(tp, start, chars);
      for (int r = 0; r < count; ++r) {
        double l, t, rt, b;
        if (FPDFText_GetRect(tp, r, &l, &t, &rt, &b)) m.rects.push_back({(float)l, (float)t, (float)rt, (float)b});
      }
      if (!m.rects.empty()) a->matches.push_back(std::move(m));
    }
    // A search does not keep every text page of the document loaded.
    if (!cached) {
      FPDFText_ClosePage(tp);
      a->pdf.texts[p] = nullptr;
    }
  }
  if (a->matches.empty()) {
    Toast(T(L"ไม่พบผลลัพธ์สำหรับ “") + text + L"”");
    return;
  }
  // Stepping lands on the first hit at or after the current page in both directions. When every hit lies before
  // it, forward wraps to the first hit and backward starts from the last one.
  int k = -1;
  for (int i = 0; i < (int)a->matches.size(); ++i)
    if (a->matches[i].page >= a->curPage) { k = i; break; }
  if (k >= 0) a->matchIdx = forward ? k - 1 : k + 1;
  else a->matchIdx = forward ? -1 : 0;
}

// Steps to the next or previous hit and brings it a third down the view.
void StepAndShow(App* a, bool forward) {
  int n = (int)a->matches.size();
  a->matchIdx = (n + (a->matchIdx + (forward ? 1 : -1)) % n) % n;
  const Match& m = a->matches[a->matchIdx];
  int p = m.page;
  a->curPage = p;
  if (!App::continuous && !(p < (int)a->pageShown.size() && a->pageShown[p])) {
    a->scrollY = 0;
    UpdatePages(false);
  }
  if (p < (int)a->pageY.size()) {
    int viewH = App::rcView.bottom - App::rcView.top;
    const FS_RECTF& r = m.rects[0];
    a->scrollY = ContentTop(p, r.left, r.bottom, r.right, r.top) - viewH / 3;
    SyncScroll();
    // Across, a hit outside the view (a page wider than the view, turned or zoomed) comes a third in from the left.
    int left = INT_MAX, right = INT_MIN;
    for (POINT c : {PageToDev(p, r.left, r.bottom), PageToDev(p, r.right, r.top)}) {
      left = std::min(left, (int)c.x);
      right = std::max(right, (int)c.x);
    }
    if (left < App::rcView.left || right > App::rcView.right - ui::Dp(16))
      a->scrollX += left - (App::rcView.left + (App::rcView.right - App::rcView.left) / 3);
  }
  SyncScroll();
  Repaint();
}
}  // namespace

void RunSearch(bool forward) {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  wchar_t buf[256] = {};
  if (App::hFind) GetWindowTextW(App::hFind, buf, 256);
  std::wstring text = buf;
  if (text.empty()) {
    // The last query goes too: typing it again must search afresh, not step through an empty list.
    a->matches.clear();
    a->matchIdx = -1;
    a->lastQuery.clear();
  } else {
    if (text != a->lastQuery) NewSearch(a, text, forward);
    if (!a->matches.empty()) StepAndShow(a, forward);
  }
  Layout();
  Repaint();
}
