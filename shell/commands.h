// The command dispatcher: every user action of the main window is a command id.
#pragma once

void Command(int id, int page);
