// The Sign window driven in-process, and placing drawn signatures on pages.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_edit.h>
#include <functional>
#include <string>
#include <vector>
#include "core/app.h"
#include "editing/editing.h"
#include "editing/signature_picker.h"
#include "editing/signature_store.h"
#include "tests/unit/picture_files.h"
#include "tests/unit/placing_support.h"
#include "tests/unit/test_support.h"
#include "ui/theme.h"

using namespace pictest;

namespace {
// Drives the real Sign window from inside its own message loop and checks what lands on the page.
// A test fills the signature store and hands RunPicker a list of steps; InsertSignature then
// blocks while a timer runs the steps against the live window and its state. Once the window has
// closed, the test looks at the objects added to the current tab. The drawn-stroke tests skip the
// window by turning quiet mode on. Store, tab, theme and quiet flag are shared, so the fixture
// sets up and clears most of them around each test.
void ClearStore() {
  std::wstring dir = SigDir();
  WIN32_FIND_DATAW fd{};
  HANDLE f = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) return;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((dir + L"\\" + fd.cFileName).c_str());
  } while (FindNextFileW(f, &fd));
  FindClose(f);
}

// n drawn signatures, oldest first; signature i is a stroke i + 2 points long.
void FillStore(int n) {
  for (int i = 0; i < n; ++i) {
    wchar_t name[64];
    // The zero-padded index makes the names sort in the order of i, which lets a test tell
    // signatures apart by index.
    swprintf(name, 64, L"\\sig-20240101-0000%02d-000.sig", i);
    std::string text;
    // The points zigzag: signature 1 is written as 0,0;10,15;20,0; and so has three of them.
    for (int k = 0; k < i + 2; ++k) text += std::to_string(k * 10) + "," + std::to_string(k % 2 * 15) + ";";
    text += "\n";
    ASSERT_TRUE(WriteBytes(SigDir() + name, {text.begin(), text.end()}));
  }
}

// Runs the picker; each timer tick while it is open runs the next step with its window and state.
// A step returns false to be run again on the next tick. After the last step the picker is closed.
using Step = std::function<bool(HWND, SigDlg&)>;
// A timer callback without a window gets no pointer of its own, so the script and its position
// live in globals.
std::vector<Step> g_steps;
size_t g_next = 0;
int g_ticks = 0;

// Runs whenever a message loop on this thread dispatches the timer, also while a message box is
// open over the picker. A step that opened such a box with SendMessageW would not have returned
// yet, and the next tick would run it a second time.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  // 400 ticks of 20 ms are about 8 seconds. The box is dealt with before the picker because it is
  // open on top of it.
  if (++g_ticks > 400) {  // a stuck script: close whatever is open
    if (HWND box = FindWindowW(L"VarnelMsg", nullptr)) PostMessageW(box, WM_KEYDOWN, VK_ESCAPE, 0);
    if (HWND w = FindWindowW(L"VarnelSigs", nullptr)) PostMessageW(w, WM_CLOSE, 0, 0);
    return;
  }
  HWND w = FindWindowW(L"VarnelSigs", nullptr);
  if (!w) return;
  auto* d = reinterpret_cast<SigDlg*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  // The window can be found before its state pointer has been stored, so the tick is passed over.
  if (!d) return;
  if (g_next < g_steps.size()) {
    if (g_steps[g_next](w, *d)) ++g_next;
  } else if (!d->done) {
    // A picker that has already finished, for instance after a double click, is not told to close
    // again.
    SendMessageW(w, WM_CLOSE, 0, 0);
  }
}

// Needs quiet mode off, since InsertSignature otherwise places at once and no step runs. It
// returns only after the window has closed, so steps may capture the caller's locals by reference.
void RunPicker(std::vector<Step> steps) {
  g_steps = std::move(steps);
  g_next = 0;
  g_ticks = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, 20, Tick);
  InsertSignature();
  KillTimer(nullptr, timer);
  // Fails when the picker closed early or the script got stuck; without it, checks in steps that
  // never ran would go unnoticed.
  EXPECT_EQ(g_next, g_steps.size()) << "every step ran";
}

