// Raw PDF layer: reads unencrypted PDF files with classic cross-reference
// tables into an object table, edits object text, and writes whole files
// again, optionally encrypted: with AES-128 under a new password, or as
// another file was encrypted (its security handler kept). Works on bytes
// held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace post {

// One token of PDF syntax: a byte range of the scanned buffer.
// kind: 0 end of data, 1 word, 2 name, 3 literal string, 4 hex string,
//       5 "<<", 6 ">>", 7 "[", 8 "]".
struct Tok {
    int kind = 0;
    size_t start = 0;
    size_t end = 0;
};

// One indirect object. For a stream, body is its dictionary and stream the
// raw (still filtered) data.
struct Obj {
    std::vector<uint8_t> body;
    std::vector<uint8_t> stream;
    bool hasStream = false;
    bool present = false;
    int gen = 0;
};

// One bookmark for RawPdf::SetOutlines, in display order.
struct Outline {
    int level = 0;        // nesting depth, 0 = top level
    int page = -1;        // zero-based index into RawPdf::Pages(); no destination on a 0 entry
    bool kind = false;    // true: /XYZ at top, false: /Fit
    double top = 0;       // page-space y for /XYZ
    std::wstring title;
};

// Cipher of the strings and streams of an encrypted file.
enum class Cipher { None, Rc4, Aes128, Aes256 };

// How a file is encrypted by the standard security handler, and the file key
// that its password gives. Writing with it keeps the file's passwords,
// permissions and method.
//
// Under /V 4 and 5 a stream may name a crypt filter of its own: a first filter
// /Crypt with the /Name of its decode parameters (/Identity when none), or,
// for an embedded file (of /Type /EmbeddedFile, or named by a file
// specification's /EF dictionary), the dictionary's /EFF. PDFium
// reads and writes such a stream's data with the document's cipher when that
// filter encrypts the same way, and as stored otherwise (always when the
// document's own filter is /Identity).
struct Protection {
    std::vector<uint8_t> dict;  // the encryption dictionary as written
    std::vector<uint8_t> id;    // the first string of the file's /ID
    int v = 0, r = 0;           // /V and /R
    int keyBytes = 0;           // length of the file key
    Cipher cipher = Cipher::None;  // strings and streams without a filter of their own (None: /Identity)
    std::string eff;            // /EFF, the filter of embedded files, when the dictionary names one
    bool metadata = true;       // metadata streams are encrypted (no /EncryptMetadata false)
    bool writable = false;      // the writer can encrypt this way
    std::string method;         // the method for messages, e.g. "AES-256"
    std::vector<uint8_t> key;   // the file key; empty until Unlock succeeds
};

// Reads how a file with classic cross-reference tables (as PDFium saves whole
// files) is encrypted; false when it is not encrypted or the encryption
// dictionary cannot be read. A handler the writer cannot keep is read with
// `writable` false and `method` naming it.
bool ReadProtection(const std::vector<uint8_t>& file, Protection& out);
// Finds the file key from the password the file opens with, as its user or
// its owner password (an owner-only file opens with the empty password);
// false when the password opens neither or the protection is not writable.
bool Unlock(Protection& p, const std::string& password);

// Memory allowed for the tables indexed by object number (offsets and objects); a file whose highest
// object number needs more is refused.
extern size_t g_tableBudget;

// One whole document, indexed by object number.
class RawPdf {
public:
    std::vector<Obj> objs;
    int root = 0;
    int info = 0;
    std::vector<uint8_t> id;
    // The version the loaded file's header declares (HeaderVersion). Write declares it again, raised to
    // what the protection it writes needs (VersionNeededBy); 1.7 when it is not known.
    int version = 0;

    // The data of image streams is what a large scan is made of. Without `pictureData` it is left out (their
    // `stream` stays empty) and `withoutPictures` is set: the document is for reading dictionaries and
    // content, and Write refuses it.
    bool Load(const std::vector<uint8_t>& data, bool pictureData = true);
    bool withoutPictures = false;
    // password null: unencrypted; otherwise UTF-8 bytes as typed (may be empty), and `prepared` the same
    // after SASLprep when it differs (see NewProtection).
    // With `objectStreams` the small objects are packed into object streams (PackObjectStreams); under a
    // password their strings are then encrypted only as part of their object stream.
    bool Write(std::vector<uint8_t>& out, const std::string* password, const std::string* prepared = nullptr,
               bool objectStreams = false);
    // Encrypted with an unlocked protection read from another file: its
    // encryption dictionary and first /ID string are written as they were.
    bool Write(std::vector<uint8_t>& out, const Protection& protection);

