/*
 * Installs and removes two printers on one shared PostScript driver. Adding starts by deleting
 * leftovers, then puts the PPD file in place, registers the driver that names it, and only then
 * creates the printers, which refer to the driver by name. Removal takes away just the printers.
 */
#include "stand_in_printer.h"
#include <windows.h>
#include <winspool.h>
#include <string>

namespace {
const wchar_t* const kDriver = L"Wine PostScript Driver";

bool AddOne(const wchar_t* name, const wchar_t* port) {
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = const_cast<wchar_t*>(name);
  pi.pPortName = const_cast<wchar_t*>(port);
  pi.pDriverName = const_cast<wchar_t*>(kDriver);
  pi.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
  pi.pDatatype = const_cast<wchar_t*>(L"RAW");
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&pi));
  if (h) {
    ClosePrinter(h);
    return true;
  }
  // A printer that already exists counts as added, though it keeps its old port.
  return GetLastError() == ERROR_PRINTER_ALREADY_EXISTS;
}

// The PostScript driver needs a PPD file; Wine's spooler carries a generic one as a resource.
// It goes where the driver's files are looked for: the driver folder and its version-3 folder.
void PlaceGenericPpd() {
  wchar_t dir[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(dir), sizeof(dir), &needed)) return;
  HMODULE spool = GetModuleHandleW(L"winspool.drv");
  HRSRC res = spool ? FindResourceW(spool, MAKEINTRESOURCEW(1), L"PPDFILE") : nullptr;
  HGLOBAL data = res ? LoadResource(spool, res) : nullptr;
  // A missing module or resource ends up here as null, and no file is written.
  if (!data) return;
  for (std::wstring folder : {std::wstring(dir), std::wstring(dir) + L"\\3"}) {
    std::wstring path = folder + L"\\generic.ppd";
    // An existing PPD is left as it is.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    CreateDirectoryW(folder.c_str(), nullptr);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) continue;
    DWORD written = 0;
    WriteFile(f, LockResource(data), SizeofResource(spool, res), &written, nullptr);
    CloseHandle(f);
  }
}

void DeleteOne(const wchar_t* name) {
  HANDLE h = nullptr;
  // Deleting needs full access, which a default open does not ask for.
  PRINTER_DEFAULTSW pd{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // A printer that isn't there is skipped, so removal also works on a first run.
  if (!OpenPrinterW(const_cast<wchar_t*>(name), &h, &pd)) return;
  DeletePrinter(h);
  ClosePrinter(h);
}
}  // namespace

bool AddStandInPrinters(const wchar_t* firstPort, const wchar_t* secondPort) {
  // Without this, AddOne would accept an old printer and the new ports would be ignored.
  RemoveStandInPrinters();
  PlaceGenericPpd();
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  di.pName = const_cast<wchar_t*>(kDriver);
  di.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
  di.pDataFile = const_cast<wchar_t*>(L"generic.ppd");
  di.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
  di.pDefaultDataType = const_cast<wchar_t*>(L"RAW");
  // The result is not checked here; if the driver is missing, AddPrinterW fails and ok turns
  // false.
  AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&di), APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY);
  bool ok = AddOne(kPdfPrinter, firstPort);
  // AddOne stands left of && so the second printer is tried even when the first failed.
  ok = AddOne(kSecondPrinter, secondPort) && ok;
  SetDefaultPrinterW(kSecondPrinter);
  return ok;
}

void RemoveStandInPrinters() {
  DeleteOne(kPdfPrinter);
  DeleteOne(kSecondPrinter);
}
