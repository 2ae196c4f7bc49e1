// Comments: annotations read as notes, the note under the pointer, the note menu and the hover tip.
#include "editing/notes.h"
#include <fpdf_annot.h>
#include <algorithm>
#include "core/app.h"
#include "core/page_annots.h"
#include "core/signatures.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "editing/objects.h"
#include "shell/view.h"
#include "ui/menus.h"
#include "ui/messages.h"
#include "ui/translations.h"

namespace {
// A string value of an annotation; empty when it is missing or holds only the terminating zero.
std::wstring AnnotString(FPDF_ANNOTATION annot, const char* key) {
  unsigned long bytes = FPDFAnnot_GetStringValue(annot, key, nullptr, 0);
  if (bytes <= 2) return L"";
  std::vector<FPDF_WCHAR> buf(bytes / 2 + 1, 0);
  FPDFAnnot_GetStringValue(annot, key, buf.data(), (unsigned long)(buf.size() * 2));
  std::wstring s;
  for (FPDF_WCHAR c : buf) {
    if (!c) break;
    s += (wchar_t)c;
  }
  return s;
}

// "M" as a PDF date: each UTF-16 unit narrowed to its low byte.
std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += (char)(c & 0xFF);
  return out;
}

void ReadNotes(FPDF_PAGE page, int index, std::vector<NoteBox>& list) {
  int count = FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    if (!annot) continue;
    int subtype = FPDFAnnot_GetSubtype(annot);
    FS_RECTF rc;
    if ((subtype == 1 || (subtype >= 3 && subtype <= 15)) && FPDFAnnot_GetRect(annot, &rc)) {
      NoteBox nb;
      nb.index = i;
      nb.subtype = subtype;
      nb.page = index;
      nb.l = std::min(rc.left, rc.right);
      nb.r = std::max(rc.left, rc.right);
      nb.b = std::min(rc.bottom, rc.top);
      nb.t = std::max(rc.bottom, rc.top);
      nb.contents = AnnotString(annot, "Contents");
      nb.author = AnnotString(annot, "T");
      std::string date = Narrow(AnnotString(annot, "M"));
      if (!date.empty()) nb.date = SigTime(date);
      if (subtype == 1 || !nb.contents.empty() || !nb.author.empty()) list.push_back(nb);
    }
    FPDFPage_CloseAnnot(annot);
  }
}

// The page index of the annotation the annotation names under the key; -1 for none on the page.
int LinkedIndex(FPDF_PAGE page, FPDF_ANNOTATION annot, const char* key) {
  FPDF_ANNOTATION linked = FPDFAnnot_GetLinkedAnnot(annot, key);
  if (!linked) return -1;
  int index = FPDFPage_GetAnnotIndex(page, linked);
  FPDFPage_CloseAnnot(linked);
  return index;
}

// The comment at `index` with what belongs to it on its page: its pop-up, the replies to it (/IRT) and to
// them, each with its pop-up, and any pop-up whose /Parent is one of these.
std::vector<bool> CommentThread(FPDF_PAGE page, int index) {
  const int count = FPDFPage_GetAnnotCount(page);
  std::vector<int> popup(count, -1), irt(count, -1), parent(count, -1);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(page, i);
    if (!annot) continue;
    popup[i] = LinkedIndex(page, annot, "Popup");
    irt[i] = LinkedIndex(page, annot, "IRT");
    if (FPDFAnnot_GetSubtype(annot) == FPDF_ANNOT_POPUP) parent[i] = LinkedIndex(page, annot, "Parent");
    FPDFPage_CloseAnnot(annot);
  }
  std::vector<bool> taken(count, false);
  taken[index] = true;
  for (bool grew = true; grew;) {
    grew = false;
    for (int i = 0; i < count; ++i) {
      bool joins = !taken[i] && ((irt[i] >= 0 && taken[irt[i]]) || (parent[i] >= 0 && taken[parent[i]]));
      if (joins) taken[i] = true;
      bool brings = taken[i] && popup[i] >= 0 && !taken[popup[i]];
      if (brings) taken[popup[i]] = true;
      grew = grew || joins || brings;
    }
  }
  return taken;
}

std::wstring Cut(const std::wstring& s, size_t n) { return s.size() > n ? s.substr(0, n) + L"\u2026" : s; }
}  // namespace

std::vector<NoteBox>& PageNotes(int page) {
  App* a = g_tab;
  auto found = a->noteBoxes.find(page);
  if (found != a->noteBoxes.end()) return found->second;
  std::vector<NoteBox>& list = a->noteBoxes[page];
  if (!a->pdf.doc || page < 0) return list;
  FPDF_PAGE p = page < (int)a->pdf.pages.size() ? a->pdf.pages[page] : nullptr;
  bool own = !p;
  if (own) p = FPDF_LoadPage(a->pdf.doc, page);
  if (!p) return list;
  ReadNotes(p, page, list);
  if (own) FPDF_ClosePage(p);
  return list;
}

NoteBox* NoteAt(int page, POINT pt) {
  if (page < 0 || !g_tab->pdf.doc) return nullptr;
  double x = -1e9, y = -1e9;
  if (!DevToPage(page, pt, x, y)) return nullptr;
  NoteBox* best = nullptr;
  double bestArea = 0;
  for (NoteBox& nb : PageNotes(page)) {
    if (x < nb.l - 2 || x > nb.r + 2 || y < nb.b - 2 || y > nb.t + 2) continue;
    double area = (double)(nb.r - nb.l) * (nb.t - nb.b);
    if (!best || area < bestArea) {
      best = &nb;
      bestArea = area;
    }
  }
  return best;
}

