// Saving the current tab's document as a whole file, writing files safely, temporary names.
#include "core/save.h"
#include <algorithm>
#include <cwchar>
#include <set>
#include <fpdf_formfill.h>
#include "core/app.h"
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
  if (size) w->data.insert(w->data.end(), p, p + size);
  return 1;
}

bool SaveToMemory(FPDF_DOCUMENT doc, FPDF_DWORD flags, std::vector<uint8_t>& out) {
  if (!doc) return false;
  MemWriter w;
  if (!FPDF_SaveAsCopy(doc, &w.fw, flags)) return false;
  out.swap(w.data);
  return true;
}

int PageCountOf(const std::vector<uint8_t>& bytes, const char* password) {
  if (bytes.size() > 0x7FFFFFFF) return -1;
  FPDF_DOCUMENT d = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), password);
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

namespace {

std::wstring FolderOf(const std::wstring& path) {
  size_t cut = path.find_last_of(L"\\/:");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

bool WriteAll(HANDLE f, const uint8_t* p, size_t n) {
  while (n) {
    DWORD chunk = (DWORD)std::min<size_t>(n, 1u << 30), done = 0;
    if (!WriteFile(f, p, chunk, &done, nullptr) || done != chunk) return false;
    p += done;
    n -= done;
  }
  return true;
}

// Writes the bytes into a new file in the target's folder and, only when every byte reached the
// disk, moves it over the target. On any failure the new file goes and the target is untouched.
// A read-only target is refused as Windows refuses to replace it.
bool ReplaceFileWith(const std::wstring& path, const uint8_t* data, size_t size) {
  DWORD attr = GetFileAttributesW(path.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) return false;
  std::wstring folder = FolderOf(path), tmp;
  std::wstring stem = L"~VarnelDesk-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  DWORD tick = GetTickCount();
  HANDLE f = INVALID_HANDLE_VALUE;
  for (DWORD i = 0; i < 1000 && f == INVALID_HANDLE_VALUE; ++i) {
    tmp = folder + stem + std::to_wstring(tick + i) + L".tmp";
    f = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD err = f == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (f == INVALID_HANDLE_VALUE && err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return false;
  }
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(f, data, size) && FlushFileBuffers(f);
  CloseHandle(f);
  ok = ok && MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(tmp.c_str());
  return ok;
}

bool SaveFailed(const std::wstring& path) {
  Error(std::wstring(T(L"บันทึกไฟล์ไม่สำเร็จ:\n")) + path);
  return false;
}

// Re-encrypts an unencrypted image with the password (AES-128) and checks that the result opens
// with it and has the document's page count.
bool Protect(std::vector<uint8_t>& bytes, const std::string& password) {
  std::vector<uint8_t> enc;
  {
    post::RawPdf raw;
    if (!raw.Load(bytes) || !raw.Write(enc, &password)) return false;
  }
  FPDF_DOCUMENT doc = g_tab->pdf.doc;
  int pages = doc ? FPDF_GetPageCount(doc) : 0;
  if (PageCountOf(enc, password.c_str()) != pages) return false;
  bytes.swap(enc);
  return true;
}

}  // namespace

bool SaveTo(const std::wstring& path) {
  App* a = g_tab;
  WaitCursor wait;
  CommitFormFocus();
  std::vector<uint8_t> saved;
  const std::vector<uint8_t>* out = &saved;
  if (a->isSigned && !a->pdf.bytes.empty()) {
    out = &a->pdf.bytes;  // a signed file goes back exactly as it was loaded
  } else {
    bool plain = a->removeSecurity || !a->savePassword.empty();
    if (!SaveToMemory(a->pdf.doc, plain ? FPDF_REMOVE_SECURITY : 0, saved)) return SaveFailed(path);
    if (!a->savePassword.empty() && !Protect(saved, a->savePassword)) {
      Error(T(L"ป้องกันไฟล์นี้ด้วยรหัสผ่านไม่สำเร็จ จึงไม่ได้บันทึก"));
      return false;
    }
  }
  if (!ReplaceFileWith(path, out->data(), out->size())) return SaveFailed(path);
  a->path = path;
  a->title = BaseName(path);
  a->isNew = false;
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

bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  return ReplaceFileWith(path, bytes.data(), bytes.size());
}

std::wstring TempFile(const wchar_t* ext) {
  static std::set<std::wstring> handedOut;
  wchar_t dir[260] = {};
  GetTempPathW(260, dir);
  DWORD pid = GetCurrentProcessId(), tick = GetTickCount();
  wchar_t buf[260];
  for (int tries = 0; tries < 100000; ++tries, ++tick) {
    swprintf(buf, 260, L"%lsVarnelDesk-%lu-%lu%ls", dir, (unsigned long)pid, (unsigned long)tick, ext);
    if (!handedOut.count(buf) && GetFileAttributesW(buf) == INVALID_FILE_ATTRIBUTES) break;
  }
  handedOut.insert(buf);
  return buf;
}
