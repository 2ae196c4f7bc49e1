// Page content read operator by operator as PDFium reads it: each object PDFium lists is matched to the
// operators that drew it (type, matrix and font size must agree).
#include "editing/content_read.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "core/post_decode.h"
#include "core/reach_syntax.h"

namespace content {

// x, then y.
Mx Mul(const Mx& x, const Mx& y) {
  return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c,
          x.c * y.b + x.d * y.d, x.e * y.a + x.f * y.c + y.e, x.e * y.b + x.f * y.d + y.f};
}

// Divides the adjugate by the determinant and carries the translation back through it, so {2, 0,
// 0, 2, 10, 20} gives {0.5, 0, 0, 0.5, -5, -10}. A matrix that flattens the plane has no inverse;
// `out` is then left as it was.
bool Invert(const Mx& m, Mx& out) {
  double det = m.a * m.d - m.b * m.c;
  if (std::fabs(det) < 1e-12) return false;
  out = {m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det, (m.b * m.e - m.a * m.f) / det};
  return true;
}

void Apply(const Mx& m, double x, double y, double& ox, double& oy) {
  ox = x * m.a + y * m.c + m.e;
  oy = x * m.b + y * m.d + m.f;
}

// The tolerance is a thousandth of the larger value but never below 0.001: 1000 and 1000.9 agree,
// 1000 and 1002 do not, and values around zero can still agree despite rounding.
bool Near(double x, double y) { return std::fabs(x - y) <= 1e-3 * std::max({1.0, std::fabs(x), std::fabs(y)}); }

std::string Num(double v) {
  // Anything that would round to zero becomes a plain zero first, so no "-0.000000" gets printed.
  if (std::fabs(v) < 5e-7) v = 0;
  char buf[40];
  // Fixed notation, because PDF content does not allow exponents.
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The zeros stop being dropped at the point, so "10.000000" becomes "10." and then "10", not
  // "1".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string MatrixText(const Mx& m) {
  return Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " + Num(m.d) + " " + Num(m.e) + " " + Num(m.f);
}

// Counting from the end keeps the operands nearest the operator in place when extra ones stand
// before them. The pointer reaches into `op` and lasts only as long as it does; null means there
// are too few operands.
const ContentOperand* Operand(const ContentOp& op, size_t fromEnd) {
  return fromEnd < op.operands.size() ? &op.operands[op.operands.size() - 1 - fromEnd] : nullptr;
}

// Whether a show operator draws (PDFium makes a text object of it), and its adjustment before the first string.
bool Shows(const ContentOp& op, double& kern) {
  kern = 0;
  const ContentOperand* last = Operand(op, 0);
  if (!last) return false;
  // A name is accepted in place of a string; an empty string draws nothing.
  if (op.op != "TJ") return (last->kind == ContentOperand::kString || last->kind == ContentOperand::kName) &&
                            !last->text.empty();
  if (last->kind != ContentOperand::kArray) return false;
  // Only the numbers before the first non-empty string are summed: [-120 (A) 50 (B)] gives -120.
  // An array without such a string returns false, whatever `kern` then holds.
  for (const ContentOperand& item : last->items) {
    if (item.kind == ContentOperand::kString && !item.text.empty()) return true;
    if (item.kind == ContentOperand::kNumber) kern += item.number;
  }
  return false;
}

bool IsShow(const std::string& op) { return op == "Tj" || op == "TJ" || op == "'" || op == "\""; }
// Operators after which the text position no longer follows from the glyphs shown before.
bool BreaksLine(const std::string& op) {
  return op == "BT" || op == "ET" || op == "Td" || op == "TD" || op == "Tm" || op == "T*" || op == "'" || op == "\"";
}

// The category may itself be a reference and is resolved, but the entry comes back as written,
// since XObjectKind needs to see the object number in it.
std::string ResourceEntry(const post::RawPdf& raw, const std::string& resources, const char* category,
                          const std::string& name) {
  if (resources.empty()) return {};
  Bytes res(resources.begin(), resources.end());
  std::string cat = Resolved(raw, post::GetKey(res, category));
  if (cat.empty()) return {};
  Bytes c(cat.begin(), cat.end());
  return post::GetKey(c, ("/" + name).c_str());
}

