// The font of the invisible, searchable copy of drawn text. It is made for the characters of one text: one glyph
// per character, as wide as the character is in the face the text is drawn in, and a ToUnicode map that gives each
// character back whole, in any script and beyond the BMP. The copy is never painted, so the glyphs are plain boxes
// and the font stays a few kilobytes whatever the face.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <fpdfview.h>
#include "editing/text_layout.h"

// The font program: glyph 0 empty; glyph k + 1 a box as wide as face.advances[k], from face.bottoms[k] up to
// face.tops[k], where the character's ink lies (an empty glyph when that advance is 0). Empty when there are no
// characters or more than 65534.
std::vector<uint8_t> CopyFontProgram(const DrawnFace& face);
// The ToUnicode CMap that maps character code k + 1 to chars[k], as UTF-16.
std::string CopyToUnicode(const std::u32string& chars);
// The font of `chars` measured in `face`, added to the document (a Type0 font whose codes are its glyphs); null
// when it cannot be made. The caller closes it with FPDFFont_Close once its text objects are made.
FPDF_FONT LoadCopyFont(FPDF_DOCUMENT doc, const std::u32string& chars, const DrawnFace& face);
// The character codes of `text` in that font: k + 1 for chars[k]; a character not among them is left out.
std::vector<uint32_t> CopyCodes(const std::u32string& chars, const std::u32string& text);
