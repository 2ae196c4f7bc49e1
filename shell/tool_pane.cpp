// The tool pane: five tabs of tool rows under section headings, and the comments list.
#include "shell/tool_pane.h"
#include "core/app.h"
#include "editing/editing.h"
#include "shell/view.h"
#include "ui/command_ids.h"
#include "ui/theme.h"
#include "ui/translations.h"
#include <string>

namespace {
using ui::Dp;

// Lays out the pane as one column of buttons. A Pane carries a running y that starts at the body's
// top less the scroll offset; its helpers add a heading, row or label there and move y down.
// LayoutToolPane chooses the groups by App::paneTab, shares the group helpers between tabs, and
// derives the content height from where y ended. Rows carry command ids, and tool rows also
// compare themselves with the current tool to show as active. The comments tab rebuilds the
// document's note list and adds cards for it.
constexpr int kOrganize = 100;  // "active" marker of the organise row
constexpr int kNone = -1;

struct Row {
  int cmd;
  const char* icon;
  const wchar_t* text;
  COLORREF color;
  int active;  // a Tool value, kOrganize, or kNone
};

// x0 and w stay fixed during a layout. y is already shifted by the scroll offset, so it can lie
// above the body. doc decides whether Rows enables what it adds.
struct Pane {
  int x0, w, y;
  bool doc;

  void Heading(const wchar_t* text) {
    AddBtn({x0 + Dp(6), y + Dp(8), x0 + w, y + Dp(28)}, 0, nullptr, text, Style::Status, 0, false, false);
    y += Dp(30);
  }
  void Add(const Row& r, bool enabled) {
    // Organise mode is a flag of the tab and not a Tool value, so its marker is tested first.
    // kNone is ruled out before the comparison, so rows without a state are not shown as active.
    bool active = r.active == kOrganize ? g_tab->organize : (r.active != kNone && (int)App::tool == r.active);
    AddBtn({x0, y, x0 + w, y + Dp(36)}, r.cmd, r.icon, r.text, Style::ToolRow, r.color, !enabled, active);
    // 36 for the row and 1 as a gap, both before scaling.
    y += Dp(37);
  }
  void Rows(std::initializer_list<Row> rows) {
    for (const Row& r : rows) Add(r, doc);
  }
  void Label(const wchar_t* text) {
    AddBtn({x0 + Dp(6), y, x0 + w, y + Dp(20)}, 0, nullptr, text, Style::Label, 0, false, false);
    y += Dp(20);
  }

