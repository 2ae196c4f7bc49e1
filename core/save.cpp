// Saving the current tab's document as a whole file, writing files safely, temporary names.
#include "core/save.h"
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <set>
#include <fpdf_formfill.h>
#include "core/app.h"
#include "core/passwords.h"
#include "core/struct_tree.h"
#include "core/wait_cursor.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "ui/dialogs.h"
#include "ui/messages.h"
#include "ui/translations.h"

MemWriter::MemWriter() {
  fw.version = 1;
  fw.WriteBlock = &MemWriter::Write;
}

int MemWriter::Write(FPDF_FILEWRITE* self, const void* block, unsigned long size) {
  auto* w = reinterpret_cast<MemWriter*>(self);
  const auto* p = static_cast<const uint8_t*>(block);
  // This runs inside PDFium's frames: no memory for the block is a failed write, never an exception.
  try {
    // Past the room reserved, the buffer grows by a quarter rather than doubling: while it moves, the old
    // and the new buffer are both held, and a doubled one is what a large file has no room for.
    std::vector<uint8_t>& d = w->data;
    if (size > d.capacity() - d.size()) d.reserve(d.size() + std::max<size_t>(size, d.size() / 4 + (1u << 20)));
    if (size) d.insert(d.end(), p, p + size);
  } catch (const std::bad_alloc&) {
    w->failed = true;
    return 0;
  }
  return 1;
}

namespace {

// The version the header of the file PDFium read `doc` from declares; 0 when it read none. PDFium's
// FPDF_GetFileVersion gives the catalogue's /Version where there is one instead. An incremental save writes
// the file as it was read first: it is stopped once its first bytes are in.
int ReadHeaderVersion(FPDF_DOCUMENT doc) {
  struct FirstBytes {
    FPDF_FILEWRITE fw{};
    uint8_t data[1024 + 8];  // the header is found within the first 1024 bytes
    size_t size = 0;
  } first;
  first.fw.version = 1;
  first.fw.WriteBlock = [](FPDF_FILEWRITE* self, const void* block, unsigned long size) -> int {
    auto* f = reinterpret_cast<FirstBytes*>(self);
    f->size = std::min<size_t>(size, sizeof f->data);
    memcpy(f->data, block, f->size);
    return 0;  // enough read: the save stops here
  };
  int version = 0;
  if (!FPDF_GetFileVersion(doc, &version)) return 0;
  FPDF_SaveAsCopy(doc, &first.fw, FPDF_INCREMENTAL);
  return post::HeaderVersion(std::vector<uint8_t>(first.data, first.data + first.size));
}

// The version a whole file saved of `doc` (`saved`, as PDFium wrote it) declares: the later of the header's
// and the catalogue's, as readers take it. PDFium writes "%PDF-1." and the last digit of the header's
// version: only a 0 leaves 1.0 and 2.0 apart to be read.
int DeclaredVersionOf(FPDF_DOCUMENT doc, const std::vector<uint8_t>& saved) {
  int version = 0;
  if (!FPDF_GetFileVersion(doc, &version)) return post::HeaderVersion(saved);
  const int written = post::HeaderVersion(saved);
  const int header = written % 10 ? written : std::max(written, ReadHeaderVersion(doc));
  return std::max(header, version);
}

}  // namespace

SaveResult SaveImage(FPDF_DOCUMENT doc, FPDF_DWORD flags, std::vector<uint8_t>& out, size_t expected) {
  if (!doc) return SaveResult::SaveFailed;
  try {
    MemWriter w;
    // Room for the document as it was read and a little more, so a small change does not move the buffer.
    if (expected) w.data.reserve(expected + expected / 16 + (64u << 10));
    if (!FPDF_SaveAsCopy(doc, &w.fw, flags) || w.failed)
      return w.failed ? SaveResult::NoMemory : SaveResult::SaveFailed;
    // What PDFium drew for annotations without an appearance of their own stays out of every file it writes:
    // other readers draw those themselves.
    post::DropGeneratedAppearances(w.data);
    // A tagged file's structure tree lets go of the annotations the program took off their pages.
    UnlinkRemovedAnnots(w.data);
    // The header declares the later of the version it was read with and the catalogue's.
    const int version = DeclaredVersionOf(doc, w.data);
    if (version > post::HeaderVersion(w.data)) post::SetHeaderVersion(w.data, version);
    out.swap(w.data);
    return SaveResult::Ok;
  } catch (const std::bad_alloc&) {
    return SaveResult::NoMemory;
  }
}

