// Saving whole documents, the rewrite road through the raw PDF layer, and temporary files.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <fpdfview.h>
#include <fpdf_save.h>
#include "core/post.h"

// A PDFium file-write sink that appends everything to a byte vector. The FPDF_FILEWRITE part
// comes first: PDFium hands its address to Write, which finds `data` from it.
struct MemWriter {
  FPDF_FILEWRITE fw{};
  std::vector<uint8_t> data;
  bool failed = false;  // a block could not be kept: the image is incomplete whatever PDFium reports
  MemWriter();
  MemWriter(const MemWriter&) = delete;
  MemWriter& operator=(const MemWriter&) = delete;
  // Appends the block; 0 (a failed write, so the save fails) when there is no memory for it.
  static int Write(FPDF_FILEWRITE* self, const void* block, unsigned long size);
};

// FPDF_SaveAsCopy of a document into `out` with the given flags, room for `expected` bytes reserved
// first, without the appearances PDFium drew for annotations that had none (post::DropGeneratedAppearances),
// with no structure element left referring to an annotation the program removed (UnlinkRemovedAnnots),
// its header declaring the later of the versions the document's file declared in its header and in its
// catalogue (PDFium's own writes a 2.0 header as 1.0, and a lower catalogue's version hides it); false when
// PDFium fails or memory runs out. Every save of a document goes through here.
bool SaveToMemory(FPDF_DOCUMENT doc, FPDF_DWORD flags, std::vector<uint8_t>& out, size_t expected = 0);

// The document saved without its security (FPDF_REMOVE_SECURITY) into `out`, room for `expected` bytes
// reserved first. Of a protected document PDFium writes the encryption dictionary along, referred to by
// nothing, with its passwords' check values: that image is written again with only what the document refers
// to, so the dictionary goes with every object only it used (its crypt filters). False when PDFium fails,
// memory runs out, or the image cannot be read and written again with all its pages.
bool SaveWithoutSecurity(FPDF_DOCUMENT doc, std::vector<uint8_t>& out, size_t expected = 0);

// Page count of a document image opened with the password (null for none); -1 when it does not open.
int PageCountOf(const std::vector<uint8_t>& bytes, const char* password);
// The same of the file a plan describes over its source (post::Splice), read where it stands.
int PageCountOf(const post::Splice& planned, const std::vector<uint8_t>& source, const char* password);
// Commits the form field being typed in (FORM_ForceToKillFocus) and clears App::formFocus.
void CommitFormFocus();

// The Save and Save As commands of the current tab.
bool Save();
bool SaveAs();
// Unlocks a document's protection with the password it was opened with. Where the document's own
// filter is /Identity PDFium opens it without checking any password, so the empty one is tried too.
bool UnlockAsOpened(post::Protection& protection, const std::string& password);
// Whether `image`, the document saved without its security (FPDF_REMOVE_SECURITY), may hold streams
// that PDFium kept as stored under a crypt filter of their own (post::DecryptStoredStreams): the
// document is protected under /V 4 or 5 and the image names a /Crypt filter or an embedded file under
// an /EFF. `protection` then holds the document's protection, unlocked with `password` where it opens.
bool MayHoldStoredStreams(FPDF_DOCUMENT doc, const std::string& password, const std::vector<uint8_t>& image,
                          post::Protection& protection);
// The document saved without its security (SaveWithoutSecurity), with every stream in the clear: what a
// crypt filter of its own kept apart from the document's encryption (attachments encrypted on their own, a
// stream left in the clear) is decrypted with that filter, and the /Crypt filters go. `password` opened it.
// PartsLocked: such a stream cannot be decrypted (its filter is unknown, or needs a password the
// document was not opened with). NoMemory: memory ran out at some step; nothing is kept of it.
enum class SaveResult { Ok, SaveFailed, ProtectFailed, PartsLocked, NoMemory };
// SaveToMemory, saying why it failed: SaveFailed, or NoMemory where memory ran out.
SaveResult SaveImage(FPDF_DOCUMENT doc, FPDF_DWORD flags, std::vector<uint8_t>& out, size_t expected = 0);
SaveResult SavePlain(FPDF_DOCUMENT doc, const std::string& password, std::vector<uint8_t>& out,
                     size_t expected = 0);
// The bytes Save writes for a document opened with `openPassword`: PDFium's whole-file save, or the
// plain one (SavePlain) when the tab removes the file's own security or replaces it with a save
// password, then encrypted with that password (AES-128) and checked to open with it. `expected` is
// the room reserved first. Every step releases what it no longer needs before the next; where memory
// runs out, NoMemory with `out` empty.
// With `objectStreams` (the document came with them) the result keeps them (KeepObjectStreams).
SaveResult SaveBytes(FPDF_DOCUMENT doc, bool removeSecurity, const std::string& savePassword,
                     const std::string& openPassword, std::vector<uint8_t>& out, size_t expected = 0,
                     bool objectStreams = false);
