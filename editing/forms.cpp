// Form-field input: the pointer and the keyboard routed to PDFium's form filling.
#include "editing/forms.h"
#include <fpdf_annot.h>
#include <fpdf_formfill.h>
#include <fpdf_fwlevent.h>
#include <string>
#include "core/app.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "editing/objects.h"
#include "shell/view.h"

namespace {
// The page of the focused field, loaded on demand; null when it cannot be loaded. Input follows, which
// undo must tell from the values the last step left.
FPDF_PAGE FocusPage() {
  App* a = g_tab;
  if (!a->formFocus || !a->pdf.doc) return nullptr;
  FPDF_PAGE p = a->pdf.Page(a->formPage);
  if (p) NoteFormInput();
  return p;
}

bool Held(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

bool g_overFocused = false;  // the last move without a pressed button was over the focused field or its list

void KillFocus() {
  App* a = g_tab;
  if (a->pdf.form) FORM_ForceToKillFocus(a->pdf.form);
  a->formFocus = false;
  g_overFocused = false;
}

// Form input is possible: a form that may be filled in, and the select or hand tool.
bool FormInput() {
  App* a = g_tab;
  return a->pdf.doc && a->pdf.form && !a->ReadOnly() && (App::tool == Tool::Select || App::tool == Tool::Hand);
}

// PDFium's modifier flags of a mouse message's key state.
int Modifiers(UINT keys) {
  return ((keys & MK_SHIFT) ? FWL_EVENTFLAG_ShiftKey : 0) | ((keys & MK_CONTROL) ? FWL_EVENTFLAG_ControlKey : 0);
}

// Hands a press (a double click when `twice`) to the form of the page, after a move to the same point as a real
// press has; true when PDFium took it (a field of that page has the focus then). A double click on an open list,
// outside every field's own rectangle, chooses the row as a press does.
bool PressOn(int page, POINT pt, int mods, bool twice) {
  App* a = g_tab;
  FPDF_PAGE p = a->pdf.Page(page);
  double x = -1e9, y = -1e9;
  if (!p || !DevToPage(page, pt, x, y)) return false;
  NoteFormInput();
  FORM_OnMouseMove(a->pdf.form, p, mods, x, y);
  if (twice && FPDFPage_HasFormFieldAtPoint(a->pdf.form, p, x, y) >= 0)
    return FORM_OnLButtonDoubleClick(a->pdf.form, p, mods, x, y) != 0;
  return FORM_OnLButtonDown(a->pdf.form, p, mods, x, y) != 0;
}

// The focused field's page takes the pointer on the part of it the view shows, and on the focused field's open
// list, which PDFium may place past the page's edge (a cropped page's, say). Past that edge PDFium still hits the
// fields a crop hides; there only a move that PDFium takes and no field's own rectangle holds lies on the list.
bool FocusedPageTakes(POINT pt, int mods) {
  App* a = g_tab;
  RECT page = PageRect(a->formPage), shown{};
  if (IntersectRect(&shown, &page, &App::rcView) && PtInRect(&shown, pt)) return true;
  FPDF_PAGE p = a->pdf.Page(a->formPage);
  double x = -1e9, y = -1e9;
  if (!p || !DevToPage(a->formPage, pt, x, y) || FPDFPage_HasFormFieldAtPoint(a->pdf.form, p, x, y) >= 0) return false;
  return FORM_OnMouseMove(a->pdf.form, p, mods, x, y) != 0;
}

// The field has the focus: no object, content box or page text stays selected, so that no later key acts on
// what was chosen before.
void TakePress(int page) {
  App* a = g_tab;
  bool chosen = a->selAdded >= 0 || a->boxSel || a->selPage >= 0;
  a->formFocus = true;
  a->formPage = page;
  a->selAdded = -1;
  a->boxSel = false;
  a->selPage = a->selStart = a->selEnd = -1;
  App::drag = DragMode::Form;
  if (chosen) Repaint();
}

// Replaces the field's selection with the clipboard's text, when there is any.
void Paste(FPDF_FORMHANDLE form, FPDF_PAGE page) {
  if (!OpenClipboard(App::hwnd)) return;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    std::wstring s;
    if (ClipboardBlockText(data, s)) FORM_ReplaceSelection(form, page, reinterpret_cast<FPDF_WIDESTRING>(s.c_str()));
  }
  CloseClipboard();
}

// Whether the focused field lets its text be copied: a password field (its text shown as stars) does not, as no
// password box does; nor does a focus whose field cannot be told.
bool FocusedFieldCopies(FPDF_FORMHANDLE form) {
  int page = -1;
  FPDF_ANNOTATION annot = nullptr;
  if (!FORM_GetFocusedAnnot(form, &page, &annot) || !annot) return false;
  bool hidden = FPDFAnnot_GetFormFieldType(form, annot) == FPDF_FORMFIELD_TEXTFIELD &&
                (FPDFAnnot_GetFormFieldFlags(form, annot) & FPDF_FORMFLAG_TEXT_PASSWORD);
  FPDFPage_CloseAnnot(annot);
  return !hidden;
}

// The text selected in the focused field; empty when nothing is.
std::wstring SelectedText(FPDF_FORMHANDLE form, FPDF_PAGE page) {
  unsigned long bytes = FORM_GetSelectedText(form, page, nullptr, 0);
  if (bytes <= sizeof(FPDF_WCHAR)) return {};
  std::wstring text(bytes / sizeof(FPDF_WCHAR), L'\0');
  FORM_GetSelectedText(form, page, text.data(), (unsigned long)(text.size() * sizeof(FPDF_WCHAR)));
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}
}  // namespace

