// The bookmark commands: an outline read from the document is edited item by item in place; a list
// taken from a contents page is written as a whole new outline.
#include "operations/bookmark_edit.h"
#include "core/app.h"
#include "core/post.h"
#include "core/save.h"
#include "operations/operations.h"
#include "shell/bookmarks.h"
#include "shell/view.h"
#include "ui/input_box.h"
#include "ui/messages.h"
#include "ui/strings.h"
#include "ui/translations.h"

// Turns the bookmark commands into one of two kinds of write. Rows taken from a contents page are
// copied, changed and written as a complete outline through BmApply; rows read from the document's
// own outline are changed by a single OutlineEdit through BmEdit. Both go through Rewrite, which
// reloads the panel on success. The tree is held as a flat list with levels, so a row's sub-items
// are the run of greater levels after it: with levels 0 1 2 1 0, the block of row 1 ends at index
// 3.
int BmBlockEnd(const std::vector<BmItem>& rows, int sel) {
  int end = sel + 1;
  while (end < (int)rows.size() && rows[end].level > rows[sel].level) ++end;
  return end;
}

std::vector<BmItem> BmRowsWithAdded(const std::vector<BmItem>& rows, int sel, BmItem item) {
  std::vector<BmItem> out = rows;
  if (sel >= 0 && sel < (int)rows.size()) {
    item.level = rows[sel].level;
    // Going in after the whole block keeps the selected row's sub-items under it: with levels 0 1
    // 1 0 and row 0 selected, the new row lands at index 3.
    out.insert(out.begin() + BmBlockEnd(rows, sel), item);
  } else {
    item.level = 0;
    out.push_back(item);
  }
  return out;
}

std::vector<BmItem> BmRowsWithoutBlock(const std::vector<BmItem>& rows, int sel) {
  std::vector<BmItem> out = rows;
  if (sel < 0 || sel >= (int)rows.size()) return out;
  // The sub-items go too, as they would otherwise end up under whatever row comes before them.
  out.erase(out.begin() + sel, out.begin() + BmBlockEnd(rows, sel));
  return out;
}

namespace {

// Rewrites the current document by the step, one undo step; on success the bookmarks panel shows
// the list read again from the result.
bool Rewrite(const std::function<bool(post::RawPdf&)>& step) {
  if (!RewriteDoc(step, true, T(L"แก้ไขบุ๊กมาร์กของไฟล์นี้ไม่ได้โดยไม่ให้บุ๊กมาร์กอื่นสูญหาย จึงไม่ได้เปลี่ยนแปลงเอกสาร")))
    return false;
  App::showSide = true;
  App::sideMode = 1;
  // After the rewrite the old index may name another row, so the selection is cleared before the
  // list is read again.
  App::bmSel = -1;
  LoadBookmarks();
  Layout();
  Repaint();
  return true;
}

}  // namespace

std::wstring BmDeleteQuestion(const std::vector<BmItem>& rows, int sel) {
  std::wstring q = T(L"ลบบุ๊กมาร์กนี้");
  // A block of more than one row has sub-items, and the question must say that they go as well.
  // The caller has to check sel first, because rows[sel] is read here without a test.
  if (BmBlockEnd(rows, sel) - sel > 1) q += T(L" และรายการย่อยทั้งหมด");
  return q + L"?\n\n" + rows[sel].title;
}

bool BmApply(const std::vector<BmItem>& rows) {
  std::vector<post::Outline> list;
  list.reserve(rows.size());
  for (const BmItem& r : rows) {
    post::Outline o;
    o.level = r.level;
    o.page = r.page;
    o.kind = r.hasY;
    o.top = r.y;
    o.title = r.title;
    list.push_back(o);
  }
  return Rewrite([&](post::RawPdf& raw) {
    raw.SetOutlines(list);
    // Setting a whole list has no refusal to pass on, unlike BmEdit, whose step returns what
    // EditOutline reports.
    return true;
  });
}

