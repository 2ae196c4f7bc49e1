// Stand-in printers for the print tests: Wine's PostScript driver under the name the --print run
// uses, printing to files, and a second printer. Other tests keep a prefix without printers.
#pragma once

inline constexpr const wchar_t* kPdfPrinter = L"Microsoft Print to PDF";
inline constexpr const wchar_t* kSecondPrinter = L"Varnel Test Printer";

// Installs the driver and both printers; true when both are listed afterwards.
bool AddStandInPrinters();
// Deletes both printers (the driver stays, unused).
void RemoveStandInPrinters();
