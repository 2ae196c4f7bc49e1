/*
 * Carries out the automation options of the command line against the open tab. Action codes are
 * decoded and replayed through the handlers for mouse, keyboard and commands, after an optional
 * demonstration that draws on the first page. Saving, printing, merging and splitting then work on
 * the document as those steps left it. Print and split report in a log file, which ReportNoWindow
 * also writes when the start fails before any run. The steps share g_tab and the static App state,
 * so their order matters.
 */
#include "shell/automation.h"
#include <cstdio>
#include "core/app.h"
#include "core/save.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "operations/print_job.h"
#include "operations/split.h"
#include "shell/commands.h"
#include "shell/keys.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/translations.h"
#include <gdiplus.h>
#include <algorithm>
#include <cstdlib>

namespace {
bool HasDoc() { return g_tab->pdf.doc != nullptr; }

// A result shown as the toast without its timer, so it stays until another toast replaces it.
void ShowResult(const std::wstring& text) {
  App::toast = text;
  if (App::hwnd) InvalidateRect(App::hwnd, nullptr, FALSE);
}

void Click(POINT p) {
  OnMove(p);
  OnLDown(p);
  OnLUp(p);
}

void RunAction(const CmdLine& c, int code) {
  Action a = DecodeAction(code);
  switch (a.kind) {
    case ActionKind::Button: {
      POINT p{0, 0};
      for (const auto& b : App::btns)
        if (b.cmd == a.value) {
          // Aims at the middle of the first button with this command. Without a match the point
          // stays at 0, 0 and the click goes there.
          p = {(b.rc.left + b.rc.right) / 2, (b.rc.top + b.rc.bottom) / 2};
          break;
        }
      Click(p);
      App::tipOn = true;
      break;
    }
    case ActionKind::Command: Command(a.value, -1); break;
    case ActionKind::Tap: Click(a.pt); break;
    case ActionKind::Double:
      OnMove(a.pt);
      // When OnDblClick returns false, the second press is handled as an ordinary one. The release
      // follows in both cases.
      if (!OnDblClick(a.pt)) OnLDown(a.pt);
      OnLUp(a.pt);
      break;
    case ActionKind::Type: {
      // Codes typed with --run may name entries that were never given.
      if ((size_t)a.value >= c.texts.size()) break;
      const std::wstring& text = c.texts[a.value];
      // A focused form field gets the text one character at a time. Otherwise an open text editor
      // has its whole content replaced and is then ended; with neither, the text is dropped.
      if (g_tab->formFocus) {
        for (wchar_t ch : text) FormChar(ch);
      } else if (App::te.on) {
        SetWindowTextW(App::hText, text.c_str());
        EndTextEdit(true);
      }
      break;
    }
    case ActionKind::Drag: {
      if ((size_t)a.value >= c.drags.size()) break;
      auto path = DragPath(c.drags[a.value]);
      // The pointer is moved to the start before the press, and the release happens at path[6],
      // where the last move ended.
      OnMove(path[0]);
      OnLDown(path[0]);
      for (int k = 1; k <= 6; ++k) OnMove(path[k]);
      OnLUp(path[6]);
      break;
    }
    case ActionKind::Key: OnKey((unsigned)a.value); break;
    case ActionKind::Find:
      if ((size_t)a.value >= c.texts.size()) break;
      SetWindowTextW(App::hFind, c.texts[a.value].c_str());
      Command(CmdFindNext, -1);
      break;
  }
}

// Leaves form input, organise mode and selections and switches to a tool, as the tool buttons do.
void DemoTool(Tool t) {
  App* a = g_tab;
  CommitFormFocus();
  SetOrganize(false);
  App::tool = t;
  a->boxSel = false;
  a->selAdded = -1;
  a->selPage = a->selStart = a->selEnd = -1;
  Layout();
  UpdatePages(true);
  Layout();
  Repaint();
}

void RunDemo() {
  App* a = g_tab;
  DemoTool(Tool::Draw);
  // Stays far outside the window when the first page is not shown, so the stroke below misses the
  // view.
  POINT o{-32000, -32000};
  if (!a->pageShown.empty() && a->pageShown[0] && !a->pageX.empty() && !a->pageY.empty()) {
    int viewW = App::rcView.right - App::rcView.left;
    // Window position of the page's left edge. Content narrower than the view is centred: a view
    // of 1000 and content of 800 add 100. Wider content adds nothing and only scrolling shifts it.
    o.x = App::rcView.left + a->pageX[0] + std::max(0, viewW - a->contentW) / 2 - a->scrollX;
    o.y = App::rcView.top + a->pageY[0] - a->scrollY;
  }
  OnLDown({o.x + 80, o.y + 330});
  // A zigzag in steps of 40, alternating between 370 and 330. The eighth move ends at 80 + 320 =
  // 400 and 330, just where the button is released.
  for (int i = 1; i <= 8; ++i) OnMove({o.x + 80 + 40 * i, o.y + (i % 2 ? 370 : 330)});
  OnLUp({o.x + 400, o.y + 330});
  DemoTool(Tool::Select);

  App::signature = {{{0, 60}, {40, 0}, {80, 60}, {120, 10}, {170, 50}}, {{10, 75}, {180, 70}}};
  InsertSignature();

  double w = 0, h = 0;
  // The entry may be null even when the list is not empty. The size is then asked for by index,
  // which needs no loaded page, and a fixed size is the last resort.
  FPDF_PAGE page = a->pdf.pages.empty() ? nullptr : a->pdf.pages[0];
  if (page) {
    w = FPDF_GetPageWidthF(page);
    h = FPDF_GetPageHeightF(page);
  } else {
    FS_SIZEF size{};
    if (FPDF_GetPageSizeByIndexF(a->pdf.doc, 0, &size)) {
      w = size.width;
      h = size.height;
    } else {
      w = 595;
      h = 842;
    }
  }
  w = std::max(w, 1.0);
  h = std::max(h, 1.0);
  FPDF_PAGEOBJECT text = MakeTextPath(
      L"ทดสอบตัดคำภาษาไทย ที่นี่ น้ำ ปั๊ม ผู้ใหญ่ กตัญญู ป้ำเป๋อ ข้อความยาวเพื่อดูว่าขึ้นบรรทัดใหม่ตรงขอบคำหรือไม่ Text tool wraps at word boundaries",
      16, PALETTE[1], 300, 255, 0, 0, nullptr);
  if (!text) return;
  // PDF coordinates rise from the bottom edge, so h - 330 places the text 330 points below the
  // top; a height of 842 gives 512.
  FPDFPageObj_Transform(text, 1, 0, 0, 1, 60, h - 330);
  AddObj(0, text, a->nextGroup++);
  PageChanged(0);
}

void RunPrintStep(const CmdLine& c) {
  PrintJob job = AutomationPrintJob();
  LoadPrinter(job);
  int n = FPDF_GetPageCount(g_tab->pdf.doc);
  job.pages.clear();
  for (int i = 0; i < n; ++i) job.pages.push_back(i);
  // Applied after LoadPrinter, so the keywords have the last word over whatever it put into the
  // job.
  ApplyPrintMode(job, c.printMode);
  std::wstring refused = HeldFileRefusal(c.printOut);
  // A refusal skips printing altogether, and its text takes the place of g_printErr in the result.
  // For out.pdf the log is out.pdf.log.
  bool ok = refused.empty() && RunPrint(job, c.printOut.c_str());
  std::wstring result = (ok ? L"PRINT OK " : L"PRINT FAILED: ") + (refused.empty() ? g_printErr : refused);
  ShowResult(result);
  WriteResultFile(c.printOut + L".log", result);
}

void RunMergeTest(const std::wstring& value) {
  std::vector<std::wstring> files;
  if (HasDoc()) files.push_back(L"");  // the open document
  size_t start = 0;
  for (;;) {
    size_t bar = value.find(L'|', start);
    // For "a.pdf|b.pdf" the first pass takes 5 characters and moves start to 6; the second finds
    // no bar, takes the rest and ends the loop.
    files.push_back(value.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
  if (MergeDialog(files)) BuildFromFiles(files, true, T(L"ไฟล์ที่รวม"));
}

void RunSplit(const std::wstring& value) {
  SplitSpec spec;
  std::wstring result;
  if (!ParseSplitSpec(value, spec)) {
    // Without its three fields the value names no ranges, or no folder to write into.
    result = L"ERROR: " + std::wstring(T(L"ช่วงหน้าไม่ถูกต้อง: ")) + value;
    if (spec.folder.empty()) {
      ShowResult(result);
      return;
    }
  } else {
    std::wstring error;
    // Nothing is written until the plan has no error and the protection check passes. Each of
    // these outcomes ends as one line in split.log.
    auto parts = SplitPlan(spec.mode, spec.ranges, error);
    if (!error.empty()) result = L"ERROR: " + error;
    else if (!ProtectionCanBeDropped()) result = L"ERROR: " + std::wstring(PartsLockedText());
    else {
      // SPLIT only when every part of the plan stands; else what stopped the run, and where.
      WriteRun run;
      WriteParts(parts, spec.folder, &run);
      result = run.Whole() ? L"SPLIT " + std::to_wstring(run.written) : L"ERROR: " + SplitResultText(run);
    }
  }
  WriteResultFile(spec.folder + L"\\split.log", result);
}
}  // namespace

Action DecodeAction(int code) {
  auto point = [](int v) -> POINT {
    int x = v / 4000;
    // A point is packed as x * 4000 + y, so y must stay below 4000: 480045 gives x 120 and y 45.
    return {x, v - 4000 * x};
  };
  // Negative codes are buttons, so -57 means button 57. The other kinds occupy consecutive bands,
  // and each test relies on the earlier ones having ruled out the lower bands; a new kind must
  // keep the bases ascending.
  if (code < 0) return {ActionKind::Button, -code, {}};
  if (code < kTapBase) return {ActionKind::Command, code, {}};
  if (code < kDblBase) return {ActionKind::Tap, 0, point(code - kTapBase)};
  if (code < kTypeBase) return {ActionKind::Double, 0, point(code - kDblBase)};
  if (code < kDragBase) return {ActionKind::Type, code - kTypeBase, {}};
  if (code < kKeyBase) return {ActionKind::Drag, code - kDragBase, {}};
  if (code < kFindBase) return {ActionKind::Key, code - kKeyBase, {}};
  return {ActionKind::Find, code - kFindBase, {}};
}

std::array<POINT, 7> DragPath(const std::array<int, 4>& d) {
  std::array<POINT, 7> path;
  path[0] = {d[0], d[1]};
  // Multiplies before dividing to keep the integer steps even. From 0 to 100 they are 16, 33, 50,
  // 66 and 83; the end is set directly, so rounding cannot miss it.
  for (int k = 1; k <= 5; ++k) path[k] = {d[0] + k * (d[2] - d[0]) / 6, d[1] + k * (d[3] - d[1]) / 6};
  path[6] = {d[2], d[3]};
  return path;
}

PrintJob AutomationPrintJob() {
  PrintJob job;
  job.printer = L"Microsoft Print to PDF";
  job.copies = 1;
  job.orientation = 0;
  job.scaleMode = 0;
  job.scalePct = 100;
  job.subset = 0;
  job.layout = 0;
  job.perSheet = 4;
  job.duplex = 0;
  job.collate = true;
  job.gray = false;
  job.annots = true;
  job.border = false;
  job.reverse = false;
  for (auto& g : job.geom) g = {8.27, 11.69, 0, 0, 8.27, 11.69};
  job.paperSel = -1;
  return job;
}

void ApplyPrintMode(PrintJob& job, const std::wstring& mode) {
  // The shortest keywords have three characters, so a shorter mode changes nothing.
  if (mode.size() < 3) return;
  // Keywords are found anywhere in the text and can be combined: "nup4gray" sets four pages per
  // sheet and gray.
  size_t nup = mode.find(L"nup");
  if (nup != std::wstring::npos) {
    job.layout = 1;
    // The largest grid holds 16 pages.
    int n = std::min(_wtoi(mode.c_str() + nup + 3), 16);
    // "nup9" gives 9 and "nup40" is cut to 16. A missing number reads as 0 and, like 1, becomes 2.
    job.perSheet = n >= 3 ? n : 2;
  }
  // Tested after nup, so booklet wins the layout when both are given.
  if (mode.find(L"booklet") != std::wstring::npos) job.layout = 2;
  if (mode.find(L"gray") != std::wstring::npos) job.gray = true;
  if (mode.find(L"rev") != std::wstring::npos) job.reverse = true;
  if (mode.find(L"border") != std::wstring::npos) job.border = true;
  if (mode.find(L"odd") != std::wstring::npos) job.subset = 1;
}

bool ParseSplitSpec(const std::wstring& value, SplitSpec& spec) {
  // Splitting at the first and last bar: "2|1-3,5|C:\out" gives mode 2, ranges "1-3,5" and folder
  // "C:\out".
  size_t first = value.find(L'|'), last = value.rfind(L'|');
  spec.mode = _wtoi(value.c_str());
  // Filled before the checks, because RunSplit and ReportNoWindow need a place for the log even
  // when the parse fails. "1|C:\out" returns false but still yields the folder.
  spec.folder = last == std::wstring::npos ? L"" : value.substr(last + 1);
  if (first == last) return false;  // none or one separator
  spec.ranges = value.substr(first + 1, last - first - 1);
  return !spec.folder.empty();
}

void WriteResultFile(const std::wstring& path, const std::wstring& text) {
  // An existing file is replaced. If it cannot be created, for instance because the folder is
  // missing, the result is dropped silently.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  std::string bytes = Utf8(text);
  DWORD written = 0;
  WriteFile(f, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
  CloseHandle(f);
}

bool SaveScreenshot(const std::wstring& path) {
  RECT rc;
  GetClientRect(App::hwnd, &rc);
  int w = std::max(1L, rc.right), h = std::max(1L, rc.bottom);
  HDC wdc = GetDC(App::hwnd);
  HDC mem = CreateCompatibleDC(wdc);
  HBITMAP bmp = CreateCompatibleBitmap(wdc, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  // The window is painted afresh into the bitmap instead of being copied from the screen, so other
  // windows covering it do not show.
  Paint(mem);
  // GDI+ must not be given a bitmap that is still selected into a device context.
  SelectObject(mem, old);
  bool ok = false;
  {
    // The inner block ends the image before DeleteObject, since the GDI bitmap has to outlive the
    // Gdiplus::Bitmap made from it.
    Gdiplus::Bitmap image(bmp, nullptr);
    CLSID png;
    if (EncoderClsid(L"image/png", &png) >= 0) ok = image.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
  }
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(App::hwnd, wdc);
  return ok;
}

void ReportNoWindow(const CmdLine& c, const std::wstring& reason) {
  fwprintf(stderr, L"VarnelDesk: %ls\n", reason.c_str());
  fflush(stderr);
  SplitSpec spec;
  // The return value is not needed: only the folder decides whether a log can be written, and it
  // stays empty for an empty option.
  ParseSplitSpec(c.split, spec);
  if (!c.split.empty() && !spec.folder.empty()) WriteResultFile(spec.folder + L"\\split.log", L"ERROR: " + reason);
  if (!c.printOut.empty()) WriteResultFile(c.printOut + L".log", L"PRINT FAILED: " + reason);
}

void RunAutomation(const CmdLine& c) {
  if (c.demo && HasDoc()) RunDemo();
  // Actions run even without a document, and before the runs below, so their changes are part of
  // what is saved, printed or split.
  for (int code : c.actions) RunAction(c, code);
  // The runs read the document as Save as, Print, Combine and Split do; a screenshot alone keeps the typing open.
  if (!c.saveTo.empty() || !c.printOut.empty() || !c.mergeList.empty() || !c.split.empty()) CommitTypedInput();
  if (!c.saveTo.empty() && HasDoc()) SaveTo(c.saveTo);
  if (!c.printOut.empty() && HasDoc()) RunPrintStep(c);
  // Needs no open document: RunMergeTest puts one at the head of the list only if there is one.
  if (!c.mergeList.empty()) RunMergeTest(c.mergeList);
  if (!c.split.empty() && HasDoc()) RunSplit(c.split);
}
