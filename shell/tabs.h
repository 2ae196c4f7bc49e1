// Document tabs: g_tabs owns every App in tab-bar order, g_tab is the current one; never empty.
#pragma once

struct App;
struct PdfDoc;
// Prepares the tab that receives a document (the current one when it is empty, else a new one)
// and returns the tab that was current before. Like SwitchTab, it first commits the open text editor
// and form input into the document they were made in.
App* BeginNewTab();
void SwitchTab(int index);
// Makes the tab current again after a box or a run; false when it is no longer listed.
bool MakeCurrent(App* tab);
// Commits the open text editor and the focused form field of every tab into its document, so that what
// is being typed counts as a change before anyone asks whether to keep changes.
void CommitEveryTab();
// The form-fill change hook: marks the tab whose document changed.
void TabDocChanged(PdfDoc* doc);
// True when the current tab may close: not dirty, quiet mode, No, or a successful save after Yes.
bool ConfirmClose();
// Closes a tab when the user agrees; the last tab is replaced by an empty one.
void CloseTab(int index);
