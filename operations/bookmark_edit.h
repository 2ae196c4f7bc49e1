// Editing the outline: add, rename and delete bookmarks.
#pragma once
#include <string>
#include <vector>
#include "core/app_types.h"
#include "operations/outline_edit.h"

// Index one past the row `sel` and its sub-items (the rows after it with a greater level).
int BmBlockEnd(const std::vector<BmItem>& rows, int sel);
// The rows with `item` added: as the next sibling of the selected row (its level, after its
// sub-items) when `sel` selects a row, else at the end at level 0.
std::vector<BmItem> BmRowsWithAdded(const std::vector<BmItem>& rows, int sel, BmItem item);
// The rows without the selected row and its sub-items.
std::vector<BmItem> BmRowsWithoutBlock(const std::vector<BmItem>& rows, int sel);
// The question asked before deleting the selected row.
std::wstring BmDeleteQuestion(const std::vector<BmItem>& rows, int sel);

// Writes the rows as the current document's outline (none when empty), one undo step;
// true when the document was rewritten. Used for rows taken from a contents page.
bool BmApply(const std::vector<BmItem>& rows);
// Applies one edit to the current document's outline items, whose rows are App::bookmarks, one undo
// step; every other item stays as it was. An outline that cannot be kept whole is refused with a
// message and the document is left unchanged. True when the document was rewritten.
bool BmEdit(const OutlineEdit& edit);
