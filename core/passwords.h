// The byte forms a typed password takes in encrypted files: revisions 2 to 4 define it in PDFDocEncoding,
// revisions 5 and 6 in UTF-8 after SASLprep; many readers send the typed UTF-8 bytes unchanged.
#pragma once
#include <string>
#include <vector>

// The UTF-8 text in PDFDocEncoding; false when a character has no code there.
bool PdfDocEncoded(const std::string& utf8, std::string& out);
// The UTF-8 text after SASLprep's mappings (soft hyphens and joiners dropped, other spaces made plain
// spaces) and NFKC normalisation; the text itself when it cannot be normalised.
std::string SaslPrepared(const std::string& utf8);
// The forms to try when opening a file with a typed password, each different from those before: as typed,
// in PDFDocEncoding, after SASLprep.
std::vector<std::string> PasswordForms(const std::string& typed);
