// The command dispatcher: guards, the in-place editor's style commands, the command table and the id ranges.
#include "shell/commands.h"
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "operations/operations.h"
#include "shell/about.h"
#include "shell/commands_internal.h"
#include "shell/keys.h"
#include "shell/menus.h"
#include "shell/paths.h"
#include "shell/preferences.h"
#include "shell/registration.h"
#include "shell/search.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "ui/command_ids.h"
#include "ui/dialogs.h"
#include "ui/menus.h"
#include "ui/messages.h"
#include "ui/progress_box.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
bool HasDoc() { return g_tab->pdf.doc != nullptr; }
// Gives 0 without a document, so range checks against it reject every page.
int PageCount() { return HasDoc() ? FPDF_GetPageCount(g_tab->pdf.doc) : 0; }

// What the guards of Command know about a fixed command.
enum RuleFlag : unsigned {
  kNeedsDoc = 1,  // ignored silently without a document
  kEdits = 2,     // changes the document, so a signed document refuses it
  kStyles = 4,    // restyles the open in-place editor's text instead of committing it
  kReads = 8,     // reads the document's content or replaces it: form input is committed first
};

// One row of the table below. Flags are RuleFlag bits joined with |, and 0 means the command
// passes all guards of Command except the one for a run in progress.
struct CmdRule {
  int id;
  unsigned flags;
};

