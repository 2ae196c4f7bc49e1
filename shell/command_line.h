// VarnelDesk's command line: documents, user options, registration and automation options.
#pragma once
#include <array>
#include <string>
#include <vector>

enum RegFlags { kRegDefault = 1, kRegAddin = 2, kRegCtx = 4, kUnregAll = 8 };

struct CmdLine {
  std::wstring first;
  bool temp = false;
  std::wstring title;
  std::vector<std::wstring> more;
  std::vector<std::wstring> convert;
  int reg = 0;
  std::wstring sigImage;
  int lang = -1;   // -1: not given
  int theme = -1;  // -1: not given
  // Automation.
  std::wstring shot, saveTo, printOut, printMode, mergeList, split;
  bool demo = false;
  std::vector<int> actions;
  std::vector<std::wstring> texts;
  std::vector<std::array<int, 4>> drags;
  bool hasPw = false, hasCompare = false, hasPick = false;
  std::wstring pw, compare, pick;
  int prefsCat = -1;
  bool automation = false;  // any automation option was given
};

// Action codes of the automation list.
constexpr int kTapBase = 10000000, kDblBase = 30000000, kTypeBase = 50000000, kDragBase = 60000000,
              kKeyBase = 70000000, kFindBase = 80000000;

// Parses the arguments after the program name.
CmdLine ParseCommandLine(const std::vector<std::wstring>& args);
// Whether the documents may go to a running instance instead of this process.
bool MayForward(const CmdLine& c);
