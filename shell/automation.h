// Running the automation options after start-up.
#pragma once
#include "shell/command_line.h"

void RunAutomation(const CmdLine& c);
// Paints the client area into a PNG file; true when it was written.
bool SaveScreenshot(const std::wstring& path);
void WriteResultFile(const std::wstring& path, const std::wstring& text);