bool BmEdit(const OutlineEdit& edit) {
  std::vector<int> levels;
  for (const BmItem& r : g_tab->bookmarks) levels.push_back(r.level);
  return Rewrite([&](post::RawPdf& raw) { return EditOutline(raw, levels, kBmMaxRows, kBmMaxDepth, edit); });
}

void BmAdd() {
  App* a = g_tab;
  if (!a || !a->pdf.doc) return;
  // The selected row and bmFromToc are both used below, and both belong to the loaded list.
  if (!a->bmLoaded) LoadBookmarks();
  // The new bookmark's target is the page's object; a page that the file lacks cannot be one.
  if (!a->pdf.Page(a->curPage)) {
    Error(T(L"หน้านี้ไม่มีอยู่ในโครงสร้างของไฟล์ จึงเพิ่มบุ๊กมาร์กที่ชี้ไปยังหน้านี้ไม่ได้"));
    return;
  }
  // curPage counts from 0, so index 4 is offered as page 5.
  std::wstring title = std::wstring(T(L"หน้า ")) + std::to_wstring(a->curPage + 1);
  if (!g_quiet &&
      !ui::InputBox(App::hwnd, T(L"เพิ่มบุ๊กมาร์ก"), T(L"ชื่อ (ชี้ไปยังหน้าที่กำลังดูอยู่)"), title, false, false))
    return;
  title = Trimmed(title);
  if (title.empty()) return;
  bool done;
  if (a->bmFromToc) {
    BmItem item;
    item.page = a->curPage;
    item.title = title;
    done = BmApply(BmRowsWithAdded(a->bookmarks, App::bmSel, item));
  } else {
    OutlineEdit edit;
    edit.kind = OutlineEdit::Add;
    // A selection outside the list becomes -1, the same value as no selection.
    edit.row = App::bmSel >= 0 && App::bmSel < (int)a->bookmarks.size() ? App::bmSel : -1;
    edit.title = title;
    edit.page = a->curPage;
    done = BmEdit(edit);
  }
  if (done) Toast(T(L"เพิ่มบุ๊กมาร์กแล้ว (กด Ctrl+Z เพื่อเลิกทำ)"));
}

void BmRename() {
  App* a = g_tab;
  if (!a || !a->pdf.doc) return;
  int sel = App::bmSel;
  if (sel < 0 || sel >= (int)a->bookmarks.size()) return;
  std::wstring title = a->bookmarks[sel].title;
  // Quiet mode has no box to type in, so the suffix makes the new title differ from the old one.
  if (g_quiet) title += L" (renamed)";
  else if (!ui::InputBox(App::hwnd, T(L"เปลี่ยนชื่อบุ๊กมาร์ก"), T(L"ชื่อบุ๊กมาร์ก"), title, false, false)) return;
  title = Trimmed(title);
  // A title of blanks alone leaves the bookmark as it was.
  if (title.empty()) return;
  if (a->bmFromToc) {
    std::vector<BmItem> rows = a->bookmarks;
    rows[sel].title = title;
    BmApply(rows);
    return;
  }
  OutlineEdit edit;
  edit.kind = OutlineEdit::Rename;
  edit.row = sel;
  edit.title = title;
  BmEdit(edit);
}

void BmDelete() {
  App* a = g_tab;
  if (!a || !a->pdf.doc) return;
  int sel = App::bmSel;
  if (sel < 0 || sel >= (int)a->bookmarks.size()) return;
  std::wstring question = BmDeleteQuestion(a->bookmarks, sel);
  if (!g_quiet &&
      ui::MessageBoxThemed(App::hwnd, question.c_str(), L"VarnelDesk", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  bool done;
  if (a->bmFromToc) {
    done = BmApply(BmRowsWithoutBlock(a->bookmarks, sel));
  } else {
    OutlineEdit edit;
    edit.kind = OutlineEdit::Delete;
    edit.row = sel;
    done = BmEdit(edit);
  }
  if (done) Toast(T(L"ลบบุ๊กมาร์กแล้ว (กด Ctrl+Z เพื่อเลิกทำ)"));
}
