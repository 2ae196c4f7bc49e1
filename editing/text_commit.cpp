// Committing typed text as page content: glyph outlines plus an invisible, searchable copy, in one undo step;
// and re-opening added text where it stands.
#include <fpdf_edit.h>
#include <algorithm>
#include "core/app.h"
#include "editing/content_boxes.h"
#include "editing/content_edit.h"
#include "editing/copy_font.h"
#include "editing/drawn_blocks.h"
#include "editing/editing.h"
#include "editing/objects.h"
#include "editing/removal.h"
#include "editing/text_editor.h"
#include "editing/text_layout.h"
#include "ui/messages.h"
#include "ui/translations.h"
#include "shell/view.h"

const wchar_t* NoGlyphsRefusal() {
  return T(L"ไม่มีฟอนต์ในเครื่องที่มีตัวอักษรบางตัวของข้อความนี้ ข้อความจึงจะแสดงเป็นกล่องว่าง และไม่ได้เปลี่ยนแปลงหน้านี้");
}

void AddSearchText(int page, int group, const std::vector<LineInfo>& lines, double x, double y, double size,
                   int turns) {
  // One font for the copy of the whole text, holding its characters as the face that draws them measures them.
  std::wstring drawn;
  std::vector<std::u32string> texts;
  std::u32string chars;
  for (const LineInfo& line : lines) {
    drawn += line.text + L'\n';
    texts.push_back(VisualOrder(line.text));  // written as drawn: readers put right-to-left text back in order
    for (char32_t& c : texts.back()) {
      if (c < U' ') c = U' ';
      if (chars.find(c) == std::u32string::npos) chars += c;
    }
  }
  FPDF_FONT font = LoadCopyFont(g_tab->pdf.doc, chars, MeasureDrawnFace(drawn, chars));
  if (!font) return;
  double r[4];
  TurnMatrix(turns, r);
  for (size_t i = 0; i < lines.size(); ++i) {
    const LineInfo& line = lines[i];
    std::vector<uint32_t> codes = CopyCodes(chars, texts[i]);
    FPDF_PAGEOBJECT obj = FPDFPageObj_CreateTextObj(g_tab->pdf.doc, font, (float)size);
    if (!obj) continue;
    float l = 0, b = 0, rr = 0, t = 0;
    if (!FPDFText_SetCharcodes(obj, codes.data(), codes.size()) || !FPDFPageObj_GetBounds(obj, &l, &b, &rr, &t) ||
        rr - l < 0.01f) {
      FPDFPageObj_Destroy(obj);
      continue;
    }
    FPDFTextObj_SetTextRenderMode(obj, FPDF_TEXTRENDERMODE_INVISIBLE);
    double sx = line.width > 0 ? line.width / (rr - l) : 1;
    // Within the block: left edge on the line's left edge, baseline on its baseline; then turned about the
    // block's top-left corner and moved there.
    double e = line.x - l * sx, f = line.y;
    FPDFPageObj_Transform(obj, sx * r[0], sx * r[1], r[2], r[3], e * r[0] + f * r[2] + x, e * r[1] + f * r[3] + y);
    AddObj(page, obj, group);
  }
  FPDFFont_Close(font);
}

