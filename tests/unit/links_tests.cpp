// Links: what the link under a point leads to, following it, the back history, creating and removing links.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_annot.h>
#include <fpdf_doc.h>
#include <fpdf_edit.h>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/save.h"
#include "core/undo.h"
#include "editing/editing.h"
#include "editing/links.h"
#include "tests/unit/markup_support.h"

namespace {
// The centre of the k-th link of the column on the first page of links-3p.pdf.
POINT Column(int k) { return At(40, 767.5 - 20 * k); }

class Links : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenMarkup(L"links-3p.pdf")); }
  void TearDown() override {
    g_rewriteReload = ReloadDoc;
    App::continuous = true;
    CloseMarkup();
  }
  static int LinkCount(int page) {
    FPDF_PAGE p = g_tab->pdf.Page(page);
    int n = 0;
    for (int i = 0; i < FPDFPage_GetAnnotCount(p); ++i) {
      FPDF_ANNOTATION a = FPDFPage_GetAnnot(p, i);
      n += FPDFAnnot_GetSubtype(a) == FPDF_ANNOT_LINK;
      FPDFPage_CloseAnnot(a);
    }
    return n;
  }
  static std::string Saved() {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(SaveToMemory(g_tab->pdf.doc, 0, bytes));
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(Links, WhatTheLinkLeadsTo) {
  struct Case {
    POINT pt;
    bool found;
    int page;
    const wchar_t* uri;
    bool hasY;
  };
  const Case cases[] = {
      {Column(0), true, -1, L"https://example.com/a?b=1", false},
      {Column(1), true, -1, L"HTTP://EXAMPLE.COM/B", false},
      {Column(2), true, -1, L"ftp://example.com/f", false},
      {Column(4), true, -1, L"www.example.com", false},
      {Column(7), false, 9, L"", false},  // "Varnelgoto:9" on three pages
      {Column(8), true, 1, L"", false},   // "Varnelgoto:1"
      {Column(9), true, -1, L"https://example.com/\u0e44\u0e17\u0e22", false},  // UTF-8
      {At(40, 507), true, 1, L"", true},  // /XYZ with y 500
      {At(40, 487), true, 2, L"", false},  // /Fit
      {At(300, 400), true, 2, L"", false},  // a GoTo action
      {At(80, 300), false, -1, L"", false},
  };
  for (const Case& c : cases) {
    LinkHit hit = LinkAt(0, c.pt);
    EXPECT_EQ(hit.found, c.found) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(hit.page, c.page) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(hit.uri, c.uri) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(hit.hasY, c.hasY) << c.pt.x << "," << c.pt.y;
  }
  EXPECT_DOUBLE_EQ(LinkAt(0, At(40, 507)).y, 500);
  EXPECT_FALSE(LinkAt(-1, Column(0)).found);
  // The second page's link was written with the program's own scheme and is still followed.
  LinkHit own = LinkAt(1, At(300, 400, 1));
  EXPECT_TRUE(own.found);
  EXPECT_EQ(own.page, 2);
}

TEST_F(Links, OutsideAddresses) {
  const std::wstring refused = L"This kind of link is not supported";
  struct Case {
    const wchar_t* uri;
    std::wstring toast;
  };
  const Case cases[] = {
      {L"https://example.com/a?b=1", L"LINK https://example.com/a?b=1"},
      {L"HTTP://EXAMPLE.COM/B", L"LINK HTTP://EXAMPLE.COM/B"},  // the scheme test ignores case
      {L"mailto:someone@example.com", L"LINK mailto:someone@example.com"},
      {L"ftp://example.com/f", refused},
      {L"file:///C:/x.txt", refused},
      {L"www.example.com", refused},
      {L"http:/", refused},
      {L"mailto", refused},
      {L"https://example.com/\u0e44\u0e17\u0e22", L"LINK https://example.com/\u0e44\u0e17\u0e22"},
  };
  for (const Case& c : cases) {
    App::toast.clear();
    LinkHit hit;
    hit.found = true;
    hit.uri = c.uri;
    FollowLink(hit);
    EXPECT_EQ(App::toast, c.toast) << Utf8(c.uri);
  }
  // Through LinkAt: the address of the file, as written.
  App::toast.clear();
  FollowLink(LinkAt(0, Column(1)));
  EXPECT_EQ(App::toast, L"LINK HTTP://EXAMPLE.COM/B");
  App::toast.clear();
  FollowLink(LinkAt(0, Column(3)));
  EXPECT_EQ(App::toast, refused);
  // A link that leads nowhere does nothing.
  App::toast.clear();
  FollowLink(LinkAt(0, Column(7)));
  EXPECT_EQ(App::toast, L"");
  EXPECT_TRUE(g_tab->navBack.empty());
}

TEST_F(Links, JumpsInsideTheDocument) {
  // Continuous: the destination's top edge 16 dp below the top of the view.
  g_tab->scrollY = 40;
  SyncScroll();
  int before = g_tab->scrollY;
  FollowLink(LinkAt(0, At(40, 507)));
  EXPECT_EQ(g_tab->curPage, 1);
  EXPECT_EQ(g_tab->scrollY, g_tab->pageY[1] + (int)((792 - 500) * g_tab->zoom) - 16);
  POINT top = At(0, 500, 1);
  EXPECT_NEAR(top.y, App::rcView.top + 16, 1);
  ASSERT_EQ(g_tab->navBack.size(), 1u);
  EXPECT_EQ(g_tab->navBack[0], std::make_pair(0, before));
  EXPECT_EQ(App::toast, L"Press Alt+Left to go back to where you were");
  // Alt+Left comes back.
  EXPECT_TRUE(NavBack());
  EXPECT_EQ(g_tab->scrollY, before);
  // Single page: only the page changes.
  App::continuous = false;
  Relayout();
  FollowLink(LinkAt(0, At(40, 507)));
  EXPECT_EQ(g_tab->curPage, 1);
  EXPECT_EQ(g_tab->scrollY, 0);
}

TEST_F(Links, BackHistoryKeepsAHundredFromLinks) {
  LinkHit hit;
  hit.found = true;
  hit.page = 2;
  for (int i = 0; i < 101; ++i) {
    g_tab->curPage = i % 3;
    FollowLink(hit);
  }
  EXPECT_EQ(g_tab->navBack.size(), 100u);
  // A longer history (from bookmark jumps) loses one entry per followed link.
  g_tab->navBack.assign(150, {0, 0});
  FollowLink(hit);
  EXPECT_EQ(g_tab->navBack.size(), 150u);
}

TEST_F(Links, CreatePageLinkAndUndo) {
  size_t snaps = g_tab->docUndo.size();
  int links = LinkCount(0);
  CreateLinkAt(0, 100, 20, 200, 60);
  EXPECT_EQ(App::toast, L"Link created (Ctrl+Z to undo)");
  EXPECT_EQ(LinkCount(0), links + 1);
  EXPECT_EQ(g_tab->docUndo.size(), snaps + 1);
  EXPECT_TRUE(g_tab->dirty);
  // The page after the current one, as a GoTo action: the private scheme is gone.
  LinkHit hit = LinkAt(0, At(150, 40));
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.page, 1);
  EXPECT_TRUE(hit.uri.empty());
  std::string bytes = Saved();
  EXPECT_EQ(bytes.find("Varnelgoto:0"), std::string::npos);
  EXPECT_EQ(bytes.find("Varnelgoto:1"), std::string::npos);  // the file's own one was rewritten too
  Undo();
  EXPECT_EQ(LinkCount(0), links);
  EXPECT_FALSE(LinkAt(0, At(150, 40)).found);
}

