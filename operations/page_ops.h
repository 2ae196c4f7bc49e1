// Page operations on the current tab: rotate, delete, extract, insert and move pages.
// RotatePages, DeletePage, ExtractPage, InsertFiles, MovePage and SavePagesAs are declared in
// operations/operations.h.
#pragma once
#include <string>
#include <vector>

// The end of every change of the page list: caches dropped, editing state reset, view laid
// out again, document marked changed.
void PageRefresh();
// Inserts the pages made from the files after page `after`, in sorted order, as one undo step;
// files that cannot be used are named in one message.
void InsertFileList(int after, std::vector<std::wstring> files);
// Writes the pages, in that order, to a new file the user named, as Extract does: a file a tab holds is
// refused (HeldFileRefusal); says where it was saved or that it could not be. True when written.
bool ExtractTo(const std::vector<int>& pages, const std::wstring& path);
// The filter of the Open dialogs that take PDFs, images and Office files.
const wchar_t* SupportedFilter();
