// Taking existing page content off its page and moving it in place: the operators that drew it are taken out
// of the page's content or moved (editing/content_edit.h), through the rewrite road, as one undo step; the
// page, rendered before and after, must look the same outside what changed, and what moved the same at its new
// place as at its old one.
#include "editing/removal.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <fpdf_edit.h>
#include <fpdf_ppo.h>
#include <fpdf_text.h>
#include <fpdf_transformpage.h>
#include "core/app.h"
#include "core/busy.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/content_boxes.h"
#include "editing/content_edit.h"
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
// With `reach`, a pixel is alike when one within that many pixels of it in the other render is: edges that
// rounding put a pixel further do not count.
bool SameLook(FPDF_PAGE was, FPDF_PAGE now, const std::vector<Area>& areas, int reach = 0) {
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
  // Whether pixel (x, y) of `p` has its like within `reach` in `o`.
  auto found = [&](const std::vector<uint8_t>& p, const std::vector<uint8_t>& o, int x, int y) {
    size_t i = ((size_t)y * w + x) * 4;
    for (int oy = std::max(0, y - reach); oy <= std::min(h - 1, y + reach); ++oy)
      for (int ox = std::max(0, x - reach); ox <= std::min(w - 1, x + reach); ++ox) {
        size_t j = ((size_t)oy * w + ox) * 4;
        bool close = true;
        for (int c = 0; c < 3 && close; ++c) close = std::abs((int)p[i + c] - (int)o[j + c]) <= kChannelTolerance;
        if (close) return true;
      }
    return false;
  };
  long long compared = 0, differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (skip[(size_t)y * w + x]) continue;
      ++compared;
      // Without a reach the likeness goes both ways at once.
      differ += !found(a, b, x, y) || (reach > 0 && !found(b, a, x, y));
    }
  return differ <= std::max(kDifferAllowed, compared / kDifferRatio);
}

// The page's objects as the content editor matches them.
std::vector<PageObjInfo> InfosOf(FPDF_PAGE p) {
  std::vector<PageObjInfo> infos;
  int n = FPDFPage_CountObjects(p);
  for (int i = 0; i < n; ++i) {
    FPDF_PAGEOBJECT o = FPDFPage_GetObject(p, i);
    PageObjInfo info;
    info.type = FPDFPageObj_GetType(o);
    FS_MATRIX m{1, 0, 0, 1, 0, 0};
    if (FPDFPageObj_GetMatrix(o, &m)) {
      double v[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
      std::copy(v, v + 6, info.m);
    }
    if (info.type == FPDF_PAGEOBJ_TEXT) {
      float size = 0;
      if (FPDFTextObj_GetFontSize(o, &size)) info.fontSize = size;
      info.renderMode = FPDFTextObj_GetTextRenderMode(o);
    }
    infos.push_back(info);
  }
  return infos;
}

// The text of a line that shows nothing: text objects without extent (soft hyphens) or in invisible render
// mode whose middle lies in the box of a removed text object, which go with it.
std::vector<FPDF_PAGEOBJECT> WithInvisibleParts(FPDF_PAGE p, const std::vector<FPDF_PAGEOBJECT>& objs) {
  std::vector<Area> boxes;
  for (FPDF_PAGEOBJECT o : objs) {
    Area r{};
    if (FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_TEXT && FPDFPageObj_GetBounds(o, &r.l, &r.b, &r.r, &r.t) &&
        r.t > r.b)
      boxes.push_back(r);
  }
  std::vector<FPDF_PAGEOBJECT> all = objs;
  if (boxes.empty()) return all;
  int n = FPDFPage_CountObjects(p);
  for (int i = 0; i < n; ++i) {
    FPDF_PAGEOBJECT o = FPDFPage_GetObject(p, i);
    if (FPDFPageObj_GetType(o) != FPDF_PAGEOBJ_TEXT || std::find(objs.begin(), objs.end(), o) != objs.end()) continue;
    Area r{};
    FS_MATRIX m{1, 0, 0, 1, 0, 0};
    bool bounded = FPDFPageObj_GetBounds(o, &r.l, &r.b, &r.r, &r.t);
    bool empty = !bounded || r.r - r.l < 0.01f || r.t - r.b < 0.01f;
    if (!empty && FPDFTextObj_GetTextRenderMode(o) != FPDF_TEXTRENDERMODE_INVISIBLE) continue;
    double x, y;
    if (bounded) {
      x = (r.l + r.r) / 2;
      y = (r.b + r.t) / 2;
    } else if (FPDFPageObj_GetMatrix(o, &m)) {
      x = m.e;
      y = m.f;
    } else {
      continue;
    }
    for (const Area& box : boxes) {
      double h = box.t - box.b;
      if (x >= box.l - h / 2 && x <= box.r + h / 2 && y >= box.b - h / 4 && y <= box.t + h / 4) {
        all.push_back(o);
        break;
      }
    }
  }
  return all;
}

// A content change of one page: what to do, on which objects, and where the look may change.
struct PageEdit {
  int page = 0;
  std::vector<PageObjInfo> infos;
  ContentChange change;
  std::vector<Area> areas;
  // When set: receives how object `paintOf` was painted before the change.
  PaintState* paint = nullptr;
  int paintOf = -1;
};

FPDF_DOCUMENT LoadBytes(const std::vector<uint8_t>& bytes) {
  return bytes.size() > 0x7FFFFFFF ? nullptr : FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr);
}

