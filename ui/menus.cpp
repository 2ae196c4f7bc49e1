// Owner-drawn popup menus: item records, measuring, drawing and tracking.
#include "ui/menus.h"
#include "core/app.h"
#include "shell/commands.h"
#include "ui/command_ids.h"
#include "ui/draw.h"
#include "ui/font_fallback.h"
#include "ui/theme.h"

#include <algorithm>

// Owns the records of the menu items made since the last MenuFree. The menus hold bare pointers to
// them as item data, so the records must outlive any measuring or drawing of those menus.
std::vector<MItem*> g_mitems;

namespace {
using ui::Dp;

struct IdIcon {
  int id;
  const char* icon;
};
// Several commands may share an icon, but an id should have one row, since IconForId stops at the
// first match. The icon names must be ones listed in ui/icons.cpp.
const IdIcon kIdIcons[] = {
    {CmdOpen, "open"},
    {CmdSave, "save"},
    {CmdSaveAs, "save"},
    {CmdPrint, "print"},
    {CmdTogglePrinter, "print"},
    {CmdNewWindow, "create"},
    {CmdInsertFiles, "create"},
    {CmdExit, "close"},
    {CmdCloseCurrentTab, "close"},
    {CmdPrevPage, "up"},
    {CmdMovePageUp, "up"},
    {CmdNextPage, "down"},
    {CmdMovePageDown, "down"},
    {CmdZoomIn, "add"},
    {CmdZoomOut, "sub"},
    {CmdFitWidth, "fitw"},
    {CmdFitPage, "fitp"},
    {CmdFullscreen, "fitp"},
    {CmdFind, "search"},
    {CmdCopy, "pages"},
    {CmdExtractPage, "pages"},
    {CmdDefaultApp, "pages"},
    {CmdUndo, "undo"},
    {CmdSelectAllPages, "grid"},
    {CmdOrganize, "grid"},
    {CmdAddTextTool, "text"},
    {CmdToText, "text"},
    {CmdTextHere, "text"},
    {CmdDrawTool, "pen"},
    {CmdHighlightTool, "highlight"},
    {CmdHighlightSelection, "highlight"},
    {CmdInsertImage, "image"},
    {CmdFromImages, "image"},
    {CmdToJpg, "image"},
    {CmdSign, "sign"},
    {CmdRotatePage, "rotate"},
    {CmdRotateAll, "rotate"},
    {CmdDeletePage, "trash"},
    {CmdDeleteSelected, "trash"},
    {CmdCombine, "merge"},
    {CmdSplit, "split"},
    {CmdFromOffice, "word"},
    {CmdToWord, "word"},
    {CmdToggleOfficeAddin, "word"},
    {CmdPageNumbers, "number"},
    {CmdProperties, "number"},
    {CmdWatermark, "water"},
    {CmdRemovePassword, "lock"},
    {CmdProtect, "lock"},
    {CmdToggleContextMenu, "plug"},
    {CmdAbout, "seal"},
    {CmdEditTool, "editobj"},
    {CmdRotateLeft, "rotl"},
    {CmdNoteHere, "note"},
    {CmdCrop, "crop"},
    {CmdHeaderFooter, "headfoot"},
    {CmdPreferences, "gear"},
    {CmdRedactTool, "redact"},
    {CmdApplyRedactions, "redact"},
    {CmdClearRedactions, "redact"},
    {CmdCompare, "compare"},
    {CmdCompress, "compress"},
    {CmdAddBookmark, "bookmark"},
    {CmdRenameBookmark, "bookmark"},
    {CmdDeleteBookmark, "bookmark"},
    {CmdLinkTool, "link"},
    {CmdRemoveLink, "link"},
};

const char* IconForId(int id) {
  for (const IdIcon& e : kIdIcons)
    if (e.id == id) return e.icon;
  return "";
}

COLORREF MenuBackground() { return ui::g_dark ? RGB(43, 45, 49) : RGB(255, 255, 255); }

// The menu background brush, made again when the theme's colour changed.
HBRUSH MenuBrush() {
  static HBRUSH brush = nullptr;
  static COLORREF made = 0;
  COLORREF want = MenuBackground();
  if (!brush || made != want) {
    // The old brush goes away here, so a menu given it earlier needs MenuApplyTheme again before
    // it is shown; TrackMenu does that each time. The brush stays owned by this function, and
    // callers must not delete it.
    if (brush) DeleteObject(brush);
    brush = CreateSolidBrush(want);
    made = want;
  }
  return brush;
}

// Measures with the same font fallback that Line draws with, so a label in another script gets the
// room it needs.
int TextWidth(HDC dc, HFONT font, const std::wstring& s) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE sz = ui::UiTextSize(dc, s.c_str(), (int)s.size());
  SelectObject(dc, old);
  return sz.cx;
}

