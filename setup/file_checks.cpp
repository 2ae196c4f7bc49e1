// File checks shared by Setup and Uninstall: what keeps a file from being replaced, and which files in
// the install folder are Setup's own.
#include "setup/setup.h"
#include <cwchar>

namespace {

// The files Setup writes into the install folder.

// The system's message for an error code, in Thai or English where Windows has it, with the number.
std::wstring SystemMessage(DWORD error, bool thai) {
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t* text = nullptr;
  DWORD lang = thai ? MAKELANGID(LANG_THAI, SUBLANG_DEFAULT) : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  if (!FormatMessageW(flags, nullptr, error, lang, reinterpret_cast<wchar_t*>(&text), 0, nullptr))
    FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text ? text : L"";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
    message.pop_back();
  std::wstring number = (thai ? L"ข้อผิดพลาด " : L"error ") + std::to_wstring(error);
  return message.empty() ? number : message + L" (" + number + L")";
}

std::wstring Pick(bool thai, const wchar_t* en, const wchar_t* th) { return thai ? th : en; }

std::wstring Again(bool thai, bool uninstalling) {
  return uninstalling ? Pick(thai, L"then uninstall again.", L"แล้วถอนการติดตั้งอีกครั้ง")
                      : Pick(thai, L"then run Setup again.", L"แล้วรันตัวติดตั้งอีกครั้ง");
}

bool Digits(const std::wstring& s) {
  if (s.empty()) return false;
  for (wchar_t c : s)
    if (c < L'0' || c > L'9') return false;
  return true;
}

}  // namespace

FileBlock ReplaceBlock(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileBlock::None : FileBlock::Failed;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) return FileBlock::ReadOnly;
  // Writing and deleting without sharing: a running program, a loaded library or an open file refuses.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    CloseHandle(f);
    return FileBlock::None;
  }
  DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED ? FileBlock::NoPermission : IssueOfError(path, error).block;
}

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

std::wstring ErrorAdvice(DWORD error, bool thai, bool uninstalling) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
    return Pick(thai, L"The disk is full. Free some space on it, ", L"ดิสก์เต็ม กรุณาเพิ่มพื้นที่ว่างในดิสก์ ") +
           Again(thai, uninstalling);
  return SystemMessage(error, thai) + L"\n\n" + Pick(thai, L"Put this right, ", L"กรุณาแก้ไขสาเหตุนี้ ") +
         Again(thai, uninstalling);
}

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

std::wstring SetupLeftoverTarget(const std::wstring& fileName) {
  const size_t marker = wcslen(kSetupTagMarker);
  for (const wchar_t* payload : kPayloadNames) {
    size_t n = wcslen(payload);
    if (fileName.size() < n + 1 + marker + 4 || _wcsnicmp(fileName.c_str(), payload, n) != 0 || fileName[n] != L'.' ||
        _wcsnicmp(fileName.c_str() + n + 1, kSetupTagMarker, marker) != 0)
      continue;
    std::wstring kind = fileName.substr(fileName.size() - 4);
    if (_wcsicmp(kind.c_str(), L".new") != 0 && _wcsicmp(kind.c_str(), L".old") != 0) continue;
    std::wstring tag = fileName.substr(n + 1 + marker, fileName.size() - 4 - (n + 1 + marker));
    size_t dash = tag.find(L'-');
    if (dash != std::wstring::npos && Digits(tag.substr(0, dash)) && Digits(tag.substr(dash + 1))) return payload;
  }
  return L"";
}

bool IsSetupLeftover(const std::wstring& fileName) { return !SetupLeftoverTarget(fileName).empty(); }

std::vector<std::wstring> SetupLeftovers(const std::wstring& dir) {
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsSetupLeftover(fd.cFileName))
      found.push_back(dir + L"\\" + fd.cFileName);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return found;
}

std::wstring SwapJournalPath(const std::wstring& dir) { return dir + L"\\VarnelSetup.journal"; }

std::vector<std::wstring> OtherProgramFiles(const std::wstring& dir) {
  std::vector<std::wstring> taken;
  auto exists = [](const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; };
  if (exists(dir + L"\\VarnelDesk.exe") || exists(SwapJournalPath(dir))) return taken;
  for (const wchar_t* name : kPayloadNames)
    if (exists(dir + L"\\" + name)) taken.push_back(dir + L"\\" + name);
  return taken;
}

bool TakeSetupLock() {
  // Kept open until the process ends; the system closes it then, also after a crash.
  HANDLE lock = CreateMutexW(nullptr, FALSE, L"Local\\VarnelDeskSetup");
  return lock && GetLastError() != ERROR_ALREADY_EXISTS;
}

void LoadDllsFromSystemOnly() {
  // Looked up: Windows 7 has the function only with its update KB2533623.
  using Fn = BOOL(WINAPI*)(DWORD);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (fn) fn(LOAD_LIBRARY_SEARCH_SYSTEM32);
  else SetDllDirectoryW(L"");
}