bool CopyFieldText(bool cut) {
  App* a = g_tab;
  FPDF_PAGE p = FocusPage();
  if (!p || !a->pdf.form) return false;
  // Copy and Cut of a password field are taken and do nothing: the clipboard and the field stay as they were.
  if (!FocusedFieldCopies(a->pdf.form)) return true;
  std::wstring text = SelectedText(a->pdf.form, p);
  // Cut takes the text out only once the clipboard holds it; as typing does, FORM_Undo puts it back.
  if (!text.empty() && PutClipboardText(text) && cut)
    FORM_ReplaceSelection(a->pdf.form, p, reinterpret_cast<FPDF_WIDESTRING>(L""));
  return true;
}

bool ClipboardBlockText(HGLOBAL data, std::wstring& text) {
  auto* units = static_cast<const wchar_t*>(GlobalLock(data));
  if (!units) return false;
  size_t size = GlobalSize(data) / sizeof(wchar_t), len = 0;
  while (len < size && units[len]) ++len;
  text.assign(units, len);
  GlobalUnlock(data);
  return true;
}

int FormFieldAt(int page, POINT pt) {
  App* a = g_tab;
  if (page < 0 || !FormInput()) return -1;
  double x = -1e9, y = -1e9;
  DevToPage(page, pt, x, y);
  FPDF_PAGE p = a->pdf.Page(page);
  if (!p) return -1;
  return FPDFPage_HasFormFieldAtPoint(a->pdf.form, p, x, y);
}

bool FormDown(int page, POINT pt, UINT keys, bool twice) {
  App* a = g_tab;
  g_overFocused = false;
  int mods = Modifiers(keys);
  if (a->formFocus) {
    // The focused field's handler comes first where its page takes the pointer: the list of an open drop-down
    // lies over the page, outside every field's rectangle. Anywhere else the press leaves the field and goes
    // where it lands.
    if (FormInput() && FocusedPageTakes(pt, mods) && PressOn(a->formPage, pt, mods, twice)) {
      TakePress(a->formPage);
      return true;
    }
    KillFocus();
  }
  if (FormFieldAt(page, pt) < 0) return false;
  PressOn(page, pt, mods, twice);
  TakePress(page);
  return true;
}

void FormHover(POINT pt, UINT keys) {
  App* a = g_tab;
  g_overFocused = false;
  if (!a->formFocus || !FormInput() || a->organize || !PtInRect(&App::rcView, pt) || PtInRect(&App::rcFloat, pt) ||
      PtInRect(&App::rcZoom, pt))
    return;
  int mods = Modifiers(keys);
  if (!FocusedPageTakes(pt, mods)) return;
  FPDF_PAGE p = a->pdf.Page(a->formPage);
  double x = -1e9, y = -1e9;
  if (p && DevToPage(a->formPage, pt, x, y)) g_overFocused = FORM_OnMouseMove(a->pdf.form, p, mods, x, y) != 0;
}

bool OverFocusedField() { return g_tab->formFocus && g_overFocused; }

void FormMouse(POINT pt, bool up, UINT keys) {
  App* a = g_tab;
  FPDF_PAGE p = FocusPage();
  if (!p || !a->pdf.form) return;
  double x = -1e9, y = -1e9;
  DevToPage(a->formPage, pt, x, y);
  int mods = Modifiers(keys);
  if (up) FORM_OnLButtonUp(a->pdf.form, p, mods, x, y);
  else FORM_OnMouseMove(a->pdf.form, p, mods, x, y);
}

bool FormKey(WPARAM vk) {
  App* a = g_tab;
  FPDF_PAGE p = FocusPage();
  if (!p) return false;
  if (vk == VK_ESCAPE) {
    KillFocus();
    return true;
  }
  FPDF_FORMHANDLE form = a->pdf.form;
  if (Held(VK_CONTROL)) {
    switch (vk) {
      case 'Z':
        if (form) FORM_Undo(form, p);
        return true;
      case 'V':
        if (form) Paste(form, p);
        return true;
      case 'A':
        if (form) FORM_SelectAllText(form, p);
        return true;
      case 'C':
      case 'X': CopyFieldText(vk == 'X'); return true;
      default: return false;
    }
  }
  if (vk >= VK_F1 && vk <= VK_F24) return false;
  if (form) FORM_OnKeyDown(form, p, (int)vk, Held(VK_SHIFT) ? 1 : 0);
  return true;
}

void FormChar(WPARAM ch) {
  App* a = g_tab;
  FPDF_PAGE p = FocusPage();
  if (p && a->pdf.form) FORM_OnChar(a->pdf.form, p, (int)ch, 0);
}