// Every fixed command; the ids outside it (tabs, comments, recent files, stamps) are carried out by range.
constexpr CmdRule kRules[] = {
    {CmdOpen, 0},
    {CmdSave, kNeedsDoc | kEdits | kReads},
    {CmdSaveAs, kNeedsDoc | kReads},
    {CmdPrint, kNeedsDoc | kReads},
    {CmdNewWindow, 0},
    {CmdExit, 0},
    {CmdCreateMenu, 0},
    {CmdPrevPage, kNeedsDoc},
    {CmdNextPage, kNeedsDoc},
    {CmdZoomIn, kNeedsDoc},
    {CmdZoomOut, kNeedsDoc},
    {CmdZoomMenu, kNeedsDoc},
    {CmdFitWidth, kNeedsDoc},
    {CmdFitPage, kNeedsDoc},
    {CmdZoom50, kNeedsDoc},
    {CmdZoom75, kNeedsDoc},
    {CmdZoom100, kNeedsDoc},
    {CmdZoom125, kNeedsDoc},
    {CmdZoom150, kNeedsDoc},
    {CmdZoom200, kNeedsDoc},
    {CmdZoom300, kNeedsDoc},
    {CmdZoom400, kNeedsDoc},
    {CmdFind, kNeedsDoc},
    {CmdFindNext, kNeedsDoc},
    {CmdFindPrev, kNeedsDoc},
    {CmdCopy, kNeedsDoc},
    {CmdUndo, kNeedsDoc | kEdits},
    {CmdSelectAllPages, 0},
    {CmdThumbnails, kNeedsDoc},
    {CmdPaneAllTools, 0},
    {CmdPaneSign, 0},
    {CmdPaneEdit, 0},
    {CmdSelectTool, kNeedsDoc},
    {CmdAddTextTool, kNeedsDoc | kEdits},
    {CmdDrawTool, kNeedsDoc | kEdits},
    {CmdHighlightTool, kNeedsDoc | kEdits},
    {CmdInsertImage, kNeedsDoc | kEdits},
    {CmdSign, kNeedsDoc | kEdits},
    {CmdDone, 0},
    {CmdColor0, kStyles},
    {CmdColor1, kStyles},
    {CmdColor2, kStyles},
    {CmdColor3, kStyles},
    {CmdColor4, kStyles},
    {CmdColor5, kStyles},
    {CmdSizeDown, kStyles},
    {CmdSizeUp, kStyles},
    {CmdRotatePage, kNeedsDoc | kEdits | kReads},
    {CmdRotateAll, kNeedsDoc | kEdits | kReads},
    {CmdDeletePage, kNeedsDoc | kEdits | kReads},
    {CmdExtractPage, kNeedsDoc | kReads},
    {CmdInsertFiles, kNeedsDoc | kEdits | kReads},
    {CmdMovePageUp, kNeedsDoc | kEdits | kReads},
    {CmdMovePageDown, kNeedsDoc | kEdits | kReads},
    {CmdCombine, kReads},
    {CmdSplit, kNeedsDoc | kReads},
    {CmdFromImages, 0},
    {CmdFromOffice, 0},
    {CmdToJpg, kNeedsDoc | kReads},
    {CmdToText, kNeedsDoc | kReads},
    {CmdToWord, kNeedsDoc | kReads},
    {CmdPageNumbers, kNeedsDoc | kEdits | kReads},
    {CmdWatermark, kNeedsDoc | kEdits | kReads},
    {CmdRemovePassword, kNeedsDoc | kEdits},
    {CmdDefaultApp, 0},
    {CmdTogglePrinter, 0},
    {CmdToggleContextMenu, 0},
    {CmdAbout, 0},
    {CmdMainMenu, 0},
    {CmdViewMenu, 0},
    {CmdClosePane, 0},
    {CmdPaneConvert, 0},
    {CmdSinglePage, 0},
    {CmdTwoPages, 0},
    {CmdBookMode, 0},
    {CmdContinuous, 0},
    {CmdLangEnglish, 0},
    {CmdLangSystem, 0},
    {CmdLangThai, 0},
    {CmdThemeSystem, 0},
    {CmdThemeLight, 0},
    {CmdThemeDark, 0},
    {CmdThemeToggle, 0},
    {CmdToggleOfficeAddin, 0},
    {CmdShowSignatures, 0},
    {CmdTextFont, 0},
    {CmdEditTool, kEdits},
    {CmdNoteTool, kEdits},
    {CmdPaneComment, 0},
    {CmdBold, kStyles},
    {CmdItalic, kStyles},
    {CmdAlignLeft, kStyles},
    {CmdAlignCenter, kStyles},
    {CmdAlignRight, kStyles},
    {CmdAlignJustify, kStyles},
    {CmdOrganize, kReads},
    {CmdRotateLeft, kEdits | kReads},
    {CmdBookmarks, 0},
    {CmdFullscreen, 0},
    {CmdProperties, kReads},
    {CmdNoteHere, kEdits},
    {CmdTextHere, kEdits},
    {CmdHighlightSelection, kEdits},
    {CmdDeleteSelected, kEdits},
    {CmdHandTool, 0},
    {CmdStampMenu, kEdits},
    {CmdCrop, kNeedsDoc | kEdits | kReads},
    {CmdHeaderFooter, kNeedsDoc | kEdits | kReads},
    {CmdPreferences, 0},
    {CmdRedactTool, kNeedsDoc | kEdits},
    {CmdApplyRedactions, kNeedsDoc | kEdits | kReads},
    {CmdCompare, kNeedsDoc | kReads},
    {CmdCompress, kNeedsDoc | kEdits | kReads},
    {CmdProtect, kNeedsDoc | kEdits | kReads},
    {CmdAddBookmark, kNeedsDoc | kEdits | kReads},
    {CmdRenameBookmark, kNeedsDoc | kEdits | kReads},
    {CmdDeleteBookmark, kNeedsDoc | kEdits | kReads},
    {CmdLinkTool, kNeedsDoc | kEdits},
    {CmdClearRedactions, 0},
    {CmdRemoveLink, kEdits | kReads},
};

// Strictly rising ids prove at compile time both that the table is sorted and that no id appears
// twice.
constexpr bool EachIdOnceInOrder() {
  for (size_t i = 1; i < std::size(kRules); ++i)
    if (kRules[i].id <= kRules[i - 1].id) return false;
  return true;
}
// A row added out of order or twice stops the build here.
static_assert(EachIdOnceInOrder(), "every fixed command has one rule, in the order of the ids");

// The rule of a fixed command; null for every other id.
const CmdRule* FindRule(int id) {
  // A null result matters to Command: it sends the id to RangeCommand instead of TableCommand.
  for (const CmdRule& r : kRules)
    if (r.id == id) return &r;
  return nullptr;
}

// Ids outside the table get 0, so none of the flag guards stops them. A range that needs such a
// check makes it itself, as the stamps do in RangeCommand.
unsigned Flags(int id) {
  const CmdRule* r = FindRule(id);
  return r ? r->flags : 0;
}