LPARAM At(POINT p) { return MAKELPARAM(p.x, p.y); }
// Cards are 190 by 112 with gaps of 12, which gives the pitch of 202 by 124 and the centre at 95,
// 56. At 96 dpi, unscrolled, card 4 is in column 1 of row 1: 22 + 202 + 95 = 319 across and 56 +
// 124 + 56 = 236 down.
POINT CardCenter(const SigDlg& d, int i) {
  return {d.grid.left + (i % 3) * ui::Dp(202) + ui::Dp(95), d.grid.top + (i / 3) * ui::Dp(124) + ui::Dp(56) - d.scroll};
}
// Gives null for an unknown id. The tests use the result directly, so they must ask only for
// buttons that exist.
const SigButton* Button(const SigDlg& d, int id) {
  for (const auto& b : d.buttons)
    if (b.id == id) return &b;
  return nullptr;
}

// The picker's client area as painted.
Pixels Grab(HWND w) {
  RECT rc;
  GetClientRect(w, &rc);
  Gdiplus::Bitmap bmp(rc.right, rc.bottom, PixelFormat32bppARGB);
  {
    Gdiplus::Graphics g(&bmp);
    HDC dc = g.GetHDC();
    // Painting into a bitmap makes the pixels independent of windows lying over the picker. GDI
    // does not maintain alpha, so callers mask it off with 0xFFFFFF before comparing.
    SendMessageW(w, WM_PRINTCLIENT, (WPARAM)dc, PRF_CLIENT);
    g.ReleaseHDC(dc);
  }
  return FromBitmap(bmp);
}

void SaveGrab(HWND w, const std::wstring& name) {
  RECT rc;
  GetClientRect(w, &rc);
  // This format has no alpha, so the saved picture is opaque. The picture is for people to look
  // at; no check depends on it.
  Gdiplus::Bitmap bmp(rc.right, rc.bottom, PixelFormat32bppRGB);
  {
    Gdiplus::Graphics g(&bmp);
    HDC dc = g.GetHDC();
    SendMessageW(w, WM_PRINTCLIENT, (WPARAM)dc, PRF_CLIENT);
    g.ReleaseHDC(dc);
  }
  CLSID png{};
  if (EncoderClsid(L"image/png", &png) >= 0) bmp.Save((TempDir() + L"\\" + name).c_str(), &png, nullptr);
}

// COLORREF keeps red in the lowest byte while the pixels keep it in the highest colour byte:
// RGB(43, 45, 49) becomes 0x2B2D31.
uint32_t Rgb(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }

class Picker : public testing::Test {
 protected:
  void SetUp() override {
    // At 96 dpi a design unit is one pixel, which lets the tests use plain numbers. It is set
    // before the fonts are made.
    ui::g_dpi = 96;
    ui::InitFonts();
    ClearStore();
    placetest::LayOut({{595, 842}});
    g_quiet = false;
  }
  void TearDown() override {
    // Quiet mode goes back on so that later tests do not open windows.
    g_quiet = true;
    ClearStore();
    placetest::Drop();
  }
};

