// Page editing entry points that the shell calls; filled in as the editing tools are built.
#include "editing/editing.h"
#include "core/app.h"

WNDPROC g_oldText = nullptr;
const COLORREF PALETTE[6] = {RGB(26, 26, 26), RGB(29, 78, 216), RGB(220, 38, 38),
                             RGB(22, 163, 74), RGB(234, 179, 8), RGB(219, 39, 119)};

int FormFieldAt(int, POINT) { return -1; }
void FormChar(unsigned) {}
bool FormKey(unsigned) { return false; }
LinkHit LinkAt(int, POINT) { return {}; }
void FollowLink(const LinkHit&) {}
bool CtxLink(RECT*) { return false; }
std::vector<NoteBox>& PageNotes(int page) { return g_tab->noteBoxes[page]; }
void RemoveCtxLink() {}
void ApplyRedactions() {}
NoteBox* NoteAt(int, POINT) { return nullptr; }
void NoteMenu(const NoteBox&, POINT) {}
std::wstring NoteTipText(const NoteBox&) { return {}; }
bool FormDown(int, POINT) { return false; }
void FormMouse(POINT, bool) {}
void CreateLinkAt(int, double, double, double, double) {}
