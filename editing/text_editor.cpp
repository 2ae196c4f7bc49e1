// The in-place text editor: opening, styling and placing the edit control, its keys, the font box, and
// closing it into a sticky note or into page text.
#include "editing/text_editor.h"
#include <fpdf_annot.h>
#include <fpdf_edit.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "core/app.h"
#include "editing/content_boxes.h"
#include "editing/editing.h"
#include "editing/notes.h"
#include "shell/main_window.h"
#include "shell/keys.h"
#include "shell/preferences.h"
#include "shell/settings.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/system_dialogs.h"
#include "ui/theme.h"
#include "ui/translations.h"

// Runs one native edit control over the page, used for both sticky notes and page text.
// StartTextEdit resets App::te, then styles, fills, places and shows the control; TextProc catches
// the keys that close it; EndTextEdit hides it and hands the text to AddNote or CommitText. These
// steps share App::te, App::hText, App::teFont and g_teTurns, the text's counter-clockwise quarter
// turns. The font box changes App::textFont and restyles an open editor.
int g_teTurns = 0;
// The edit control's own procedure, to which TextProc passes what it does not handle.
WNDPROC g_oldText = nullptr;

// Uses the page if it is loaded and otherwise asks the document by index, which needs no loaded
// page. Both sides come out as at least 1, and the starting values stand when neither source
// answers.
void ShownPageSize(int page, double& w, double& h) {
  App* a = g_tab;
  w = 595;
  h = 842;
  FPDF_PAGE p = page >= 0 && page < (int)a->pdf.pages.size() ? a->pdf.pages[page] : nullptr;
  FS_SIZEF size{};
  if (p) {
    w = FPDF_GetPageWidthF(p);
    h = FPDF_GetPageHeightF(p);
  } else if (a->pdf.doc && FPDF_GetPageSizeByIndexF(a->pdf.doc, page, &size)) {
    w = size.width;
    h = size.height;
  }
  w = std::max(w, 1.0);
  h = std::max(h, 1.0);
}

namespace {
std::wstring g_teStart;   // the editor's text when it opened
bool g_teMarked = false;  // the typing marked the tab changed, which it was not before

std::wstring ControlText() {
  if (!App::hText) return {};
  int n = GetWindowTextLengthW(App::hText);
  // One extra place for the terminator; the count actually copied then sets the final length.
  std::wstring s(n + 1, L'\0');
  n = GetWindowTextW(App::hText, s.data(), n + 1);
  s.resize(std::max(n, 0));
  return s;
}

void AddNote(int page, double x, double y, const std::wstring& text) {
  App* a = g_tab;
  FPDF_PAGE p = a->pdf.Page(page);
  FPDF_ANNOTATION annot = p ? FPDFPage_CreateAnnot(p, FPDF_ANNOT_TEXT) : nullptr;
  if (!annot) return;
  // Page y grows upwards, so the icon hangs below the point: its top is y and its bottom y - 20.
  FS_RECTF rc{(float)x, (float)y, (float)(x + 20), (float)(y - 20)};
  FPDFAnnot_SetRect(annot, &rc);
  FPDFAnnot_SetColor(annot, FPDFANNOT_COLORTYPE_Color, 250, 190, 30, 255);
  FPDFAnnot_SetStringValue(annot, "Contents", (FPDF_WIDESTRING)text.c_str());
  std::wstring author = NoteAuthor();
  FPDFAnnot_SetStringValue(annot, "T", (FPDF_WIDESTRING)author.c_str());
  SYSTEMTIME now{};
  GetLocalTime(&now);
  TIME_ZONE_INFORMATION tz{};
  DWORD zone = GetTimeZoneInformation(&tz);
  // Windows gives the minutes to add to local time to reach UTC. With Bias -60 and DaylightBias
  // -60 in summer the sum is -120, written as +02'00'.
  long bias = tz.Bias + (zone == TIME_ZONE_ID_DAYLIGHT ? tz.DaylightBias : tz.StandardBias);
  std::wstring when = NoteTime(now, bias);
  FPDFAnnot_SetStringValue(annot, "M", (FPDF_WIDESTRING)when.c_str());
  // 28 is 4 + 8 + 16: the note prints, and its icon neither scales with the zoom nor turns with
  // the page.
  FPDFAnnot_SetFlags(annot, 28);
  // Has to come before the annotation is closed, as the handle is no longer valid after that.
  RecordAddedNote(page, annot);
  FPDFPage_CloseAnnot(annot);
  PageChanged(page);
  Toast(T(L"เพิ่มโน้ตแล้ว ชี้ที่ไอคอนเพื่ออ่าน คลิกที่ไอคอนเพื่อลบ"));
}
}  // namespace

