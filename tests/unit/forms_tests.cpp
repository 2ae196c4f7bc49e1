// Form-field input: which presses reach a field, typing, the keys a field takes and those it leaves to the
// window, the typed value committed before commands read the document, drop-down lists chosen with the pointer,
// and real-world forms.
#include <gtest/gtest.h>
#include <windows.h>
#include <fpdf_annot.h>
#include <fpdf_doc.h>
#include <fpdf_edit.h>
#include <fpdf_formfill.h>
#include <fpdf_transformpage.h>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include "core/app.h"
#include "core/form_values.h"
#include "core/save.h"
#include "editing/editing.h"
#include "editing/forms.h"
#include "editing/links.h"
#include "operations/operations.h"
#include "operations/page_ops.h"
#include "shell/commands.h"
#include "shell/keys.h"
#include "shell/render_cache.h"
#include "shell/view.h"
#include "tests/unit/doc_test.h"
#include "tests/unit/markup_support.h"
#include "tests/unit/view_support.h"

namespace {
// Holds Ctrl (and Shift) down in this thread's key state for the lifetime of the object.
class Keys {
 public:
  explicit Keys(bool ctrl, bool shift = false) {
    GetKeyboardState(saved_);
    BYTE state[256];
    memcpy(state, saved_, sizeof state);
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
  }
  ~Keys() { SetKeyboardState(saved_); }

 private:
  BYTE saved_[256];
};

void SetClipboardText(const wchar_t* text) {
  ASSERT_TRUE(OpenClipboard(App::hwnd));
  EmptyClipboard();
  if (text) {
    size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(mem), text, bytes);
    GlobalUnlock(mem);
    SetClipboardData(CF_UNICODETEXT, mem);
  }
  CloseClipboard();
}

// Puts exactly these UTF-16 units on the clipboard, with no terminating zero unless they hold one.
void SetClipboardUnits(const std::wstring& units) {
  ASSERT_TRUE(OpenClipboard(App::hwnd));
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, units.size() * sizeof(wchar_t));
  memcpy(GlobalLock(mem), units.data(), units.size() * sizeof(wchar_t));
  GlobalUnlock(mem);
  SetClipboardData(CF_UNICODETEXT, mem);
  CloseClipboard();
}

// The value of the named field, from its first widget in page order; "<none>" without one.
std::wstring FieldValue(const char* name) {
  std::wstring want(name, name + strlen(name));
  for (int p = 0; p < FPDF_GetPageCount(g_tab->pdf.doc); ++p) {
    FPDF_PAGE page = g_tab->pdf.Page(p);
    for (int i = 0; i < FPDFPage_GetAnnotCount(page); ++i) {
      FPDF_ANNOTATION a = FPDFPage_GetAnnot(page, i);
      FPDF_WCHAR buf[256] = {};
      FPDFAnnot_GetFormFieldName(g_tab->pdf.form, a, buf, sizeof buf);
      FPDF_WCHAR value[256] = {};
      bool found = std::wstring(reinterpret_cast<wchar_t*>(buf)) == want &&
                   FPDFAnnot_GetFormFieldValue(g_tab->pdf.form, a, value, sizeof value) > 0;
      FPDFPage_CloseAnnot(a);
      if (found) return reinterpret_cast<wchar_t*>(value);
    }
  }
  return L"<none>";
}

void Type(const wchar_t* text) {
  for (const wchar_t* c = text; *c; ++c) FormChar(*c);
}

class Forms : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OpenMarkup(L"form-text-check.pdf")); }
  void TearDown() override {
    App::tool = Tool::Select;
    CloseMarkup();
  }
  // Presses and releases the left button on the text field, as the pointer handlers do.
  static bool Tap(POINT pt) {
    bool taken = FormDown(0, pt);
    if (taken) FormMouse(pt, true);
    App::drag = 0;
    return taken;
  }
  static POINT Text() { return At(300, 400); }
  static POINT Check() { return At(90, 690); }
};

TEST_F(Forms, FieldsUnderThePointerByTool) {
  EXPECT_EQ(FormFieldAt(0, Text()), FPDF_FORMFIELD_TEXTFIELD);
  EXPECT_EQ(FormFieldAt(0, Check()), FPDF_FORMFIELD_CHECKBOX);
  EXPECT_EQ(FormFieldAt(0, At(300, 100)), -1);
  EXPECT_EQ(FormFieldAt(-1, Text()), -1);
  const std::pair<Tool, bool> tools[] = {{Tool::Select, true}, {Tool::Hand, true},      {Tool::AddText, false},
                                         {Tool::Draw, false},  {Tool::Highlight, false}, {Tool::Edit, false},
                                         {Tool::Note, false},  {Tool::Redact, false},    {Tool::Link, false}};
  for (auto [tool, takes] : tools) {
    App::tool = tool;
    EXPECT_EQ(FormFieldAt(0, Text()) >= 0, takes) << (int)tool;
    EXPECT_EQ(FormDown(0, Text()), takes) << (int)tool;
    EXPECT_EQ(g_tab->formFocus, takes) << (int)tool;
    if (takes) {
      EXPECT_EQ(App::drag, DragMode::Form);
    }
    FormKey(VK_ESCAPE);
    App::drag = 0;
  }
}

TEST_F(Forms, TypingEscapeAndPressOutside) {
  ASSERT_TRUE(Tap(Text()));
  EXPECT_TRUE(g_tab->formFocus);
  EXPECT_EQ(g_tab->formPage, 0);
  Type(L"abc");
  // Esc only ends the focus, and commits the value.
  EXPECT_TRUE(FormKey(VK_ESCAPE));
  EXPECT_FALSE(g_tab->formFocus);
  EXPECT_EQ(g_tab->formPage, 0);
  EXPECT_EQ(FieldValue("name"), L"abc");
  // Without the focus keys and characters are not taken.
  EXPECT_FALSE(FormKey('X'));
  FormChar(L'X');
  EXPECT_EQ(FieldValue("name"), L"abc");
  // A press beside every field ends the focus.
  ASSERT_TRUE(Tap(Text()));
  EXPECT_FALSE(FormDown(0, At(300, 100)));
  EXPECT_FALSE(g_tab->formFocus);
  // The check box takes a click.
  EXPECT_EQ(FieldValue("agree"), L"Off");
  ASSERT_TRUE(Tap(Check()));
  EXPECT_EQ(FieldValue("agree"), L"Yes");
}

