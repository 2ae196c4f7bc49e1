// Window layout: every region rectangle and every button of the main window, rebuilt from the current state.
#include "core/app.h"
#include "editing/editing.h"
#include "shell/bookmarks.h"
#include "shell/commands.h"
#include "shell/main_window.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "shell/tool_pane.h"
#include "shell/view.h"
#include "ui/font_fallback.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include <algorithm>
#include <cstdio>
#include <string>

// Computes the rectangles of the bars, panes and page view from the client size and the current
// tab, and rebuilds the whole button list. Layout chooses the option bar's mode, sets the
// rectangles, empties App::btns and then calls one helper per region, which appends its buttons
// through AddBtn. The helpers read rectangles set before them, so the order of the steps matters.
// The find, page-number and font boxes are child windows, which the helpers move, show or hide
// instead of adding to the list. AddBtn stamps each button with the current value of g_zone.
int g_zone = 0;

namespace {
using ui::Dp;

// What the option bar shows. Layout picks one value for each pass, and None gives the bar no
// height.
enum class OptMode { None, Signed, Locked, Organize, Tool };

HWND g_fontBoxFilled = nullptr;  // the font box whose list was filled: the list is read when it is first shown

// Holds the window's device context for one layout pass, to measure text. Members are initialised
// in declaration order, so dc must stay ahead of old. The destructor selects the former font back
// before it releases the context. The measuring methods select the font they need, so they can be
// called in any order.
struct Measure {
  HDC dc = GetDC(App::hwnd);
  HGDIOBJ old = SelectObject(dc, ui::g_font);
  ~Measure() {
    SelectObject(dc, old);
    ReleaseDC(App::hwnd, dc);
  }
  int Width(const std::wstring& s, HFONT f) {
    SelectObject(dc, f ? f : ui::g_font);
    SIZE sz = ui::UiTextSize(dc, s.c_str(), (int)s.size());
    return sz.cx;
  }
  int Normal(const std::wstring& s) { return Width(s, ui::g_font); }
  int Bold(const std::wstring& s) { return Width(s, ui::g_fontBold); }
  int TextHeight() {
    SelectObject(dc, ui::g_font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    return tm.tmHeight;
  }
};

bool HasDoc() { return g_tab->pdf.doc != nullptr; }

int PageCount() { return HasDoc() ? FPDF_GetPageCount(g_tab->pdf.doc) : 0; }

// There are two undo lists, and the undo buttons are disabled only when both are empty.
bool UndoEmpty() { return g_tab->objUndo.empty() && g_tab->docUndo.empty(); }

// A bar button: text width plus room for the icon, or a square without text. Advances x.
void BarButton(Measure& m, int& x, int y, int height, int size, int cmd, const char* icon, const wchar_t* text,
               bool disabled = false, bool active = false) {
  int width = size;
  // A text 40 wide takes 40 + 10 + 32 = 82 units with an icon and 62 without, at a scale of 1.
  // Null or empty text keeps the square width.
  if (text && *text) width = m.Normal(text) + Dp(10) + (icon ? Dp(32) : Dp(12));
  AddBtn({x, y, x + width, y + height}, cmd, icon, text, Style::IconButton, 0, disabled, active);
  x += width + Dp(2);
}

void IconOnly(int& x, int y, int cmd, const char* icon, bool disabled = false, bool active = false) {
  AddBtn({x, y, x + Dp(32), y + Dp(30)}, cmd, icon, nullptr, Style::IconButton, 0, disabled, active);
  x += Dp(34);
}

// Child windows draw themselves over the client area, so clearing the button list does not remove
// them; full screen has to hide them here.
void HideChildren() {
  for (HWND c : {App::hFind, App::hPage, App::hFontBox})
    if (c) ShowWindow(c, SW_HIDE);
}

void TabBar(Measure& m, int width, int tabH) {
  int x = Dp(8), y = Dp(4), h = Dp(30), size = Dp(32);
  BarButton(m, x, y, h, size, CmdMainMenu, "menu", T(L"เมนู"));
  x += Dp(6);
  int n = (int)g_tabs.size();
  // The strip is left out only for a single tab without a document.
  if (n > 1 || HasDoc()) {
    // The tabs share the width that remains after Dp(170) is kept free for the buttons on the
    // right, within 70 to 220 units. With 1200 wide and x at 100, four tabs would get 232 each and
    // are cut to 220, while ten get 93.
    int tabW = std::min(std::max((width - x - Dp(170)) / n, Dp(70)), Dp(220));
    for (int i = 0; i < n; ++i) {
      App* t = g_tabs[i];
      std::wstring text = t->pdf.doc ? (t->dirty ? L"*" : L"") + t->title : std::wstring(T(L"แท็บใหม่"));
      // The tab's index is added to the first id of the range, so the command id alone tells which
      // tab is meant; the close button does the same in its own range.
      AddBtn({x, Dp(5), x + tabW, tabH}, CmdSwitchTabFirst + i, nullptr, text.c_str(), Style::DocTab, 0, false,
             t == g_tab);
      AddBtn({x + tabW - Dp(26), Dp(4) + (Dp(30) - Dp(20)) / 2, x + tabW - Dp(6), Dp(4) + (Dp(30) + Dp(20)) / 2},
             CmdCloseTabFirst + i, "close", nullptr, Style::IconButton, 5, false, false);
      x += tabW + Dp(2);
    }
    x += Dp(4);
  }
  BarButton(m, x, y, h, size, CmdCreateMenu, "add", T(L"สร้าง"));
  // The icon shows the theme a click leads to: a sun while the dark one is on.
  AddBtn({width - Dp(42), Dp(4), width - Dp(8), Dp(34)}, CmdThemeToggle, ui::g_dark ? "sun" : "moon", nullptr,
         Style::IconButton, 0, false, false);
}

void Toolbar(Measure& m, int width, int tabH, int tbH) {
  // The order is fixed by App::paneTab, which is compared with the index in this table to light
  // the open tab.
  const struct {
    int cmd;
    const wchar_t* text;
  } tabs[] = {{CmdPaneAllTools, T(L"เครื่องมือทั้งหมด")},
              {CmdPaneEdit, T(L"แก้ไข")},
              {CmdPaneConvert, T(L"แปลงไฟล์")},
              {CmdPaneSign, T(L"ลงนาม")},
              {CmdPaneComment, T(L"ความคิดเห็น")}};
  int x = Dp(8);
  for (int i = 0; i < 5; ++i) {
    int w = m.Bold(tabs[i].text) + Dp(24);
    AddBtn({x, tabH, x + w, tabH + tbH - Dp(1)}, tabs[i].cmd, nullptr, tabs[i].text, Style::Tab, 0, false,
           App::showPane && App::paneTab == i);
    x += w + Dp(2);
  }
  // r is the right edge still free. Buttons are placed from right to left, 34 units wide and 36
  // apart, and the find box takes whatever position is left at the end.
  int y = tabH + Dp(5), r = width - Dp(8);
  bool doc = HasDoc();
  AddBtn({r - Dp(34), y, r, y + Dp(32)}, CmdPrint, "print", nullptr, Style::IconButton, 0, !doc, false);
  r -= Dp(36);
  AddBtn({r - Dp(34), y, r, y + Dp(32)}, CmdSave, "save", nullptr, Style::IconButton, 0, !doc, false);
  r -= Dp(36);
  AddBtn({r - Dp(34), y, r, y + Dp(32)}, CmdOpen, "open", nullptr, Style::IconButton, 0, false, false);
  r -= Dp(36) + Dp(6);
  if (!g_tab->matches.empty()) {
    AddBtn({r - Dp(34), y, r, y + Dp(32)}, CmdFindNext, "down", nullptr, Style::IconButton, 0, false, false);
    r -= Dp(36);
    AddBtn({r - Dp(34), y, r, y + Dp(32)}, CmdFindPrev, "up", nullptr, Style::IconButton, 0, false, false);
    r -= Dp(36);
    // matchIdx is zero-based, so index 2 of 12 reads "3 / 12", and -1, no current match, reads 0.
    std::wstring count = std::to_wstring(g_tab->matchIdx + 1) + L" / " + std::to_wstring(g_tab->matches.size());
    AddBtn({r - Dp(64), y, r, y + Dp(32)}, 0, nullptr, count.c_str(), Style::Label, 2, false, false);
    r -= Dp(66);
  }
  int textH = m.TextHeight();
  // The frame is at least 28 units high and at least 6 lower than the bar. Text 15 high gives 23,
  // raised to 28; text 40 high gives 48, cut to 36 in the 42-unit bar.
  int h = std::min(std::max(textH + Dp(8), Dp(28)), tbH - Dp(6));
  int top = tabH + (tbH - h) / 2;
  App::rcFind = {r - Dp(210), top, r, top + h};
  // A single-line edit control puts its text at the top, so the control is made only as high as
  // the text and centred in the frame.
  int e = std::min(h - Dp(4), textH);
  if (App::hFind) {
    MoveWindow(App::hFind, r - Dp(210) + Dp(30), top + (h - e) / 2, Dp(210) - Dp(38), e, TRUE);
    ShowWindow(App::hFind, SW_SHOW);
  }
}

const wchar_t* ToolHint(Tool t) {
  switch (t) {
    case Tool::AddText: return T(L"เพิ่มข้อความ: คลิกบนหน้าแล้วเริ่มพิมพ์");
    case Tool::Draw: return T(L"วาด: ลากบนหน้า");
    case Tool::Highlight: return T(L"ไฮไลต์: ลากผ่านข้อความ");
    case Tool::Edit: return T(L"แก้ไข: คลิกเพื่อเลือก ลากเพื่อย้าย ดับเบิลคลิกข้อความเพื่อแก้ไข");
    case Tool::Note: return T(L"โน้ต: คลิกตรงตำแหน่งที่ต้องการ แล้วพิมพ์");
    case Tool::Redact: return T(L"ลากครอบสิ่งที่ต้องการซ่อน แล้วเลือก ดำเนินการปกปิด ในแผงเครื่องมือ");
    case Tool::Link: return T(L"ลากครอบพื้นที่ที่ต้องการให้เป็นลิงก์");
    default: return L"";
  }
}

// Status text of a signed document and whether it reports a broken signature.
std::wstring SignedStatus(bool& broken) {
  const auto& sigs = g_tab->sigs;
  // A signature whose digest was not checked does not count as broken. It fails the next test
  // instead and leads to the neutral read-only text.
  broken = std::any_of(sigs.begin(), sigs.end(), [](const SigInfo& s) { return s.digestChecked && !s.signatureValid; });
  if (broken) return T(L"ลายเซ็นดิจิทัลไม่ถูกต้อง หรือเอกสารถูกแก้ไขหลังลงนาม");
  bool allGood =
      std::all_of(sigs.begin(), sigs.end(), [](const SigInfo& s) { return s.digestChecked && s.signatureValid; });
  if (!allGood) return T(L"เอกสารนี้มีลายเซ็นดิจิทัล เปิดแบบอ่านอย่างเดียว");
  // Only the last signature is asked, since in a PDF signed more than once each later signature
  // adds data that the earlier ones do not cover. The test for an empty list is needed because
  // all_of is true for one.
  if (!sigs.empty() && sigs.back().coversWholeFile)
    return T(L"ลงนามดิจิทัลแล้วและไม่มีการแก้ไขหลังลงนาม เปิดแบบอ่านอย่างเดียว");
  return T(L"ลงนามดิจิทัลแล้ว แต่มีข้อมูลต่อท้ายหลังลงนาม เปิดแบบอ่านอย่างเดียว");
}

void OptionBar(Measure& m, OptMode mode, int width) {
  int y = App::rcOpt.top + Dp(4), h = Dp(30), size = Dp(32), x = Dp(12);
  bool showFontBox = false;
  if (mode == OptMode::Organize) {
    std::wstring status = std::wstring(T(L"จัดระเบียบหน้า")) + L"   " +
                          std::to_wstring(g_tab->selPages.size()) + L" / " + std::to_wstring(PageCount());
    int w = m.Bold(status) + Dp(20);
    AddBtn({x, y, x + w, y + h}, 0, nullptr, status.c_str(), Style::Status, 1, false, false);
    x += w;
    // The page buttons need a selection. Inserting stays enabled, as it has a place to go without
    // one.
    bool none = g_tab->selPages.empty();
    IconOnly(x, y, CmdRotateLeft, "rotl", none);
    BarButton(m, x, y, h, size, CmdRotatePage, "rotate", T(L"หมุน"), none);
    BarButton(m, x, y, h, size, CmdDeletePage, "trash", T(L"ลบ"), none);
    BarButton(m, x, y, h, size, CmdExtractPage, "pages", T(L"ดึงออก"), none);
    BarButton(m, x, y, h, size, CmdInsertFiles, "create", T(L"แทรก"));
    IconOnly(x, y, CmdMovePageUp, "up", none);
    IconOnly(x, y, CmdMovePageDown, "down", none);
    x += Dp(8);
    IconOnly(x, y, CmdUndo, "undo", UndoEmpty());
    const wchar_t* close = T(L"ปิด");
    // Right-aligned: with a bar 1000 wide and text 40 wide, the button runs from 1000 - 40 - 32 -
    // 12 = 916 to 988.
    AddBtn({width - m.Bold(close) - Dp(32) - Dp(12), y + Dp(1), width - Dp(12), y + h - Dp(1)}, CmdOrganize, nullptr,
           close, Style::Primary, 0, false, false);
  } else if (mode == OptMode::Tool) {
    Tool t = App::tool;
    const wchar_t* hint = ToolHint(t);
    int w = m.Bold(hint) + Dp(16);
    AddBtn({x, y, x + w, y + h}, 0, nullptr, hint, Style::Status, 1, false, false);
    x += w;
    bool editText = t == Tool::Edit && App::te.on;
    if (t == Tool::AddText || t == Tool::Draw || editText) {
      // The swatches use six consecutive ids from CmdColor0 and the first six palette entries, so
      // ids, palette and App::colorIdx must keep the same order.
      for (int i = 0; i < 6; ++i) {
        AddBtn({x, y + Dp(4), x + Dp(22), y + Dp(26)}, CmdColor0 + i, nullptr, nullptr, Style::Swatch, PALETTE[i],
               false, App::colorIdx == i);
        x += Dp(28);
      }
      x += Dp(8);
    }
    // Inside this branch the name hides the function's integer size. The string stays empty for
    // tools that have no size, and that leaves out the minus and plus buttons.
    wchar_t size[32] = L"";
    if (t == Tool::AddText || editText) {
      App::rcFontBox = {x, y + Dp(3), x + Dp(190), y + Dp(27)};
      x += Dp(196);
      AddBtn({x, y, x + Dp(30), y + h}, CmdBold, nullptr, L"B", Style::IconButton, 0, false,
             App::textFont.lfWeight > 699);
      x += Dp(32);
      AddBtn({x, y, x + Dp(30), y + h}, CmdItalic, nullptr, L"I", Style::IconButton, 0, false,
             App::textFont.lfItalic != 0);
      x += Dp(38);
      // The order matches both the ids counted from CmdAlignLeft and the values of App::textAlign.
      const char* icons[4] = {"al", "ac", "ar", "aj"};
      for (int k = 0; k < 4; ++k) {
        AddBtn({x, y, x + Dp(30), y + h}, CmdAlignLeft + k, icons[k], nullptr, Style::IconButton, 0, false,
               App::textAlign == k);
        x += Dp(32);
      }
      x += Dp(6);
      // %.4g drops trailing zeros, so sizes read "12 pt" or "10.5 pt", while the pen width always
      // has one decimal, as in "2.0 pt".
      swprintf(size, 32, L"%.4g pt", App::fontSize);
      showFontBox = true;
    } else if (t == Tool::Draw) {
      swprintf(size, 32, L"%.1f pt", App::thick);
    }
    if (size[0]) {
      AddBtn({x, y, x + Dp(32), y + h}, CmdSizeDown, "minus", nullptr, Style::IconButton, 0, false, false);
      x += Dp(34);
      AddBtn({x, y, x + Dp(54), y + h}, 0, nullptr, size, Style::Label, 2, false, false);
      x += Dp(56);
      AddBtn({x, y, x + Dp(32), y + h}, CmdSizeUp, "plus", nullptr, Style::IconButton, 0, false, false);
      x += Dp(34);
    }
    const wchar_t* done = T(L"เสร็จสิ้น");
    int bw = m.Bold(done);
    AddBtn({width - bw - Dp(32) - Dp(12), y + Dp(1), width - Dp(12), y + Dp(29)}, CmdDone, nullptr, done,
           Style::Primary, 0, false, false);
    AddBtn({width - bw - Dp(32) - Dp(52), y, width - bw - Dp(32) - Dp(18), y + h}, CmdUndo, "undo", nullptr,
           Style::IconButton, 0, UndoEmpty(), false);
  } else if (mode == OptMode::Signed) {
    const wchar_t* view = T(L"ดูลายเซ็นและใบรับรอง");
    int bw = m.Bold(view);
    AddBtn({Dp(12), y, Dp(44), y + h}, 0, "seal", nullptr, Style::IconButton, 4, false, false);
    bool broken = false;
    std::wstring status = SignedStatus(broken);
    AddBtn({Dp(48), y, width - bw - Dp(32) - Dp(24), y + h}, 0, nullptr, status.c_str(), Style::Status,
           broken ? 3 : 4, false, false);
    AddBtn({width - bw - Dp(32) - Dp(12), y + Dp(1), width - Dp(12), y + Dp(29)}, CmdShowSignatures, nullptr, view,
           Style::Primary, 4, false, false);
  } else if (mode == OptMode::Locked) {
    AddBtn({Dp(12), y, Dp(44), y + h}, 0, "lock", nullptr, Style::IconButton, 4, false, false);
    AddBtn({Dp(48), y, width - Dp(12), y + h}, 0, nullptr, ReadOnlyText(), Style::Status, 3, false, false);
  }
  // Reached in every mode, so the font box left from a text tool disappears as soon as another bar
  // or none is shown.
  if (!showFontBox) {
    if (App::hFontBox) ShowWindow(App::hFontBox, SW_HIDE);
    return;
  }
  if (!FontBox()) return;
  // The handle is remembered rather than a flag, so a font box with a different handle gets its
  // list filled too.
  if (g_fontBoxFilled != App::hFontBox) {
    FillFontBox(L"");
    g_fontBoxFilled = App::hFontBox;
  }
  const RECT& f = App::rcFontBox;
  MoveWindow(App::hFontBox, f.left, f.top, f.right - f.left, Dp(360), TRUE);
  ShowWindow(App::hFontBox, SW_SHOW);
  HWND focus = GetFocus();
  // The name is written only while neither the box nor a child of it has the focus; otherwise a
  // layout pass would overwrite what the user is typing.
  if (focus != App::hFontBox && !IsChild(App::hFontBox, focus)) SetWindowTextW(App::hFontBox, App::textFont.lfFaceName);
}

void FloatingStrip() {
  // Emptied first, so that after an early return the strip catches no clicks: ContextMenu tests
  // this rectangle.
  App::rcFloat = {};
  if (!HasDoc() || g_tab->organize) return;
  int left = App::rcView.left + Dp(10), top = App::rcView.top + Dp(12);
  // Ten buttons at a pitch of 36 with 4 units above: the last ends at 362 and the strip at 366.
  // The count appears here, in the table and in the loop, and must be changed in all three.
  App::rcFloat = {left, top, left + Dp(42), top + 10 * Dp(34) + 10 * Dp(2) + Dp(6)};
  const struct {
    int cmd;
    const char* icon;
    int tool;  // -1: not a tool
  } items[] = {{CmdSelectTool, "cursor", 0}, {CmdHandTool, "hand", 6},    {CmdEditTool, "editobj", 4},
               {CmdAddTextTool, "text", 1},  {CmdDrawTool, "pen", 2},     {CmdHighlightTool, "highlight", 3},
               {CmdNoteTool, "note", 5},     {CmdStampMenu, "stamp", -1}, {CmdSign, "sign", -1},
               {CmdInsertImage, "image", -1}};
  // The table's tool numbers are compared with the numeric value of App::tool, so they have to
  // follow the order of the Tool enum.
  for (int j = 0; j < 10; ++j)
    AddBtn({left + Dp(4), top + Dp(4) + j * Dp(36), left + Dp(38), top + Dp(38) + j * Dp(36)}, items[j].cmd,
           items[j].icon, nullptr, Style::IconButton, 0, false, items[j].tool == (int)App::tool);
}

void WelcomePage(Measure& m) {
  const RECT& v = App::rcView;
  int n = (int)g_recent.size(), shown = std::min(n, 8);
  // Half the height of the list, whose rows are 34 apart: three files move the centre up by 24 +
  // 51 = 75 units. The next line keeps it at least 110 below the top of the view.
  int d = n > 0 ? Dp(24) + shown * Dp(17) : 0;
  App::welcomeCy = std::max((v.top + v.bottom) / 2 - d, v.top + Dp(110));
  int cx = (v.left + v.right) / 2, cy = App::welcomeCy;
  const wchar_t* open = T(L"เปิดไฟล์ PDF");
  int w = m.Bold(open) + Dp(48);
  AddBtn({cx - w / 2, cy + Dp(62), cx - w / 2 + w, cy + Dp(96)}, CmdOpen, nullptr, open, Style::Primary, 0, false,
         false);
  if (n == 0) return;
  AddBtn({cx + Dp(8) - Dp(240), cy + Dp(122), cx + Dp(240), cy + Dp(144)}, 0, nullptr, T(L"ไฟล์ล่าสุด"),
         Style::Status, 0, false, false);
  int y = cy + Dp(148);
  for (int i = 0; i < shown; ++i, y += Dp(34))
    AddBtn({cx - Dp(240), y, cx + Dp(240), y + Dp(32)}, CmdRecentFirst + i, "pages", BaseName(g_recent[i]).c_str(),
           Style::ToolRow, RGB(0xDC, 0x44, 0x37), false, false);
}

void Rail(Measure& m, int width, int height, int top, int bottom) {
  bool doc = HasDoc();
  const RECT& rail = App::rcRail;
  int x = rail.left + Dp(5), y = top + Dp(8), s = Dp(34);
  bool side = App::showSide;
  AddBtn({x, y, x + s, y + s}, CmdThumbnails, "thumbs", nullptr, Style::IconButton, 0, !doc,
         side && App::sideMode == 0);
  y += Dp(36);
  AddBtn({x, y, x + s, y + s}, CmdBookmarks, "bookmark", nullptr, Style::IconButton, 0, !doc,
         side && App::sideMode == 1);
  y += Dp(36);
  AddBtn({x, y, x + s, y + s}, CmdViewMenu, "book", nullptr, Style::IconButton, 0, !doc, false);
  y += Dp(36);
  AddBtn({x, y, x + s, y + s}, CmdOrganize, "grid", nullptr, Style::IconButton, 0, !doc || g_tab->ReadOnly(),
         g_tab->organize);
  // The height of the bookmark list, 60 units plus 30 for each visible row: ten rows make 360. It
  // is set before Layout calls SyncScroll.
  if (doc && side && App::sideMode == 1) g_tab->sideH = Dp(60) + Dp(30) * (int)BmRows().size();

  // Zoom group of the status bar.
  App::rcZoom = {};
  App::rcZTrack = {};
  if (doc) {
    int statusTop = App::rcStatus.top;
    App::rcZoom = {width - Dp(10) - Dp(256), statusTop + Dp(1), width - Dp(10), height};
    int by = statusTop + (Dp(30) - Dp(26)) / 2, b = Dp(26);
    int zl = App::rcZoom.left;
    AddBtn({zl + Dp(4), by, zl + Dp(4) + b, by + b}, CmdZoomOut, "sub", nullptr, Style::IconButton, 0, false, false);
    int tl = zl + Dp(4) + Dp(26) + Dp(8);
    // Measured from the left of the 256-unit group, the minus ends at 30, the track runs from 38
    // to 158, the plus from 166 to 192 and the percentage from 194 to 252.
    App::rcZTrack = {tl, App::rcZoom.top, tl + Dp(120), App::rcZoom.bottom};
    int pl = App::rcZTrack.right + Dp(8);
    AddBtn({pl, by, pl + b, by + b}, CmdZoomIn, "add", nullptr, Style::IconButton, 0, false, false);
    std::wstring pct;
    // Adding 0.5 before the cut to an integer rounds 99.6 to 100. The grid shows no percentage,
    // because zooming there changes the thumbnail width instead.
    if (!g_tab->organize) pct = std::to_wstring((int)(ZoomPercent(g_tab->zoom) + 0.5)) + L"%";
    AddBtn({pl + b + Dp(2), by, App::rcZoom.right - Dp(4), by + b}, CmdZoomMenu, nullptr, pct.c_str(),
           Style::IconButton, 0, false, false);
  }

  // Rail, from the bottom.
  int b = bottom;
  // From here the rail is filled upward: fit page starts 42 units above the bottom, fit width 78
  // and the separator 85, and the rest is placed relative to the separator.
  int zm = g_tab->zoomMode;
  AddBtn({x, b - Dp(42), x + s, b - Dp(8)}, CmdFitPage, "fitp", nullptr, Style::IconButton, 0, !doc, zm == 1);
  AddBtn({x, b - Dp(42) - Dp(36), x + s, b - Dp(8) - Dp(36)}, CmdFitWidth, "fitw", nullptr, Style::IconButton, 0, !doc,
         zm == 0);
  int sep = b - Dp(42) - Dp(36) - Dp(7);
  AddBtn({rail.left + Dp(10), sep, rail.right - Dp(10), sep + Dp(1)}, 0, nullptr, nullptr, Style::Separator, 0, false,
         false);
  int ry = sep - Dp(40);
  AddBtn({x, ry, x + s, sep - Dp(6)}, CmdRotatePage, "rotate", nullptr, Style::IconButton, 0, !doc, false);
  ry -= Dp(36);
  AddBtn({x, ry, x + s, ry + s}, CmdNextPage, "down", nullptr, Style::IconButton, 0, !doc, false);
  ry -= Dp(36);
  AddBtn({x, ry, x + s, ry + s}, CmdPrevPage, "up", nullptr, Style::IconButton, 0, !doc, false);
  int u = ry - Dp(22);
  std::wstring count = doc ? std::to_wstring(PageCount()) : L"";
  AddBtn({rail.left, u, rail.right, u + Dp(20)}, 0, nullptr, count.c_str(), Style::Label, 2, false, false);
  App::rcPageBox = {rail.left + Dp(3), u - Dp(30), rail.right - Dp(3), u - Dp(2)};
  if (App::hPage) {
    const RECT& p = App::rcPageBox;
    int eh = std::min(m.TextHeight(), (int)(p.bottom - p.top) - Dp(2));
    MoveWindow(App::hPage, p.left + Dp(2), p.top + (p.bottom - p.top - eh) / 2, p.right - p.left - Dp(4), eh, TRUE);
    // The box is visible only while a page number is being typed. EditProc and PageBoxEnter clear
    // the flag.
    ShowWindow(App::hPage, App::pageEditing ? SW_SHOW : SW_HIDE);
  }
}
}  // namespace

void AddBtn(RECT rc, int cmd, const char* icon, const wchar_t* text, Style style, unsigned long value, bool disabled,
            bool active) {
  Btn b;
  b.rc = rc;
  b.cmd = cmd;
  b.icon = icon ? icon : "";
  b.text = text ? text : L"";
  b.style = style;
  b.value = value;
  // The one place where editing is blocked for the buttons: on a read-only document an edit
  // command is disabled whatever the caller passed.
  b.disabled = disabled || (g_tab->ReadOnly() && IsEditCmd(cmd));
  b.active = active;
  b.zone = g_zone;
  App::btns.push_back(std::move(b));
}

void Layout() {
  if (!App::hwnd) return;
  RECT rc;
  GetClientRect(App::hwnd, &rc);
  int width = rc.right, height = rc.bottom;
  bool doc = HasDoc();
  // Full screen empties every other rectangle, so point tests against them fail, and gives the
  // whole client area to the pages.
  if (App::fullscreen && doc) {
    App::rcTop = App::rcOpt = App::rcPane = App::rcPaneBody = App::rcRail = App::rcSide = {};
    App::rcStatus = App::rcZoom = App::rcZTrack = App::rcFind = App::rcPageBox = App::rcFloat = {};
    App::rcView = rc;
    App::btns.clear();
    HideChildren();
    SyncScroll();
    return;
  }
  // The order sets the priority: a signed or locked document shows its notice even when a tool or
  // organise mode is on.
  OptMode mode = OptMode::None;
  if (doc) {
    if (g_tab->isSigned) mode = OptMode::Signed;
    else if (g_tab->locked) mode = OptMode::Locked;
    else if (g_tab->organize) mode = OptMode::Organize;
    else if (App::tool != Tool::Select && App::tool != Tool::Hand) mode = OptMode::Tool;
  }
  int tabH = Dp(38), tbH = Dp(42), optH = mode != OptMode::None ? Dp(38) : 0, statusH = doc ? Dp(30) : 0;
  int top = tabH + tbH + optH, bottom = height - statusH;
  App::rcTop = {0, 0, width, tabH + tbH};
  App::rcOpt = {0, tabH + tbH, width, top};
  App::rcStatus = {0, bottom, width, height};
  App::rcPane = {0, top, App::showPane ? Dp(260) : 0, bottom};
  App::rcPaneBody = App::rcPane;
  // In a very low window the pane's body is cut to zero height instead of getting a top below its
  // bottom.
  App::rcPaneBody.top = std::min(top + Dp(46), bottom);
  App::rcRail = {width - Dp(44), top, width, bottom};
  int side = 0;
  if (App::showSide && doc) side = App::sideMode == 1 ? Dp(280) : Dp(160);
  App::rcSide = {width - Dp(44) - side, top, width - Dp(44), bottom};
  // The view gets what is left: in a window 1400 wide with the pane and thumbnails open, it runs
  // from 260 to 1400 - 44 - 160 = 1196 at a scale of 1.
  App::rcView = {App::rcPane.right, top, width - Dp(44) - side, bottom};

  App::btns.clear();
  g_zone = 0;
  Measure m;
  TabBar(m, width, tabH);
  Toolbar(m, width, tabH, tbH);
  OptionBar(m, mode, width);
  if (App::showPane) LayoutToolPane();
  FloatingStrip();
  if (!doc) WelcomePage(m);
  Rail(m, width, height, top, bottom);
  SyncScroll();
}

// Layout runs twice because the two steps need each other: UpdatePages(true) works from the view
// rectangle, and the zoom figure and scroll state are brought up to date by the second pass.
void Relayout() {
  Layout();
  UpdatePages(true);
  Layout();
  if (App::hwnd) InvalidateRect(App::hwnd, nullptr, FALSE);
}