TEST_F(Picker, MeasuresAtTheDesignDpi) {
  SIZE c = SigClientSize();
  // Three cards of 190 and two gaps of 12 make 594, and margins of 22 on both sides bring it to
  // 638.
  EXPECT_EQ(c.cx, 638);
  EXPECT_EQ(c.cy, 372);
  RunPicker({[](HWND w, SigDlg& d) {
    RECT rc;
    GetClientRect(w, &rc);
    EXPECT_EQ(rc.right, 638);
    EXPECT_EQ(rc.bottom, 372);
    EXPECT_EQ(d.grid.left, 22);
    EXPECT_EQ(d.grid.top, 56);
    EXPECT_EQ(d.grid.right, 616);
    EXPECT_EQ(d.grid.bottom, 304);
    wchar_t title[64] = {};
    GetWindowTextW(w, title, 64);
    EXPECT_STREQ(title, L"Sign");
    // Windows sends double clicks only to classes with this style. The double-click test sends its
    // message directly and would not notice if it were missing.
    EXPECT_NE(GetClassLongW(w, GCL_STYLE) & CS_DBLCLKS, 0u);
    // Buttons: three from the left, two from the right, on one row.
    EXPECT_EQ(d.buttons.size(), 5u);
    EXPECT_EQ(Button(d, 1)->rc.left, 22);
    EXPECT_EQ(Button(d, 2)->rc.left, Button(d, 1)->rc.right + 8);
    EXPECT_EQ(Button(d, 5)->rc.right, 616);
    EXPECT_EQ(Button(d, 4)->rc.right, Button(d, 5)->rc.left - 8);
    for (const auto& b : d.buttons) {
      EXPECT_EQ(b.rc.top, 372 - 46);
      EXPECT_EQ(b.rc.bottom - b.rc.top, 32);
    }
    return true;
  }});
}

TEST_F(Picker, EmptyStore) {
  RunPicker({[](HWND w, SigDlg& d) {
    EXPECT_TRUE(d.sigs.empty());
    EXPECT_EQ(d.sel, -1);
    // Enter and Delete do nothing; the place button is painted disabled.
    SendMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(w, WM_KEYDOWN, VK_DELETE, 0);
    SendMessageW(w, WM_LBUTTONDOWN, 0, At({Button(d, 4)->rc.left + 10, Button(d, 4)->rc.top + 16}));
    EXPECT_FALSE(d.done);
    EXPECT_EQ(FindWindowW(L"VarnelMsg", nullptr), nullptr);
    Pixels p = Grab(w);
    EXPECT_EQ(p.At(Button(d, 4)->rc.left + 4, Button(d, 4)->rc.top + 16) & 0xFFFFFF, Rgb(ui::DISABLED));
    // The hint text is drawn in the middle of the grid.
    int inked = 0;
    // The grid runs from 56 to 304, so its middle is at 180 and the scanned band reaches 10 pixels
    // to either side.
    for (int x = d.grid.left; x < d.grid.right; ++x)
      for (int y = 170; y < 190; ++y) inked += (p.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(inked, 50);
    return true;
  }});
  EXPECT_TRUE(g_tab->added.empty());
}

TEST_F(Picker, WheelScrollsOnlyBeyondTwoRows) {
  struct Case {
    // The limit is 124 for each row beyond the second: 7 to 9 cards fill three rows, 10 need a
    // fourth.
    int count, limit;
  } cases[] = {{6, 0}, {7, 124}, {9, 124}, {10, 248}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    ClearStore();
    FillStore(c.count);
    RunPicker({[&](HWND w, SigDlg& d) {
      EXPECT_EQ(d.sel, c.count - 1) << "the newest is selected";
      SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
      // A full notch moves 60. Reaching exactly 60 also shows that the list opens at the top
      // although the selected card is the last.
      EXPECT_EQ(d.scroll, std::min(60, c.limit));
      // Five more notches would lead to 360, past every limit in the table, so the scroll has to
      // stop at its end.
      for (int i = 0; i < 5; ++i) SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
      EXPECT_EQ(d.scroll, c.limit);
      SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
      EXPECT_EQ(d.scroll, std::max(0, c.limit - 60));
      SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 0);  // half a notch: 30
      EXPECT_EQ(d.scroll, std::max(0, c.limit - 90));
      return true;
    }});
  }
}

