// Pointer handling of the main window: press, move, release and double click.
#include "core/app.h"
#include "editing/editing.h"
#include "editing/notes.h"
#include "operations/operations.h"
#include "shell/bookmarks.h"
#include "shell/commands.h"
#include "shell/settings.h"
#include "shell/view.h"
#include "ui/theme.h"
#include <algorithm>
#include <cstdlib>
#include <string>

namespace {
using ui::Dp;

bool Active(const ui::ScrollBar& s) { return s.page > 0 && s.page < s.total; }

bool OnBar(const ui::ScrollBar& s, POINT pt) { return Active(s) && PtInRect(&s.track, pt); }

// The text-style commands that leave an open text editor open.
bool StyleCmd(int cmd) { return (cmd >= 1039 && cmd <= 1046) || (cmd >= 1089 && cmd <= 1094); }

bool TabCmd(int cmd) { return cmd >= 3000 && cmd <= 3999; }

int Distance(POINT a, POINT b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); }

// Moves the pressed tab across the tab whose centre the pointer has crossed; true when it moved.
bool DragTab(POINT pt) {
  if (App::down < 0 || App::down >= (int)App::btns.size() || g_tabs.size() < 2) return false;
  int pressed = App::btns[App::down].cmd;
  if (!TabCmd(pressed)) return false;
  int from = pressed - 3000;
  for (const Btn& b : App::btns) {
    if (!TabCmd(b.cmd) || b.cmd == pressed) continue;
    int to = b.cmd - 3000, centre = (b.rc.left + b.rc.right) / 2;
    if ((to > from && pt.x > centre) || (to < from && pt.x < centre)) {
      if (from >= (int)g_tabs.size() || to >= (int)g_tabs.size()) return true;
      App* moving = g_tabs[from];
      g_tabs.erase(g_tabs.begin() + from);
      g_tabs.insert(g_tabs.begin() + to, moving);
      Layout();
      for (int i = 0; i < (int)App::btns.size(); ++i)
        if (App::btns[i].cmd == b.cmd) App::down = i;
      Repaint();
      return true;
    }
  }
  return true;
}

void Hover(POINT pt) {
  if (App::down >= 0 && App::down < (int)App::btns.size() && TabCmd(App::btns[App::down].cmd) &&
      g_tabs.size() >= 2) {
    DragTab(pt);
    return;
  }
  NoteHover(pt);
  int hot = ButtonAt(pt);
  ui::ScrollBar* bars[4] = {&App::sbV, &App::sbH, &App::sbS, &App::sbP};
  bool flags[4], changed = false;
  for (int i = 0; i < 4; ++i) {
    flags[i] = OnBar(*bars[i], pt);
    changed |= flags[i] != bars[i]->hot;
  }
  if (hot != App::hot) {
    App::tipOn = false;
    KillTimer(App::hwnd, 3);
    if (hot >= 0) SetTimer(App::hwnd, 3, 450, nullptr);
    App::hot = hot;
    for (int i = 0; i < 4; ++i) bars[i]->hot = flags[i];
    Repaint();
  } else if (changed) {
    for (int i = 0; i < 4; ++i) bars[i]->hot = flags[i];
    Repaint();
  }
  TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, App::hwnd, 0};
  if (App::hwnd) TrackMouseEvent(&tme);
}
}  // namespace

int ButtonAt(POINT pt) {
  for (int i = (int)App::btns.size() - 1; i >= 0; --i) {
    const Btn& b = App::btns[i];
    if (b.cmd == 0 || b.disabled || !PtInRect(&b.rc, pt)) continue;
    if (b.zone == 1 && !PtInRect(&App::rcPaneBody, pt)) continue;
    return i;
  }
  return -1;
}

