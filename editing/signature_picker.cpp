// The Sign window and placing drawn signatures.
#include "editing/signature_picker.h"
#include <windowsx.h>
#include <fpdf_edit.h>
#include <algorithm>
#include <cfloat>
#include "core/app.h"
#include "core/wait_cursor.h"
#include "editing/editing.h"
#include "editing/images.h"
#include "ui/modal.h"
#include "shell/view.h"
#include "ui/draw.h"
#include "ui/font_fallback.h"
#include "ui/messages.h"
#include "ui/signature_pad.h"
#include "ui/system_dialogs.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
using namespace Gdiplus;
using ui::Dp;

// Runs a modal window of signature cards and puts the chosen signature on the current page.
// InsertSignature fills a SigDlg on its stack, hands its address to the window and waits until
// `done` is set; SigProc, the painters and RunCommand all work on that one struct. Layout must be
// ready before the window shows, since painting and hit tests read the same grid and button
// rectangles. Commands that change the stored signatures read the list again through SigDlgReload.
// Afterwards an image goes to InsertImagePath, while strokes pass through App::signature to
// PlaceSignatureStrokes.
constexpr wchar_t kClass[] = L"VarnelSigs";
constexpr int kCardW = 190, kCardH = 112, kGap = 12, kSide = 22, kGridTop = 56, kBar = 60, kBelowGrid = 8;
const Color kInk(255, 20, 30, 110);

// Card and gap are scaled separately and then added, as in SigClientSize; Dp of the sum could
// round differently and the two visible rows would no longer fill the grid exactly.
int RowStep() { return Dp(kCardH) + Dp(kGap); }
int ColStep() { return Dp(kCardW) + Dp(kGap); }

RECT GridRect() {
  SIZE c = SigClientSize();
  return {Dp(kSide), Dp(kGridTop), c.cx - Dp(kSide), c.cy - Dp(kBar) - Dp(kBelowGrid)};
}

// Cards run left to right, three to a row, in client coordinates. Unscaled and unscrolled, card 4
// is in column 1, row 1: left 22 + 202 = 224, top 56 + 124 = 180. The result may lie outside the
// grid, so callers clip or test against it.
RECT CardRect(const SigDlg& d, int i) {
  int left = d.grid.left + (i % 3) * ColStep(), top = d.grid.top + (i / 3) * RowStep() - d.scroll;
  return {left, top, left + Dp(kCardW), top + Dp(kCardH)};
}

int CardAt(const SigDlg& d, POINT pt) {
  // Scrolled cards reach under the title and the button bar; without this test their hidden parts
  // could be clicked.
  if (!PtInRect(&d.grid, pt)) return -1;
  for (int i = 0; i < (int)d.sigs.size(); ++i) {
    RECT rc = CardRect(d, i);
    if (PtInRect(&rc, pt)) return i;
  }
  return -1;
}

// Affects painting only: ButtonAt still reports such a button, so RunCommand checks the selection
// itself.
bool Disabled(const SigDlg& d, int id) { return (id == 3 || id == 4) && d.sel < 0; }

// Returns 0 for no button, which is why ids start at 1; `hover` holds the same value.
int ButtonAt(const SigDlg& d, POINT pt) {
  for (const auto& b : d.buttons)
    if (PtInRect(&b.rc, pt)) return b.id;
  return 0;
}

const wchar_t* ButtonText(int id) {
  switch (id) {
    case 1: return T(L"วาดใหม่");
    case 2: return T(L"นำเข้ารูปภาพ");
    case 3: return T(L"ลบ");
    case 4: return T(L"วางลายเซ็น");
    default: return T(L"ยกเลิก");
  }
}

HFONT BoldFont() { return ui::g_fontBold ? ui::g_fontBold : ui::g_font; }

