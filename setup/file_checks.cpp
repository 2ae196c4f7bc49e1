// File checks shared by Setup and Uninstall: what keeps a file from being replaced, which files in the
// install folder are Setup's own, and which files of the program's names are VarnelDesk's.
#include "setup/setup.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace {

// The files Setup writes into the install folder.

// The system's message for an error code, in Thai or English where Windows has it, with the number.
std::wstring SystemMessage(DWORD error, bool thai) {
  // The system allocates the text, which is why it goes back through LocalFree below. Inserts are
  // ignored because no arguments are passed for placeholders such as %1 in a message.
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t* text = nullptr;
  DWORD lang = thai ? MAKELANGID(LANG_THAI, SUBLANG_DEFAULT) : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  // When Windows lacks the message in the wanted language, language 0 lets it choose one by its
  // own order. If that fails too, text stays null and only the number is shown.
  if (!FormatMessageW(flags, nullptr, error, lang, reinterpret_cast<wchar_t*>(&text), 0, nullptr))
    FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text ? text : L"";
  if (text) LocalFree(text);
  // System messages end in a line break, which would part the text from the number added after it.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
    message.pop_back();
  std::wstring number = (thai ? L"ข้อผิดพลาด " : L"error ") + std::to_wstring(error);
  // For example, error 5 in English gives "Access is denied. (error 5)".
  return message.empty() ? number : message + L" (" + number + L")";
}

std::wstring Pick(bool thai, const wchar_t* en, const wchar_t* th) { return thai ? th : en; }

// The closing words of every advice text. The callers' parts end in the middle of a sentence, so
// this must begin in lower case and end with the full stop.
std::wstring Again(bool thai, bool uninstalling) {
  return uninstalling ? Pick(thai, L"then uninstall again.", L"แล้วถอนการติดตั้งอีกครั้ง")
                      : Pick(thai, L"then run Setup again.", L"แล้วรันตัวติดตั้งอีกครั้ง");
}

// Whether the file holds exactly the carried file's bytes.
bool SameBytes(const std::wstring& path, const PayloadFile& file) {
  // A carried entry without bytes matches nothing, so an empty file on disk is not taken for it.
  if (!file.data || file.size == 0) return false;
  // Sharing everything lets the comparison run while another program has the file open, as long as
  // that program shares reading.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // A different size settles the answer without reading, and the buffer below then stays empty.
  bool same = GetFileSizeEx(f, &size) && static_cast<uint64_t>(size.QuadPart) == file.size;
  std::vector<BYTE> chunk(same ? 1 << 16 : 0);
  const BYTE* expected = static_cast<const BYTE*>(file.data);
  // 150000 bytes are compared as 65536, 65536 and 18928. A short read counts as a difference, so
  // the loop cannot go on without advancing.
  for (size_t at = 0; same && at < file.size;) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(chunk.size(), file.size - at)), got = 0;
    same = ReadFile(f, chunk.data(), want, &got, nullptr) && got == want && memcmp(chunk.data(), expected + at, got) == 0;
    at += got;
  }
  CloseHandle(f);
  return same;
}

// Whether the file's version resource names it as the file `name` of VarnelDesk. The version library is
// loaded from the system folder only when asked: beside Setup in a downloads folder may lie another.
bool MadeAs(const std::wstring& path, const std::wstring& name) {
  wchar_t sys[MAX_PATH] = {};
  if (!GetSystemDirectoryW(sys, MAX_PATH)) return false;
  HMODULE lib = LoadLibraryW((std::wstring(sys) + L"\\version.dll").c_str());
  if (!lib) return false;
  using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  auto infoSize = reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(lib, "GetFileVersionInfoSizeW")));
  auto info = reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(lib, "GetFileVersionInfoW")));
  auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(lib, "VerQueryValueW")));
  // If one of the three functions is not found, bytes stays 0 and the file counts as not made by
  // VarnelDesk, just as one without a version resource does.
  DWORD unused = 0, bytes = infoSize && info && query ? infoSize(path.c_str(), &unused) : 0;
  std::vector<BYTE> block(bytes);
  struct Translation {
    WORD language, codePage;
  }* translations = nullptr;
  UINT translationBytes = 0;
  bool made = false;
  // The query hands back pointers into block, not copies, so block must stay alive and unchanged
  // while translations and the values are read.
  if (bytes && info(path.c_str(), 0, bytes, block.data()) &&
      query(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &translationBytes) &&
      translations) {
    // The strings are stored once for each language and code page, so the pairs are tried until
    // one table matches. Language 0x0409 with code page 0x04b0 gives the table
    // "\StringFileInfo\040904b0\".
    for (UINT i = 0; i < translationBytes / sizeof(Translation) && !made; ++i) {
      wchar_t table[40];
      swprintf(table, 40, L"\\StringFileInfo\\%04x%04x\\", translations[i].language, translations[i].codePage);
      auto text = [&](const wchar_t* key) {
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!query(block.data(), (table + std::wstring(key)).c_str(), reinterpret_cast<void**>(&value), &length) ||
            !value)
          return std::wstring();
        // The reported length may count the closing null. Cutting at the first null keeps it out
        // of the string, where it would make the comparison with the product name fail.
        return std::wstring(value, wcsnlen(value, length));
      };
      // Both values must come from the same table. The product name must match exactly, the file
      // name in any case.
      made = text(L"ProductName") == L"VarnelDesk" && _wcsicmp(text(L"OriginalFilename").c_str(), name.c_str()) == 0;
    }
  }
  FreeLibrary(lib);
  return made;
}

