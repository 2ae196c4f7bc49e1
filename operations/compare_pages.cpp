// Page digests for the comparison: the object graph a page draws from, hashed by content.
#include "operations/compare_pages.h"
#include <fpdf_save.h>
#include <cstdlib>
#include <map>
#include "core/post.h"
#include "core/post_crypto.h"
#include "core/save.h"

namespace {

// How an object is reached: as drawn content (every key counts), as an annotation or as the form field
// above one (keys that only link, date or act are left out, and the field's /Parent is followed upward).
enum class Role { Content, Annotation, Field };

bool Skipped(const std::string& key) {
  static const char* const keys[] = {"/P",  "/Popup", "/IRT", "/M",  "/NM", "/A", "/AA", "/Dest", "/StructParent",
                                     "/Kids", "/CreationDate", "/Metadata", "/Fields"};
  for (const char* k : keys)
    if (key == k) return true;
  return false;
}

struct Digester {
  const post::RawPdf& pdf;
  const post::Crypto& crypto;
  std::map<std::pair<int, Role>, std::string> done;
  std::map<std::pair<int, Role>, bool> open;
  bool failed = false;
  int depth = 0;

  bool IsInt(const std::vector<uint8_t>& d, const post::Tok& t) {
    if (t.kind != 1 || t.end <= t.start) return false;
    for (size_t i = t.start; i < t.end; ++i)
      if (d[i] < '0' || d[i] > '9') return false;
    return true;
  }

  // The value in d[from, to), references replaced by the digests of their objects reached as `refs`. A
  // dictionary hashed with `keys` other than Content loses the skipped keys, and its /Parent is followed
  // as a field.
  void Value(const std::vector<uint8_t>& d, size_t from, size_t to, Role keys, Role refs, std::string& out) {
    size_t pos = from;
    if (keys != Role::Content) {
      post::Tok t = post::Next(d, pos, to);
      if (t.kind == 5) {
        out += "<<";
        for (;;) {
          post::Tok k = post::Next(d, pos, to);
          size_t s, e;
          if (k.kind != 2 || !post::SkipValue(d, pos, to, s, e)) break;
          std::string key(d.begin() + k.start, d.begin() + k.end);
          if (Skipped(key)) continue;
          out += Token(d, k);
          Value(d, s, e, Role::Content, key == "/Parent" ? Role::Field : refs, out);
        }
        out += ">>";
        return;
      }
      pos = from;
    }
    std::vector<post::Tok> toks;
    for (;;) {
      post::Tok t = post::Next(d, pos, to);
      if (t.kind == 0) break;
      toks.push_back(t);
      // A reference: the two numbers before "R" become the object's digest.
      size_t n = toks.size();
      if (n >= 3 && t.kind == 1 && post::Is(d, t, "R") && IsInt(d, toks[n - 2]) && IsInt(d, toks[n - 3])) {
        int num = atoi(std::string(d.begin() + toks[n - 3].start, d.begin() + toks[n - 3].end).c_str());
        out.resize(out.size() - Token(d, toks[n - 3]).size() - Token(d, toks[n - 2]).size());
        out += "@" + Object(num, refs) + ";";
        toks.clear();
        continue;
      }
      out += Token(d, t);
    }
  }

  std::string Token(const std::vector<uint8_t>& d, const post::Tok& t) {
    std::string s(1, (char)('0' + t.kind));
    if (t.kind == 3 || t.kind == 4) {
      std::vector<uint8_t> b = post::DecodeString(d, t);
      s += std::to_string(b.size()) + ":" + std::string(b.begin(), b.end());
    } else {
      s.append(d.begin() + t.start, d.begin() + t.end);
    }
    return s + " ";
  }