bool CommitText(const TextEdit& te, const std::wstring& text, int turns) {
  App* a = g_tab;
  // Words that would be drawn as empty boxes are not put on the page.
  if (!text.empty() && !FaceDrawsText(text)) {
    Error(NoGlyphsRefusal());
    return false;
  }
  a->undoSeq += 1;
  a->curSeq = a->undoSeq;
  // Text that took the place of existing text keeps how that text was painted when it is edited again. Writing
  // that reloads the page, so a snapshot taken first holds the step.
  PaintState paint = te.group >= 0 ? GroupPaint(te.group, te.page) : PaintState();
  if (!paint.empty()) SnapshotBeforeRecolour(a->curSeq);
  if (te.group >= 0) RemoveGroup(te.group, te.page);
  // The replaced text leaves the page; when it cannot (the user is told), the new text goes on top of it. The new
  // text is painted as the text it replaces was: its ExtGStates, colours in their own colour space, stroke.
  // Typed text of an earlier session takes the colour the editor shows, like text typed in this one, unless it took
  // the place of a line: then it is painted as its outlines are, the path read first.
  std::vector<FPDF_PAGEOBJECT> old = te.box.objs;
  bool ownWay = te.box.type != kDrawnBox || PaintedBlock(te.box);
  if (te.box.type == kDrawnBox)
    std::stable_partition(old.begin(), old.end(),
                          [](FPDF_PAGEOBJECT o) { return FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_PATH; });
  if (te.replace && RemoveExisting(te.page, old, ownWay ? &paint : nullptr)) {
    // A soft mask stays where the line was masked: set in the space of the outlines placed below.
    double r[4];
    TurnMatrix(turns, r);
    const double at[6] = {r[0], r[1], r[2], r[3], te.x, te.y};
    PaintMasksInto(paint, at);
  }
  a->selAdded = -1;
  int coloured = -1;  // the group of the new text, when it is painted a way of its own
  if (!text.empty()) {
    std::vector<LineInfo> lines;
    FPDF_PAGEOBJECT path =
        MakeTextPath(text, App::fontSize, te.color, te.width, 255, App::textAlign, te.lineSpacing, &lines);
    if (path) {
      double r[4];
      TurnMatrix(turns, r);
      FPDFPageObj_Transform(path, r[0], r[1], r[2], r[3], te.x, te.y);
      int group = a->nextGroup++;
      AddObj(te.page, path, group);
      Added& rec = a->added.back();
      rec.isText = true;
      rec.text = text;
      rec.font = App::textFont;
      rec.fontSize = App::fontSize;
      rec.width = te.width;
      rec.color = te.color;
      rec.align = App::textAlign;
      rec.lineSpacing = te.lineSpacing;
      float l = 0, b = 0, rr = 0, t = 0;
      ObjBounds(path, &l, &b, &rr, &t);
      rec.dx = l - te.x;
      rec.dy = t - te.y;
      rec.paint = paint;
      a->selAdded = (int)a->added.size() - 1;
      AddSearchText(te.page, group, lines, te.x, te.y, App::fontSize, turns);
      // One tag around the outlines and their copy keeps them one block, with their settings, in the file.
      TagDrawnBlock(GroupObjects(group, te.page), &a->added[a->selAdded]);
      for (Added& o : a->added)
        if (o.group == group) o.paint = paint;
      coloured = paint.empty() ? -1 : group;
    }
  }
  a->curSeq = 0;
  PageChanged(te.page);
  // Once PDFium has written the new text, it is painted again as the replaced text was.
  if (coloured >= 0 && RecolourGroup(te.page, coloured, paint)) {
    for (size_t i = 0; i < a->added.size() && a->selAdded < 0; ++i)
      if (a->added[i].group == coloured && a->added[i].isText) a->selAdded = (int)i;
  }
  return true;
}

void EditAddedText(int index) {
  App* a = g_tab;
  if (index < 0 || index >= (int)a->added.size() || !a->added[index].isText) return;
  Added rec = a->added[index];
  float l = 0, b = 0, r = 0, t = 0;
  ObjBounds(rec.obj, &l, &b, &r, &t);
  App::textFont = rec.font;
  App::fontSize = rec.fontSize;
  App::textAlign = rec.align;
  StartTextEdit(rec.page, l - rec.dx, t - rec.dy, rec.text, rec.group, false, rec.width);
  App::te.color = rec.color;
  App::te.lineSpacing = rec.lineSpacing;
  App::te.box.l = l, App::te.box.b = b, App::te.box.r = r, App::te.box.t = t;
  g_teTurns = TurnsOf(rec.obj);
  PlaceTextEdit();
  if (App::hText) InvalidateRect(App::hText, nullptr, TRUE);
}