TEST_F(Forms, KeysTakenAndLeft) {
  ASSERT_TRUE(Tap(Text()));
  Type(L"hello");
  {
    Keys ctrl(true);
    // Ctrl+A then Ctrl+V: the clipboard's text replaces the whole value.
    EXPECT_TRUE(FormKey('A'));
    SetClipboardText(L"pasted");
    EXPECT_TRUE(FormKey('V'));
    FormKey(VK_ESCAPE);
    EXPECT_EQ(FieldValue("name"), L"pasted");
    ASSERT_TRUE(Tap(Text()));
    // An empty clipboard: Ctrl+V is taken and changes nothing.
    SetClipboardText(nullptr);
    EXPECT_TRUE(FormKey('A'));
    EXPECT_TRUE(FormKey('V'));
    EXPECT_TRUE(FormKey('Z'));
    // Other Ctrl keys go to the window's shortcuts.
    EXPECT_FALSE(FormKey('S'));
    EXPECT_FALSE(FormKey('O'));
    EXPECT_FALSE(FormKey(VK_F5));
  }
  // Function keys reach the window; other keys go to the field.
  for (WPARAM f : {(WPARAM)VK_F1, (WPARAM)VK_F5, (WPARAM)VK_F24}) EXPECT_FALSE(FormKey(f)) << f;
  EXPECT_TRUE(FormKey(VK_END));
  {
    Keys shift(false, true);
    EXPECT_TRUE(FormKey(VK_HOME));  // Shift+Home selects to the start
  }
  FormChar(L'Q');  // replaces the selection
  EXPECT_TRUE(FormKey(VK_ESCAPE));
  EXPECT_EQ(FieldValue("name"), L"Q");
}

// The clipboard's text; "<none>" without any.
std::wstring ClipboardText() {
  std::wstring out = L"<none>";
  if (!OpenClipboard(App::hwnd)) return out;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) ClipboardBlockText(data, out);
  CloseClipboard();
  return out;
}

// The text of the focused field as it stands while being typed.
std::wstring FocusedText() {
  FPDF_PAGE page = g_tab->pdf.Page(g_tab->formPage);
  unsigned long bytes = FORM_GetFocusedText(g_tab->pdf.form, page, nullptr, 0);
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (bytes) FORM_GetFocusedText(g_tab->pdf.form, page, text.data(), bytes);
  return text.c_str();
}

// Ctrl+A, C, X, V and Z in a text field act on the field's own text and selection, as in any text box, and so
// does the Copy command of the menus while the field has the focus. A password field copies and cuts nothing, as
// no password box does: the clipboard keeps what it held and the field its text, while paste and typing still
// work. Each step: the key (0: the Copy command), then the clipboard and the field's text after it.
TEST_F(Forms, CtrlKeysCopyCutPasteAndUndoInTheField) {
  struct Step {
    char key;
    const wchar_t* clipboard;
    const wchar_t* text;
  };
  const struct {
    const wchar_t* file;
    POINT field;
    const wchar_t* typed;  // typed after the press, before the steps
    std::vector<Step> steps;
    const wchar_t* typedAfter;  // typed at the end, then the field's value once the focus ends; the last case keeps it
    const char* name;
    const wchar_t* value;
  } cases[] = {
      {L"form-password.pdf", At(300, 510), L"",
       {
           {'A', L"before", L"hunter2pass"},
           {'C', L"before", L"hunter2pass"},
           {0, L"before", L"hunter2pass"},
           {'X', L"before", L"hunter2pass"},
           {'A', L"before", L"hunter2pass"},
           {'V', L"before", L"before"},
           {'A', L"before", L"before"},
           {'X', L"before", L"before"},
       },
       L"!", "secret", L"before!"},
      {L"form-text-check.pdf", Text(), L"hello",
       {
           {'C', L"before", L"hello"},     // nothing selected: the clipboard stays as it was
           {0, L"before", L"hello"},       // nor does the Copy command take the page's text
           {'A', L"before", L"hello"},
           {'C', L"hello", L"hello"},
           {'X', L"hello", L""},
           {'Z', L"hello", L"hello"},      // the cut is taken back as typing is
           {'A', L"hello", L"hello"},
           {'V', L"hello", L"hello"},
           {'V', L"hello", L"hellohello"},
           {'Z', L"hello", L"hello"},
           {'A', L"hello", L"hello"},
           {'X', L"hello", L""},
           {'V', L"hello", L"hello"},
           {'A', L"hello", L"hello"},
       },
       nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.file));
    CloseMarkup();
    ASSERT_TRUE(OpenMarkup(c.file));
    ASSERT_TRUE(Tap(c.field));
    Type(c.typed);
    SetClipboardText(L"before");
    {
      Keys ctrl(true);
      for (const Step& step : c.steps) {
        SCOPED_TRACE(step.key ? std::string(1, step.key) : std::string("Copy command"));
        if (step.key) {
          EXPECT_TRUE(FormKey(step.key));
        } else {
          Command(CmdCopy, -1);
        }
        EXPECT_EQ(ClipboardText(), step.clipboard);
        EXPECT_EQ(FocusedText(), step.text);
      }
    }
    if (!c.name) continue;
    EXPECT_TRUE(FormKey(VK_END));
    Type(c.typedAfter);
    EXPECT_TRUE(FormKey(VK_ESCAPE));
    EXPECT_EQ(FieldValue(c.name), c.value);
  }
  Keys ctrl(true);
  SetClipboardText(L"before");
  Command(CmdCopy, -1);  // everything is selected
  EXPECT_EQ(ClipboardText(), L"hello");
  EXPECT_TRUE(FormKey('X'));
  EXPECT_TRUE(FormKey(VK_ESCAPE));
  EXPECT_EQ(FieldValue("name"), L"");
  EXPECT_EQ(ClipboardText(), L"hello");
}

