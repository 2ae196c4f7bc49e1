// Taking existing page content off its page and moving it in place; the check that the page's content,
// written again by PDFium, still draws the rest of the page as before.
#include "editing/removal.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <fpdf_edit.h>
#include <fpdf_ppo.h>
#include "core/app.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "editing/objects.h"
#include "ui/messages.h"
#include "ui/translations.h"

namespace {

struct Area {
  float l, b, r, t;
};

// Most pixels of one render of the check.
constexpr double kCheckPixels = 6000000;
// A pixel differs when a channel moves by more than this; the renders may differ in this many pixels
// (float rounding of what PDFium writes), and at most one in kDifferRatio of the compared ones.
constexpr int kChannelTolerance = 40;
constexpr long long kDifferAllowed = 8;
constexpr long long kDifferRatio = 20000;

// The places of the objects in the page's object list, ascending; empty when one is not on the page.
std::vector<int> PlacesOf(FPDF_PAGE p, const std::vector<FPDF_PAGEOBJECT>& objs) {
  std::map<FPDF_PAGEOBJECT, int> place;
  int n = FPDFPage_CountObjects(p);
  for (int i = 0; i < n; ++i) place[FPDFPage_GetObject(p, i)] = i;
  std::vector<int> at;
  for (FPDF_PAGEOBJECT o : objs) {
    auto found = place.find(o);
    if (found == place.end()) return {};
    at.push_back(found->second);
  }
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

std::vector<uint8_t> Render(FPDF_PAGE p, int w, int h) {
  std::vector<uint8_t> px;
  FPDF_BITMAP bmp = FPDFBitmap_Create(w, h, 0);
  if (!bmp) return px;
  FPDFBitmap_FillRect(bmp, 0, 0, w, h, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bmp, p, 0, 0, w, h, 0, 0);
  const uint8_t* buf = (const uint8_t*)FPDFBitmap_GetBuffer(bmp);
  int stride = FPDFBitmap_GetStride(bmp);
  if (buf && stride >= w * 4) {
    px.resize((size_t)w * h * 4);
    for (int y = 0; y < h; ++y) std::copy(buf + (size_t)y * stride, buf + (size_t)y * stride + (size_t)w * 4,
                                          px.begin() + (size_t)y * w * 4);
  }
  FPDFBitmap_Destroy(bmp);
  return px;
}

// Whether the two pages render alike outside the areas (page points), which are left out grown by 2 pixels.
bool SameLook(FPDF_PAGE was, FPDF_PAGE now, const std::vector<Area>& areas) {
  double pw = FPDF_GetPageWidthF(was), ph = FPDF_GetPageHeightF(was);
  if (!(pw >= 1 && ph >= 1) || std::fabs(pw - FPDF_GetPageWidthF(now)) > 0.01 ||
      std::fabs(ph - FPDF_GetPageHeightF(now)) > 0.01)
    return false;
  double scale = std::min(2.0, std::sqrt(kCheckPixels / (pw * ph)));
  int w = std::max(1, (int)(pw * scale)), h = std::max(1, (int)(ph * scale));
  std::vector<uint8_t> a = Render(was, w, h), b = Render(now, w, h);
  if (a.empty() || a.size() != b.size()) return false;
  std::vector<char> skip((size_t)w * h, 0);
  for (const Area& r : areas) {
    int x1, y1, x2, y2;
    FPDF_PageToDevice(was, 0, 0, w, h, 0, r.l, r.b, &x1, &y1);
    FPDF_PageToDevice(was, 0, 0, w, h, 0, r.r, r.t, &x2, &y2);
    int left = std::max(0, std::min(x1, x2) - 2), right = std::min(w - 1, std::max(x1, x2) + 2);
    int top = std::max(0, std::min(y1, y2) - 2), bottom = std::min(h - 1, std::max(y1, y2) + 2);
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) skip[(size_t)y * w + x] = 1;
  }
  long long compared = 0, differ = 0;
  for (size_t i = 0; i < skip.size(); ++i) {
    if (skip[i]) continue;
    ++compared;
    for (int c = 0; c < 3; ++c)
      if (std::abs((int)a[i * 4 + c] - (int)b[i * 4 + c]) > kChannelTolerance) {
        ++differ;
        break;
      }
  }
  return differ <= std::max(kDifferAllowed, compared / kDifferRatio);
}

// PDFium writes colours only in DeviceRGB and DeviceGray: every object's fill and stroke colour is set again as
// the RGB it renders as (a pattern, which has none, stays as it is), so that a colour of another space survives.
void ColoursAsRgb(FPDF_PAGE p) {
  int n = FPDFPage_CountObjects(p);
  for (int i = 0; i < n; ++i) {
    FPDF_PAGEOBJECT o = FPDFPage_GetObject(p, i);
    unsigned r, g, b, alpha;
    if (FPDFPageObj_GetFillColor(o, &r, &g, &b, &alpha)) FPDFPageObj_SetFillColor(o, r, g, b, alpha);
    if (FPDFPageObj_GetStrokeColor(o, &r, &g, &b, &alpha)) FPDFPageObj_SetStrokeColor(o, r, g, b, alpha);
  }
}

// How the page can be written again: not at all, as it is, or with its colours set as RGB first.
enum class Rewrite { Refused, Plain, AsRgb };

// The check of RewriteKeepsLook on a copy of the page, the colours set as RGB first when asked.
bool TryRewrite(int page, const std::vector<FPDF_PAGEOBJECT>& objs, bool remove, bool asRgb) {
  App* a = g_tab;
  FPDF_PAGE p = a->pdf.doc ? a->pdf.Page(page) : nullptr;
  if (!p || objs.empty()) return false;
  std::vector<int> at = PlacesOf(p, objs);
  if (at.empty()) return false;
  std::vector<Area> areas;
  if (remove)
    for (FPDF_PAGEOBJECT o : objs) {
      Area r{};
      if (FPDFPageObj_GetBounds(o, &r.l, &r.b, &r.r, &r.t)) areas.push_back(r);
    }
  FPDF_DOCUMENT tmp = FPDF_CreateNewDocument();
  if (!tmp) return false;
  bool same = false;
  int index = page;
  if (FPDF_ImportPagesByIndex(tmp, a->pdf.doc, &index, 1, 0)) {
    FPDF_PAGE tp = FPDF_LoadPage(tmp, 0);
    bool changed = tp && FPDFPage_CountObjects(tp) == FPDFPage_CountObjects(p);
    if (changed && asRgb) ColoursAsRgb(tp);
    for (size_t k = at.size(); changed && k-- > 0;) {
      FPDF_PAGEOBJECT o = FPDFPage_GetObject(tp, at[k]);
      if (!o || FPDFPageObj_GetType(o) != FPDFPageObj_GetType(FPDFPage_GetObject(p, at[k]))) {
        changed = false;
      } else if (remove) {
        if (FPDFPage_RemoveObject(tp, o)) FPDFPageObj_Destroy(o);
        else changed = false;
      } else {
        FPDFPageObj_Transform(o, 1, 0, 0, 1, 0, 0);  // written again as it stands
      }
    }
    changed = changed && FPDFPage_GenerateContent(tp);
    if (tp) FPDF_ClosePage(tp);
    // Read back from what was written: a loaded page draws the objects it holds, not its content.
    FPDF_PAGE back = changed ? FPDF_LoadPage(tmp, 0) : nullptr;
    if (back) {
      same = SameLook(p, back, areas);
      FPDF_ClosePage(back);
    }
  }
  FPDF_CloseDocument(tmp);
  return same;
}

Rewrite RewriteOf(int page, const std::vector<FPDF_PAGEOBJECT>& objs, bool remove) {
  if (TryRewrite(page, objs, remove, false)) return Rewrite::Plain;
  if (TryRewrite(page, objs, remove, true)) return Rewrite::AsRgb;
  return Rewrite::Refused;
}

}  // namespace

