// Scroll bars of the main window: thumb geometry, dragging and painting.
#include "ui/draw.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <algorithm>

namespace ui {
namespace {
struct Axis {
  int start, end, length;
};

Axis AxisOf(const ScrollBar& s) {
  if (s.vertical) return {s.track.top, s.track.bottom, s.track.bottom - s.track.top};
  return {s.track.left, s.track.right, s.track.right - s.track.left};
}

// The thumb takes the share of the track that page takes of total: page 20 of 100 on a 300-pixel
// track gives 60. Dp(36) is the lower limit, and a total below 2 counts as 1 so the division is
// never by zero.
int ThumbLength(const ScrollBar& s, int length) {
  int d = s.total >= 2 ? s.total : 1;
  return std::max(Dp(36), (int)((double)s.page * length / d));
}
}  // namespace

RECT ScrollBar::Thumb() const {
  Axis a = AxisOf(*this);
  int t = ThumbLength(*this, a.length);
  int offset = total - page <= 0 ? 0 : (int)((double)pos * (a.length - t) / (total - page));
  RECT r = track;
  if (vertical) {
    r.top = a.start + offset;
    r.bottom = a.start + offset + t;
  } else {
    r.left = a.start + offset;
    r.right = a.start + offset + t;
  }
  return r;
}

// Stores where the pointer holds the thumb before calling Track, which subtracts that distance. A
// press outside the thumb counts as holding its middle, so the thumb centres on the pointer.
int ScrollBar::Begin(POINT pt) {
  RECT th = Thumb();
  dragging = true;
  int c = vertical ? pt.y : pt.x;
  int thumbStart = vertical ? th.top : th.left;
  if (PtInRect(&th, pt)) grab = c - thumbStart;
  else grab = ThumbLength(*this, AxisOf(*this).length) / 2;
  return Track(pt);
}

// The inverse of Thumb. With a 300-pixel track from 0, a 60-pixel thumb, total 100 and page 20, a
// pointer at 150 holding the thumb at 30 gives 80 * 120 / 240 = 40.
int ScrollBar::Track(POINT pt) const {
  Axis a = AxisOf(*this);
  int t = ThumbLength(*this, a.length);
  int avail = a.end - (a.start + t);
  if (avail <= 0) return 0;
  int range = std::max(total - page, 0);
  int c = vertical ? pt.y : pt.x;
  int v = (int)((double)range * (c - a.start - grab) / avail);
  return std::clamp(v, 0, range);
}

void ScrollBar::Draw(HDC dc) const {
  if (page <= 0 || page >= total) return;
  RECT r = Thumb();
  int lead = hot || dragging ? Dp(2) : Dp(4);
  if (vertical) {
    r.left += lead;
    r.right -= Dp(2);
    r.top += Dp(2);
    r.bottom -= Dp(2);
  } else {
    r.top += lead;
    r.bottom -= Dp(2);
    r.left += Dp(2);
    r.right -= Dp(2);
  }
  COLORREF c = g_dark ? RGB(175, 181, 193) : RGB(95, 101, 113);
  FillRound(dc, r, Dp(6), Argb(c, hot || dragging ? 0xAA : 0x6E), nullptr);
}
}  // namespace ui
