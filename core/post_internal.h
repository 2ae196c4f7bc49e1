// Helpers shared by the files of the raw PDF layer (not used elsewhere).
#pragma once

#include "post.h"

namespace post {

bool IsWhite(int c);

// Integer test: a non-empty word whose first byte is a digit, '+' or '-' and
// whose other bytes are digits. A lone sign passes with the value 0. The
// value saturates at the 64-bit limits.
bool IntToken(const std::vector<uint8_t>& data, const Tok& t, int64_t* value);

// Leading white space, one optional sign, then decimal digits up to the first
// other byte (no digits: 0). Saturates at the 64-bit limits.
int64_t ToInt64(const uint8_t* p, size_t n);

class Crypto;

// Reads the cross-reference sections from the last startxref on: offsets into
// `table` (0 for a free entry), /Root, /Info and /ID into `pdf`, and the value
// of the newest /Encrypt entry into `encrypt` (empty when none). False when the
// file must be refused or names no /Root.
// Whether an object whose value is d[start, end) may stand in an object stream, streams and the
// encryption dictionary aside: of generation 0 and no signature dictionary (whose bytes a byte range
// describes). One rule for the packer and for the writer, which leaves such objects' strings in the
// clear when it packs.
bool MayStandInObjectStream(const std::vector<uint8_t>& d, size_t start, size_t end, int gen);

bool ReadTables(RawPdf& pdf, const std::vector<uint8_t>& d, std::vector<int64_t>& table,
                std::vector<uint8_t>& encrypt);
// The one cross-reference table of a whole file (as PDFium and RawPdf::Write write them): the offset of its
// "xref" and its trailer dictionary. False when the last startxref names no table or the trailer points
// at another section.
bool SingleTable(const std::vector<uint8_t>& d, size_t& xref, std::vector<uint8_t>& trailer);
// The byte range of object n's value and its generation, read at its table
// offset; false when no object n stands there.
bool ObjectAt(const std::vector<uint8_t>& d, const std::vector<int64_t>& table, size_t n,
              size_t& start, size_t& end, int& gen);
// One object of a whole file with one table: its whole text [start, stop) from its number to the next object (the
// last to the table), its value [valueStart, valueEnd), and whether the packer puts it in an object stream.
struct Placed {
    int num = 0, gen = 0;
    size_t start = 0, stop = 0, valueStart = 0, valueEnd = 0;
    bool packed = false;
};
// Every object of the table at `xref` in file order; false when one does not stand where the table says, before
// the table, or the objects overlap.
bool PlaceObjects(const std::vector<uint8_t>& d, const std::vector<int64_t>& table, size_t xref,
                  std::vector<Placed>& objs);
// Marks in `marks` (one per table slot) the objects the references in `value` reach, through every reference of
// every value (a stream's dictionary) in turn; the number of objects newly marked.
size_t MarkReached(const std::vector<uint8_t>& d, const std::vector<int64_t>& table, const std::vector<uint8_t>& value,
                   std::vector<char>& marks);

// The protection the writer gives a new password (UTF-8 as typed), every permission (/P -4). An ASCII
// password, which every reader sends the same, gets AES-128 (revision 4) as user and owner password. Any
// other gets AES-256 (revision 6), whose passwords are UTF-8: the typed bytes as user password, as most
// readers send them, and `prepared` (the password after SASLprep, as the revision defines it; empty: the
// same) as owner password, so a reader that prepares the password opens the file too.
bool NewProtection(const Crypto& c, const std::string& password, const std::string& prepared,
                   const std::vector<uint8_t>& id, Protection& out);
// How a crypt filter encrypts, read as PDFium reads it: /Identity none; under
// /V 4 the filter's /Length (else the dictionary's, 128 bits), under /V 5 the
// dictionary's /Length (256 bits); /AESV2 and /AESV3 AES, any other /CFM RC4.
struct FilterMethod {
    bool valid = false;      // PDFium accepts the filter
    Cipher cipher = Cipher::None;
    int keyBytes = 0;
    bool named = false;      // /CFM is /V2, /AESV2 or /AESV3 (or the filter is /Identity)
    bool operator==(const FilterMethod& o) const { return cipher == o.cipher && keyBytes == o.keyBytes; }
};
// The method of the crypt filter with this name ("/StdCF") under the protection.
FilterMethod MethodOf(const Protection& p, const std::string& name);
// The crypt filter stream object `o` names for itself ("/Identity", "/StdCF"), references to its
// decode parameters followed in `pdf`: its /Crypt filter, else /EFF for an embedded file; empty when
// the protection's own filter applies.
std::string OwnCryptFilter(const RawPdf& pdf, const Obj& o, const Protection& p, bool embeddedFile);
// Marks, by object number, the streams of embedded files: named in a file specification's /EF
// dictionary or of /Type /EmbeddedFile, as PDFium tells them where /EFF keeps them apart.
std::vector<char> EmbeddedFiles(const RawPdf& pdf);

// The key of object num's strings and streams under an unlocked protection,
// for the cipher of the protection or the one given.
std::vector<uint8_t> ObjectKey(const Crypto& c, const Protection& p, int num, int gen);
std::vector<uint8_t> ObjectKey(const Crypto& c, const Protection& p, Cipher cipher, int num, int gen);
// Encrypts data with an object key in a cipher (RC4 keeps the length; AES puts
// a random IV in front and pads).
bool EncryptData(const Crypto& c, Cipher cipher, const std::vector<uint8_t>& key,
                 const uint8_t* data, size_t len, std::vector<uint8_t>& out);
// Decrypts data with an object key as PDFium does: AES reads the IV, then whole
// blocks, and takes the padding off the last one (data shorter than 16 bytes
// gives nothing). False when the cipher fails.
bool DecryptData(const Crypto& c, Cipher cipher, const std::vector<uint8_t>& key,
                 const std::vector<uint8_t>& data, std::vector<uint8_t>& out);
// RC4 with the key over the data, in place.
void Rc4(const std::vector<uint8_t>& key, std::vector<uint8_t>& data);

inline std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

} // namespace post
