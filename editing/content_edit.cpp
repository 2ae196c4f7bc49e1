// Page content changed operator by operator: with each object PDFium lists matched to the operators that drew it
// (content_read.cpp), only those operators are taken out or wrapped (with the group that sets a clip of theirs,
// when it draws nothing else); text that kept its place relative to removed text is moved on by the same advance.
#include "editing/content_edit.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include "core/page_resources.h"
#include "core/post_content.h"
#include "core/post_decode.h"
#include "core/reach_content.h"
#include "core/reach_syntax.h"
#include "editing/content_paint.h"
#include "editing/content_read.h"

using namespace content;

namespace {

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
// being taken out: a Tf while a show stays under it or an adjustment takes a show's place (`adjusted`: it moves the
// point by the font's size), a gs while anything is drawn under it.
std::vector<char> ServingResources(const std::vector<ContentOp>& ops, const std::vector<char>& gone,
                                   const std::vector<char>& adjusted) {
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
    if (IsShow(o) && st.font >= 0 && (!gone[i] || adjusted[i])) serving[st.font] = 1;
    if (gone[i] || !Paints(o)) continue;
    for (int g = st.lastGs; g >= 0 && !serving[g]; g = before[g]) serving[g] = 1;
  }
  return serving;
}

// What the taking out of the operators `gone` leaves behind with nothing to serve goes too: a Tf or gs that served
// only them (PDFium drops fonts and graphics states no object uses whenever it writes the page, and the operator
// would name a resource the page no longer has), and the operators of a marked-content section that drew only
// them (its properties may say what the content said).
void LeftoverEdits(const std::vector<ContentOp>& ops, const std::vector<char>& gone, const std::vector<char>& adjusted,
                   std::vector<Edit>& edits) {
  std::vector<char> none(ops.size(), 0);
  std::vector<char> was = ServingResources(ops, none, none), now = ServingResources(ops, gone, adjusted);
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

// The edits that carry out the change on the content; false when one cannot be made. `adjusted` gets the shows
// taken out whose place an adjustment takes.
bool EditsFor(const Bytes& content, const std::vector<ContentOp>& ops, const std::vector<Draw>& draws,
              const std::vector<int>& drawOf, const std::vector<PageObjInfo>& objs, const ContentChange& change,
              std::vector<Edit>& edits, std::vector<char>& adjusted) {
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
            if (std::fabs(amount) > 1e-4) {
              text += " [" + Num(amount) + "] TJ";
              adjusted[d.ops[0]] = 1;
            }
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

}  // namespace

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
  if (!change.recoloured.empty()) {
    recolour.paint = FromPlainState(change.paint);
    to = PlaceExtGStates(raw, r.resources, recolour.paint);
    if (!RecolourEdits(r, recolour, edits)) return false;
  }
  std::vector<char> adjusted(ops.size(), 0);
  if (!EditsFor(content, ops, draws, drawOf, objs, change, edits, adjusted)) return false;
  const PaintState& paint = recolour.paint;
  std::vector<char> gone(ops.size(), 0);
  for (int k : change.remove)
    for (int i : draws[drawOf[k]].ops) gone[i] = 1;
  if (!change.remove.empty()) {
    LeftoverEdits(ops, gone, adjusted, edits);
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
  // The XObjects the removed objects drew.
  std::vector<std::string> names;
  for (int k : change.remove) {
    const ContentOp& op = ops[draws[drawOf[k]].ops[0]];
    const ContentOperand* name = Operand(op, 0);
    if (op.op == "Do" && name && name->kind == ContentOperand::kName &&
        std::find(names.begin(), names.end(), name->text) == names.end())
      names.push_back(name->text);
  }
  if (array) {
    std::string list = "[";
    for (const std::string& i : items) list += " " + i;
    post::SetKey(raw.objs[page].body, "/Contents", list + " ]");
  } else {
    post::SetKey(raw.objs[page].body, "/Contents", items[0]);
  }
  // Those the page no longer draws, by its own operators or by what takes names from its resources, leave it.
  for (const std::string& name : names)
    if (!PageDrawsResource(raw, page, kXObject, "/" + name)) DropXObject(raw, page, name, RefCounts(raw));
  return true;
}
