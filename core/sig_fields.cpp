// Signature fields of a raw document: found by walking the field tree, read, and left out of copies.
#include "core/sig_fields.h"
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include "core/post_content.h"
#include "core/post_decode.h"
#include "core/reach_annots.h"
#include "core/reach_syntax.h"

namespace {
using Bytes = std::vector<uint8_t>;

constexpr size_t kContentLimit = 64u << 20;  // decoded bytes of a page's content read for its nesting

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

bool IsDictText(const std::string& text) {
  Bytes d = ToBytes(text);
  size_t pos = 0;
  return post::Next(d, pos, d.size()).kind == 5;
}

// An entry that is there: neither missing nor null.
std::string Present(const Bytes& dict, const char* key) {
  std::string v = post::GetKey(dict, key);
  return v == "null" ? std::string() : v;
}

// The first token of a value as its bytes: the decoded string of a string, else empty.
Bytes StringOf(const std::string& value) {
  Bytes v = ToBytes(value);
  size_t pos = 0;
  post::Tok t = post::Next(v, pos, v.size());
  return t.kind == 3 || t.kind == 4 ? post::DecodeString(v, t) : Bytes();
}

// The numbers of an array value (in place or by reference); empty when it is no array or holds something
// else than numbers.
std::vector<double> Numbers(const post::RawPdf& raw, const std::string& value) {
  std::vector<std::string> items;
  std::vector<double> out;
  if (!ArrayElements(Resolved(raw, value), items)) return out;
  for (const std::string& item : items) {
    std::string n = Resolved(raw, item);
    char* end = nullptr;
    double d = std::strtod(n.c_str(), &end);
    if (end == n.c_str() || *end || !std::isfinite(d)) return {};
    out.push_back(d);
  }
  return out;
}

// A number as content stream syntax: no exponent, at most five decimals.
std::string Num(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.5f", std::fabs(v) < 1e-9 ? 0.0 : v);
  std::string s = buf;
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

// The field that holds the signature a widget shows: the widget or the nearest of its parents with a /V,
// when the nearest with a field type has /Sig and that field holds a signature; 0 otherwise.
int SignatureHolder(const post::RawPdf& raw, int widget) {
  int holder = 0;
  std::string type;
  std::set<int> seen;
  for (int n = widget, depth = 0; ValidObj(raw, n) && depth <= kMaxFieldDepth && seen.insert(n).second;
       n = WholeRef(post::GetKey(raw.objs[n].body, "/Parent")), ++depth) {
    const Bytes& b = raw.objs[n].body;
    if (!holder && !Present(b, "/V").empty()) holder = n;
    if (type.empty()) type = Present(b, "/FT");
    if (holder && !type.empty()) break;
  }
  return type == "/Sig" && holder && HoldsSignature(raw, holder) ? holder : 0;
}

// Writes the array under `key` of object `obj` in place, without the entries `drop` picks; an entry
// that leaves an array of its own object changes that object. True when some entry left.
template <class Drop>
bool DropEntries(post::RawPdf& raw, int obj, const char* key, Drop drop) {
  std::string value = post::GetKey(raw.objs[obj].body, key);
  int own = WholeRef(value);
  std::vector<std::string> items;
  if (!ArrayElements(Resolved(raw, value), items)) return false;
  std::string kept = "[";
  bool dropped = false;
  for (const std::string& item : items) {
    if (drop(item)) dropped = true;
    else kept += " " + item;
  }
  kept += " ]";
  if (!dropped) return false;
  if (ValidObj(raw, own)) raw.objs[own].body = ToBytes(kept);
  else post::SetKey(raw.objs[obj].body, key, kept);
  return true;
}

int AddStream(post::RawPdf& raw, const std::string& data) {
  int n = raw.Add("<< >>");
  raw.objs[n].stream = ToBytes(data);
  raw.objs[n].hasStream = true;
  return n;
}

// The normal appearance stream of an annotation (for its /AS state when it has several); 0 for none.
int NormalAppearance(const post::RawPdf& raw, const Bytes& annot) {
  std::string ap = Resolved(raw, post::GetKey(annot, "/AP"));
  if (!IsDictText(ap)) return 0;
  std::string normal = post::GetKey(ToBytes(ap), "/N");
  int n = WholeRef(normal);
  if (ValidObj(raw, n) && raw.objs[n].hasStream) return n;
  std::string states = Resolved(raw, normal), state = post::GetKey(annot, "/AS");
  if (!IsDictText(states) || state.empty() || state[0] != '/') return 0;
  n = WholeRef(post::GetKey(ToBytes(states), state.c_str()));
  return ValidObj(raw, n) && raw.objs[n].hasStream ? n : 0;
}

// The operators that draw an annotation's normal appearance where the annotation stands, naming it
// `name` in the page's XObject resources: its box, as its matrix turns it, fitted into the /Rect.
// Empty when it has no such appearance or nothing to draw it in.
std::string AppearanceDraw(post::RawPdf& raw, int annot, int ap, const std::string& name) {
  std::vector<double> rect = Numbers(raw, post::GetKey(raw.objs[annot].body, "/Rect"));
  std::vector<double> box = Numbers(raw, post::GetKey(raw.objs[ap].body, "/BBox"));
  std::vector<double> m = Numbers(raw, post::GetKey(raw.objs[ap].body, "/Matrix"));
  if (rect.size() != 4 || box.size() != 4) return "";
  if (m.size() != 6) m = {1, 0, 0, 1, 0, 0};
  double l = INFINITY, b = INFINITY, r = -INFINITY, t = -INFINITY;
  for (double x : {box[0], box[2]})
    for (double y : {box[1], box[3]}) {
      double tx = m[0] * x + m[2] * y + m[4], ty = m[1] * x + m[3] * y + m[5];
      l = std::min(l, tx), r = std::max(r, tx), b = std::min(b, ty), t = std::max(t, ty);
    }
  double rl = std::min(rect[0], rect[2]), rr = std::max(rect[0], rect[2]);
  double rb = std::min(rect[1], rect[3]), rt = std::max(rect[1], rect[3]);
  if (r - l < 1e-6 || t - b < 1e-6 || rr - rl < 1e-6 || rt - rb < 1e-6) return "";
  double sx = (rr - rl) / (r - l), sy = (rt - rb) / (t - b);
  if (post::GetKey(raw.objs[ap].body, "/Subtype") != "/Form") post::SetKey(raw.objs[ap].body, "/Subtype", "/Form");
  return "q " + Num(sx) + " 0 0 " + Num(sy) + " " + Num(rl - l * sx) + " " + Num(rb - b * sy) + " cm " + name +
         " Do Q\n";
}

// How the content streams `parts` (references), read as one, leave the nesting of q and Q (post::SaveNesting); both
// counts 0 when the content cannot be read for sure.
void SaveNestingOf(const post::RawPdf& raw, const std::vector<std::string>& parts, int& unclosed, int& unmatched) {
  unclosed = unmatched = 0;
  Bytes content;
  for (const std::string& part : parts) {
    int n = WholeRef(part);
    Bytes data;
    if (!ValidObj(raw, n) || !raw.objs[n].hasStream || !post::DecodeStream(raw.objs[n], data, kContentLimit, &raw))
      return;
    content.insert(content.end(), data.begin(), data.end());
    content.push_back(' ');
  }
  std::vector<post::ContentOp> ops;
  if (post::ReadContentOps(content, ops, &raw, nullptr)) post::SaveNesting(ops, unclosed, unmatched);
}

// Draws the normal appearances of the annotations into the page's content, over what it draws. The page
// takes its resources, with the appearances added, as a dictionary of its own.
void DrawIntoPage(post::RawPdf& raw, int page, const std::vector<int>& annots) {
  std::string resources = Resolved(raw, InheritedValue(raw, page, "/Resources"));
  Bytes res = ToBytes(IsDictText(resources) ? resources : "<< >>");
  std::string xobjects = Resolved(raw, post::GetKey(res, "/XObject"));
  Bytes xo = ToBytes(IsDictText(xobjects) ? xobjects : "<< >>");
  std::string draws;
  int k = 0;
  for (int a : annots) {
    int ap = NormalAppearance(raw, raw.objs[a].body);
    if (!ap) continue;
    std::string name;
    size_t s = 0, e = 0;
    do name = "/SignedAppearance" + std::to_string(++k);
    while (post::FindKey(xo, name.c_str(), s, e));
    std::string draw = AppearanceDraw(raw, a, ap, name);
    if (draw.empty()) continue;
    post::SetKey(xo, name.c_str(), raw.Ref(ap));
    draws += draw;
  }
  if (draws.empty()) return;
  post::SetKey(res, "/XObject", Text(xo));
  post::SetKey(raw.objs[page].body, "/Resources", Text(res));
  // The page's own content runs within q and Q, so that what it leaves set does not move the appearances.
  std::string contents = post::GetKey(raw.objs[page].body, "/Contents");
  std::vector<std::string> parts;
  int c = WholeRef(contents);
  if (ValidObj(raw, c) && raw.objs[c].hasStream) parts.push_back(contents);
  else ArrayElements(Resolved(raw, contents), parts);
  int unclosed = 0, unmatched = 0;
  SaveNestingOf(raw, parts, unclosed, unmatched);
  std::string opening, closing = "\n";
  for (int i = 0; i <= unmatched; ++i) opening += "q\n";
  for (int i = 0; i <= unclosed; ++i) closing += "Q\n";
  std::string list = "[" + raw.Ref(AddStream(raw, opening));
  for (const std::string& part : parts) list += " " + part;
  list += " " + raw.Ref(AddStream(raw, closing + draws)) + "]";
  post::SetKey(raw.objs[page].body, "/Contents", list);
}

}  // namespace

bool HoldsSignature(const post::RawPdf& raw, int field) {
  if (!ValidObj(raw, field)) return false;
  Bytes value = ToBytes(Resolved(raw, post::GetKey(raw.objs[field].body, "/V")));
  Bytes contents = StringOf(Resolved(raw, post::GetKey(value, "/Contents")));
  return std::any_of(contents.begin(), contents.end(), [](uint8_t b) { return b != 0; });
}

std::vector<int> SignedFields(const post::RawPdf& raw) {
  std::vector<int> out;
  if (!ValidObj(raw, raw.root)) return out;
  std::string form = Resolved(raw, post::GetKey(raw.objs[raw.root].body, "/AcroForm"));
  std::vector<std::string> fields;
  if (!IsDictText(form) || !ArrayElements(Resolved(raw, post::GetKey(ToBytes(form), "/Fields")), fields)) return out;
  struct Item {
    int obj, depth;
    bool sig;  // the nearest field type above is /Sig
  };
  std::vector<Item> stack;
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) stack.push_back({WholeRef(*it), 0, false});
  std::set<int> seen, values;
  while (!stack.empty()) {
    Item at = stack.back();
    stack.pop_back();
    if (!ValidObj(raw, at.obj) || !IsDictText(BodyText(raw, at.obj)) || !seen.insert(at.obj).second) continue;
    const Bytes& b = raw.objs[at.obj].body;
    std::string type = Present(b, "/FT");
    bool sig = type.empty() ? at.sig : type == "/Sig";
    int value = WholeRef(post::GetKey(b, "/V"));
    if (sig && HoldsSignature(raw, at.obj) && (!value || values.insert(value).second)) out.push_back(at.obj);
    std::vector<std::string> kids;
    if (at.depth >= kMaxFieldDepth || !ArrayElements(Resolved(raw, post::GetKey(b, "/Kids")), kids)) continue;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({WholeRef(*it), at.depth + 1, sig});
  }
  return out;
}