// Accepts only 0 to 9 and refuses an empty string, so a tag with nothing on one side of its dash
// does not pass.
bool Digits(const std::wstring& s) {
  if (s.empty()) return false;
  for (wchar_t c : s)
    if (c < L'0' || c > L'9') return false;
  return true;
}

}  // namespace

// Finds what would stop a replacement by trying to open the file with the access that needs,
// leaving its content as it is. The answer holds for the moment of the call.
FileBlock ReplaceBlock(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    // A file or folder that is not there blocks nothing; any other error means the state of the
    // file is unknown.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileBlock::None : FileBlock::Failed;
  }
  // This must come before the open, which fails with access denied on a read-only file and would
  // then be reported as NoPermission.
  if (attributes & FILE_ATTRIBUTE_READONLY) return FileBlock::ReadOnly;
  // Writing and deleting without sharing: a running program, a loaded library or an open file refuses.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    CloseHandle(f);
    return FileBlock::None;
  }
  DWORD error = GetLastError();
  // Access denied is singled out here because IssueOfError files it under Failed.
  return error == ERROR_ACCESS_DENIED ? FileBlock::NoPermission : IssueOfError(path, error).block;
}

// Sorts an error code into a file held by someone, also by a mapping of its content, or a plain
// failure. The code is kept so that BlockedFileText can explain it.
FileIssue IssueOfError(const std::wstring& path, DWORD error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return {path, FileBlock::InUse, error};
    default:
      return {path, FileBlock::Failed, error};
  }
}

// A full disk gets advice of its own, since the remedy is known; for other errors the system's
// message has to name the cause.
std::wstring ErrorAdvice(DWORD error, bool thai, bool uninstalling) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
    return Pick(thai, L"The disk is full. Free some space on it, ", L"ดิสก์เต็ม กรุณาเพิ่มพื้นที่ว่างในดิสก์ ") +
           Again(thai, uninstalling);
  return SystemMessage(error, thai) + L"\n\n" + Pick(thai, L"Put this right, ", L"กรุณาแก้ไขสาเหตุนี้ ") +
         Again(thai, uninstalling);
}

// Builds the message as a heading, the path on its own line, a blank line and the advice. Only the
// advice for Failed depends on the error code.
std::wstring BlockedFileText(const FileIssue& issue, bool thai, bool uninstalling) {
  std::wstring head, advice;
  switch (issue.block) {
    case FileBlock::ReadOnly:
      head = Pick(thai, L"This file is read-only:", L"ไฟล์นี้ตั้งค่าเป็นแบบอ่านอย่างเดียว:");
      advice = Pick(thai, L"Clear \"Read-only\" in the file's Properties, ",
                    L"กรุณายกเลิกการเลือก \"อ่านอย่างเดียว\" ในคุณสมบัติของไฟล์ ") + Again(thai, uninstalling);
      break;
    case FileBlock::NoPermission:
      head = Pick(thai, L"Windows does not allow changing this file:", L"Windows ไม่อนุญาตให้เปลี่ยนแปลงไฟล์นี้:");
      advice = Pick(thai, L"Check the file's permissions on the Security tab of its Properties, ",
                    L"กรุณาตรวจสอบสิทธิ์ของไฟล์ในแท็บความปลอดภัยของคุณสมบัติไฟล์ ") + Again(thai, uninstalling);
      break;
    // Failed with error 112 leads to the advice on a full disk, while InUse, or Failed with error
    // 0, asks the user to close the programs.
    default:
      // Setup's heading is the one for any file it could not write.
      head = !uninstalling                      ? Pick(thai, L"Could not write this file:", L"เขียนไฟล์นี้ไม่ได้:")
             : issue.block == FileBlock::InUse ? Pick(thai, L"This file is in use:", L"ไฟล์นี้กำลังถูกใช้งาน:")
                                               : Pick(thai, L"Could not delete this file:", L"ลบไฟล์นี้ไม่ได้:");
      // A file in use, or one whose cause is not known, is most likely held by a program.
      advice = issue.block == FileBlock::Failed && issue.error != 0
                   ? ErrorAdvice(issue.error, thai, uninstalling)
                   : Pick(thai, L"Close VarnelDesk, Word, PowerPoint and Excel, ",
                          L"กรุณาปิด VarnelDesk, Word, PowerPoint และ Excel ") + Again(thai, uninstalling);
      break;
  }
  return head + L"\n" + issue.path + L"\n\n" + advice;
}

