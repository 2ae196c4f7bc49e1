// Blocks the program draws, tagged in the page content: writing the tag, finding the blocks of a page again, and
// opening typed text in the editor from its tag.
#include "editing/drawn_blocks.h"
#include <fpdf_edit.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include "core/app.h"
#include "editing/content_boxes.h"
#include "editing/editing.h"
#include "editing/text_editor.h"

namespace {

// Ties a block's objects together with one shared content mark and later rebuilds the block from
// it. TagDrawnBlock puts the mark on the first object, writes the text settings into it and hangs
// the same mark on the rest. DrawnBlocks groups a page's objects by that mark's handle, and
// TypedTextOf reads the settings back through the box's first path. The scale stored at tagging is
// the baseline against which a later resize is measured, so it must be written with the sizes it
// belongs to.
constexpr char kTag[] = "VarnelBlock";
constexpr wchar_t kTagW[] = L"VarnelBlock";

// The block mark of an object, or null.
FPDF_PAGEOBJECTMARK BlockMark(FPDF_PAGEOBJECT obj) {
  int n = FPDFPageObj_CountMarks(obj);
  for (int i = 0; i < n; ++i) {
    FPDF_PAGEOBJECTMARK mark = FPDFPageObj_GetMark(obj, (unsigned long)i);
    FPDF_WCHAR name[32] = {};
    unsigned long len = 0;
    // The length is in bytes and counts the closing zero: 12 UTF-16 units, so 24. Testing it first
    // rejects longer names that merely begin with the tag, and names too long for the buffer.
    if (mark && FPDFPageObjMark_GetName(mark, name, sizeof name, &len) && len == sizeof kTagW &&
        std::equal(kTagW, kTagW + sizeof kTagW / sizeof kTagW[0], (const wchar_t*)name))
      return mark;
  }
  return nullptr;
}

// The length of a matrix's unit: how much a block was scaled since it was tagged.
double ScaleOf(FPDF_PAGEOBJECT obj) {
  FS_MATRIX m{1, 0, 0, 1, 0, 0};
  if (!FPDFPageObj_GetMatrix(obj, &m)) return 1;
  // The root of the determinant's size ignores rotation and mirroring. A matrix scaling by 2 both
  // ways gives 2; one stretching by 2 and squeezing by 0.5 gives 1.
  return std::sqrt(std::fabs((double)m.a * m.d - (double)m.b * m.c));
}

std::string Blob(FPDF_PAGEOBJECTMARK mark, const char* key) {
  unsigned long len = 0;
  // The first call only asks for the length, the second fills the buffer. A missing key and an
  // empty value both come back as an empty string.
  if (!FPDFPageObjMark_GetParamBlobValue(mark, key, nullptr, 0, &len) || len == 0) return {};
  std::string out(len, '\0');
  if (!FPDFPageObjMark_GetParamBlobValue(mark, key, (unsigned char*)out.data(), len, &len)) return {};
  out.resize(std::min<size_t>(len, out.size()));
  return out;
}

// Leaves `out` untouched when the key is missing, so a caller's default survives.
bool Number(FPDF_PAGEOBJECTMARK mark, const char* key, double& out) {
  float v = 0;
  if (!FPDFPageObjMark_GetParamFloatValue(mark, key, &v)) return false;
  out = v;
  return true;
}

// A missing key reads as 0, which callers cannot tell from a stored 0.
int Whole(FPDF_PAGEOBJECTMARK mark, const char* key) {
  int v = 0;
  return FPDFPageObjMark_GetParamIntValue(mark, key, &v) ? v : 0;
}

// The outline path of a typed block: its first path.
FPDF_PAGEOBJECT Outline(const ObjBox& box) {
  for (FPDF_PAGEOBJECT o : box.objs)
    if (FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_PATH) return o;
  return nullptr;
}

}  // namespace

