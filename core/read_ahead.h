// The document named on the command line is read and opened on a worker thread while the libraries start
// and the main window is made; LoadFile takes it over. The worker reads the file at once and opens it once
// PdfiumStarted says FPDF_InitLibrary has returned. PDFium is not thread-safe: from then until TakeReadAhead
// the main thread makes no PDFium call (it creates and shows the window with no document loaded).
#pragma once

#include <fpdfview.h>
#include <cstdint>
#include <string>
#include <vector>

void StartReadAhead(const std::wstring& path, const std::string& password);
void PdfiumStarted();

// For the path and password given to StartReadAhead, once: waits for the worker and hands over the file's
// bytes and the document opened from them, or nullptr when PDFium could not open it (the caller opens the
// bytes itself and reports why), with its first page loaded and drawn once (its content parsed and its images
// decoded, without form handling), or nullptr. False when nothing was read ahead for this path or the file
// could not be read; the caller then reads it as usual.
bool TakeReadAhead(const std::wstring& path, const std::string& password, std::vector<uint8_t>& bytes,
                   FPDF_DOCUMENT& doc, FPDF_PAGE& firstPage);