namespace {

// SaveWithoutSecurity, saying whether memory ran out.
SaveResult PlainImage(FPDF_DOCUMENT doc, std::vector<uint8_t>& out, size_t expected) {
  SaveResult saved = SaveImage(doc, FPDF_REMOVE_SECURITY, out, expected);
  if (saved != SaveResult::Ok || FPDF_GetSecurityHandlerRevision(doc) < 0) return saved;
  try {
    // The raw writer writes only what the catalogue and the document information reach.
    post::RawPdf raw;
    std::vector<uint8_t> plain;
    if (!raw.Load(out)) return SaveResult::SaveFailed;
    // The parsed document holds every object: the image is not needed again, whatever follows.
    std::vector<uint8_t>().swap(out);
    if (!raw.Write(plain, nullptr)) return SaveResult::SaveFailed;
    raw = post::RawPdf();
    if (PageCountOf(plain, nullptr) != FPDF_GetPageCount(doc)) return SaveResult::SaveFailed;
    out.swap(plain);
    return SaveResult::Ok;
  } catch (const std::bad_alloc&) {
    return SaveResult::NoMemory;
  }
}

}  // namespace

bool SaveToMemory(FPDF_DOCUMENT doc, FPDF_DWORD flags, std::vector<uint8_t>& out, size_t expected) {
  return SaveImage(doc, flags, out, expected) == SaveResult::Ok;
}

bool SaveWithoutSecurity(FPDF_DOCUMENT doc, std::vector<uint8_t>& out, size_t expected) {
  return PlainImage(doc, out, expected) == SaveResult::Ok;
}

int PageCountOf(const std::vector<uint8_t>& bytes, const char* password) {
  if (bytes.size() > 0x7FFFFFFF) return -1;
  FPDF_DOCUMENT d = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), password);
  if (!d) return -1;
  int n = FPDF_GetPageCount(d);
  FPDF_CloseDocument(d);
  return n;
}

int PageCountOf(const post::Splice& planned, const std::vector<uint8_t>& source, const char* password) {
  if (planned.size > 0x7FFFFFFF) return -1;
  struct Reader {
    FPDF_FILEACCESS access{};
    const post::Splice* planned;
    const std::vector<uint8_t>* source;
  } r{{}, &planned, &source};
  r.access.m_FileLen = static_cast<unsigned long>(planned.size);
  r.access.m_Param = &r;
  r.access.m_GetBlock = [](void* param, unsigned long at, unsigned char* buf, unsigned long n) -> int {
    const auto* self = static_cast<const Reader*>(param);
    return post::ReadSpliced(*self->planned, *self->source, at, buf, n) ? 1 : 0;
  };
  FPDF_DOCUMENT d = FPDF_LoadCustomDocument(&r.access, password);
  if (!d) return -1;
  int n = FPDF_GetPageCount(d);
  FPDF_CloseDocument(d);
  return n;
}

void CommitFormFocus() {
  App* a = g_tab;
  if (!a->formFocus) return;
  if (a->pdf.form) FORM_ForceToKillFocus(a->pdf.form);
  a->formFocus = false;
}

SaveFaults g_saveFaults;

