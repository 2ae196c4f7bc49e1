// The typeface of existing page text: its style from the PDF font, an installed family matched by name,
// or the font program embedded in the document made available to Windows for this process.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <fpdfview.h>

// Weight (400 or 700) and slant of a PDF font from its name, weight and italic angle.
struct FontStyle {
  std::wstring name;  // without the subset prefix ("ABCDEF+")
  int weight = 400;
  bool italic = false;
};
FontStyle StyleOfFont(const std::wstring& rawName, int weight, float italicAngle);

// Letters, digits and characters beyond ASCII of a name, lower-cased.
std::wstring FontKey(const std::wstring& name);
// The family whose key equals the name's key, else the one with the longest key that begins it (family keys
// of 3 characters or fewer only when equal); empty when none, or when the name's key is 2 characters or fewer.
std::wstring MatchFamily(const std::wstring& name, const std::vector<std::wstring>& families);

// Family name (name id 1) of a TrueType or OpenType program; empty when the data is not such a program or
// its name table does not lie inside the data.
std::wstring ProgramFamily(const uint8_t* data, size_t size);
// Every table record of the program lies inside the data.
bool TablesInside(const uint8_t* data, size_t size);
// Whether a program with that family may be handed to the Windows font engine: Windows 10 or later (older
// versions parse fonts in the kernel), every table inside the data, and no installed family of that name
// (a subset registered under it would replace the installed face for the whole process).
bool MayRegister(const uint8_t* data, size_t size, const std::wstring& family,
                 const std::vector<std::wstring>& installed);
// Major Windows version as the kernel reports it; tests replace it.
extern DWORD (*g_windowsMajor)();  // defined with the virtual printer (operations/virtual_printer.cpp)

// The face is created under its own name and has a glyph for at least 97 % of the text's characters above
// U+0020 (at least one such character).
bool FaceCovers(const std::wstring& face, const std::wstring& text);

// The family under which the embedded program of a PDF font is available to this process, registered on
// first use; empty when there is none. Outcomes are kept per font name for the life of the process.
std::wstring LoadEmbeddedFont(FPDF_FONT font);