// The page's rotation is clockwise and TurnMatrix turns counter-clockwise, so text turned by the
// same count reads upright on screen. A failed query counts as 0.
int UprightTurns(int page) {
  FPDF_PAGE p = g_tab->pdf.Page(page);
  int r = p ? FPDFPage_GetRotation(p) : 0;
  return r >= 0 && r <= 3 ? r : 0;
}

// Takes the direction of the object's x axis and rounds it to the nearest quarter. a = 0, b = -1
// points down, giving q = -1 and a result of 3.
int TurnsOf(FPDF_PAGEOBJECT obj) {
  FS_MATRIX m{1, 0, 0, 1, 0, 0};
  if (!obj || !FPDFPageObj_GetMatrix(obj, &m) || (m.a == 0 && m.b == 0)) return 0;
  long q = std::lround(std::atan2((double)m.b, (double)m.a) / (3.14159265358979323846 / 2));
  return (int)((q % 4 + 4) % 4);
}

void TurnMatrix(int turns, double m[4]) {
  static const double cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  // The double remainder maps negative counts into 0 to 3, so -1 picks row 3.
  const double* r = cs[((turns % 4) + 4) % 4];
  m[0] = r[0];
  m[1] = r[1];
  m[2] = -r[1];
  m[3] = r[0];
}

double DefaultWrapWidth(int page, double x, double y, int turns) {
  double w = 595, h = 842;
  ShownPageSize(page, w, h);
  // Room from the point to the page edge in reading direction. The size has the rotation applied,
  // so on a page turned once y runs along w and w - y is left. Unturned, x = 100 on a 595 wide
  // page gives 459 after the margin of 36; x = 500 would leave 59 and gets the minimum of 120.
  double room = turns == 1 ? w - y : turns == 2 ? x : turns == 3 ? y : w - x;
  return std::max(room - 36, 120.0);
}

std::wstring NoteTime(const SYSTEMTIME& t, long bias) {
  wchar_t buf[64];
  long a = std::labs(bias);
  // A positive bias lies west of UTC and takes a minus sign; -330 becomes +05'30'.
  swprintf(buf, 64, L"D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
           t.wSecond, bias > 0 ? L'-' : L'+', a / 60, a % 60);
  return buf;
}

std::wstring NoteAuthor() {
  std::wstring author = AuthorName();
  wchar_t pc[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  if (g_authorPc && GetComputerNameW(pc, &n) && pc[0]) author += L" (" + std::wstring(pc) + L")";
  return author;
}

namespace {
// Makes App::teFont for the editor as it stands (or for the next one) and gives it to the edit control.
void GiveTextEditFont() {
  if (App::teFont) DeleteObject(App::teFont);
  LOGFONTW lf = App::textFont;
  double points = App::te.note ? 11 : App::fontSize;
  // A negative height asks for the character height without internal leading: 12 points at zoom
  // 1.5 give -18.
  lf.lfHeight = -(int)(points * g_tab->zoom + 0.5);
  lf.lfWidth = 0;
  App::teFont = CreateFontIndirectW(&lf);
  if (App::hText) SendMessageW(App::hText, WM_SETFONT, (WPARAM)App::teFont, TRUE);
}
}  // namespace

void CreateTextEdit(HWND parent) {
  // Starts hidden at a token size; PlaceTextEdit gives it its real place.
  App::hText = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0, 0, 10,
                               10, parent, (HMENU)501, GetModuleHandleW(nullptr), nullptr);
  if (!App::hText) return;
  g_oldText = (WNDPROC)SetWindowLongPtrW(App::hText, GWLP_WNDPROC, (LONG_PTR)TextProc);
  GiveTextEditFont();
}

