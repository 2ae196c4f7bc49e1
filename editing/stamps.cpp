// The stamp menu and placing a stamp at the centre of the visible part of the current page.
#include "editing/stamps.h"
#include <fpdf_edit.h>
#include <algorithm>
#include <cwchar>
#include <string>
#include "core/app.h"
#include "editing/drawn_blocks.h"
#include "editing/editing.h"
#include "editing/removal.h"
#include "editing/images.h"
#include "shell/preferences.h"
#include "shell/view.h"
#include "ui/command_ids.h"
#include "ui/menus.h"
#include "ui/messages.h"
#include "ui/theme.h"
#include "ui/translations.h"

// Offers ten fixed stamps and builds the chosen one from page objects: a label, and if wanted a
// line with name and date, inside two stroked frames. StampMenu adds the row number to a command
// base, and PlaceStamp takes that row number back, so the order of the rows ties menu and stamp
// together. PlaceStamp makes the text first, sizes the frames from its bounds, then adds all parts
// to the page as one group in one undo step.
const StampRow STAMPS[10] = {
    {L"อนุมัติ", L"APPROVED", RGB(22, 128, 61)},       {L"ไม่อนุมัติ", L"REJECTED", RGB(200, 30, 30)},
    {L"ร่าง", L"DRAFT", RGB(37, 99, 235)},             {L"ลับ", L"CONFIDENTIAL", RGB(200, 30, 30)},
    {L"สำเนา", L"COPY", RGB(90, 98, 115)},             {L"ต้นฉบับ", L"ORIGINAL", RGB(37, 99, 235)},
    {L"ชำระแล้ว", L"PAID", RGB(22, 128, 61)},          {L"ตรวจแล้ว", L"REVIEWED", RGB(124, 58, 237)},
    {L"ฉบับสมบูรณ์", L"FINAL", RGB(22, 128, 61)},      {L"ยกเลิก", L"VOID", RGB(200, 30, 30)},
};

namespace {
// Gives an outline without fill, not yet on a page, or null when PDFium cannot create it.
FPDF_PAGEOBJECT Frame(float x, float y, float w, float h, COLORREF color, float width) {
  FPDF_PAGEOBJECT rect = FPDFPageObj_CreateNewRect(x, y, w, h);
  if (!rect) return nullptr;
  FPDFPageObj_SetStrokeColor(rect, GetRValue(color), GetGValue(color), GetBValue(color), 255);
  FPDFPageObj_SetStrokeWidth(rect, width);
  FPDFPath_SetDrawMode(rect, FPDF_FILLMODE_NONE, 1);
  return rect;
}

// Moves a text path so that it is centred on cx with its bottom at `bottom`.
void PlaceLine(FPDF_PAGEOBJECT obj, double cx, double bottom) {
  float l = 0, b = 0, r = 0, t = 0;
  FPDFPageObj_GetBounds(obj, &l, &b, &r, &t);
  // A pure shift: bounds from 10 to 50 with bottom -4, sent to cx 100 and bottom 20, move by 70
  // and 24.
  FPDFPageObj_Transform(obj, 1, 0, 0, 1, cx - (l + r) / 2.0, bottom - b);
}

std::wstring NameAndDate() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  wchar_t date[40];
  swprintf(date, 40, L"%04d-%02d-%02d %02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
  std::wstring line = AuthorName() + L"   " + date;
  // The cut comes off the end, so a very long name costs the date first.
  if (line.size() > 199) line.resize(199);
  return line;
}
}  // namespace

