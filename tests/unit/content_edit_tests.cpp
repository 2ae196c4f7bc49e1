// Page content changed operator by operator on the raw document: matching objects to operators, the edits, the
// streams written back deflated.
#include <gtest/gtest.h>
#include <fpdfview.h>
#include <algorithm>
#include <array>
#include <string>
#include <vector>
#include "core/post.h"
#include "core/post_decode.h"
#include "core/reach_syntax.h"
#include "editing/content_edit.h"
#include "tests/unit/page_pixels.h"
#include "tests/unit/post_fixtures.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A document of `pages` pages whose /Contents are the given values, with streams of the given data as objects
// 10 and on.
std::vector<uint8_t> Doc(const std::vector<std::string>& contents, const std::vector<std::string>& streams) {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (size_t i = 0; i < contents.size(); ++i) {
    kids += std::to_string(3 + i) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 9 0 R >> "
                   "/ExtGState << /Half << /ca 0.5 >> /Wide << /LW 3 >> /Fade << /SMask << /S /Luminosity /G 8 0 R >> >> >> >> "
                   "/Contents " + contents[i] + " >>");
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
  while (objs.size() < 8) objs.push_back("null");
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (const std::string& s : streams)
    objs.push_back("<< /Length " + std::to_string(s.size()) + " >>\nstream\n" + s + "\nendstream");
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> at;
  for (size_t i = 0; i < objs.size(); ++i) {
    at.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t a : at) {
    std::string offset = std::to_string(a);
    out += std::string(10 - offset.size(), '0') + offset + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return Bytes(out);
}

// The page's content streams, each followed by "|", runs of spaces as one.
std::string Content(const post::RawPdf& raw, int pageObj) {
  std::string out = posttest::PageContent(raw, pageObj, "|");
  std::string squeezed;
  for (char c : out)
    if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
  return squeezed;
}

PageObjInfo TextAt(double x, double y, double size) {
  PageObjInfo o;
  o.type = 1;
  o.m[4] = x;
  o.m[5] = y;
  o.fontSize = size;
  return o;
}

// The ink of page 1 of the document, written out and drawn by PDFium at one pixel a point, in the area (l, b, r, t
// in points): the darkest pixel's red, green and blue.
std::array<int, 3> DarkestIn(const post::RawPdf& raw, std::array<int, 4> area) {
  std::vector<uint8_t> bytes;
  std::array<int, 3> ink{-1, -1, -1};
  post::RawPdf copy = raw;
  if (!copy.Write(bytes, nullptr)) return ink;
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr);
  FPDF_PAGE page = doc ? FPDF_LoadPage(doc, 0) : nullptr;
  if (page) {
    const std::vector<uint8_t> px = PagePixels(page, 612, 792);
    int best = 3 * 255 + 1;
    for (int y = 792 - area[3]; y < 792 - area[1]; ++y)
      for (int x = area[0]; x < area[2]; ++x) {
        const uint8_t* p = px.data() + ((size_t)y * 612 + x) * 4;
        if (p[0] + p[1] + p[2] < best) best = p[0] + p[1] + p[2], ink = {p[2], p[1], p[0]};
      }
    FPDF_ClosePage(page);
  }
  if (doc) FPDF_CloseDocument(doc);
  return ink;
}

}  // namespace

