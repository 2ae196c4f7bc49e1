// Painting the page view: the start page, the organise grid, or the pages with their overlays.
#include "core/app.h"
#include "editing/editing.h"
#include <fpdf_doc.h>
#include "operations/operations.h"
#include "operations/organize.h"
#include "shell/about.h"
#include "shell/paint_util.h"
#include "shell/render_cache.h"
#include "shell/settings.h"
#include "ui/draw.h"
#include "shell/view.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace {
using paint::Fill;
using ui::Argb;
using paint::Text;
using ui::Dp;

// Draws the content of the page view as one of three screens: the start page when no document is
// open, the organise grid, or the document pages. PaintView makes the choice. For pages it clips
// to App::rcView and stacks layers from back to front: page bitmaps, object boxes and notes,
// redaction and link marks, search hits and selected text, the ink stroke, then the frames. Scroll
// bars and toast follow once the clip is lifted. The layers read the current tab and the shared
// tool and drag state in App, and convert page coordinates through DevRect or PageToDev.
const Gdiplus::Color kBlue(0xFF, 0x25, 0x63, 0xEB), kRed(0xFF, 0xDC, 0x26, 0x26);

// The caller reuses one memory DC for many bitmaps. Putting the old object back each time leaves
// the bitmap free for its cache to delete or select elsewhere.
void Blit(HDC dc, HDC mem, HBITMAP bmp, int x, int y, int w, int h) {
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
}

void Toast(HDC dc) {
  if (App::toast.empty()) return;
  const RECT& v = App::rcView;
  std::wstring text = App::toast;  // one line: breaks in a message become spaces
  for (auto& c : text)
    if (c == L'\n' || c == L'\r' || c == L'\t') c = L' ';
  // Measured after the breaks are replaced, so the box fits the single line that is drawn; Dp(32)
  // is the padding of both sides together.
  int w = paint::TextWidth(dc, text, ui::g_font) + Dp(32);
  int cx = (v.left + v.right) / 2;
  RECT box{cx - w / 2, v.bottom - Dp(60), cx + w / 2, v.bottom - Dp(28)};
  ui::FillRound(dc, box, Dp(8), ui::g_dark ? Gdiplus::Color(0xF0, 0x46, 0x4A, 0x54) : Gdiplus::Color(0xEB, 0x23, 0x2A, 0x36),
                nullptr);
  Text(dc, text, box, RGB(255, 255, 255), ui::g_font);
}

