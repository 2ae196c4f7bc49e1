// Document properties: a read-only summary of the current tab's document.
#pragma once
#include <cstdint>
#include <string>

// What the summary shows, gathered from the tab, the file on disk and the document.
struct DocFacts {
  std::wstring title, path;
  bool hasSize = false;
  uint64_t size = 0;
  int pages = 0;
  int curPage = 0;
  double width = 595, height = 842;  // points
  int version = 0;                   // 17 for 1.7; 0 unknown
  std::wstring docTitle, author, subject, keywords, creator, producer, created, modified;  // dates formatted
  int signatures = 0;
};

// "%.0f KB" below 1,048,576 bytes, else "%.2f MB".
std::wstring FileSizeText(uint64_t bytes);
// "210 x 297 mm  (8.26 x 11.69 in)" for a page of width x height points.
std::wstring PageSizeText(double width, double height);
// The lines "label: value" of the facts, without trailing line ends.
std::wstring PropertiesText(const DocFacts& facts);
// The facts of the current tab's document.
DocFacts ReadDocFacts();

// ShowProperties, the Document properties command, is declared in operations/operations.h.