// Takes every object but those at the places `keep` (ascending) off the page, and moves those by `m` (page
// space) with their clips when given: the page then shows the kept objects alone.
void KeepOnly(FPDF_PAGE p, const std::vector<int>& keep, const double* m) {
  for (int i = FPDFPage_CountObjects(p); i-- > 0;) {
    FPDF_PAGEOBJECT o = FPDFPage_GetObject(p, i);
    if (std::binary_search(keep.begin(), keep.end(), i)) {
      if (!m) continue;
      FPDFPageObj_Transform(o, m[0], m[1], m[2], m[3], m[4], m[5]);
      FPDFPageObj_TransformClipPath(o, m[0], m[1], m[2], m[3], m[4], m[5]);
    } else if (FPDFPage_RemoveObject(p, o)) {
      FPDFPageObj_Destroy(o);
    }
  }
}

// Whether the moved objects look at their new place in `after` as they looked at their old one in `before`: each
// page rendered with the moved objects alone, those of `before` moved by the edit's matrix, clips included. A
// clip the move left behind shows as a part cut off or a sliver let through.
bool MovedAlike(const PageEdit& e, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  FPDF_DOCUMENT was = LoadBytes(before), now = LoadBytes(after);
  FPDF_PAGE p = was ? FPDF_LoadPage(was, e.page) : nullptr, q = now ? FPDF_LoadPage(now, e.page) : nullptr;
  bool alike = false;
  if (p && q && FPDFPage_CountObjects(p) == FPDFPage_CountObjects(q)) {
    KeepOnly(p, e.change.moved, e.change.move);
    KeepOnly(q, e.change.moved, nullptr);
    alike = SameLook(p, q, {}, 1);
  }
  if (p) FPDF_ClosePage(p);
  if (q) FPDF_ClosePage(q);
  if (was) FPDF_CloseDocument(was);
  if (now) FPDF_CloseDocument(now);
  return alike;
}

// Whether the page of `after` draws like the tab's page outside the edit's areas, with the objects left, and the
// moved objects look as they did (`before`: the tab's document as the edit read it).
bool LooksAsBefore(const PageEdit& e, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  FPDF_PAGE now = g_tab->pdf.Page(e.page);
  if (!now) return false;
  FPDF_DOCUMENT d = LoadBytes(after);
  if (!d) return false;
  bool same = false;
  if (FPDF_PAGE p = FPDF_LoadPage(d, e.page)) {
    same = FPDFPage_CountObjects(p) == (int)(e.infos.size() - e.change.remove.size()) && SameLook(now, p, e.areas);
    FPDF_ClosePage(p);
  }
  FPDF_CloseDocument(d);
  return same && (e.change.moved.empty() || MovedAlike(e, before, after));
}

// The edit of the page's content that takes out `objs` (remove) or moves them by `move`; false when an
// object is not on the page.
bool PlanEdit(int page, const std::vector<FPDF_PAGEOBJECT>& objs, bool remove, const double move[6], PageEdit& e) {
  App* a = g_tab;
  FPDF_PAGE p = a->pdf.doc ? a->pdf.Page(page) : nullptr;
  if (!p || objs.empty()) return false;
  std::vector<FPDF_PAGEOBJECT> all = remove ? WithInvisibleParts(p, objs) : objs;
  std::vector<int> at = PlacesOf(p, all);
  if (at.empty()) return false;
  e.page = page;
  e.infos = InfosOf(p);
  (remove ? e.change.remove : e.change.moved) = at;
  if (move) std::copy(move, move + 6, e.change.move);
  for (FPDF_PAGEOBJECT o : all) {
    Area r{};
    if (!FPDFPageObj_GetBounds(o, &r.l, &r.b, &r.r, &r.t)) continue;
    e.areas.push_back(r);
    if (!move) continue;
    // Where the object lands: its corners moved.
    Area to{1e30f, 1e30f, -1e30f, -1e30f};
    for (double x : {r.l, r.r})
      for (double y : {r.b, r.t}) {
        float px = (float)(x * move[0] + y * move[2] + move[4]), py = (float)(x * move[1] + y * move[3] + move[5]);
        to = {std::min(to.l, px), std::min(to.b, py), std::max(to.r, px), std::max(to.t, py)};
      }
    e.areas.push_back(to);
  }
  return true;
}

