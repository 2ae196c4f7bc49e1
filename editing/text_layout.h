// Text laid out in lines and turned into one filled path of glyph outlines.
#pragma once
#include <windows.h>
#include <usp10.h>
#include <string>
#include <vector>
#include <fpdfview.h>

// One laid-out line, in points, in the frame of the path (origin at the block's top-left, y upwards).
struct LineInfo {
  std::wstring text;  // without trailing spaces and tabs
  double x = 0;       // left edge (alignment offset; 0 when justified)
  double y = 0;       // baseline, negative
  double width = 0;   // without trailing spaces and tabs; the wrap width when justified
};

// The word-break entry points of usp10.dll, looked up once per process; null when missing.
// Tests replace them to supply word breaks of their own.
struct BreakFns {
  decltype(&ScriptItemize) itemize = nullptr;
  decltype(&ScriptBreak) breaks = nullptr;
};
BreakFns& Uniscribe();

// One flag per character: set where a line may begin. Position 0 is never set.
std::vector<char> SoftBreaks(const std::wstring& para);

// Some face has a glyph for every character of the text: the chosen one (App::textFont), the program's Sarabun or
// another installed face. MakeTextPath draws in that face.
bool FaceDrawsText(const std::wstring& text);

// The face MakeTextPath draws a text in, measured for the font of its searchable copy: its name, and the advance
// and the ink's top and bottom (above the baseline, negative below it) of each of `chars`, in thousandths of the em.
struct DrawnFace {
  std::wstring name;
  std::vector<int> advances, tops, bottoms;
};
DrawnFace MeasureDrawnFace(const std::wstring& text, const std::u32string& chars);

// The characters of a line in the order its drawing shows them from left to right: the Unicode bidirectional
// order in which GDI draws a line (left-to-right base direction). The text as it is when it cannot be reordered.
std::u32string VisualOrder(const std::wstring& line);

// MakeTextPath, which lays text out into one filled path, is declared in editing/editing.h (the shell calls it).