// x and y are the text's top-left corner on the page. A group of 0 or more names added text that
// CommitText will remove, and a width of 0 or less asks for the default. App::te is replaced
// outright, so an edit worth keeping has to be ended first. EditAddedText sets colour, line
// spacing and box after this call, then places the control again.
void StartTextEdit(int page, double x, double y, const std::wstring& text, int group, bool note, double width) {
  TextEdit& te = App::te;
  te = TextEdit{};
  te.on = true;
  te.page = page;
  te.x = x;
  te.y = y;
  te.group = group;
  te.note = note;
  g_teTurns = g_tab->pdf.doc ? UprightTurns(page) : 0;
  if (note) {
    te.color = RGB(40, 40, 40);
    te.width = 220;
  } else {
    te.color = PALETTE[std::clamp(App::colorIdx, 0, 5)];
    te.width = width > 0 ? width : DefaultWrapWidth(page, x, y, g_teTurns);
  }
  // The font first: the control shapes the text as it takes it.
  StyleTextEdit();
  if (App::hText) SetWindowTextW(App::hText, text.c_str());
  // Read back from the control, so that TextTyped compares its text with text of the same form.
  g_teStart = ControlText();
  g_teMarked = false;
  PlaceTextEdit();
  if (App::hText) {
    ShowWindow(App::hText, SW_SHOW);
    SetFocus(App::hText);
    SendMessageW(App::hText, EM_SETSEL, text.size(), text.size());
  }
  Layout();
  Repaint();
}