const wchar_t* NoteKind(int subtype) {
  switch (subtype) {
    case 1: return T(L"โน้ต");
    case 3: return T(L"กล่องข้อความ");
    case 9: return T(L"ไฮไลต์");
    case 10:
    case 11: return T(L"ขีดเส้นใต้");
    case 12: return T(L"ขีดฆ่า");
    case 13: return T(L"ตราประทับ");
    case 15: return T(L"ภาพวาด");
    default: return T(L"รูปทรง");
  }
}

void DeleteNote(int page, int index) {
  FPDF_PAGE p = g_tab->pdf.Page(page);
  if (!p || index < 0 || index >= FPDFPage_GetAnnotCount(p)) return;
  // The comment goes with its pop-up and its replies, which would otherwise still show its author and text.
  // They may be anything a file holds: the snapshot brings them back whole.
  std::vector<bool> thread = CommentThread(p, index);
  DocSnap snap;
  bool snapped = TakeDocSnap(snap);
  bool removed = false;
  for (int i = (int)thread.size() - 1; i >= 0; --i)
    if (thread[i] && RemovePageAnnot(p, i)) removed = true;
  if (!removed) return;
  if (snapped) KeepDocSnap(std::move(snap));
  PageChanged(page);
}

void RecordAddedNote(int page, FPDF_ANNOTATION annot) {
  UndoOp op;
  op.kind = 3;
  op.seq = NewUndoStep();
  op.group = -1;
  op.page = page;
  op.contents = AnnotString(annot, "Contents");
  op.date = AnnotString(annot, "M");
  PushObjectStep(std::move(op));
}

bool RemoveAddedNote(const UndoOp& op) {
  // The newest match: the note is its page's last annotation unless one of the same text and time came later.
  FPDF_PAGE p = g_tab->pdf.doc ? g_tab->pdf.Page(op.page) : nullptr;
  for (int i = p ? FPDFPage_GetAnnotCount(p) - 1 : -1; i >= 0; --i) {
    FPDF_ANNOTATION annot = FPDFPage_GetAnnot(p, i);
    if (!annot) continue;
    bool match = FPDFAnnot_GetSubtype(annot) == FPDF_ANNOT_TEXT && AnnotString(annot, "M") == op.date &&
                 AnnotString(annot, "Contents") == op.contents;
    FPDFPage_CloseAnnot(annot);
    if (match) return FPDFPage_RemoveAnnot(p, i);
  }
  return false;
}

std::wstring NoteTitle(const NoteBox& note) {
  std::wstring s = note.author.empty() ? std::wstring(T(L"(ไม่มีชื่อ)")) : note.author;
  if (!note.date.empty()) s += L"   " + note.date;
  return s;
}

std::wstring NoteMenuContents(const NoteBox& note) {
  std::wstring s = Cut(note.contents, 90);
  for (wchar_t& c : s)
    if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
  return s;
}

std::wstring NoteTipText(const NoteBox& note) {
  std::wstring s = NoteTitle(note);
  if (!note.contents.empty()) s += L"\n" + Cut(note.contents, 600);
  return s;
}

std::wstring NoteFullText(const NoteBox& note) {
  return NoteTitle(note) + L"\n" + NoteKind(note.subtype) + L"\n\n" + note.contents;
}

void NoteMenu(const NoteBox& shown, POINT pt) {
  NoteBox note = shown;  // the cache may be rebuilt while the menu is open
  ReleaseCapture();
  if (g_quiet) return;
  HMENU menu = CreatePopupMenu();
  // The title and contents lines are owner-drawn, greyed items without a command.
  auto addLine = [&](const std::wstring& text) {
    auto* item = new MItem;
    g_mitems.push_back(item);
    item->text = text;
    AppendMenuW(menu, MF_OWNERDRAW | MF_GRAYED, 0, reinterpret_cast<LPCWSTR>(item));
  };
  addLine(NoteTitle(note));
  std::wstring contents = NoteMenuContents(note);
  if (!contents.empty()) addLine(contents);
  MAdd(menu, 0, nullptr, false);
  MAdd(menu, 1, T(L"อ่านความคิดเห็นฉบับเต็ม"), false);
  MAdd(menu, 2, T(L"ลบความคิดเห็นนี้"), false);
  if (g_tab->ReadOnly()) EnableMenuItem(menu, 2, MF_BYCOMMAND | MF_GRAYED);
  POINT at = pt;
  if (App::hwnd) ClientToScreen(App::hwnd, &at);
  MenuApplyTheme(menu);
  int chosen = (int)TrackPopupMenu(menu, TPM_RETURNCMD, at.x, at.y, 0, App::hwnd, nullptr);
  DestroyMenu(menu);
  MenuFree();
  if (chosen == 2) {
    DeleteNote(note.page, note.index);
  } else if (chosen == 1) {
    std::wstring text = NoteFullText(note);
    ui::MessageBoxThemed(App::hwnd, text.c_str(), L"VarnelDesk", MB_OK | MB_ICONINFORMATION);
  }
}