    // Page object numbers in the page order PDFium gives them. An entry of a page tree node that
    // names no object, or no dictionary, takes a page number as it does there and is listed as 0.
    // Empty when the tree cannot be numbered that way: no usable /Pages, a /Kids that is no array
    // or holds a dictionary in place, a cycle, or a tree deeper than 1024 levels.
    std::vector<int> Pages() const;
    int FixGotoLinks();
    void SetOutlines(const std::vector<Outline>& list);

    int Add(const std::string& body);
    std::string Ref(int obj) const;

    static bool ParseIntAt(const std::vector<uint8_t>& data, size_t& pos, int64_t& out);
};

// Decrypts, in a document that PDFium saved without its security, the data of
// every stream that PDFium kept as stored under a crypt filter of its own,
// with that filter: afterwards every stream holds its plain data. False when
// such a filter is unknown or encrypts in a way that cannot be undone here,
// when it needs the file key and `p` is not unlocked, or when data does not
// decrypt. Data is decrypted for the number and generation its object has in
// `pdf`: PDFium, which writes every object in generation 0, encrypts such data
// again for the number and generation it writes.
bool DecryptStoredStreams(RawPdf& pdf, const Protection& p);
// Whether some stream that PDFium draws (any but an embedded file) keeps data
// that PDFium cannot read: stored under a crypt filter of its own that is not
// /Identity.
bool HasUnreadableStreams(const RawPdf& pdf, const Protection& p);
// Takes the /Crypt filter out of every stream's /Filter and /DecodeParms, as a
// file without protection has no crypt filters. Arrays held in objects of
// their own are followed, and what is left of them is written in place.
void DropCryptFilters(RawPdf& pdf);

// PDFium draws an annotation that has no appearance of its own (a highlight, a square, ink, ...) and
// keeps the drawing in the annotation, marked /PDFIUM_HasGeneratedAP, so its saves carry it to every
// other reader. In a whole file PDFium saved (encrypted or not), every dictionary so marked loses the
// marker and, where it is true, the normal appearance (/N of /AP; /AP when nothing else is left in it)
// and the widening of an ink annotation's /Rect by half its stroke; appearance streams nothing else
// refers to go from the file. Objects keep their numbers and bytes otherwise; the cross-reference table
// is written for the new offsets. False, with the file as it was, when its table is not one PDFium
// writes or there is no memory for the copy.
bool DropGeneratedAppearances(std::vector<uint8_t>& file);

// A whole file planned before it is made: pieces of the file it is made of (its source) and bytes of its
// own, in the order they are written. A plan can be read as the file it describes (ReadSpliced) and then
// made from its source (MakeSpliced), so a step of a save holds one whole file, not two.
struct Splice {
    struct Piece {
        uint64_t at = 0;          // where the piece starts in the planned file
        size_t from = 0, to = 0;  // the bytes [from, to) of the source, or of `own`
        bool isOwn = false;
    };
    std::vector<Piece> pieces;
    std::vector<uint8_t> own;
    uint64_t size = 0;
    void Copy(size_t from, size_t to);  // the source's bytes [from, to)
    void Put(const uint8_t* p, size_t n);
    void Put(const std::string& s);
    void Put(const std::vector<uint8_t>& b);
};
// Reads `n` bytes at `at` of the file the plan describes over `source`; false past its end.
bool ReadSpliced(const Splice& s, const std::vector<uint8_t>& source, uint64_t at, uint8_t* buf, size_t n);
// Makes `file`, the plan's source, into the planned file: in its own buffer where no piece needs bytes an
// earlier one wrote over and the result fits the room the buffer holds, otherwise through a new buffer.
// Throws std::bad_alloc when memory runs out for that buffer, with the file as it was.
void MakeSpliced(std::vector<uint8_t>& file, const Splice& s);
// The planned file made into `out`, a buffer of its own, from `source`. Throws std::bad_alloc as MakeSpliced does.
void MakeSplicedCopy(const std::vector<uint8_t>& source, const Splice& s, std::vector<uint8_t>& out);

// Writes a whole file with one cross-reference table (as PDFium and RawPdf::Write write them) again with
// only the objects its trailer reaches (/Root, /Info, /Encrypt and whatever else it names), following every
// reference, as a rewrite does: what a save carries along that nothing refers to (deleted annotations,
// drawings made for the screen, an old cross-reference stream) goes. An unencrypted file's objects are
// numbered anew from 1 in their old order; a reference to an object the file lacks then names one free
// number past them. An encrypted file's objects, whose keys their numbers make, keep their numbers and
// bytes. False, with the file as it was, when nothing is to be dropped or renumbered, or the table is not
// of that kind or names an object that is not there.
bool KeepReachableObjects(std::vector<uint8_t>& file);
// KeepReachableObjects planned over the file into `out`, the file untouched; false where it returns false.
// Throws std::bad_alloc when memory runs out.
bool ReachableObjects(const std::vector<uint8_t>& file, Splice& out);