// A field that takes the focus leaves no object, content box or page text selected behind it, and no key meant
// for the field (Delete above all, also when the field's page cannot be had) removes an object.
TEST_F(Forms, FocusOnAFieldDropsEverySelection) {
  App* a = g_tab;
  FPDF_PAGEOBJECT rect = FPDFPageObj_CreateNewRect(400, 100, 50, 30);
  AddObj(0, rect, a->nextGroup++);
  a->selAdded = (int)a->added.size() - 1;
  a->boxSel = true;
  a->selPage = 0;
  a->selStart = 0;
  a->selEnd = 3;
  ASSERT_TRUE(Tap(Text()));
  EXPECT_EQ(a->selAdded, -1);
  EXPECT_FALSE(a->boxSel);
  EXPECT_EQ(a->selPage, -1);
  EXPECT_EQ(a->selStart, -1);
  EXPECT_EQ(a->selEnd, -1);
  Type(L"abc");
  EXPECT_TRUE(OnKey(VK_DELETE));   // goes to the field
  EXPECT_TRUE(OnKey(VK_ESCAPE));   // ends the focus only
  EXPECT_FALSE(a->formFocus);
  EXPECT_TRUE(OnKey(VK_DELETE));
  ASSERT_EQ(a->added.size(), 1u);
  EXPECT_EQ(a->added[0].obj, rect);
  // Focus on a field whose page cannot be had: the field takes nothing, yet Delete removes nothing either.
  a->selAdded = 0;
  a->formFocus = true;
  a->formPage = 99;
  EXPECT_FALSE(FormKey(VK_DELETE));
  EXPECT_TRUE(OnKey(VK_DELETE));
  EXPECT_EQ(a->added.size(), 1u);
  a->formFocus = false;
  a->formPage = 0;
  a->selAdded = -1;
}

// Another program's clipboard block need not end in a zero: the text stops at the block's end or at its
// first zero. A block shrunk in place keeps its old units past its end, where an unbounded read runs on.
TEST(ClipboardBlock, TextEndsAtTheBlockOrItsFirstZero) {
  const struct {
    std::wstring units;
    std::wstring text;
  } cases[] = {
      {L"ab", L"ab"},
      {std::wstring(L"cd\0ef", 5), L"cd"},
  };
  for (auto& c : cases) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 4000);
    ASSERT_TRUE(mem);
    wmemset(static_cast<wchar_t*>(GlobalLock(mem)), L'x', 2000);
    GlobalUnlock(mem);
    HGLOBAL shrunk = GlobalReAlloc(mem, c.units.size() * sizeof(wchar_t), GMEM_MOVEABLE);
    ASSERT_TRUE(shrunk);
    memcpy(GlobalLock(shrunk), c.units.data(), c.units.size() * sizeof(wchar_t));
    GlobalUnlock(shrunk);
    std::wstring text;
    ASSERT_TRUE(ClipboardBlockText(shrunk, text));
    EXPECT_EQ(text, c.text);
    GlobalFree(shrunk);
  }
}

// Pasting through the clipboard: the text up to its first zero replaces the selection.
TEST_F(Forms, PasteStopsAtTheFirstZero) {
  ASSERT_TRUE(Tap(Text()));
  Keys ctrl(true);
  SetClipboardUnits(std::wstring(L"cd\0ef", 6));
  EXPECT_TRUE(FormKey('A'));
  EXPECT_TRUE(FormKey('V'));
  FormKey(VK_ESCAPE);
  EXPECT_EQ(FieldValue("name"), L"cd");
}

// The filter of the first image of the page; empty without one.
std::string ImageFilter(int page) {
  FPDF_PAGE p = g_tab->pdf.Page(page);
  for (int i = 0; i < FPDFPage_CountObjects(p); ++i) {
    FPDF_PAGEOBJECT o = FPDFPage_GetObject(p, i);
    char name[64] = {};
    if (FPDFPageObj_GetType(o) == FPDF_PAGEOBJ_IMAGE && FPDFImageObj_GetImageFilter(o, 0, name, sizeof name))
      return name;
  }
  return "";
}

int LinkCount(int page) {
  int pos = 0, count = 0;
  FPDF_LINK link = nullptr;
  while (FPDFLink_Enumerate(g_tab->pdf.Page(page), &pos, &link)) ++count;
  return count;
}

// A value still being typed reaches the document before every command that reads it or replaces it: the field
// lets go and the document holds the value, also after the commands that rewrite and reload it. (In quiet mode
// the file and folder choosers answer with nothing, so Save as, Extract, Combine, Split and the exports stop
// there; e2e.test_forms checks the files that Split and Combine write.) View commands leave the field typing.
TEST_F(Forms, TypedValueReachesTheDocumentBeforeACommandReadsIt) {
  const int reads[] = {CmdSaveAs,       CmdRotatePage,      CmdRotateAll,      CmdDeletePage,     CmdExtractPage,
                       CmdInsertFiles,  CmdMovePageUp,      CmdMovePageDown,   CmdCombine,        CmdSplit,
                       CmdToJpg,        CmdToText,          CmdToWord,         CmdPageNumbers,    CmdWatermark,
                       CmdOrganize,     CmdRotateLeft,      CmdProperties,     CmdCrop,           CmdHeaderFooter,
                       CmdApplyRedactions, CmdCompare,      CmdCompress,       CmdProtect,        CmdAddBookmark,
                       CmdRenameBookmark, CmdDeleteBookmark, CmdRemoveLink,     CmdUndo};
  const int views[] = {CmdZoomIn, CmdNextPage, CmdFitPage, CmdFindNext, CmdCopy, CmdThumbnails};
  auto typing = [] {
    CloseMarkup();
    if (!OpenMarkup(L"form-text-check.pdf")) return false;
    if (!Tap(Text())) return false;
    Type(L"typed");
    return FieldValue("name") != L"typed";  // not in the document yet
  };
  for (int id : reads) {
    ASSERT_TRUE(typing()) << id;
    Command(id, -1);
    EXPECT_FALSE(g_tab->formFocus) << id;
    EXPECT_EQ(FieldValue("name"), L"typed") << id;
    g_tab->organize = false;
  }
  for (int id : views) {
    ASSERT_TRUE(typing()) << id;
    Command(id, -1);
    EXPECT_TRUE(g_tab->formFocus) << id;
    Type(L"!");
    EXPECT_TRUE(FormKey(VK_ESCAPE));
    EXPECT_EQ(FieldValue("name"), L"typed!") << id;
  }
  App::showSide = false;
}