// The step of the rewrite road that carries out the edit on the raw document.
bool EditRaw(const PageEdit& e, post::RawPdf& raw) {
  std::vector<int> pages = raw.Pages();
  if (e.page >= (int)pages.size() || pages[e.page] <= 0) return false;
  if (e.paint && !PaintOf(raw, pages[e.page], e.infos, e.paintOf, *e.paint)) *e.paint = PaintState();
  return EditPageContent(raw, pages[e.page], e.infos, e.change);
}

// An object the program added, by its place in its page's object list, to be found again after a reload.
struct AddedPlace {
  Added rec;
  int at = 0, type = 0;
  bool lifted = false;
  std::vector<float> liftBox;
};

// The tab's added objects other than those the edit changes, by place.
std::vector<AddedPlace> AddedPlaces(const PageEdit& e) {
  App* a = g_tab;
  const std::vector<int>& changed = e.change.remove.empty() ? e.change.moved : e.change.remove;
  std::vector<AddedPlace> out;
  for (const Added& r : a->added) {
    FPDF_PAGE p = a->pdf.Page(r.page);
    std::vector<int> at = p ? PlacesOf(p, {r.obj}) : std::vector<int>();
    if (at.empty() || (r.page == e.page && std::count(changed.begin(), changed.end(), at[0]))) continue;
    AddedPlace place{r, at[0], FPDFPageObj_GetType(r.obj)};
    auto box = g_liftBox.find(r.obj);
    if ((place.lifted = box != g_liftBox.end())) place.liftBox = box->second;
    out.push_back(place);
  }
  return out;
}

// After the reload: the added objects are the tab's own again, where the edit left them.
void RestoreAdded(const PageEdit& e, const std::vector<AddedPlace>& places) {
  App* a = g_tab;
  for (const AddedPlace& place : places) {
    int at = place.at;
    if (place.rec.page == e.page)
      for (int k : e.change.remove) at -= k < place.at;
    FPDF_PAGE p = a->pdf.Page(place.rec.page);
    FPDF_PAGEOBJECT o = p && at < FPDFPage_CountObjects(p) ? FPDFPage_GetObject(p, at) : nullptr;
    if (!o || FPDFPageObj_GetType(o) != place.type) continue;
    Added rec = place.rec;
    rec.obj = o;
    a->added.push_back(rec);
    if (place.lifted) g_liftBox[o] = place.liftBox;
  }
  a->objBoxes.clear();
}

// Carries out the edit through the rewrite road, as one undo step; the user is told when it cannot be made.
// Objects the program added before stay its own (movable, text editable again); their steps go with the snapshot.
bool ApplyEdit(const PageEdit& e) {
  const wchar_t* refusal = KeepsLookRefusal();
  std::vector<AddedPlace> places = AddedPlaces(e);
  bool done = RewriteDoc([&](post::RawPdf& raw) { return EditRaw(e, raw); }, true, refusal,
                         [&](const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
                           if (LooksAsBefore(e, before, after)) return true;
                           Error(KeepsLookRefusal());
                           return false;
                         });
  if (done) RestoreAdded(e, places);
  return done;
}

}  // namespace

const wchar_t* KeepsLookRefusal() {
  return T(L"ส่วนนี้ของหน้าเอาออกหรือย้ายไม่ได้โดยไม่ให้ส่วนอื่นของหน้าเปลี่ยนไป จึงไม่ได้เปลี่ยนแปลงหน้านี้ "
           L"ใช้การปกปิดข้อมูลเพื่อลบเนื้อหานี้ออกจากไฟล์");
}

bool RewriteKeepsLook(int page, const std::vector<FPDF_PAGEOBJECT>& objs, bool remove) {
  PageEdit e;
  double still[6] = {1, 0, 0, 1, 0, 0};
  if (!PlanEdit(page, objs, remove, remove ? nullptr : still, e)) return false;
  post::RawPdf raw;
  std::vector<uint8_t> saved, out;
  std::wstring why;
  return ReadTabDoc(raw, saved, why) && EditRaw(e, raw) && raw.Write(out, nullptr) && LooksAsBefore(e, saved, out);
}