std::string Slice(const Bytes& d, size_t s, size_t e) { return std::string(d.begin() + s, d.begin() + e); }

namespace {

// Handed to DecodeStream for each stream separately, so the joined content may be longer than
// this.
constexpr size_t kContentLimit = 64u << 20;

// An object drawn by operator i alone, where the CTM places it.
Draw OneOperatorDraw(int type, bool sure, int i, const GState& gs) {
  Draw d;
  d.type = type;
  d.sure = sure;
  d.ops = {i};
  d.expect = gs.ctm;
  d.state = gs;
  return d;
}

// A missing operand, or one that is not a number, counts as 0.
double NumberAt(const ContentOp& op, size_t fromEnd) {
  const ContentOperand* o = Operand(op, fromEnd);
  return o && o->kind == ContentOperand::kNumber ? o->number : 0;
}

// Leaves `m` alone unless there are exactly six numbers, so a malformed cm or Tm changes no
// matrix.
bool SixNumbers(const ContentOp& op, Mx& m) {
  if (op.operands.size() != 6) return false;
  for (const ContentOperand& o : op.operands)
    if (o.kind != ContentOperand::kNumber) return false;
  m = {op.operands[0].number, op.operands[1].number, op.operands[2].number,
       op.operands[3].number, op.operands[4].number, op.operands[5].number};
  return true;
}

// The kind of object "Do" draws with this name: kImage, kForm, 0 for none, kImageOrForm when unsure.
int XObjectKind(const post::RawPdf& raw, const std::string& resources, const std::string& name) {
  std::string v = ResourceEntry(raw, resources, "/XObject", name);
  int n = WholeRef(v);
  // Without a whole reference the kind stays open: the draw is still recorded, but Match may pass
  // over it.
  if (!n) return kImageOrForm;
  if (!ValidObj(raw, n) || !raw.objs[n].hasStream) return 0;
  std::string subtype = post::GetKey(raw.objs[n].body, "/Subtype");
  if (subtype == "/Image") return kImage;
  if (subtype == "/Form") return kForm;
  return kImageOrForm;
}

// Reads the operators into the objects they draw, as PDFium's content parser makes page objects; `masks` gets the CTM
// at each gs operator whose ExtGState sets a soft mask, by operator.
std::vector<Draw> DrawsOf(const post::RawPdf& raw, const std::string& resources, const std::vector<ContentOp>& ops,
                          std::map<int, Mx>& masks) {
  // One pass keeps a running graphics state and copies it into each draw. Colours and line style
  // are held as operator indexes, not values. `drawnIn` has to grow in step with `draws`, and
  // clips become ClipGroups only after the loop, when the Q of each group is known.
  std::vector<Draw> draws;
  GState gs;
  Mx tm, tlm;
  // PDFium keeps the text matrices with the graphics state.
  struct Saved {
    GState gs;
    Mx tm, tlm;
  };
  std::vector<Saved> stack;
  std::vector<int> path;
  bool segments = false, clip = false;
  // Clips in effect, each by the number of groups open when it was set and the q of the innermost of them.
  struct ClipSet {
    size_t depth;
    int q;
  };
  std::vector<ClipSet> clips;
  std::vector<int> opened;                // beside `stack`: the q of each open group
  std::map<int, ClipGroup> groups;        // by q: the groups that set clips
  std::vector<std::vector<int>> drawnIn;  // beside `draws`: the q of each clip it is drawn under
  bool inText = false, clipText = false;
  // One entry per depth is enough, because further clips in the same group travel with the same q
  // and Q. The state saved at the top of `stack` still has the CTM from the q. A clip set within a
  // text object gets no group here and so ends up with a first of -1.
  auto setClip = [&]() {
    if (!clips.empty() && clips.back().depth == stack.size()) return;
    int q = opened.empty() ? -1 : opened.back();
    clips.push_back({stack.size(), q});
    if (q >= 0 && !inText) groups.try_emplace(q, ClipGroup{q, -1, stack.back().gs.ctm});
  };
  for (int i = 0; i < (int)ops.size(); ++i) {
    const ContentOp& op = ops[i];
    const std::string& o = op.op;
    size_t drawn = draws.size(), clipsBefore = clips.size();
    auto text = [&](double kern) {
      Draw d;
      d.type = kText;
      d.ops = {i};
      d.state = gs;
      d.tm = tm;
      d.tlm = tlm;
      d.kern = kern;
      // Horizontal scaling stretches x alone: Tz 50 under a text matrix scaled by 2 expects 1
      // across and 2 up, given a plain CTM. The font size is kept out of it, as Agrees compares
      // that separately.
      Mx scaled = Mul(Mul({gs.scale, 0, 0, 1, 0, 0}, tm), gs.ctm);
      d.expect = scaled;
      draws.push_back(d);
    };
    auto nextLine = [&]() {
      // Multiplied on the left, so the step is in text space: a leading of 14 under a text matrix
      // scaled by 2 moves 28 units down.
      tlm = Mul({1, 0, 0, 1, 0, -gs.leading}, tlm);
      tm = tlm;
    };
    if (o == "q") {
      stack.push_back({gs, tm, tlm});
      opened.push_back(inText ? -1 : i);
    } else if (o == "Q") {
      // A Q with no open group is ignored, which keeps `stack` and `opened` the same length.
      if (!stack.empty()) {
        gs = stack.back().gs;
        tm = stack.back().tm;
        tlm = stack.back().tlm;
        // Has to come before the clips are trimmed below: they go when their depth exceeds the new
        // size of the stack.
        stack.pop_back();
        auto group = groups.find(opened.back());
        if (group != groups.end()) group->second.last = inText ? -1 : i;
        opened.pop_back();
        while (!clips.empty() && clips.back().depth > stack.size()) clips.pop_back();
      }
    } else if (o == "cm") {
      Mx m;
      // The new matrix goes first, so it acts inside the coordinate system already in force.
      if (SixNumbers(op, m)) gs.ctm = Mul(m, gs.ctm);
    } else if (o == "BT") {
      tm = tlm = Mx();
      inText = true;
      clipText = false;
    } else if (o == "ET") {
      // Cleared before setClip runs, since that registers a group only outside a text object.
      inText = false;
      if (clipText) setClip();  // text shown in a clipping mode clips what follows
      clipText = false;
    } else if (o == "Tf") {
      gs.font = true;
      gs.size = NumberAt(op, 0);
    } else if (o == "Tz") {
      gs.scale = NumberAt(op, 0) / 100;
    } else if (o == "Ts") {
      gs.rise = NumberAt(op, 0);
    } else if (o == "TL") {
      gs.leading = NumberAt(op, 0);
    } else if (o == "Tr") {
      gs.mode = (int)NumberAt(op, 0);
    } else if (o == "Td" || o == "TD") {
      // "0 -12 TD" sets the leading to 12, so a later T* moves down by the same amount.
      if (o == "TD") gs.leading = -NumberAt(op, 0);
      tlm = Mul({1, 0, 0, 1, NumberAt(op, 1), NumberAt(op, 0)}, tlm);
      tm = tlm;
    } else if (o == "Tm") {
      Mx m;
      if (SixNumbers(op, m)) tm = tlm = m;
    } else if (o == "T*") {
      nextLine();
    } else if (o == "Tj" || o == "TJ" || o == "'" || o == "\"") {
      // Skips the line move too. Leaving the loop body early is fine for `drawnIn`, because no
      // draw has been added yet.
      if (o == "\"" && op.operands.size() != 3) continue;
      if (o == "'" || o == "\"") nextLine();
      double kern = 0;
      // Text shown before the first Tf makes no draw, though ' and " have already moved to the
      // next line.
      if (Shows(op, kern) && gs.font) {
        text(kern);
        // Modes 4 to 7 add the glyphs to the clip, which takes effect only at ET; one such show in
        // the text object is enough.
        clipText |= gs.mode >= 4;
      }
    } else if (o == "g" || o == "rg" || o == "k") {
      gs.fill = i;
      // These operators choose their device colour space themselves, so no earlier cs belongs to
      // the colour any more.
      gs.fillSpace = -1;
    } else if (o == "G" || o == "RG" || o == "K") {
      gs.stroke = i;
      gs.strokeSpace = -1;
    } else if (o == "cs") {
      // Choosing a space also resets the colour to its initial value, so until an sc or scn
      // follows, the cs itself is the colour operator.
      gs.fill = gs.fillSpace = i;
    } else if (o == "CS") {
      gs.stroke = gs.strokeSpace = i;
    } else if (o == "sc" || o == "scn") {
      gs.fill = i;
    } else if (o == "SC" || o == "SCN") {
      gs.stroke = i;
    } else if (o == "gs") {
      const ContentOperand* name = Operand(op, 0);
      if (name && name->kind == ContentOperand::kName) {
        std::vector<int>& in = gs.extStates;
        // Drops the earlier use of the same name so that the list follows the last uses: A, B, A
        // leaves B, A. Operand cannot be null here, as only operators with a name operand get into
        // the list.
        in.erase(std::remove_if(in.begin(), in.end(), [&](int k) { return Operand(ops[k], 0)->text == name->text; }),
                 in.end());
        in.push_back(i);
        std::string dict = Resolved(raw, ResourceEntry(raw, resources, "/ExtGState", name->text));
        std::string mask = post::GetKey(Bytes(dict.begin(), dict.end()), "/SMask");
        // A soft mask is placed by the CTM at its gs operator, not by the one at the object drawn
        // later.
        if (!mask.empty() && mask != "/None") masks[i] = gs.ctm;
        std::string lw = post::GetKey(Bytes(dict.begin(), dict.end()), "/LW");
        char* end = nullptr;
        double v = std::strtod(lw.c_str(), &end);
        // Only a value that is a number to its end counts; a reference such as "5 0 R" leaves the
        // width as it was.
        if (!lw.empty() && end && !*end) gs.lineWidth = v;
      }
    } else if (o == "w") {
      gs.width = i;
      gs.lineWidth = NumberAt(op, 0);
    } else if (o == "J") {
      gs.cap = i;
    } else if (o == "j") {
      gs.join = i;
    } else if (o == "M") {
      gs.miter = i;
    } else if (o == "d") {
      gs.dash = i;
    } else if (o == "m" || o == "l" || o == "c" || o == "v" || o == "y" || o == "h" || o == "re") {
      path.push_back(i);
      // A path of only m and h may give no page object, so its draw is not sure.
      if (o != "m" && o != "h") segments = true;
    } else if (o == "W" || o == "W*") {
      // W only marks the path; the clip starts with the painting operator that ends it, after that
      // operator has drawn.
      clip = true;
    } else if (o == "S" || o == "s" || o == "f" || o == "F" || o == "f*" || o == "B" || o == "B*" || o == "b" ||
               o == "b*" || o == "n") {
      if (o != "n" && !path.empty()) {
        Draw d;
        d.type = kPath;
        d.sure = segments;
        d.ops = path;
        d.ops.push_back(i);
        d.expect = gs.ctm;
        d.state = gs;
        d.clip = clip;
        draws.push_back(d);
      }
      if (clip) setClip();
      path.clear();
      segments = clip = false;
    } else if (o == "Do") {
      const ContentOperand* name = Operand(op, 0);
      int kind = name && name->kind == ContentOperand::kName ? XObjectKind(raw, resources, name->text) : 0;
      if (kind) draws.push_back(OneOperatorDraw(kind, kind != kImageOrForm, i, gs));
    } else if (o == "BI") {
      draws.push_back(OneOperatorDraw(kImage, true, i, gs));
    } else if (o == "sh") {
      draws.push_back(OneOperatorDraw(kShading, false, i, gs));
    }
    // What is drawn here lies under the clips set before this operator (a path is not cut by its own clip).
    for (size_t k = drawn; k < draws.size(); ++k) {
      std::vector<int> qs;
      for (size_t c = 0; c < std::min(clipsBefore, clips.size()); ++c) qs.push_back(clips[c].q);
      drawnIn.push_back(qs);
    }
  }
  for (size_t k = 0; k < draws.size(); ++k)
    for (int q : drawnIn[k]) {
      auto group = groups.find(q);
      // A group whose Q never came, or came within a text object, still has a last of -1 and is
      // replaced by an empty ClipGroup. The entry is kept, so the list still shows that a clip is
      // there.
      draws[k].clips.push_back(group != groups.end() && group->second.last >= 0 ? group->second : ClipGroup{});
    }
  return draws;
}

bool Agrees(const Draw& d, const PageObjInfo& o) {
  if (d.type == kImageOrForm ? (o.type != kImage && o.type != kForm) : d.type != o.type) return false;
  if (d.type == kShading) return true;
  if (!Near(d.expect.a, o.m[0]) || !Near(d.expect.b, o.m[1]) || !Near(d.expect.c, o.m[2]) ||
      !Near(d.expect.d, o.m[3]))
    return false;
  // The position is not compared: `tm` does not follow the glyph advances, so a second show on a
  // line would seem misplaced.
  if (d.type == kText) return Near(d.state.size, o.fontSize) && d.state.mode == o.renderMode;
  return Near(d.expect.e, o.m[4]) && Near(d.expect.f, o.m[5]);
}

// For each object of the page, the draw it came from; empty when the two cannot be matched for sure.
std::vector<int> Match(const std::vector<Draw>& draws, const std::vector<PageObjInfo>& objs) {
  // Walks both lists in content order. An unsure draw that does not fit is passed over, a sure one
  // ends the matching: draws path, shading (unsure), text against objects path, text give {0, 2}.
  // Objects left over at the end fail as well.
  std::vector<int> of(objs.size(), -1);
  size_t j = 0;
  for (size_t i = 0; i < draws.size(); ++i) {
    if (j < objs.size() && Agrees(draws[i], objs[j])) {
      of[j++] = (int)i;
    } else if (draws[i].sure) {
      return {};
    }
  }
  if (j != objs.size()) return {};
  return of;
}

std::string ColourSpaceOf(const post::RawPdf& raw, const std::string& resources, const std::string& name) {
  // Takes off the leading slash, which ResourceEntry puts back; a name with nothing after it has
  // no space to look up.
  if (name.size() < 2) return {};
  return Resolved(raw, ResourceEntry(raw, resources, "/ColorSpace", name.substr(1)));
}

}  // namespace