void StampMenu() {
  HMENU menu = CreatePopupMenu(), sub = CreatePopupMenu();
  for (int i = 0; i < 10; ++i) {
    std::wstring text = std::wstring(STAMPS[i].en) + L"   " + STAMPS[i].th;
    MAdd(menu, CmdStampFirst + i, text.c_str(), false);
    MAdd(sub, CmdStampNamedFirst + i, text.c_str(), false);
  }
  MAdd(menu, 0, L"", false);
  MSub(menu, sub, T(L"พร้อมชื่อและวันที่"), "stamp");
  // Fallback position, used when the stamp button is absent or has an empty rectangle.
  POINT at{App::rcView.left + ui::Dp(60) + ui::Dp(4), App::rcView.top + ui::Dp(40)};
  for (const Btn& b : App::btns)
    if (b.cmd == CmdStampMenu && b.rc.right > b.rc.left) {
      at = {b.rc.right + ui::Dp(4), b.rc.top};
      break;
    }
  TrackMenu(menu, RECT{at.x, at.y, at.x, at.y}, 0);
}

void PlaceStamp(int index, bool withNameDate) {
  App* a = g_tab;
  if (index < 0 || index > 9 || !a->pdf.doc) return;
  const StampRow& row = STAMPS[index];
  int page = a->curPage;

  // MakeTextPath is given no font, so the stamp's font is put into App::textFont for the two
  // calls. It is restored before the early return below, or the user's own choice would be lost.
  LOGFONTW keep = App::textFont;
  LOGFONTW font{};
  font.lfWeight = 700;
  font.lfCharSet = DEFAULT_CHARSET;
  lstrcpyW(font.lfFaceName, L"Tahoma");
  App::textFont = font;
  FPDF_PAGEOBJECT label = MakeTextPath(g_en ? row.en : row.th, 26, row.color, 0, 255, 0, 0, nullptr);
  FPDF_PAGEOBJECT date = nullptr;
  if (withNameDate) {
    App::textFont.lfWeight = 400;
    date = MakeTextPath(NameAndDate(), 10, row.color, 0, 255, 0, 0, nullptr);
  }
  App::textFont = keep;
  if (!label) {
    // No page owns the date yet, so it has to be destroyed here.
    if (date) FPDFPageObj_Destroy(date);
    return;
  }

  float l = 0, b = 0, r = 0, t = 0;
  FPDFPageObj_GetBounds(label, &l, &b, &r, &t);
  double dw = 0, dh = 0;
  if (date) {
    float dl = 0, db = 0, dr = 0, dt = 0;
    FPDFPageObj_GetBounds(date, &dl, &db, &dr, &dt);
    dw = dr - dl;
    dh = dt - db + 6;
  }
  // Leaves 14 at each side and 11 above and below. A 120 x 20 label over a 150 x 8 date gives dh =
  // 14, w = 178 and h = 56; the label then stands at y0 + 25, 8 above the top of the date.
  double w = std::max(dw, (double)(r - l)) + 28, h = (t - b) + dh + 22;
  double cx = 0, cy = 0;
  ViewCenter(page, cx, cy);
  double x0 = cx - w / 2, y0 = cy - h / 2;
  PlaceLine(label, cx, y0 + 11 + dh);
  if (date) PlaceLine(date, cx, y0 + 9);

  FPDF_PAGEOBJECT parts[4] = {Frame((float)x0, (float)y0, (float)w, (float)h, row.color, 2.4f),
                              Frame((float)(x0 + 4), (float)(y0 + 4), (float)(w - 8), (float)(h - 8), row.color, 0.8f),
                              label, date};
  // curSeq holds the new step's number while the parts are added and goes back to 0 afterwards, so
  // that they are undone together.
  a->undoSeq += 1;
  a->curSeq = a->undoSeq;
  int group = a->nextGroup++;
  for (FPDF_PAGEOBJECT obj : parts)
    if (obj) {
      // All parts are given the same centre, which keeps their arrangement when the page is
      // rotated.
      TurnUpright(page, obj, cx, cy);
      AddObj(page, obj, group);
    }
  TagDrawnBlock(GroupObjects(group, page));
  a->curSeq = 0;
  App::tool = Tool::Select;
  a->boxSel = false;
  // Selects the last entry of the list, from the group just added.
  a->selAdded = (int)a->added.size() - 1;
  PageChanged(page);
  Layout();
  Toast(T(L"ลากตราประทับไปวางตำแหน่งที่ต้องการ ลากมุมขวาล่างเพื่อปรับขนาด"));
}
