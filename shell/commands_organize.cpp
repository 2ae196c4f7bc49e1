// Commands of organize mode: they act on the selected pages of the page grid.
#include <algorithm>
#include <string>
#include <vector>
#include <fpdf_edit.h>
#include "core/app.h"
#include "core/undo.h"
#include "operations/operations.h"
#include "operations/page_ops.h"
#include "shell/commands_internal.h"
#include "shell/paths.h"
#include "shell/view.h"
#include "ui/command_ids.h"
#include "ui/dialogs.h"
#include "ui/messages.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
// Runs the commands that act on the page grid: scrolling, thumbnail width, selection, rotation,
// deletion, extraction, insertion and moving. OrganizeCommand switches on the id, takes the pages
// from OrgSelected and leaves the longer jobs to the helpers before it; an id it has no case for
// returns false. Page numbers are zero-based, and the code relies on the first and last entries of
// the list being the lowest and highest selected page.
int PageCount() { return FPDF_GetPageCount(g_tab->pdf.doc); }

int ViewHeight() { return App::rcView.bottom - App::rcView.top; }

// Turns pages by a quarter turn; the selection survives the reload of the page handles.
void RotateOrganized(const std::vector<int>& pages, bool clockwise) {
  App* a = g_tab;
  if (pages.empty()) return;
  PushDocUndo();
  int n = PageCount();
  for (int p : pages) {
    if (p < 0 || p >= n) continue;
    FPDF_PAGE page = a->pdf.Page(p);
    if (!page) continue;
    // PDFium counts rotation in clockwise quarter turns, 0 to 3. Adding 3 is one step back without
    // going negative: a page at 0 turned left becomes 3, which is 270 degrees.
    FPDFPage_SetRotation(page, (FPDFPage_GetRotation(page) + (clockwise ? 1 : 3)) % 4);
    FPDFPage_GenerateContent(page);
  }
  std::set<int> keep = a->selPages;
  DocChanged(true);
  SetDirty(true);
  a->selPages = keep;
}

void DeleteOrganized(const std::vector<int>& sel) {
  App* a = g_tab;
  if (sel.empty()) return;
  int n = PageCount();
  if ((int)sel.size() >= n) {
    Error(T(L"เอกสารต้องมีอย่างน้อยหนึ่งหน้า"));
    return;
  }
  if (!Ask(std::wstring(T(L"ต้องการลบหน้าที่เลือก ")) + std::to_wstring(sel.size()) +
           T(L" หน้าออกจากเอกสารหรือไม่?")))
    return;
  if (!RemovePages(sel)) return;
  DocChanged(true);
  SetDirty(true);
  // The count is read again after the removal. Deleting pages 3 and 4 of five leaves three, so
  // min(3, 2) selects page 2, the new last one.
  int page = std::max(0, std::min(sel.front(), PageCount() - 1));
  a->curPage = page;
  a->selPages = {page};
  a->orgAnchor = page;
}

void ExtractOrganized(const std::vector<int>& sel) {
  if (sel.empty()) return;
  // Names count from one and give only the ends of the selection: pages 2, 3 and 6 yield
  // "-page-3-7".
  std::wstring name = Stem(g_tab->title) + L"-page-" + std::to_wstring(sel.front() + 1);
  if (sel.size() > 1) name += L"-" + std::to_wstring(sel.back() + 1);
  name += L".pdf";
  const wchar_t* filter = g_en ? L"PDF files (*.pdf)\0*.pdf\0" : L"ไฟล์ PDF (*.pdf)\0*.pdf\0";
  std::wstring path = SaveDialog(name, filter, L"pdf");
  if (!path.empty()) ExtractTo(sel, path);
}
}  // namespace

bool OrganizeCommand(int id) {
  App* a = g_tab;
  int n = PageCount();
  switch (id) {
    case CmdPrevPage:
    case CmdNextPage:
      a->orgScroll += (id == CmdPrevPage ? -1 : 1) * (ViewHeight() - ui::Dp(60));
      Repaint();
      return true;
    case CmdZoomIn:
    case CmdZoomOut:
      App::orgW = std::clamp(App::orgW + (id == CmdZoomIn ? ui::Dp(30) : -ui::Dp(30)), ui::Dp(90), ui::Dp(380));
      Restyle();
      return true;
    case CmdSelectAllPages:
      a->selPages.clear();
      for (int i = 0; i < n; ++i) a->selPages.insert(i);
      Repaint();
      return true;
    case CmdRotatePage:
    case CmdRotateLeft:
      RotateOrganized(OrgSelected(), id == CmdRotatePage);
      return true;
    case CmdRotateAll: {
      std::vector<int> all(n);
      for (int i = 0; i < n; ++i) all[i] = i;
      RotateOrganized(all, true);
      return true;
    }
    case CmdDeletePage: DeleteOrganized(OrgSelected()); return true;
    case CmdExtractPage: ExtractOrganized(OrgSelected()); return true;
    case CmdInsertFiles: {
      std::vector<int> sel = OrgSelected();
      // Without a selection the last page of the document stands in for the last selected one.
      InsertFiles(sel.empty() ? n - 1 : sel.back());
      return true;
    }
    case CmdMovePageUp: {
      std::vector<int> sel = OrgSelected();
      if (!sel.empty() && sel.front() != 0) {
        OrgMoveTo(sel.front() - 1);
        Restyle();
      }
      return true;
    }
    case CmdMovePageDown: {
      std::vector<int> sel = OrgSelected();
      if (!sel.empty() && sel.back() != n - 1) {
        // The target is a gap in the order before the move. For pages 2 and 3, moving down passes
        // 5, the gap after page 4, while moving up passes 1, the gap before page 1.
        OrgMoveTo(sel.back() + 2);
        Restyle();
      }
      return true;
    }
    default: return false;
  }
}