const wchar_t* KeepsLookRefusal() {
  return T(L"ส่วนนี้ของหน้าเอาออกหรือย้ายไม่ได้โดยไม่ให้ส่วนอื่นของหน้าเปลี่ยนไป จึงไม่ได้เปลี่ยนแปลงหน้านี้ "
           L"ใช้การปกปิดข้อมูลเพื่อลบเนื้อหานี้ออกจากไฟล์");
}

bool RewriteKeepsLook(int page, const std::vector<FPDF_PAGEOBJECT>& objs, bool remove) {
  return RewriteOf(page, objs, remove) != Rewrite::Refused;
}

bool RemoveExisting(int page, const std::vector<FPDF_PAGEOBJECT>& objs) {
  App* a = g_tab;
  FPDF_PAGE p = a->pdf.doc ? a->pdf.Page(page) : nullptr;
  if (!p) return false;
  Rewrite how = RewriteOf(page, objs, true);
  if (how == Rewrite::Refused) {
    Error(KeepsLookRefusal());
    return false;
  }
  if (how == Rewrite::AsRgb) ColoursAsRgb(p);
  std::vector<int> at = PlacesOf(p, objs);
  UndoOp op;
  op.kind = 4;
  op.seq = NewUndoStep();
  op.group = -1;
  op.page = page;
  for (int i : at) {
    Added rec;
    rec.page = page;
    rec.obj = FPDFPage_GetObject(p, i);
    rec.group = -1;
    op.added.push_back(rec);
    op.at.push_back(i);
  }
  std::vector<FPDF_PAGEOBJECT> taken;
  for (const Added& r : op.added) taken.push_back(r.obj);
  PushObjectStep(std::move(op));  // before the page changes
  for (size_t k = taken.size(); k-- > 0;) FPDFPage_RemoveObject(p, taken[k]);
  return true;
}

int AdoptBox(int page, const ObjBox& box) {
  App* a = g_tab;
  FPDF_PAGE p = a->pdf.doc ? a->pdf.Page(page) : nullptr;
  if (!p || box.objs.empty()) return -1;
  Rewrite how = RewriteOf(page, box.objs, false);
  if (how == Rewrite::Refused) {
    Error(KeepsLookRefusal());
    return -1;
  }
  if (how == Rewrite::AsRgb) ColoursAsRgb(p);
  int group = a->nextGroup++;
  UndoOp op;
  op.kind = 5;
  op.seq = NewUndoStep();
  op.group = group;
  op.page = page;
  PushObjectStep(std::move(op));
  int first = (int)a->added.size();
  for (FPDF_PAGEOBJECT o : box.objs) {
    Added rec;
    rec.page = page;
    rec.obj = o;
    rec.group = group;
    a->added.push_back(rec);
  }
  return first;
}
