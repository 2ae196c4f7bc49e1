// A contents list for a document without an outline, built from a table-of-contents page.
#pragma once
#include <string>

struct App;

// Fills a->bookmarks from the links or the dot-leader lines of a contents page among the first 30 pages and
// sets a->bmFromToc; leaves the list empty when no contents page is found.
void BookmarksFromToc(App* a);
// The title part of a contents line; with printed given also its trailing page number (-1 when none).
std::wstring TocTitle(std::wstring text, int* printed);
// Nesting level from a leading section number: "2.3 ..." gives 1, at most 4; 0 without one.
int TocLevel(const std::wstring& title);