void Line(HDC dc, const std::wstring& s, RECT r, HFONT font, COLORREF c, UINT align) {
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, c);
  // DT_NOPREFIX shows an ampersand in a label as it is, instead of underlining the next letter.
  ui::DrawUiText(dc, s.c_str(), (int)s.size(), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align);
  SelectObject(dc, old);
}
}  // namespace

// Id 0 makes a separator and ignores the text. A command cannot use 0 anyway, as TrackMenu reads
// it as nothing chosen.
void MAdd(HMENU menu, int id, const wchar_t* text, bool check) {
  auto* item = new MItem;
  g_mitems.push_back(item);
  if (id == 0) {
    item->separator = true;
    AppendMenuW(menu, MF_OWNERDRAW | MF_GRAYED, 0, reinterpret_cast<LPCWSTR>(item));
    return;
  }
  std::wstring label = text ? text : L"";
  // The label splits at the first tab: "Open\tCtrl+O" gives the text "Open" and the accelerator
  // "Ctrl+O". Without a tab, substr takes the whole label.
  size_t tab = label.find(L'\t');
  item->text = label.substr(0, tab);
  if (tab != std::wstring::npos) item->accel = label.substr(tab + 1);
  item->checked = check;
  item->icon = IconForId(id);
  AppendMenuW(menu, MF_OWNERDRAW, (UINT_PTR)id, reinterpret_cast<LPCWSTR>(item));
}

// Unlike MAdd, this needs a text that is not null and does not split it at a tab. The submenu then
// belongs to menu and is destroyed with it.
void MSub(HMENU menu, HMENU sub, const wchar_t* text, const char* icon) {
  auto* item = new MItem;
  g_mitems.push_back(item);
  item->text = text;
  item->icon = icon;
  item->submenu = true;
  AppendMenuW(menu, MF_OWNERDRAW | MF_POPUP, (UINT_PTR)sub, reinterpret_cast<LPCWSTR>(item));
}

// Frees the records of all menus at once, not of a single one, so build and track one menu tree at
// a time.
void MenuFree() {
  for (MItem* m : g_mitems) delete m;
  g_mitems.clear();
}

void MenuApplyTheme(HMENU menu) {
  MENUINFO info{sizeof info};
  info.fMask = MIM_BACKGROUND | MIM_APPLYTOSUBMENUS;
  info.hbrBack = MenuBrush();
  SetMenuInfo(menu, &info);
}

// Takes over the menu, which is destroyed on return. The rectangle is in client coordinates of
// App::hwnd. For {100, 20, 160, 50}, mode 0 opens downwards from (100, 50), mode 2 upwards with
// its right edge at 160, and other modes to the left of 100.
void TrackMenu(HMENU menu, const RECT& at, int mode) {
  int chosen = 0;
  if (!g_quiet) {
    POINT pt{mode == 2 ? at.right : at.left, mode == 0 ? at.bottom : at.top};
    ClientToScreen(App::hwnd, &pt);
    // TPM_RETURNCMD hands back the chosen id, or 0 on dismissal, instead of sending WM_COMMAND, so
    // the command can wait until the clean-up is done.
    UINT flags = TPM_RETURNCMD | (mode == 0 ? 0 : mode == 2 ? TPM_RIGHTALIGN | TPM_BOTTOMALIGN : TPM_RIGHTALIGN);
    MenuApplyTheme(menu);
    chosen = (int)TrackPopupMenu(menu, flags, pt.x, pt.y, 0, App::hwnd, nullptr);
  }
  // The menu goes before the records it points to, and the command runs last, when g_mitems is
  // empty and it can build a menu of its own. With g_quiet set, the clean-up still happens but no
  // command runs.
  DestroyMenu(menu);
  MenuFree();
  if (chosen) Command(chosen, -1);
}