void ClearObjectSelection() {
  g_tab->boxSel = false;
  g_tab->selAdded = -1;
}

// Choosing the active tool a second time returns to Select.
void ToggleTool(Tool t) { SetTool(App::tool == t ? Tool::Select : t); }

void LeaveOrganize() {
  if (g_tab->organize) SetOrganize(false);
}

// The style commands while the in-place editor is open restyle the text being typed.
void StyleEditor(int id) {
  // The offsets here and for alignment below need consecutive ids in the order of PALETTE and of
  // the alignment values.
  if (id >= CmdColor0 && id <= CmdColor5) {
    App::colorIdx = id - CmdColor0;
    App::te.color = PALETTE[id - CmdColor0];
  } else if (id == CmdSizeDown || id == CmdSizeUp) {
    // Steps by one point while text is being typed; TableCommand steps by two when no editor is
    // open.
    App::fontSize = std::clamp(App::fontSize + (id == CmdSizeDown ? -1.0 : 1.0), 6.0, 96.0);
  } else if (id == CmdBold) {
    // Any weight under 700 counts as not bold, so a font of weight 600 first turns bold and then
    // goes to 400, not back to 600.
    App::textFont.lfWeight = App::textFont.lfWeight < 700 ? 700 : 400;
  } else if (id == CmdItalic) {
    App::textFont.lfItalic = !App::textFont.lfItalic;
  } else {
    // Command lets only style commands in, so what is left here is one of the four alignments,
    // giving 0 to 3.
    App::textAlign = id - CmdAlignLeft;
  }
  // Applies the new values to the open editor, then gives it the focus again so that typing can go
  // on after a click on a button.
  StyleTextEdit();
  SetFocus(App::hText);
  Restyle();
}

// Takes a factor, not a percentage: 1 is 100 %. Zoom is in pixels per point, so at 96 dpi a factor
// of 1.5 gives 96 * 1.5 / 72 = 2.
void SetZoomPercent(double p) { SetZoom(2, ui::g_dpi * p / 72); }

// The side panel in thumbnail (0) or bookmark (1) mode.
void ToggleSide(int mode) {
  // Asking for the mode already on show closes the panel; asking for the other one switches
  // without closing it.
  if (App::showSide && App::sideMode == mode) {
    App::showSide = false;
  } else {
    App::showSide = true;
    App::sideMode = mode;
  }
  // The two modes share one scroll offset, and a position in the thumbnails means nothing in the
  // bookmark list.
  g_tab->sideScroll = 0;
  Layout();
  UpdatePages(true);
  Layout();
  Repaint();
}

void PaneTab(int tab) {
  App* a = g_tab;
  // False only when this very tab is already showing, in which case the call closes the pane.
  bool opening = !(App::showPane && App::paneTab == tab);
  if (opening) {
    App::paneTab = tab;
    App::paneScroll = 0;
    App::showPane = true;
  } else {
    App::showPane = false;
  }
  // Opening the editing tab (1) also starts the Edit tool, provided there is a document that may
  // be changed. Organize mode is left first.
  if (opening && tab == 1 && HasDoc() && !a->ReadOnly() && App::tool != Tool::Edit) {
    LeaveOrganize();
    App::tool = Tool::Edit;
    ClearObjectSelection();
    a->selPage = -1;
  } else if (App::tool == Tool::Edit) {
    // Closing the pane or moving to another tab ends the Edit tool, so it does not stay active
    // without its pane.
    App::tool = Tool::Select;
    ClearObjectSelection();
  }
  Layout();
  UpdatePages(true);
  Layout();
  Repaint();
}

// The file dialog expects pairs of label and pattern ended by an empty string. The last \0
// together with the literal's own terminator forms that end.
const wchar_t* PdfFilter() { return g_en ? L"PDF files (*.pdf)\0*.pdf\0" : L"ไฟล์ PDF (*.pdf)\0*.pdf\0"; }

void OpenFile() {
  auto files = OpenDialog(T(L"เปิดไฟล์ PDF"), PdfFilter(), false, App::hwnd);
  if (!files.empty()) OpenPath(files.front(), false, L"");
}