// Only a signature that is there makes a form signed. A signature field still waiting to be signed (no value,
// a value without /Contents, or one with room made for the bytes but none written) leaves the form open: the
// text typed is saved and the signatures panel lists nothing. A signed form, with such a field beside its
// signature or not, takes no input, is saved as it was loaded and lists its one signature.
TEST_F(Forms, OnlyASignatureThatIsThereMakesAFormSigned) {
  struct Case {
    const wchar_t* file;
    bool isSigned;
  };
  const Case cases[] = {{L"form-sig-blank.pdf", false},
                        {L"form-sig-blank-value.pdf", false},
                        {L"form-sig-blank-zeros.pdf", false},
                        {L"form-signed.pdf", true},
                        {L"form-signed-and-blank.pdf", true}};
  const std::wstring saved = TempDir() + L"\\signature-fields.pdf";
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.file));
    CloseMarkup();
    ASSERT_TRUE(OpenMarkup(c.file));
    EXPECT_EQ(g_tab->isSigned, c.isSigned);
    EXPECT_EQ(g_tab->ReadOnly(), c.isSigned);
    ASSERT_EQ(g_tab->sigs.size(), c.isSigned ? 1u : 0u);
    ShowSignatures();
    EXPECT_EQ(App::toast.rfind(c.isSigned ? L"Signature 1 / 1 " : L"This document has no digital signature", 0), 0u)
        << Utf8(App::toast);
    for (Tool t : {Tool::Hand, Tool::Select}) {
      App::tool = t;
      EXPECT_EQ(FormFieldAt(0, Text()) >= 0, !c.isSigned);
    }
    EXPECT_EQ(Tap(Text()), !c.isSigned);
    Type(L"abc");
    ASSERT_TRUE(SaveTo(saved));
    std::vector<uint8_t> bytes = ReadBytes(saved);
    if (c.isSigned) {
      EXPECT_EQ(bytes, ReadBytes(FixturePath(c.file)));
      continue;
    }
    PdfDoc doc;
    ASSERT_TRUE(doc.Load(std::move(bytes), nullptr));
    std::vector<FormFieldValue> values = ReadFormValues(doc);
    const FormFieldValue* name = FindField(values, L"name");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->value, L"abc");
    int signatureFields = 0;  // the signature field stays, still to be signed
    FPDF_PAGE page = doc.Page(0);
    for (int i = 0; page && i < FPDFPage_GetAnnotCount(page); ++i) {
      FPDF_ANNOTATION a = FPDFPage_GetAnnot(page, i);
      signatureFields += FPDFAnnot_GetFormFieldType(doc.form, a) == FPDF_FORMFIELD_SIGNATURE;
      FPDFPage_CloseAnnot(a);
    }
    EXPECT_EQ(signatureFields, 1);
  }
  DeleteFileW(saved.c_str());
}

// Real-world forms: every field takes the focus and typing, and the document saves.
// The folder of the real-world documents as the program sees it; empty when it is not given.
std::wstring CorpusFolder() {
  const char* corpus = getenv("VARNEL_CORPUS");
  std::wstring folder = corpus ? std::wstring(corpus, corpus + strlen(corpus)) : L"";
  for (wchar_t& c : folder)
    if (c == L'/') c = L'\\';
  if (!folder.empty() && folder[0] == L'\\') folder = L"Z:" + folder;
  return folder;
}