// Whether a file keeps objects in object streams (it holds a stream of /Type /ObjStm).
bool HasObjectStreams(const std::vector<uint8_t>& file);
// Writes a whole file with one cross-reference table (as PDFium and RawPdf::Write write them) again with
// every object that may stand in an object stream packed into Flate-compressed object streams of up to
// 200 objects, and a cross-reference stream in place of the table and trailer; the header declares at
// least PDF 1.5. Streams, objects of a later generation, the encryption dictionary with everything it
// refers to (a reader needs them to decrypt an object stream) and signature dictionaries stay objects of
// their own, byte for byte. An encrypted file needs its protection unlocked
// (ReadProtection and Unlock of this file): the strings of packed objects are decrypted, each object stream
// is encrypted as a stream, and the cross-reference stream is not encrypted. False, with the file as it was,
// when the table is not of that kind, nothing can be packed, or the protection is missing. With
// `packedInClear` the strings of the objects that may be packed are in the clear already (as RawPdf::Write
// leaves them when it packs).
bool PackObjectStreams(std::vector<uint8_t>& file, const Protection* protection = nullptr,
                       bool packedInClear = false);
// PackObjectStreams planned over the file into `out`, the file untouched; false where it returns false.
// Throws std::bad_alloc when memory runs out.
bool PackedObjectStreams(const std::vector<uint8_t>& file, Splice& out, const Protection* protection = nullptr,
                         bool packedInClear = false);

// PDF versions are counted as PDFium counts them: 10 * major + minor (17 for 1.7, 20 for 2.0).
// The version the header declares, read as PDFium reads it: the digits after "%PDF-" found within the
// first 1024 bytes; 0 when there is no header.
int HeaderVersion(const std::vector<uint8_t>& file);
// Makes the header of a whole file declare `version` (10 to 99). The header keeps its length, so every
// offset in the file stands. False, with the file as it was, when it has no header.
bool SetHeaderVersion(std::vector<uint8_t>& file, int version);
// The version a reader takes the document for: the later of its header's (RawPdf::version) and the one
// the catalogue's /Version names.
int DeclaredVersion(const RawPdf& pdf);
// The version that encryption by the protection's handler needs: AES-256 1.7 (with an extension; 2.0
// names it itself), AES-128 1.6, crypt filters 1.5, keys longer than 40 bits 1.4; 0 for none.
int VersionNeededBy(const Protection& p);

bool IsDelim(int c);
Tok Next(const std::vector<uint8_t>& data, size_t& pos, size_t bound);
bool Is(const std::vector<uint8_t>& data, const Tok& t, const char* keyword);
bool SkipValue(const std::vector<uint8_t>& data, size_t& pos, size_t bound,
               size_t& start, size_t& stop);

// Dictionary helpers; the buffer must start with "<<". Keys include the slash.
bool FindKey(const std::vector<uint8_t>& dict, const char* key, size_t& start, size_t& end);
std::string GetKey(const std::vector<uint8_t>& dict, const char* key);
void SetKey(std::vector<uint8_t>& dict, const char* key, const std::string& value);

void Refs(const std::vector<uint8_t>& data, size_t from, size_t bound, std::vector<int>& out);
// The entries of page tree node `node`'s /Kids array, which may be an object of its own: the object
// number of each reference, 0 for any other value. 0: the node has no /Kids (a page); 1: read; -1: /Kids
// is no array or holds a dictionary in place.
int KidsOf(const RawPdf& pdf, int node, std::vector<int>& kids);
// The entries of the array under `key` in object `obj`'s dictionary, as KidsOf reads them, with any value
// that is no reference (a dictionary in place too) listed as 0. 0: no such object or key; 1: read; -1: no array.
int ArrayRefs(const RawPdf& pdf, int obj, const char* key, std::vector<int>& out);
int FirstRef(const std::string& text);

std::vector<uint8_t> DecodeString(const std::vector<uint8_t>& data, const Tok& t);
// The bytes a name token names: without its slash, each #xx escape decoded as PDFium decodes it.
std::string DecodeName(const std::vector<uint8_t>& data, const Tok& t);
std::string Hex(const std::vector<uint8_t>& bytes);
std::string TextString(const std::wstring& text);
// The bytes of a text string as text, read as PDFium reads them: UTF-16 of either byte order or UTF-8
// after their marks, without the language codes between two U+001B; else PDFDocEncoding.
std::wstring TextOf(const std::vector<uint8_t>& bytes);

} // namespace post
