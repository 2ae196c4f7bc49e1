// Content scanning: the resource names that the operators of a content stream use.
#include "core/reach_content.h"
#include "core/post_content.h"
#include "core/reach_internal.h"

namespace reach {
namespace {
// Turns the tokens of a content stream into sets of resource names. ScanContent collects names
// until an operator arrives, and OperatorCategory tells which set they join; inline images are
// skipped as a whole and add at most a colour space. This table is indexed by ResourceCategory, so
// its order must follow that enum.
const char* const kCategoryKeys[kCategories] = {"/XObject", "/Font",    "/ExtGState", "/ColorSpace",
                                                "/Pattern", "/Shading", "/Properties"};
}  // namespace

int CategoryOf(const Bytes& d, const post::Tok& key) {
  for (int c = 0; c < kCategories; ++c)
    if (TokIs(d, key, kCategoryKeys[c])) return c;
  return -1;
}

const char* CategoryKey(int category) { return kCategoryKeys[category]; }
}  // namespace reach

using namespace reach;

namespace {
// The category whose names an operator takes, -1 for none.
int OperatorCategory(const Bytes& d, const post::Tok& op) {
  static const struct {
    const char* op;
    int category;
  } kOps[] = {{"Do", kXObject},  {"Tf", kFont},     {"gs", kExtGState},  {"cs", kColorSpace}, {"CS", kColorSpace},
              {"scn", kPattern}, {"SCN", kPattern}, {"sh", kShading},    {"BDC", kProperties}, {"DP", kProperties}};
  for (const auto& o : kOps)
    if (TokIs(d, op, o.op)) return o.category;
  return -1;
}

// Numbers and operators share token kind 1. Without this test the 12 in "/F1 12 Tf" would pass for
// an operator and clear /F1 before Tf is reached.
bool IsOperand(const Bytes& d, const post::Tok& t) {
  int c = d[t.start];
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || TokIs(d, t, "true") ||
         TokIs(d, t, "false") || TokIs(d, t, "null");
}
}  // namespace

void ScanContent(const std::vector<uint8_t>& d, ContentNames& names,
                 const std::function<std::string(const std::string&)>& colourSpaces, const post::RawPdf* raw) {
  std::vector<std::string> operands;  // the names since the last operator
  size_t pos = 0;
  for (;;) {
    post::Tok t = post::Next(d, pos, d.size());
    if (t.kind == 0) return;
    if (t.kind == 2) operands.push_back(NormalName(d, t));
    if (t.kind != 1 || IsOperand(d, t)) continue;
    if (TokIs(d, t, "BI")) {
      std::string space;
      if (!post::SkipInlineImage(d, pos, raw, colourSpaces, space)) {
        // With the end of the image data unknown, later bytes cannot be told from operators, so
        // the scan stops.
        names.all = true;
        return;
      }
      if (!space.empty()) names.used[kColorSpace].insert(space);
    } else if (int cat = OperatorCategory(d, t); cat >= 0) {
      // Every pending name is taken, so "/Span /MC0 BDC" records the tag as well as the property
      // name.
      names.used[cat].insert(operands.begin(), operands.end());
    }
    operands.clear();
  }
}