// Appends to `buttons` without clearing it, so it is to be called once per SigDlg. Widths come
// from the translated captions in the font PaintButton uses; another font here would cut the text
// or leave odd margins.
void LayoutButtons(SigDlg& d) {
  SIZE c = SigClientSize();
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, BoldFont());
  auto width = [&](int id) {
    const wchar_t* t = ButtonText(id);
    SIZE sz = ui::UiTextSize(dc, t, lstrlenW(t));
    return (int)sz.cx;
  };
  int top = c.cy - Dp(46), bottom = top + Dp(32);
  int x = Dp(kSide);
  for (int id : {1, 2, 3}) {
    int w = width(id) + Dp(28);
    d.buttons.push_back({id, {x, top, x + w, bottom}});
    x += w + Dp(8);
  }
  x = c.cx - Dp(kSide);
  // Placed from the right edge inwards: 5 takes the corner and 4 ends up to its left.
  for (int id : {5, 4}) {
    int w = width(id) + Dp(32);
    d.buttons.push_back({id, {x - w, top, x, bottom}});
    x -= w + Dp(8);
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

// The thumbs are owned by the SigDlg through raw pointers. Null entries are fine to delete, and
// clearing the list makes a second call harmless.
void FreeThumbs(SigDlg& d) {
  for (Bitmap* b : d.thumbs) delete b;
  d.thumbs.clear();
}

// The caller owns the result; null means the file could not be read or drawn. GDI+ keeps the file
// open as long as `img` lives, so drawing into a separate bitmap frees it on return and lets
// RunCommand delete it.
Bitmap* MakeThumb(const std::wstring& path) {
  Bitmap img(path.c_str());
  if (img.GetLastStatus() != Ok || img.GetWidth() == 0 || img.GetHeight() == 0) return nullptr;
  double w = img.GetWidth(), h = img.GetHeight();
  // The longer side is brought down to 420 and small images are never enlarged: 840 x 420 gives
  // 0.5, so 420 x 210.
  double s = std::min(420.0 / std::max(w, h), 1.0);
  // A very long, thin image could round down to a side of 0, which no bitmap can have.
  int tw = std::max(1, (int)(w * s)), th = std::max(1, (int)(h * s));
  auto* thumb = new Bitmap(tw, th, PixelFormat32bppARGB);
  if (thumb->GetLastStatus() == Ok) {
    Graphics g(thumb);
    g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
    if (g.DrawImage(&img, 0, 0, tw, th) == Ok) return thumb;
  }
  delete thumb;
  return nullptr;
}

// Fits the strokes into `box` with their proportions kept, and centres them. Strokes 200 x 50 in a
// box of 166 x 92 get the scale min(0.83, 1.84) = 0.83, are drawn 41.5 high and start 25.25 below
// the top of the box.
void DrawStrokes(Graphics& g, const Strokes& strokes, const RectF& box) {
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
  for (const auto& s : strokes)
    for (const auto& p : s) {
      minX = std::min(minX, p.X);
      maxX = std::max(maxX, p.X);
      minY = std::min(minY, p.Y);
      maxY = std::max(maxY, p.Y);
    }
  // The limits are still at their starting values when there was no point at all.
  if (minX > maxX) return;
  // Keeps the division below from failing for a purely vertical or horizontal line, whose extent
  // is 0.
  float ex = std::max(maxX - minX, 1.0f), ey = std::max(maxY - minY, 1.0f);
  float s = std::min(box.Width / ex, box.Height / ey);
  float ox = box.X + (box.Width - (maxX - minX) * s) / 2, oy = box.Y + (box.Height - (maxY - minY) * s) / 2;
  Pen pen(kInk, std::max(2.2f * s, 1.2f));
  pen.SetLineJoin(LineJoinRound);
  pen.SetStartCap(LineCapRound);
  pen.SetEndCap(LineCapRound);
  for (const auto& stroke : strokes) {
    // DrawLines needs at least two points.
    if (stroke.size() < 2) continue;
    std::vector<PointF> pts;
    for (const auto& p : stroke) pts.emplace_back(ox + (p.X - minX) * s, oy + (p.Y - minY) * s);
    g.DrawLines(&pen, pts.data(), (INT)pts.size());
  }
}

void PaintCards(HDC dc, const SigDlg& d) {
  Graphics g(dc);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
  // Limits what is drawn through `g`; FillRound gets the plain dc, which Paint has clipped to the
  // same grid.
  g.SetClip(Rect(d.grid.left, d.grid.top, d.grid.right - d.grid.left, d.grid.bottom - d.grid.top));
  for (int i = 0; i < (int)d.sigs.size(); ++i) {
    RECT rc = CardRect(d, i);
    if (rc.bottom < d.grid.top || rc.top > d.grid.bottom) continue;
    bool selected = i == d.sel;
    Color outline = ui::Argb(selected ? ui::ACCENT : ui::LINE);
    ui::FillRound(dc, rc, Dp(8), Color(255, 255, 255, 255), &outline);
    // A second ring just inside the outline, with a slightly smaller radius so that the corners
    // run parallel.
    if (selected) {
      GraphicsPath path;
      ui::RoundPath(path, RectF((REAL)rc.left + 1, (REAL)rc.top + 1, (REAL)(rc.right - rc.left - 3),
                                (REAL)(rc.bottom - rc.top - 3)), (REAL)Dp(7));
      Pen pen(ui::Argb(ui::ACCENT), 2.0f);
      g.DrawPath(&pen, &path);
    }
    RectF box((REAL)(rc.left + Dp(12)), (REAL)(rc.top + Dp(10)), (REAL)(rc.right - rc.left - 2 * Dp(12)),
              (REAL)(rc.bottom - rc.top - 2 * Dp(10)));
    Bitmap* thumb = i < (int)d.thumbs.size() ? d.thumbs[i] : nullptr;
    // An image without a thumb takes the other branch, which draws nothing when its stroke list is
    // empty.
    if (d.sigs[i].isImage && thumb) {
      REAL tw = (REAL)thumb->GetWidth(), th = (REAL)thumb->GetHeight();
      REAL s = std::min(box.Width / tw, box.Height / th);
      g.DrawImage(thumb, RectF(box.X + (box.Width - tw * s) / 2, box.Y + (box.Height - th * s) / 2, tw * s, th * s));
    } else {
      DrawStrokes(g, d.sigs[i].strokes, box);
    }
  }
}

void PaintButton(HDC dc, const SigDlg& d, const SigButton& b, COLORREF background) {
  bool disabled = Disabled(d, b.id), hot = b.id == d.hover;
  COLORREF text;
  if (b.id == 4) {
    COLORREF fill = disabled ? ui::DISABLED : hot ? ui::ACCENT_HOT : ui::ACCENT;
    ui::FillRound(dc, b.rc, Dp(6), ui::Argb(fill), nullptr);
    text = ui::ON_ACCENT;
  } else {
    Color outline = ui::Argb(ui::LINE);
    ui::FillRound(dc, b.rc, Dp(6), ui::Argb(hot && !disabled ? ui::HOVER : background), &outline);
    text = disabled ? ui::DISABLED : ui::TEXT;
  }
  SetTextColor(dc, text);
  RECT rc = b.rc;
  HGDIOBJ old = SelectObject(dc, BoldFont());
  ui::DrawUiText(dc, ButtonText(b.id), -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, old);
}

// Paints the whole client area, bottom layer first. PaintBuffered and the WM_ERASEBKGND answer
// rely on no pixel being left out.
void Paint(HDC dc, const SigDlg& d, int w, int h) {
  COLORREF background = ui::g_dark ? RGB(43, 45, 49) : RGB(255, 255, 255);
  RECT all{0, 0, w, h};
  HBRUSH bg = CreateSolidBrush(background);
  FillRect(dc, &all, bg);
  DeleteObject(bg);
  SetBkMode(dc, TRANSPARENT);

  RECT head{Dp(kSide), Dp(14), w - Dp(kSide), Dp(46)};
  HGDIOBJ old = SelectObject(dc, ui::g_fontTitle ? ui::g_fontTitle : ui::g_font);
  SetTextColor(dc, ui::TEXT);
  ui::DrawUiText(dc, T(L"ลายเซ็นของฉัน"), -1, &head, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);

  if (d.sigs.empty()) {
    // A copy, because `d` is const and the text call takes a pointer to a rectangle it may change.
    RECT grid = d.grid;
    SelectObject(dc, ui::g_font);
    SetTextColor(dc, ui::MUTED);
    ui::DrawUiText(dc, T(L"ยังไม่มีลายเซ็น วาดใหม่หรือนำเข้ารูปภาพ"), -1, &grid,
                   DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  } else {
    HRGN clip = CreateRectRgnIndirect(&d.grid);
    SelectClipRgn(dc, clip);
    PaintCards(dc, d);
    // The clip must be lifted before the bar and buttons, which lie below the grid. SelectClipRgn
    // works on a copy of the region, so deleting `clip` is in order.
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
  }
  // `old` is the font from before the title, so this one call also undoes the font chosen for the
  // empty list.
  SelectObject(dc, old);

  RECT bar{0, h - Dp(kBar), w, h};
  COLORREF barColor = ui::g_dark ? RGB(36, 38, 42) : RGB(245, 246, 249);
  HBRUSH bb = CreateSolidBrush(barColor);
  FillRect(dc, &bar, bb);
  DeleteObject(bb);
  RECT line{0, bar.top, w, bar.top + 1};
  HBRUSH lb = CreateSolidBrush(ui::LINE);
  FillRect(dc, &line, lb);
  DeleteObject(lb);
  for (const auto& b : d.buttons) PaintButton(dc, d, b, background);
}

// Composes the window in memory and copies it over in one go, so that the repaint on each hover
// change does not flicker. Serves both WM_PAINT and WM_PRINTCLIENT.
void PaintBuffered(HWND hwnd, HDC dc, const SigDlg& d) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int w = rc.right, h = rc.bottom;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, std::max(w, 1), std::max(h, 1));
  HGDIOBJ old = SelectObject(mem, bmp);
  Paint(mem, d, w, h);
  BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while it is selected into a DC.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

// Gives -1, no selection, for an empty list. After an addition it counts on LoadSigs listing the
// new signature at the end.
void SelectLast(SigDlg& d) { d.sel = (int)d.sigs.size() - 1; }

// Shared by clicks and keys, so each case checks its own preconditions. Closing only sets `done`;
// `result` becomes 1 solely when a signature is to be placed.
void RunCommand(HWND hwnd, SigDlg& d, int id) {
  switch (id) {
    case 1: {
      Strokes strokes;
      if (ui::SignaturePad(hwnd, strokes)) {
        SaveSig(strokes);
        SigDlgReload(d);
        SelectLast(d);
      }
      break;
    }
    case 2: {
      // Pairs of label and patterns, ended by two nulls: the one written at the end and the one
      // the literal adds.
      const wchar_t* filter = g_en ? L"Images\0*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff\0"
                                   : L"รูปภาพ\0*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff\0";
      auto files = OpenDialog(T(L"เลือกรูปภาพลายเซ็น"), filter, false, hwnd);
      if (files.empty()) break;
      WaitCursor wait;
      if (ImportSigImage(files.front(), NewSigPath(L".png"))) {
        SigDlgReload(d);
        SelectLast(d);
      } else {
        ui::MessageBoxThemed(hwnd, T(L"นำเข้ารูปภาพนี้เป็นลายเซ็นไม่ได้"), L"VarnelDesk", MB_OK | MB_ICONWARNING);
      }
      break;
    }
    case 3:
      if (d.sel < 0 || d.sel >= (int)d.sigs.size()) break;
      if (ui::MessageBoxThemed(hwnd, T(L"นำลายเซ็นนี้ออกจากรายการหรือไม่?"), L"VarnelDesk", MB_YESNO | MB_ICONQUESTION) ==
          IDYES) {
        DeleteFileW(d.sigs[d.sel].path.c_str());
        // The list comes from disk again, and SigDlgReload pulls the selection back into range:
        // deleting card 2 of three selects card 1, deleting the only card leaves -1.
        SigDlgReload(d);
      }
      break;
    case 4:
      if (d.sel >= 0) {
        d.result = 1;
        d.done = true;
      }
      break;
    case 5: d.done = true; break;
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

bool RegisterSigClass() {
  // Registering a class name twice fails, so success is remembered; a failed attempt is tried
  // again at the next call.
  static bool registered = false;
  if (registered) return true;
  WNDCLASSW wc{};
  // Without this style Windows sends no WM_LBUTTONDBLCLK, and a double click could not place a
  // card.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = SigProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClass;
  registered = RegisterClassW(&wc) != 0;
  return registered;
}
}  // namespace

// Room for three columns and two rows, 638 x 372 unscaled. GridRect takes the same margins off
// again, leaving 594 x 248, so a change to one needs the other.
SIZE SigClientSize() {
  return {3 * Dp(kCardW) + 2 * (Dp(kGap) + Dp(kSide)),
          Dp(kGridTop) + 2 * (Dp(kCardH) + Dp(kGap)) + Dp(kBar) + Dp(kBelowGrid)};
}

// Keeps `thumbs` parallel to `sigs`, with null for drawn signatures, since PaintCards looks both
// up by the same index. The old bitmaps are freed first because nothing else holds them.
void SigDlgReload(SigDlg& d) {
  FreeThumbs(d);
  d.sigs = LoadSigs();
  for (const auto& s : d.sigs) d.thumbs.push_back(s.isImage ? MakeThumb(s.path) : nullptr);
  if (d.sel >= (int)d.sigs.size()) d.sel = (int)d.sigs.size() - 1;
}

LRESULT CALLBACK SigProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* d = reinterpret_cast<SigDlg*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // InsertSignature sets the pointer only after CreateWindowExW returns, so messages sent during
  // creation arrive without a SigDlg.
  if (!d) return DefWindowProcW(hwnd, msg, wp, lp);
  // Used by the mouse move and button cases only; a wheel message carries screen coordinates here.
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintBuffered(hwnd, dc, *d);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: PaintBuffered(hwnd, (HDC)wp, *d); return 0;
    // Leaves the window standing and lets the loop in InsertSignature end through the flag, as
    // Cancel does.
    case WM_CLOSE: d->done = true; return 0;
    case WM_MOUSEMOVE: {
      int hover = ButtonAt(*d, pt);
      if (hover != d->hover) {
        d->hover = hover;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    // A fast second click arrives as this message instead of WM_LBUTTONDOWN, so buttons must
    // answer to both.
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      if (int id = ButtonAt(*d, pt)) {
        RunCommand(hwnd, *d, id);
      } else if (PtInRect(&d->grid, pt)) {
        int card = CardAt(*d, pt);
        if (card >= 0) {
          d->sel = card;
          if (msg == WM_LBUTTONDBLCLK) {
            d->result = 1;
            d->done = true;
          }
          InvalidateRect(hwnd, nullptr, FALSE);
        }
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      int rows = ((int)d->sigs.size() + 2) / 3;
      // How far the last row reaches below the grid. Seven signatures make (7 + 2) / 3 = 3 rows,
      // so unscaled the limit is 56 + 372 - 304 = 124, one row; with two rows or fewer it is 0 or
      // negative and scrolling stays at 0.
      int limit = d->grid.top + rows * RowStep() - d->grid.bottom;
      int scroll = d->scroll - GET_WHEEL_DELTA_WPARAM(wp) * Dp(60) / 120;
      d->scroll = std::min(std::max(scroll, 0), std::max(limit, 0));
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_KEYDOWN: {
      int n = (int)d->sigs.size();
      switch (wp) {
        case VK_DELETE: RunCommand(hwnd, *d, 3); return 0;
        case VK_ESCAPE: RunCommand(hwnd, *d, 5); return 0;
        case VK_RETURN: RunCommand(hwnd, *d, 4); return 0;
        case VK_RIGHT:
        case VK_DOWN:
          // Also leads from no selection (-1) to the first card, while the way back stops at 0.
          if (d->sel + 1 < n) ++d->sel;
          break;
        case VK_LEFT:
        case VK_UP:
          if (d->sel >= 1) --d->sel;
          break;
        default: return DefWindowProcW(hwnd, msg, wp, lp);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Turns App::signature into a single path object, centred on the visible part of the current page
// and 0.3 of its width wide. On a page 600 wide, strokes of 300 x 100 get the scale 0.6 and
// measure 180 x 60; around the centre (300, 400) they start at left 210, top 430.
void PlaceSignatureStrokes() {
  App* a = g_tab;
  const auto& sig = App::signature;
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
  for (const auto& s : sig)
    for (const auto& p : s) {
      minX = std::min(minX, p.X);
      maxX = std::max(maxX, p.X);
      minY = std::min(minY, p.Y);
      maxY = std::max(maxY, p.Y);
    }
  double w = (double)maxX - minX, h = (double)maxY - minY;
  // Without points, without a document or with strokes narrower than 2 nothing is placed; the
  // width is the divisor of the scale below.
  if (minX > maxX || w < 2 || !a->pdf.doc) return;
  int page = a->curPage;
  double pw = 595, ph = 842, cx = 0, cy = 0;
  a->pdf.PageSize(page, pw, ph);
  ViewCenter(page, cx, cy);
  double s = pw * 0.3 / w, left = cx - w * s / 2, top = cy + h * s / 2;
  FPDF_PAGEOBJECT path = nullptr;
  for (const auto& stroke : sig) {
    for (size_t j = 0; j < stroke.size(); ++j) {
      // Stroke coordinates grow downwards and page coordinates upwards, hence the subtraction from
      // `top`.
      float x = (float)(left + (stroke[j].X - minX) * s), y = (float)(top - (stroke[j].Y - minY) * s);
      if (j > 0)
        FPDFPath_LineTo(path, x, y);
      else if (!path)
        path = FPDFPageObj_CreateNewPath(x, y);
      else
        FPDFPath_MoveTo(path, x, y);
      // A lone point has no length to stroke; this tiny segment with round caps shows as a dot.
      if (stroke.size() == 1) FPDFPath_LineTo(path, x + 0.1f, y);
    }
  }
  if (!path) return;
  FPDFPageObj_SetStrokeColor(path, 20, 30, 110, 255);
  // The pen scales with the strokes, as on the cards, but is never thinner than 0.8.
  FPDFPageObj_SetStrokeWidth(path, (float)std::max(s * 2.2, 0.8));
  FPDFPageObj_SetLineJoin(path, FPDF_LINEJOIN_ROUND);
  FPDFPageObj_SetLineCap(path, FPDF_LINECAP_ROUND);
  FPDFPath_SetDrawMode(path, FPDF_FILLMODE_NONE, 1);
  // Done about the same centre, and before AddObj hands the path to the page.
  TurnUpright(page, path, cx, cy);
  AddObj(page, path, a->nextGroup++);
  App::tool = Tool::Select;
  // Counts on AddObj having put the new object at the end of `added`.
  a->selAdded = (int)a->added.size() - 1;
  PageChanged(page);
  Layout();
  Toast(T(L"ลากลายเซ็นไปวางตำแหน่งที่ต้องการ ลากมุมขวาล่างเพื่อปรับขนาด"));
}

void InsertSignature() {
  // No window in this mode: whatever App::signature already holds is placed.
  if (g_quiet) {
    PlaceSignatureStrokes();
    return;
  }
  if (!RegisterSigClass()) return;
  SigDlg d;
  // List, selection, grid and buttons are set before the window exists, because its first paint
  // reads them all.
  SigDlgReload(d);
  SelectLast(d);
  d.grid = GridRect();
  LayoutButtons(d);

  SIZE c = SigClientSize();
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU, ex = WS_EX_DLGMODALFRAME;
  RECT rc{0, 0, c.cx, c.cy};
  // Grows the client size by caption and frame; otherwise they would eat into the space the grid
  // and bar are laid out for.
  AdjustWindowRectEx(&rc, style, FALSE, ex);
  int ww = rc.right - rc.left, wh = rc.bottom - rc.top;
  POINT at = ui::CenterOn(App::hwnd, ww, wh);
  HWND hwnd = CreateWindowExW(ex, kClass, T(L"ลงนาม"), style, at.x, at.y, ww, wh, App::hwnd, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) {
    FreeThumbs(d);
    return;
  }
  // The window keeps a plain pointer to this local, so `d` has to outlive the message loop.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)&d);
  ui::DarkTitle(hwnd);
  ui::RunOwnedWindow(App::hwnd, hwnd, d.done);  // open requests wait until it ends

  // Cancel, Escape and closing leave `result` unset, and the index is checked again before use.
  bool place = d.result == 1 && d.sel >= 0 && d.sel < (int)d.sigs.size();
  SavedSig chosen = place ? d.sigs[d.sel] : SavedSig{};
  FreeThumbs(d);
  if (!place) return;
  if (chosen.isImage) {
    if (InsertImagePath(chosen.path, 0.3))
      Toast(T(L"ลากลายเซ็นไปวางตำแหน่งที่ต้องการ ลากมุมขวาล่างเพื่อปรับขนาด"));
  } else {
    // App::signature keeps these strokes afterwards, so a later call in quiet mode places them
    // again.
    App::signature = chosen.strokes;
    PlaceSignatureStrokes();
  }
}
