/*
 * Turns the argument list into one CmdLine in a single pass from left to right, and decides from
 * the result whether the documents may be handed to a running instance. Plain arguments become
 * documents, and options set fields. Scripted input such as taps, keys and typed text becomes
 * integer codes in c.actions, in the order given; longer payloads go to side lists, and the code
 * carries their index. Options that drive a scripted run also set c.automation, which MayForward
 * reads.
 */
#include "shell/command_line.h"
#include <cwchar>
#include <cstdlib>

namespace {
int ToInt(const std::wstring& s) { return _wtoi(s.c_str()); }

// Packs a point into one number: "120,45" with kTapBase gives 10000000 + 480000 + 45 = 10480045. A
// part that cannot be read stays 0. With x below 5000 and y below 4000, codes are unique and stay
// under the next base.
int Code(int base, const std::wstring& xy) {
  int x = 0, y = 0;
  swscanf(xy.c_str(), L"%d,%d", &x, &y);
  return base + 4000 * x + y;
}
}  // namespace

CmdLine ParseCommandLine(const std::vector<std::wstring>& args) {
  CmdLine c;
  size_t n = args.size();
  for (size_t i = 0; i < n; ++i) {
    const std::wstring& a = args[i];
    bool hasValue = i + 1 < n;
    // Moves i on to the value, so the main loop does not see it again as an argument. Call it once
    // per option, and only after hasValue was checked.
    auto value = [&]() -> const std::wstring& { return args[++i]; };
    if (a == L"--convert") {
      // Takes everything that follows as it stands, even arguments starting with "--", so this
      // option has to come last.
      c.convert.assign(args.begin() + i + 1, args.end());
      break;
    }
    if (a == L"--reg-default") { c.reg |= kRegDefault; continue; }
    if (a == L"--reg-addin") { c.reg |= kRegAddin; continue; }
    if (a == L"--reg-ctx") { c.reg |= kRegCtx; continue; }
    if (a == L"--unreg-all") { c.reg |= kUnregAll; continue; }
    if (a == L"--demo") { c.demo = true; c.automation = true; continue; }
    if (a.rfind(L"--", 0) == 0) {
      if (!hasValue) continue;  // an option that needs a value and stands last is ignored
      if (a == L"--temp") { c.first = value(); c.temp = true; }
      else if (a == L"--title") c.title = value();
      else if (a == L"--lang") { const auto& v = value(); c.lang = v == L"th" ? 2 : v == L"sys" ? 1 : 0; }
      else if (a == L"--theme") { const auto& v = value(); c.theme = v == L"dark" ? 2 : v == L"light" ? 1 : 0; }
      else if (a == L"--importsig") c.sigImage = value();
      else if (a == L"--shot") { c.shot = value(); c.automation = true; }
      else if (a == L"--run") {
        // Splits at commas and keeps empty parts, which _wtoi turns into 0: "101,,7" adds 101, 0
        // and 7.
        std::wstring v = value();
        size_t start = 0;
        for (;;) {
          size_t comma = v.find(L',', start);
          c.actions.push_back(ToInt(v.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start)));
          if (comma == std::wstring::npos) break;
          start = comma + 1;
        }
        c.automation = true;
      } else if (a == L"--tap") { c.actions.push_back(Code(kTapBase, value())); c.automation = true; }
      else if (a == L"--dbl") { c.actions.push_back(Code(kDblBase, value())); c.automation = true; }
      else if (a == L"--drag") {
        std::array<int, 4> d{};
        swscanf(value().c_str(), L"%d,%d,%d,%d", &d[0], &d[1], &d[2], &d[3]);
        c.drags.push_back(d);
        // The code carries the index of the entry just pushed, so the second drag becomes
        // 60000001. Texts for --type and --find share one list and are numbered together.
        c.actions.push_back(kDragBase + (int)c.drags.size() - 1);
        c.automation = true;
      } else if (a == L"--key") { c.actions.push_back(kKeyBase + ToInt(value())); c.automation = true; }
      else if (a == L"--type") {
        c.texts.push_back(value());
        c.actions.push_back(kTypeBase + (int)c.texts.size() - 1);
        c.automation = true;
      } else if (a == L"--find") {
        c.texts.push_back(value());
        c.actions.push_back(kFindBase + (int)c.texts.size() - 1);
        c.automation = true;
      } else if (a == L"--saveto") { c.saveTo = value(); c.automation = true; }
      else if (a == L"--print") { c.printOut = value(); c.automation = true; }
      else if (a == L"--printmode") { c.printMode = value(); c.automation = true; }
      else if (a == L"--mergetest") { c.mergeList = value(); c.automation = true; }
      else if (a == L"--split") { c.split = value(); c.automation = true; }
      else if (a == L"--pick") { c.pick = value(); c.hasPick = true; c.automation = true; }
      else if (a == L"--password") { c.pw = value(); c.hasPw = true; c.automation = true; }
      else if (a == L"--compare") { c.compare = value(); c.hasCompare = true; c.automation = true; }
      else if (a == L"--prefs") { c.prefsCat = ToInt(value()); c.automation = true; }
      // any other "--" argument is ignored (--new among them)
      continue;
    }
    // The first plain argument fills c.first unless --temp has already done so; later ones go to
    // c.more.
    if (c.first.empty()) c.first = a;
    else c.more.push_back(a);
  }
  return c;
}

bool MayForward(const CmdLine& c) {
  // Needs a document to hand over, and keeps temporary files, conversions and automation runs in
  // this process.
  return !c.first.empty() && !c.temp && c.convert.empty() && !c.automation;
}
