#include "shell/registration.h"

void RegisterDefaultApp(bool) {}
void ToggleOfficeAddin(int) {}
void ToggleContextMenu(int) {}
void UnregisterAll() {}
