// standin_printer add|remove: installs or deletes the stand-in printers of the print tests.
#include <windows.h>
#include <cwchar>
#include "stand_in_printer.h"

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && wcscmp(argv[1], L"add") == 0) return AddStandInPrinters() ? 0 : 1;
  if (argc == 2 && wcscmp(argv[1], L"remove") == 0) {
    RemoveStandInPrinters();
    return 0;
  }
  return 2;
}
