// VarnelDesk's start-up: preparation, the four roads, the message loop and shutdown.
#pragma once
#include <windows.h>
#include <string>

int AppMain(HINSTANCE inst, int show);
// Starts another VarnelDesk process with the given arguments.
void Spawn(const std::wstring& args);