TEST_F(Picker, KeysClicksAndDeleting) {
  FillStore(4);
  RunPicker({[](HWND w, SigDlg& d) {
               EXPECT_EQ(d.sel, 3);
               SendMessageW(w, WM_KEYDOWN, VK_RIGHT, 0);
               EXPECT_EQ(d.sel, 3) << "no card after the last";
               // Up goes back by one card just as Left does: 3 to 2 to 1. Moving up by a row of
               // three would have led to 0.
               SendMessageW(w, WM_KEYDOWN, VK_UP, 0);
               SendMessageW(w, WM_KEYDOWN, VK_LEFT, 0);
               EXPECT_EQ(d.sel, 1);
               // A single click selects; a click in the grid beside the cards changes nothing.
               SendMessageW(w, WM_LBUTTONDOWN, 0, At(CardCenter(d, 2)));
               EXPECT_EQ(d.sel, 2);
               // This point lies where card 5 would be, and there are only four signatures.
               SendMessageW(w, WM_LBUTTONDOWN, 0, At({d.grid.right - 5, d.grid.top + 200}));
               EXPECT_EQ(d.sel, 2);
               EXPECT_FALSE(d.done);
               SendMessageW(w, WM_LBUTTONDOWN, 0, At(CardCenter(d, 3)));
               // Posted, not sent, so that this step returns before the question opens and the
               // next step can answer it.
               PostMessageW(w, WM_KEYDOWN, VK_DELETE, 0);  // asks first
               return true;
             },
             [](HWND, SigDlg&) {
               HWND box = FindWindowW(L"VarnelMsg", nullptr);
               // The box may not be open yet; returning false tries again on the next tick.
               if (!box) return false;
               PostMessageW(box, WM_KEYDOWN, 'Y', 0);
               return true;
             },
             [](HWND, SigDlg& d) {
               // The deletion can be checked only after the box has gone.
               if (FindWindowW(L"VarnelMsg", nullptr)) return false;
               EXPECT_EQ(d.sigs.size(), 3u);
               EXPECT_EQ(d.sel, 2) << "deleting the last card selects the one before";
               // Reading the store again shows that the file itself was deleted, not just its
               // card.
               EXPECT_EQ(LoadSigs().size(), 3u);
               return true;
             }});
  EXPECT_TRUE(g_tab->added.empty()) << "the close box places nothing";
}

TEST_F(Picker, DeletingTheOnlyCardLeavesNoSelection) {
  FillStore(1);
  // No window is needed here: the reload works on the state alone and must correct a selection
  // that has become too large.
  SigDlg d;
  SigDlgReload(d);
  d.sel = 0;
  DeleteFileW(d.sigs[0].path.c_str());
  SigDlgReload(d);
  EXPECT_EQ(d.sel, -1);
  EXPECT_TRUE(d.thumbs.empty());
}

TEST_F(Picker, DoubleClickPlacesThatSignature) {
  FillStore(3);
  RunPicker({[](HWND w, SigDlg& d) {
    SendMessageW(w, WM_LBUTTONDBLCLK, 0, At(CardCenter(d, 1)));
    EXPECT_TRUE(d.done);
    EXPECT_EQ(d.result, 1);
    return true;
  }});
  ASSERT_EQ(g_tab->added.size(), 1u);
  ASSERT_EQ(App::signature.size(), 1u);
  EXPECT_EQ(App::signature[0].size(), 3u) << "signature 1 has three points";
  EXPECT_EQ(FPDFPageObj_GetType(g_tab->added[0].obj), FPDF_PAGEOBJ_PATH);
}

TEST_F(Picker, PlacesAnImageSignature) {
  std::wstring dir = TempDir();
  // The bar covers x 21 to 379 of a 400 pixel picture. The import trims the white around it, hence
  // the 372 pixels below.
  ASSERT_TRUE(WritePicture(dir + L"\\ink.png", 400, 100,
                           [](int x, int y) { return y > 40 && y < 60 && x > 20 && x < 380 ? 0xFF000000u : 0xFFFFFFFFu; }));
  ASSERT_TRUE(ImportSigImage(dir + L"\\ink.png", NewSigPath(L".png")));
  RunPicker({[](HWND w, SigDlg& d) {
    EXPECT_EQ(d.sigs.size(), 1u);
    EXPECT_NE(d.thumbs[0], nullptr);
    SendMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
    return true;
  }});
  ASSERT_EQ(g_tab->added.size(), 1u);
  FPDF_PAGEOBJECT img = g_tab->added[0].obj;
  EXPECT_EQ(FPDFPageObj_GetType(img), FPDF_PAGEOBJ_IMAGE);
  float l, b, r, t;
  FPDFPageObj_GetBounds(img, &l, &b, &r, &t);
  // 372 x 0.75 would be 279 points, so the limit of 0.3 x 595 = 178.5 decides.
  EXPECT_NEAR(r - l, 0.3 * 595, 0.01) << "372 pixels x 0.75 is wider than 30% of the page";
  EXPECT_EQ(App::toast, L"Drag the signature into place; drag its bottom-right corner to resize");
}

