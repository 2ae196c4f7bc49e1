// Pointer handling of the main window: press, move, release and double click.
#include "core/app.h"
#include "editing/content_boxes.h"
#include "editing/editing.h"
#include "editing/existing_text.h"
#include "editing/forms.h"
#include "editing/links.h"
#include "editing/notes.h"
#include "editing/text_editor.h"
#include "editing/tools.h"
#include "operations/operations.h"
#include "operations/organize.h"
#include "shell/bookmarks.h"
#include "shell/commands.h"
#include "shell/settings.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include <algorithm>
#include <array>
#include <fpdf_text.h>
#include <cstdlib>
#include <string>

namespace {
using ui::Dp;

// Turns mouse messages into actions: a press picks a drag mode, moves update that mode's state,
// and the release finishes it. A press is offered to scroll bars, then buttons and panels, then
// form fields, and last to the current tool, so the order of the tests decides what wins where
// areas overlap. Moves mostly change a preview or a scroll offset, while edits to the document are
// mostly left to the release. The drag mode, start point and pressed button are shared across all
// tabs.
bool Active(const ui::ScrollBar& s) { return s.page > 0 && s.page < s.total; }

// A bar whose content fits its page cannot be hit, so presses there fall through to what lies
// beneath.
bool OnBar(const ui::ScrollBar& s, POINT pt) { return Active(s) && PtInRect(&s.track, pt); }

bool TabCmd(int cmd) { return cmd >= CmdSwitchTabFirst && cmd <= CmdSwitchTabLast; }

// Horizontal plus vertical distance, not the straight line: a move of 3 and 4 counts as 7.
int Distance(POINT a, POINT b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); }

