/*
 * Collects freehand strokes in a modal dialog and reports whether the caller should use them.
 * SignaturePad puts a pointer to the caller's vector into the ModalState, so the points PadMouse
 * appends land directly in the caller's data, and PaintSignaturePad draws from that same vector.
 * Points keep the dialog's client pixels throughout; the painter only shifts them into its bitmap.
 */
#include "ui/signature_pad.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include <algorithm>

namespace ui {
void PadMouse(HWND hwnd, ModalState* s, UINT msg, POINT pt) {
  const RECT& box = s->pad;
  if (msg == WM_LBUTTONDOWN) {
    if (!PtInRect(&box, pt)) return;
    // Capture keeps move and release messages coming when the pointer leaves the window, so a
    // stroke still ends properly outside it.
    SetCapture(hwnd);
    s->drawing = true;
    s->strokes->push_back({Gdiplus::PointF((float)pt.x, (float)pt.y)});
  } else if (msg == WM_MOUSEMOVE) {
    if (!s->drawing || s->strokes->empty()) return;
    // A drag beyond the pad runs along its edge: at 96 dpi the pad spans x 14 to 506, so x = 600
    // is stored as 506.
    float x = (float)std::clamp(pt.x, box.left, box.right), y = (float)std::clamp(pt.y, box.top, box.bottom);
    s->strokes->back().push_back(Gdiplus::PointF(x, y));
    InvalidateRect(hwnd, &box, FALSE);
  } else if (msg == WM_LBUTTONUP) {
    if (!s->drawing) return;
    s->drawing = false;
    ReleaseCapture();
  }
}

void PaintSignaturePad(HDC dc, ModalState* s) {
  const RECT& box = s->pad;
  int w = box.right - box.left, h = box.bottom - box.top;
  if (w <= 0 || h <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  // Made from dc, not mem: a new memory DC holds a monochrome bitmap, and a bitmap compatible with
  // that would lose the colours.
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  {
    // The enclosing block destroys the Graphics before BitBlt, so its drawing is complete in the
    // bitmap when it is copied.
    Gdiplus::Graphics g(mem);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.Clear(Gdiplus::Color(255, 255, 255, 255));
    g.TranslateTransform((float)-box.left, (float)-box.top);
    Gdiplus::Pen border(Gdiplus::Color(255, 160, 165, 175), 1.0f);
    border.SetDashStyle(Gdiplus::DashStyleDash);
    g.DrawRectangle(&border, box.left, box.top, w - 1, h - 1);
    Gdiplus::Pen ink(Gdiplus::Color(255, 20, 30, 90), Dp(2) + 0.5f);
    ink.SetLineJoin(Gdiplus::LineJoinRound);
    ink.SetStartCap(Gdiplus::LineCapRound);
    ink.SetEndCap(Gdiplus::LineCapRound);
    for (const auto& stroke : *s->strokes)
      if (stroke.size() >= 2) g.DrawLines(&ink, stroke.data(), (INT)stroke.size());
  }
  BitBlt(dc, box.left, box.top, w, h, mem, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

bool SignaturePad(HWND owner, std::vector<std::vector<Gdiplus::PointF>>& strokes) {
  ModalState st;
  st.strokes = &strokes;
  st.pad = {Dp(14), Dp(36), Dp(506), Dp(246)};
  HWND dlg = CreateModal(owner, T(L"ลงนาม"), 520, 300, &st);
  if (!dlg) return false;
  Child(dlg, L"STATIC", T(L"วาดลายเซ็นในกรอบด้วยเมาส์ ปากกา หรือนิ้ว"), 0, 14, 10, 490, 20, -1);
  Child(dlg, L"BUTTON", T(L"ล้าง"), WS_TABSTOP | BS_PUSHBUTTON, 14, 258, 86, 28, 100);
  Child(dlg, L"BUTTON", T(L"วางลายเซ็น"), WS_TABSTOP | BS_DEFPUSHBUTTON, 312, 258, 100, 28, 1);
  Child(dlg, L"BUTTON", T(L"ยกเลิก"), WS_TABSTOP | BS_PUSHBUTTON, 420, 258, 86, 28, 2);
  int result = RunModal(owner, dlg, &st);
  DestroyWindow(dlg);
  // Counts over the whole vector, including strokes the caller passed in.
  size_t points = 0;
  for (const auto& stroke : strokes) points += stroke.size();
  return result == 1 && points > 1;
}
}  // namespace ui