void Popup(const RECT& at, const std::vector<std::pair<int, std::wstring>>& items, int mode) {
  HMENU menu = CreatePopupMenu();
  for (const auto& [id, label] : items) MAdd(menu, id, label.c_str(), false);
  TrackMenu(menu, at, mode);
}

void MenuMeasure(MEASUREITEMSTRUCT* mi) {
  auto* item = reinterpret_cast<const MItem*>(mi->itemData);
  if (!item) return;
  if (item->separator) {
    mi->itemHeight = Dp(9);
    mi->itemWidth = Dp(40);
    return;
  }
  HDC dc = GetDC(App::hwnd);
  // The fixed parts leave room for the icon column and the right margin. At a scale of 1, a text
  // 60 wide and an accelerator 40 wide give 44 + 60 + 30 + 34 + 40 = 208.
  int w = Dp(44) + TextWidth(dc, ui::g_font, item->text) + Dp(30);
  if (!item->accel.empty())
    w += Dp(34) + TextWidth(dc, ui::g_fontSmall ? ui::g_fontSmall : ui::g_font, item->accel);
  ReleaseDC(App::hwnd, dc);
  mi->itemHeight = Dp(32);
  mi->itemWidth = w;
}

void MenuDraw(const DRAWITEMSTRUCT* di) {
  auto* item = reinterpret_cast<const MItem*>(di->itemData);
  if (!item) return;
  HDC dc = di->hDC;
  RECT rc = di->rcItem;
  int h = rc.bottom - rc.top;
  // Repaints the whole row each time, which also wipes the highlight once the item is no longer
  // selected.
  HBRUSH bg = CreateSolidBrush(MenuBackground());
  FillRect(dc, &rc, bg);
  DeleteObject(bg);
  if (item->separator) {
    RECT line{rc.left + Dp(10), (rc.top + rc.bottom) / 2, rc.right - Dp(10), (rc.top + rc.bottom) / 2 + 1};
    HBRUSH b = CreateSolidBrush(ui::LINE);
    FillRect(dc, &line, b);
    DeleteObject(b);
    return;
  }
  bool off = (di->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  bool selected = (di->itemState & ODS_SELECTED) != 0;
  if (selected && !off)
    ui::FillRound(dc, {rc.left + Dp(4), rc.top + Dp(1), rc.right - Dp(4), rc.bottom - Dp(1)}, Dp(5),
                  ui::Argb(ui::g_dark ? RGB(62, 65, 74) : RGB(236, 238, 246)), nullptr);
  int s = Dp(17), ix = rc.left + Dp(13), iy = rc.top + (h - s) / 2;
  // The tick takes the place of the command's own icon, as both use the same column.
  if (item->checked)
    ui::DrawIcon(dc, "check", ix, iy, s, ui::Argb(ui::ACCENT), 2.2f);
  else if (!item->icon.empty())
    ui::DrawIcon(dc, item->icon, ix, iy, s, ui::Argb(off ? ui::DISABLED : selected ? ui::ACCENT : ui::ICON), 1.7f);
  Line(dc, item->text, {rc.left + Dp(42), rc.top, rc.right - Dp(26), rc.bottom}, ui::g_font,
       off ? ui::DISABLED : ui::TEXT, DT_LEFT);
  if (!item->accel.empty())
    Line(dc, item->accel, {rc.left, rc.top, rc.right - Dp(16), rc.bottom},
         ui::g_fontSmall ? ui::g_fontSmall : ui::g_font, ui::MUTED, DT_RIGHT);
  if (item->submenu) {
    int c = Dp(14);
    ui::DrawIcon(dc, "chev", rc.right - Dp(22), rc.top + (h - c) / 2, c, ui::Argb(ui::MUTED), 2.0f);
    // Windows draws its own submenu arrow after this handler returns; taking the row out of the
    // clip region keeps that arrow off the one drawn above. It must stay the last step, since
    // later drawing in the row would be clipped too.
    ExcludeClipRect(dc, rc.left, rc.top, rc.right, rc.bottom);
  }
}