void CombineFiles() {
  const wchar_t* filter =
      g_en ? L"Supported files (PDF, images, Office)\0*.pdf;*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff;*.doc;*.docx;"
             L"*.xls;*.xlsx;*.ppt;*.pptx;*.rtf\0"
           : L"ไฟล์ที่รองรับ (PDF, รูปภาพ, Office)\0*.pdf;*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff;*.doc;*.docx;"
             L"*.xls;*.xlsx;*.ppt;*.pptx;*.rtf\0";
  auto files = OpenDialog(T(L"เลือกไฟล์ที่จะรวม (เลือกได้หลายไฟล์)"), filter, true, App::hwnd);
  if (files.empty()) return;
  // Gives a starting order that does not depend on how the dialog returned the picks. The
  // comparison is by character, so "10.pdf" comes before "2.pdf".
  std::sort(files.begin(), files.end());
  // With a document open, one more entry goes in ahead of the sorted picks.
  if (HasDoc()) files.insert(files.begin(), L"");
  if (MergeDialog(files)) BuildFromFiles(files, true, T(L"ไฟล์ที่รวม"));
}

void CreateFrom(bool office) {
  const wchar_t* filter;
  if (office)
    filter = g_en ? L"Office files\0*.doc;*.docx;*.xls;*.xlsx;*.ppt;*.pptx;*.rtf\0"
                  : L"ไฟล์ Office\0*.doc;*.docx;*.xls;*.xlsx;*.ppt;*.pptx;*.rtf\0";
  else
    filter = g_en ? L"Images\0*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff\0"
                  : L"รูปภาพ\0*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff\0";
  const wchar_t* title = office ? T(L"เลือกไฟล์ Office") : T(L"เลือกรูปภาพ (เลือกได้หลายไฟล์)");
  auto files = OpenDialog(title, filter, true, App::hwnd);
  // Unlike CombineFiles, this keeps the order the dialog returned, and the first file lends its
  // name to the result.
  if (!files.empty()) BuildFromFiles(files, false, Stem(files.front()));
}

void ChooseTextFont() {
  // The font dialog is modal and would wait for a user, so a quiet run skips it.
  if (g_quiet) return;
  LOGFONTW lf = App::textFont;
  // A negative height asks for character height rather than cell height: 12 points at 96 dpi
  // becomes -16.
  lf.lfHeight = -MulDiv((int)App::fontSize, ui::g_dpi, 72);
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof(cf);
  cf.hwndOwner = OwnerOnScreen(App::hwnd);
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_SCALABLEONLY | CF_NOSCRIPTSEL | CF_NOVERTFONTS | CF_INITTOLOGFONTSTRUCT;
  // Cancelling leaves both font and size untouched, because the dialog works on the local copy lf.
  if (!ChooseFontW(&cf)) return;
  lf.lfCharSet = DEFAULT_CHARSET;
  App::textFont = lf;
  // The dialog reports tenths of a point, so 115 means 11.5. Sizes under 6 keep the former size,
  // and larger ones are capped at 96, the limits the size buttons use too.
  double size = cf.iPointSize / 10.0;
  if (size >= 6) App::fontSize = std::min(size, 96.0);
  Restyle();
}

// A note or a text box at the point of the last right-click.
void StartAtContextPoint(int id) {
  int page = App::ctxPage;
  // The page comes from the right-click, not from Command's page argument. Without a document
  // PageCount is 0 and the check fails.
  if (page < 0 || page >= PageCount()) return;
  LeaveOrganize();
  App::tool = id == CmdNoteHere ? Tool::Note : Tool::AddText;
  ClearObjectSelection();
  Layout();
  UpdatePages(true);
  Layout();
  double x = 0, y = 0;
  // Converted after the layout steps above, since leaving organize mode changes where pages lie on
  // screen.
  DevToPage(page, App::ctxPt, x, y);
  StartTextEdit(page, x, y, L"", -1, id == CmdNoteHere, 0);
}

void StoreLang(int v) {
  // The number is the setting itself: 0 English, 1 system, 2 Thai, following the order of the
  // command ids. The command line's --lang yields the same numbers.
  App::langSet = v;
  PutSetting(L"Lang", v);
  ApplyLang();
}

