// Taking existing page content off its page and moving it in place: the operators that drew it are taken out
// of the page's content or moved (editing/content_edit.h), through the rewrite road, as one undo step; the
// page, rendered before and after, must look the same outside what changed and differ where it changed, and what
// moved must look the same at its new place as at its old one.
#include "editing/removal.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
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
#include "editing/drawn_blocks.h"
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
// An edit shows when a pixel of what it touches moves by more than this in a channel, drawn at up to this many
// pixels per point.
constexpr int kChangeTolerance = 2;
constexpr double kChangeScale = 4;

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

// The page laid out at pageW x pageH pixels on white, the part of w x h pixels from (left, top) of it (the whole
// page when w and h are not given), 4 bytes a pixel.
std::vector<uint8_t> Render(FPDF_PAGE p, int pageW, int pageH, int left = 0, int top = 0, int w = 0, int h = 0) {
  if (w <= 0 || h <= 0) w = pageW, h = pageH;
  std::vector<uint8_t> px;
  FPDF_BITMAP bmp = FPDFBitmap_Create(w, h, 0);
  if (!bmp) return px;
  FPDFBitmap_FillRect(bmp, 0, 0, w, h, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bmp, p, -left, -top, pageW, pageH, 0, 0);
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

// Whether some pixel of the areas (page points, grown by a point) differs between the two pages: what an edit there
// changes of the page's look. Only the part of the page around the areas is drawn, finely enough that a stroke
// or a dot shows.
bool AreasDiffer(FPDF_PAGE was, FPDF_PAGE now, const std::vector<Area>& areas) {
  double pw = FPDF_GetPageWidthF(was), ph = FPDF_GetPageHeightF(was);
  if (!(pw >= 1 && ph >= 1)) return true;
  Area u = areas.empty() ? Area{0, 0, (float)pw, (float)ph} : areas[0];
  for (const Area& r : areas) u = {std::min(u.l, r.l), std::min(u.b, r.b), std::max(u.r, r.r), std::max(u.t, r.t)};
  u = {u.l - 1, u.b - 1, u.r + 1, u.t + 1};
  double area = std::max(1.0, ((double)u.r - u.l) * ((double)u.t - u.b));
  double scale = std::min(kChangeScale, std::sqrt(kCheckPixels / area));
  double fw = pw * scale, fh = ph * scale;
  if (fw > 1e9 || fh > 1e9) return true;
  int W = std::max(1, (int)fw), H = std::max(1, (int)fh);
  int x1, y1, x2, y2;
  if (!FPDF_PageToDevice(was, 0, 0, W, H, 0, u.l, u.b, &x1, &y1) ||
      !FPDF_PageToDevice(was, 0, 0, W, H, 0, u.r, u.t, &x2, &y2))
    return true;
  int left = std::max(0, std::min(x1, x2)), right = std::min(W, std::max(x1, x2) + 1);
  int top = std::max(0, std::min(y1, y2)), bottom = std::min(H, std::max(y1, y2) + 1);
  if (right <= left || bottom <= top) return false;  // the areas lie off the page: nothing there shows
  std::vector<uint8_t> a = Render(was, W, H, left, top, right - left, bottom - top);
  std::vector<uint8_t> b = Render(now, W, H, left, top, right - left, bottom - top);
  if (a.empty() || a.size() != b.size()) return true;
  for (size_t i = 0; i < a.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs((int)a[i + c] - (int)b[i + c]) > kChangeTolerance) return true;
  return false;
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
// mode whose middle lies in the box of a removed or moved text object that shows, which go with it. Objects
// the program added stay with their own group, and a block it drew (the searchable copy of typed words) with its
// own block, in this session or a later one.
std::vector<FPDF_PAGEOBJECT> WithInvisibleParts(FPDF_PAGE p, const std::vector<FPDF_PAGEOBJECT>& objs) {
  std::vector<Area> boxes;
  for (FPDF_PAGEOBJECT o : objs) {
    Area r{};
    if (FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_TEXT &&
        FPDFTextObj_GetTextRenderMode(o) != FPDF_TEXTRENDERMODE_INVISIBLE &&
        FPDFPageObj_GetBounds(o, &r.l, &r.b, &r.r, &r.t) && r.t > r.b)
      boxes.push_back(r);
  }
  std::vector<FPDF_PAGEOBJECT> all = objs;
  if (boxes.empty()) return all;
  std::set<FPDF_PAGEOBJECT> own(objs.begin(), objs.end());
  for (const Added& r : g_tab->added) own.insert(r.obj);
  int n = FPDFPage_CountObjects(p);
  for (int i = 0; i < n; ++i) {
    FPDF_PAGEOBJECT o = FPDFPage_GetObject(p, i);
    if (FPDFPageObj_GetType(o) != FPDF_PAGEOBJ_TEXT || own.count(o) || InDrawnBlock(o)) continue;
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

// A page of a document read from bytes, closed with its document.
struct BytesPage {
  FPDF_DOCUMENT doc;
  FPDF_PAGE page;
  BytesPage(const std::vector<uint8_t>& bytes, int index)
      : doc(LoadBytes(bytes)), page(doc ? FPDF_LoadPage(doc, index) : nullptr) {}
  ~BytesPage() {
    if (page) FPDF_ClosePage(page);
    if (doc) FPDF_CloseDocument(doc);
  }
  BytesPage(const BytesPage&) = delete;
  BytesPage& operator=(const BytesPage&) = delete;
};

// Whether the moved objects look at their new place in `after` as they looked at their old one in `before`: each
// page rendered with the moved objects alone, those of `before` moved by the edit's matrix, clips included. A
// clip the move left behind shows as a part cut off or a sliver let through.
bool MovedAlike(const PageEdit& e, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  BytesPage was(before, e.page), now(after, e.page);
  if (!was.page || !now.page || FPDFPage_CountObjects(was.page) != FPDFPage_CountObjects(now.page)) return false;
  KeepOnly(was.page, e.change.moved, e.change.move);
  KeepOnly(now.page, e.change.moved, nullptr);
  return SameLook(was.page, now.page, {}, 1);
}

// Why the edit written as `after` cannot be kept, or null. The page of `after` must draw like the tab's page
// outside the edit's areas, with the objects left, and the moved objects must look as they did (`before`: the
// tab's document as the edit read it). With `mustShow` it must also change what the page shows where it acts,
// both pages read from bytes alike: a move or removal of text that is not drawn, or of content that other
// content covers, is no edit the user can see.
const wchar_t* EditRefusal(const PageEdit& e, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                           bool mustShow = true) {
  FPDF_PAGE tab = g_tab->pdf.Page(e.page);
  BytesPage now(after, e.page);
  if (!tab || !now.page || FPDFPage_CountObjects(now.page) != (int)(e.infos.size() - e.change.remove.size()) ||
      !SameLook(tab, now.page, e.areas) || (!e.change.moved.empty() && !MovedAlike(e, before, after)))
    return KeepsLookRefusal();
  if (!mustShow) return nullptr;
  BytesPage was(before, e.page);
  return was.page && AreasDiffer(was.page, now.page, e.areas) ? nullptr : UnseenRefusal();
}

bool LooksAsBefore(const PageEdit& e, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  return !EditRefusal(e, before, after, false);
}

// The edit of the page's content that takes out `objs` (remove) or moves them by `move`, with the text of their
// lines that shows nothing; false when an object is not on the page.
bool PlanEdit(int page, const std::vector<FPDF_PAGEOBJECT>& objs, bool remove, const double move[6], PageEdit& e) {
  App* a = g_tab;
  FPDF_PAGE p = a->pdf.doc ? a->pdf.Page(page) : nullptr;
  if (!p || objs.empty()) return false;
  std::vector<FPDF_PAGEOBJECT> all = WithInvisibleParts(p, objs);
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
                           const wchar_t* why = EditRefusal(e, before, after);
                           if (why) Error(why);
                           return !why;
                         });
  if (done) RestoreAdded(e, places);
  return done;
}

}  // namespace

const wchar_t* KeepsLookRefusal() {
  return T(L"ส่วนนี้ของหน้าเอาออกหรือย้ายไม่ได้โดยไม่ให้ส่วนอื่นของหน้าเปลี่ยนไป จึงไม่ได้เปลี่ยนแปลงหน้านี้ "
           L"ใช้การปกปิดข้อมูลเพื่อลบเนื้อหานี้ออกจากไฟล์");
}

const wchar_t* UnseenRefusal() {
  return T(L"สิ่งที่อยู่ตรงนี้ไม่ได้แสดงบนหน้า หรือถูกเนื้อหาอื่นบังไว้ทั้งหมด การเอาออกหรือย้ายจึงไม่ทำให้หน้าเปลี่ยนไป "
           L"และไม่ได้เปลี่ยนแปลงหน้านี้ ใช้การปกปิดข้อมูลเพื่อลบเนื้อหานี้ออกจากไฟล์");
}

bool RewriteKeepsLook(int page, const std::vector<FPDF_PAGEOBJECT>& objs, bool remove, const wchar_t** why) {
  PageEdit e;
  double still[6] = {1, 0, 0, 1, 0, 0};
  const wchar_t* refusal = KeepsLookRefusal();
  post::RawPdf raw;
  std::vector<uint8_t> saved, out;
  std::wstring protection;
  if (PlanEdit(page, objs, remove, remove ? nullptr : still, e) && ReadTabDoc(raw, saved, protection) &&
      EditRaw(e, raw) && raw.Write(out, nullptr)) {
    // Left in place, the objects change nothing anyway.
    refusal = EditRefusal(e, saved, out, remove);
  }
  if (why) *why = refusal;
  return !refusal;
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
  bool planned = PlanEdit(page, GroupObjects(group, page), false, m, e);
  // Taking the objects into a group changed nothing in the file: the move is the step to undo; without a move the
  // objects are page content again, and the undo steps are as before they were taken in.
  for (size_t i = a->objUndo.size(); i-- > 0;)
    if (a->objUndo[i].kind == 5 && a->objUndo[i].group == group) a->objUndo.erase(a->objUndo.begin() + i);
  if (a->anchor && a->objUndo.size() <= a->anchorAt) {
    a->anchor.reset();
    a->anchorAt = 0;
  }
  if (!planned) Error(KeepsLookRefusal());
  if (planned && ApplyEdit(e)) return true;
  for (size_t i = a->added.size(); i-- > 0;)
    if (a->added[i].group == group && a->added[i].page == page) a->added.erase(a->added.begin() + i);
  a->selAdded = -1;
  a->objBoxes.erase(page);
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