// Matches a payload name, a dot, the marker, digits, a dash, digits, and then .new or .old, and
// gives back the payload name the file belongs to. Letter case does not matter.
std::wstring SetupLeftoverTarget(const std::wstring& fileName) {
  const size_t marker = wcslen(kSetupTagMarker);
  for (const wchar_t* payload : kPayloadNames) {
    size_t n = wcslen(payload);
    // The length test has to come first: it guarantees room for the dot, the marker and the four
    // characters of the ending, so the index and the subtraction below stay in range.
    if (fileName.size() < n + 1 + marker + 4 || _wcsnicmp(fileName.c_str(), payload, n) != 0 || fileName[n] != L'.' ||
        _wcsnicmp(fileName.c_str() + n + 1, kSetupTagMarker, marker) != 0)
      continue;
    std::wstring kind = fileName.substr(fileName.size() - 4);
    if (_wcsicmp(kind.c_str(), L".new") != 0 && _wcsicmp(kind.c_str(), L".old") != 0) continue;
    std::wstring tag = fileName.substr(n + 1 + marker, fileName.size() - 4 - (n + 1 + marker));
    size_t dash = tag.find(L'-');
    // The first dash splits the tag: "1234-5" passes as "1234" and "5", but "1-2-3" fails because
    // "2-3" is not all digits.
    if (dash != std::wstring::npos && Digits(tag.substr(0, dash)) && Digits(tag.substr(dash + 1))) return payload;
  }
  return L"";
}

bool IsSetupLeftover(const std::wstring& fileName) { return !SetupLeftoverTarget(fileName).empty(); }

std::vector<std::wstring> SetupLeftovers(const std::wstring& dir) {
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  // A folder that cannot be listed gives the same empty result as one without leftovers.
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    // Folders are passed over even when their name fits. The search returns bare names, so the
    // folder is put in front again.
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsSetupLeftover(fd.cFileName))
      found.push_back(dir + L"\\" + fd.cFileName);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return found;
}

std::wstring SwapJournalPath(const std::wstring& dir) { return dir + L"\\VarnelSetup.journal"; }

// Identical bytes settle it first. The version resource then also recognises a VarnelDesk file
// from another build, whose bytes differ from the carried one.
bool OwnProgramFile(const std::wstring& path, const std::wstring& name, const std::vector<PayloadFile>& carried) {
  for (const PayloadFile& file : carried)
    if (_wcsicmp(file.name, name.c_str()) == 0 && SameBytes(path, file)) return true;
  return MadeAs(path, name);
}

std::vector<std::wstring> OtherProgramFiles(const std::wstring& dir, const std::vector<PayloadFile>& carried) {
  std::vector<std::wstring> taken;
  auto exists = [](const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; };
  // The program itself or a swap journal marks the folder as an existing install, so nothing in it
  // is reported as belonging to someone else.
  if (exists(dir + L"\\VarnelDesk.exe") || exists(SwapJournalPath(dir))) return taken;
  for (const wchar_t* name : kPayloadNames) {
    std::wstring path = dir + L"\\" + name;
    if (exists(path) && !OwnProgramFile(path, name, carried)) taken.push_back(path);
  }
  return taken;
}

bool TakeSetupLock() {
  // Kept open until the process ends; the system closes it then, also after a crash.
  HANDLE lock = CreateMutexW(nullptr, FALSE, L"Local\\VarnelDeskSetup");
  // CreateMutexW also succeeds when the mutex exists, and only the last error tells the two apart,
  // so no other call may come between. A second call in the same process returns false, because
  // the first handle is still open.
  return lock && GetLastError() != ERROR_ALREADY_EXISTS;
}

// Affects only libraries loaded after this call, so it belongs before the first load by bare name.
// MadeAs gives a full path and does not depend on it.
void LoadDllsFromSystemOnly() {
  // Looked up: Windows 7 has the function only with its update KB2533623.
  using Fn = BOOL(WINAPI*)(DWORD);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (fn) fn(LOAD_LIBRARY_SEARCH_SYSTEM32);
  else SetDllDirectoryW(L"");
}