void StoreTheme(int v) {
  // 0 follows the system, 1 is light and 2 is dark, the same numbers that --theme produces.
  App::themeSet = v;
  PutSetting(L"Theme", v);
  ApplyTheme();
}

void ShowViewMenu() {
  HMENU m = CreatePopupMenu();
  FillViewMenu(m);
  TrackMenu(m, BtnRect(CmdViewMenu), 1);
}

// Puts the comment a third of the way down the view.
void GoToComment(int i) {
  App* a = g_tab;
  // The id range may be wider than the list, so a number past the last comment is ignored.
  if (i >= (int)a->noteList.size()) return;
  // A copy rather than a reference, so it stays valid whatever GoPage does to the list.
  const NoteBox note = a->noteList[i];
  GoPage(note.page);
  // Outside continuous mode, showing the page is all that is done.
  if (!App::continuous || note.page < 0 || note.page >= (int)a->pageY.size()) return;
  int viewH = App::rcView.bottom - App::rcView.top;
  // Subtracting a third of the height leaves the comment that far below the top edge: 300 pixels
  // in a view 900 pixels high.
  ScrollTo(a->scrollX, ContentTop(note.page, note.l, note.b, note.r, note.t) - viewH / 3);
}

// Gives the number of tabs if g_tab is not in the list, so callers count on the current tab being
// there.
int CurrentTabIndex() {
  auto it = std::find(g_tabs.begin(), g_tabs.end(), g_tab);
  return (int)(it - g_tabs.begin());
}

void RangeCommand(int id) {
  if (id == CmdCloseCurrentTab) {
    CloseTab(CurrentTabIndex());
  } else if (id == CmdNextTab) {
    // Wraps round: with three tabs, the last one (index 2) leads to (2 + 1) % 3 = 0.
    SwitchTab((CurrentTabIndex() + 1) % (int)g_tabs.size());
  } else if (id >= CmdRecentFirst && id <= CmdRecentLast) {
    size_t i = id - CmdRecentFirst;
    // The id range can exceed the stored list, so the index is checked before use.
    if (i < g_recent.size()) {
      std::wstring path = g_recent[i];  // opening changes the list
      OpenPath(path, false, L"");
    }
  } else if (id >= CmdStampFirst && id <= CmdStampNamedLast) {
    // Stamps have no row in kRules, so Command's read-only guard does not see them and the refusal
    // is repeated here.
    if (g_tab->ReadOnly())
      Toast(ReadOnlyText());
    else if (id <= CmdStampLast)
      PlaceStamp(id - CmdStampFirst, false);
    else
      PlaceStamp(id - CmdStampNamedFirst, true);
  } else if (id >= CmdCommentFirst && id <= CmdCommentLast) {
    GoToComment(id - CmdCommentFirst);
  } else if (id >= CmdSwitchTabFirst && id <= CmdSwitchTabLast) {
    SwitchTab(id - CmdSwitchTabFirst);
  } else if (id >= CmdCloseTabFirst && id <= CmdCloseTabLast) {
    CloseTab(id - CmdCloseTabFirst);
  }
}

