// Form-field input with the pointer as the window gets it: a press on another page while a field has the focus,
// the keys held with a press reaching a list box, a double click reaching a text field, and the row of an open
// drop-down list that the pointer marks drawn as chosen.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_annot.h>
#include <fpdf_formfill.h>
#include <string>
#include <vector>
#include "core/app.h"
#include "editing/editing.h"
#include "editing/forms.h"
#include "shell/render_cache.h"
#include "shell/view.h"
#include "tests/unit/markup_support.h"
#include "tests/unit/view_support.h"

namespace {
// The first widget of the named field, searched page by page; null without one. The caller closes it.
FPDF_ANNOTATION Widget(const char* name, int* page = nullptr) {
  std::wstring want(name, name + strlen(name));
  for (int p = 0; p < FPDF_GetPageCount(g_tab->pdf.doc); ++p) {
    FPDF_PAGE pg = g_tab->pdf.Page(p);
    for (int i = 0; i < FPDFPage_GetAnnotCount(pg); ++i) {
      FPDF_ANNOTATION a = FPDFPage_GetAnnot(pg, i);
      FPDF_WCHAR buf[256] = {};
      FPDFAnnot_GetFormFieldName(g_tab->pdf.form, a, buf, sizeof buf);
      if (std::wstring(reinterpret_cast<wchar_t*>(buf)) == want) {
        if (page) *page = p;
        return a;
      }
      FPDFPage_CloseAnnot(a);
    }
  }
  return nullptr;
}

std::wstring Value(const char* name) {
  FPDF_ANNOTATION a = Widget(name);
  if (!a) return L"<none>";
  FPDF_WCHAR value[256] = {};
  FPDFAnnot_GetFormFieldValue(g_tab->pdf.form, a, value, sizeof value);
  FPDFPage_CloseAnnot(a);
  return reinterpret_cast<wchar_t*>(value);
}

// The options of a list box that are chosen, by label.
std::vector<std::wstring> Chosen(const char* name) {
  std::vector<std::wstring> out;
  FPDF_ANNOTATION a = Widget(name);
  if (!a) return {L"<none>"};
  for (int i = 0; i < FPDFAnnot_GetOptionCount(g_tab->pdf.form, a); ++i) {
    if (!FPDFAnnot_IsOptionSelected(g_tab->pdf.form, a, i)) continue;
    FPDF_WCHAR label[64] = {};
    FPDFAnnot_GetOptionLabel(g_tab->pdf.form, a, i, label, sizeof label);
    out.push_back(reinterpret_cast<wchar_t*>(label));
  }
  FPDFPage_CloseAnnot(a);
  return out;
}

void Type(const wchar_t* text) {
  for (const wchar_t* c = text; *c; ++c) SendMessageW(App::hwnd, WM_CHAR, *c, 0);
}

// A click as the mouse gives it to the window, with the keys held (MK_CONTROL, MK_SHIFT).
void Click(POINT pt, UINT keys = 0) {
  LPARAM at = MAKELPARAM(pt.x, pt.y);
  SendMessageW(App::hwnd, WM_MOUSEMOVE, keys, at);
  SendMessageW(App::hwnd, WM_LBUTTONDOWN, keys | MK_LBUTTON, at);
  SendMessageW(App::hwnd, WM_LBUTTONUP, keys, at);
}

void DoubleClick(POINT pt) {
  Click(pt);
  LPARAM at = MAKELPARAM(pt.x, pt.y);
  SendMessageW(App::hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageW(App::hwnd, WM_LBUTTONUP, 0, at);
}

// form-cropped-2p.pdf: page 1 is cropped to its top half, which shows the text field "name1" and hides the list
// box "list1"; page 2 shows "name2" and "list2" whole. Both list boxes allow several choices: "one" to "ten" in
// rows of 14.1 points below a one-point border.
constexpr double kListTop = 360, kRow = 14.1;
POINT NameField(int page) { return At(190, 692, page); }
POINT Option(int page, int index) { return At(190, kListTop - 1 - (index + 0.5) * kRow, page); }

class CroppedForm : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenMarkup(L"form-cropped-2p.pdf"));
    SetZoom(2, 96 * 0.5 / 72);  // both pages in the view
    for (POINT pt : {NameField(0), NameField(1), Option(1, 9)}) ASSERT_TRUE(PtInRect(&App::rcView, pt));
  }
  void TearDown() override { CloseMarkup(); }
};

// Typing on page 1, then a click on page 2's text field: the press goes to that field, not to page 1's list
// hidden below the crop, where page 1's space puts it.
TEST_F(CroppedForm, APressOnAnotherPageGoesWhereItLands) {
  Click(NameField(0));
  ASSERT_TRUE(g_tab->formFocus);
  Type(L"abc");
  Click(NameField(1));
  EXPECT_TRUE(g_tab->formFocus);
  EXPECT_EQ(g_tab->formPage, 1);
  Type(L"XYZ");
  EXPECT_TRUE(FormKey(VK_ESCAPE));
  EXPECT_EQ(Value("name1"), L"abc");
  EXPECT_EQ(Value("name2"), L"XYZ");
  EXPECT_TRUE(Chosen("list1").empty());
  // Moves over page 2 are not page 1's either.
  Click(NameField(0));
  SendMessageW(App::hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(NameField(1).x, NameField(1).y));
  EXPECT_FALSE(OverFocusedField());
  FormKey(VK_ESCAPE);
}

// The keys held with each click reach the list box: after a click on "five", a plain click on "seven" chooses it
// alone, Ctrl adds it, Shift extends the choice to it. The field holds the choice once it lets go.
TEST_F(CroppedForm, CtrlAndShiftClicksAddToTheChoice) {
  const struct {
    UINT keys;
    std::vector<std::wstring> chosen;
  } cases[] = {
      {0, {L"seven"}},
      {MK_CONTROL, {L"five", L"seven"}},
      {MK_SHIFT, {L"five", L"six", L"seven"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "keys " << c.keys);
    Click(Option(1, 4));
    Click(Option(1, 6), c.keys);
    EXPECT_TRUE(FormKey(VK_ESCAPE));
    EXPECT_EQ(Chosen("list2"), c.chosen);
  }
}

// A double click in a filled text field reaches it as a double click, which selects its text; a single click
// there only places the caret.
TEST_F(CroppedForm, ADoubleClickSelectsTheText) {
  Click(NameField(1));
  Type(L"hello world");
  FormKey(VK_ESCAPE);
  auto selected = [] {
    FPDF_WCHAR buf[128] = {};
    FORM_GetSelectedText(g_tab->pdf.form, g_tab->pdf.Page(1), buf, sizeof buf);
    return std::wstring(reinterpret_cast<wchar_t*>(buf));
  };
  Click(NameField(1));
  EXPECT_EQ(selected(), L"");
  FormKey(VK_ESCAPE);
  DoubleClick(NameField(1));
  EXPECT_TRUE(g_tab->formFocus);
  EXPECT_EQ(selected(), L"hello world");
  FormKey(VK_ESCAPE);
  EXPECT_EQ(Value("name2"), L"hello world");
}
}  // namespace
