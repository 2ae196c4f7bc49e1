// Renaming the field names that form scripts quote.
#include "core/field_scripts.h"
#include <cstdint>
#include <set>
#include "core/pdf_text.h"
#include "core/post_decode.h"
#include "core/reach_syntax.h"

namespace {
using Bytes = std::vector<uint8_t>;

constexpr int kMaxActions = 64;
constexpr size_t kMaxScript = 64u << 20;

std::string Text(const Bytes& d, size_t s, size_t e) { return std::string(d.begin() + s, d.begin() + e); }
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Renames the quoted names in a script's bytes (see RenameQuotedNames); true when something changed. The
// script is read unit by unit: 16-bit units in UTF-16 after its mark, bytes otherwise, where ASCII
// characters are single units in UTF-8 and PDFDocEncoding alike.
bool RenameInScript(std::string& s, const std::map<std::wstring, std::wstring>& renamed) {
  auto byte = [&](size_t i) { return (uint8_t)s[i]; };
  bool big = s.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
  bool little = s.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
  size_t w = big || little ? 2 : 1;
  std::string mark = w == 2 ? s.substr(0, 2) : s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? s.substr(0, 3) : "";
  auto unit = [&](size_t i) -> unsigned {
    return w == 1 ? byte(i) : big ? (unsigned)byte(i) << 8 | byte(i + 1) : byte(i) | (unsigned)byte(i + 1) << 8;
  };
  auto encode = [&](const std::wstring& ascii) {
    std::string out;
    for (wchar_t c : ascii) {
      if (big) out += '\0';
      out += (char)c;
      if (little) out += '\0';
    }
    return out;
  };
  bool changed = false;
  for (size_t i = mark.size(); i + w <= s.size(); i += w) {
    unsigned quote = unit(i);
    if (quote != '"' && quote != '\'') continue;
    // The literal ends at the same quote; a backslash escapes the unit after it, a line break ends no name.
    size_t k = i + w, dot = 0;
    bool closed = false;
    for (; k + w <= s.size(); k += w) {
      unsigned u = unit(k);
      if (u == quote) {
        closed = true;
        break;
      }
      if (u == '\n' || u == '\r') break;
      if (u == '\\') k += w;
      else if (u == '.' && !dot) dot = k;
    }
    if (!closed) {
      i = k;
      continue;
    }
    size_t end = dot ? dot : k;  // a field name holds no period: the name's first part ends here
    auto it = renamed.find(TextOf(mark + s.substr(i + w, end - i - w)));
    const std::wstring* to = it == renamed.end() ? nullptr : &it->second;
    bool ascii = to && to->size() > it->first.size() && to->compare(0, it->first.size(), it->first) == 0;
    for (size_t c = to ? it->first.size() : 0; ascii && c < to->size(); ++c) ascii = (*to)[c] < 0x80;
    if (ascii) {
      std::string added = encode(to->substr(it->first.size()));
      s.insert(end, added);
      k += added.size();
      changed = true;
    }
    i = k;
  }
  return changed;
}

class Renamer {
 public:
  Renamer(post::RawPdf& raw, const std::map<std::wstring, std::wstring>& renamed) : raw_(raw), renamed_(renamed) {}

  // Whether the object is seen to for the first time.
  bool First(int obj) { return seen_.insert(obj).second; }

  // The value (an action, an array of them, or a reference to either) with the scripts of its actions
  // renamed: objects it refers to are changed in place, what it holds in place comes back changed.
  std::string Value(const std::string& value, int depth) {
    if (depth > kMaxActions) return value;
    if (int r = WholeRef(value)) {
      if (ValidObj(raw_, r) && First(r)) {
        std::string body = BodyText(raw_, r), changed = Value(body, depth + 1);
        if (changed != body) raw_.objs[r].body = ToBytes(changed);
      }
      return value;
    }
    std::vector<std::string> elements;
    if (ArrayElements(value, elements)) {
      std::string out = "[";
      bool changed = false;
      for (const std::string& e : elements) {
        std::string renamed = Value(e, depth + 1);
        changed = changed || renamed != e;
        out += " " + renamed;
      }
      return changed ? out + " ]" : value;
    }
    Bytes dict = ToBytes(value);
    size_t pos = 0;
    if (post::Next(dict, pos, dict.size()).kind != 5) return value;
    std::string js = post::GetKey(dict, "/JS"), next = post::GetKey(dict, "/Next");
    if (!js.empty()) {
      std::string renamed = Script(js);
      if (renamed != js) post::SetKey(dict, "/JS", renamed);
    }
    if (!next.empty()) {
      std::string renamed = Value(next, depth + 1);
      if (renamed != next) post::SetKey(dict, "/Next", renamed);
    }
    return Text(dict, 0, dict.size());
  }

 private:
  // A /JS value with its names renamed: a string comes back as a hex string, a stream is changed in place.
  std::string Script(const std::string& value) {
    int r = WholeRef(value);
    if (r && (!ValidObj(raw_, r) || !First(r))) return value;
    if (r && raw_.objs[r].hasStream) {
      post::Obj& o = raw_.objs[r];
      Bytes data;
      if (!post::DecodeStream(o, data, kMaxScript, &raw_)) return value;
      std::string text(data.begin(), data.end());
      if (!RenameInScript(text, renamed_)) return value;
      o.stream = ToBytes(text);
      post::SetKey(o.body, "/Filter", "");
      post::SetKey(o.body, "/DecodeParms", "");
      return value;
    }
    Bytes v = ToBytes(r ? BodyText(raw_, r) : value);
    size_t pos = 0;
    post::Tok t = post::Next(v, pos, v.size());
    if (t.kind != 3 && t.kind != 4) return value;
    Bytes decoded = post::DecodeString(v, t);
    std::string text(decoded.begin(), decoded.end());
    if (!RenameInScript(text, renamed_)) return value;
    std::string hex = post::Hex(ToBytes(text));
    if (!r) return hex;
    raw_.objs[r].body = ToBytes(hex);
    return value;
  }

  post::RawPdf& raw_;
  const std::map<std::wstring, std::wstring>& renamed_;
  std::set<int> seen_;  // objects seen to, each once
};

}  // namespace

void RenameQuotedNames(post::RawPdf& raw, const std::vector<int>& fields,
                       const std::map<std::wstring, std::wstring>& renamed) {
  if (renamed.empty()) return;
  Renamer renamer(raw, renamed);
  for (int f : fields) {
    if (!ValidObj(raw, f)) continue;
    std::string aa = post::GetKey(raw.objs[f].body, "/AA");
    if (aa.empty()) continue;
    int r = WholeRef(aa);
    if (r && (!ValidObj(raw, r) || !renamer.First(r))) continue;
    Bytes dict = ToBytes(r ? BodyText(raw, r) : aa);
    std::vector<std::pair<std::string, std::string>> entries;
    EachEntry(dict, 0, dict.size(), [&](const post::Tok& key, size_t vs, size_t ve) {
      entries.push_back({Text(dict, key.start, key.end), Text(dict, vs, ve)});
    });
    bool changed = false;
    for (const auto& [key, value] : entries) {
      std::string renamedValue = renamer.Value(value, 0);
      if (renamedValue == value) continue;
      post::SetKey(dict, key.c_str(), renamedValue);
      changed = true;
    }
    if (!changed) continue;
    if (r) raw.objs[r].body = dict;
    else post::SetKey(raw.objs[f].body, "/AA", Text(dict, 0, dict.size()));
  }
}