TEST(FormsCorpus, EveryFieldTakesFocusAndTyping) {
  std::wstring folder = CorpusFolder();
  const wchar_t* names[] = {L"form-all-field-types.pdf", L"form-text-radio-check-combo.pdf",
                            L"form-xrefstream-push-list.pdf"};
  const char* out = getenv("VARNEL_FORMS_OUT");
  std::wstring outDir = out ? std::wstring(out, out + strlen(out)) : TempDir();
  for (wchar_t& c : outDir)
    if (c == L'/') c = L'\\';
  if (!outDir.empty() && outDir[0] == L'\\') outDir = L"Z:" + outDir;
  CreateDirectoryW(outDir.c_str(), nullptr);
  int tried = 0;
  for (const wchar_t* name : names) {
    std::wstring path = folder + L"\\" + name;
    if (folder.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    ASSERT_TRUE(OpenMarkup(path)) << Utf8(name);
    ++tried;
    int focused = 0, fields = 0;
    int n = FPDF_GetPageCount(g_tab->pdf.doc);
    for (int p = 0; p < n; ++p) {
      FPDF_PAGE page = g_tab->pdf.Page(p);
      std::vector<POINT> centres;
      for (int i = 0; i < FPDFPage_GetAnnotCount(page); ++i) {
        FPDF_ANNOTATION a = FPDFPage_GetAnnot(page, i);
        FS_RECTF r{};
        bool widget = FPDFAnnot_GetSubtype(a) == FPDF_ANNOT_WIDGET && FPDFAnnot_GetRect(a, &r) &&
                      FPDFAnnot_GetFormFieldType(g_tab->pdf.form, a) > 0 && r.right - r.left > 2 &&
                      r.top - r.bottom > 2 && !(FPDFAnnot_GetFlags(a) & (FPDF_ANNOT_FLAG_HIDDEN | FPDF_ANNOT_FLAG_NOVIEW));
        if (widget) centres.push_back(PageToDev(p, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
        FPDFPage_CloseAnnot(a);
      }
      for (POINT pt : centres) {
        ++fields;
        if (!FormDown(p, pt)) continue;
        FormMouse(pt, true);
        App::drag = 0;
        ++focused;
        Type(L"Test 1");
        FormKey(VK_DOWN);
        FormKey(VK_ESCAPE);
        EXPECT_FALSE(g_tab->formFocus);
      }
    }
    EXPECT_GT(fields, 0) << Utf8(name);
    EXPECT_EQ(focused, fields) << Utf8(name);
    EXPECT_TRUE(SaveTo(outDir + L"\\" + name)) << Utf8(name);
    CloseMarkup();
  }
  if (!tried) GTEST_SKIP() << "corpus not found";
}
// Form input makes no undo step of its own. Undo after a snapshot step takes that step back and keeps the
// value typed since, whether the field let go of it first or still has it.
TEST(FormsUndo, TypedValueOutlivesTheUndoOfEachKindOfSnapshotStep) {
  struct Step {
    const char* kind;
    std::function<void()> run;
    int fieldPage;                 // where the text field "name" is after the step
    std::function<bool()> undone;  // the step is taken back
  };
  const Step steps[] = {
      {"bookmark", [] { Command(CmdAddBookmark, -1); }, 0,
       [] { return !FPDFBookmark_GetFirstChild(g_tab->pdf.doc, nullptr); }},
      {"rotation", [] { Command(CmdRotatePage, -1); }, 0,
       [] { return FPDFPage_GetRotation(g_tab->pdf.Page(0)) == 0; }},
      {"crop", [] { Command(CmdCrop, -1); }, 0,
       [] {
         float l, b, r, t;
         return !FPDFPage_GetCropBox(g_tab->pdf.Page(0), &l, &b, &r, &t);
       }},
      {"link", [] { CreateLinkAt(0, 420, 600, 560, 640); }, 0, [] { return LinkCount(0) == 0; }},
      {"delete page", [] { Command(CmdDeletePage, 1); }, 0, [] { return FPDF_GetPageCount(g_tab->pdf.doc) == 2; }},
      {"insert pages", [] { InsertFileList(0, {FixturePath(L"plain-3p.pdf")}); }, 0,
       [] { return FPDF_GetPageCount(g_tab->pdf.doc) == 2; }},
      {"move page", [] { Command(CmdMovePageDown, 0); }, 1,
       [] { return FPDFPage_GetAnnotCount(g_tab->pdf.Page(0)) == 7; }},
      {"redaction",
       [] {
         g_tab->redactMarks = {{1, 80, 600, 400, 640}};
         Command(CmdApplyRedactions, -1);
       },
       0, [] { return FPDFPage_GetAnnotCount(g_tab->pdf.Page(1)) == 1; }},
      {"reduction", [] { Command(CmdCompress, -1); }, 0, [] { return ImageFilter(1) == "FlateDecode"; }},
  };
  for (const Step& s : steps)
    for (bool letGo : {true, false}) {
      SCOPED_TRACE(std::string(s.kind) + (letGo ? ", committed" : ", still typing"));
      ASSERT_TRUE(OpenMarkup(L"form-undo.pdf"));
      s.run();
      ASSERT_EQ(g_tab->docUndo.size(), 1u);
      ASSERT_FALSE(s.undone());
      ASSERT_TRUE(FormDown(s.fieldPage, At(240, 620, s.fieldPage)));
      FormMouse(At(240, 620, s.fieldPage), true);
      App::drag = 0;
      {
        Keys ctrl(true);
        FormKey('A');
      }
      Type(L"NEW");
      if (letGo) FormKey(VK_ESCAPE);
      Command(CmdUndo, -1);
      EXPECT_TRUE(s.undone());
      EXPECT_EQ(FieldValue("name"), L"NEW");
      EXPECT_EQ(FieldValue("later"), L"");
      EXPECT_TRUE(g_tab->docUndo.empty());
      EXPECT_FALSE(g_tab->formFocus);
      EXPECT_EQ(App::toast.rfind(L"ERROR", 0), std::wstring::npos) << Utf8(App::toast);
      CloseMarkup();
    }
}

// The radio buttons that are on in the document as saved and opened again, as "page:annotation" in page order.
std::vector<std::string> SavedButtonsOn() {
  std::vector<uint8_t> bytes;
  if (!SaveToMemory(g_tab->pdf.doc, 0, bytes)) return {"<not saved>"};
  PdfDoc d;
  if (!d.Load(std::move(bytes), nullptr)) return {"<not loaded>"};
  std::vector<std::string> on;
  for (int p = 0; p < FPDF_GetPageCount(d.doc); ++p) {
    FPDF_PAGE page = d.Page(p);
    for (int i = 0; i < FPDFPage_GetAnnotCount(page); ++i) {
      FPDF_ANNOTATION a = FPDFPage_GetAnnot(page, i);
      if (FPDFAnnot_GetFormFieldType(d.form, a) == FPDF_FORMFIELD_RADIOBUTTON && FPDFAnnot_IsChecked(d.form, a))
        on.push_back(std::to_string(p) + ":" + std::to_string(i));
      FPDFPage_CloseAnnot(a);
    }
  }
  return on;
}

// A click at a page point, as the pointer handlers pass it to the form.
void Click(int page, double x, double y) {
  POINT pt = At(x, y, page);
  ASSERT_TRUE(FormDown(page, pt));
  FormMouse(pt, true);
  App::drag = 0;
}

// Two copies of a form page, whose radio groups "choice" a reader takes as one field with the buttons A and B twice,
// and the group "pick" whose /Opt repeats A. At first the A of page 2 and the B of "pick" (0:4) are on. After a
// whole-document step one button is clicked; Undo takes the step back and that very button is on, whichever
// other button shares its export value and wherever the step put it.
TEST(FormsUndo, TheRadioButtonClickedIsTheOneOnAfterTheUndo) {
  struct Case {
    const char* kind;
    std::function<void()> step;
    int page;
    double x, y;  // the button clicked after the step
    std::vector<std::string> on;
  };
  auto rotateAll = [] { Command(CmdRotateAll, -1); };
  const Case cases[] = {
      {"rotation, A of copy 1", rotateAll, 0, 90, 610, {"0:0", "0:4"}},
      {"rotation, the first A of pick", rotateAll, 0, 90, 510, {"0:2", "1:0"}},
      {"rotation, the second A of pick", rotateAll, 0, 150, 510, {"0:3", "1:0"}},
      {"rotation, B of copy 2", rotateAll, 1, 150, 610, {"0:4", "1:1"}},
      {"pages swapped, A of copy 1 on page 2", [] { Command(CmdMovePageDown, 0); }, 1, 90, 610, {"0:0", "0:4"}},
      {"copy 2 deleted, A of copy 1", [] { Command(CmdDeletePage, 1); }, 0, 90, 610, {"0:0", "0:4"}},
      {"bookmark (the file rewritten), A of copy 1", [] { Command(CmdAddBookmark, -1); }, 0, 90, 610, {"0:0", "0:4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(OpenMarkup(L"form-radio-twins.pdf"));
    ASSERT_EQ(SavedButtonsOn(), (std::vector<std::string>{"0:4", "1:0"}));
    c.step();
    ASSERT_EQ(g_tab->docUndo.size(), 1u);
    Click(c.page, c.x, c.y);
    Command(CmdUndo, -1);
    EXPECT_TRUE(g_tab->docUndo.empty());
    EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 2);
    EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(1)), 0);
    EXPECT_EQ(FPDFPage_GetAnnotCount(g_tab->pdf.Page(0)), 5);
    EXPECT_FALSE(FPDFBookmark_GetFirstChild(g_tab->pdf.doc, nullptr));
    EXPECT_EQ(SavedButtonsOn(), c.on);
    EXPECT_EQ(App::toast.rfind(L"ERROR", 0), std::wstring::npos) << Utf8(App::toast);
    CloseMarkup();
  }
}

// Two copies of a form page whose radio groups share a name: the A of both copies is on. A bookmark, a click on B
// and then on the A of the copy, Undo: that A alone is on. A copy of the page inserted into the one-page form
// joins it as a group of its own ("choice_2"); the undo of that insertion cannot keep the choice made on the copy:
// the field is named before the choice is lost, as for a missing field; No keeps everything, Yes takes the step back.
TEST(FormsUndo, TheButtonClickedAmongButtonsOnStaysOnOrIsAskedFor) {
  ASSERT_TRUE(OpenMarkup(L"form-radio-flat-2p.pdf"));
  ASSERT_EQ(SavedButtonsOn(), (std::vector<std::string>{"0:0", "1:0"}));
  Command(CmdAddBookmark, -1);
  Click(1, 150, 610);  // B of the copy: every other button goes off
  Click(1, 90, 610);   // and its A
  ASSERT_EQ(SavedButtonsOn(), (std::vector<std::string>{"1:0"}));
  Command(CmdUndo, -1);
  EXPECT_FALSE(FPDFBookmark_GetFirstChild(g_tab->pdf.doc, nullptr));
  EXPECT_EQ(SavedButtonsOn(), (std::vector<std::string>{"1:0"}));
  EXPECT_EQ(App::toast.rfind(L"ERROR", 0), std::wstring::npos) << Utf8(App::toast);
  CloseMarkup();

  ASSERT_TRUE(OpenMarkup(L"form-radio-flat.pdf"));
  InsertFileList(0, {FixturePath(L"form-radio-flat.pdf")});
  ASSERT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 2);
  ASSERT_EQ(SavedButtonsOn(), (std::vector<std::string>{"0:0", "1:0"}));
  Click(1, 150, 610);  // B of the copy: the group of the first page keeps its A
  ASSERT_EQ(SavedButtonsOn(), (std::vector<std::string>{"0:0", "1:1"}));
  g_quiet = false;
  g_asked.clear();
  UINT_PTR timer = SetTimer(nullptr, 0, 100, AnswerNo);
  Command(CmdUndo, -1);
  KillTimer(nullptr, timer);
  g_quiet = true;
  EXPECT_NE(g_asked.find(L"\nchoice_2: B\n"), std::wstring::npos) << Utf8(g_asked);
  EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 2);
  EXPECT_EQ(g_tab->docUndo.size(), 1u);
  EXPECT_EQ(SavedButtonsOn(), (std::vector<std::string>{"0:0", "1:1"}));
  Command(CmdUndo, -1);  // quiet mode answers Yes
  EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 1);
  EXPECT_EQ(SavedButtonsOn(), (std::vector<std::string>{"0:0"}));
  EXPECT_EQ(App::toast.rfind(L"ERROR", 0), std::wstring::npos) << Utf8(App::toast);
  CloseMarkup();
}

