// Opening, switching and closing document tabs.
#include "shell/tabs.h"
#include <algorithm>
#include "core/app.h"
#include "core/save.h"
#include "editing/editing.h"
#include "shell/view.h"
#include "ui/messages.h"
#include "ui/translations.h"

// Keeps each open document in a heap-allocated App and moves g_tab between them. Opening and
// switching commit pending typing before g_tab moves. Closing switches to the tab first, so that
// the question, the save and the clean-up all act on the current one.
std::vector<App*> g_tabs{new App()};
App* g_tab = g_tabs.front();

void CommitEveryTab() {
  // Leaving a tab commits what was typed in it, so only the current tab can hold any.
  EndTextEdit(true);
  CommitFormFocus();
}

void TabDocChanged(PdfDoc* doc) {
  for (App* t : g_tabs) {
    if (doc != &t->pdf || t->dirty) continue;
    if (t == g_tab) SetDirty(true);  // the title shows it
    else t->dirty = true;
  }
}

App* BeginNewTab() {
  App* previous = g_tab;
  CommitEveryTab();
  // An empty current tab is reused, so the returned pointer can equal g_tab.
  if (!g_tab->pdf.doc) return previous;
  ClearCache(-1);  // only the current tab keeps rendered pages
  g_tabs.push_back(new App());
  g_tab = g_tabs.back();
  return previous;
}

void SwitchTab(int index) {
  if (index < 0 || index >= (int)g_tabs.size()) return;
  CommitEveryTab();
  if (g_tabs[index] != g_tab) ClearCache(-1);
  g_tab = g_tabs[index];
  App::tool = Tool::Select;
  App::drag = 0;
  g_tab->selAdded = -1;
  App::shownPage = App::down = App::hot = -1;
  App::tipOn = false;
  Layout();
  UpdatePages(true);
  Layout();
  SetDirty(g_tab->dirty);
}

bool MakeCurrent(App* tab) {
  if (g_tab == tab) return true;
  auto it = std::find(g_tabs.begin(), g_tabs.end(), tab);
  if (it == g_tabs.end()) return false;
  SwitchTab((int)(it - g_tabs.begin()));
  return true;
}

bool ConfirmClose() {
  App* a = g_tab;
  if (!a->dirty || g_quiet) return true;
  std::wstring text = a->title + L"\n\n" + T(L"บันทึกการเปลี่ยนแปลงก่อนปิดหรือไม่?");
  int answer = ui::MessageBoxThemed(App::hwnd, text.c_str(), L"VarnelDesk", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDNO) return true;
  if (answer == IDYES) return Save();
  return false;
}

void CloseTab(int index) {
  if (index < 0 || index >= (int)g_tabs.size()) return;
  SwitchTab(index);
  if (!ConfirmClose()) return;
  App* closing = g_tab;
  ClearCache(-1);
  FreeSigCerts(*closing);
  closing->sigs.clear();
  ResetEditState();
  g_tabs.erase(g_tabs.begin() + index);
  if (g_tabs.empty()) g_tabs.push_back(new App());
  // The right-hand neighbour slides into the freed index. Closing index 2 of 3 leaves two tabs, so
  // next is min(2, 1) = 1.
  int next = std::min(index, (int)g_tabs.size() - 1);
  // g_tab has to name a live tab before the delete, because SwitchTab starts by committing and
  // then compares against g_tab.
  g_tab = g_tabs[next];
  delete closing;
  SwitchTab(next);
}