TEST_F(Links, PageFieldDefaultsToTheLastPage) {
  GoPage(2);
  ASSERT_EQ(g_tab->curPage, 2);
  CreateLinkAt(0, 100, 20, 200, 60);
  LinkHit hit = LinkAt(0, At(150, 40));
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.page, 2);
}

bool FailingReload(std::vector<uint8_t>&&) { return false; }

// The new link goes again in place: the document stays the same one, and an unsaved object added
// before keeps its record and its undo step.
TEST_F(Links, FailedRewriteKeepsThePreviousDocument) {
  for (bool dirty : {false, true}) {
    FPDF_PAGEOBJECT ink = FPDFPageObj_CreateNewRect(300, 300, 20, 20);
    AddObj(1, ink, g_tab->nextGroup++);
    int objects = FPDFPage_CountObjects(g_tab->pdf.Page(1));
    size_t steps = g_tab->objUndo.size(), added = g_tab->added.size();
    FPDF_DOCUMENT doc = g_tab->pdf.doc;
    g_tab->dirty = dirty;
    size_t snaps = g_tab->docUndo.size();
    int links = LinkCount(0);
    g_rewriteReload = FailingReload;
    App::toast.clear();
    CreateLinkAt(0, 100, 20, 200, 60);
    g_rewriteReload = ReloadDoc;
    EXPECT_EQ(LinkCount(0), links);
    EXPECT_EQ(g_tab->docUndo.size(), snaps);
    EXPECT_EQ(g_tab->dirty, dirty);
    EXPECT_EQ(App::toast.rfind(L"ERROR: ", 0), 0u) << Utf8(App::toast);
    EXPECT_EQ(App::toast.find(L"Link created"), std::wstring::npos);
    EXPECT_FALSE(LinkAt(0, At(150, 40)).found);
    EXPECT_EQ(Saved().find("Varnelgoto:0"), std::string::npos);
    EXPECT_EQ(g_tab->pdf.doc, doc);
    ASSERT_EQ(g_tab->objUndo.size(), steps);
    ASSERT_EQ(g_tab->added.size(), added);
    EXPECT_EQ(g_tab->added.back().obj, ink);
    Undo();
    EXPECT_EQ(FPDFPage_CountObjects(g_tab->pdf.Page(1)), objects - 1);
    EXPECT_TRUE(g_tab->added.empty());
  }
}

