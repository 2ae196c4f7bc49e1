// Text of pages as a reader takes it: every road by which page text leaves the program goes through here.
// PDFium's text pages carry marks of their own: a hyphen that breaks a word at a line end is given as U+FFFE
// with no line break after it (and as U+0002 in one object's text), a character mapped to nothing as U+FFFE.
#pragma once
#include <string>
#include <utility>
#include <vector>
#include <fpdf_text.h>

// Text PDFium gave out, cleaned: the non-characters (U+FFFE, U+FFFF, U+FDD0..U+FDEF and their twins in
// the other planes) are dropped, so that a word broken by a line-end hyphen reads joined. When
// endsWithHyphen is set, a U+FFFE that ends the text stands for the hyphen itself and becomes "-".
std::wstring ReaderText(const std::wstring& raw, bool endsWithHyphen = false);

// Characters [start, start + count) of a text page as a reader takes them (FPDFText_GetText, cleaned).
// A range that ends on a line-end hyphen keeps it as "-": nothing follows to join it with.
std::wstring PageText(FPDF_TEXTPAGE tp, int start, int count);

// The text of one text object as it is drawn: its line-end hyphen is a "-".
std::wstring ObjectText(FPDF_PAGEOBJECT obj, FPDF_TEXTPAGE tp);

// Where `query` (ignoring case, runs of white space matching any white space) is found on the page only
// across a line-end hyphen: a word broken over two lines, which PDFium's own search does not see. Each hit
// is its first character index and its count of characters, the hyphen included, in page order.
std::vector<std::pair<int, int>> HyphenBrokenHits(FPDF_TEXTPAGE tp, const std::wstring& query);
