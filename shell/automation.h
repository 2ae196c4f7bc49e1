// Running the automation options after start-up.
#pragma once
#include <windows.h>
#include <array>
#include <string>
#include "operations/print_job.h"
#include "shell/command_line.h"

// Demonstration, action list, save, print, merge test and split, in that order (the screenshot is
// taken by the caller).
void RunAutomation(const CmdLine& c);
// A start that could not make its window: the reason on standard error and in the result file of each run
// asked for, so no run ends without a word.
void ReportNoWindow(const CmdLine& c, const std::wstring& reason);
// Paints the client area into a PNG file; true when it was written.
bool SaveScreenshot(const std::wstring& path);
// A one-line result file in UTF-8, without byte-order mark or line end.
void WriteResultFile(const std::wstring& path, const std::wstring& text);

// What one code of the action list does.
enum class ActionKind { Button, Command, Tap, Double, Type, Drag, Key, Find };
struct Action {
  ActionKind kind;
  int value;  // button or command id, list index or virtual-key code
  POINT pt;   // taps and double clicks
};
Action DecodeAction(int code);
// The pointer positions of a drag: the start, five steps between, the end.
std::array<POINT, 7> DragPath(const std::array<int, 4>& d);

// The print job of --print before the printer's own settings are loaded.
PrintJob AutomationPrintJob();
// Applies the keywords of --printmode.
void ApplyPrintMode(PrintJob& job, const std::wstring& mode);

// The fields of --split: mode|ranges|folder. False unless both separators and a folder are there.
struct SplitSpec {
  int mode = 0;
  std::wstring ranges, folder;
};
bool ParseSplitSpec(const std::wstring& value, SplitSpec& spec);