bool RemoveExisting(int page, const std::vector<FPDF_PAGEOBJECT>& objs, PaintState* paint) {
  PageEdit e;
  if (!PlanEdit(page, objs, true, nullptr, e)) {
    Error(KeepsLookRefusal());
    return false;
  }
  PaintState found;
  if (paint) {
    *paint = PaintState();
    std::vector<int> first = PlacesOf(g_tab->pdf.Page(page), {objs[0]});
    e.paintOf = first.empty() ? -1 : first[0];
    e.paint = &found;
  }
  if (!ApplyEdit(e)) return false;
  if (paint) *paint = found;
  // Within a step begun before (a replacement), what the step adds next goes back with the snapshot.
  App* a = g_tab;
  if (a->curSeq && !a->docUndo.empty()) a->docUndo.back().seq = a->curSeq;
  return true;
}

bool AdoptedGroup(int group) {
  for (const UndoOp& op : g_tab->objUndo)
    if (op.kind == 5 && op.group == group) return true;
  return false;
}

std::vector<FPDF_PAGEOBJECT> GroupObjects(int group, int page) {
  std::vector<FPDF_PAGEOBJECT> objs;
  for (const Added& r : g_tab->added)
    if (r.group == group && r.page == page) objs.push_back(r.obj);
  return objs;
}

bool MoveExisting(int page, int group, const double m[6]) {
  App* a = g_tab;
  PageEdit e;
  if (!PlanEdit(page, GroupObjects(group, page), false, m, e)) {
    Error(KeepsLookRefusal());
    return false;
  }
  // Taking the objects into a group changed nothing in the file: the move is the step to undo.
  std::vector<UndoOp> kept;
  size_t anchorAt = a->anchorAt;
  auto anchor = a->anchor;
  for (size_t i = a->objUndo.size(); i-- > 0;)
    if (a->objUndo[i].kind == 5 && a->objUndo[i].group == group) {
      kept.push_back(a->objUndo[i]);
      a->objUndo.erase(a->objUndo.begin() + i);
    }
  if (a->anchor && a->objUndo.size() <= a->anchorAt) {
    a->anchor.reset();
    a->anchorAt = 0;
  }
  if (ApplyEdit(e)) return true;
  for (UndoOp& op : kept) a->objUndo.push_back(std::move(op));
  a->anchor = anchor;
  a->anchorAt = anchorAt;
  return false;
}

int AdoptBox(int page, const ObjBox& box) {
  App* a = g_tab;
  FPDF_PAGE p = a->pdf.doc ? a->pdf.Page(page) : nullptr;
  // Whether the page keeps its look is checked when the objects are moved (MoveExisting).
  if (!p || box.objs.empty()) return -1;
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

PaintState GroupPaint(int group, int page) {
  for (const Added& r : g_tab->added)
    if (r.group == group && r.page == page && !r.paint.empty()) return r.paint;
  return {};
}

void SnapshotBeforeRecolour(int step) {
  PushDocUndo();
  if (!g_tab->docUndo.empty()) g_tab->docUndo.back().seq = step;
}

bool RecolourGroup(int page, int group, const PaintState& paint) {
  App* a = g_tab;
  FPDF_PAGE p = a->pdf.doc ? a->pdf.Page(page) : nullptr;
  std::vector<FPDF_PAGEOBJECT> objs = GroupObjects(group, page);
  if (!p || objs.empty() || paint.empty()) return false;
  PageEdit e;
  e.page = page;
  e.infos = InfosOf(p);
  e.change.recoloured = PlacesOf(p, objs);
  e.change.paint = paint;
  if (e.change.recoloured.empty()) return false;
  // A stroke reaches half its width beyond the outlines.
  float reach = (float)(paint.lineWidth / 2);
  for (FPDF_PAGEOBJECT o : objs) {
    Area r{};
    if (FPDFPageObj_GetBounds(o, &r.l, &r.b, &r.r, &r.t))
      e.areas.push_back({r.l - reach, r.b - reach, r.r + reach, r.t + reach});
  }
  // As the rewrite road goes, without a snapshot of its own and without a word when it cannot be done: the objects
  // then keep the colours and the state PDFium gave them, which look alike.
  std::vector<AddedPlace> places = AddedPlaces(e);
  post::RawPdf raw;
  std::vector<uint8_t> saved, plain, out;
  std::wstring why;
  BusyScope busy;
  if (!ReadTabDoc(raw, saved, why) || !EditRaw(e, raw) || !raw.Write(plain, nullptr) || !LooksAsBefore(e, saved, plain) ||
      !WriteTabDoc(raw, out, why) || !g_rewriteReload(std::move(out)))
    return false;
  RestoreAdded(e, places);
  return true;
}
