// The Split PDF command and the plan and writer that the --split automation shares with it.
#include "operations/split.h"
#include <algorithm>
#include <cwchar>
#include <set>
#include <utility>
#include "core/app.h"
#include "core/page_copy.h"
#include "core/save.h"
#include "core/wait_cursor.h"
#include "operations/operations.h"
#include "operations/page_ops.h"
#include "operations/print_job.h"
#include "shell/bookmarks.h"
#include "shell/paths.h"
#include "shell/tabs.h"
#include "ui/field_dialogs.h"
#include "ui/messages.h"
#include "ui/progress_box.h"
#include "ui/strings.h"
#include "ui/system_dialogs.h"
#include "ui/translations.h"

namespace {
// stem-first or stem-first-last, page numbers counted from 1.
std::wstring RangeName(const std::wstring& stem, const std::vector<int>& pages) {
  // The pages are zero-based and must not be empty. Only the first and last are named: {0, 1, 2}
  // gives stem-1-3 and {4} gives stem-5.
  std::wstring name = stem + L"-" + std::to_wstring(pages.front() + 1);
  if (pages.size() >= 2) name += L"-" + std::to_wstring(pages.back() + 1);
  return name;
}

// Both ends are included; a from beyond to gives an empty list.
std::vector<int> Span(int from, int to) {
  std::vector<int> pages;
  for (int p = from; p <= to; ++p) pages.push_back(p);
  return pages;
}

// wcstoll reads the leading number and ignores what follows, so "2 x" counts as 2; text without a
// number reads as 0 and is refused.
std::vector<SplitPart> PlanEvery(const std::wstring& arg, int n, const std::wstring& stem, std::wstring& err) {
  long long every = wcstoll(arg.c_str(), nullptr, 10);
  if (every <= 0) {
    err = T(L"จำนวนหน้าต่อไฟล์ต้องเป็นตัวเลขตั้งแต่ 1 ขึ้นไป");
    return {};
  }
  std::vector<SplitPart> plan;
  // With 5 pages and 2 per file the spans are 0-1, 2-3 and 4-4, the last one cut short at n. The
  // 64-bit counter lets a huge number typed by the user end the loop after one part.
  for (long long k = 0; k < n; k += every) {
    auto pages = Span((int)k, (int)std::min<long long>(k + every, n) - 1);
    // The name is built before the list is moved away: the items of a braced list are evaluated
    // from left to right.
    plan.push_back({RangeName(stem, pages), std::move(pages)});
  }
  return plan;
}

// Mode 1 makes one part of each piece between commas or semicolons; mode 3 joins the pages of all
// pieces into a single part, in the order typed and without removing repeats.
std::vector<SplitPart> PlanRanges(int mode, const std::wstring& arg, int n, const std::wstring& stem,
                                  std::wstring& err) {
  std::vector<SplitPart> plan;
  std::vector<int> all;
  size_t start = 0;
  // In "1-3;5" the first cut is at 3 and the next search starts at 4; the last piece cuts at the
  // end, 5, and start becomes 6, which ends the loop.
  while (start <= arg.size()) {
    size_t cut = arg.find_first_of(L",;", start);
    if (cut == std::wstring::npos) cut = arg.size();
    std::wstring piece = Trimmed(arg.substr(start, cut - start));
    start = cut + 1;
    // Doubled or trailing separators are harmless, as in "1-3,,5,".
    if (piece.empty()) continue;
    std::vector<int> pages = ParsePages(piece, n);
    // One unreadable piece drops the whole plan, and the message names that piece, so a typing
    // error never yields a partial split.
    if (pages.empty()) {
      err = T(L"ช่วงหน้าไม่ถูกต้อง: ") + piece;
      return {};
    }
    if (mode == 1) plan.push_back({RangeName(stem, pages), pages});
    else all.insert(all.end(), pages.begin(), pages.end());
  }
  if (mode == 3 && !all.empty()) plan.push_back({stem + T(L"-ที่เลือก"), std::move(all)});
  return plan;
}

// Splits the current tab's document at its top-level bookmarks, loading them first if that has not
// been done yet.
std::vector<SplitPart> PlanBookmarks(int n, const std::wstring& stem, std::wstring& err) {
  App* a = g_tab;
  if (!a->bmLoaded) LoadBookmarks();
  std::vector<std::pair<int, std::wstring>> marks;
  for (const BmItem& b : a->bookmarks)
    if (b.level == 0 && b.page >= 0 && b.page < n) marks.push_back({b.page, b.title});
  // Of several bookmarks on one page only the first in outline order is kept, which needs the
  // stable sort. Without this the earlier ones would get parts with no pages.
  std::stable_sort(marks.begin(), marks.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  marks.erase(std::unique(marks.begin(), marks.end(), [](const auto& x, const auto& y) { return x.first == y.first; }),
              marks.end());
  if (marks.empty()) {
    err = T(L"เอกสารนี้ไม่มีบุ๊กมาร์ก");
    return {};
  }
  // Pages ahead of the first bookmark go into the first part, so no page is lost. With 10 pages
  // and bookmarks at indexes 2 and 5, the parts are 0-4 and 5-9.
  marks[0].first = 0;
  std::vector<SplitPart> plan;
  for (size_t i = 0; i < marks.size(); ++i) {
    int last = i + 1 < marks.size() ? marks[i + 1].first - 1 : n - 1;
    // The running number keeps parts with equal titles apart. The title goes in raw here;
    // PartPaths makes it fit for a file name.
    plan.push_back({stem + L"-" + std::to_wstring(i + 1) + L" " + marks[i].second, Span(marks[i].first, last)});
  }
  return plan;
}
}  // namespace

// Any mode other than 0, 1 and 3 means bookmarks. err should come in empty: an empty plan gets the
// general message only when no planner gave a reason, so callers can show err whenever the plan is
// empty.
std::vector<SplitPart> SplitPlan(int mode, const std::wstring& arg, std::wstring& err) {
  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  int n = doc ? std::max(FPDF_GetPageCount(doc), 0) : 0;
  std::wstring stem = Stem(g_tab->title);
  std::vector<SplitPart> plan;
  if (mode == 0) plan = PlanEvery(arg, n, stem, err);
  else if (mode == 1 || mode == 3) plan = PlanRanges(mode, arg, n, stem, err);
  else plan = PlanBookmarks(n, stem, err);
  if (plan.empty() && err.empty()) err = T(L"ไม่มีหน้าให้แยก");
  return plan;
}

std::wstring SafeName(const std::wstring& name) {
  std::wstring out = name;
  for (wchar_t& c : out)
    if (c < 0x20 || wcschr(L"\"\\/:*?<>|", c)) c = L'_';
  // Cut before the trailing dots and blanks are trimmed, since the cut itself can leave one at the
  // end. "a/b: c." becomes "a_b_ c".
  if (out.size() > 100) out.resize(100);
  while (!out.empty() && (out.back() == L'.' || out.back() == L' ')) out.pop_back();
  return out.empty() ? L"_" : out;
}

// Names are compared in lower case because Windows file names ignore case: "A", "a", "A" become
// "A", "a (2)", "A (3)". Only names of this call are compared, not files already in the folder.
// The suffix comes on top of the 100 units of SafeName.
std::vector<std::wstring> PartPaths(const std::vector<SplitPart>& parts, const std::wstring& folder) {
  std::set<std::wstring> used;
  auto lower = [](std::wstring s) {
    if (!s.empty()) CharLowerBuffW(s.data(), (DWORD)s.size());
    return s;
  };
  std::vector<std::wstring> paths;
  for (const SplitPart& part : parts) {
    std::wstring base = SafeName(part.name), name = base;
    for (int b = 2; used.count(lower(name)); ++b) name = base + L" (" + std::to_wstring(b) + L")";
    used.insert(lower(name));
    paths.push_back(folder + L"\\" + name + L".pdf");
  }
  return paths;
}

// Returns the number of parts written. run may be null when the caller needs only that; otherwise
// it is reset first and tells refusal, failure and Cancel apart.
int WriteParts(const std::vector<SplitPart>& parts, const std::wstring& folder, WriteRun* run) {
  WriteRun own;
  WriteRun& r = run ? *run : own;
  r = WriteRun{};
  r.total = (int)parts.size();
  App* tab = g_tab;  // the run's document, whatever tab is current later
  std::vector<std::wstring> paths = PartPaths(parts, folder);
  // Every name is looked at before anything is written: a refused split writes nothing.
  for (const std::wstring& path : paths) {
    r.refused = HeldFileRefusal(path);
    if (!r.refused.empty()) return 0;
  }
  WaitCursor wait;
  // One part a step, behind a box that counts the parts and can stop the run; between parts the window
  // answers. The parts already written stay; a part that cannot be written ends the run there.
  ui::ProgressBox box(g_quiet ? nullptr : App::hwnd, T(L"แยกไฟล์ PDF"));
  // One source serves all parts, so the document is prepared for copying once, at the first step,
  // rather than for each file.
  PageSource source;
  source.objectStreams = tab->objectStreams;
  for (int i = 0; i < r.total; ++i) {
    if (!box.Step(ui::StepText(T(L"ส่วนที่ "), i + 1, r.total))) {
      r.stopped = true;
      break;
    }
    if (i == 0 && !source.Ready(tab->pdf.doc, tab->openPassword)) {
      r.failed = WriteFailureText(paths[0], T(L"อ่านหน้าของเอกสารเพื่อคัดลอกไม่ได้"));
      break;
    }
    if (std::wstring why; !SavePagesAs(parts[i].pages, paths[i], &source, &why)) {
      r.failed = WriteFailureText(paths[i], why);
      break;
    }
    // Reached only after a successful save, and the loop ends at the first failure, so the files
    // written are the first r.written parts of the plan.
    ++r.written;
  }
  return r.written;
}

std::wstring SplitResultText(const WriteRun& run) {
  if (run.Whole()) return T(L"แยกเป็น ") + std::to_wstring(run.written) + T(L" ไฟล์");
  return UnfinishedText(run, T(L"หยุดแยกไฟล์แล้ว ไฟล์ที่เขียนเสร็จแล้วยังอยู่: "));
}

void SplitDoc() {
  // The last choice and page text are kept until the program ends and offered again next time.
  static int mode = 0;
  static std::wstring arg = L"1";
  App* tab = g_tab;  // the document split, whatever tab a box shown on the way leaves current
  if (!tab->pdf.doc) return;
  std::vector<DlgField> fields = {
      {3, T(L"แยกตาม"), nullptr, &mode,
       {T(L"ทุก N หน้า (ไฟล์ละ N หน้า)"), T(L"ช่วงหน้า (ช่วงละหนึ่งไฟล์)"), T(L"บุ๊กมาร์กระดับบนสุด (บุ๊กมาร์กละหนึ่งไฟล์)"),
        T(L"หน้าที่เลือกรวมเป็นไฟล์เดียว")}},
      {1, T(L"หน้าที่จะแยก"), &arg},
      {4, T(L"ทุก N หน้า: ใส่ตัวเลข เช่น 1 หรือ 2")},
      {4, T(L"ช่วงหน้าหรือหน้าที่เลือก: เช่น 1-3, 4-7, 8-")},
  };
  // The plan is read from the current tab, so the tab the dialog was opened for is made current
  // again, here and after each later dialog; if that fails, nothing is split.
  if (!FieldsDialog(T(L"แยกไฟล์ PDF"), fields, T(L"แยก"), 540) || !MakeCurrent(tab)) return;
  std::wstring err;
  // Planned before a destination is asked for, so a bad range is reported without choosing a
  // folder first.
  auto plan = SplitPlan(mode, arg, err);
  if (plan.empty()) {
    Error(err);
    return;
  }
  // The parts carry no protection: a document whose parts encrypted apart cannot be decrypted says so.
  if (!ProtectionCanBeDropped()) return;
  // Mode 3 yields exactly one part, so the user picks a file name instead of a folder.
  if (mode == 3) {
    const wchar_t* filter = g_en ? L"PDF files (*.pdf)\0*.pdf\0" : L"ไฟล์ PDF (*.pdf)\0*.pdf\0";
    std::wstring path = SaveDialog(SafeName(plan[0].name) + L".pdf", filter, L"pdf");
    if (!path.empty() && MakeCurrent(tab)) ExtractTo(plan[0].pages, path);
    return;
  }
  std::wstring folder = PickFolder(T(L"เลือกโฟลเดอร์สำหรับไฟล์ที่แยก"));
  if (!folder.empty() && MakeCurrent(tab)) SplitInto(plan, folder);
}

void SplitInto(const std::vector<SplitPart>& plan, const std::wstring& folder) {
  WriteRun run;
  WriteParts(plan, folder, &run);
  // A run that stopped at Cancel says so; one that was refused or failed is an error.
  if (run.refused.empty() && run.failed.empty()) Toast(SplitResultText(run));
  else Error(SplitResultText(run));
}
