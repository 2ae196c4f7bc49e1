// Page content changed operator by operator: the content is read as PDFium reads it, each object PDFium lists
// is matched to the operators that drew it (type, matrix and font size must agree), and only those operators
// are taken out or wrapped (with the group that sets a clip of theirs, when it draws nothing else); text that kept
// its place relative to removed text is moved on by the same advance.
#include "editing/content_edit.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include "core/post_content.h"
#include "core/post_decode.h"
#include "core/reach_syntax.h"

namespace {

using Bytes = std::vector<uint8_t>;
using post::ContentOp;
using post::ContentOperand;

constexpr int kText = 1, kPath = 2, kImage = 3, kShading = 4, kForm = 5;
constexpr int kImageOrForm = -1;  // an XObject whose kind the resources do not tell
constexpr size_t kContentLimit = 64u << 20;
constexpr size_t kCarriedObjects = 256;  // most objects an ExtGState may bring along

struct Mx {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// x, then y.
Mx Mul(const Mx& x, const Mx& y) {
  return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c,
          x.c * y.b + x.d * y.d, x.e * y.a + x.f * y.c + y.e, x.e * y.b + x.f * y.d + y.f};
}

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

bool Near(double x, double y) { return std::fabs(x - y) <= 1e-3 * std::max({1.0, std::fabs(x), std::fabs(y)}); }

std::string Num(double v) {
  if (std::fabs(v) < 5e-7) v = 0;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string MatrixText(const Mx& m) {
  return Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " + Num(m.d) + " " + Num(m.e) + " " + Num(m.f);
}

// The graphics state parts that tell how objects are placed, and the operators that set how they are painted: for
// fill and stroke the last colour operator and the colour space operator (cs, CS) its colour belongs to, the gs
// operators in force (the last of each name), and the last operator of each part of the line style; -1 for none.
struct GState {
  Mx ctm;
  bool font = false;
  double size = 0, scale = 1, rise = 0, leading = 0;
  int mode = 0;
  int fill = -1, fillSpace = -1, stroke = -1, strokeSpace = -1;
  std::vector<int> extStates;
  int width = -1, cap = -1, join = -1, miter = -1, dash = -1;
  double lineWidth = 1;  // as w or an ExtGState's /LW set it last
};

// A q ... Q group that sets a clip an object is drawn under: its q and Q operators and the CTM at its q; first is
// -1 when the clip cannot be taken along with the object (set outside any group, in a group left open, or in a
// group that begins or ends within a text object).
struct ClipGroup {
  int first = -1, last = -1;
  Mx ctm;
};

// An object the content draws (or may draw), with the operators that draw it and what PDFium should report.
struct Draw {
  int type = 0;
  bool sure = true;
  std::vector<int> ops;
  Mx expect;  // text: the scaled text matrix times the CTM (position aside); other objects: the CTM
  GState state;
  Mx tm, tlm;       // text: the text and line matrices (the text matrix without glyph advances)
  double kern = 0;  // TJ: the adjustment before its first string
  bool clip = false;
  std::vector<ClipGroup> clips;  // the groups of the clips it is drawn under, outermost first
};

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

const ContentOperand* Operand(const ContentOp& op, size_t fromEnd) {
  return fromEnd < op.operands.size() ? &op.operands[op.operands.size() - 1 - fromEnd] : nullptr;
}

double NumberAt(const ContentOp& op, size_t fromEnd) {
  const ContentOperand* o = Operand(op, fromEnd);
  return o && o->kind == ContentOperand::kNumber ? o->number : 0;
}

bool SixNumbers(const ContentOp& op, Mx& m) {
  if (op.operands.size() != 6) return false;
  for (const ContentOperand& o : op.operands)
    if (o.kind != ContentOperand::kNumber) return false;
  m = {op.operands[0].number, op.operands[1].number, op.operands[2].number,
       op.operands[3].number, op.operands[4].number, op.operands[5].number};
  return true;
}

// Whether a show operator draws (PDFium makes a text object of it), and its adjustment before the first string.
bool Shows(const ContentOp& op, double& kern) {
  kern = 0;
  const ContentOperand* last = Operand(op, 0);
  if (!last) return false;
  if (op.op != "TJ") return (last->kind == ContentOperand::kString || last->kind == ContentOperand::kName) &&
                            !last->text.empty();
  if (last->kind != ContentOperand::kArray) return false;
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

std::string ResourceEntry(const post::RawPdf& raw, const std::string& resources, const char* category,
                          const std::string& name) {
  if (resources.empty()) return {};
  Bytes res(resources.begin(), resources.end());
  std::string cat = Resolved(raw, post::GetKey(res, category));
  if (cat.empty()) return {};
  Bytes c(cat.begin(), cat.end());
  return post::GetKey(c, ("/" + name).c_str());
}

// The kind of object "Do" draws with this name: kImage, kForm, 0 for none, kImageOrForm when unsure.
int XObjectKind(const post::RawPdf& raw, const std::string& resources, const std::string& name) {
  std::string v = ResourceEntry(raw, resources, "/XObject", name);
  int n = WholeRef(v);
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
      Mx scaled = Mul(Mul({gs.scale, 0, 0, 1, 0, 0}, tm), gs.ctm);
      d.expect = scaled;
      draws.push_back(d);
    };
    auto nextLine = [&]() {
      tlm = Mul({1, 0, 0, 1, 0, -gs.leading}, tlm);
      tm = tlm;
    };
    if (o == "q") {
      stack.push_back({gs, tm, tlm});
      opened.push_back(inText ? -1 : i);
    } else if (o == "Q") {
      if (!stack.empty()) {
        gs = stack.back().gs;
        tm = stack.back().tm;
        tlm = stack.back().tlm;
        stack.pop_back();
        auto group = groups.find(opened.back());
        if (group != groups.end()) group->second.last = inText ? -1 : i;
        opened.pop_back();
        while (!clips.empty() && clips.back().depth > stack.size()) clips.pop_back();
      }
    } else if (o == "cm") {
      Mx m;
      if (SixNumbers(op, m)) gs.ctm = Mul(m, gs.ctm);
    } else if (o == "BT") {
      tm = tlm = Mx();
      inText = true;
      clipText = false;
    } else if (o == "ET") {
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
      if (o == "TD") gs.leading = -NumberAt(op, 0);
      tlm = Mul({1, 0, 0, 1, NumberAt(op, 1), NumberAt(op, 0)}, tlm);
      tm = tlm;
    } else if (o == "Tm") {
      Mx m;
      if (SixNumbers(op, m)) tm = tlm = m;
    } else if (o == "T*") {
      nextLine();
    } else if (o == "Tj" || o == "TJ" || o == "'" || o == "\"") {
      if (o == "\"" && op.operands.size() != 3) continue;
      if (o == "'" || o == "\"") nextLine();
      double kern = 0;
      if (Shows(op, kern) && gs.font) {
        text(kern);
        clipText |= gs.mode >= 4;
      }
    } else if (o == "g" || o == "rg" || o == "k") {
      gs.fill = i;
      gs.fillSpace = -1;
    } else if (o == "G" || o == "RG" || o == "K") {
      gs.stroke = i;
      gs.strokeSpace = -1;
    } else if (o == "cs") {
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
        in.erase(std::remove_if(in.begin(), in.end(), [&](int k) { return Operand(ops[k], 0)->text == name->text; }),
                 in.end());
        in.push_back(i);
        std::string dict = Resolved(raw, ResourceEntry(raw, resources, "/ExtGState", name->text));
        std::string mask = post::GetKey(Bytes(dict.begin(), dict.end()), "/SMask");
        if (!mask.empty() && mask != "/None") masks[i] = gs.ctm;
        std::string lw = post::GetKey(Bytes(dict.begin(), dict.end()), "/LW");
        char* end = nullptr;
        double v = std::strtod(lw.c_str(), &end);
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
      if (o != "m" && o != "h") segments = true;
    } else if (o == "W" || o == "W*") {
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
  if (d.type == kText) return Near(d.state.size, o.fontSize) && d.state.mode == o.renderMode;
  return Near(d.expect.e, o.m[4]) && Near(d.expect.f, o.m[5]);
}

// For each object of the page, the draw it came from; empty when the two cannot be matched for sure.
std::vector<int> Match(const std::vector<Draw>& draws, const std::vector<PageObjInfo>& objs) {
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

struct Edit {
  size_t start, end;
  std::string text;
};

// TJ adjustment that moves the current point from where object `from` started (before its own adjustment
// `fromKern`) to where the show `to` of the same line starts (before its adjustment); false when the two do not
// lie on one line of horizontal text.
bool AdvanceBetween(const Draw& from, const PageObjInfo& fromObj, const Draw& to, const PageObjInfo& toObj,
                    double& amount) {
  Mx m{fromObj.m[0], fromObj.m[1], fromObj.m[2], fromObj.m[3], 0, 0}, inv;
  if (!Invert(m, inv) || std::fabs(from.state.size) < 1e-6 || std::fabs(to.state.size) < 1e-6) return false;
  double vx, vy;
  Apply(inv, toObj.m[4] - fromObj.m[4], toObj.m[5] - fromObj.m[5], vx, vy);
  if (std::fabs(vy - (to.state.rise - from.state.rise)) > 0.01) return false;
  double ratio = (to.state.size * to.state.scale) / (from.state.size * from.state.scale);
  amount = -vx * 1000 / from.state.size + from.kern - to.kern * ratio;
  return std::isfinite(amount);
}

std::string Slice(const Bytes& d, size_t s, size_t e) { return std::string(d.begin() + s, d.begin() + e); }

// The operators that take the place of a show taken out: the line move of ' and ", and the settings of ".
std::string LineMoveOf(const Bytes& content, const ContentOp& op) {
  if (op.op == "'") return "T*";
  if (op.op == "\"" && op.operands.size() == 3)
    return Slice(content, op.operands[0].start, op.operands[0].end) + " Tw " +
           Slice(content, op.operands[1].start, op.operands[1].end) + " Tc T*";
  return {};
}

// Puts the edits in the order of the content; false when two of them overlap.
bool SortEdits(std::vector<Edit>& edits) {
  // An insertion goes before an edit that starts where it stands.
  std::sort(edits.begin(), edits.end(),
            [](const Edit& x, const Edit& y) { return x.start != y.start ? x.start < y.start : x.end < y.end; });
  for (size_t i = 1; i < edits.size(); ++i)
    if (edits[i].start < edits[i - 1].end) return false;
  return true;
}

bool Paints(const std::string& o) {
  return o == "S" || o == "s" || o == "f" || o == "F" || o == "f*" || o == "B" || o == "B*" || o == "b" || o == "b*" ||
         o == "Do" || o == "BI" || o == "sh" || IsShow(o);
}

// The operators that name a font (Tf) or a graphics state (gs) and still serve something, the operators `gone`
// being taken out: a Tf while a show stays under it, a gs while anything is drawn under it.
std::vector<char> ServingResources(const std::vector<ContentOp>& ops, const std::vector<char>& gone) {
  std::vector<char> serving(ops.size(), 0);
  // The gs operators in force form a chain: each one's predecessor in its state.
  std::vector<int> before(ops.size(), -1);
  struct State {
    int font = -1, lastGs = -1;
  };
  State st;
  std::vector<State> stack;
  for (int i = 0; i < (int)ops.size(); ++i) {
    const std::string& o = ops[i].op;
    if (o == "q") {
      stack.push_back(st);
    } else if (o == "Q") {
      if (!stack.empty()) st = stack.back(), stack.pop_back();
    } else if (o == "Tf") {
      st.font = i;
    } else if (o == "gs") {
      before[i] = st.lastGs;
      st.lastGs = i;
    }
    if (gone[i] || !Paints(o)) continue;
    if (IsShow(o) && st.font >= 0) serving[st.font] = 1;
    for (int g = st.lastGs; g >= 0 && !serving[g]; g = before[g]) serving[g] = 1;
  }
  return serving;
}

// What the taking out of the operators `gone` leaves behind with nothing to serve goes too: a Tf or gs that served
// only them (PDFium drops fonts and graphics states no object uses whenever it writes the page, and the operator
// would name a resource the page no longer has), and the operators of a marked-content section that drew only
// them (its properties may say what the content said).
void LeftoverEdits(const std::vector<ContentOp>& ops, const std::vector<char>& gone, std::vector<Edit>& edits) {
  std::vector<char> none(ops.size(), 0);
  std::vector<char> was = ServingResources(ops, none), now = ServingResources(ops, gone);
  for (size_t i = 0; i < ops.size(); ++i)
    if (was[i] && !now[i]) edits.push_back({ops[i].start, ops[i].end, " "});
  struct Section {
    int begin;
    bool drew, draws;
  };
  std::vector<Section> open;
  for (int i = 0; i < (int)ops.size(); ++i) {
    const std::string& o = ops[i].op;
    if (o == "BMC" || o == "BDC") {
      open.push_back({i, false, false});
    } else if (o == "EMC" && !open.empty()) {
      Section s = open.back();
      open.pop_back();
      if (s.drew && !s.draws) {
        edits.push_back({ops[s.begin].start, ops[s.begin].end, " "});
        edits.push_back({ops[i].start, ops[i].end, " "});
      }
      if (!open.empty()) {
        open.back().drew |= s.drew;
        open.back().draws |= s.draws;
      }
    } else if (!open.empty() && Paints(o)) {
      open.back().drew = true;
      open.back().draws |= !gone[i];
    }
  }
}

// The edits that carry out the change on the content; false when one cannot be made.
bool EditsFor(const Bytes& content, const std::vector<ContentOp>& ops, const std::vector<Draw>& draws,
              const std::vector<int>& drawOf, const std::vector<PageObjInfo>& objs, const ContentChange& change,
              std::vector<Edit>& edits) {
  std::map<int, int> showAt;  // operator index -> object place, for shows that made an object
  for (size_t k = 0; k < drawOf.size(); ++k)
    if (draws[drawOf[k]].type == kText) showAt[draws[drawOf[k]].ops[0]] = (int)k;
  std::vector<char> removed(objs.size(), 0), moved(objs.size(), 0);
  for (int k : change.remove) removed[k] = 1;
  for (int k : change.moved) moved[k] = 1;
  Mx move{change.move[0], change.move[1], change.move[2], change.move[3], change.move[4], change.move[5]};

  // The first show after operator `i` in its line that stays in place, and whether one comes before a line break;
  // false when a show without an object that moves the point lies in between.
  auto nextKept = [&](int i, int& place) {
    place = -1;
    for (int j = i + 1; j < (int)ops.size(); ++j) {
      const std::string& o = ops[j].op;
      if (BreaksLine(o)) return true;
      if (!IsShow(o)) continue;
      auto at = showAt.find(j);
      if (at == showAt.end()) {
        double kern = 0;
        Shows(ops[j], kern);
        if (kern != 0) return false;
        continue;
      }
      if (removed[at->second]) continue;
      if (!moved[at->second]) place = at->second;
      return true;
    }
    return true;
  };

  // A moved object drawn under a clip of its own takes the clip along: the outermost group that sets one of its
  // clips and draws nothing but moved objects is drawn once more, whole, within a transformation of its own.
  std::vector<int> objOf(draws.size(), -1);
  for (size_t k = 0; k < drawOf.size(); ++k) objOf[drawOf[k]] = (int)k;
  std::map<int, bool> ownGroup;  // by q
  auto own = [&](const ClipGroup& g) {
    if (g.first < 0) return false;
    auto known = ownGroup.find(g.first);
    if (known != ownGroup.end()) return known->second;
    bool only = true;
    for (size_t i = 0; i < draws.size() && only; ++i) {
      bool inside = draws[i].ops.back() > g.first && draws[i].ops.front() < g.last;
      only = !inside || (objOf[i] >= 0 && moved[objOf[i]]);
    }
    return ownGroup[g.first] = only;
  };
  std::vector<ClipGroup> wraps;
  for (int k : change.moved)
    for (const ClipGroup& g : draws[drawOf[k]].clips)
      if (own(g)) {
        wraps.push_back(g);
        break;
      }
  auto within = [](int op, const ClipGroup& g) { return op > g.first && op < g.last; };
  std::vector<ClipGroup> outer;
  for (const ClipGroup& g : wraps) {
    bool inner = false;
    for (const ClipGroup& h : wraps) inner |= h.first != g.first && within(g.first, h);
    bool seen = false;
    for (const ClipGroup& h : outer) seen |= h.first == g.first;
    if (!inner && !seen) outer.push_back(g);
  }
  for (const ClipGroup& g : outer) {
    Mx ctmInv;
    if (!Invert(g.ctm, ctmInv)) return false;
    size_t at = ops[g.first].start, end = ops[g.last].end;
    edits.push_back({at, at, " q " + MatrixText(Mul(Mul(g.ctm, move), ctmInv)) + " cm "});
    edits.push_back({end, end, " Q "});
  }

  for (size_t k = 0; k < objs.size(); ++k) {
    if (!removed[k] && !moved[k]) continue;
    const Draw& d = draws[drawOf[k]];
    const ContentOp& first = ops[d.ops[0]];
    bool wrapped = false;
    for (const ClipGroup& g : outer) wrapped |= within(d.ops[0], g);
    if (wrapped) continue;
    if (d.type == kText) {
      if (d.state.mode >= 4) return false;  // text that clips what follows
      // Only the start of a run of removed shows moves the point on; the rest of the run is covered by it.
      if (removed[k]) {
        bool startsRun = first.op == "'" || first.op == "\"";
        if (!startsRun) {
          startsRun = true;
          for (int j = d.ops[0] - 1; j >= 0; --j) {
            if (BreaksLine(ops[j].op)) break;
            auto at = showAt.find(j);
            if (at != showAt.end()) {
              startsRun = !removed[at->second];
              break;
            }
          }
        }
        std::string text = LineMoveOf(content, first);
        if (startsRun) {
          int place = -1;
          if (!nextKept(d.ops[0], place)) return false;
          if (place >= 0) {
            double amount = 0;
            if (!AdvanceBetween(d, objs[k], draws[drawOf[place]], objs[place], amount)) return false;
            if (std::fabs(amount) > 1e-4) text += " [" + Num(amount) + "] TJ";
          }
        }
        edits.push_back({first.start, first.end, " " + text + " "});
        continue;
      }
      // A moved show: its own text matrix, moved; then the line matrix back for what follows.
      Mx ctmInv;
      if (!Invert(d.state.ctm, ctmInv)) return false;
      double qx, qy;
      Apply(ctmInv, objs[k].m[4], objs[k].m[5], qx, qy);
      Mx at = d.tm;
      at.e = qx - d.state.rise * at.c;
      at.f = qy - d.state.rise * at.d;
      double kern = d.kern * d.state.size * d.state.scale / 1000;
      at.e += kern * at.a;
      at.f += kern * at.b;
      Mx to = Mul(Mul(Mul(at, d.state.ctm), move), ctmInv);
      std::string before = LineMoveOf(content, first);
      std::string show = Slice(content, first.start, first.end);
      if (first.op == "'" || first.op == "\"") {
        // The line move stays; the show itself becomes a plain one.
        const ContentOperand* last = Operand(first, 0);
        show = Slice(content, last->start, last->end) + " Tj";
      }
      std::string text = " " + before + " " + MatrixText(to) + " Tm " + show + " " + MatrixText(d.tlm) + " Tm";
      int place = -1;
      if (!nextKept(d.ops[0], place)) return false;
      if (place >= 0) {
        // From the start of the line to the next show.
        Draw line = d;
        line.kern = 0;
        PageObjInfo lineObj = objs[k];
        double lx, ly;
        Apply(Mul(d.tlm, d.state.ctm), 0, d.state.rise, lx, ly);
        lineObj.m[4] = lx;
        lineObj.m[5] = ly;
        double amount = 0;
        if (!AdvanceBetween(line, lineObj, draws[drawOf[place]], objs[place], amount)) return false;
        if (std::fabs(amount) > 1e-4) text += " [" + Num(amount) + "] TJ";
      }
      edits.push_back({first.start, first.end, text + " "});
      continue;
    }
    if (removed[k]) {
      if (d.type == kPath && d.clip) {
        const ContentOp& paint = ops[d.ops.back()];
        edits.push_back({paint.start, paint.end, " n "});
        continue;
      }
      for (int i : d.ops) edits.push_back({ops[i].start, ops[i].end, " "});
      continue;
    }
    // Moved: drawn once more within a transformation of its own.
    Mx ctmInv;
    if (!Invert(d.state.ctm, ctmInv)) return false;
    std::string wrap = " q " + MatrixText(Mul(Mul(d.state.ctm, move), ctmInv)) + " cm ";
    if (d.type == kPath) {
      // A path that sets no clip: its construction and painting operators, which stand together.
      if (d.clip || d.ops.back() - d.ops.front() + 1 != (int)d.ops.size()) return false;
      const ContentOp& last = ops[d.ops.back()];
      edits.push_back({first.start, first.start, wrap});
      edits.push_back({last.end, last.end, " Q "});
      continue;
    }
    edits.push_back({first.start, first.end, wrap + Slice(content, first.start, first.end) + " Q "});
  }
  return SortEdits(edits);
}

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

// The edits that paint the recoloured objects as `change.paint` tells in place of their own way: its operators set
// just before each one's operators, a path of glyph outlines stroked as the text was, and in the streams that hold
// one, the operators of a way of painting nothing draws with any more taken out.
void RecolourEdits(const std::vector<ContentOp>& ops, const std::vector<Draw>& draws, const std::vector<int>& drawOf,
                   const std::vector<size_t>& starts, const ContentChange& change, std::vector<Edit>& edits) {
  auto streamOf = [&](size_t at) { return std::upper_bound(starts.begin(), starts.end(), at) - starts.begin(); };
  std::vector<char> recoloured(draws.size(), 0);
  std::vector<char> streams(starts.size() + 1, 0);
  for (int k : change.recoloured) {
    const Draw& d = draws[drawOf[k]];
    recoloured[drawOf[k]] = 1;
    size_t at = ops[d.ops[0]].start;
    streams[streamOf(at)] = 1;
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

// Counts of the references to each object in the document.
std::vector<int> RefCounts(const post::RawPdf& raw) {
  std::vector<int> count(raw.objs.size(), 0);
  for (const post::Obj& o : raw.objs) {
    if (!o.present) continue;
    std::vector<int> refs;
    post::Refs(o.body, 0, o.body.size(), refs);
    for (int r : refs)
      if (r > 0 && r < (int)count.size()) count[r]++;
  }
  return count;
}

void DropObject(post::Obj& o) {
  o.body = {'n', 'u', 'l', 'l'};
  o.stream.clear();
  o.hasStream = false;
}

// Takes the XObject `name` out of the page's own resources (not those it shares with other pages), and the
// XObject itself out of the document once nothing refers to it any more.
void DropXObject(post::RawPdf& raw, int page, const std::string& name, const std::vector<int>& refs) {
  for (char ch : name)
    if (ch <= ' ' || ch > '~' || ch == '#' || post::IsDelim(ch)) return;
  std::string resValue = post::GetKey(raw.objs[page].body, "/Resources");
  int resObj = WholeRef(resValue);
  if (resValue.empty() || (resObj && (!ValidObj(raw, resObj) || refs[resObj] > 1))) return;
  std::string resText = resObj ? BodyText(raw, resObj) : resValue;
  Bytes res(resText.begin(), resText.end());
  std::string xValue = post::GetKey(res, "/XObject");
  int xObj = WholeRef(xValue);
  if (xValue.empty() || (xObj && (!ValidObj(raw, xObj) || refs[xObj] > 1))) return;
  std::string xText = xObj ? BodyText(raw, xObj) : xValue;
  Bytes x(xText.begin(), xText.end());
  std::string key = "/" + name;
  int target = WholeRef(post::GetKey(x, key.c_str()));
  if (!target) return;
  post::SetKey(x, key.c_str(), "");
  if (xObj) {
    raw.objs[xObj].body = x;
  } else {
    post::SetKey(res, "/XObject", std::string(x.begin(), x.end()));
    if (resObj) raw.objs[resObj].body = res;
    else post::SetKey(raw.objs[page].body, "/Resources", std::string(res.begin(), res.end()));
  }
  std::vector<int> now = RefCounts(raw);
  if (ValidObj(raw, target) && now[target] == 0 && target != raw.root && target != raw.info)
    DropObject(raw.objs[target]);
}

std::string ColourSpaceOf(const post::RawPdf& raw, const std::string& resources, const std::string& name) {
  if (name.size() < 2) return {};
  return Resolved(raw, ResourceEntry(raw, resources, "/ColorSpace", name.substr(1)));
}

// A page's content as the editor reads it: its streams joined, their operators, the objects they draw and the
// draw of each object PDFium lists.
struct PageRead {
  std::string contents;  // the page's /Contents value
  std::string resources;
  std::vector<int> streams;
  bool array = false;
  Bytes content;
  std::vector<size_t> starts, ends;
  std::vector<ContentOp> ops;
  std::vector<Draw> draws;
  std::vector<int> drawOf;
  std::map<int, Mx> masks;
};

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
      if (!s || !ValidObj(raw, s) || !raw.objs[s].hasStream) return false;
      streams.push_back(s);
    }
  }
  for (int s : streams) {
    Bytes data;
    if (!post::DecodeStream(raw.objs[s], data, kContentLimit, &raw)) return false;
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
  return !r.drawOf.empty() || objs.empty();
}

}  // namespace

bool PaintOf(const post::RawPdf& raw, int page, const std::vector<PageObjInfo>& objs, int place, PaintState& paint) {
  PageRead r;
  if (place < 0 || place >= (int)objs.size() || !ReadPage(raw, page, objs, r)) return false;
  paint = PaintText(raw, r.resources, r.content, r.ops, r.masks, r.draws[r.drawOf[place]].state);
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

bool EditPageContent(post::RawPdf& raw, int page, const std::vector<PageObjInfo>& objs, const ContentChange& change) {
  if (!ValidObj(raw, page)) return false;
  for (int k : change.remove)
    if (k < 0 || k >= (int)objs.size()) return false;
  for (int k : change.moved)
    if (k < 0 || k >= (int)objs.size()) return false;
  for (int k : change.recoloured)
    if (k < 0 || k >= (int)objs.size()) return false;
  PageRead r;
  if (!ReadPage(raw, page, objs, r)) return false;
  const std::string& contents = r.contents;
  const std::vector<int>& streams = r.streams;
  bool array = r.array;
  const Bytes& content = r.content;
  const std::vector<size_t>& starts = r.starts;
  const std::vector<size_t>& ends = r.ends;
  const std::vector<ContentOp>& ops = r.ops;
  const std::vector<Draw>& draws = r.draws;
  const std::vector<int>& drawOf = r.drawOf;
  std::vector<Edit> edits;
  ContentChange recolour = change;
  std::map<int, int> to;
  if (!change.recoloured.empty()) to = PlaceExtGStates(raw, r.resources, recolour.paint);
  RecolourEdits(ops, draws, drawOf, starts, recolour, edits);
  if (!EditsFor(content, ops, draws, drawOf, objs, change, edits)) return false;
  const PaintState& paint = recolour.paint;
  std::vector<char> gone(ops.size(), 0);
  for (int k : change.remove)
    for (int i : draws[drawOf[k]].ops) gone[i] = 1;
  if (!change.remove.empty()) {
    LeftoverEdits(ops, gone, edits);
    if (!SortEdits(edits)) return false;
  }

  // Each edit within one stream; the streams written again, deflated.
  std::vector<std::vector<Edit>> perStream(streams.size());
  for (const Edit& e : edits) {
    size_t s = std::upper_bound(starts.begin(), starts.end(), e.start) - starts.begin();
    if (s == 0 || e.end > ends[s - 1]) return false;
    --s;
    perStream[s].push_back({e.start - starts[s], e.end - starts[s], e.text});
  }
  // The ExtGStates the recoloured objects are painted with stay in the page's resources, with their objects.
  for (const auto& [n, o] : paint.objects) {
    if (!to.count(n)) continue;
    post::Obj& copy = raw.objs[raw.Add("null")];
    std::string body = Renumbered(std::string(o.body.begin(), o.body.end()), to);
    copy.body.assign(body.begin(), body.end());
    copy.stream = o.stream;
    copy.hasStream = o.hasStream;
  }
  for (const auto& [name, value] : paint.extGStates)
    if (!PutPageResource(raw, page, "/ExtGState", name, value)) return false;
  std::vector<int> refs = RefCounts(raw);
  // Streams of a list that other pages share too are theirs as well.
  int listObj = array ? WholeRef(contents) : 0;
  bool sharedList = listObj && refs[listObj] > 1;
  std::vector<std::string> items;
  for (size_t s = 0; s < streams.size(); ++s) {
    int n = streams[s];
    if (!perStream[s].empty()) {
      Bytes data(content.begin() + starts[s], content.begin() + ends[s]);
      for (size_t i = perStream[s].size(); i-- > 0;) {
        const Edit& e = perStream[s][i];
        data.erase(data.begin() + e.start, data.begin() + e.end);
        data.insert(data.begin() + e.start, e.text.begin(), e.text.end());
      }
      // A stream something else uses too is left to it; this page gets a copy.
      if (refs[n] > 1 || sharedList) n = raw.Add("<< >>");
      post::Obj& o = raw.objs[n];
      post::SetKey(o.body, "/DecodeParms", "");
      post::SetKey(o.body, "/DL", "");
      post::SetKey(o.body, "/Filter", "/FlateDecode");
      o.stream = post::Deflate(data);
      o.hasStream = true;
    }
    items.push_back(raw.Ref(n));
  }
  // XObjects the page no longer draws.
  std::vector<std::string> names;
  for (int k : change.remove) {
    const ContentOp& op = ops[draws[drawOf[k]].ops[0]];
    const ContentOperand* name = Operand(op, 0);
    if (op.op != "Do" || !name || name->kind != ContentOperand::kName) continue;
    bool used = false;
    for (size_t i = 0; i < ops.size() && !used; ++i) {
      const ContentOperand* other = Operand(ops[i], 0);
      used = !gone[i] && ops[i].op == "Do" && other && other->text == name->text;
    }
    if (!used && std::find(names.begin(), names.end(), name->text) == names.end()) names.push_back(name->text);
  }
  if (array) {
    std::string list = "[";
    for (const std::string& i : items) list += " " + i;
    post::SetKey(raw.objs[page].body, "/Contents", list + " ]");
  } else {
    post::SetKey(raw.objs[page].body, "/Contents", items[0]);
  }
  for (const std::string& name : names) DropXObject(raw, page, name, RefCounts(raw));
  return true;
}
