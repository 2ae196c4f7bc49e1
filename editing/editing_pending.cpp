// Page editing entry points that the shell calls; filled in as the editing tools are built.
#include "editing/editing.h"
#include "core/app.h"

WNDPROC g_oldText = nullptr;
const COLORREF PALETTE[6] = {RGB(26, 26, 26), RGB(29, 78, 216), RGB(220, 38, 38),
                             RGB(22, 163, 74), RGB(234, 179, 8), RGB(219, 39, 119)};

