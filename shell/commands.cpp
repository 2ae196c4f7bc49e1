#include "shell/commands.h"
#include "core/app.h"
#include "shell/view.h"

void Command(int id, int) {
  App* a = g_tab;
  if (!a->pdf.doc) return;
  switch (id) {
    case 1007: GoPage(a->curPage - 1); break;
    case 1008: GoPage(a->curPage + 1); break;
    default: break;
  }
}
