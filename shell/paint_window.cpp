// Painting the whole main window: the page view, then bars, panels, buttons and tooltips.
#include "core/app.h"
#include "core/phase_log.h"
#include "shell/bookmarks.h"
#include "shell/paint_util.h"
#include "shell/render_cache.h"
#include "shell/settings.h"
#include "shell/view.h"
#include "ui/command_ids.h"
#include "ui/theme.h"
#include "ui/draw.h"
#include "ui/translations.h"
#include <algorithm>
#include <string>

namespace {
using paint::Fill;
using ui::Argb;
using paint::Text;
using ui::Dp;

// Paints the main window from back to front. Paint opens a cache scope and calls PaintAll, which
// draws the page view, then the floating box, status bar, side panel, rail, tool pane and top
// bars, then the buttons, and last the tooltips, which have to lie above everything. Full screen
// stops after the page view and an optional page number. Layout arrives through rectangles in App:
// an empty one leaves out the floating box, status bar, side panel or option bar. Buttons share
// one list, App::btns, where hot and down are indexes and zone selects the painter.
const struct {
  int cmd;
  const wchar_t* text;
} kTips[] = {
    {CmdOpen, L"เปิดไฟล์"},
    {CmdSave, L"บันทึก"},
    {CmdPrint, L"พิมพ์"},
    {CmdPrevPage, L"หน้าก่อนหน้า"},
    {CmdNextPage, L"หน้าถัดไป"},
    {CmdZoomIn, L"ขยาย"},
    {CmdZoomOut, L"ย่อ"},
    {CmdZoomMenu, L"ระดับการซูม"},
    {CmdFitWidth, L"พอดีความกว้าง"},
    {CmdFitPage, L"พอดีหน้า"},
    {CmdFindNext, L"ผลลัพธ์ถัดไป"},
    {CmdFindPrev, L"ผลลัพธ์ก่อนหน้า"},
    {CmdUndo, L"เลิกทำ"},
    {CmdThumbnails, L"ภาพย่อของหน้า"},
    {CmdSelectTool, L"เลือกข้อความและวัตถุ"},
    {CmdAddTextTool, L"เพิ่มข้อความ"},
    {CmdDrawTool, L"วาด"},
    {CmdHighlightTool, L"ไฮไลต์ข้อความ"},
    {CmdInsertImage, L"แทรกรูปภาพหรือตราประทับ"},
    {CmdSign, L"ลงนาม"},
    {CmdSizeDown, L"ลดขนาด"},
    {CmdSizeUp, L"เพิ่มขนาด"},
    {CmdRotatePage, L"หมุนหน้านี้"},
    {CmdMovePageUp, L"ย้ายหน้าที่เลือกไปก่อนหน้า"},
    {CmdMovePageDown, L"ย้ายหน้าที่เลือกไปถัดไป"},
    {CmdViewMenu, L"รูปแบบการแสดงหน้า"},
    {CmdClosePane, L"ปิดแผงเครื่องมือ"},
    {CmdThemeToggle, L"สลับธีมมืดและสว่าง"},
    {CmdEditTool, L"แก้ไขข้อความและรูปภาพ"},
    {CmdNoteTool, L"กระดาษโน้ต"},
    {CmdBold, L"ตัวหนา"},
    {CmdItalic, L"ตัวเอียง"},
    {CmdAlignLeft, L"จัดชิดซ้าย"},
    {CmdAlignCenter, L"จัดกึ่งกลาง"},
    {CmdAlignRight, L"จัดชิดขวา"},
    {CmdAlignJustify, L"จัดเต็มแนว"},
    {CmdOrganize, L"จัดการหน้า"},
    {CmdRotateLeft, L"หมุนซ้าย 90°"},
    {CmdBookmarks, L"Bookmarks"},
    {CmdHandTool, L"เครื่องมือมือจับ: ลากเพื่อเลื่อน"},
    {CmdStampMenu, L"ตราประทับ"},
};

// Tooltip text of a command, empty when it has none.
std::wstring TipText(int cmd) {
  // The text goes through T for the interface language, except for bookmarks, whose entry is
  // returned as it stands.
  for (const auto& t : kTips)
    if (t.cmd == cmd) return cmd == CmdBookmarks ? t.text : T(t.text);
  return L"";
}

void StatusBar(HDC dc, int width, int n, int count) {
  const RECT& s = App::rcStatus;
  Fill(dc, s, ui::BAR);
  Fill(dc, {0, s.top, width, s.top + 1}, ui::LINE);
  std::wstring page = std::wstring(T(L"หน้า ")) + std::to_wstring(n) + L" / " + std::to_wstring(count);
  Text(dc, page, {Dp(14), s.top, Dp(260), s.bottom}, ui::MUTED, ui::g_font, DT_LEFT);
  const RECT& t = App::rcZTrack;
  int cy = (t.top + t.bottom) / 2, mx = (t.left + t.right) / 2;
  COLORREF line = ui::g_dark ? RGB(0x6E, 0x72, 0x7C) : RGB(0xAA, 0xAF, 0xBA);
  Fill(dc, {t.left, cy - 1, t.right, cy + 1}, line);
  Fill(dc, {mx - 1, cy - Dp(5), mx + 1, cy + Dp(5)}, line);
  double f;
  if (g_tab->organize) {
    // In the organise grid the slider shows the thumbnail size instead of the zoom. The left end
    // is Dp(90) and the right end Dp(380), so 235 at 100% display scale gives 145 / 290 = 0.5.
    f = (double)(App::orgW - Dp(90)) / Dp(290);
  } else {
    // Each half of the track has its own linear scale, which puts 100% exactly on the centre tick:
    // 55% gives 0.25 and 300% gives 0.75. Clamping keeps the knob on the track for zooms outside
    // 10 to 500. Code that turns a slider position back into a zoom has to use the same mapping.
    double p = std::clamp(ZoomPercent(g_tab->zoom), 10.0, 500.0);
    f = p < 100 ? (p - 10) / 90 * 0.5 : 0.5 + (p - 100) / 400 * 0.5;
  }
  int x = t.left + (int)(f * (t.right - t.left));
  ui::FillRound(dc, {x - Dp(4), cy - Dp(9), x + Dp(5), cy + Dp(9)}, Dp(3),
                Argb(App::drag == DragMode::Zoom ? ui::ACCENT_HOT : ui::ACCENT), nullptr);
}

void Thumbnails(HDC dc) {
  App* a = g_tab;
  const RECT& s = App::rcSide;
  Fill(dc, s, ui::PANEL);
  int saved = SaveDC(dc);
  IntersectClipRect(dc, s.left, s.top, s.right, s.bottom);
  ThumbCacheBegin();
  int tw = Dp(120);
  // Centred in the panel width less Dp(12) on the right. At 100% display scale a 180-pixel panel
  // gives (180 - 12 - 120) / 2 = 24 on the left.
  int x = s.left + (s.right - s.left - Dp(12) - tw) / 2;
  HDC mem = CreateCompatibleDC(dc);
  for (int i = 0; i < (int)a->thumbY.size(); ++i) {
    // thumbY counts from the top of the scrolled content, so subtracting sideScroll gives the
    // window position.
    int y = s.top + a->thumbY[i] - a->sideScroll, h = a->thumbH[i];
    // Dp(20) covers the number under the thumbnail; without it the number would vanish while still
    // partly in view.
    if (y + h + Dp(20) < s.top || y > s.bottom) continue;
    // Used as a switch and as a factor: the current page's border is 3 pixels wide instead of 1.
    int c = i == a->curPage ? 1 : 0;
    Fill(dc, {x - 1 - 2 * c, y - 1 - 2 * c, x + tw + 1 + 2 * c, y + h + 1 + 2 * c}, c ? ui::ACCENT : ui::LINE);
    if (HBITMAP bmp = CachedThumb(i, tw, h)) {
      HGDIOBJ old = SelectObject(mem, bmp);
      BitBlt(dc, x, y, tw, h, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
    }
    RECT num{x, y + h + Dp(2), x + tw, y + h + Dp(20)};
    if (c) Text(dc, std::to_wstring(i + 1), num, ui::ACCENT, paint::Or(ui::g_fontBold, ui::g_font));
    else Text(dc, std::to_wstring(i + 1), num, ui::MUTED, paint::Or(ui::g_fontSmall, ui::g_font));
  }
  DeleteDC(mem);
  RestoreDC(dc, saved);
  // Drawn after the thumbnails so that they cannot cover the panel's edge.
  Fill(dc, {s.left, s.top, s.left + 1, s.bottom}, ui::LINE);
  App::sbS.Draw(dc);
}

void ToolPane(HDC dc) {
  const RECT& p = App::rcPane;
  Fill(dc, p, ui::BAR);
  Fill(dc, {p.right - 1, p.top, p.right, p.bottom}, ui::LINE);
  int saved = SaveDC(dc);
  const RECT& b = App::rcPaneBody;
  IntersectClipRect(dc, b.left, b.top, b.right, b.bottom);
  // The body clip cuts off buttons scrolled out of the pane. The loop runs over the whole list
  // because hot and down index that list, not the pane's share of it.
  for (int i = 0; i < (int)App::btns.size(); ++i)
    if (App::btns[i].zone == 1) DrawBtn(dc, App::btns[i], i == App::hot, i == App::down);
  RestoreDC(dc, saved);
  App::sbP.Draw(dc);
}

// The tab strip's gradient from `start` to `end` across the width. GDI+ gradients are slow, so it is drawn
// once per size and colours and copied on every paint.
void TabStripGradient(HDC dc, int width, int height, COLORREF start, COLORREF end) {
  // The statics keep one strip between paints. A new width, height or colour, such as after a
  // theme change, replaces it.
  static HBITMAP strip = nullptr;
  static int stripW = 0, stripH = 0;
  static COLORREF stripStart = 0, stripEnd = 0;
  if (width <= 0 || height <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  if (!strip || stripW != width || stripH != height || stripStart != start || stripEnd != end) {
    if (strip) DeleteObject(strip);
    // Made from dc, not mem: a new memory DC holds a monochrome bitmap, and a bitmap compatible
    // with that would lose the colours.
    strip = CreateCompatibleBitmap(dc, width, height);
    stripW = width;
    stripH = height;
    stripStart = start;
    stripEnd = end;
    if (strip) {
      HGDIOBJ old = SelectObject(mem, strip);
      {
        // The inner scope ends the GDI+ object before the bitmap is taken out of mem, so its
        // drawing is finished by then.
        Gdiplus::Graphics g(mem);
        Gdiplus::LinearGradientBrush brush(Gdiplus::Point(0, 0), Gdiplus::Point(width, 0), Argb(start), Argb(end));
        g.FillRectangle(&brush, 0, 0, width, height);
      }
      SelectObject(mem, old);
    }
  }
  // If the bitmap could not be created nothing is copied, and the null strip makes the next paint
  // try again.
  if (strip) {
    HGDIOBJ old = SelectObject(mem, strip);
    BitBlt(dc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
  }
  DeleteDC(mem);
}

void TabStripAndToolbar(HDC dc, int width) {
  TabStripGradient(dc, width, Dp(38), ui::TABBAR, ui::g_dark ? RGB(0x2E, 0x2A, 0x4E) : RGB(0xCE, 0xD4, 0xF6));
  int bottom = App::rcTop.bottom;
  Fill(dc, {0, Dp(38), width, bottom}, ui::BAR);
  Fill(dc, {0, bottom - 1, width, bottom}, ui::LINE);
}

void OptionBar(HDC dc, int width) {
  const RECT& o = App::rcOpt;
  if (IsRectEmpty(&o)) return;
  COLORREF fill = ui::ACCENT_SOFT, line = ui::ACCENT_LINE;
  // A read-only document gets its own pair of colours here, which sets it apart from the usual
  // accent bar.
  if (g_tab->pdf.doc && g_tab->ReadOnly()) {
    fill = ui::g_dark ? RGB(0x34, 0x2B, 0x14) : RGB(0xFD, 0xF6, 0xE0);
    line = ui::g_dark ? RGB(0x70, 0x58, 0x20) : RGB(0xE6, 0xCB, 0x80);
  }
  Fill(dc, o, fill);
  Fill(dc, {0, o.bottom - 1, width, o.bottom}, line);
}

void Boxes(HDC dc, int n) {
  Gdiplus::Color line = Argb(ui::LINE);
  ui::FillRound(dc, App::rcPageBox, Dp(4), Argb(ui::SURFACE), &line);
  // The number is left out while the user edits the page field, and when no document is open.
  if (!App::pageEditing && g_tab->pdf.doc) Text(dc, std::to_wstring(n), App::rcPageBox, ui::TEXT, ui::g_font);
  const RECT& f = App::rcFind;
  ui::FillRound(dc, f, Dp(6), Argb(ui::SURFACE), &line);
  ui::DrawIcon(dc, "search", f.left + Dp(8), f.top + (f.bottom - f.top - Dp(16)) / 2, Dp(16), Argb(ui::MUTED), 1.7f);
}

void NoteTip(HDC dc, int width, int height) {
  // A hovered button suppresses the note tip, and ButtonTip needs one, so the two never appear
  // together.
  if (App::noteTip.empty() || App::hot >= 0) return;
  HGDIOBJ old = SelectObject(dc, ui::g_font);
  RECT m{0, 0, Dp(300), 0};
  // DT_CALCRECT draws nothing: it wraps at Dp(300) and writes the needed size into m. The font has
  // to be selected already, and the later draw uses the same wrapping flags so that the lines
  // break alike.
  ui::DrawUiText(dc, App::noteTip.c_str(), -1, &m, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  int w = m.right - m.left, h = m.bottom - m.top;
  int ax = App::noteTipAt.x, ay = App::noteTipAt.y;
  RECT box{ax + Dp(14), ay + Dp(18), ax + Dp(14) + w + Dp(20), ay + Dp(18) + h + Dp(14)};
  if (box.right > width - Dp(8)) OffsetRect(&box, width - Dp(8) - box.right, 0);
  // A tip too low for the window flips above the anchor, ending Dp(10) over it, where sliding it
  // up could cover the pointer. Too far right, it only slides left.
  if (box.bottom > height - Dp(8)) OffsetRect(&box, 0, ay - Dp(10) - box.bottom);
  Gdiplus::Color outline(0xFF, 0xC8, 0x96, 0x1E);
  ui::FillRound(dc, box, Dp(6), Gdiplus::Color(0xFF, 0xFF, 0xF7, 0xCD), &outline);
  RECT inner{box.left + Dp(10), box.top + Dp(7), box.right - Dp(10), box.bottom - Dp(7)};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0x32, 0x28, 0x0A));
  ui::DrawUiText(dc, App::noteTip.c_str(), -1, &inner, DT_WORDBREAK | DT_NOPREFIX | DT_LEFT | DT_TOP);
  SelectObject(dc, old);
}

void ButtonTip(HDC dc, int width) {
  // hot is checked against the list before it is used as an index, so a value left from a longer
  // list shows no tip.
  if (!App::tipOn || App::hot < 0 || App::hot >= (int)App::btns.size()) return;
  const Btn& b = App::btns[App::hot];
  std::wstring text = TipText(b.cmd);
  if (text.empty()) return;
  int w = paint::TextWidth(dc, text, ui::g_font) + Dp(18), h = Dp(26);
  RECT box;
  POINT corner{b.rc.left, b.rc.top};
  // The tip opens away from its bar: to the right of buttons in the floating box, below others
  // left of the rail, and to the left of rail buttons.
  if (b.rc.left < App::rcRail.left && PtInRect(&App::rcFloat, corner)) {
    int top = (b.rc.top + b.rc.bottom - h) / 2;
    box = {b.rc.right + Dp(10), top, b.rc.right + Dp(10) + w, top + h};
  } else if (b.rc.left < App::rcRail.left) {
    int cx = (b.rc.left + b.rc.right) / 2;
    box = {cx - w / 2, b.rc.bottom + Dp(6), cx + w / 2, b.rc.bottom + Dp(6) + h};
  } else {
    int top = (b.rc.top + b.rc.bottom - h) / 2;
    box = {b.rc.left - Dp(8) - w, top, b.rc.left - Dp(8), top + h};
  }
  // The left edge is checked last, so a tip wider than the window still shows its beginning.
  if (box.right > width - Dp(4)) OffsetRect(&box, width - Dp(4) - box.right, 0);
  if (box.left < Dp(4)) OffsetRect(&box, Dp(4) - box.left, 0);
  Gdiplus::Color outline = ui::g_dark ? Gdiplus::Color(0xFF, 0x5A, 0x5E, 0x68) : Gdiplus::Color(0xFF, 0x3C, 0x42, 0x50);
  Gdiplus::Color fill = ui::g_dark ? Gdiplus::Color(0xFF, 0x3A, 0x3D, 0x44) : Gdiplus::Color(0xFF, 0x28, 0x2D, 0x38);
  ui::FillRound(dc, box, Dp(5), fill, &outline);
  Text(dc, text, box, RGB(255, 255, 255), ui::g_font);
}
}  // namespace

namespace {
void PaintAll(HDC dc) {
  RECT rc;
  GetClientRect(App::hwnd, &rc);
  int width = rc.right, height = rc.bottom;
  App* a = g_tab;
  int count = a->pdf.doc ? FPDF_GetPageCount(a->pdf.doc) : 0;
  // curPage counts from 0, the displayed number from 1.
  int n = a->curPage + 1;
  // Without a document, full screen still paints the normal window with all its bars.
  if (App::fullscreen && a->pdf.doc) {
    PaintView(dc);
    if (g_fsPageNo) {
      std::wstring s = std::to_wstring(n) + L" / " + std::to_wstring(count);
      Text(dc, s, {width - Dp(140), height - Dp(34), width - Dp(14), height - Dp(8)}, RGB(0x78, 0x7C, 0x84),
           ui::g_font, DT_RIGHT);
    }
    return;
  }
  PaintView(dc);
  if (!IsRectEmpty(&App::rcFloat)) {
    Gdiplus::Color line = Argb(ui::LINE);
    ui::FillRound(dc, App::rcFloat, Dp(8), Argb(ui::BAR), &line);
  }
  if (!IsRectEmpty(&App::rcZoom)) StatusBar(dc, width, n, count);
  if (!IsRectEmpty(&App::rcSide)) {
    if (App::sideMode == 1) PaintBookmarks(dc);
    else Thumbnails(dc);
  }
  // The rail and bars are filled after the page view, so they cover anything that reached under
  // them.
  Fill(dc, App::rcRail, ui::BAR);
  Fill(dc, {App::rcRail.left, App::rcRail.top, App::rcRail.left + 1, App::rcRail.bottom}, ui::LINE);
  if (App::showPane) ToolPane(dc);
  TabStripAndToolbar(dc, width);
  OptionBar(dc, width);
  Boxes(dc, n);
  // These buttons need the bar backgrounds beneath them, so they come after all the fills. Zone 1
  // belongs to ToolPane and is skipped here.
  for (int i = 0; i < (int)App::btns.size(); ++i)
    if (App::btns[i].zone == 0) DrawBtn(dc, App::btns[i], i == App::hot, i == App::down);
  NoteTip(dc, width, height);
  ButtonTip(dc, width);
}
}  // namespace

void Paint(HDC dc) {
  // Lives until Paint returns, so every cache lookup made by PaintAll falls inside it.
  CachePaintScope painting;
  PaintAll(dc);
  // Requires a document, so painting the start page alone does not mark this phase.
  if (g_tab->pdf.doc) PhaseMark("first paint");
}

void Repaint() {
  // This only queues the repaint; several calls before the next paint message merge into one.
  if (App::hwnd) InvalidateRect(App::hwnd, nullptr, FALSE);
}
