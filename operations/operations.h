// Document operations and printing as the shell calls them. Each concern's own header declares the rest.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "operations/write_run.h"

struct OrgGrid;     // operations/organize.h
struct PrintJob;    // operations/print_job.h
class PageSource;   // core/page_copy.h

// Organise mode (organize.cpp).
void SetOrganize(bool on);
OrgGrid OrgLayout();
// Page of the cell under a client point; -1 for none.
int OrgHit(POINT pt);
std::vector<int> OrgSelected();
// Moves the selected pages to stand before the page that had index `at` (page count: the end).
void OrgMoveTo(int at);

// Page operations on the current tab (page_ops.cpp).
void RotatePages(int first, int last);
void DeletePage(int page);
// Deletes the pages (indices, any order) as one undo step; what pointed only to them goes too. False, with
// the document as it was, when that cannot be done (the message has been shown).
bool RemovePages(const std::vector<int>& pages);
void ExtractPage(int page);
void InsertFiles(int after);
void MovePage(int page, int delta);
// The pages go into a document of their own, without a password; the file is replaced only once every
// byte has been written. `source`, when given, is the document the pages come from, readied once for several
// calls (a run takes it at its start); else the current tab's. On failure `why`, when given, receives the
// reason in the interface language (for a failed write, WriteErrorReason).
bool SavePagesAs(const std::vector<int>& pages, const std::wstring& path, const PageSource* source = nullptr,
                 std::wstring* why = nullptr);

// Combining files (combine.cpp).
bool MergeDialog(std::vector<std::wstring>& files);
void BuildFromFiles(const std::vector<std::wstring>& files, bool keepOrder, const std::wstring& title);

// Splitting (split.cpp).
struct SplitPart {
  std::wstring name;
  std::vector<int> pages;
};
// The parts of the current tab's document for a mode (0 every N pages, 1 page ranges, 3 the ranges into
// one file, any other top-level bookmarks) and its text; empty with err set when the plan fails.
std::vector<SplitPart> SplitPlan(int mode, const std::wstring& arg, std::wstring& err);
// Writes each part of the current tab's document, taken at the start, as folder\<safe unique name>.pdf; the
// number of files written. Nothing is written when a tab holds one of those files (`run->refused`,
// HeldFileRefusal). A progress box counts the parts; its Cancel, or the box stopped from outside, stops the
// run before the next part (`run->stopped`), and a part that cannot be written stops it there
// (`run->failed` names the file and the reason). The parts written stay.
int WriteParts(const std::vector<SplitPart>& parts, const std::wstring& folder, WriteRun* run = nullptr);
// The Split PDF command.
void SplitDoc();

// Printing: the printer query (print_job.cpp), the output (print_output.cpp), the Print command
// (print_dialog.cpp). g_printErr is the last failure of device output: step name, " (", Windows error
// code, ")".
extern std::wstring g_printErr;
void LoadPrinter(PrintJob& job);
// Prints the job; output names a file to print into (null: the printer's own port).
bool RunPrint(PrintJob& job, const wchar_t* output);
void Print();

// Exports (jpeg_export.cpp, office_convert.cpp).
void PdfToJpg();
bool PdfToText();
void PdfToWord();

// Stamping (stamping.cpp), cropping (crop.cpp), protecting (protect.cpp), compressing (compress.cpp),
// comparing (compare.cpp).
void AddPageNumbers();
void AddWatermark();
void AddHeaderFooter();
void CropPages();
void ProtectDoc();
void CompressDoc();
void CompareDocs();

// Bookmarks (bookmark_edit.cpp).
void BmAdd();
void BmRename();
void BmDelete();

// Signatures and properties (signatures_viewer.cpp, properties.cpp).
void ShowSignatures();
void ShowProperties();

// The virtual printer (virtual_printer.cpp).
void TogglePrinter();
// One poll of the spool file: a job is taken at every poll and opened only where mayOpen (no box,
// menu or load in the way). One VarnelDesk polls at a time: the first to poll keeps that until it ends,
// and begins with what the one before it left (ResumeLeftJobs).
void PollSpool(bool mayOpen);

// The CLSID of the GDI+ encoder for a MIME type (image_encoders.cpp); its index, -1 when none.
int EncoderClsid(const wchar_t* mime, CLSID* clsid);
