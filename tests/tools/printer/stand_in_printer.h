// Stand-in printers for the print tests: Wine's PostScript driver under the name the --print run
// uses, printing to files, and a second printer. Other tests keep a prefix without printers.
#pragma once

inline constexpr const wchar_t* kPdfPrinter = L"Microsoft Print to PDF";
inline constexpr const wchar_t* kSecondPrinter = L"Varnel Test Printer";

// Installs the driver and both printers, the second as the default printer; true when both were added.
// Each prints into the file its port names (a Windows or a Unix path), which Wine's spooler writes
// without asking; a job that names its own file goes there. No port is FILE:, whose jobs without a
// file name land in the current folder.
bool AddStandInPrinters(const wchar_t* firstPort, const wchar_t* secondPort);
// Deletes both printers (the driver stays, unused).
void RemoveStandInPrinters();
