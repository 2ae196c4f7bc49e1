// Links: the link under a point, following it, creating a link over a rectangle, removing one.
#include "editing/links.h"
#include <fpdf_annot.h>
#include <fpdf_doc.h>
#include <shellapi.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/page_annots.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "shell/settings.h"
#include "shell/view.h"
#include "ui/field_dialogs.h"
#include "ui/messages.h"
#include "ui/strings.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
// Finds, follows, creates and removes link annotations on the current tab's pages. A hit test
// yields either a page target or an address, and following it jumps within the document or hands
// the address to the shell. A new page link is first written as a URI in a private scheme holding
// a zero-based page index, then the document is rewritten to turn it into a real page link.
// Creation and removal prepare undo before touching the page.
const wchar_t kGotoScheme[] = L"Varnelgoto:";

int PageCount() { return g_tab->pdf.doc ? FPDF_GetPageCount(g_tab->pdf.doc) : 0; }

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// The topmost link annotation holding the page point, read from the page's annotations as they are
// now: FPDFLink_GetLinkAtPoint answers from a list PDFium keeps per document, which misses links added
// or removed since the page's links were first asked for.
FPDF_LINK LinkUnder(FPDF_PAGE page, double x, double y) {
  // Later annotations are drawn over earlier ones, so the search runs from the end.
  for (int i = FPDFPage_GetAnnotCount(page) - 1; i >= 0; --i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    if (!annot) continue;
    FPDF_LINK link = nullptr;
    FS_RECTF rc{};
    // A file may store the rectangle's corners in either order, so the bounds are sorted before
    // the test.
    if (FPDFAnnot_GetSubtype(annot) == FPDF_ANNOT_LINK && FPDFAnnot_GetRect(annot, &rc) &&
        x >= std::min(rc.left, rc.right) && x <= std::max(rc.left, rc.right) &&
        y >= std::min(rc.bottom, rc.top) && y <= std::max(rc.bottom, rc.top))
      link = FPDFAnnot_GetLink(annot);
    FPDFPage_CloseAnnot(annot);
    if (link) return link;
  }
  return nullptr;
}

// Adds a link annotation with a URI action over the rectangle; false when PDFium makes none.
bool AddLinkAnnot(FPDF_PAGE page, double l, double b, double r, double t, const std::string& uri) {
  FPDF_ANNOTATION annot = page ? FPDFPage_CreateAnnot(page, FPDF_ANNOT_LINK) : nullptr;
  if (!annot) return false;
  // FS_RECTF's order is left, top, right, bottom, unlike this function's parameters.
  FS_RECTF rc{(float)l, (float)t, (float)r, (float)b};
  FPDFAnnot_SetRect(annot, &rc);
  FPDFAnnot_SetBorder(annot, 0, 0, 0);
  FPDFAnnot_SetURI(annot, uri.c_str());
  FPDFPage_CloseAnnot(annot);
  return true;
}
}  // namespace

LinkHit LinkAt(int page, POINT pt) {
  LinkHit hit;
  App* a = g_tab;
  FPDF_DOCUMENT doc = a->pdf.doc;
  if (page < 0 || !doc) return hit;
  // Starting far off the page makes a failed conversion miss the links.
  double x = -1e9, y = -1e9;
  DevToPage(page, pt, x, y);
  FPDF_PAGE p = a->pdf.Page(page);
  if (!p) return hit;
  FPDF_LINK link = LinkUnder(p, x, y);
  if (!link) return hit;
  int count = PageCount();
  // A link can carry its destination directly or inside an action, so the action is consulted when
  // there is no direct destination.
  FPDF_DEST dest = FPDFLink_GetDest(doc, link);
  if (!dest) {
    FPDF_ACTION action = FPDFLink_GetAction(link);
    if (!action) return hit;
    unsigned long type = FPDFAction_GetType(action);
    if (type == PDFACTION_URI) {
      // The first call asks for the size, which includes the terminating zero; 1 therefore means
      // an empty address.
      unsigned long n = FPDFAction_GetURIPath(doc, action, nullptr, 0);
      if (n <= 1) return hit;
      std::string buf(n, '\0');
      FPDFAction_GetURIPath(doc, action, buf.data(), n);
      buf.resize(std::strlen(buf.c_str()));
      hit.uri = FromUtf8(buf);
      hit.found = !hit.uri.empty();
      // A private address still in the document works as a page jump: "Varnelgoto:4" gives index
      // 4, the fifth page. Clearing the URI matters, as FollowLink takes an empty URI to mean a
      // page target.
      if (StartsWith(hit.uri, kGotoScheme)) {
        int target = _wtoi(hit.uri.c_str() + wcslen(kGotoScheme));
        hit.page = target;
        hit.uri.clear();
        hit.found = target >= 0 && target < count;
      }
      return hit;
    }
    if (type != PDFACTION_GOTO) return hit;
    dest = FPDFAction_GetDest(doc, action);
    if (!dest) return hit;
  }
  int index = FPDFDest_GetDestPageIndex(doc, dest);
  if (index < 0 || index >= count) return hit;
  hit.found = true;
  hit.page = index;
  FPDF_BOOL hasX = 0, hasY = 0, hasZoom = 0;
  FS_FLOAT dx = 0, dy = 0, zoom = 0;
  // Only the vertical position is kept; a destination without one leads to the page alone.
  if (FPDFDest_GetLocationInPage(dest, &hasX, &hasY, &hasZoom, &dx, &dy, &zoom) && hasY) {
    hit.hasY = true;
    hit.y = dy;
  }
  return hit;
}