// Editable combo boxes keep what was typed into them after a whole-document step through its Undo: text typed over
// the chosen option (PDFium still reports that option chosen), text that names an option, and an option chosen
// with the arrow key whose export value differs from its label.
TEST(FormsUndo, TextTypedIntoAnEditableComboBoxOutlivesTheUndo) {
  struct Case {
    const char* field;
    double y;          // the field's middle on the page
    const wchar_t* typed;  // null: the Down key chooses the next option
    const wchar_t* value;
  };
  const Case cases[] = {
      {"colour", 615, L"Zed", L"Zed"},
      {"colour", 615, L"Green", L"Green"},
      {"tone", 535, nullptr, L"g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + (c.typed ? Utf8(c.typed) : "Down"));
    ASSERT_TRUE(OpenMarkup(L"form-combo-edit.pdf"));
    Command(CmdRotateAll, -1);
    Click(0, 200, c.y);
    if (c.typed) {
      {
        Keys ctrl(true);
        FormKey('A');
      }
      Type(c.typed);
    } else {
      FormKey(VK_DOWN);
    }
    FormKey(VK_ESCAPE);
    ASSERT_EQ(FieldValue(c.field), c.value);
    Command(CmdUndo, -1);
    EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(0)), 0);
    EXPECT_EQ(FieldValue(c.field), c.value);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SaveToMemory(g_tab->pdf.doc, 0, bytes));
    PdfDoc saved;
    ASSERT_TRUE(saved.Load(std::move(bytes), nullptr));
    std::vector<FormFieldValue> values = ReadFormValues(saved);
    const FormFieldValue* f = FindField(values, std::wstring(c.field, c.field + strlen(c.field)));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->value, c.value);
    EXPECT_EQ(App::toast.rfind(L"ERROR", 0), std::wstring::npos) << Utf8(App::toast);
    CloseMarkup();
  }
}