// Runs after the guards of Command, with page already resolved to a real index where the caller
// gave none.
void TableCommand(int id, int page) {
  App* a = g_tab;
  switch (id) {
    case CmdOpen: OpenFile(); break;
    case CmdSave: Save(); break;
    case CmdSaveAs: SaveAs(); break;
    case CmdPrint: Print(); break;
    case CmdNewWindow: Spawn(L"--new"); break;
    // Goes through the window's close message, so leaving by menu takes the same path as closing
    // the window.
    case CmdExit: SendMessageW(App::hwnd, WM_CLOSE, 0, 0); break;
    case CmdCreateMenu:
      Popup(BtnRect(CmdCreateMenu),
            {{CmdFromImages, T(L"สร้าง PDF จากรูปภาพ…")},
             {CmdFromOffice, T(L"สร้าง PDF จากไฟล์ Office…")},
             {0, L""},
             {CmdCombine, T(L"รวมไฟล์เป็น PDF เดียว…")}},
            0);
      break;
    case CmdPrevPage: StepRow(-1); break;
    case CmdNextPage: StepRow(+1); break;
    // Each step multiplies by 1.2 up to 800 %. At 96 dpi the cap is 96 * 8 / 72, about 10.67
    // pixels per point; zooming out stops at 10 %.
    case CmdZoomIn: SetZoom(2, std::min(a->zoom * 1.2, ui::g_dpi * 8.0 / 72)); break;
    case CmdZoomOut: SetZoom(2, std::max(a->zoom / 1.2, ui::g_dpi * 0.1 / 72)); break;
    case CmdZoomMenu:
      Popup(BtnRect(CmdZoomMenu),
            {{CmdFitWidth, T(L"พอดีความกว้าง")}, {CmdFitPage, T(L"พอดีหน้า")}, {0, L""}, {CmdZoom50, L"50%"},
             {CmdZoom75, L"75%"}, {CmdZoom100, L"100%"}, {CmdZoom125, L"125%"}, {CmdZoom150, L"150%"},
             {CmdZoom200, L"200%"}, {CmdZoom300, L"300%"}, {CmdZoom400, L"400%"}},
            2);
      break;
    case CmdFitWidth: SetZoom(0); break;
    case CmdFitPage: SetZoom(1); break;
    case CmdZoom50: SetZoomPercent(0.5); break;
    case CmdZoom75: SetZoomPercent(0.75); break;
    case CmdZoom100: SetZoomPercent(1); break;
    case CmdZoom125: SetZoomPercent(1.25); break;
    case CmdZoom150: SetZoomPercent(1.5); break;
    case CmdZoom200: SetZoomPercent(2); break;
    case CmdZoom300: SetZoomPercent(3); break;
    case CmdZoom400: SetZoomPercent(4); break;
    case CmdFind:
      SetFocus(App::hFind);
      // Selects the whole search text, so typing replaces the previous term.
      SendMessageW(App::hFind, EM_SETSEL, 0, -1);
      break;
    case CmdFindNext: RunSearch(true); break;
    case CmdFindPrev: RunSearch(false); break;
    case CmdCopy: CopySelection(); break;
    case CmdUndo:
      // Pending redaction marks live in a list of their own, so with the Redact tool active the
      // latest mark is removed first. Undo gets its turn once none are left.
      if (App::tool == Tool::Redact && !a->redactMarks.empty()) {
        a->redactMarks.pop_back();
        Restyle();
      } else {
        Undo();
      }
      break;
    case CmdThumbnails: ToggleSide(0); break;
    case CmdBookmarks: ToggleSide(1); break;
    case CmdPaneAllTools: PaneTab(0); break;
    case CmdPaneEdit: PaneTab(1); break;
    case CmdPaneConvert: PaneTab(2); break;
    case CmdPaneSign: PaneTab(3); break;
    case CmdPaneComment: PaneTab(4); break;
    case CmdSelectTool:
    case CmdDone: SetTool(Tool::Select); break;
    case CmdAddTextTool: ToggleTool(Tool::AddText); break;
    case CmdDrawTool: ToggleTool(Tool::Draw); break;
    case CmdHighlightTool: ToggleTool(Tool::Highlight); break;
    // The current tool is dropped before the insertion starts, and the same holds for signatures.
    case CmdInsertImage: SetTool(Tool::Select); InsertImage(); break;
    case CmdSign: SetTool(Tool::Select); InsertSignature(); break;
    case CmdColor0: case CmdColor1: case CmdColor2: case CmdColor3: case CmdColor4: case CmdColor5:
      App::colorIdx = id - CmdColor0;
      Restyle();
      break;
    case CmdSizeDown:
    case CmdSizeUp: {
      // One pair of buttons serves two values: text size in steps of 2 with the text tool, line
      // thickness in steps of 0.5 otherwise. Clamping lets the last step fall short, so 95 goes to
      // 96.
      double sign = id == CmdSizeDown ? -1 : 1;
      if (App::tool == Tool::AddText)
        App::fontSize = std::clamp(App::fontSize + 2 * sign, 6.0, 96.0);
      else
        App::thick = std::clamp(App::thick + 0.5 * sign, 0.5, 20.0);
      Restyle();
      break;
    }
    case CmdRotatePage: RotatePages(page, page); break;
    // Both ends are inclusive, so the last index is the count minus one.
    case CmdRotateAll: RotatePages(0, PageCount() - 1); break;
    case CmdDeletePage: DeletePage(page); break;
    case CmdExtractPage: ExtractPage(page); break;
    case CmdInsertFiles: InsertFiles(page); break;
    case CmdMovePageUp: MovePage(page, -1); break;
    case CmdMovePageDown: MovePage(page, +1); break;
    case CmdCombine: CombineFiles(); break;
    case CmdSplit: SplitDoc(); break;
    case CmdFromImages: CreateFrom(false); break;
    case CmdFromOffice: CreateFrom(true); break;
    case CmdToJpg: PdfToJpg(); break;
    case CmdToText: PdfToText(); break;
    case CmdToWord: PdfToWord(); break;
    case CmdPageNumbers: AddPageNumbers(); break;
    case CmdWatermark: AddWatermark(); break;
    case CmdRemovePassword:
      if (!ProtectionCanBeDropped()) break;
      // Nothing is removed yet: the flag and the cleared password take effect on saving, and
      // marking the document as changed keeps that save pending.
      a->removeSecurity = true;
      a->savePassword.clear();
      SetDirty(true);
      Toast(T(L"รหัสผ่านและข้อจำกัดจะถูกลบออกเมื่อบันทึก (ใช้ บันทึกเป็น…)"));
      break;
    case CmdDefaultApp: RegisterDefaultApp(false); break;
    case CmdTogglePrinter: TogglePrinter(); break;
    case CmdToggleContextMenu: ToggleContextMenu(-1); break;
    case CmdAbout: ShowAbout(); break;
    case CmdMainMenu: ShowMainMenu(); break;
    case CmdViewMenu: ShowViewMenu(); break;
    case CmdClosePane:
      App::showPane = false;
      // The Edit tool belongs to the pane, so closing the pane ends it as PaneTab does.
      if (App::tool == Tool::Edit) {
        App::tool = Tool::Select;
        ClearObjectSelection();
      }
      Relayout();
      break;
    case CmdSinglePage: SetViewMode(1, false); break;
    case CmdTwoPages: SetViewMode(2, false); break;
    case CmdBookMode: SetViewMode(2, true); break;
    case CmdContinuous:
      App::continuous = !App::continuous;
      PutSetting(L"Continuous", App::continuous ? 1 : 0);
      Relayout();
      break;
    case CmdLangEnglish: case CmdLangSystem: case CmdLangThai: StoreLang(id - CmdLangEnglish); break;
    case CmdThemeSystem: case CmdThemeLight: case CmdThemeDark: StoreTheme(id - CmdThemeSystem); break;
    // Decides by the theme now in effect, so from the system setting it moves to a fixed light or
    // dark choice and does not return to the system one.
    case CmdThemeToggle: StoreTheme(ui::g_dark ? 1 : 2); break;
    case CmdToggleOfficeAddin: ToggleOfficeAddin(-1); break;
    case CmdShowSignatures: ShowSignatures(); break;
    case CmdTextFont: ChooseTextFont(); break;
    case CmdEditTool: ToggleTool(Tool::Edit); break;
    case CmdNoteTool: ToggleTool(Tool::Note); break;
    case CmdHandTool: ToggleTool(Tool::Hand); break;
    case CmdBold:
      // Reached only with no editor open; while one is open, StyleEditor handles the same id.
      App::textFont.lfWeight = App::textFont.lfWeight < 700 ? 700 : 400;
      Restyle();
      break;
    case CmdItalic:
      App::textFont.lfItalic = !App::textFont.lfItalic;
      Restyle();
      break;
    case CmdAlignLeft: case CmdAlignCenter: case CmdAlignRight: case CmdAlignJustify:
      App::textAlign = id - CmdAlignLeft;
      Restyle();
      break;
    case CmdOrganize:
      // Full screen is left before the mode changes, whether organize mode is being entered or
      // ended.
      if (App::fullscreen) ToggleFullscreen();
      SetOrganize(!a->organize);
      break;
    case CmdFullscreen: ToggleFullscreen(); break;
    case CmdProperties: ShowProperties(); break;
    case CmdNoteHere:
    case CmdTextHere: StartAtContextPoint(id); break;
    case CmdHighlightSelection: FinishHighlight(); break;
    case CmdDeleteSelected: DeleteSelected(); break;
    case CmdStampMenu: StampMenu(); break;
    case CmdCrop: CropPages(); break;
    case CmdHeaderFooter: AddHeaderFooter(); break;
    case CmdPreferences: ShowPreferences(); break;
    case CmdRedactTool:
      ToggleTool(Tool::Redact);
      // The hint appears only when the toggle switched the tool on, not when it switched it off.
      if (App::tool == Tool::Redact) Toast(T(L"ลากครอบสิ่งที่ต้องการซ่อน แล้วเลือก ดำเนินการปกปิด ในแผงเครื่องมือ"));
      break;
    case CmdApplyRedactions: ApplyRedactions(); break;
    case CmdCompare: CompareDocs(); break;
    case CmdCompress: CompressDoc(); break;
    case CmdProtect: ProtectDoc(); break;
    case CmdAddBookmark: BmAdd(); break;
    case CmdRenameBookmark: BmRename(); break;
    case CmdDeleteBookmark: BmDelete(); break;
    case CmdLinkTool:
      ToggleTool(Tool::Link);
      if (App::tool == Tool::Link) Toast(T(L"ลากครอบพื้นที่ที่ต้องการให้เป็นลิงก์"));
      break;
    case CmdClearRedactions:
      a->redactMarks.clear();
      Restyle();
      break;
    case CmdRemoveLink: RemoveCtxLink(); break;
    default: break;  // CmdSelectAllPages and CmdRotateLeft do nothing outside organize mode
  }
}
}  // namespace