  // Group C works without a document.
  void GroupC() {
    // These rows go through Add with enabled set to true, because Rows would disable them when no
    // document is open.
    for (const Row& r : {Row{CmdCombine, "merge", T(L"รวมไฟล์"), RGB(0xDC, 0x44, 0x37), kNone},
                         Row{CmdFromImages, "image", T(L"สร้าง PDF จากรูปภาพ"), RGB(0x05, 0x96, 0x69), kNone},
                         Row{CmdFromOffice, "word", T(L"สร้าง PDF จากไฟล์ Office"), RGB(0x3B, 0x82, 0xF6), kNone}})
      Add(r, true);
  }
  void GroupA() {
    // The first three carry a Tool value and show as active while that tool is on; inserting an
    // image is a command without a lasting state, hence kNone.
    Rows({{CmdAddTextTool, "text", T(L"เพิ่มข้อความ"), RGB(0x3B, 0x82, 0xF6), (int)Tool::AddText},
          {CmdDrawTool, "pen", T(L"วาด"), RGB(0xDB, 0x27, 0x77), (int)Tool::Draw},
          {CmdHighlightTool, "highlight", T(L"ไฮไลต์ข้อความ"), RGB(0xD9, 0x96, 0x0A), (int)Tool::Highlight},
          {CmdInsertImage, "image", T(L"แทรกรูปภาพหรือตราประทับ"), RGB(0x05, 0x96, 0x69), kNone}});
  }
  void GroupE() {
    Rows({{CmdToJpg, "image", T(L"ส่งออกเป็นรูป JPG"), RGB(0xD9, 0x96, 0x0A), kNone},
          {CmdToWord, "word", T(L"ส่งออกเป็น Word"), RGB(0x3B, 0x82, 0xF6), kNone},
          {CmdToText, "text", T(L"ส่งออกเป็นข้อความ (.txt)"), 0, kNone}});
  }
  void GroupD() {
    Rows({{CmdPageNumbers, "number", T(L"ใส่เลขหน้า"), RGB(0x8B, 0x5C, 0xF6), kNone},
          {CmdHeaderFooter, "headfoot", T(L"หัวกระดาษและท้ายกระดาษ"), RGB(0x8B, 0x5C, 0xF6), kNone},
          {CmdWatermark, "water", T(L"ใส่ลายน้ำ"), RGB(0x8B, 0x5C, 0xF6), kNone}});
  }
  // Returns the row instead of adding it, so that two tabs can put it at the head of their own
  // lists.
  Row Organize() { return {CmdOrganize, "grid", T(L"จัดการหน้า"), RGB(0x8B, 0x5C, 0xF6), kOrganize}; }
};

// Subtypes 10 and 11 share one label, and a value not listed falls back to the general shape
// label.
const wchar_t* KindName(int subtype) {
  switch (subtype) {
    case 1: return T(L"โน้ต");
    case 3: return T(L"กล่องข้อความ");
    case 9: return T(L"ไฮไลต์");
    case 10:
    case 11: return T(L"ขีดเส้นใต้");
    case 12: return T(L"ขีดฆ่า");
    case 13: return T(L"ตราประทับ");
    case 15: return T(L"ภาพวาด");
    default: return T(L"รูปทรง");
  }
}

// Line breaks separate the parts of a card's text, so breaks inside a comment become spaces and
// cannot add lines.
std::wstring OneLine(std::wstring s) {
  for (auto& c : s)
    if (c == L'\t' || c == L'\n' || c == L'\r') c = L' ';
  return s;
}

// Rebuilds noteList from the start at every call and reads at most 3000 pages, which bounds the
// work in a long document. It needs an open document.
void CommentsList(Pane& p) {
  App* a = g_tab;
  a->noteList.clear();
  int n = std::min(FPDF_GetPageCount(a->pdf.doc), 3000);
  for (int i = 0; i < n; ++i) {
    const auto& notes = PageNotes(i);
    a->noteList.insert(a->noteList.end(), notes.begin(), notes.end());
  }
  // The number counts all collected notes and can exceed the cards below: 700 notes show as 700
  // but get 500 cards.
  std::wstring heading =
      std::wstring(T(L"ความคิดเห็นในเอกสารนี้")) + L" (" + std::to_wstring(a->noteList.size()) + L")";
  p.Heading(heading.c_str());
  if (a->noteList.empty()) {
    p.Label(T(L"ยังไม่มีความคิดเห็นในเอกสารนี้"));
    return;
  }
  for (int i = 0; i < (int)a->noteList.size() && i < 500; ++i) {
    const NoteBox& nb = a->noteList[i];
    const wchar_t* kind = KindName(nb.subtype);
    // The first line has author and page, the second the contents or, when these are empty, the
    // kind, and the third the kind and date. nb.page is zero-based, so 0 reads as 1.
    std::wstring text = (nb.author.empty() ? std::wstring(T(L"(ไม่มีชื่อ)")) : nb.author) + L"   " +
                        T(L"หน้า ") + std::to_wstring(nb.page + 1) + L"\n" +
                        OneLine(nb.contents.empty() ? std::wstring(kind) : nb.contents) + L"\n" + kind;
    if (!nb.date.empty()) text += L"   " + nb.date;
    // The command id encodes the index into noteList: the card at index 7 gets CmdCommentFirst +
    // 7. Reordering the list without a new layout would make cards point to other notes.
    AddBtn({p.x0, p.y, p.x0 + p.w, p.y + Dp(64)}, CmdCommentFirst + i, nullptr, text.c_str(), Style::Card, 0, false,
           false);
    p.y += Dp(68);
  }
}
}  // namespace