// The view point at the middle of the named field's first widget on the first page.
POINT WidgetCentre(const char* name) {
  FPDF_PAGE page = g_tab->pdf.Page(0);
  std::wstring want(name, name + strlen(name));
  POINT pt{-1, -1};
  for (int i = 0; i < FPDFPage_GetAnnotCount(page) && pt.x < 0; ++i) {
    FPDF_ANNOTATION a = FPDFPage_GetAnnot(page, i);
    FPDF_WCHAR buf[256] = {};
    FPDFAnnot_GetFormFieldName(g_tab->pdf.form, a, buf, sizeof buf);
    FS_RECTF r{};
    if (std::wstring(reinterpret_cast<wchar_t*>(buf)) == want && FPDFAnnot_GetRect(a, &r))
      pt = PageToDev(0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    FPDFPage_CloseAnnot(a);
  }
  return pt;
}

// A real-world form: after a bookmark, a text field typed into and a check box clicked; Undo takes the
// bookmark back and keeps both, and the other fields keep the file's values.
TEST(FormsCorpus, UndoOfABookmarkKeepsWhatWasFilledInAfterIt) {
  std::wstring path = CorpusFolder() + L"\\form-all-field-types.pdf";
  if (CorpusFolder().empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "corpus not found";
  ASSERT_TRUE(OpenMarkup(path));
  Command(CmdAddBookmark, -1);
  ASSERT_EQ(g_tab->docUndo.size(), 1u);
  for (const char* field : {"text", "checkbox1"}) {
    POINT pt = WidgetCentre(field);
    ASSERT_TRUE(FormDown(0, pt)) << field;
    FormMouse(pt, true);
    App::drag = 0;
  }
  FormDown(0, WidgetCentre("text"));
  App::drag = 0;
  Type(L"hello");
  Command(CmdUndo, -1);
  EXPECT_FALSE(FPDFBookmark_GetFirstChild(g_tab->pdf.doc, nullptr));
  EXPECT_EQ(FieldValue("text"), L"hello");
  EXPECT_EQ(FieldValue("checkbox1"), L"Yes");
  EXPECT_EQ(FieldValue("checkbox2"), L"Yes");
  EXPECT_EQ(FieldValue("text2"), L"salad πʬ");
  EXPECT_EQ(FieldValue("r1"), L"1");
  CloseMarkup();
  App::showSide = false;
}

// Drop-down lists that open over empty page (form-dropdowns.pdf): the list PDFium draws below or above a field lies
// outside every field's rectangle. The pointer goes through the window's handlers, as the mouse does.
struct DropDown {
  const char* field;
  double left, bottom, right, top;
  int options;
  bool opensDown;
};
const DropDown kNationality{"nationality", 80, 640, 300, 664, 12, true};
const DropDown kColour{"colour", 340, 640, 540, 664, 3, true};
const DropDown kTitle{"title", 80, 30, 300, 54, 4, false};
constexpr double kRow = 14.1;  // a row of the list in the fields' 12-point font, in points

// The list's rectangle in page points: at most 140 points of rows with a one-point border, below the field when
// there is room.
FS_RECTF ListRect(const DropDown& d) {
  float height = (float)std::min(140.0, d.options * kRow + 2);
  float left = (float)d.left, right = (float)d.right, bottom = (float)d.bottom, top = (float)d.top;
  return d.opensDown ? FS_RECTF{left, bottom, right, bottom - height} : FS_RECTF{left, top + height, right, top};
}
POINT Arrow(const DropDown& d) { return At(d.right - 6, (d.bottom + d.top) / 2); }
POINT Row(const DropDown& d, int row) {
  FS_RECTF list = ListRect(d);
  return At((d.left + d.right) / 2, list.top - 1 - (row + 0.5) * kRow);
}
// An empty part of the page, away from every field and list.
POINT EmptyPage() { return At(450, 300); }

void Press(POINT pt) {
  OnMove(pt);
  OnLDown(pt);
  OnLUp(pt);
}

// Pixels of page 0 that are not white inside a rectangle of page points, as the view draws the page.
int InkIn(FS_RECTF r) {
  const App& a = *g_tab;
  int w = a.pageW[0], h = a.pageH[0];
  RECT page = PageRect(0);
  POINT tl = At(r.left + 2, r.top - 2), br = At(r.right - 2, r.bottom + 2);
  POINT at{};
  HBITMAP bmp = CachedPage(0, w, h, {0, 0, w, h}, at);
  if (!bmp) return -1;
  std::vector<uint32_t> px = BitmapPixels(bmp, w, h);
  int ink = 0;
  for (int y = std::max(0L, tl.y - page.top); y < std::min((LONG)h, br.y - page.top); ++y)
    for (int x = std::max(0L, tl.x - page.left); x < std::min((LONG)w, br.x - page.left); ++x)
      if ((px[(size_t)y * w + x] & 0xFFFFFF) != 0xFFFFFF) ++ink;
  return ink;
}

int g_changes = 0;
void CountChange(PdfDoc*) { ++g_changes; }

class DropDowns : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_formHooks;
    g_formHooks.invalidate = FormPageInvalidated;
    g_formHooks.changed = CountChange;
    g_changes = 0;
    ASSERT_TRUE(OpenMarkup(L"form-dropdowns.pdf"));
    mode_ = g_tab->zoomMode;
    zoom_ = g_tab->zoom;
    SetZoom(2, 96 * 0.65 / 72);  // 65 %: the whole page in the view
  }
  void TearDown() override {
    SetZoom(mode_, zoom_);
    g_formHooks = saved_;
    CloseMarkup();
  }

 private:
  FormHooks saved_;
  int mode_ = 0;
  double zoom_ = 1;
};

// The arrow opens the list over the page; a click on a row chooses that option, which the document holds once the
// field lets go, by Esc or by a click beside the form; the list's area is drawn empty again.
TEST_F(DropDowns, AClickOnARowOfTheOpenListChoosesIt) {
  const struct {
    const DropDown& list;
    int row;
    const wchar_t* value;
    bool byEscape;
  } cases[] = {
      {kNationality, 2, L"French", true},  {kNationality, 3, L"German", false}, {kColour, 2, L"Blue", true},
      {kColour, 1, L"Green", false},       {kTitle, 2, L"Ms", true},            {kTitle, 3, L"Dr", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list.field) + " " + Utf8(c.value) + (c.byEscape ? ", Esc" : ", click beside"));
    CloseMarkup();
    ASSERT_TRUE(OpenMarkup(L"form-dropdowns.pdf"));
    SetZoom(2, 96 * 0.65 / 72);
    FS_RECTF list = ListRect(c.list);
    ASSERT_EQ(InkIn(list), 0);
    Press(Arrow(c.list));
    ASSERT_TRUE(g_tab->formFocus);
    EXPECT_GT(InkIn(list), 200);  // the list's frame and its rows
    Press(Row(c.list, c.row));
    EXPECT_TRUE(g_tab->formFocus);
    EXPECT_EQ(App::drag, DragMode::None);
    if (c.byEscape) EXPECT_TRUE(FormKey(VK_ESCAPE));
    else Press(EmptyPage());
    EXPECT_FALSE(g_tab->formFocus);
    EXPECT_EQ(FieldValue(c.list.field), c.value);
    EXPECT_EQ(InkIn(list), 0);
    EXPECT_GT(g_changes, 0);
    g_changes = 0;
  }
}

// With the list open, moving the pointer over a row marks it and Enter chooses it; the pointer counts as over
// the focused field there, and not beside the form. A press beside the list closes it and leaves the field with
// the option it had, whatever row was marked; a press on another field moves the focus there.
TEST_F(DropDowns, TheOpenListFollowsThePointerAndOtherPressesLeaveIt) {
  Press(Arrow(kNationality));
  OnMove(Row(kNationality, 4));
  EXPECT_TRUE(OverFocusedField());
  OnMove(EmptyPage());
  EXPECT_FALSE(OverFocusedField());
  OnMove(Row(kNationality, 4));
  EXPECT_TRUE(FormKey(VK_RETURN));
  FormChar(L'\r');
  EXPECT_TRUE(FormKey(VK_ESCAPE));
  EXPECT_EQ(FieldValue("nationality"), L"Irish");

  Press(Arrow(kNationality));
  OnMove(Row(kNationality, 6));  // marks Polish without choosing it
  OnLDown(EmptyPage());
  EXPECT_FALSE(g_tab->formFocus);
  EXPECT_NE(App::drag, DragMode::Form);
  OnLUp(EmptyPage());
  EXPECT_EQ(InkIn(ListRect(kNationality)), 0);
  EXPECT_EQ(FieldValue("nationality"), L"Irish");

  Press(Arrow(kNationality));
  Press(At(200, 712));  // the text field "name" above
  EXPECT_TRUE(g_tab->formFocus);
  Type(L"Ann");
  EXPECT_TRUE(FormKey(VK_ESCAPE));
  EXPECT_EQ(FieldValue("name"), L"Ann");
  EXPECT_EQ(FieldValue("nationality"), L"Irish");
}