void OnLDown(POINT pt) {
  App* a = g_tab;
  bool doc = a->pdf.doc != nullptr;
  if (App::te.on) {
    int hit = ButtonAt(pt);
    if (hit < 0 || !StyleCmd(App::btns[hit].cmd)) EndTextEdit(true);
  }
  if (App::hwnd) {
    SetFocus(App::hwnd);
    SetCapture(App::hwnd);
    KillTimer(App::hwnd, 3);
  }
  App::tipOn = false;

  if (a->organize && doc && OnBar(App::sbV, pt)) {
    App::drag = DragMode::OrgScroll;
    a->orgScroll = App::sbV.Begin(pt);
    Repaint();
    return;
  }
  if (OnBar(App::sbV, pt)) {
    App::drag = DragMode::VScroll;
    a->scrollY = App::sbV.Begin(pt);
    SyncScroll();
    Repaint();
    return;
  }
  if (OnBar(App::sbH, pt)) {
    App::drag = DragMode::HScroll;
    a->scrollX = App::sbH.Begin(pt);
    SyncScroll();
    Repaint();
    return;
  }
  if (!IsRectEmpty(&App::rcSide) && OnBar(App::sbS, pt)) {
    App::drag = DragMode::SideScroll;
    a->sideScroll = App::sbS.Begin(pt);
    SyncScroll();
    Repaint();
    return;
  }
  if (App::showPane && OnBar(App::sbP, pt)) {
    App::drag = DragMode::PaneScroll;
    App::paneScroll = App::sbP.Begin(pt);
    Layout();
    Repaint();
    return;
  }
  int hit = ButtonAt(pt);
  if (hit >= 0) {
    App::down = hit;
    Repaint();
    return;
  }
  if (doc && PtInRect(&App::rcPageBox, pt)) {
    ReleaseCapture();
    App::pageEditing = true;
    if (App::hPage) SetWindowTextW(App::hPage, std::to_wstring(a->curPage + 1).c_str());
    Layout();
    if (App::hPage) {
      SetFocus(App::hPage);
      SendMessageW(App::hPage, EM_SETSEL, 0, -1);
    }
    Repaint();
    return;
  }
  if (PtInRect(&App::rcZoom, pt)) {
    RECT track = App::rcZTrack;
    InflateRect(&track, Dp(6), 0);
    if (PtInRect(&track, pt)) {
      App::drag = DragMode::ZoomSlider;
      ZoomFromSlider(pt);
    }
    return;
  }
  if (!doc || PtInRect(&App::rcFloat, pt)) return;
  if (PtInRect(&App::rcSide, pt)) {
    if (App::sideMode == 1) {
      ReleaseCapture();
      BookmarkClick(pt);
      return;
    }
    for (int i = 0; i < (int)a->thumbY.size(); ++i) {
      int top = App::rcSide.top + a->thumbY[i] - a->sideScroll;
      if (top <= pt.y && pt.y <= top + a->thumbH[i] + Dp(20)) {
        GoPage(i);
        break;
      }
    }
    return;
  }
  if (!PtInRect(&App::rcView, pt)) return;
  if (App::fullscreen) {
    ReleaseCapture();
    if (g_fsClick) StepRow(1);
    return;
  }
  if (a->organize) {
    OrgDown(pt);
    return;
  }
  App::dragStart = App::dragNow = pt;
  // Form fields and the page tools take the press from here.
  if (App::tool == Tool::Hand) {
    App::drag = DragMode::Pan;
    App::panX = a->scrollX;
    App::panY = a->scrollY;
  }
}

void OnMove(POINT pt) {
  App* a = g_tab;
  switch (App::drag) {
    case DragMode::None: Hover(pt); return;
    case DragMode::VScroll:
      a->scrollY = App::sbV.Track(pt);
      SyncScroll();
      Repaint();
      return;
    case DragMode::HScroll:
      a->scrollX = App::sbH.Track(pt);
      SyncScroll();
      Repaint();
      return;
    case DragMode::SideScroll:
      a->sideScroll = App::sbS.Track(pt);
      SyncScroll();
      Repaint();
      return;
    case DragMode::PaneScroll:
      App::paneScroll = App::sbP.Track(pt);
      Layout();
      Repaint();
      return;
    case DragMode::ZoomSlider: ZoomFromSlider(pt); return;
    case DragMode::OrgScroll:
      a->orgScroll = App::sbV.Track(pt);
      Repaint();
      return;
    case DragMode::Pan:
      a->scrollX = App::panX + App::dragStart.x - pt.x;
      a->scrollY = App::panY + App::dragStart.y - pt.y;
      SyncScroll();
      Repaint();
      return;
    default: return;  // the gestures of the page tools
  }
}

void OnLUp(POINT pt) {
  ReleaseCapture();
  int prev = App::drag;
  App::drag = DragMode::None;
  for (ui::ScrollBar* s : {&App::sbV, &App::sbH, &App::sbS, &App::sbP}) s->dragging = false;
  if (prev == DragMode::Pan) {
    if (Distance(pt, App::dragStart) <= 3) {
      LinkHit hit = LinkAt(PageAt(pt), pt);
      if (hit.found) FollowLink(hit);
    }
  } else if (prev != DragMode::OrgDrag && prev != DragMode::OrgScroll && prev != DragMode::Form &&
             prev != DragMode::Rect && App::down >= 0) {
    int pressed = App::down;
    App::down = -1;
    Repaint();
    if (pressed < (int)App::btns.size() && ButtonAt(pt) == pressed) Command(App::btns[pressed].cmd, -1);
  }
  App::liftSeq = 0;
}

bool OnDblClick(POINT pt) {
  App* a = g_tab;
  if (!a->pdf.doc) return false;
  if (a->organize) {
    int page = PtInRect(&App::rcView, pt) ? OrgHit(pt) : -1;
    if (page < 0) return false;
    App::drag = DragMode::None;
    ReleaseCapture();
    SetOrganize(false);
    GoPage(page);
    return true;
  }
  if (a->isSigned || App::te.on || !PtInRect(&App::rcView, pt) || PtInRect(&App::rcFloat, pt) ||
      PtInRect(&App::rcZoom, pt))
    return false;
  if (App::tool != Tool::Select && App::tool != Tool::Edit) return false;
  if (PageAt(pt) < 0) return false;
  // Editing added and existing text takes the double click from here.
  return false;
}