void WelcomePage(HDC dc) {
  const RECT& v = App::rcView;
  Fill(dc, v, ui::BG);
  // A welcomeCy of 0 means no centre was set, and the middle of the view is used.
  int cy = App::welcomeCy ? App::welcomeCy : (v.top + v.bottom) / 2;
  int cx = (v.left + v.right) / 2;
  DrawLogo(dc, {cx - Dp(34), cy - Dp(100), cx + Dp(34), cy - Dp(32)});
  HFONT name = CreateFontW(-Dp(20), 0, 0, 0, 600, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
  Text(dc, L"VarnelDesk", {v.left, cy - Dp(20), v.right, cy + Dp(12)}, ui::TEXT, name ? name : ui::g_font);
  // Only the font created here is deleted. If creation failed, the text used the shared g_font,
  // which has to survive.
  if (name) DeleteObject(name);
  Text(dc, T(L"ลากไฟล์ PDF มาวางที่นี่ หรือกดปุ่มด้านล่างเพื่อเปิดไฟล์"), {v.left, cy + Dp(16), v.right, cy + Dp(40)},
       ui::MUTED, ui::g_font);
}

void OrganizeGrid(HDC dc) {
  App* a = g_tab;
  const RECT& v = App::rcView;
  Fill(dc, v, ui::BG);
  OrgGrid grid = OrgLayout();
  int cols = grid.cols, cellW = grid.cellW, cellH = grid.cellH, thumbW = grid.thumbW, thumbH = grid.thumbH;
  int left = grid.left, total = grid.totalH, viewH = v.bottom - v.top;
  // Clamped on every paint because pages or window height may have changed since the last scroll.
  // A total of 1500 in a view of 600 allows 0 to 900; a grid that fits allows only 0.
  a->orgScroll = std::clamp(a->orgScroll, 0, std::max(0, total - viewH));
  App::sbV.vertical = true;
  App::sbV.total = total;
  App::sbV.page = viewH;
  App::sbV.pos = a->orgScroll;
  App::sbH.total = 0;
  int n = FPDF_GetPageCount(a->pdf.doc);
  int saved = SaveDC(dc);
  IntersectClipRect(dc, v.left, v.top, v.right, v.bottom);
  OrgCacheBegin(thumbW);
  HDC mem = CreateCompatibleDC(dc);
  // Cells fill row by row: with 4 columns, index 6 lands in column 2 of row 1. Page cells and the
  // drop marker share this, so they stay aligned while scrolling.
  auto cellAt = [&](int i, int& x, int& y) {
    x = left + (i % cols) * cellW;
    y = v.top + Dp(10) + (i / cols) * cellH - a->orgScroll;
  };
  // The cols test keeps cellAt from dividing by zero.
  for (int i = 0; cols > 0 && i < n; ++i) {
    int x, y;
    cellAt(i, x, y);
    if (y + cellH < v.top || y > v.bottom) continue;
    bool sel = a->selPages.count(i) > 0;
    if (sel) {
      Gdiplus::Color outline = Argb(ui::ACCENT);
      ui::FillRound(dc, {x + Dp(3), y + Dp(3), x + cellW - Dp(3), y + cellH - Dp(3)}, Dp(6), Argb(ui::ACCENT_SOFT),
                    &outline);
    }
    // Height over width, used when the page has no known size. The width test below also prevents
    // a division by zero.
    double aspect = 1.414;
    if (i < (int)a->pageWPt.size() && a->pageWPt[i] > 0) aspect = a->pageHPt[i] / a->pageWPt[i];
    int w = thumbW, h = (int)(aspect * w);
    // Width is tried first, then height. With a 100 x 140 thumbnail area and an aspect of 2, h
    // would be 200, so h becomes 140 and w 70.
    if (h > thumbH) {
      h = thumbH;
      w = std::max(1, (int)(thumbH / aspect));
    }
    int tx = x + (cellW - w) / 2, ty = y + Dp(10) + (thumbH - h) / 2;
    COLORREF frame = sel ? ui::ACCENT : (ui::g_dark ? RGB(0x0C, 0x0C, 0x0E) : RGB(0xBE, 0xC3, 0xCC));
    Fill(dc, {tx - 1, ty - 1, tx + w + 1, ty + h + 1}, frame);
    if (HBITMAP bmp = CachedOrgThumb(i, w, h)) Blit(dc, mem, bmp, tx, ty, w, h);
    RECT num{x, y + cellH - Dp(28), x + cellW, y + cellH - Dp(6)};
    if (sel) Text(dc, std::to_wstring(i + 1), num, ui::ACCENT, paint::Or(ui::g_fontBold, ui::g_font));
    else Text(dc, std::to_wstring(i + 1), num, ui::MUTED, ui::g_font);
  }
  DeleteDC(mem);
  if (cols > 0 && App::drag == DragMode::OrgDrag && a->orgDragging && a->orgDrop >= 0) {
    // orgDrop is an insertion position and may equal n, meaning after the last page. With 5 pages
    // and a drop at 5, the marker uses cell 4 and moves to its right edge.
    int d = std::min(a->orgDrop, std::max(n, 1) - 1), x, y;
    cellAt(d, x, y);
    int bar = a->orgDrop >= n ? x + cellW : x;
    ui::FillRound(dc, {bar - Dp(2), y + Dp(6), bar + Dp(2), y + cellH - Dp(30)}, Dp(2), Argb(ui::ACCENT), nullptr);
    RECT badge{App::dragNow.x + Dp(14), App::dragNow.y + Dp(10), App::dragNow.x + Dp(14) + Dp(30),
               App::dragNow.y + Dp(10) + Dp(24)};
    ui::FillRound(dc, badge, Dp(12), Argb(ui::ACCENT), nullptr);
    // The badge by the pointer counts the selected pages, not the position they will land on.
    Text(dc, std::to_wstring(a->selPages.size()), badge, ui::ON_ACCENT, paint::Or(ui::g_fontBold, ui::g_font));
  }
  RestoreDC(dc, saved);
  App::sbV.track = {v.right - Dp(12), v.top, v.right, v.bottom};
  App::sbV.Draw(dc);
  Toast(dc);
}

// Tests vertical overlap only, so a rectangle scrolled out sideways still counts as visible and is
// left to the clip. Touching edges count too.
bool Visible(const RECT& r) { return r.bottom >= App::rcView.top && r.top <= App::rcView.bottom; }

// Device rectangle of a page-space rectangle (left, bottom, right, top).
RECT DevRect(int page, double l, double b, double r, double t) {
  // Page y grows upward and device y downward, so the mapped corners are sorted. This yields a
  // proper rectangle whichever corner comes out on top.
  POINT p1 = PageToDev(page, l, b), p2 = PageToDev(page, r, t);
  return {std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x), std::max(p1.y, p2.y)};
}