RECT BtnRect(int cmd) {
  // The first button with this command wins. A command without a button gives an empty rectangle
  // at the origin, so menus placed by it have no button to line up with.
  for (const auto& b : App::btns)
    if (b.cmd == cmd) return b.rc;
  return RECT{0, 0, 0, 0};
}

void Restyle() {
  Layout();
  Repaint();
}

// False for tab, recent-file, comment and stamp ids, which have no rule.
bool NeedsDoc(int id) { return (Flags(id) & kNeedsDoc) != 0; }

bool IsEditCmd(int id) { return (Flags(id) & kEdits) != 0; }

bool IsStyleCmd(int id) { return (Flags(id) & kStyles) != 0; }

bool ReadsDoc(int id) { return (Flags(id) & kReads) != 0; }

void CommitTypedInput() {
  // The in-place editor is closed before the form field's pending input is committed, the same
  // order Command uses.
  EndTextEdit(true);
  CommitFormFocus();
}

// The guards run in a fixed order: run in progress, missing document, read-only document, open
// editor. Only then is typed input committed and the command carried out, so a refused command
// leaves an open editor as it was.
void Command(int id, int page) {
  // While a run owns its document no command acts; Exit is a close, which stops the run first.
  if (ui::RunInProgress()) {
    if (id == CmdExit) SendMessageW(App::hwnd, WM_CLOSE, 0, 0);
    return;
  }
  App* a = g_tab;
  // A negative page stands for the current one; BookmarkClick passes -1 this way.
  if (page < 0) page = a->curPage;
  bool doc = HasDoc();
  if (!doc && NeedsDoc(id)) return;
  if (doc && a->ReadOnly() && IsEditCmd(id)) {
    Toast(ReadOnlyText());
    return;
  }
  // Has to come before the editor is closed below, or a click on Bold would end the typing instead
  // of restyling it.
  if (App::te.on && IsStyleCmd(id)) {
    StyleEditor(id);
    return;
  }
  // What is being typed reaches the document before anything reads it, organize mode's page commands included.
  EndTextEdit(true);
  if (ReadsDoc(id)) CommitFormFocus();
  // Organize mode gets the first chance at each command; what it does not handle goes on to the
  // normal dispatch.
  if (doc && a->organize && OrganizeCommand(id)) return;
  if (FindRule(id))
    TableCommand(id, page);
  else
    RangeCommand(id);
}
