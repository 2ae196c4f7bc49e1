// Registration with Windows: PDF handler, Office add-in host, Explorer verb.
#pragma once

void RegisterDefaultApp(bool silent);
void ToggleOfficeAddin(int install);
void ToggleContextMenu(int install);
// Removes every registration and the program's own registry key.
void UnregisterAll();