bool TagDrawnBlock(const std::vector<FPDF_PAGEOBJECT>& objs, const Added* text) {
  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  // An empty list or a tab without a document yields no mark, and the function then returns before
  // writing anything.
  FPDF_PAGEOBJECTMARK mark = objs.empty() || !doc ? nullptr : FPDFPageObj_AddMark(objs[0], kTag);
  if (!mark) return false;
  if (text) {
    FPDF_PAGEOBJECT o = objs[0];
    auto blob = [&](const char* key, const std::wstring& value) {
      std::string bytes = Utf8(value);
      FPDFPageObjMark_SetBlobParam(doc, o, mark, key, (const unsigned char*)bytes.data(), (unsigned long)bytes.size());
    };
    auto number = [&](const char* key, double v) { FPDFPageObjMark_SetFloatParam(doc, o, mark, key, (float)v); };
    auto whole = [&](const char* key, int v) { FPDFPageObjMark_SetIntParam(doc, o, mark, key, v); };
    blob("Text", text->text);
    blob("Font", text->font.lfFaceName);
    whole("Weight", text->font.lfWeight);
    whole("Italic", text->font.lfItalic ? 1 : 0);
    whole("Charset", text->font.lfCharSet);
    number("Size", text->fontSize);
    number("Width", text->width);
    whole("Colour", (int)text->color);
    whole("Align", text->align);
    number("Spacing", text->lineSpacing);
    number("DX", text->dx);
    number("DY", text->dy);
    number("Scale", ScaleOf(o));
    // Words put in place of a line are painted as the line was; the content before the outlines says how.
    if (!text->paint.empty()) whole("Painted", 1);
  }
  // The same mark is shared, not a new one of the same name: DrawnBlocks keys on the handle, so
  // separate marks would come back as separate boxes.
  for (size_t i = 1; i < objs.size(); ++i) FPDFPageObj_AddExistingMark(objs[i], mark);
  return true;
}

bool InDrawnBlock(FPDF_PAGEOBJECT obj) { return obj && BlockMark(obj); }

std::vector<ObjBox> DrawnBlocks(FPDF_PAGE page, int count, const std::set<FPDF_PAGEOBJECT>& skip) {
  struct Bounds {
    bool any = false;
    float l = 0, b = 0, r = 0, t = 0;
    void Grow(float l2, float b2, float r2, float t2) {
      // The first rectangle is taken as it is; otherwise the initial zeros would stretch the box
      // to the page origin.
      if (!any) l = l2, b = b2, r = r2, t = t2;
      l = std::min(l, l2), b = std::min(b, b2), r = std::max(r, r2), t = std::max(t, t2);
      any = true;
    }
  };
  std::vector<ObjBox> blocks;
  std::vector<Bounds> shown, all;  // beside `blocks`: bounds of what draws, and of every object
  std::map<FPDF_PAGEOBJECTMARK, size_t> at;
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT obj = FPDFPage_GetObject(page, i);
    if (!obj || skip.count(obj)) continue;
    FPDF_PAGEOBJECTMARK mark = BlockMark(obj);
    if (!mark) continue;
    // The index stored for a new mark is that of the box pushed just below: with two blocks found
    // so far, the third gets 2.
    auto [found, fresh] = at.try_emplace(mark, blocks.size());
    if (fresh) {
      blocks.push_back({obj, kDrawnBox, 0, 0, 0, 0, {}});
      shown.emplace_back();
      all.emplace_back();
    }
    size_t k = found->second;
    blocks[k].objs.push_back(obj);
    float l, b, r, t;
    // An object without visible bounds stays in the block, so it is still moved and deleted with
    // it, but does not widen the box.
    if (!VisibleBounds(obj, &l, &b, &r, &t)) continue;
    all[k].Grow(l, b, r, t);
    // The invisible copy of typed text draws nothing: the box is what shows.
    if (FPDFPageObj_GetType(obj) != FPDF_PAGEOBJ_TEXT ||
        FPDFTextObj_GetTextRenderMode(obj) != FPDF_TEXTRENDERMODE_INVISIBLE)
      shown[k].Grow(l, b, r, t);
  }
  std::vector<ObjBox> out;
  for (size_t k = 0; k < blocks.size(); ++k) {
    // A block with nothing but invisible text falls back to the bounds of all its objects.
    const Bounds& use = shown[k].any ? shown[k] : all[k];
    if (!(use.l < use.r && use.b < use.t)) continue;
    ObjBox box = blocks[k];
    box.l = use.l, box.b = use.b, box.r = use.r, box.t = use.t;
    out.push_back(box);
  }
  return out;
}