TEST_F(Links, InvalidPageNumber) {
  // An empty document has no page to go to.
  CloseMarkup();
  CreateLinkAt(0, 100, 20, 200, 60);
  EXPECT_EQ(App::toast, L"ERROR: Invalid page number");
  ASSERT_TRUE(OpenMarkup(L"links-3p.pdf"));
}

TEST_F(Links, RemoveFromTheContextMenuAndUndo) {
  App::ctxPage = 0;
  App::ctxPt = At(40, 507);
  FS_RECTF rc{};
  ASSERT_TRUE(CtxLink(&rc));
  EXPECT_FLOAT_EQ(rc.left, 20);
  EXPECT_FLOAT_EQ(rc.bottom, 500);
  EXPECT_FLOAT_EQ(rc.right, 60);
  EXPECT_FLOAT_EQ(rc.top, 515);
  EXPECT_TRUE(CtxLink(nullptr));
  int links = LinkCount(0);
  RemoveCtxLink();
  EXPECT_EQ(LinkCount(0), links - 1);
  EXPECT_FALSE(LinkAt(0, App::ctxPt).found);
  EXPECT_TRUE(LinkAt(0, At(40, 487)).found);  // the neighbour stays
  EXPECT_EQ(App::toast, L"Link removed (Ctrl+Z to undo)");
  EXPECT_EQ(g_tab->docUndo.size(), 1u);
  Undo();
  LinkHit back = LinkAt(0, At(40, 507));
  EXPECT_TRUE(back.found);
  EXPECT_EQ(back.page, 1);
  EXPECT_TRUE(back.hasY);
  // No link under the point, no page, a page past the end: nothing to remove.
  App::ctxPt = At(80, 300);
  EXPECT_FALSE(CtxLink(nullptr));
  App::toast.clear();
  RemoveCtxLink();
  EXPECT_EQ(App::toast, L"");
  EXPECT_EQ(g_tab->docUndo.size(), 0u);
  App::ctxPage = -1;
  EXPECT_FALSE(CtxLink(nullptr));
  App::ctxPage = 3;
  EXPECT_FALSE(CtxLink(nullptr));
}
}  // namespace