// Expects a fresh `r`, as streams, offsets and bytes are appended to what it holds. After a false
// return it may be partly filled.
bool ReadPage(const post::RawPdf& raw, int page, const std::vector<PageObjInfo>& objs, PageRead& r) {
  if (!ValidObj(raw, page)) return false;
  // The content streams, joined as PDFium joins them: a space after each stream of an array.
  std::string& contents = r.contents;
  std::vector<int>& streams = r.streams;
  bool& array = r.array;
  contents = post::GetKey(raw.objs[page].body, "/Contents");
  if (int n = WholeRef(contents); n && ValidObj(raw, n) && raw.objs[n].hasStream) {
    streams.push_back(n);
  } else {
    std::vector<std::string> items;
    if (!ArrayElements(Resolved(raw, contents), items)) return false;
    array = true;
    for (const std::string& item : items) {
      int s = WholeRef(item);
      // One unusable stream fails the whole page, since leaving it out would shift the operators
      // and the state of all that follows.
      if (!s || !ValidObj(raw, s) || !raw.objs[s].hasStream) return false;
      streams.push_back(s);
    }
  }
  for (int s : streams) {
    Bytes data;
    if (!post::DecodeStream(raw.objs[s], data, kContentLimit, &raw)) return false;
    // The offsets leave out the joining space: streams of 10 and 5 bytes get starts 0 and 11, ends
    // 10 and 16. The space keeps the last token of one stream apart from the first of the next.
    r.starts.push_back(r.content.size());
    r.content.insert(r.content.end(), data.begin(), data.end());
    r.ends.push_back(r.content.size());
    if (array) r.content.push_back(' ');
  }
  std::string& resources = r.resources;
  resources = Resolved(raw, InheritedValue(raw, page, "/Resources"));
  post::ColourSpaceLookup lookup = [&](const std::string& name) { return ColourSpaceOf(raw, resources, name); };
  if (!post::ReadContentOps(r.content, r.ops, &raw, lookup)) return false;
  r.draws = DrawsOf(raw, resources, r.ops, r.masks);
  r.drawOf = Match(r.draws, objs);
  // Match returns an empty list on failure but also for a page without objects, which is not an
  // error.
  return !r.drawOf.empty() || objs.empty();
}

}  // namespace content
