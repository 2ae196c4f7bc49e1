// Stand-ins for services that other parts of the program provide; each goes when its own file lands.
#include "core/app.h"
#include "core/save.h"
#include "core/undo.h"

// Saving (core/save.cpp) and undo (core/undo.cpp).
bool Save() { return false; }
bool SaveAs() { return false; }
void PushDocUndo() {}
void Undo() {}