TEST_F(Picker, LooksInBothThemes) {
  FillStore(5);
  std::wstring dir = TempDir();
  ASSERT_TRUE(WritePicture(dir + L"\\ink.png", 300, 100, [](int x, int y) {
    // A striped ellipse with half-axes of 90 and 30 pixels.
    return (x - 150) * (x - 150) / 9 + (y - 50) * (y - 50) < 900 && (x + y) % 7 < 3 ? 0xFF102080u : 0xFFFFFFFFu;
  }));
  // The 2024 names of FillStore sort before this one, which makes the picture the newest: card 5,
  // the last in the second row.
  ASSERT_TRUE(ImportSigImage(dir + L"\\ink.png", SigDir() + L"\\sig-20250101-000000-000.png"));
  for (int theme : {1, 2}) {
    int keep = App::themeSet;
    App::themeSet = theme;
    ApplyTheme();
    RunPicker({[&](HWND w, SigDlg& d) {
      Pixels p = Grab(w);
      COLORREF bg = theme == 2 ? RGB(43, 45, 49) : RGB(255, 255, 255);
      EXPECT_EQ(p.At(5, 5) & 0xFFFFFF, Rgb(bg));
      EXPECT_EQ(p.At(5, 372 - 5) & 0xFFFFFF, Rgb(theme == 2 ? RGB(36, 38, 42) : RGB(245, 246, 249)));
      // Cards are white in both themes; the selected (newest) one is outlined in the accent colour.
      RECT card{d.grid.left + 2 * 202, d.grid.top + 124, d.grid.left + 2 * 202 + 190, d.grid.top + 124 + 112};
      EXPECT_EQ(p.At(card.left + 6, card.top + 50) & 0xFFFFFF, 0xFFFFFFu);
      EXPECT_EQ(p.At(card.left, card.top + 50) & 0xFFFFFF, Rgb(ui::ACCENT));
      SaveGrab(w, theme == 2 ? L"sign-dark.png" : L"sign-light.png");
      return true;
    }});
    // The theme is global and the fixture does not restore it.
    App::themeSet = keep;
    ApplyTheme();
  }
}

// Placing drawn strokes.
class Drawn : public Picker {};

float PathWidth(FPDF_PAGEOBJECT obj) {
  float w = 0;
  FPDFPageObj_GetStrokeWidth(obj, &w);
  return w;
}

