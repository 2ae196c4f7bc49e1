// The command dispatcher: every action of the main window has a command id that Command carries out.
#pragma once
#include "ui/command_ids.h"

// Runs command `id`; `page` is the page it applies to, -1 for the current page.
void Command(int id, int page);
// True for the commands that need a document and are ignored silently without one.
bool NeedsDoc(int id);
// True for the commands that change a document, which a digitally signed document refuses.
bool IsEditCmd(int id);
// True for the style commands, which restyle the open in-place editor's text instead of committing it.
bool IsStyleCmd(int id);
// True for the commands that read the document's content or replace it (saving, printing, exporting, splitting,
// combining, page operations, rewrites); Command commits form input before them.
bool ReadsDoc(int id);
// Commits the open in-place editor and form input into the current document, as Command does before a
// command that reads it.
void CommitTypedInput();