// The title and close button are placed from the pane's own top and stay put, while the rows below
// move with the scroll position.
void LayoutToolPane() {
  const RECT& pane = App::rcPane;
  int tab = App::paneTab;
  static const wchar_t* const names[5] = {L"เครื่องมือทั้งหมด", L"แก้ไข", L"แปลงไฟล์", L"ลงนาม", L"ความคิดเห็น"};
  int x0 = pane.left + Dp(10);
  AddBtn({x0 + Dp(6), pane.top + Dp(8), pane.right - Dp(46), pane.top + Dp(40)}, 0, nullptr,
         T(names[tab >= 0 && tab < 5 ? tab : 0]), Style::Title, 0, false, false);
  AddBtn({pane.right - Dp(42), pane.top + Dp(9), pane.right - Dp(12), pane.top + Dp(39)}, CmdClosePane, "close",
         nullptr, Style::IconButton, 0, false, false);

  // g_zone is 1 while the scrolling rows are added and goes back to 0 at the end; an early return
  // in between would leave it set.
  g_zone = 1;
  // With the body's top at 100 and a scroll of 50 the first heading starts from y = 50, so
  // scrolling down moves the rows up.
  Pane p{x0, Dp(260) - Dp(20) - Dp(8), App::rcPaneBody.top - App::paneScroll, g_tab->pdf.doc != nullptr};
  if (tab < 0 || tab > 4) tab = 3;
  const COLORREF cyan = RGB(0x08, 0x91, 0xB2), red = RGB(0xDC, 0x44, 0x37), orange = RGB(0xEA, 0x78, 0x14);
  const COLORREF blue = RGB(0x3B, 0x82, 0xF6), violet = RGB(0x8B, 0x5C, 0xF6), green = RGB(0x05, 0x96, 0x69);
  const COLORREF amber = RGB(0xD9, 0x96, 0x0A), pink = RGB(0xDB, 0x27, 0x77);
  switch (tab) {
    case 0:
      p.Heading(T(L"สร้างและรวมไฟล์"));
      p.GroupC();
      p.Heading(T(L"แก้ไขและลงนาม"));
      p.GroupA();
      p.Rows({{CmdSign, "sign", T(L"ลงนาม"), violet, kNone}});
      p.Heading(T(L"จัดการหน้า"));
      p.Rows({p.Organize(),
              {CmdSplit, "split", T(L"แยกไฟล์ PDF"), red, kNone},
              {CmdExtractPage, "pages", T(L"ดึงหน้านี้ออกมา"), red, kNone},
              {CmdInsertFiles, "create", T(L"แทรกไฟล์ต่อจากหน้านี้"), red, kNone},
              {CmdRotatePage, "rotate", T(L"หมุนหน้านี้"), cyan, kNone},
              {CmdRotateAll, "rotate", T(L"หมุนทุกหน้า"), cyan, kNone},
              {CmdCrop, "crop", T(L"ครอบตัดหน้า"), cyan, kNone},
              {CmdDeletePage, "trash", T(L"ลบหน้านี้"), 0, kNone}});
      p.Heading(T(L"ส่งออก"));
      p.GroupE();
      p.Heading(T(L"ตกแต่งและป้องกัน"));
      p.GroupD();
      p.Rows({{CmdRemovePassword, "lock", T(L"ลบรหัสผ่าน"), orange, kNone},
              {CmdProtect, "lock", T(L"ป้องกันด้วยรหัสผ่าน"), orange, kNone},
              {CmdRedactTool, "redact", T(L"ปกปิดข้อมูล"), 0, (int)Tool::Redact}});
      // The row exists only while there are marks, so the pane needs a new layout when the first
      // is added or the last one goes.
      if (!g_tab->redactMarks.empty()) p.Rows({{CmdApplyRedactions, "check", T(L"ดำเนินการปกปิด"), red, kNone}});
      p.Heading(T(L"เครื่องมือเอกสาร"));
      p.Rows({{CmdCompress, "compress", T(L"ลดขนาดไฟล์"), green, kNone},
              {CmdCompare, "compare", T(L"เปรียบเทียบกับไฟล์อื่น"), blue, kNone},
              {CmdLinkTool, "link", T(L"สร้างลิงก์"), blue, (int)Tool::Link},
              {CmdAddBookmark, "bookmark", T(L"เพิ่มบุ๊กมาร์กของหน้านี้"), amber, kNone}});
      break;
    case 1:
      p.Heading(T(L"แก้ไขเนื้อหา"));
      p.Rows({{CmdEditTool, "cursor", T(L"แก้ไขข้อความและรูปภาพ"), violet, (int)Tool::Edit}});
      p.Heading(T(L"เพิ่มลงในหน้า"));
      p.GroupA();
      p.Rows({{CmdUndo, "undo", T(L"เลิกทำรายการล่าสุด"), 0, kNone}});
      p.Heading(T(L"จัดการหน้า"));
      p.Rows({p.Organize(),
              {CmdRotatePage, "rotate", T(L"หมุนหน้านี้"), cyan, kNone},
              {CmdRotateAll, "rotate", T(L"หมุนทุกหน้า"), cyan, kNone},
              {CmdMovePageUp, "up", T(L"ย้ายหน้านี้ขึ้น"), 0, kNone},
              {CmdMovePageDown, "down", T(L"ย้ายหน้านี้ลง"), 0, kNone},
              {CmdInsertFiles, "create", T(L"แทรกไฟล์ต่อจากหน้านี้"), red, kNone},
              {CmdExtractPage, "pages", T(L"ดึงหน้านี้ออกมา"), red, kNone},
              {CmdDeletePage, "trash", T(L"ลบหน้านี้"), 0, kNone}});
      p.Heading(T(L"ตกแต่ง"));
      p.GroupD();
      break;
    case 2:
      p.Heading(T(L"สร้าง PDF"));
      p.GroupC();
      p.Heading(T(L"ส่งออกจาก PDF"));
      p.GroupE();
      p.Rows({{CmdSplit, "split", T(L"แยกไฟล์ PDF"), red, kNone}});
      break;
    case 3:
      p.Heading(T(L"กรอกและลงนาม"));
      p.Rows({{CmdSign, "sign", T(L"ลงนาม"), violet, kNone},
              {CmdAddTextTool, "text", T(L"เพิ่มข้อความ"), blue, (int)Tool::AddText},
              {CmdInsertImage, "image", T(L"แทรกรูปภาพหรือตราประทับ"), green, kNone}});
      p.Heading(T(L"ลายเซ็นดิจิทัล"));
      p.Rows({{CmdShowSignatures, "lock", T(L"ดูลายเซ็นและใบรับรอง"), orange, kNone}});
      p.Heading(T(L"เคล็ดลับ"));
      p.Label(T(L"คลิกรายการที่เพิ่มไว้เพื่อเลือก ลากเพื่อย้าย"));
      p.Label(T(L"ลากมุมขวาล่างเพื่อปรับขนาด"));
      p.Label(T(L"กด Delete เพื่อลบสิ่งที่เลือก"));
      break;
    case 4:
      p.Heading(T(L"เพิ่มความคิดเห็น"));
      p.Rows({{CmdNoteTool, "note", T(L"กระดาษโน้ต"), amber, (int)Tool::Note},
              {CmdStampMenu, "stamp", T(L"ตราประทับ"), red, kNone},
              {CmdHighlightTool, "highlight", T(L"ไฮไลต์ข้อความ"), amber, (int)Tool::Highlight},
              {CmdDrawTool, "pen", T(L"วาด"), pink, (int)Tool::Draw},
              {CmdAddTextTool, "text", T(L"เพิ่มข้อความ"), blue, (int)Tool::AddText}});
      // CommentsList asks PDFium for the page count of the open document, so it is entered only
      // when there is one.
      if (p.doc) CommentsList(p);
      break;
  }
  // Adding the scroll back and taking off the body's top makes the height independent of
  // scrolling. Top 100, scroll 50 and 400 of rows end at y = 450, and 50 + 450 - 100 gives 400
  // plus the bottom margin. SyncScroll limits paneScroll with this value.
  App::paneH = App::paneScroll + p.y + Dp(10) - App::rcPaneBody.top;
  g_zone = 0;
}