SigValue SigValueOf(const post::RawPdf& raw, int field) {
  SigValue s;
  if (!ValidObj(raw, field)) return s;
  Bytes v = ToBytes(Resolved(raw, post::GetKey(raw.objs[field].body, "/V")));
  s.contents = StringOf(Resolved(raw, post::GetKey(v, "/Contents")));
  std::vector<std::string> items;
  if (ArrayElements(Resolved(raw, post::GetKey(v, "/ByteRange")), items))
    for (const std::string& item : items) {
      std::string n = Resolved(raw, item);
      char* end = nullptr;
      long long x = std::strtoll(n.c_str(), &end, 10);
      s.ranges.push_back(end == n.c_str() || *end || x < INT_MIN || x > INT_MAX ? -1 : (int)x);
    }
  Bytes name = ToBytes(Resolved(raw, post::GetKey(v, "/SubFilter")));
  size_t pos = 0;
  post::Tok t = post::Next(name, pos, name.size());
  for (size_t i = t.start + 1; t.kind == 2 && i < t.end; ++i) {
    auto hex = [&](size_t j) { return j < t.end && std::isxdigit(name[j]); };
    if (name[i] == '#' && hex(i + 1) && hex(i + 2)) {
      s.subFilter += (char)std::strtol(std::string(name.begin() + i + 1, name.begin() + i + 3).c_str(), nullptr, 16);
      i += 2;
    } else {
      s.subFilter += (char)name[i];
    }
  }
  Bytes time = StringOf(Resolved(raw, post::GetKey(v, "/M")));
  s.time.assign(time.begin(), time.end());
  s.reason = post::TextOf(StringOf(Resolved(raw, post::GetKey(v, "/Reason"))));
  return s;
}

