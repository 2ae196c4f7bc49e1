// Stamps: the table, the frame and text geometry, one undo step, and upright placing on rotated pages.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <string>
#include <vector>
#include "core/app.h"
#include "editing/editing.h"
#include "editing/stamps.h"
#include "tests/unit/placing_support.h"
#include "ui/translations.h"

namespace {
struct Box {
  float l = 0, b = 0, r = 0, t = 0;
};
// Text paths are filled: their bounds are the outlines'. Frames are stroked: their points give the rectangle.
Box Bounds(FPDF_PAGEOBJECT o) {
  Box x;
  FPDFPageObj_GetBounds(o, &x.l, &x.b, &x.r, &x.t);
  return x;
}
Box Frame(FPDF_PAGEOBJECT o) {
  // FS_RECTF keeps its top before its right and bottom, so the fields are taken by name to fit
  // Box's order.
  FS_RECTF r = placetest::PointBox(o);
  return {r.left, r.bottom, r.right, r.top};
}

class Stamps : public testing::Test {
 protected:
  void SetUp() override { placetest::LayOut({{595, 842}}); }
  void TearDown() override {
    // The language flag is global. Without this the test that turns it off would leave later tests
    // with Thai labels.
    g_en = true;
    placetest::Drop();
  }
};

TEST(StampTable, TenRowsWithTheirColours) {
  // PlaceStamp picks a stamp by its row, so these rows pin the order of the table as well as its
  // contents.
  EXPECT_STREQ(STAMPS[0].en, L"APPROVED");
  EXPECT_STREQ(STAMPS[0].th, L"อนุมัติ");
  EXPECT_EQ(STAMPS[0].color, RGB(22, 128, 61));
  EXPECT_STREQ(STAMPS[7].en, L"REVIEWED");
  EXPECT_EQ(STAMPS[7].color, RGB(124, 58, 237));
  EXPECT_STREQ(STAMPS[9].en, L"VOID");
  EXPECT_STREQ(STAMPS[9].th, L"ยกเลิก");
}

TEST_F(Stamps, FramesAndLabelInOneStep) {
  // A copy taken before the call, to be compared byte by byte afterwards.
  LOGFONTW before = App::textFont;
  int seq = g_tab->undoSeq;
  PlaceStamp(0, false);
  // The order matters to the checks below: outer frame, inner frame, label.
  ASSERT_EQ(g_tab->added.size(), 3u);
  for (const auto& a : g_tab->added) {
    EXPECT_EQ(a.group, g_tab->added[0].group);
    EXPECT_FALSE(a.isText);
  }
  // Three objects make one undo entry, and the sequence number goes up by one, not three.
  EXPECT_EQ(g_tab->objUndo.size(), 1u);
  EXPECT_EQ(g_tab->undoSeq, seq + 1);
  EXPECT_EQ(g_tab->curSeq, 0);
  // The last object added, the label, is the selected one.
  EXPECT_EQ(g_tab->selAdded, 2);
  EXPECT_EQ(App::tool, Tool::Select);
  EXPECT_EQ(memcmp(&App::textFont, &before, sizeof(LOGFONTW)), 0) << "the text font is restored";
  EXPECT_EQ(App::toast, L"Drag the stamp into place; drag its bottom-right corner to resize");

  FPDF_PAGEOBJECT outer = g_tab->added[0].obj, inner = g_tab->added[1].obj, label = g_tab->added[2].obj;
  float w = 0;
  FPDFPageObj_GetStrokeWidth(outer, &w);
  EXPECT_FLOAT_EQ(w, 2.4f);
  FPDFPageObj_GetStrokeWidth(inner, &w);
  EXPECT_FLOAT_EQ(w, 0.8f);
  unsigned r, g, b, a;
  FPDFPageObj_GetStrokeColor(outer, &r, &g, &b, &a);
  EXPECT_EQ(RGB(r, g, b), RGB(22, 128, 61));
  // Bounds of a stroked rectangle include half its line width.
  Box o = Frame(outer), in = Frame(inner), lb = Bounds(label);
  double W = o.r - o.l, H = o.t - o.b;
  // The inner frame is inset by 4 points on each side, which makes it 8 narrower and 8 lower than
  // the outer one.
  EXPECT_NEAR(in.l - o.l, 4, 0.01);
  EXPECT_NEAR(in.t - o.t, -4, 0.01);
  EXPECT_NEAR(in.r - in.l, W - 8, 0.01);
  EXPECT_NEAR(in.t - in.b, H - 8, 0.01);
  // The frame is sized from the label's ink: 14 points at each side, 11 above and 11 below. A
  // label of 100 x 20 would get a frame of 128 x 42.
  EXPECT_NEAR(W, (lb.r - lb.l) + 28, 0.01);
  EXPECT_NEAR(H, (lb.t - lb.b) + 22, 0.01);
  EXPECT_NEAR(lb.b - o.b, 11, 0.01);
  double cx, cy;
  ViewCenter(0, cx, cy);
  EXPECT_NEAR((o.l + o.r) / 2, cx, 0.01);
  EXPECT_NEAR((o.b + o.t) / 2, cy, 0.01);
  EXPECT_NEAR((lb.l + lb.r) / 2, cx, 0.01);
}

TEST_F(Stamps, NameAndDateLine) {
  // With the name and date there is a fourth object, the small line, added after the label.
  PlaceStamp(3, true);
  ASSERT_EQ(g_tab->added.size(), 4u);
  Box o = Frame(g_tab->added[0].obj), lb = Bounds(g_tab->added[2].obj), dt = Bounds(g_tab->added[3].obj);
  double bottom = o.b, W = o.r - o.l, H = o.t - o.b;
  // The room the date line takes: its ink height plus 6. At a height of 7 this is 13, so the label
  // starts 11 + 13 = 24 above the bottom while the date ends at 9 + 7 = 16.
  double dh = dt.t - dt.b + 6;
  EXPECT_NEAR(dt.b - bottom, 9, 0.01) << "the date line sits 9 points above the frame's bottom";
  EXPECT_NEAR(lb.b - bottom, 11 + dh, 0.01);
  // The wider of the two lines decides the width.
  EXPECT_NEAR(W, std::max(dt.r - dt.l, lb.r - lb.l) + 28, 0.01);
  EXPECT_NEAR(H, (lb.t - lb.b) + dh + 22, 0.01);
  EXPECT_NEAR((dt.l + dt.r) / 2, (o.l + o.r) / 2, 0.01);
  EXPECT_LT(dt.t - dt.b, lb.t - lb.b) << "10 points against 26";
  EXPECT_EQ(g_tab->objUndo.size(), 1u);
  EXPECT_EQ(g_tab->selAdded, 3);
}

TEST_F(Stamps, LabelFollowsTheInterfaceLanguage) {
  PlaceStamp(0, false);
  // The bounds are copied out here because the document is dropped before the second stamp is
  // placed.
  Box en = Bounds(g_tab->added[2].obj);
  placetest::Drop();
  placetest::LayOut({{595, 842}});
  // Has to be set before the stamp is placed, since the label's text is chosen at that moment.
  g_en = false;
  PlaceStamp(0, false);
  Box th = Bounds(g_tab->added[2].obj);
  EXPECT_GT(std::abs((en.r - en.l) - (th.r - th.l)), 5) << "APPROVED and its Thai label differ in width";
}

TEST_F(Stamps, NothingForBadIndexOrNoDocument) {
  // Rows run from 0 to 9, so -1 and 10 lie just outside at either end.
  for (int i : {-1, 10, 100}) PlaceStamp(i, false);
  EXPECT_TRUE(g_tab->added.empty());
  placetest::Drop();
  PlaceStamp(0, true);
  EXPECT_TRUE(g_tab->added.empty());
}

TEST_F(Stamps, UprightOnRotatedPages) {
  for (int quarter = 0; quarter < 4; ++quarter) {
    SCOPED_TRACE(quarter * 90);
    placetest::Drop();
    placetest::LayOut({{595, 842}}, quarter);
    PlaceStamp(9, true);  // VOID with name and date: wider than high, the small line at the bottom
    Box o = Frame(g_tab->added[0].obj);
    // On a quarter or three-quarter turn the displayed width runs along the page's y axis, so the
    // two sides change places.
    double W = (quarter % 2 ? o.t - o.b : o.r - o.l), H = (quarter % 2 ? o.r - o.l : o.t - o.b);
    placetest::Shown s = placetest::Show(0);
    // Measured in pixels of the shown page and compared directly with points, which works only at
    // one pixel to the point.
    RECT box = s.InkBox();
    EXPECT_NEAR(box.right - box.left, W + 2.4, 2) << "the outer frame's line adds 1.2 on each side";
    EXPECT_NEAR(box.bottom - box.top, H + 2.4, 2);
    EXPECT_GT(box.right - box.left, box.bottom - box.top);
    POINT c = placetest::ShownCenter(0);
    EXPECT_NEAR((box.left + box.right) / 2.0, c.x, 2);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, c.y, 2);
    // Inside the frames, the lowest run of inked rows is the 10-point line, not the 26-point label.
    auto inked = [&](int y) {
      // Seven pixels in from each side skip both frames: the inner line's far edge lies about 1.2
      // + 4 + 0.4 = 5.6 from the ink's edge. Otherwise every row would count as inked.
      for (int x = box.left + 7; x < box.right - 7; ++x)
        if (s.Ink(x, y)) return true;
      return false;
    };
    // Eight pixels up lies between the inner frame's edge at about 5.6 and the date line's ink at
    // about 1.2 + 9 = 10.2.
    int y = box.bottom - 8;  // above the inner frame, below the date line
    while (y > box.top && !inked(y)) --y;
    int run = 0;
    while (y > box.top && inked(y)) --y, ++run;
    // A height of 4 to 13 rows fits the small line. On an upside-down stamp the scan would meet
    // the taller label first.
    EXPECT_GT(run, 3);
    EXPECT_LT(run, 14);
  }
}
}  // namespace