void FollowLink(const LinkHit& hit) {
  if (!hit.found) return;
  App* a = g_tab;
  if (hit.uri.empty()) {
    // The position is saved before GoPage changes it. When the list exceeds its limit, the oldest
    // entry goes.
    a->navBack.push_back({a->curPage, a->scrollY});
    if (a->navBack.size() > kMaxLinkBack) a->navBack.erase(a->navBack.begin());
    GoPage(hit.page);
    // Only continuous view scrolls on to the exact height, leaving a 16 Dp margin above it. The
    // bounds check protects the page position lookup.
    if (App::continuous && hit.hasY && hit.page >= 0 && hit.page < (int)a->pageY.size()) {
      a->scrollY = ContentTopOfY(hit.page, hit.y) - ui::Dp(16);
      SyncScroll();
      Repaint();
    }
    Toast(T(L"กด Alt+Left เพื่อกลับไปยังตำแหน่งเดิม"));
    return;
  }
  // Schemes are compared in a lower-case copy; the address itself is opened with its case intact,
  // since paths can depend on it.
  std::wstring lower = hit.uri;
  CharLowerBuffW(lower.data(), (DWORD)lower.size());
  bool web = StartsWith(lower, L"http://") || StartsWith(lower, L"https://") || StartsWith(lower, L"mailto:");
  if (!web || lower.size() < 7) {
    Toast(T(L"ไม่รองรับลิงก์ประเภทนี้"));
    return;
  }
  // Quiet mode records the address in the toast and launches nothing.
  if (g_quiet) {
    App::toast = L"LINK " + hit.uri;
    return;
  }
  if (g_askLinks) {
    std::wstring question = std::wstring(T(L"เปิดลิงก์นี้ในเบราว์เซอร์หรือไม่?")) + L"\n\n" + hit.uri;
    if (ui::MessageBoxThemed(App::hwnd, question.c_str(), L"VarnelDesk", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
  ShellExecuteW(App::hwnd, L"open", hit.uri.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CreateLinkAt(int page, double l, double b, double r, double t) {
  // Static, so the dialog opens with the kind chosen last time.
  static int kind = 0;
  App* a = g_tab;
  int count = PageCount();
  // Suggests the page after the current one, counted from 1: index 0 of 10 pages gives 2, and
  // index 9 gives 10 because of the cap.
  std::wstring pageText = std::to_wstring(std::min(a->curPage + 2, count));
  std::wstring address = L"https://";
  std::vector<DlgField> fields(3);
  fields[0].kind = 3;
  fields[0].label = T(L"ประเภทลิงก์");
  fields[0].value = &kind;
  fields[0].options = {T(L"ไปยังหน้าในเอกสารนี้"), T(L"เปิดหน้าเว็บ")};
  fields[1].kind = 1;
  fields[1].label = T(L"ไปที่หน้า");
  fields[1].text = &pageText;
  fields[2].kind = 1;
  fields[2].label = T(L"ที่อยู่เว็บ");
  fields[2].text = &address;
  if (!FieldsDialog(T(L"สร้างลิงก์"), fields, nullptr, 480)) return;

  std::string uri;
  bool pageLink = kind != 1;
  if (!pageLink) {
    std::wstring trimmed = Trimmed(address);
    // An address left at its initial prefix counts as no answer and ends without a message.
    if (trimmed.empty() || trimmed == L"https://") return;
    uri = Utf8(trimmed);
  } else {
    // Text that is not a number converts to 0 and so fails the range check.
    int n = _wtoi(pageText.c_str());
    if (!a->pdf.doc || n < 1 || n > count) {
      Error(T(L"เลขหน้าไม่ถูกต้อง"));
      return;
    }
    // The typed number becomes an index: page 5 is stored as "Varnelgoto:4".
    uri = Utf8(kGotoScheme) + std::to_string(n - 1);
  }

  // The snapshot lets Ctrl+Z take the link back. Without a link nothing changed: no undo step, and the
  // edits made before keep theirs.
  DocSnap snap;
  // Taken before the annotation is added, but kept as an undo step only once the link has
  // succeeded.
  bool snapped = TakeDocSnap(snap);
  if (!AddLinkAnnot(a->pdf.Page(page), l, b, r, t, uri)) {
    Error(T(L"สร้างลิงก์ไม่สำเร็จ"));
    return;
  }
  if (pageLink) {
    if (!RewriteDoc([](post::RawPdf& raw) {
          raw.FixGotoLinks();
          return true;
        }, false)) {
      // The private address would reach no other reader: the new link goes again, in place, so that
      // the unsaved edits made before keep their undo steps.
      FPDF_PAGE p = a->pdf.Page(page);
      // The annotation just created is the page's last, so the last index is the one to remove.
      if (p) FPDFPage_RemoveAnnot(p, FPDFPage_GetAnnotCount(p) - 1);
      ClearCache(page);
      Repaint();
      return;
    }
    if (snapped) KeepDocSnap(std::move(snap));
  } else {
    if (snapped) KeepDocSnap(std::move(snap));
    ClearCache(page);
    SetDirty(true);
  }
  Toast(T(L"สร้างลิงก์แล้ว (กด Ctrl+Z เพื่อเลิกทำ)"));
}

bool CtxLink(FS_RECTF* rect) {
  App* a = g_tab;
  int page = App::ctxPage;
  if (page < 0 || !a->pdf.doc || page >= PageCount()) return false;
  double x = -1e9, y = -1e9;
  DevToPage(page, App::ctxPt, x, y);
  FPDF_PAGE p = a->pdf.Page(page);
  if (!p) return false;
  FPDF_LINK link = LinkUnder(p, x, y);
  if (!link) return false;
  FS_RECTF local{};
  // PDFium needs somewhere to write the rectangle, so a caller passing null gets a local one.
  return FPDFLink_GetAnnotRect(link, rect ? rect : &local);
}

void RemoveCtxLink() {
  FS_RECTF want{};
  if (!CtxLink(&want)) return;
  App* a = g_tab;
  FPDF_PAGE p = a->pdf.Page(App::ctxPage);
  // The undo state is pushed before the annotation leaves the page.
  PushDocUndo();
  // The link is found again by its rectangle, with half a point of tolerance per edge: 100.0 and
  // 100.4 match, 100.0 and 100.6 do not.
  auto within = [](float u, float v) { return std::fabs(u - v) <= 0.5f; };
  // Runs from the end as LinkUnder does, so of several links with matching rectangles the topmost
  // goes.
  for (int i = p ? FPDFPage_GetAnnotCount(p) - 1 : -1; i >= 0; --i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(p, i);
    if (!annot) continue;
    FS_RECTF rc{};
    bool match = FPDFAnnot_GetSubtype(annot) == FPDF_ANNOT_LINK && FPDFAnnot_GetRect(annot, &rc) &&
                 within(rc.left, want.left) && within(rc.top, want.top) && within(rc.right, want.right) &&
                 within(rc.bottom, want.bottom);
    FPDFPage_CloseAnnot(annot);
    // The handle is closed before its annotation is removed, and the loop stops there because
    // later indices have shifted.
    if (match) {
      RemovePageAnnot(p, i);
      break;
    }
  }
  // Indices of the page's later annotations have moved: its notes are read again.
  a->noteBoxes.erase(App::ctxPage);
  ClearCache(App::ctxPage);
  SetDirty(true);
  Toast(T(L"ลบลิงก์แล้ว (กด Ctrl+Z เพื่อเลิกทำ)"));
}