Gdiplus::Rect GRect(const RECT& r) { return Gdiplus::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// GDI+ drawing on the page view, clipped to it.
struct ViewGraphics : Gdiplus::Graphics {
  explicit ViewGraphics(HDC dc) : Gdiplus::Graphics(dc) { SetClip(GRect(App::rcView)); }
};

void Outline(HDC dc, const RECT& r, const Gdiplus::Color& c, float width) {
  ViewGraphics g(dc);
  Gdiplus::Pen pen(c, width);
  g.DrawRectangle(&pen, GRect(r));
}

void Pages(HDC dc, HDC mem, int n) {
  App* a = g_tab;
  const RECT& v = App::rcView;
  COLORREF frame = ui::g_dark ? RGB(0x0C, 0x0C, 0x0E) : RGB(0xC4, 0xC8, 0xD0);
  for (int i = 0; i < n; ++i) {
    RECT r = PageRect(i);
    if (!a->pageShown[i] || !Visible(r)) continue;
    Fill(dc, {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, frame);
    // The visible part of the page in the page's own pixels. A page from 100 to 900 in a view from
    // 0 to 600 needs 0 to 500 horizontally; a page top at -300 with the view top at 50 makes
    // need.top 350.
    RECT need{std::max(v.left, r.left) - r.left, std::max(v.top, r.top) - r.top, std::min(v.right, r.right) - r.left,
              std::min(v.bottom, r.bottom) - r.top};
    POINT at{};
    HBITMAP bmp = CachedPage(i, a->pageW[i], a->pageH[i], need, at);
    BITMAP info{};
    // The bitmap need not span the whole page, so its offset comes from CachedPage and its size
    // from the bitmap itself. Without one the page is painted white.
    if (bmp && GetObjectW(bmp, sizeof(info), &info)) Blit(dc, mem, bmp, r.left + at.x, r.top + at.y, info.bmWidth, info.bmHeight);
    else Fill(dc, r, RGB(255, 255, 255));
  }
}

void BoxesAndNotes(HDC dc, int n) {
  App* a = g_tab;
  Gdiplus::Color pen = ui::g_dark ? Gdiplus::Color(0x96, 0x8C, 0xA0, 0xFF) : Gdiplus::Color(0x82, 0x5A, 0x6E, 0xC8);
  for (int i = 0; i < n; ++i) {
    if (!a->pageShown[i] || !Visible(PageRect(i))) continue;
    // Object boxes are a help for the edit tool and are left out for a read-only document; note
    // icons appear with every tool.
    if (App::tool == Tool::Edit && !a->ReadOnly())
      for (const ObjBox& b : PageObjects(i)) {
        RECT r = DevRect(i, b.l, b.b, b.r, b.t);
        InflateRect(&r, 1, 1);
        if (Visible(r)) Outline(dc, r, pen, 1);
      }
    for (const NoteBox& nb : PageNotes(i)) {
      if (nb.subtype != 1) continue;
      // The icon grows with zoom but never drops below Dp(18): where Dp(18) is 18, zoom 0.5 gives
      // 18 and zoom 2 gives 40.
      int s = std::max(Dp(18), (int)(a->zoom * 20));
      POINT p = PageToDev(i, nb.l, nb.t);
      Gdiplus::Color outline(0xFF, 0xB0, 0x7C, 0x0A);
      ui::FillRound(dc, {p.x, p.y, p.x + s, p.y + s}, s / 5, Gdiplus::Color(0xFF, 0xFA, 0xC8, 0x32), &outline);
      ui::DrawIcon(dc, "note", p.x + s / 6, p.y + s / 6, 2 * s / 3, Gdiplus::Color(0xFF, 0x5A, 0x3C, 0x00), 1.9f);
    }
  }
}

void Marks(HDC dc, int n) {
  App* a = g_tab;
  for (const RedactMark& m : a->redactMarks) {
    // A mark carries its own page number, so it is checked against n before it indexes pageShown.
    if (m.page < 0 || m.page >= n || !a->pageShown[m.page] || !Visible(PageRect(m.page))) continue;
    RECT r = DevRect(m.page, m.l, m.b, m.r, m.t);
    // The fill is translucent, so the content under the mark can still be read. Painting it
    // changes nothing in the document.
    FillAlpha(dc, r, Gdiplus::Color(0x96, 0, 0, 0));
    Outline(dc, r, kRed, 1.5f);
  }
  if (App::tool == Tool::Link) {
    for (int i = 0; i < n; ++i) {
      if (!a->pageShown[i] || !Visible(PageRect(i))) continue;
      FPDF_PAGE page = a->pdf.Page(i);
      if (!page) continue;
      // PDFium keeps its place in pos: it has to start at 0 and be passed back untouched for each
      // following link.
      int pos = 0;
      FPDF_LINK link = nullptr;
      while (FPDFLink_Enumerate(page, &pos, &link)) {
        FS_RECTF fr;
        if (!FPDFLink_GetAnnotRect(link, &fr)) continue;
        RECT r = DevRect(i, fr.left, fr.bottom, fr.right, fr.top);
        FillAlpha(dc, r, Gdiplus::Color(0x28, 0x25, 0x63, 0xEB));
        Outline(dc, r, kBlue, 1.5f);
      }
    }
  }
  if (App::drag == DragMode::Rect) {
    POINT s = App::dragStart, e = App::dragNow;
    // A drag can run in any direction, so the corners are sorted before drawing.
    RECT r{std::min(s.x, e.x), std::min(s.y, e.y), std::max(s.x, e.x), std::max(s.y, e.y)};
    if (App::tool == Tool::Redact) {
      FillAlpha(dc, r, Gdiplus::Color(0x6E, 0, 0, 0));
      Outline(dc, r, kRed, 1.5f);
    } else {
      Outline(dc, r, kBlue, 1.5f);
    }
  }
}

void SearchAndSelection(HDC dc, int n) {
  App* a = g_tab;
  for (int k = 0; k < (int)a->matches.size(); ++k) {
    const Match& m = a->matches[k];
    if (m.page < 0 || m.page >= n || !a->pageShown[m.page] || !Visible(PageRect(m.page))) continue;
    // The current match gets a stronger orange than the yellow of the others. A match may hold
    // several rectangles, and all of them take the same colour.
    Gdiplus::Color c = k == a->matchIdx ? Gdiplus::Color(0x78, 0xFF, 0x8C, 0x00) : Gdiplus::Color(0x5A, 0xFF, 0xE1, 0x00);
    for (const FS_RECTF& fr : m.rects) FillAlpha(dc, DevRect(m.page, fr.left, fr.bottom, fr.right, fr.top), c);
  }
  int p = a->selPage;
  if (p >= 0 && a->selStart >= 0 && a->selEnd >= 0 && p < n && a->pageShown[p]) {
    FPDF_TEXTPAGE text = a->pdf.Text(p);
    if (!text) return;
    // Both ends are inclusive and the selection may run backwards: selStart 9 and selEnd 4 give
    // start 4 and count 6.
    int start = std::min(a->selStart, a->selEnd), count = std::abs(a->selEnd - a->selStart) + 1;
    // This call also builds the list that FPDFText_GetRect reads by index, so it has to come first
    // and use the same text page.
    int rects = FPDFText_CountRects(text, start, count);
    Gdiplus::Color c =
        App::tool == Tool::Highlight ? Gdiplus::Color(0x6E, 0xFF, 0xE1, 0x00) : Gdiplus::Color(0x5A, 0x3C, 0x78, 0xF0);
    for (int i = 0; i < rects; ++i) {
      double l, t, r, b;
      // PDFium returns left, top, right, bottom, while DevRect takes left, bottom, right, top.
      if (FPDFText_GetRect(text, i, &l, &t, &r, &b)) FillAlpha(dc, DevRect(p, l, b, r, t), c);
    }
  }
}

void Ink(HDC dc) {
  App* a = g_tab;
  // A line needs two points, so a stroke that has just begun draws nothing.
  if (App::drag != DragMode::Ink || a->inkPts.size() < 2) return;
  ViewGraphics g(dc);
  std::vector<Gdiplus::Point> pts;
  for (POINT p : a->inkPts) pts.emplace_back(p.x, p.y);
  // The width follows the zoom but stays at least one pixel: thickness 2 at zoom 0.25 would be 0.5
  // and is raised to 1.
  Gdiplus::Pen pen(Argb(PALETTE[App::colorIdx % 6]), (Gdiplus::REAL)std::max(1.0, App::thick * a->zoom));
  pen.SetLineJoin(Gdiplus::LineJoinRound);
  pen.SetStartCap(Gdiplus::LineCapRound);
  pen.SetEndCap(Gdiplus::LineCapRound);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  g.DrawLines(&pen, pts.data(), (INT)pts.size());
}

void SelectionFrame(HDC dc, int n) {
  App* a = g_tab;
  RECT r{};
  bool frame = false;
  // A selected added item takes precedence. If its page is hidden no frame appears, and the edit
  // tool's box is not tried instead.
  if (a->selAdded >= 0 && a->selAdded < (int)a->added.size()) {
    int page = a->added[a->selAdded].page;
    if (page >= 0 && page < n && a->pageShown[page]) {
      // During a move or resize the frame follows the pending dragRect; otherwise it sits on the
      // item's own rectangle.
      r = (App::drag == DragMode::Move || App::drag == DragMode::Resize) ? App::dragRect : SelRect();
      frame = true;
    }
  } else if (App::tool == Tool::Edit && a->boxSel && a->boxPage >= 0 && a->boxPage < n && a->pageShown[a->boxPage]) {
    r = DevRect(a->boxPage, a->selBox.l, a->selBox.b, a->selBox.r, a->selBox.t);
    frame = true;
  }
  if (!frame) return;
  RECT f{r.left - 3, r.top - 3, r.right + 3, r.bottom + 3};
  ViewGraphics g(dc);
  Gdiplus::Pen pen(kBlue, 1);
  g.DrawRectangle(&pen, GRect(f));
  Gdiplus::SolidBrush white(Gdiplus::Color(0xFF, 0xFF, 0xFF, 0xFF)), blue(kBlue);
  int cx = (r.left + r.right) / 2, cy = (f.top + f.bottom) / 2;
  POINT handles[8] = {{f.left, f.top},  {cx, f.top},  {f.right, f.top},  {f.left, cy},
                      {f.right, cy},    {f.left, f.bottom}, {cx, f.bottom}, {f.right, f.bottom}};
  for (int k = 0; k < 8; ++k) {
    // The last handle, at the bottom right, is drawn larger than the other seven.
    int s = k == 7 ? Dp(3) + Dp(2) : Dp(3);
    // A white square one pixel larger on every side goes under the blue one, so the handle stands
    // out on dark content.
    g.FillRectangle(&white, handles[k].x - s - 1, handles[k].y - s - 1, 2 * s + 2, 2 * s + 2);
    g.FillRectangle(&blue, handles[k].x - s, handles[k].y - s, 2 * s, 2 * s);
  }
}

void EditorFrame(HDC dc) {
  if (!App::te.on || !App::hText) return;
  ViewGraphics g(dc);
  RECT w;
  GetWindowRect(App::hText, &w);
  // GetWindowRect reports screen coordinates. The RECT is converted as two points into the main
  // window's client space, where dc draws.
  MapWindowPoints(nullptr, App::hwnd, (POINT*)&w, 2);
  Gdiplus::Pen pen(kBlue, 1);
  // GDI+ draws the far edge at x + width. Starting at left - 3 with width + 5 puts it at right +
  // 2, three pixels from the control's last column, which matches the left side.
  g.DrawRectangle(&pen, (INT)w.left - 3, (INT)w.top - 3, (INT)(w.right - w.left) + 5, (INT)(w.bottom - w.top) + 5);
}
}  // namespace

void PaintView(HDC dc) {
  App* a = g_tab;
  const RECT& v = App::rcView;
  // The document test has to come first, since the organise grid asks PDFium for the page count.
  // Both early screens fill their own background.
  if (!a->pdf.doc) {
    WelcomePage(dc);
    return;
  }
  if (a->organize) {
    OrganizeGrid(dc);
    return;
  }
  COLORREF bg = ui::BG;
  if (App::fullscreen) bg = g_fsBg == 2 ? RGB(255, 255, 255) : g_fsBg == 1 ? RGB(0x30, 0x32, 0x38) : RGB(0, 0, 0);
  Fill(dc, v, bg);
  // The arrays may differ in length, so the shortest one sets the limit and an index below n is
  // valid in all three.
  int n = std::min({(int)a->pageShown.size(), (int)a->pageW.size(), (int)a->pageY.size()});
  int saved = SaveDC(dc);
  IntersectClipRect(dc, v.left, v.top, v.right, v.bottom);
  HDC mem = CreateCompatibleDC(dc);
  Pages(dc, mem, n);
  DeleteDC(mem);
  BoxesAndNotes(dc, n);
  Marks(dc, n);
  SearchAndSelection(dc, n);
  Ink(dc);
  SelectionFrame(dc, n);
  EditorFrame(dc);
  // Lifting the view clip here lets the scroll bars and toast draw without it.
  RestoreDC(dc, saved);
  App::sbV.Draw(dc);
  App::sbH.Draw(dc);
  Toast(dc);
}