// Moves the pressed tab across the tab whose centre the pointer has crossed; true when it moved.
bool DragTab(POINT pt) {
  if (App::down < 0 || App::down >= (int)App::btns.size() || g_tabs.size() < 2) return false;
  int pressed = App::btns[App::down].cmd;
  if (!TabCmd(pressed)) return false;
  // A tab's command number encodes its position, so the difference from the first command is its
  // index in g_tabs.
  int from = pressed - CmdSwitchTabFirst;
  for (const Btn& b : App::btns) {
    if (!TabCmd(b.cmd) || b.cmd == pressed) continue;
    int to = b.cmd - CmdSwitchTabFirst, centre = (b.rc.left + b.rc.right) / 2;
    // Tabs swap at the neighbour's centre rather than its edge. With centres at 50, 150 and 250,
    // dragging the first tab to x = 160 moves it to index 1.
    if ((to > from && pt.x > centre) || (to < from && pt.x < centre)) {
      if (from >= (int)g_tabs.size() || to >= (int)g_tabs.size()) return true;
      App* moving = g_tabs[from];
      g_tabs.erase(g_tabs.begin() + from);
      // Inserting at `to` after the erase gives the tab exactly that index in either direction: A
      // B C with A moved to 2 becomes B C A.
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

// The tip of the sticky note under the pointer.
void NoteHover(POINT pt) {
  App* a = g_tab;
  std::wstring tip;
  if (a->pdf.doc && !a->organize && PtInRect(&App::rcView, pt) && !PtInRect(&App::rcFloat, pt) &&
      !PtInRect(&App::rcZoom, pt)) {
    if (const NoteBox* note = NoteAt(PageAt(pt), pt)) tip = NoteTipText(*note);
  }
  // An unchanged tip is redrawn only once the pointer has strayed more than 24 Dp on either axis
  // from where it was placed, which avoids a repaint on every move.
  if (tip == App::noteTip) {
    if (tip.empty()) return;
    if (std::abs(pt.x - App::noteTipAt.x) <= ui::Dp(24) && std::abs(pt.y - App::noteTipAt.y) <= ui::Dp(24)) return;
  }
  App::noteTip = tip;
  App::noteTipAt = pt;
  Repaint();
}

// Index of the enabled button of App::btns under a client point, the last one first; -1 for none.
int ButtonAt(POINT pt) {
  for (int i = (int)App::btns.size() - 1; i >= 0; --i) {
    const Btn& b = App::btns[i];
    if (b.cmd == 0 || b.disabled || !PtInRect(&b.rc, pt)) continue;
    // Zone 1 buttons count only where they lie inside the pane's body; a part scrolled out of it
    // takes no press.
    if (b.zone == 1 && !PtInRect(&App::rcPaneBody, pt)) continue;
    return i;
  }
  return -1;
}

void Hover(POINT pt) {
  // While a tab button is held, moves reorder tabs and the usual hover effects are skipped.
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
    // A different button hides the current tip and restarts the 450 ms wait; leaving all buttons
    // just cancels it.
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
  // Windows drops the leave request once it has reported it, so it is renewed on each hover.
  TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, App::hwnd, 0};
  if (App::hwnd) TrackMouseEvent(&tme);
}

bool SelectedValid() { return g_tab->selAdded >= 0 && g_tab->selAdded < (int)g_tab->added.size(); }

RECT Grown(RECT r, int by) {
  InflateRect(&r, by, by);
  return r;
}

// Select and edit tools: the selected group's handle or body, another added object, a content box.
// True when the press was used.
bool SelectOrEditDown(int page, POINT pt) {
  App* a = g_tab;
  if (SelectedValid()) {
    RECT sel = SelRect(), handle = HandleRect(sel), body = Grown(sel, 4);
    // The body is grown by 4 pixels to make thin objects easier to grab. Where handle and body
    // overlap, the handle wins and the drag resizes.
    if (PtInRect(&handle, pt) || PtInRect(&body, pt)) {
      App::drag = PtInRect(&handle, pt) ? DragMode::Resize : DragMode::Move;
      App::dragRect = sel;
      return true;
    }
  }
  // The most recently added object is tried first. Cover objects are skipped, so they cannot be
  // picked up by themselves.
  for (int i = (int)a->added.size() - 1; i >= 0; --i) {
    if (a->added[i].isCover) continue;
    RECT r = Grown(ObjRect(a->added[i]), 4);
    if (!PtInRect(&r, pt)) continue;
    a->boxSel = false;
    a->selAdded = i;
    App::drag = DragMode::Move;
    App::dragRect = ObjRect(a->added[i]);
    a->selPage = -1;
    Repaint();
    return true;
  }
  a->selAdded = -1;
  // The Select tool hands the press back here, so that ToolDown can start a text selection.
  if (App::tool != Tool::Edit) return false;
  if (a->boxSel) {
    RECT box = DevRect(a->boxPage, a->selBox.l, a->selBox.b, a->selBox.r, a->selBox.t);
    RECT handle = HandleRect(box);
    if (PtInRect(&handle, pt)) {
      // Page content must become an added object before it can be resized, so pressing the handle
      // lifts it at once. If lifting fails, the press is still used but no drag starts.
      int lifted = LiftBox(a->boxPage, a->selBox);
      a->boxSel = false;
      if (lifted >= 0) {
        a->selAdded = lifted;
        App::drag = DragMode::Resize;
        App::dragRect = SelRect();
      }
      a->selPage = -1;
      Repaint();
      return true;
    }
  }
  a->boxSel = false;
  if (page >= 0) {
    if (ObjBox* box = ObjectAt(page, pt, false)) {
      // The box is copied into the tab, so the selection does not depend on the pointer ObjectAt
      // returned.
      a->selBox = *box;
      a->boxPage = page;
      a->boxSel = true;
      // Pressing only selects the box. The Lift mode waits in OnMove for real movement, so a plain
      // click leaves the page content unchanged.
      App::drag = DragMode::Lift;
      App::dragRect = DevRect(page, box->l, box->b, box->r, box->t);
    } else if (UndrawnTextAt(page, pt)) {
      Toast(T(L"ข้อความตรงนี้ไม่ได้แสดงบนหน้า เป็นชั้นข้อความที่ซ่อนไว้ เช่น ข้อความจากการรู้จำอักขระบนภาพสแกน "
                L"จึงไม่มีสิ่งที่เลือกได้ตรงนี้"));
    }
  }
  a->selPage = -1;
  Repaint();
  return true;
}

// The current tool's press on the page view.
void ToolDown(int page, POINT pt) {
  App* a = g_tab;
  Tool tool = App::tool;
  if (tool == Tool::Select || tool == Tool::Note) {
    if (const NoteBox* note = NoteAt(page, pt)) {
      // Copied because the pointer leads into the page's note cache, which can be rebuilt while
      // the menu runs.
      NoteBox copy = *note;
      // The capture taken in OnLDown is given up so that the menu can receive the mouse.
      ReleaseCapture();
      NoteMenu(copy, pt);
      return;
    }
  }
  if ((tool == Tool::Select || tool == Tool::Edit) && SelectOrEditDown(page, pt)) return;
  // Edit is not listed because SelectOrEditDown uses up each of its presses. Hand needs no page,
  // and Redact and Link test for one themselves.
  bool pageTool = tool == Tool::Select || tool == Tool::AddText || tool == Tool::Draw || tool == Tool::Highlight ||
                  tool == Tool::Note;
  if (page < 0 && pageTool) {
    a->selPage = -1;
    Repaint();
    return;
  }
  switch (tool) {
    case Tool::AddText:
    case Tool::Note: {
      ReleaseCapture();
      double x = 0, y = 0;
      DevToPage(page, pt, x, y);
      StartTextEdit(page, x, y, L"", -1, tool == Tool::Note, 0);
      return;
    }
    case Tool::Draw:
      App::drag = DragMode::Ink;
      a->inkPage = page;
      a->inkPts.assign(1, pt);
      return;
    case Tool::Select:
    case Tool::Highlight:
      App::drag = DragMode::TextSelect;
      a->selPage = page;
      // This can be -1 when no character is under the press; OnMove then sets the start at the
      // first character reached.
      a->selStart = a->selEnd = CharAt(page, pt);
      Repaint();
      return;
    case Tool::Hand:
      App::drag = DragMode::Pan;
      // The offsets at the press are kept so that panning is computed from a fixed origin.
      App::panX = a->scrollX;
      App::panY = a->scrollY;
      return;
    case Tool::Redact:
    case Tool::Link:
      if (page >= 0) {
        App::drag = DragMode::Rect;
        App::rectPage = page;
      }
      return;
    default: return;
  }
}

// Pointer moves of the organise drag.
void OrgDragMove(POINT pt) {
  App* a = g_tab;
  App::dragNow = pt;
  // Movement under 6 Dp still counts as a click. Once the drag has begun, coming back near the
  // start does not cancel it.
  if (!a->orgDragging && Distance(pt, App::dragStart) < ui::Dp(6)) return;
  a->orgDragging = true;
  OrgGrid g = OrgLayout();
  int cols = std::max(1, g.cols), cellW = std::max(1, g.cellW), cellH = std::max(1, g.cellH), left = g.left;
  int n = a->pdf.doc ? FPDF_GetPageCount(a->pdf.doc) : 0;
  // Rounds up: 10 pages in 4 columns make 3 rows.
  int rows = (n + cols - 1) / cols;
  int row = (int)(pt.y - (App::rcView.top + ui::Dp(10)) + a->orgScroll) / cellH;
  row = std::clamp(row, 0, std::max(1, rows) - 1);
  // The half cell added picks the nearest gap between pages, not the cell under the pointer: with
  // cells 100 wide, x = 140 gives gap 1 and x = 160 gives gap 2. The value may equal `cols`, the
  // gap after the row's last page.
  int col = std::clamp((int)(pt.x - left + cellW / 2) / cellW, 0, cols);
  // Row 1, column 2 of a 4-column grid gives insertion point 6. The cap at n turns empty cells
  // after the last page into "at the end".
  a->orgDrop = std::min(row * cols + col, n);
  // Within 30 Dp of the top or bottom edge, each move also scrolls the grid by 24 Dp.
  if (pt.y < App::rcView.top + ui::Dp(30)) a->orgScroll -= ui::Dp(24);
  else if (pt.y > App::rcView.bottom - ui::Dp(30)) a->orgScroll += ui::Dp(24);
  Repaint();
}
}  // namespace

void OnLDown(POINT pt, UINT keys) {
  App* a = g_tab;
  bool doc = a->pdf.doc != nullptr;
  // Pressing anywhere else ends the text edit before the press is handled; style buttons are
  // excepted so that they can act on the text being edited.
  if (App::te.on) {
    int hit = ButtonAt(pt);
    if (hit < 0 || !IsStyleCmd(App::btns[hit].cmd)) EndTextEdit(true);
  }
  if (App::hwnd) {
    SetFocus(App::hwnd);
    SetCapture(App::hwnd);
    KillTimer(App::hwnd, 3);
  }
  App::tipOn = false;

  // The organise grid shares the vertical bar with the page view but has its own offset, so this
  // test must precede the ordinary one.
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
    // The press only marks the button. Its command runs in OnLUp, so sliding off before releasing
    // cancels it.
    App::down = hit;
    Repaint();
    return;
  }
  if (doc && PtInRect(&App::rcPageBox, pt)) {
    // Capture is released so that the page number field can take the mouse; its text is then
    // selected in full, ready to be typed over.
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
    // Six Dp on either side make the ends of the slider easier to hit.
    InflateRect(&track, Dp(6), 0);
    if (PtInRect(&track, pt)) {
      App::drag = DragMode::Zoom;
      ZoomFromSlider(pt);
    }
    // The rest of the zoom panel swallows the press, keeping it from the page behind.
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
      // The strip of 20 Dp below a thumbnail belongs to its clickable area.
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
  int page = PageAt(pt);
  // Set before the form or tool sees the press, since the drags they start measure from this
  // point.
  App::dragStart = App::dragNow = pt;
  // Form fields come before the tools, so a press that a field takes starts no selection or
  // drawing.
  if (FormDown(page, pt, keys)) return;
  ToolDown(page, pt);
}

void OnMove(POINT pt, UINT keys) {
  App* a = g_tab;
  switch (App::drag) {
    case DragMode::None:
      FormHover(pt, keys);
      Hover(pt);
      return;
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
    case DragMode::Zoom: ZoomFromSlider(pt); return;
    case DragMode::OrgScroll:
      a->orgScroll = App::sbV.Track(pt);
      Repaint();
      return;
    case DragMode::Pan:
      // The content follows the pointer: with panX 100, a press at x = 300 and the pointer now at
      // 280, scrollX becomes 120.
      a->scrollX = App::panX + App::dragStart.x - pt.x;
      a->scrollY = App::panY + App::dragStart.y - pt.y;
      SyncScroll();
      Repaint();
      return;
    case DragMode::TextSelect: {
      FPDF_TEXTPAGE text = a->pdf.Text(a->selPage);
      double x = 0, y = 0;
      if (!text || !DevToPage(a->selPage, pt, x, y)) return;
      int ch = FPDFText_GetCharIndexAtPos(text, x, y, 10, 10);
      // Between characters the selection keeps its last end rather than collapsing.
      if (ch < 0) return;
      if (a->selStart < 0) a->selStart = ch;
      a->selEnd = ch;
      Repaint();
      return;
    }
    case DragMode::Ink: {
      POINT p = ClampToPage(a->inkPage, pt);
      // Points closer than 2 to the last one are dropped, which keeps the stroke's list short.
      // Clamping holds the stroke on the page where it began.
      if (a->inkPts.empty() || Distance(p, a->inkPts.back()) >= 2) a->inkPts.push_back(p);
      Repaint();
      return;
    }
    case DragMode::Move: {
      // The object itself stays put during the drag, so each move offsets its original rectangle
      // by the whole distance from the press. Only the preview changes until FinishTransform.
      RECT r = SelRect();
      OffsetRect(&r, pt.x - App::dragStart.x, pt.y - App::dragStart.y);
      App::dragRect = r;
      App::dragNow = pt;
      Repaint();
      return;
    }
    case DragMode::Resize: {
      RECT r = SelRect();
      int w = r.right - r.left, h = r.bottom - r.top;
      // Guards the division when the object is less than 2 pixels wide.
      double base = w < 2 ? 1 : w;
      // One factor, taken from the width, scales both sides and so keeps the proportions: a 200 by
      // 100 object with the pointer 300 right of its left edge previews at 300 by 150. The factor
      // never falls below 0.05.
      double s = std::max((pt.x - r.left) / base, 0.05);
      App::dragRect = {r.left, r.top, r.left + (int)(s * w), r.top + (int)(s * h)};
      App::dragNow = pt;
      Repaint();
      return;
    }
    case DragMode::Lift: {
      // A tremble of the hand under 4 Dp must not lift content out of the page.
      if (Distance(pt, App::dragStart) < ui::Dp(4)) return;
      int lifted = LiftBox(a->boxPage, a->selBox);
      a->boxSel = false;
      if (lifted < 0) {
        App::drag = DragMode::None;
      } else {
        a->selAdded = lifted;
        App::drag = DragMode::Move;
        // The preview starts with the distance already travelled, so the object does not lag
        // behind the pointer by the threshold.
        RECT r = SelRect();
        OffsetRect(&r, pt.x - App::dragStart.x, pt.y - App::dragStart.y);
        App::dragRect = r;
        App::dragNow = pt;
      }
      Repaint();
      return;
    }
    case DragMode::OrgDrag: OrgDragMove(pt); return;
    case DragMode::Form: FormMouse(pt, false, keys); return;
    case DragMode::Rect:
      App::dragNow = pt;
      Repaint();
      return;
    default: return;
  }
}

void OnLUp(POINT pt, UINT keys) {
  ReleaseCapture();
  // The mode is remembered and cleared before any branch runs, so a handler that opens a dialog or
  // changes the layout no longer sees a drag in progress.
  int prev = App::drag;
  App::drag = DragMode::None;
  for (ui::ScrollBar* s : {&App::sbV, &App::sbH, &App::sbS, &App::sbP}) s->dragging = false;
  App* a = g_tab;
  if (prev == DragMode::OrgDrag) {
    // A release without real movement selects just the pressed page and makes it the anchor.
    if (a->orgDragging && a->orgDrop >= 0) {
      OrgMoveTo(a->orgDrop);
    } else if (a->orgPressed >= 0) {
      a->selPages = {a->orgPressed};
      a->orgAnchor = a->orgPressed;
    }
    a->orgDragging = false;
    a->orgDrop = a->orgPressed = -1;
    Layout();
    Repaint();
  } else if (prev == DragMode::OrgScroll) {
  } else if (prev == DragMode::Pan) {
    // With the Hand tool, a press that moved at most 3 pixels is a click and may follow a link.
    if (Distance(pt, App::dragStart) <= 3) {
      LinkHit hit = LinkAt(PageAt(pt), pt);
      if (hit.found) FollowLink(hit);
    }
  } else if (prev == DragMode::Form) {
    FormMouse(pt, true, keys);
  } else if (prev == DragMode::Rect) {
    FinishRect(pt);
  } else if (App::down >= 0) {
    int pressed = App::down;
    // Cleared before the command runs, since the command may change the buttons. It runs only if
    // the release lands on the button that was pressed.
    App::down = -1;
    Repaint();
    if (pressed < (int)App::btns.size() && ButtonAt(pt) == pressed) Command(App::btns[pressed].cmd, -1);
  } else if (prev == DragMode::TextSelect) {
    // One character with almost no movement is a click, not a selection. The selection is cleared,
    // and with the Select tool a link at that point is followed.
    if (a->selStart == a->selEnd && Distance(pt, App::dragStart) < 4) {
      a->selPage = a->selStart = a->selEnd = -1;
      if (App::tool == Tool::Select) {
        LinkHit hit = LinkAt(PageAt(pt), pt);
        if (hit.found) FollowLink(hit);
      }
    } else if (App::tool == Tool::Highlight) {
      FinishHighlight();
    }
    Repaint();
  } else if (prev == DragMode::Ink) {
    FinishInk();
  } else if (prev == DragMode::Move || prev == DragMode::Resize) {
    FinishTransform(prev, pt);
  }
  App::liftSeq = 0;
}

bool OnDblClick(POINT pt, UINT keys) {
  App* a = g_tab;
  if (!a->pdf.doc) return false;
  if (a->organize) {
    int page = PtInRect(&App::rcView, pt) ? OrgHit(pt) : -1;
    if (page < 0) return false;
    // The preceding press may have started a drag; it is dropped so that the release does not
    // finish it.
    App::drag = DragMode::None;
    ReleaseCapture();
    SetOrganize(false);
    GoPage(page);
    return true;
  }
  if (a->ReadOnly() || App::te.on || !PtInRect(&App::rcView, pt) || PtInRect(&App::rcFloat, pt) ||
      PtInRect(&App::rcZoom, pt))
    return false;
  int page = PageAt(pt);
  // A focused field takes the double click first, as it takes a single press (its open list may lie over added
  // text); PDFium gets it as a double click.
  if (a->formFocus) {
    App::dragStart = App::dragNow = pt;
    if (FormDown(page, pt, keys, true)) {
      // The release of the first click gave up the capture, so it is taken again for the field's
      // drag.
      if (App::hwnd) SetCapture(App::hwnd);
      return true;
    }
  }
  if (App::tool != Tool::Select && App::tool != Tool::Edit) return false;
  if (page < 0) return false;
  for (int i = (int)a->added.size() - 1; i >= 0; --i) {
    const Added& r = a->added[i];
    if (r.page != page || !r.isText) continue;
    // The latest added text on this page is tried first, with 3 pixels of slack around it.
    RECT rc = Grown(ObjRect(r), 3);
    if (!PtInRect(&rc, pt)) continue;
    App::drag = DragMode::None;
    ReleaseCapture();
    EditAddedText(i);
    return true;
  }
  if (App::tool == Tool::Edit) {
    if (ObjBox* box = ObjectAt(page, pt, true)) {
      // EditExistingText gets its own copy of the box, independent of the one ObjectAt points to.
      ObjBox copy = *box;
      App::drag = DragMode::None;
      ReleaseCapture();
      EditExistingText(page, copy);
      return true;
    }
  }
  return false;
}