namespace {

std::wstring FolderOf(const std::wstring& path) {
  size_t cut = path.find_last_of(L"\\/:");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

// Writes every byte; on failure the thread's last error says why (a short write counts as a full disk).
bool WriteAll(HANDLE f, const uint8_t* p, size_t n) {
  if (g_saveFaults.failWrites > 0) {
    --g_saveFaults.failWrites;
    DWORD done = 0;
    WriteFile(f, p, (DWORD)std::min<size_t>(n / 2, 1u << 30), &done, nullptr);
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  while (n) {
    DWORD chunk = (DWORD)std::min<size_t>(n, 1u << 30), done = 0;
    if (!WriteFile(f, p, chunk, &done, nullptr)) return false;
    if (done != chunk) {
      SetLastError(ERROR_HANDLE_DISK_FULL);
      return false;
    }
    p += done;
    n -= done;
  }
  return true;
}

// Keeps the thread's last error in `error` and returns false: the failure of a step of the save route.
bool Failed(DWORD* error) {
  if (error) *error = GetLastError();
  return false;
}


// A new file with a short name in the folder, so a target that fits MAX_PATH has room for it beside it.
HANDLE CreateBeside(const std::wstring& folder, std::wstring& tmp) {
  if (g_saveFaults.noTempBeside) return INVALID_HANDLE_VALUE;
  static DWORD next = GetTickCount() ^ (GetCurrentProcessId() << 16);
  for (int i = 0; i < 1000; ++i) {
    wchar_t name[16];
    swprintf(name, 16, L"~vd%04x.tmp", (unsigned)(next++ & 0xFFFF));
    tmp = folder + name;
    HANDLE f = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) return f;
    DWORD err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// Whether the file can be replaced: it opens for deleting beside whoever reads, writes or deletes it. A file
// another program holds without sharing cannot (and Wine's ReplaceFileW would leave a file of its own
// beside it trying).
bool Replaceable(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  return true;
}

// Writes the bytes over the file itself, which keeps its security, streams and links. When that write
// fails, what the file held before (read first, or `held` when it cannot be read) is written back.
bool WriteInPlace(const std::wstring& path, bool exists, const uint8_t* data, size_t size,
                  const std::vector<uint8_t>* held, DWORD* error) {
  std::vector<uint8_t> before;
  const std::vector<uint8_t>* restore = nullptr;
  if (exists) restore = ReadFileBytes(path, before) ? &before : held;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, exists ? OPEN_EXISTING : CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return Failed(error);
  bool ok = WriteAll(f, data, size) && SetEndOfFile(f) && FlushFileBuffers(f);
  if (!ok) Failed(error);
  if (!ok && restore) {
    SetFilePointer(f, 0, nullptr, FILE_BEGIN);
    if (WriteAll(f, restore->data(), restore->size())) SetEndOfFile(f);
    FlushFileBuffers(f);
  }
  CloseHandle(f);
  if (!ok && !exists) DeleteFileW(path.c_str());
  return ok;
}

// Writes the bytes into a new file beside the target and, only when every byte reached the disk, puts it
// in the target's place: ReplaceFileW over an existing target (its attributes and security stay), a
// rename for a new one. On failure the new file goes and the target is untouched. Where no file can be
// made beside the target, the target is written in place. A read-only target is refused as Windows
// refuses to replace it. On failure `error`, when given, receives the Windows error that says why
// (ERROR_FILE_READ_ONLY for a read-only target, ERROR_ACCESS_DENIED for a folder of that name).
bool ReplaceFileWith(const std::wstring& path, const uint8_t* data, size_t size,
                     const std::vector<uint8_t>* held = nullptr, DWORD* error = nullptr) {
  DWORD attr = GetFileAttributesW(path.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    SetLastError(attr & FILE_ATTRIBUTE_DIRECTORY ? ERROR_ACCESS_DENIED : ERROR_FILE_READ_ONLY);
    return Failed(error);
  }
  bool exists = attr != INVALID_FILE_ATTRIBUTES;
  std::wstring tmp;
  HANDLE f = CreateBeside(FolderOf(path), tmp);
  if (f == INVALID_HANDLE_VALUE) return WriteInPlace(path, exists, data, size, held, error);
  bool ok = WriteAll(f, data, size) && FlushFileBuffers(f);
  if (!ok) Failed(error);
  CloseHandle(f);
  if (ok && exists) {
    if (!Replaceable(path) ||
        !ReplaceFileW(path.c_str(), tmp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      // Without a backup name this error means the target is gone and the new file kept its own name.
      if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
        return MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
               Failed(error);
      DeleteFileW(tmp.c_str());
      return WriteInPlace(path, exists, data, size, held, error);
    }
    // Where the replace did not carry them over (Wine's does not), the target's own attributes come back.
    const DWORD keep = attr & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    DWORD now = GetFileAttributesW(path.c_str());
    if (keep && now != INVALID_FILE_ATTRIBUTES && (now & keep) != keep)
      SetFileAttributesW(path.c_str(), (now & ~FILE_ATTRIBUTE_NORMAL) | keep);
    return true;
  }
  if (ok && !MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) ok = Failed(error);
  if (!ok) DeleteFileW(tmp.c_str());
  return ok;
}

// Whether the bytes hold the name as a whole token (not the start of a longer name).
bool HasName(const std::vector<uint8_t>& bytes, const char* name) {
  const size_t n = strlen(name);
  for (auto it = bytes.begin();; ++it) {
    it = std::search(it, bytes.end(), name, name + n);
    if (it == bytes.end()) return false;
    auto after = it + n;
    if (after == bytes.end()) return true;
    uint8_t c = *after;
    if (c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || post::IsDelim(c)) return true;
  }
}

// Reports a save that failed; with the Windows error of a failed write, says why.
bool SaveFailed(const std::wstring& path, DWORD error = 0) {
  Error(error ? WriteFailureText(path, WriteErrorReason(error)) : std::wstring(T(L"บันทึกไฟล์ไม่สำเร็จ:\n")) + path);
  return false;
}

// Re-encrypts an unencrypted image with the password (AES-128 for an ASCII one, else AES-256 whose owner
// password is the SASLprep form), every stream under it, and checks that the result opens with it and has
// `pages` pages. With `objectStreams` the small objects are packed into object streams.
bool Protect(std::vector<uint8_t>& bytes, const std::string& password, int pages, bool objectStreams) {
  std::vector<uint8_t> enc;
  {
    post::RawPdf raw;
    if (!raw.Load(bytes)) return false;
    // The parsed document holds every object, and a failure writes nothing: the image is not needed again.
    std::vector<uint8_t>().swap(bytes);
    post::DropCryptFilters(raw);
    const std::string prepared = SaslPrepared(password);
    if (!raw.Write(enc, &password, &prepared, objectStreams)) return false;
  }
  if (PageCountOf(enc, password.c_str()) != pages) return false;
  bytes.swap(enc);
  return true;
}

}  // namespace

const wchar_t* NoMemoryText() {
  return T(L"หน่วยความจำไม่พอ เอกสารและไฟล์ยังเหมือนเดิม ปิดแท็บหรือโปรแกรมอื่นแล้วลองอีกครั้ง");
}

const wchar_t* PartsLockedText() {
  return T(L"ไฟล์แนบหรือบางส่วนของไฟล์นี้ถูกเข้ารหัสแยกไว้ด้วยรหัสผ่านหรือวิธีที่โปรแกรมถอดไม่ได้ "
           L"จึงเอาการป้องกันของไฟล์ออกหรือเปลี่ยนไม่ได้ เอกสารไม่ได้ถูกเปลี่ยนแปลง");
}

bool UnlockAsOpened(post::Protection& protection, const std::string& password) {
  if (post::Unlock(protection, password)) return true;
  return protection.cipher == post::Cipher::None && !password.empty() && post::Unlock(protection, "");
}

bool MayHoldStoredStreams(FPDF_DOCUMENT doc, const std::string& password, const std::vector<uint8_t>& image,
                          post::Protection& protection) {
  protection = post::Protection();
  bool crypt = HasName(image, "/Crypt");
  if (FPDF_GetSecurityHandlerRevision(doc) < 4 || (!crypt && !HasName(image, "/EF"))) return false;
  std::vector<uint8_t> asSaved;
  // Where the protection cannot be read, a /Crypt filter still needs it.
  if (!SaveToMemory(doc, 0, asSaved) || !post::ReadProtection(asSaved, protection)) return crypt;
  if (protection.v < 4 || (!crypt && protection.eff.empty())) return false;
  UnlockAsOpened(protection, password);
  return true;
}

SaveResult SavePlain(FPDF_DOCUMENT doc, const std::string& password, std::vector<uint8_t>& out, size_t expected) {
  SaveResult saved = PlainImage(doc, out, expected);
  if (saved != SaveResult::Ok) return saved;
  try {
    post::Protection protection;
    if (!MayHoldStoredStreams(doc, password, out, protection)) return SaveResult::Ok;
    post::RawPdf raw;
    std::vector<uint8_t> plain;
    if (!raw.Load(out)) return SaveResult::PartsLocked;
    std::vector<uint8_t>().swap(out);  // held by `raw` now, and written again whatever follows
    if (!post::DecryptStoredStreams(raw, protection)) return SaveResult::PartsLocked;
    post::DropCryptFilters(raw);
    if (!raw.Write(plain, nullptr)) return SaveResult::PartsLocked;
    raw = post::RawPdf();
    if (PageCountOf(plain, nullptr) != FPDF_GetPageCount(doc)) return SaveResult::PartsLocked;
    out.swap(plain);
    return SaveResult::Ok;
  } catch (const std::bad_alloc&) {
    return SaveResult::NoMemory;
  }
}

void KeepObjectStreams(std::vector<uint8_t>& bytes, const std::string& password, int pages) {
  post::Protection protection;
  const bool encrypted = post::ReadProtection(bytes, protection);
  if (encrypted && !UnlockAsOpened(protection, password)) return;
  post::Splice packed;
  if (!post::PackedObjectStreams(bytes, packed, encrypted ? &protection : nullptr)) return;
  if (PageCountOf(packed, bytes, encrypted ? password.c_str() : nullptr) == pages) post::MakeSpliced(bytes, packed);
}

SaveResult SaveBytes(FPDF_DOCUMENT doc, bool removeSecurity, const std::string& savePassword,
                     const std::string& openPassword, std::vector<uint8_t>& out, size_t expected,
                     bool objectStreams) {
  SaveResult made = removeSecurity || !savePassword.empty() ? SavePlain(doc, openPassword, out, expected)
                                                            : SaveImage(doc, 0, out, expected);
  if (made != SaveResult::Ok) return made;
  // Each step below makes the one image over again in its own buffer where it can, and keeps its change
  // only when the result opens with every page: no step holds a second whole file it does not need.
  try {
    const int pages = FPDF_GetPageCount(doc);
    DropUnusedObjects(out, openPassword, pages);
    if (!savePassword.empty()) {
      // The writer packs before it encrypts: no string is encrypted twice.
      return Protect(out, savePassword, pages, objectStreams) ? SaveResult::Ok : SaveResult::ProtectFailed;
    }
    if (objectStreams) KeepObjectStreams(out, openPassword, pages);
    return SaveResult::Ok;
  } catch (const std::bad_alloc&) {
    std::vector<uint8_t>().swap(out);
    return SaveResult::NoMemory;
  }
}

bool HasUnreadableParts(FPDF_DOCUMENT doc, const std::string& password, const std::vector<uint8_t>& file) {
  // Stream dictionaries and the encryption dictionary are never compressed, so a file without either
  // name has no stream under a crypt filter of its own.
  if (!doc || FPDF_GetSecurityHandlerRevision(doc) < 4 || (!HasName(file, "/Crypt") && !HasName(file, "/EFF")))
    return false;
  std::vector<uint8_t> image;
  post::Protection protection;
  post::RawPdf raw;
  // PDFium writes nothing where a stream kept as stored must be encrypted again for the generation it is
  // written with and the key of its filter is not known: the file can only be kept as it is.
  if (!SaveToMemory(doc, FPDF_REMOVE_SECURITY, image, file.size())) return true;
  if (!MayHoldStoredStreams(doc, password, image, protection) || !raw.Load(image)) return false;
  return post::HasUnreadableStreams(raw, protection);
}

bool ProtectionCanBeDropped(App* tab) {
  App* a = tab ? tab : g_tab;
  if (!a->pdf.doc || FPDF_GetSecurityHandlerRevision(a->pdf.doc) < 0) return true;
  WaitCursor wait;
  if (a == g_tab) CommitFormFocus();  // only the current tab can hold typed input
  std::vector<uint8_t> plain;
  SaveResult made = SavePlain(a->pdf.doc, a->openPassword, plain, a->pdf.bytes.size());
  // A locked document that PDFium cannot save holds parts it cannot write again (HasUnreadableParts). Where
  // memory ran out nothing is known, and the save that follows says so.
  if (made == SaveResult::Ok || made == SaveResult::NoMemory || (made == SaveResult::SaveFailed && !a->locked))
    return true;
  Error(PartsLockedText());
  return false;
}

std::wstring HeldFileRefusal(const std::wstring& path, const App* except) {
  if (!TabHolding(path, except)) return {};
  return std::wstring(T(L"ไฟล์นี้เปิดอยู่ในแท็บอื่น จึงไม่ได้บันทึก ปิดแท็บนั้นก่อน หรือบันทึกเป็นชื่ออื่น:\n")) + path;
}

bool RefuseHeldFile(const std::wstring& path, const App* except) {
  std::wstring refusal = HeldFileRefusal(path, except);
  if (!refusal.empty()) Error(refusal);
  return !refusal.empty();
}

bool SaveTo(const std::wstring& path) {
  App* a = g_tab;
  if (a->copiesUnsettled) {
    Error(std::wstring(T(L"เอกสารนี้กำลังถูกเปลี่ยนอยู่ จึงไม่ได้บันทึก รอให้งานเสร็จก่อน:\n")) + a->title);
    return false;
  }
  if (RefuseHeldFile(path, a)) return false;
  WaitCursor wait;
  CommitFormFocus();
  std::vector<uint8_t> saved;
  const std::vector<uint8_t>* out = &saved;
  if (a->ReadOnly() && !a->pdf.bytes.empty()) {
    out = &a->pdf.bytes;  // a signed or locked file goes back exactly as it was loaded
  } else {
    SaveResult made =
        SaveBytes(a->pdf.doc, a->removeSecurity, a->savePassword, a->openPassword, saved, a->pdf.bytes.size(),
                  a->objectStreams);
    if (made == SaveResult::SaveFailed) return SaveFailed(path);
    if (made == SaveResult::NoMemory) {
      Error(WriteFailureText(path, NoMemoryText()));
      return false;
    }
    if (made == SaveResult::ProtectFailed) {
      Error(T(L"ป้องกันไฟล์นี้ด้วยรหัสผ่านไม่สำเร็จ จึงไม่ได้บันทึก"));
      return false;
    }
    if (made == SaveResult::PartsLocked) {
      Error(T(L"ไฟล์แนบหรือบางส่วนของไฟล์นี้ถูกเข้ารหัสแยกไว้ด้วยรหัสผ่านหรือวิธีที่โปรแกรมถอดไม่ได้ "
              L"จึงเอาการป้องกันของไฟล์ออกหรือเปลี่ยนไม่ได้ และไม่ได้บันทึกไฟล์"));
      return false;
    }
  }
  // Over its own file, the bytes the tab was loaded from stand in for a file that cannot be read back.
  bool own = SameFile(a->path, path) && !a->pdf.bytes.empty();
  DWORD error = 0;
  if (!ReplaceFileWith(path, out->data(), out->size(), own ? &a->pdf.bytes : nullptr, &error))
    return SaveFailed(path, error);
  a->path = path;
  a->title = BaseName(path);
  a->isNew = false;
  a->fileSize = out->size();
  AddRecent(path);
  SetDirty(false);
  Toast(std::wstring(T(L"บันทึกแล้ว: ")) + a->title);
  return true;
}

bool Save() {
  App* a = g_tab;
  if (!a->pdf.doc) return false;
  if (!a->isNew && !a->path.empty()) return SaveTo(a->path);
  return SaveAs();
}

bool SaveAs() {
  App* a = g_tab;
  if (!a->pdf.doc) return false;
  std::wstring name = !a->isNew && !a->path.empty() ? a->path : Stem(a->title) + L".pdf";
  const wchar_t* filter = g_en ? L"PDF files (*.pdf)\0*.pdf\0" : L"ไฟล์ PDF (*.pdf)\0*.pdf\0";
  std::wstring chosen = SaveDialog(name, filter, L"pdf");
  if (chosen.empty()) return false;
  return SaveTo(chosen);
}

bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes, DWORD* error) {
  return ReplaceFileWith(path, bytes.data(), bytes.size(), nullptr, error);
}

std::wstring WriteErrorReason(DWORD error) {
  switch (error) {
    case ERROR_FILE_READ_ONLY:
    case ERROR_WRITE_PROTECT: return T(L"ไฟล์เป็นแบบอ่านอย่างเดียว");
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED: return T(L"ไฟล์เปิดอยู่ในโปรแกรมอื่น");
    case ERROR_ACCESS_DENIED: return T(L"ไม่มีสิทธิ์เขียนไฟล์นี้");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return T(L"ดิสก์เต็ม");
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return T(L"ไม่มีโฟลเดอร์นี้");
    default: break;
  }
  // Any other error in the system's own words, without the full stop and line end it ends with.
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!reason.empty() && wcschr(L" .\r\n", reason.back())) reason.pop_back();
  return reason.empty() ? T(L"ข้อผิดพลาดของ Windows ") + std::to_wstring(error) : reason;
}

std::wstring WriteFailureText(const std::wstring& path, const std::wstring& reason, const wchar_t* lead) {
  return std::wstring(lead ? lead : T(L"บันทึกไฟล์ไม่สำเร็จ:\n")) + path + L"\n(" + reason + L")";
}

std::wstring TempFile(const wchar_t* ext) {
  static std::set<std::wstring> handedOut;
  std::wstring dir(MAX_PATH + 1, L'\0');
  DWORD n = GetTempPathW((DWORD)dir.size(), dir.data());
  if (n > dir.size()) {
    dir.assign(n, L'\0');
    n = GetTempPathW((DWORD)dir.size(), dir.data());
  }
  dir.resize(n < dir.size() ? n : 0);
  std::wstring pid = std::to_wstring(GetCurrentProcessId());
  DWORD tick = GetTickCount();
  std::wstring name;
  for (int tries = 0; tries < 100000; ++tries, ++tick) {
    name = dir + L"VarnelDesk-" + pid + L"-" + std::to_wstring(tick) + ext;
    if (!handedOut.count(name) && GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) break;
  }
  handedOut.insert(name);
  return name;
}

bool ReadWholeFile(HANDLE f, std::vector<uint8_t>& out, bool* tooLarge) {
  if (tooLarge) *tooLarge = false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(f, &size)) return false;
  bool ok = size.QuadPart < 0x7FFFFFFF;
  if (ok) {
    try {
      out.assign((size_t)size.QuadPart, 0);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok && tooLarge) *tooLarge = true;
  DWORD got = 0;
  return ok && (out.empty() || (ReadFile(f, out.data(), (DWORD)out.size(), &got, nullptr) && got == out.size()));
}

bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& out) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = ReadWholeFile(f, out);
  CloseHandle(f);
  return ok;
}