  // The digest of object num reached in the role; a cycle or a chain too deep fails the page.
  std::string Object(int num, Role role) {
    auto key = std::make_pair(num, role);
    if (auto it = done.find(key); it != done.end()) return it->second;
    if (num <= 0 || (size_t)num >= pdf.objs.size() || !pdf.objs[num].present) return "null";
    if (open[key] || depth > 256) {
      failed = true;
      return "cycle";
    }
    open[key] = true;
    ++depth;
    const post::Obj& o = pdf.objs[num];
    std::string in;
    Value(o.body, 0, o.body.size(), role, Role::Content, in);
    if (o.hasStream) in += "stream" + std::string(o.stream.begin(), o.stream.end());
    --depth;
    open[key] = false;
    std::vector<uint8_t> h = crypto.Sha2(256, std::vector<uint8_t>(in.begin(), in.end()));
    std::string digest = post::Hex(h);
    done[key] = digest;
    return digest;
  }

  // The value of a page's key, inherited from the page tree above when the page has none.
  std::string Inherited(int page, const char* key) {
    for (int n = page, hops = 0; n > 0 && (size_t)n < pdf.objs.size() && hops < 64; ++hops) {
      const std::vector<uint8_t>& body = pdf.objs[n].body;
      size_t s, e;
      if (post::FindKey(body, key, s, e)) {
        std::string out;
        Value(body, s, e, Role::Content, Role::Content, out);
        return out;
      }
      n = post::FirstRef(post::GetKey(body, "/Parent"));
    }
    return "none";
  }

  std::string Page(int num) {
    if (num <= 0 || (size_t)num >= pdf.objs.size() || !pdf.objs[num].present) return {};
    failed = false;
    const std::vector<uint8_t>& body = pdf.objs[num].body;
    std::string in;
    for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"}) in += key + Inherited(num, key);
    for (const char* key : {"/Contents", "/Group", "/UserUnit", "/Annots"}) {
      size_t s, e;
      in += key;
      if (post::FindKey(body, key, s, e))
        Value(body, s, e, Role::Content, key == std::string("/Annots") ? Role::Annotation : Role::Content, in);
    }
    if (failed) return {};
    return post::Hex(crypto.Sha2(256, std::vector<uint8_t>(in.begin(), in.end())));
  }
};

}  // namespace

std::vector<std::string> PageDigests(FPDF_DOCUMENT doc, const std::vector<uint8_t>* file,
                                     const std::function<void()>& between) {
  auto pause = [&] {
    if (between) between();
  };
  post::RawPdf pdf;
  post::Crypto crypto;
  if (!doc || !crypto.Ok()) return {};
  const int count = FPDF_GetPageCount(doc);
  // A file as opened needs no save; the two sides may then be read in different ways, and pages written
  // differently only cost a drawing.
  bool read = file && FPDF_GetSecurityHandlerRevision(doc) < 0 && pdf.Load(*file) && (int)pdf.Pages().size() == count;
  if (!read) {
    std::vector<uint8_t> image;
    pdf = post::RawPdf();
    if (!SaveToMemory(doc, FPDF_REMOVE_SECURITY, image)) return {};
    pause();
    if (!pdf.Load(image)) return {};
  }
  pause();
  std::vector<int> pages = pdf.Pages();
  if ((int)pages.size() != count) return {};
  Digester d{pdf, crypto};
  // What the whole document sets for drawing: its form (without the field list, which widgets reach) and
  // its optional content.
  std::string whole;
  if (pdf.root > 0 && (size_t)pdf.root < pdf.objs.size()) {
    const std::vector<uint8_t>& cat = pdf.objs[pdf.root].body;
    for (const char* key : {"/AcroForm", "/OCProperties"}) {
      size_t s, e;
      whole += key;
      if (post::FindKey(cat, key, s, e)) d.Value(cat, s, e, Role::Annotation, Role::Annotation, whole);
    }
  }
  if (d.failed) return {};
  std::vector<std::string> out;
  out.reserve(pages.size());
  for (int num : pages) {
    if (out.size() % 32 == 31) pause();
    std::string page = d.Page(num);
    out.push_back(page.empty() ? page : page + whole);
  }
  return out;
}
