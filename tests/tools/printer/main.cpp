// standin_printer add <first printer's port> <second printer's port> | remove: installs or deletes the
// stand-in printers of the print tests.
#include <windows.h>
#include <cwchar>
#include "stand_in_printer.h"

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && wcscmp(argv[1], L"add") == 0) return AddStandInPrinters(argv[2], argv[3]) ? 0 : 1;
  if (argc == 2 && wcscmp(argv[1], L"remove") == 0) {
    RemoveStandInPrinters();
    return 0;
  }
  return 2;
}