// The objects must match the operators one by one; a show taken out of the middle of a line leaves the rest of the
// line where it was; a stream another page shares is copied for the page changed.
TEST(EditPageContent, TakesOutTheMatchedShowsOnly) {
  const std::string line = "BT /F1 12 Tf 72 700 Td (One) Tj (Two) Tj (Three) Tj ET";
  std::vector<PageObjInfo> objs = {TextAt(72, 700, 12), TextAt(94, 700, 12), TextAt(118, 700, 12)};
  struct Case {
    const char* what;
    std::vector<int> remove;
    std::vector<PageObjInfo> objs;
    bool done;
    std::string content;
  };
  std::vector<PageObjInfo> wrongSize = objs, missing = {objs[0], objs[1]};
  wrongSize[1].fontSize = 10;
  const Case cases[] = {
      {"the middle show", {1}, objs, true, "BT /F1 12 Tf 72 700 Td (One) Tj [-2000] TJ (Three) Tj ET|"},
      {"the last show", {2}, objs, true, "BT /F1 12 Tf 72 700 Td (One) Tj (Two) Tj ET|"},
      {"two shows in a row", {0, 1}, objs, true, "BT /F1 12 Tf 72 700 Td [-3833.333333] TJ (Three) Tj ET|"},
      {"a font size that does not match", {1}, wrongSize, false, line + "|"},
      {"an object fewer than the content draws", {1}, missing, false, line + "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(Doc({"10 0 R", "10 0 R"}, {line})));
    ContentChange change;
    change.remove = c.remove;
    EXPECT_EQ(EditPageContent(raw, 3, c.objs, change), c.done);
    EXPECT_EQ(Content(raw, 3), c.content);
    EXPECT_EQ(Content(raw, 4), line + "|");  // the other page keeps the shared stream as it was
    if (c.done) {
      int written = WholeRef(post::GetKey(raw.objs[3].body, "/Contents"));
      EXPECT_EQ(post::GetKey(raw.objs[written].body, "/Filter"), "/FlateDecode");
    }
  }
}

// Content in several streams: an edit stays within its stream, and a move wraps an image in a transformation.
TEST(EditPageContent, EditsWithinTheirStreamsAndMovesImages) {
  post::RawPdf raw;
  ASSERT_TRUE(raw.Load(Doc({"[10 0 R 11 0 R]"}, {"BT /F1 12 Tf 72 700 Td (One) Tj ET", "q 1 0 0 1 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q"})));
  PageObjInfo image;
  image.type = 3;
  std::vector<PageObjInfo> objs = {TextAt(72, 700, 12), image};
  ContentChange change;
  change.moved = {1};
  change.move[4] = 10;
  change.move[5] = 20;
  ASSERT_TRUE(EditPageContent(raw, 3, objs, change));
  EXPECT_EQ(Content(raw, 3), "BT /F1 12 Tf 72 700 Td (One) Tj ET|q 1 0 0 1 0 0 cm q 1 0 0 1 10 20 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q Q|");
}

// A move takes along a clip the object is drawn under when the q ... Q group that sets it draws nothing but what
// moves: the whole group is drawn within the move, its clip included. A clip shared with what stays, or set
// outside any group, stays where it is and only the object's own operators move.
TEST(EditPageContent, MovesTakeTheirOwnClipsAlong) {
  PageObjInfo picture;
  picture.type = 3;
  const double placed[6] = {300, 0, 0, 250, 50, 450};
  std::copy(placed, placed + 6, picture.m);
  const std::string caption = "BT /F1 12 Tf 110 510 Td (Caption) Tj ET";
  struct Case {
    const char* what;
    std::string content;
    std::vector<PageObjInfo> objs;
    std::vector<int> moved;
    std::string after;
  };
  const Case cases[] = {
      {"a picture cropped in a group of its own",
       "q 100 500 200 150 re W n q 300 0 0 250 50 450 cm /Im1 Do Q Q", {picture}, {0},
       " q 1 0 0 1 230 0 cm q 100 500 200 150 re W n q 300 0 0 250 50 450 cm /Im1 Do Q Q Q |"},
      {"the crop set in the picture's own group", "q 100 500 200 150 re W n 300 0 0 250 50 450 cm /Im1 Do Q",
       {picture}, {0}, " q 1 0 0 1 230 0 cm q 100 500 200 150 re W n 300 0 0 250 50 450 cm /Im1 Do Q Q |"},
      {"a crop under a scale of the page: the group moves in its own space",
       "q 0.5 0 0 0.5 0 0 cm q 200 1000 400 300 re W n q 600 0 0 500 100 900 cm /Im1 Do Q Q Q", {picture}, {0},
       "q 0.5 0 0 0.5 0 0 cm q 1 0 0 1 460 0 cm q 200 1000 400 300 re W n q 600 0 0 500 100 900 cm /Im1 Do Q Q Q "
       "Q|"},
      {"text in a clip of its own", "q 72 600 90 24 re W n BT /F1 20 Tf 72 605 Td (Clipped) Tj ET Q",
       {TextAt(72, 605, 20)}, {0}, " q 1 0 0 1 230 0 cm q 72 600 90 24 re W n BT /F1 20 Tf 72 605 Td (Clipped) Tj "
       "ET Q Q |"},
      {"a crop shared with a caption that stays",
       "q 100 500 200 150 re W n q 300 0 0 250 50 450 cm /Im1 Do Q " + caption + " Q", {picture, TextAt(110, 510, 12)},
       {0}, "q 100 500 200 150 re W n q 300 0 0 250 50 450 cm q 1 0 0 1 0.766667 0 cm /Im1 Do Q Q " + caption +
       " Q|"},
      {"a crop shared with a caption that moves too",
       "q 100 500 200 150 re W n q 300 0 0 250 50 450 cm /Im1 Do Q " + caption + " Q", {picture, TextAt(110, 510, 12)},
       {0, 1}, " q 1 0 0 1 230 0 cm q 100 500 200 150 re W n q 300 0 0 250 50 450 cm /Im1 Do Q " + caption +
       " Q Q |"},
      {"a crop outside any group", "100 500 200 150 re W n q 300 0 0 250 50 450 cm /Im1 Do Q", {picture}, {0},
       "100 500 200 150 re W n q 300 0 0 250 50 450 cm q 1 0 0 1 0.766667 0 cm /Im1 Do Q Q|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(Doc({"10 0 R"}, {c.content})));
    ContentChange change;
    change.moved = c.moved;
    change.move[4] = 230;
    ASSERT_TRUE(EditPageContent(raw, 3, c.objs, change));
    EXPECT_EQ(Content(raw, 3), c.after);
  }
}

// The colour operators in force where an object is drawn, as the content sets them: a space with its colour, a
// colour set in an earlier stream or inside the text object, what q and Q keep, DeviceGray's black where nothing
// is set.
TEST(EditPageContent, ColoursInForceWhereAnObjectIsDrawn) {
  struct Case {
    const char* what;
    std::string contents;
    std::vector<std::string> streams;
    int place;
    std::string colours;
  };
  const Case cases[] = {
      {"K alone", "10 0 R", {"q 0 0 0 1 k BT /F1 12 Tf 72 700 Td (One) Tj ET Q BT /F1 12 Tf 72 600 Td (Two) Tj ET"}, 0,
       "0 0 0 1 k 0 G"},
      {"after Q", "10 0 R", {"q 0 0 0 1 k BT /F1 12 Tf 72 700 Td (One) Tj ET Q BT /F1 12 Tf 72 600 Td (Two) Tj ET"}, 1,
       "0 g 0 G"},
      {"a spot colour and its space", "10 0 R",
       {"/CS0 cs /CS0 CS 0.4 SCN q 1 scn BT /F1 12 Tf 72 700 Td (One) Tj ET Q BT /F1 12 Tf 72 600 Td (Two) Tj ET"}, 0,
       "/CS0 cs 1 scn /CS0 CS 0.4 SCN"},
      {"a space without a colour", "10 0 R",
       {"/CS0 cs /CS0 CS 0.4 SCN q 1 scn BT /F1 12 Tf 72 700 Td (One) Tj ET Q BT /F1 12 Tf 72 600 Td (Two) Tj ET"}, 1,
       "/CS0 cs /CS0 CS 0.4 SCN"},
      {"set in the stream before and inside BT", "[10 0 R 11 0 R]",
       {"/CS0 cs 0.5 scn 1 0 0 RG", "BT /F1 12 Tf 72 700 Td 0.2 g (One) Tj ET BT /F1 12 Tf 72 600 Td (Two) Tj ET"}, 0,
       "0.2 g 1 0 0 RG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(Doc({c.contents}, c.streams)));
    PaintState paint;
    ASSERT_TRUE(PaintOf(raw, 3, {TextAt(72, 700, 12), TextAt(72, 600, 12)}, c.place, paint));
    EXPECT_EQ(paint.ops, c.colours);
    EXPECT_EQ(paint.mode, 0);
  }
}

// How text is painted, beyond its colours: the ExtGStates in force that the resources hold, each name once, in the
// order set; where it is stroked, the line style and the line width, which the CTM scales to page units (the text
// matrix does not), also where an ExtGState sets the width; text only filled takes no line style.
TEST(EditPageContent, PaintInForceWhereTextIsDrawn) {
  struct Case {
    const char* what;
    std::string content;
    PageObjInfo line;
    std::string ops;
    int mode;
    double lineWidth;
    std::vector<std::pair<std::string, std::string>> extGStates;
    std::vector<std::pair<std::string, std::array<double, 6>>> masks;
  };
  PageObjInfo scaled = TextAt(72, 700, 6);
  scaled.m[0] = scaled.m[3] = 2;
  scaled.renderMode = 2;
  PageObjInfo stroked = TextAt(72, 700, 12);
  stroked.renderMode = 1;
  const Case cases[] = {
      {"an ExtGState, another after Q", "q /Half gs BT /F1 12 Tf 72 700 Td (One) Tj ET Q /Wide gs",
       TextAt(72, 700, 12), "/Half gs 0 g 0 G", 0, 0, {{"/Half", "<< /ca 0.5 >>"}}},
      {"a name set again counts where it was set last", "/Half gs /Wide gs /Half gs BT /F1 12 Tf 72 700 Td (One) Tj ET",
       TextAt(72, 700, 12), "/Wide gs /Half gs 0 g 0 G", 0, 0,
       {{"/Wide", "<< /LW 3 >>"}, {"/Half", "<< /ca 0.5 >>"}}},
      {"a name the resources lack", "/Gone gs BT /F1 12 Tf 72 700 Td (One) Tj ET", TextAt(72, 700, 12), "0 g 0 G",
       0, 0, {}},
      {"filled and stroked at twice the size", "q 2 0 0 2 -72 -700 cm 1 J [2 1] 0.5 d 0.5 w 0 0 1 RG 1 j "
       "BT /F1 6 Tf 2 Tr 72 700 Td (One) Tj ET Q", scaled, "1 J [4 2] 1 d 1 j 0 g 0 0 1 RG 1 w", 2, 1, {}},
      {"stroked, the width from an ExtGState", "0.5 w /Wide gs BT /F1 12 Tf 1 Tr 72 700 Td (One) Tj ET", stroked,
       "/Wide gs 0 g 0 G 3 w", 1, 3, {{"/Wide", "<< /LW 3 >>"}}},
      {"stroked, the width set after the ExtGState", "/Wide gs 0.5 w BT /F1 12 Tf 1 Tr 72 700 Td (One) Tj ET",
       stroked, "/Wide gs 0 g 0 G 0.5 w", 1, 0.5, {{"/Wide", "<< /LW 3 >>"}}},
      {"filled only", "2 w 1 J BT /F1 12 Tf 72 700 Td (One) Tj ET", TextAt(72, 700, 12), "0 g 0 G", 0, 0, {}},
      {"a soft mask, set under its own CTM", "q 1 0 0 1 5 6 cm /Fade gs 1 0 0 1 -5 -6 cm BT /F1 12 Tf 72 700 Td "
       "(One) Tj ET Q", TextAt(72, 700, 12), "/Fade gs 0 g 0 G", 0, 0,
       {{"/Fade", "<< /SMask << /S /Luminosity /G 8 0 R >> >>"}}, {{"/Fade", {1, 0, 0, 1, 5, 6}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(Doc({"10 0 R"}, {c.content})));
    PaintState paint;
    ASSERT_TRUE(PaintOf(raw, 3, {c.line}, 0, paint));
    EXPECT_EQ(paint.ops, c.ops);
    EXPECT_EQ(paint.mode, c.mode);
    EXPECT_NEAR(paint.lineWidth, c.lineWidth, 1e-9);
    EXPECT_EQ(paint.extGStates, c.extGStates);
    EXPECT_EQ(paint.masks, c.masks);
  }
}

// Objects drawn with other colours: the plain state and the colours are set just before each one's operators, and in
// its stream the colour operators nothing draws with any more go; other streams stay as they were.
TEST(EditPageContent, RecolouredObjectsTakeTheGivenColours) {
  post::RawPdf raw;
  ASSERT_TRUE(raw.Load(Doc({"[10 0 R 11 0 R]"},
                           {"0.5 g BT /F1 12 Tf 72 700 Td (One) Tj ET 0.7 g",
                            "q 0 0 0 RG 0 0 0 rg q .1 .2 .3 rg 10 10 m 20 20 l f Q q 0 0 0 rg BT /F1 12 Tf 3 Tr 72 600 "
                            "Td (Two) Tj ET Q Q"})));
  PageObjInfo path;
  path.type = 2;
  PageObjInfo hidden = TextAt(72, 600, 12);
  hidden.renderMode = 3;
  ContentChange change;
  change.recoloured = {1, 2};
  change.paint.ops = "/CS0 cs 1 scn 0 G";
  ASSERT_TRUE(EditPageContent(raw, 3, {TextAt(72, 700, 12), path, hidden}, change));
  EXPECT_EQ(Content(raw, 3),
            "0.5 g BT /F1 12 Tf 72 700 Td (One) Tj ET 0.7 g|q q /VarnelPlain gs /CS0 cs 1 scn 0 G 10 10 m 20 20 l f Q q "
            "BT /F1 12 Tf 3 Tr 72 600 Td /VarnelPlain gs /CS0 cs 1 scn 0 G (Two) Tj ET Q Q|");
}

// Objects painted another way are painted so whatever the content before them leaves in force (an opacity, a stroke
// opacity, a blend mode or a soft mask set at the top level or within the last text object, as a watermark added
// without q and Q leaves them; a line style), and what is drawn after one of them keeps its own way: each is drawn
// as dark as the paint tells.
TEST(EditPageContent, RecolouredObjectsTakeNoStateLeftInForce) {
  // What PDFium writes for a path it adds: its own state, the path within q and Q.
  const std::string added = "q 0 0 0 RG 0 0 0 rg 1 w 0 J 0 j /FXE1 gs 72 690 100 20 re f Q";
  PageObjInfo path, mark = TextAt(300, 400, 12);
  path.type = 2;
  struct Case {
    const char* what;
    std::vector<std::string> streams;
    std::vector<PageObjInfo> objs;
    std::vector<int> recoloured;
    const char* ops;
    int mode;
    std::array<int, 4> area;  // where the ink is looked at
    std::array<int, 3> ink;
  };
  const Case cases[] = {
      {"an opacity at the top level", {"/Faint gs BT /F1 12 Tf 300 400 Td (Mark) Tj ET", added}, {mark, path}, {1},
       "0 g 0 G", 0, {72, 690, 172, 710}, {0, 0, 0}},
      {"an opacity within the last text object", {"BT /Faint gs /F1 12 Tf 300 400 Td (Mark) Tj ET", added},
       {mark, path}, {1}, "0 0 1 rg 0 G", 0, {72, 690, 172, 710}, {0, 0, 255}},
      {"a stroke opacity, stroked only", {"/Faint gs BT /F1 12 Tf 300 400 Td (Mark) Tj ET", added}, {mark, path},
       {1}, "0 g 1 0 1 RG 4 w", 1, {60, 680, 184, 720}, {255, 0, 255}},
      {"a blend mode", {"/Screen gs BT /F1 12 Tf 300 400 Td (Mark) Tj ET", added}, {mark, path}, {1}, "0 g 0 G", 0,
       {72, 690, 172, 710}, {0, 0, 0}},
      {"a soft mask that hides all", {"/Hide gs BT /F1 12 Tf 300 400 Td (Mark) Tj ET", added}, {mark, path}, {1},
       "0 g 0 G", 0, {72, 690, 172, 710}, {0, 0, 0}},
      {"a dash, stroked only", {"[1 200] 0 d BT /F1 12 Tf 300 400 Td (Mark) Tj ET", added}, {mark, path}, {1},
       "0 g 1 0 1 RG 4 w", 1, {100, 688, 140, 692}, {255, 0, 255}},
      {"a grey path after the text recoloured", {"0.5 g BT /F1 12 Tf 300 400 Td (Mark) Tj ET 72 690 100 20 re f"},
       {mark, path}, {0}, "0 0 1 rg 0 G", 0, {72, 690, 172, 710}, {128, 128, 128}},
      {"a grey path after the path recoloured", {"0.5 g 300 400 20 20 re f 72 690 100 20 re f"}, {path, path}, {0},
       "0 0 1 rg 0 G", 0, {72, 690, 172, 710}, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string contents = c.streams.size() == 1 ? "10 0 R" : "[10 0 R 11 0 R]";
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(Doc({contents}, c.streams)));
    post::SetKey(raw.objs[3].body, "/Resources",
                 "<< /Font << /F1 9 0 R >> /ExtGState << /Faint << /ca 0.3 /CA 0.3 >> /Screen << /BM /Screen >> "
                 "/FXE1 << /ca 1 /CA 1 >> /Hide << /SMask << /S /Luminosity /G 8 0 R >> >> >> >>");
    // The soft mask's group draws nothing: black, so it lets nothing through.
    raw.objs[8].body = Bytes("<< /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /CS /DeviceGray >> >>");
    raw.objs[8].present = raw.objs[8].hasStream = true;
    ContentChange change;
    change.recoloured = c.recoloured;
    change.paint.ops = c.ops;
    change.paint.mode = c.mode;
    change.paint.lineWidth = c.mode ? 4 : 0;
    ASSERT_TRUE(EditPageContent(raw, 3, c.objs, change));
    std::array<int, 3> ink = DarkestIn(raw, c.area);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ink[k], c.ink[k], 30) << k << " in " << Content(raw, 3);
  }
}

// A path of glyph outlines painted as stroked text was: filled and stroked (B, B* for the even-odd rule) or only
// stroked (S), from the plain state (with its line style where stroked); the state PDFium wrote for it goes, the
// ExtGState it is painted with comes into the page's resources (where another value stands under its name, under a
// name of its own), one with a soft mask set under its matrix; the invisible copy keeps its painting.
TEST(EditPageContent, RecolouredPathsArePaintedAsTheTextWas) {
  struct Case {
    const char* what;
    int mode;
    const char* fill;
    const char* resources;  // the page's ExtGStates
    const char* after;
  };
  const Case cases[] = {
      {"filled and stroked", 2, "f", "<< >>",
       "q 1 0 0 1 10 10 cm /VarnelPlain gs 1 w 0 J 0 j 10 M [] 0 d /GS9 gs 0 g 1 0 0 0 K 0.8 w 0 0 m 10 0 l 10 10 l h "
       "B Q BT /F1 12 Tf 3 Tr 72 600 Td /VarnelPlain gs 1 w 0 J 0 j 10 M [] 0 d /GS9 gs 0 g 1 0 0 0 K 0.8 w "
       "(Two) Tj ET|"},
      {"even-odd", 2, "f*", "<< /GS9 << /ca 0.5 >> >>",
       "q 1 0 0 1 10 10 cm /VarnelPlain gs 1 w 0 J 0 j 10 M [] 0 d /GS9 gs 0 g 1 0 0 0 K 0.8 w 0 0 m 10 0 l 10 10 l h "
       "B* Q BT /F1 12 Tf 3 Tr 72 600 Td /VarnelPlain gs 1 w 0 J 0 j 10 M [] 0 d /GS9 gs 0 g 1 0 0 0 K 0.8 w "
       "(Two) Tj ET|"},
      {"stroked only", 1, "f", "<< >>",
       "q 1 0 0 1 10 10 cm /VarnelPlain gs 1 w 0 J 0 j 10 M [] 0 d /GS9 gs 0 g 1 0 0 0 K 0.8 w 0 0 m 10 0 l 10 10 l h "
       "S Q BT /F1 12 Tf 3 Tr 72 600 Td /VarnelPlain gs 1 w 0 J 0 j 10 M [] 0 d /GS9 gs 0 g 1 0 0 0 K 0.8 w "
       "(Two) Tj ET|"},
      {"another ExtGState of that name", 2, "f", "<< /GS9 << /ca 0.2 >> >>",
       "q 1 0 0 1 10 10 cm /VarnelPlain gs 1 w 0 J 0 j 10 M [] 0 d /GS9_2 gs 0 g 1 0 0 0 K 0.8 w 0 0 m 10 0 l 10 10 l h "
       "B Q BT /F1 12 Tf 3 Tr 72 600 Td /VarnelPlain gs 1 w 0 J 0 j 10 M [] 0 d /GS9_2 gs 0 g 1 0 0 0 K 0.8 w "
       "(Two) Tj ET|"},
      {"a soft mask set under its matrix on the path", 0, "f", "<< >>",
       "q 1 0 0 1 10 10 cm /VarnelPlain gs 1 0 0 1 -10 -10 cm /GS9 gs 1 0 0 1 10 10 cm 0 g 1 0 0 0 K 0.8 w 0 0 m 10 0 l "
       "10 10 l h f Q BT /F1 12 Tf 3 Tr 72 600 Td /VarnelPlain gs /GS9 gs 0 g 1 0 0 0 K 0.8 w (Two) Tj ET|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string content = std::string("q 0 0 0 rg 0 0 0 RG /FXE1 gs 1.5 w 1 j 1 0 0 1 10 10 cm 0 0 m 10 0 l 10 10 l h ") +
                          c.fill + " Q BT /F1 12 Tf 3 Tr 72 600 Td (Two) Tj ET";
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(Doc({"10 0 R"}, {content})));
    post::SetKey(raw.objs[3].body, "/Resources", std::string("<< /Font << /F1 9 0 R >> /ExtGState ") + c.resources +
                                                     " >>");
    PageObjInfo path;
    path.type = 2;
    path.m[4] = path.m[5] = 10;
    PageObjInfo hidden = TextAt(72, 600, 12);
    hidden.renderMode = 3;
    ContentChange change;
    change.recoloured = {0, 1};
    change.paint.ops = "/GS9 gs 0 g 1 0 0 0 K 0.8 w";
    change.paint.mode = c.mode;
    change.paint.lineWidth = 0.8;
    change.paint.extGStates = {{"/GS9", "<< /ca 0.5 >>"}};
    if (c.mode == 0) change.paint.masks = {{"/GS9", {1, 0, 0, 1, -10, -10}}};
    ASSERT_TRUE(EditPageContent(raw, 3, {path, hidden}, change));
    EXPECT_EQ(Content(raw, 3), c.after);
    std::string resources = Resolved(raw, post::GetKey(raw.objs[3].body, "/Resources"));
    std::vector<uint8_t> res(resources.begin(), resources.end());
    std::string states = post::GetKey(res, "/ExtGState");
    std::vector<uint8_t> gs(states.begin(), states.end());
    bool renamed = std::string(c.resources).find("0.2") != std::string::npos;
    EXPECT_EQ(post::GetKey(gs, renamed ? "/GS9_2" : "/GS9"), "<< /ca 0.5 >>") << resources;
    if (renamed) {
      EXPECT_EQ(post::GetKey(gs, "/GS9"), "<< /ca 0.2 >>") << resources;
    }
  }
}

// The objects of an ExtGState come along: where the document still holds them as they were, the resources name
// them again; where a save dropped one, all come in as new objects, their references renumbered.
TEST(EditPageContent, TheObjectsOfAnExtGStateComeAlong) {
  for (bool dropped : {false, true}) {
    SCOPED_TRACE(dropped);
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(Doc({"10 0 R"}, {"q 1 0 0 1 10 10 cm 0 0 m 10 0 l 10 10 l h f Q"})));
    post::Obj state, mask;
    state.body = Bytes("<< /SMask << /S /Luminosity /G 8 0 R >> >>");
    state.present = mask.present = mask.hasStream = true;
    mask.body = Bytes("<< /Subtype /Form /BBox [0 0 9 9] >>");
    mask.stream = Bytes("1 g 0 0 9 9 re f");
    raw.objs[7] = state;
    if (!dropped) raw.objs[8] = mask;
    PageObjInfo path;
    path.type = 2;
    path.m[4] = path.m[5] = 10;
    ContentChange change;
    change.recoloured = {0};
    change.paint.ops = "/GS9 gs 0 g 0 G";
    change.paint.extGStates = {{"/GS9", "7 0 R"}};
    change.paint.objects = {{7, state}, {8, mask}};
    ASSERT_TRUE(EditPageContent(raw, 3, {path}, change));
    std::string resources = Resolved(raw, post::GetKey(raw.objs[3].body, "/Resources"));
    std::string states = post::GetKey(Bytes(resources), "/ExtGState");
    int n = WholeRef(post::GetKey(Bytes(states), "/GS9"));
    ASSERT_TRUE(ValidObj(raw, n));
    if (!dropped) {
      EXPECT_EQ(n, 7);
      continue;
    }
    EXPECT_GT(n, 10);
    int g = WholeRef(post::GetKey(Bytes(post::GetKey(raw.objs[n].body, "/SMask")), "/G"));
    ASSERT_TRUE(ValidObj(raw, g));
    EXPECT_GT(g, 10);
    EXPECT_EQ(raw.objs[g].stream, mask.stream);
  }
}

// Text shown in a mode that clips what follows cannot be taken out without changing what the clip lets through.
TEST(EditPageContent, TextThatClipsStays) {
  for (int mode : {4, 5, 6, 7}) {
    SCOPED_TRACE(mode);
    std::string content = "q BT /F1 12 Tf " + std::to_string(mode) +
                          " Tr 72 700 Td (One) Tj ET 0 0 1 rg 72 690 100 30 re f Q";
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(Doc({"10 0 R"}, {content})));
    PageObjInfo line = TextAt(72, 700, 12), bar;
    line.renderMode = mode;
    bar.type = 2;
    ContentChange change;
    change.remove = {0};
    EXPECT_FALSE(EditPageContent(raw, 3, {line, bar}, change));
    EXPECT_EQ(Content(raw, 3), content + "|");
  }
}

// What served only the objects taken out goes with them: a Tf that no show left uses, a gs that nothing left is drawn
// under (PDFium drops fonts and graphics states no object uses when it writes the page, so the operator would name a
// resource the page no longer has), and the marked-content section around them with its properties. What still
// serves a kept object stays.
TEST(EditPageContent, WhatServedOnlyTheRemovedObjectsGoesToo) {
  PageObjInfo path;
  path.type = 2;
  const std::string kept = " BT /F2 12 Tf 72 600 Td (Kept) Tj ET";
  struct Case {
    const char* what;
    std::string content;
    std::vector<PageObjInfo> objs;
    std::vector<const char*> has, lacks;
    std::vector<int> remove = {0};
  };
  const Case cases[] = {
      {"a font of the removed line alone", "BT /F1 12 Tf 72 700 Td (Gone) Tj ET" + kept,
       {TextAt(72, 700, 12), TextAt(72, 600, 12)}, {"/F2 12 Tf", "(Kept) Tj"}, {"/F1", "(Gone)"}},
      {"a font a later line still uses", "BT /F1 12 Tf 72 700 Td (Gone) Tj ET BT 72 600 Td (Kept) Tj ET",
       {TextAt(72, 700, 12), TextAt(72, 600, 12)}, {"/F1 12 Tf", "(Kept) Tj"}, {"(Gone)"}},
      {"a graphics state of the removed path alone", "q /GS1 gs 1 0 0 rg 10 10 50 50 re f Q" + kept,
       {path, TextAt(72, 600, 12)}, {"/F2 12 Tf", "q", "Q"}, {"/GS1", "re"}},
      {"a graphics state a kept path is drawn under", "q /GS1 gs 10 10 50 50 re f 100 100 20 20 re f Q",
       {path, path}, {"/GS1 gs", "100 100 20 20 re f"}, {"10 10 50 50"}},
      {"a tagged block taken out whole",
       "/Tag << /Words (secret words) >> BDC q 10 10 50 50 re f Q q BT /F1 12 Tf 3 Tr 72 700 Td (Gone) Tj ET Q EMC" +
           kept,
       {path, [] { PageObjInfo o = TextAt(72, 700, 12); o.renderMode = 3; return o; }(), TextAt(72, 600, 12)},
       {"(Kept) Tj"}, {"BDC", "EMC", "secret", "/F1"}, {0, 1}},
      {"a font the adjustment in a removed run's place moves by", "BT /F1 12 Tf 72 700 Td (Name: ) Tj /F1 10 Tf "
       "(John Smith) Tj ET", {TextAt(72, 700, 12), TextAt(112, 700, 10)},
       {"/F1 12 Tf 72 700 Td [-3333.333333] TJ /F1 10 Tf (John Smith) Tj"}, {"Name"}},
      {"a tagged section that keeps a line", "/Tag BMC BT /F1 12 Tf 72 700 Td (Gone) Tj ET" + kept + " EMC",
       {TextAt(72, 700, 12), TextAt(72, 600, 12)}, {"/Tag BMC", "EMC", "(Kept) Tj"}, {"(Gone)", "/F1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(Doc({"10 0 R"}, {c.content})));
    ContentChange change;
    change.remove = c.remove;
    ASSERT_TRUE(EditPageContent(raw, 3, c.objs, change));
    std::string after = Content(raw, 3);
    for (const char* s : c.has) EXPECT_NE(after.find(s), std::string::npos) << s << " in " << after;
    for (const char* s : c.lacks) EXPECT_EQ(after.find(s), std::string::npos) << s << " in " << after;
  }
}

// A path that sets no clip moves within a transformation of its own around its operators; one that clips stays.
TEST(EditPageContent, MovesPaths) {
  PageObjInfo path;
  path.type = 2;
  struct Case {
    const char* what;
    std::string content;
    bool done;
    std::string after;
  };
  const Case cases[] = {
      {"a filled path", "q 1 0 0 rg 10 10 m 60 10 l 60 60 l h f Q", true,
       "q 1 0 0 rg q 1 0 0 1 230 0 cm 10 10 m 60 10 l 60 60 l h f Q Q|"},
      {"a path that also clips", "q 10 10 50 50 re W f 0 0 100 100 re f Q", false,
       "q 10 10 50 50 re W f 0 0 100 100 re f Q|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    post::RawPdf raw;
    ASSERT_TRUE(raw.Load(Doc({"10 0 R"}, {c.content})));
    ContentChange change;
    change.moved = {0};
    change.move[4] = 230;
    std::vector<PageObjInfo> objs(c.done ? 1 : 2, path);
    EXPECT_EQ(EditPageContent(raw, 3, objs, change), c.done);
    EXPECT_EQ(Content(raw, 3), c.after);
  }
}
