// Stand-in printers for the print tests: Wine's PostScript driver under the name the --print run
// uses, printing to files, and a second printer. Other tests keep a prefix without printers.
#pragma once

inline constexpr const wchar_t* kPdfPrinter = L"Microsoft Print to PDF";
inline constexpr const wchar_t* kSecondPrinter = L"Varnel Test Printer";

// Installs the driver and both printers, the second on the given port (FILE:, or a Unix file path
// that Wine's spooler writes without asking) and as the default printer; true when both were added.
bool AddStandInPrinters(const wchar_t* secondPort = L"FILE:");
// Deletes both printers (the driver stays, unused).
void RemoveStandInPrinters();