// `out` may be partly filled when this returns false, so callers must use it only on true.
bool TypedTextOf(const ObjBox& box, Added& out) {
  FPDF_PAGEOBJECT outline = Outline(box);
  FPDF_PAGEOBJECTMARK mark = outline ? BlockMark(outline) : nullptr;
  if (!mark) return false;
  std::string text = Blob(mark, "Text");
  if (text.empty()) return false;
  out = Added{};
  out.obj = outline;
  out.isText = true;
  out.text = FromUtf8(text);
  std::wstring face = FromUtf8(Blob(mark, "Font"));
  // Cuts a longer face name to 31 characters and closes it with a zero.
  lstrcpynW(out.font.lfFaceName, face.c_str(), LF_FACESIZE);
  out.font.lfWeight = Whole(mark, "Weight");
  out.font.lfItalic = Whole(mark, "Italic") ? TRUE : FALSE;
  out.font.lfCharSet = (BYTE)Whole(mark, "Charset");
  out.color = (COLORREF)Whole(mark, "Colour");
  out.align = Whole(mark, "Align");
  double tagged = 1;
  // The size is the one required number; the others keep the defaults of Added when absent.
  if (!Number(mark, "Size", out.fontSize) || !(out.fontSize > 0)) return false;
  Number(mark, "Width", out.width);
  Number(mark, "Spacing", out.lineSpacing);
  Number(mark, "DX", out.dx);
  Number(mark, "DY", out.dy);
  if (!Number(mark, "Scale", tagged) || !(tagged > 0)) tagged = 1;
  // Growth since tagging: tagged at 1 and now at 1.5, a size of 12 becomes 18 and a width of 200
  // becomes 300. Differences up to 0.0001 count as rounding and change nothing.
  double s = ScaleOf(outline) / tagged;
  if (s > 0 && std::fabs(s - 1) > 1e-4) {
    out.fontSize *= s;
    out.width *= s;
    out.lineSpacing *= s;
    out.dx *= s;
    out.dy *= s;
  }
  return true;
}

bool PaintedBlock(const ObjBox& box) {
  FPDF_PAGEOBJECT outline = Outline(box);
  FPDF_PAGEOBJECTMARK mark = outline ? BlockMark(outline) : nullptr;
  return mark && Whole(mark, "Painted") == 1;
}

void EditDrawnBlock(int page, const ObjBox& box) {
  Added text;
  if (!TypedTextOf(box, text)) return;
  g_tab->boxSel = false;  // the block is being replaced; Delete must not take it again
  // StartTextEdit is passed no font, size or alignment, so these shared settings are set before it
  // is called.
  App::textFont = text.font;
  App::fontSize = text.fontSize;
  App::textAlign = text.align;
  // Taking the stored offsets off the box's top-left corner gives back the text's starting point:
  // a left edge of 100 with an offset of 2 starts at 98.
  StartTextEdit(page, box.l - text.dx, box.t - text.dy, text.text, -1, false, text.width);
  App::te.color = text.color;
  App::te.lineSpacing = text.lineSpacing;
  App::te.replace = true;
  App::te.box = box;
  // The turn comes from the outline's present matrix, not the tag, and is set before PlaceTextEdit
  // runs.
  g_teTurns = TurnsOf(text.obj);
  PlaceTextEdit();
  if (App::hText) InvalidateRect(App::hText, nullptr, TRUE);
}