int LeaveSignaturesOut(post::RawPdf& raw, const std::vector<int>& pages) {
  std::vector<int> signedFields = SignedFields(raw);
  std::set<int> holders(signedFields.begin(), signedFields.end()), done;
  int changed = 0;
  for (int p : pages) {
    if (!ValidObj(raw, p) || !done.insert(p).second) continue;
    std::set<int> leaving;
    std::vector<int> shown;
    for (const std::string& entry : AnnotEntries(raw, p)) {
      int a = WholeRef(entry);
      if (!ValidObj(raw, a) || !IsWidgetDict(BodyText(raw, a))) continue;
      int holder = SignatureHolder(raw, a);
      if (!holder) continue;
      holders.insert(holder);
      leaving.insert(a);
      if (IsShown(raw, BodyText(raw, a), p)) shown.push_back(a);
    }
    if (leaving.empty()) continue;
    DrawIntoPage(raw, p, shown);
    DropEntries(raw, p, "/Annots", [&](const std::string& e) { return leaving.count(WholeRef(e)) > 0; });
    ++changed;
  }
  for (int h : holders) {
    post::SetKey(raw.objs[h].body, "/V", "");
    int parent = WholeRef(post::GetKey(raw.objs[h].body, "/Parent"));
    if (ValidObj(raw, parent)) DropEntries(raw, parent, "/Kids", [&](const std::string& e) { return WholeRef(e) == h; });
    ++changed;
  }
  return changed;
}