// Pixels of page 0 in the selection colour of a list's chosen row, inside a rectangle of page points.
int ChosenInk(FS_RECTF r) {
  const App& a = *g_tab;
  int w = a.pageW[0], h = a.pageH[0];
  RECT page = PageRect(0);
  POINT tl = At(r.left + 2, r.top), br = At(r.right - 2, r.bottom);
  POINT at{};
  HBITMAP bmp = CachedPage(0, w, h, {0, 0, w, h}, at);
  if (!bmp) return -1;
  std::vector<uint32_t> px = BitmapPixels(bmp, w, h);
  int ink = 0;
  for (int y = std::max(0L, tl.y - page.top); y < std::min((LONG)h, br.y - page.top); ++y)
    for (int x = std::max(0L, tl.x - page.left); x < std::min((LONG)w, br.x - page.left); ++x) {
      uint32_t c = px[(size_t)y * w + x];
      int blue = c & 0xFF, green = (c >> 8) & 0xFF, red = (c >> 16) & 0xFF;
      ink += red < 20 && std::abs(green - 51) < 20 && std::abs(blue - 113) < 20;  // PDFium's (0, 51, 113)
    }
  return ink;
}

// The row the pointer marks in an open list is drawn chosen, and it is the one Enter takes; the row it leaves is
// drawn as before.
TEST_F(DropDowns, TheRowThePointerMarksIsDrawnChosen) {
  auto rowRect = [](int row) {
    FS_RECTF list = ListRect(kNationality);
    float top = (float)(list.top - 1 - row * kRow);
    return FS_RECTF{list.left, top, list.right, (float)(top - kRow)};
  };
  Press(Arrow(kNationality));
  ASSERT_TRUE(g_tab->formFocus);
  for (int row : {4, 6}) EXPECT_EQ(ChosenInk(rowRect(row)), 0) << row;
  OnMove(Row(kNationality, 4));
  EXPECT_GT(ChosenInk(rowRect(4)), 200);
  OnMove(Row(kNationality, 6));
  EXPECT_EQ(ChosenInk(rowRect(4)), 0);
  EXPECT_GT(ChosenInk(rowRect(6)), 200);
  EXPECT_TRUE(FormKey(VK_RETURN));
  FormChar(L'\r');
  EXPECT_TRUE(FormKey(VK_ESCAPE));
  EXPECT_EQ(FieldValue("nationality"), L"Polish");
}

// A double click goes to the focused field first, as a single press does: on a row of the open list that lies over
// added text it chooses the row; with the list closed the same double click edits the text.
TEST_F(DropDowns, ADoubleClickOnTheOpenListGoesToTheList) {
  App::tool = Tool::AddText;
  StartTextEdit(0, 100, 612, L"", -1, false, 0);
  SetWindowTextW(App::hText, L"Added text under the list");
  EndTextEdit(true);
  App::tool = Tool::Select;
  ASSERT_FALSE(g_tab->added.empty());
  auto doubleClick = [](POINT pt) {
    OnMove(pt);
    SendMessageW(App::hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    SendMessageW(App::hwnd, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  };
  Press(Arrow(kNationality));
  doubleClick(Row(kNationality, 2));
  EXPECT_FALSE(App::te.on);
  EXPECT_TRUE(FormKey(VK_ESCAPE));
  EXPECT_EQ(FieldValue("nationality"), L"French");
  doubleClick(Row(kNationality, 2));
  EXPECT_TRUE(App::te.on);
  EndTextEdit(false);
}

// The wheel over the open list scrolls the view: the list stays open on its page and a click on a row at its new
// place chooses it.
TEST_F(DropDowns, TheWheelScrollsThePageWithTheOpenList) {
  SetZoom(2, 96 * 1.5 / 72);
  Press(Arrow(kNationality));
  int before = g_tab->scrollY;
  POINT over = Row(kNationality, 2);
  ClientToScreen(App::hwnd, &over);
  SendMessageW(App::hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-120), MAKELPARAM(over.x, over.y));
  EXPECT_GT(g_tab->scrollY, before);
  EXPECT_TRUE(g_tab->formFocus);
  Press(Row(kNationality, 2));
  EXPECT_TRUE(FormKey(VK_ESCAPE));
  EXPECT_EQ(FieldValue("nationality"), L"French");
}

// Chosen with the pointer or with the keyboard, the option outlives the Undo of a step made before, and the
// document is told of the change.
TEST_F(DropDowns, AChoiceByPointerOrKeyOutlivesTheUndoOfAnEarlierStep) {
  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "keyboard" : "pointer");
    CloseMarkup();
    ASSERT_TRUE(OpenMarkup(L"form-dropdowns.pdf"));
    SetZoom(2, 96 * 0.65 / 72);
    Command(CmdRotateAll, -1);
    ASSERT_EQ(g_tab->docUndo.size(), 1u);
    g_changes = 0;
    Press(Arrow(kNationality));
    if (byKey) {
      for (int i = 0; i < 3; ++i) FormKey(VK_DOWN);
      FormKey(VK_RETURN);
      FormChar(L'\r');
    } else {
      Press(Row(kNationality, 2));
    }
    FormKey(VK_ESCAPE);
    ASSERT_EQ(FieldValue("nationality"), L"French");
    EXPECT_GT(g_changes, 0);
    Command(CmdUndo, -1);
    EXPECT_EQ(FPDFPage_GetRotation(g_tab->pdf.Page(0)), 0);
    EXPECT_EQ(FieldValue("nationality"), L"French");
    EXPECT_EQ(App::toast.rfind(L"ERROR", 0), std::wstring::npos) << Utf8(App::toast);
  }
}

}  // namespace
