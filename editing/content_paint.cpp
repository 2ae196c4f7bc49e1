// The paint state of page content: how an object is painted, in the content's own operators (the ExtGStates,
// colours and line style in force where it is drawn), and the edits that paint objects as another one was.
#include "editing/content_paint.h"
#include <algorithm>
#include <cmath>
#include "core/post_content.h"
#include "core/reach_syntax.h"

namespace content {

namespace {

constexpr size_t kCarriedObjects = 256;  // most objects an ExtGState may bring along
// The ExtGState that puts back every value an ExtGState sets that changes how paths and glyphs are painted, as a page
// begins with them: opacity, blend mode, soft mask, overprint, knockout. It goes under this name, or with a suffix.
constexpr char kPlainName[] = "/VarnelPlain";
constexpr char kPlainValue[] =
    "<< /Type /ExtGState /CA 1 /ca 1 /BM /Normal /SMask /None /AIS false /OP false /op false /OPM 0 /TK true >>";
// The line style a page begins with.
constexpr char kPlainLine[] = "1 w 0 J 0 j 10 M [] 0 d";

bool IsPaintOp(const std::string& o) {
  static const char* const kOps[] = {"g",  "rg", "k",  "cs", "sc", "scn", "G", "RG", "K",
                                     "CS", "SC", "SCN", "gs", "w", "J", "j", "M", "d"};
  return std::find(std::begin(kOps), std::end(kOps), o) != std::end(kOps);
}

// The operators of the state that tell how a draw is painted.
std::vector<int> PaintOps(const GState& gs) {
  std::vector<int> all = gs.extStates;
  for (int op : {gs.fill, gs.fillSpace, gs.stroke, gs.strokeSpace, gs.width, gs.cap, gs.join, gs.miter, gs.dash})
    if (op >= 0) all.push_back(op);
  return all;
}

// The colour operators in force in the state, as they stand in the content: fill, then stroke; where the content
// sets none, the initial black of DeviceGray.
std::string ColourText(const Bytes& content, const std::vector<ContentOp>& ops, const GState& gs) {
  auto one = [&](int colour, int space, const char* initial) {
    if (colour < 0) return std::string(initial);
    std::string text = Slice(content, ops[colour].start, ops[colour].end);
    if (space >= 0 && space != colour) text = Slice(content, ops[space].start, ops[space].end) + " " + text;
    return text;
  };
  return one(gs.fill, gs.fillSpace, "0 g") + " " + one(gs.stroke, gs.strokeSpace, "0 G");
}

// A dash operator with its lengths times `scale`.
std::string ScaledDash(const Bytes& content, const ContentOp& op, double scale) {
  const ContentOperand *lengths = Operand(op, 1), *phase = Operand(op, 0);
  if (!lengths || lengths->kind != ContentOperand::kArray || !phase || phase->kind != ContentOperand::kNumber)
    return Slice(content, op.start, op.end);
  std::string text = "[";
  for (const ContentOperand& l : lengths->items)
    if (l.kind == ContentOperand::kNumber) text += (text.size() > 1 ? " " : "") + Num(l.number * scale);
  return text + "] " + Num(phase->number * scale) + " d";
}

// How a draw in the state is painted, in the content's own operators: the ExtGStates in force that the resources
// hold and, for stroked text, the line style, in the order the content set them; the colours; for stroked text the
// line width. A line width of text is one of user space where it is shown: on the page it measures as the CTM
// makes it, and so do the dash lengths.
PaintState PaintText(const post::RawPdf& raw, const std::string& resources, const Bytes& content,
                     const std::vector<ContentOp>& ops, const std::map<int, Mx>& masks, const GState& gs) {
  PaintState paint;
  paint.mode = gs.mode == 1 || gs.mode == 2 ? gs.mode : 0;
  double scale = std::sqrt(std::fabs(gs.ctm.a * gs.ctm.d - gs.ctm.b * gs.ctm.c));
  std::vector<int> state;
  for (int k : gs.extStates) {
    const ContentOperand* name = Operand(ops[k], 0);
    std::string key = Slice(content, name->start, name->end);
    std::string value = ResourceEntry(raw, resources, "/ExtGState", key.substr(1));
    std::vector<int> reached;
    // A name the resources lack sets nothing; one whose objects cannot be carried is left out.
    if (value.empty() || !ObjectsReachedFrom(raw, value, kCarriedObjects, reached)) continue;
    for (int n : reached)
      if (std::none_of(paint.objects.begin(), paint.objects.end(), [&](const auto& o) { return o.first == n; }))
        paint.objects.push_back({n, raw.objs[n]});
    paint.extGStates.push_back({key, value});
    state.push_back(k);
    if (auto mask = masks.find(k); mask != masks.end()) {
      const Mx& m = mask->second;
      paint.masks.push_back({key, {m.a, m.b, m.c, m.d, m.e, m.f}});
    }
  }
  if (paint.mode)
    for (int k : {gs.cap, gs.join, gs.miter, gs.dash})
      if (k >= 0) state.push_back(k);
  std::sort(state.begin(), state.end());
  for (int k : state)
    paint.ops += (ops[k].op == "d" ? ScaledDash(content, ops[k], scale) : Slice(content, ops[k].start, ops[k].end)) +
                 " ";
  paint.ops += ColourText(content, ops, gs);
  if (paint.mode) {
    paint.lineWidth = gs.lineWidth * scale;
    paint.ops += " " + Num(paint.lineWidth) + " w";
  }
  return paint;
}

// The operators of the paint state for a path, each ExtGState that sets a soft mask set under the matrix of its mask
// (outside a text object, where cm may stand).
std::string MaskedText(const PaintState& paint) {
  std::string text = " " + paint.ops + " ";
  for (const auto& [name, m] : paint.masks) {
    Mx to{m[0], m[1], m[2], m[3], m[4], m[5]}, back;
    std::string op = " " + name + " gs ";
    size_t at = text.find(op);
    if (at == std::string::npos || !Invert(to, back)) continue;
    text.replace(at, op.size(), " " + MatrixText(to) + " cm" + op + MatrixText(back) + " cm ");
  }
  return text;
}

// Whether an object painted with the operators of `paint` set just before it leaves them in force for an object
// after it that keeps its own way: one is drawn before the group it is drawn in closes.
bool LeavesPaintInForce(const std::vector<ContentOp>& ops, const std::vector<Draw>& draws,
                        const std::vector<char>& recoloured, const Draw& d) {
  int last = d.ops.back(), close = (int)ops.size(), depth = 0;
  for (int i = last + 1; i < (int)ops.size() && close == (int)ops.size(); ++i) {
    if (ops[i].op == "q") ++depth;
    else if (ops[i].op == "Q" && depth-- == 0) close = i;
  }
  for (size_t i = 0; i < draws.size(); ++i)
    if (!recoloured[i] && draws[i].ops[0] > last && draws[i].ops[0] < close) return true;
  return false;
}

// The operators that set the paint state `gs` again from whatever is in force: the page's first state, then the
// operators of `gs` in the order the content set them; false when an ExtGState of a soft mask was set under
// another CTM, which cannot be set again here.
bool RestoreText(const Bytes& content, const std::vector<ContentOp>& ops, const std::map<int, Mx>& masks,
                 const GState& gs, const std::string& plain, std::string& text) {
  for (int k : gs.extStates) {
    auto mask = masks.find(k);
    if (mask == masks.end()) continue;
    const Mx &m = mask->second, &c = gs.ctm;
    if (!Near(m.a, c.a) || !Near(m.b, c.b) || !Near(m.c, c.c) || !Near(m.d, c.d) || !Near(m.e, c.e) ||
        !Near(m.f, c.f))
      return false;
  }
  std::vector<int> state = PaintOps(gs);
  std::sort(state.begin(), state.end());
  text = " " + plain + " gs " + kPlainLine + " 0 g 0 G";
  for (int k : state) text += " " + Slice(content, ops[k].start, ops[k].end);
  text += " ";
  return true;
}

}  // namespace

PaintState FromPlainState(PaintState paint) {
  // Paint read from content this program wrote: the plain state and what stood in force before it are no part of it.
  size_t plain = paint.extGStates.size();
  for (size_t i = 0; i < paint.extGStates.size(); ++i)
    if (paint.extGStates[i].first.rfind(kPlainName, 0) == 0) plain = i;
  if (plain < paint.extGStates.size()) {
    std::string ops = " " + paint.ops + " ";
    for (size_t i = 0; i <= plain; ++i) {
      const std::string& name = paint.extGStates[i].first;
      size_t at = ops.find(" " + name + " gs ");
      if (at != std::string::npos) ops.erase(at, name.size() + 4);
      paint.masks.erase(std::remove_if(paint.masks.begin(), paint.masks.end(),
                                       [&](const auto& m) { return m.first == name; }),
                        paint.masks.end());
    }
    paint.ops = ops.substr(1, ops.size() > 1 ? ops.size() - 2 : 0);
    paint.extGStates.erase(paint.extGStates.begin(), paint.extGStates.begin() + plain + 1);
  }
  std::string plainOps = std::string(kPlainName) + " gs ";
  if (paint.mode) plainOps += std::string(kPlainLine) + " ";
  paint.ops = plainOps + paint.ops;
  paint.extGStates.insert(paint.extGStates.begin(), {kPlainName, kPlainValue});
  return paint;
}

// The edits that paint the recoloured objects as `change.paint` tells in place of their own way: its operators set
// just before each one's operators, a path of glyph outlines stroked as the text was, the state it took the place of
// set again after it where something after it was painted in that state, and in the streams that hold one, the
// operators of a way of painting nothing draws with any more taken out.
bool RecolourEdits(const PageRead& r, const ContentChange& change, std::vector<Edit>& edits) {
  const std::vector<ContentOp>& ops = r.ops;
  const std::vector<Draw>& draws = r.draws;
  auto streamOf = [&](size_t at) { return std::upper_bound(r.starts.begin(), r.starts.end(), at) - r.starts.begin(); };
  std::vector<char> recoloured(draws.size(), 0);
  std::vector<char> streams(r.starts.size() + 1, 0);
  for (int k : change.recoloured) recoloured[r.drawOf[k]] = 1;
  for (int k : change.recoloured) {
    const Draw& d = draws[r.drawOf[k]];
    size_t at = ops[d.ops[0]].start;
    streams[streamOf(at)] = 1;
    if (LeavesPaintInForce(ops, draws, recoloured, d)) {
      std::string restore;
      const std::string& plain = change.paint.extGStates.empty() ? std::string() : change.paint.extGStates[0].first;
      if (plain.rfind(kPlainName, 0) != 0 || !RestoreText(r.content, ops, r.masks, d.state, plain, restore))
        return false;
      size_t end = ops[d.ops.back()].end;
      edits.push_back({end, end, restore});
    }
    if (d.type != kPath) {
      edits.push_back({at, at, " " + change.paint.ops + " "});
      continue;
    }
    edits.push_back({at, at, MaskedText(change.paint)});
    if (!change.paint.mode) continue;
    const ContentOp& painting = ops[d.ops.back()];
    bool evenOdd = painting.op == "f*" || painting.op == "B*" || painting.op == "b*";
    edits.push_back({painting.start, painting.end, change.paint.mode == 1 ? " S " : evenOdd ? " B* " : " B "});
  }
  std::vector<char> used(ops.size(), 0);
  for (size_t i = 0; i < draws.size(); ++i) {
    if (recoloured[i]) continue;
    for (int op : PaintOps(draws[i].state)) used[op] = 1;
  }
  for (size_t i = 0; i < ops.size(); ++i)
    if (IsPaintOp(ops[i].op) && !used[i] && streams[streamOf(ops[i].start)])
      edits.push_back({ops[i].start, ops[i].end, " "});
  return true;
}

// Where the ExtGStates of `paint` go in the page's resources: a save drops objects nothing refers to any more, so
// where one of their objects is not in the document as it was, all will come in as new ones, numbered from the
// document's end (the numbers returned); a name that stands for another value there takes a suffix. The values and
// the operators of `paint` are written for that.
std::map<int, int> PlaceExtGStates(const post::RawPdf& raw, const std::string& resources, PaintState& paint) {
  std::map<int, int> to;
  bool kept = true;
  for (const auto& [n, o] : paint.objects) {
    const post::Obj* now = ValidObj(raw, n) ? &raw.objs[n] : nullptr;
    kept = kept && now && now->body == o.body && now->stream == o.stream && now->hasStream == o.hasStream;
  }
  if (!kept)
    for (const auto& [n, o] : paint.objects) to[n] = (int)(raw.objs.size() + to.size());
  std::string ops = " " + paint.ops + " ";
  for (auto& [name, value] : paint.extGStates) {
    value = Renumbered(value, to);
    std::string free = name;
    for (int k = 2; k < 100; ++k) {
      std::string there = ResourceEntry(raw, resources, "/ExtGState", free.substr(1));
      if (there.empty() || there == value) break;
      free = name + "_" + std::to_string(k);
    }
    if (free == name) continue;
    for (size_t at = ops.find(" " + name + " gs "); at != std::string::npos; at = ops.find(" " + name + " gs ", at + 1))
      ops.replace(at + 1, name.size(), free);
    for (auto& [masked, m] : paint.masks)
      if (masked == name) masked = free;
    name = free;
  }
  paint.ops = ops.substr(1, ops.size() - 2);
  return to;
}

}  // namespace content

using namespace content;

bool PaintOf(const post::RawPdf& raw, int page, const std::vector<PageObjInfo>& objs, int place, PaintState& paint) {
  PageRead r;
  if (place < 0 || place >= (int)objs.size() || !ReadPage(raw, page, objs, r)) return false;
  const Draw& d = r.draws[r.drawOf[place]];
  GState gs = d.state;
  if (d.type == kPath) {
    // A path is filled, stroked or both as its painting operator tells, whatever text render mode is in force.
    const std::string& o = r.ops[d.ops.back()].op;
    gs.mode = o == "S" || o == "s" ? 1 : o == "B" || o == "B*" || o == "b" || o == "b*" ? 2 : 0;
  }
  paint = PaintText(raw, r.resources, r.content, r.ops, r.masks, gs);
  return true;
}

void PaintMasksInto(PaintState& paint, const double m[6]) {
  Mx inv;
  if (!Invert({m[0], m[1], m[2], m[3], m[4], m[5]}, inv)) return;
  for (auto& [name, at] : paint.masks) {
    Mx to = Mul({at[0], at[1], at[2], at[3], at[4], at[5]}, inv);
    at = {to.a, to.b, to.c, to.d, to.e, to.f};
  }
}
