// Pieces of the command dispatcher shared by its source files.
#pragma once
#include <windows.h>

// Runs the organize-mode form of a command; false when the id has none.
bool OrganizeCommand(int id);
// The rectangle of the first button with this command; empty when there is none.
RECT BtnRect(int cmd);
// Layout and repaint after a change of what the bars show.
void Restyle();