TEST_F(Drawn, ScaledToThirtyPercentOfThePage) {
  g_quiet = true;
  // The scale is 178.5 divided by the width of all strokes together, and the 2.2 line width is
  // scaled with it. The last signature is 2995 wide, so its line would be only 0.13 and is raised
  // to 0.8. Its single-point and empty strokes must do no harm.
  struct Case {
    std::vector<std::vector<Gdiplus::PointF>> sig;
    double width, stroke;
  } cases[] = {
      {{{{0, 60}, {40, 0}, {80, 60}, {120, 10}, {170, 50}}, {{10, 75}, {180, 70}}}, 178.5, 2.2 * 178.5 / 180},
      {{{{0, 0}, {100, 0}}}, 178.5, 2.2 * 178.5 / 100},
      {{{{5, 5}}, {}, {{5, 5}, {3000, 10}}}, 178.5, 0.8},  // thin strokes at least 0.8
  };
  for (const auto& c : cases) {
    placetest::LayOut({{595, 842}});
    App::signature = c.sig;
    // Starts from another tool so that the change to Select can be seen.
    App::tool = Tool::Draw;
    InsertSignature();  // quiet mode places at once
    ASSERT_EQ(g_tab->added.size(), 1u);
    FPDF_PAGEOBJECT path = g_tab->added[0].obj;
    // The box has to span the points alone; with the line width added it would be wider than
    // 178.5.
    FS_RECTF box = placetest::PointBox(path);
    float l = box.left, r = box.right, b = box.bottom, t = box.top;
    float sw = PathWidth(path);
    EXPECT_NEAR(r - l, c.width, 0.1);
    EXPECT_NEAR(sw, c.stroke, 0.01);
    unsigned rr, gg, bb, aa;
    FPDFPageObj_GetStrokeColor(path, &rr, &gg, &bb, &aa);
    EXPECT_EQ(rr, 20u);
    EXPECT_EQ(gg, 30u);
    EXPECT_EQ(bb, 110u);
    EXPECT_EQ(FPDFPageObj_GetLineCap(path), FPDF_LINECAP_ROUND);
    EXPECT_EQ(FPDFPageObj_GetLineJoin(path), FPDF_LINEJOIN_ROUND);
    // Both start at values the checks reject, so a call that fills in nothing fails the test.
    int fill = -1;
    FPDF_BOOL stroke = 0;
    FPDFPath_GetDrawMode(path, &fill, &stroke);
    EXPECT_EQ(fill, FPDF_FILLMODE_NONE);
    EXPECT_TRUE(stroke);
    double cx, cy;
    ViewCenter(0, cx, cy);
    EXPECT_NEAR((l + r) / 2, cx, 0.05);
    EXPECT_NEAR((b + t) / 2, cy, 0.05);
    EXPECT_EQ(g_tab->selAdded, 0);
    EXPECT_EQ(App::tool, Tool::Select);
    placetest::Drop();
  }
}

TEST_F(Drawn, TooNarrowIsIgnored) {
  g_quiet = true;
  // No points, one point, a stroke 1.9 wide and two empty strokes. Scaling 1.9 up to 178.5 would
  // make its height of 80 over 7500 points.
  for (auto sig : std::vector<std::vector<std::vector<Gdiplus::PointF>>>{
           {}, {{{50, 50}}}, {{{0, 0}, {1.9f, 80}}}, {{}, {}}}) {
    App::signature = sig;
    App::toast.clear();
    PlaceSignatureStrokes();
    EXPECT_TRUE(g_tab->added.empty());
    EXPECT_TRUE(App::toast.empty());
  }
}

TEST_F(Drawn, UprightOnRotatedPages) {
  g_quiet = true;
  // A horizontal stroke with a tick going up at its left end: shown wide, with the tick up on the left;
  // 30% of the page's width as shown.
  for (int quarter = 0; quarter < 4; ++quarter) {
    SCOPED_TRACE(quarter * 90);
    placetest::LayOut({{595, 842}}, quarter);
    App::signature = {{{0, 0}, {0, 50}, {200, 50}}};
    PlaceSignatureStrokes();
    placetest::Shown s = placetest::Show(0);
    RECT box = s.InkBox();
    // The scale follows the width as shown, so a quarter turn measures against the 842 side. Ink
    // reaches half a line width past the points at either end, which adds one full line width to
    // each dimension.
    double scale = 0.3 * s.w / 200, stroke = scale * 2.2;
    EXPECT_NEAR(box.right - box.left, 200 * scale + stroke, 3);
    EXPECT_NEAR(box.bottom - box.top, 50 * scale + stroke, 3);
    // Top-right corner empty, top-left inked (the tick).
    EXPECT_TRUE(s.Ink(box.left + 1, box.top + 3));
    EXPECT_FALSE(s.Ink(box.right - 5, box.top + 3));
    placetest::Drop();
  }
}
}  // namespace