// The last step of every whole file written for a document that came with object streams (Save and
// everything that saves through it, Extract, Split): its objects that may stand in one are packed into
// object streams (post::PackObjectStreams), the strings of an encrypted file decrypted for that with
// `password`, which opens it. The packed file is kept only when it opens with `pages` pages; otherwise,
// and when its protection cannot be unlocked, the bytes stay as they were. The packed file is planned and
// read over the bytes, then made in their buffer where it fits (post::Splice). Throws std::bad_alloc when
// memory runs out, with the bytes as they were; the save's caller reports it.
void KeepObjectStreams(std::vector<uint8_t>& bytes, const std::string& password, int pages);
// The first step of every whole file written for a document (Save and everything that saves through it,
// Extract, Split): only the objects it still uses stay (post::KeepReachableObjects), so nothing deleted or
// drawn only for the screen goes along. The smaller file is kept only when it opens with `password` (when
// encrypted) with `pages` pages; otherwise the bytes stay as they were. Planned and made as
// KeepObjectStreams is, and throws std::bad_alloc as it does.
void DropUnusedObjects(std::vector<uint8_t>& bytes, const std::string& password, int pages);
// Whether a protected document (opened with `password` from `file`) holds a stream PDFium draws that
// it cannot read: stored under a crypt filter of its own that it does not apply
// (post::HasUnreadableStreams), or a stream kept as stored that PDFium cannot write again (its data
// must be encrypted again for the generation it is written with, and the key of its filter is not
// known). Such a document opens read-only, and a save writes it back as it was loaded.
bool HasUnreadableParts(FPDF_DOCUMENT doc, const std::string& password, const std::vector<uint8_t>& file);
struct App;
// Whether the tab's document (null: the current tab's) can be saved without its protection (SavePlain);
// when it cannot, says why (PartsLockedText) and returns false.
bool ProtectionCanBeDropped(App* tab = nullptr);
const wchar_t* PartsLockedText();
// Why a save stopped when memory ran out (SaveResult::NoMemory), as the reason of WriteFailureText.
const wchar_t* NoMemoryText();
// The refusal to write a file that a tab other than `except` holds (TabHolding): that tab would go on
// showing its own pages, and its next save would write them back over the new file. The message names the
// path; empty when no such tab holds it. Save As and every command that writes a file the user names
// (page copies, exports) follow it.
std::wstring HeldFileRefusal(const std::wstring& path, const App* except = nullptr);
// Reports HeldFileRefusal through Error; true when the file is refused.
bool RefuseHeldFile(const std::wstring& path, const App* except = nullptr);
// Saves the current tab's document as a whole new file at `path`; true when it was written.
// The file is written beside the target first and takes its place only when complete.
bool SaveTo(const std::wstring& path);

// Looks at a rewrite before it is kept: the document as saved for the rewrite and the result.
// It reports its own failure; false leaves the document as it was.
using RewriteCheck = std::function<bool(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after)>;

// The current tab's document as the rewrite road reads it: saved without its security into `saved`
// and parsed into `raw`, with the streams that a crypt filter of their own kept apart from the file's
// encryption decrypted (post::DecryptStoredStreams) with the tab's password. False when the document
// cannot be saved or parsed, or, with `why` naming the protection, when such a stream cannot be read.
bool ReadTabDoc(post::RawPdf& raw, std::vector<uint8_t>& saved, std::wstring& why);
// Writes a document parsed from the current tab's document (saved without its security) as the
// tab's document: encrypted as the tab's file is, with the same passwords, permissions and method,
// or plain when the file has no protection. True when the result opens with the tab's password and
// has the tab's page count; ReloadDoc takes it. On false, `why` holds the message for a protection
// that cannot be kept, naming it; it stays empty for any other failure, which the caller reports.
bool WriteTabDoc(post::RawPdf& raw, std::vector<uint8_t>& out, std::wstring& why);

// Saves the current tab's document to memory without its security, parses it, lets `step` change
// it, writes it (unencrypted) and, with a `check`, keeps the result only when the check passes it;
// then writes it again with the tab's protection (WriteTabDoc) and reloads the tab from that, with
// an undo snapshot of the state before when `pushUndo`. A failure is reported with the protection
// message, with `refusal` when given and `step` returned false (read then, so that the step may point it
// at its own reason), else with the general rewrite message; the document stays as it was.
bool RewriteDoc(const std::function<bool(post::RawPdf&)>& step, bool pushUndo,
                const wchar_t* const& refusal = nullptr, const RewriteCheck& check = {});
// The reload step of RewriteDoc, ReloadDoc; tests replace it to make a reload fail.
extern bool (*g_rewriteReload)(std::vector<uint8_t>&& bytes);

// Writes the bytes as the whole file (through a file beside it); true when every byte was written. On
// failure the file is as it was, and `error`, when given, receives the Windows error that says why
// (ERROR_FILE_READ_ONLY for a read-only file).
bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes, DWORD* error = nullptr);
// Why a file could not be written, in the interface language: read-only, open in another program, no right
// to write it, a full disk, no such folder; any other error in the system's own words.
std::wstring WriteErrorReason(DWORD error);
// The message for a file that could not be written: `lead` ("Could not save the file:" and a line break
// when null), the path, and the reason (such as WriteErrorReason) in brackets on a line of its own.
std::wstring WriteFailureText(const std::wstring& path, const std::wstring& reason, const wchar_t* lead = nullptr);
// Reads a whole file; false when it does not open, is 2 GB or larger, reads short or there is no
// memory for it.
bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& out);
// Reads the whole of an open file, with the limits of ReadFileBytes; `tooLarge`, when given, tells
// whether it failed for the file's size (2 GB or larger, or no memory for it).
bool ReadWholeFile(HANDLE f, std::vector<uint8_t>& out, bool* tooLarge = nullptr);

// Faults the save route's tests inject: no file can be made beside a target; the next `failWrites`
// writes stop halfway.
struct SaveFaults {
  bool noTempBeside = false;
  int failWrites = 0;
};
extern SaveFaults g_saveFaults;

// A path "VarnelDesk-<pid>-<tick><ext>" in the temporary folder that does not exist and was not
// handed out before in this process. The file is not created.
std::wstring TempFile(const wchar_t* ext);