void StyleTextEdit() {
  if (!App::te.on) return;
  GiveTextEditFont();
  if (!App::hText) return;
  // Without margins the control wraps at the same width that PlaceTextEdit measures with.
  SendMessageW(App::hText, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  // Both alignment bits are cleared first, or a change back to left would have no effect. Notes
  // stay left-aligned.
  LONG style = GetWindowLongW(App::hText, GWL_STYLE) & ~(ES_CENTER | ES_RIGHT);
  if (!App::te.note && App::textAlign == 1) style |= ES_CENTER;
  if (!App::te.note && App::textAlign == 2) style |= ES_RIGHT;
  SetWindowLongW(App::hText, GWL_STYLE, style);
  PlaceTextEdit();
  InvalidateRect(App::hText, nullptr, TRUE);
}

void PlaceTextEdit() {
  const TextEdit& te = App::te;
  if (!te.on || !g_tab->pdf.doc || !App::hText) return;
  POINT at = PageToDev(te.page, te.x, te.y);
  // Text that does not read upright as the page is shown opens, upright, at the top-left of its box on screen.
  if (g_teTurns != UprightTurns(te.page) && te.box.l < te.box.r) {
    RECT box = DevRect(te.page, te.box.l, te.box.b, te.box.r, te.box.t);
    at = {box.left, box.top};
  }
  // A floor keeps the control usable at low zoom: at 96 DPI, a width of 220 at zoom 0.2 would be
  // 44 pixels and becomes 60.
  int w = std::max(MulDiv(60, ui::g_dpi, 96), (int)(te.width * g_tab->zoom));
  std::wstring s = ControlText();
  // Measuring gives an empty last line no height; the extra letter makes room for the caret there.
  if (s.empty() || s.back() == L'\n') s += L"A";
  HDC dc = GetDC(App::hText);
  HGDIOBJ old = SelectObject(dc, App::teFont);
  RECT rc{0, 0, w, 0};
  DrawTextW(dc, s.c_str(), (int)s.size(), &rc, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(App::hText, dc);
  MoveWindow(App::hText, at.x, at.y, w, rc.bottom + MulDiv(4, ui::g_dpi, 96), TRUE);
}

// Marks the tab at most once per edit and just when it was unchanged, so EndTextEdit can take the
// mark back without hiding earlier changes.
void TextTyped() {
  if (!App::te.on || g_teMarked || g_tab->dirty || !g_tab->pdf.doc || ControlText() == g_teStart) return;
  g_teMarked = true;
  SetDirty(true);
}

LRESULT CALLBACK TextProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
      // The window's shortcuts that save, print or leave the document: their commands commit the text first.
      if (WindowShortcut((unsigned)wp)) return 0;
      if (wp == VK_ESCAPE) {
        EndTextEdit(false);
        return 0;
      }
      if (wp == VK_RETURN && (GetKeyState(VK_CONTROL) & 0x8000)) {
        EndTextEdit(true);
        return 0;
      }
      break;
    case WM_MOUSEWHEEL:
      // The wheel goes to the main window instead of scrolling the text.
      return App::hwnd ? SendMessageW(App::hwnd, msg, wp, lp) : 0;
    case WM_CHAR:
      // Ctrl+Enter and Escape also arrive as characters 10 and 27; neither may reach the text.
      // Plain Enter is 13 and passes.
      if (wp == 10 || wp == 27) return 0;
      // The characters Ctrl makes of the shortcuts' letters are not text.
      if (wp == 'S' - 64 || wp == 'P' - 64 || wp == 'O' - 64 || wp == 'W' - 64) return 0;
      break;
  }
  return g_oldText ? CallWindowProcW(g_oldText, hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
}

void EndTextEdit(bool commit) {
  if (!App::te.on) return;
  TextEdit te = App::te;
  int turns = g_teTurns;
  // The edit is copied and switched off before the focus moves or the page changes, so a nested
  // call returns at once.
  App::te.on = false;
  std::wstring text = ControlText();
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
  if (App::hText) {
    // Asked before hiding, since hiding can itself move the focus.
    bool focused = GetFocus() == App::hText;
    ShowWindow(App::hText, SW_HIDE);
    if (focused && App::hwnd) SetFocus(App::hwnd);
  }
  bool marked = g_teMarked, committed = false;
  g_teMarked = false;
  if (commit && g_tab->pdf.doc) {
    if (te.note) {
      if ((committed = !text.empty())) AddNote(te.page, te.x, te.y, text);
    } else if (te.group >= 0 || te.replace || !text.empty()) {
      // Empty text still goes through when it stands for existing text: that is how clearing a
      // text deletes it. New text left empty adds nothing.
      committed = CommitText(te, text, turns);
    }
  }
  if (marked && !committed) SetDirty(false);  // nothing of the typing reached the page
  Layout();
  Repaint();
}

// Lists the fonts containing the filter anywhere in their name, ignoring case: "man" finds Times
// New Roman. An empty filter lists them all. Redrawing is off while the list fills and has to be
// turned on again at the end.
void FillFontBox(const std::wstring& filter) {
  if (!FontBox()) return;
  std::wstring f = filter;
  if (!f.empty()) CharLowerBuffW(f.data(), (DWORD)f.size());
  SendMessageW(App::hFontBox, WM_SETREDRAW, FALSE, 0);
  SendMessageW(App::hFontBox, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& family : InstalledFonts()) {
    std::wstring low = family;
    if (!low.empty()) CharLowerBuffW(low.data(), (DWORD)low.size());
    if (f.empty() || low.find(f) != std::wstring::npos)
      SendMessageW(App::hFontBox, CB_ADDSTRING, 0, (LPARAM)family.c_str());
  }
  SendMessageW(App::hFontBox, WM_SETREDRAW, TRUE, 0);
}

void OnFontBox(int code) {
  static bool busy = false;
  // Messages sent to the box below can bring further notifications back here; these are ignored
  // until the first call ends.
  if (busy || !App::hFontBox) return;
  busy = true;
  HWND box = App::hFontBox;
  if (code == CBN_SELENDOK) {
    int count = (int)SendMessageW(box, CB_GETCOUNT, 0, 0);
    int sel = (int)SendMessageW(box, CB_GETCURSEL, 0, 0);
    // With no row chosen, the first of the filtered list is taken.
    if (sel < 0 && count > 0) sel = 0;
    if (sel >= 0 && count > 0) {
      int len = (int)SendMessageW(box, CB_GETLBTEXTLEN, sel, 0);
      std::wstring face(len > 0 ? len + 1 : 1, L'\0');
      if (len > 0) SendMessageW(box, CB_GETLBTEXT, sel, (LPARAM)face.data());
      face.resize(std::max(len, 0));
      // LF_FACESIZE is 32 with the terminator, so longer names are refused rather than cut to
      // another name.
      if (face.size() >= 1 && face.size() <= 31) {
        lstrcpynW(App::textFont.lfFaceName, face.c_str(), LF_FACESIZE);
        if (App::te.on) {
          StyleTextEdit();
          if (App::hText) SetFocus(App::hText);
        } else if (App::hwnd) {
          SetFocus(App::hwnd);
        }
      }
      Layout();
      Repaint();
    }
  } else if (code == CBN_DROPDOWN) {
    // Opening the list drops an earlier filter and selects the current font; if it is not found,
    // -1 clears the selection.
    FillFontBox(L"");
    int at = (int)SendMessageW(box, CB_FINDSTRING, (WPARAM)-1, (LPARAM)App::textFont.lfFaceName);
    SendMessageW(box, CB_SETCURSEL, at, 0);
  } else if (code == CBN_EDITCHANGE) {
    wchar_t typed[64] = {};
    GetWindowTextW(box, typed, 64);
    FillFontBox(typed);
    SendMessageW(box, CB_SHOWDROPDOWN, TRUE, 0);
    // Refilling and opening the list can change the edit field, so the typed text is put back with
    // the caret at its end.
    SetWindowTextW(box, typed);
    int n = lstrlenW(typed);
    SendMessageW(box, CB_SETEDITSEL, 0, MAKELPARAM(n, n));
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  }
  busy = false;
}
