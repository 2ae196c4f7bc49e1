// Turning files into PDF pages: PDFs, pictures and Office documents, combined into new documents.
// BuildFromFiles and MergeDialog are declared in operations/operations.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <fpdfview.h>

class LabelTrail;

bool IsImageExt(const std::wstring& ext);
bool IsOfficeExt(const std::wstring& ext);
// Inserts the pages made from the file before page `at` of doc (at < 0: at the end); true when
// pages were added. Sets `unsettled` when doc must be settled before use (core/page_copy.h), and notes
// the pages in `labels` when given. A PDF that needs a password has it asked for. `why`, when given,
// receives the reason of a failure, in the interface language. `objectStreams`, when given, is set when
// the file is a PDF that keeps objects in object streams; `version`, when given, is raised to the version
// such a PDF declares.
bool AppendFile(FPDF_DOCUMENT doc, const std::wstring& path, int at, bool& unsettled, std::wstring* why = nullptr,
                LabelTrail* labels = nullptr, bool* objectStreams = nullptr, int* version = nullptr);
// One line of a list of files that could not be used: a line break, the name and the reason in brackets.
std::wstring FailureLine(const std::wstring& name, const std::wstring& why);
// Appends one page per page of the picture (a TIFF's frames, in order), each scaled down to fit an A4
// box, never enlarged; all of them or, on failure, none.
bool AppendImage(FPDF_DOCUMENT doc, const std::wstring& path);
// Shows a document built in memory in a new tab as an unsaved, changed document; `bytes`, when the
// document was loaded from a file image, is that image.
void OpenNewDoc(FPDF_DOCUMENT doc, const std::wstring& title, std::vector<uint8_t>&& bytes = {});
// One button of the Combine files dialog (201 add, 202 remove, 203 up, 204 down) applied to the
// list with the selected entry `sel`; returns the entry to select afterwards (-1: none). For
// 201, `added` holds the chosen files.
int MergeListCommand(std::vector<std::wstring>& files, int id, int sel, std::vector<std::wstring> added = {});
