#include "shell/tabs.h"
#include "core/app.h"
#include "shell/view.h"

std::vector<App*> g_tabs{new App()};
App* g_tab = g_tabs.front();

App* BeginNewTab() {
  App* previous = g_tab;
  if (!g_tab->pdf.doc) return previous;
  g_tabs.push_back(new App());
  g_tab = g_tabs.back();
  return previous;
}

void SwitchTab(int index) {
  if (index < 0 || index >= (int)g_tabs.size()) return;
  g_tab = g_tabs[index];
  SetDirty(g_tab->dirty);
  Layout();
  UpdatePages(true);
  Repaint();
}
