// The virtual printer: a printer whose driver writes each job as a PDF into a machine-wide spool
// folder, and the poll that takes a finished job over and opens it as a new document.
#include "operations/virtual_printer.h"
#include <aclapi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <new>
#include <vector>
#include "core/app.h"
#include "core/wait_cursor.h"
#include "core/whole_pdf.h"
#include "operations/operations.h"
#include "resources/printer_script.h"
#include "ui/messages.h"
#include "ui/translations.h"

namespace {

std::wstring SpoolFolder() {
  wchar_t dir[261] = {};
  ExpandEnvironmentStringsW(L"%ProgramData%\\VarnelDesk\\spool", dir, 261);
  return dir;
}

DWORD RealWindowsMajor() {
  using Fn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto fn = ntdll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  if (!fn || fn(&v) != 0) return 0;
  return v.dwMajorVersion;
}

// The token's user and default owner: either may own the files this user's print jobs make.
bool OwnedByUser(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
          ERROR_SUCCESS ||
      !owner) {
    if (sd) LocalFree(sd);
    return false;
  }
  bool mine = false;
  HANDLE token;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    for (TOKEN_INFORMATION_CLASS cls : {TokenUser, TokenOwner}) {
      DWORD size = 0;
      GetTokenInformation(token, cls, nullptr, 0, &size);
      std::vector<BYTE> buf(size ? size : 1);
      if (!GetTokenInformation(token, cls, buf.data(), size, &size)) continue;
      PSID sid = cls == TokenUser ? reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid
                                  : reinterpret_cast<TOKEN_OWNER*>(buf.data())->Owner;
      if (sid && EqualSid(sid, owner)) mine = true;
    }
    CloseHandle(token);
  }
  LocalFree(sd);
  return mine;
}

std::wstring Base64(const std::vector<uint8_t>& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::wstring out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = bytes[i] << 16;
    if (i + 1 < bytes.size()) n |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) n |= bytes[i + 2];
    out += abc[(n >> 18) & 63];
    out += abc[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? abc[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? abc[n & 63] : '=';
  }
  return out;
}

// The title of a printed document, which also begins the names its kept copies get.
const wchar_t kPrinted[] = L"เอกสารที่พิมพ์";

std::wstring DocumentsFolder() {
  wchar_t dir[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, dir)))
    return {};
  return dir;
}

// "Printed document <date> <time>.pdf" in the folder, numbered when that name is taken; empty when
// none is free.
std::wstring KeptName(const std::wstring& folder) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  wchar_t stamp[40];
  swprintf(stamp, 40, L" %04u-%02u-%02u %02u.%02u.%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  std::wstring base = folder + L"\\" + T(kPrinted) + stamp;
  for (int n = 1; n <= 100; ++n) {
    std::wstring path = base + (n > 1 ? L" (" + std::to_wstring(n) + L")" : L"") + L".pdf";
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW((path + L".part").c_str()) == INVALID_FILE_ATTRIBUTES)
      return path;
  }
  return {};
}

// Copies the whole open job, `size` bytes, to a new file at `to`: written as "<to>.part" and renamed
// only when every byte is on disk; no existing file is replaced. False leaves nothing behind.
bool CopyJob(HANDLE from, int64_t size, const std::wstring& to) {
  const DWORD kChunk = 1 << 20;
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kChunk]);
  if (!chunk) return false;
  std::wstring part = to + L".part";
  HANDLE out = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER start{};
  bool ok = SetFilePointerEx(from, start, nullptr, FILE_BEGIN);
  for (int64_t left = size; ok && left > 0;) {
    DWORD want = left < kChunk ? static_cast<DWORD>(left) : kChunk, got = 0, put = 0;
    ok = ReadFile(from, chunk.get(), want, &got, nullptr) && got == want &&
         WriteFile(out, chunk.get(), got, &put, nullptr) && put == got;
    left -= got;
  }
  ok = ok && FlushFileBuffers(out);
  CloseHandle(out);
  ok = ok && MoveFileExW(part.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(part.c_str());
  return ok;
}

// Copies the job into the printed-jobs folder; its path there, or empty when it could not be copied.
std::wstring KeepJob(HANDLE job, int64_t size) {
  std::wstring folder = g_printedJobsFolder();
  std::wstring kept = folder.empty() ? std::wstring() : KeptName(folder);
  return !kept.empty() && CopyJob(job, size, kept) ? kept : std::wstring();
}

// Opens the spool file alone, so that a job still being written, or held by anyone, waits for a later
// poll; asking to delete it too where that is allowed.
HANDLE OpenJob(const std::wstring& path) {
  for (DWORD access : {GENERIC_READ | DELETE, GENERIC_READ}) {
    HANDLE f = CreateFileW(path.c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (f != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return f;
  }
  return INVALID_HANDLE_VALUE;
}

// Whether the name is one a kept job's copy gets while it is written: "<printed document title>
// YYYY-MM-DD HH.MM.SS[ (n)].pdf.part", the title in either language.
bool KeptCopyName(const std::wstring& name) {
  const wchar_t* english = kPrinted;
  for (const TrRow& row : TranslationRows())
    if (wcscmp(row.th, kPrinted) == 0) english = row.en;
  for (const wchar_t* title : {kPrinted, english}) {
    size_t at = wcslen(title);
    if (name.compare(0, at, title) != 0) continue;
    for (const wchar_t* c = L" 0000-00-00 00.00.00"; *c; ++c, ++at)
      if (at >= name.size() || (*c == L'0' ? !iswdigit(name[at]) : name[at] != *c)) return false;
    if (name.compare(at, 2, L" (") == 0) {
      size_t digits = at + 2;
      while (digits < name.size() && iswdigit(name[digits])) ++digits;
      if (digits == at + 2 || digits >= name.size() || name[digits] != L')') return false;
      at = digits + 1;
    }
    return name.compare(at, std::wstring::npos, L".pdf.part") == 0;
  }
  return false;
}

// A stable job is copied into the kept folder and taken out of the spool file; what to show is left for
// the window (OpenTakenJobs), so this also runs while a box is up.
void TakeJob(const std::wstring& path, SpoolWatch& w) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) {
    w.SeeFile(-1, {});
    return;
  }
  int64_t size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size != w.lastSize || CompareFileTime(&info.ftLastWriteTime, &w.lastWrite) != 0) {
    w.SeeFile(size, info.ftLastWriteTime);
    return;
  }
  if (w.settled) return;  // dealt with already; waits until it changes
  if (size == 0) {
    w.settled = true;
    w.errors.push_back(T(L"งานพิมพ์ที่ได้รับว่างเปล่า ไม่มีเอกสารให้เปิด"));
    return;
  }
  HANDLE f = OpenJob(path);
  if (f == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION fi;
  bool ok = GetFileInformationByHandle(f, &fi) && !(fi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            g_spoolOwnedByUser(f);
  int64_t jobSize = ok ? (static_cast<int64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow : 0;
  PdfShape shape = ok ? ShapeOfPdf(f, jobSize) : PdfShape::Unfinished;
  if (shape != PdfShape::Whole) {
    CloseHandle(f);
    w.settled = true;
    if (shape == PdfShape::NotPdf)
      w.errors.push_back(std::wstring(T(L"งานพิมพ์ที่ได้รับไม่ใช่ไฟล์ PDF จึงเปิดไม่ได้ ไฟล์อยู่ที่:\n")) + path);
    return;
  }
  // The job gets a name of its own before the spool file goes, so that whatever happens while it
  // opens, it is on disk until a tab holds it.
  std::wstring kept = KeepJob(f, jobSize);
  if (kept.empty()) {
    CloseHandle(f);
    // Taken again at the next poll; told once.
    if (!w.toldNotKept)
      w.errors.push_back(std::wstring(T(L"เก็บเอกสารที่พิมพ์ไว้ในโฟลเดอร์เอกสารไม่ได้ ไฟล์ยังอยู่ที่:\n")) + path);
    w.toldNotKept = true;
    return;
  }
  FILE_DISPOSITION_INFO del{TRUE};
  bool deleted = SetFileInformationByHandle(f, FileDispositionInfo, &del, sizeof(del));
  CloseHandle(f);
  w.waiting.push_back(kept);
  if (deleted) {
    w.SeeFile(-1, {});
    return;
  }
  // Kept and opened this once; the unchanged file is not taken again.
  w.settled = true;
  w.errors.push_back(std::wstring(T(L"ลบงานพิมพ์ออกจากโฟลเดอร์ของเครื่องพิมพ์ไม่ได้ จึงเปิดงานนี้เพียงครั้งเดียว ไฟล์ยังอยู่ที่:\n")) + path);
}

}  // namespace

bool (*g_spoolOwnedByUser)(HANDLE) = OwnedByUser;
DWORD (*g_windowsMajor)() = RealWindowsMajor;
std::wstring (*g_printedJobsFolder)() = DocumentsFolder;
bool (*g_spoolOpen)(const std::wstring&, bool, const std::wstring&) = OpenPath;

std::wstring PrinterScriptParams(const std::wstring& action) {
  // The script travels inside the command line, so no file a user could swap is run elevated.
  std::string text = "$Action = '" + std::string(action.begin(), action.end()) + "'" + kPrinterScript;
  std::vector<uint8_t> utf16;
  for (char c : text) {
    utf16.push_back(static_cast<uint8_t>(c));
    utf16.push_back(0);
  }
  return L"-NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -EncodedCommand " + Base64(utf16);
}

void TogglePrinter() {
  DWORD major = g_windowsMajor();
  if (major != 0 && major < 10) {
    Error(T(L"เครื่องพิมพ์เสมือนต้องใช้ Windows 10 ขึ้นไป (ใช้ไดรเวอร์ Microsoft Print To PDF)"));
    return;
  }
  bool installed = GetFileAttributesW(SpoolFolder().c_str()) != INVALID_FILE_ATTRIBUTES;
  std::wstring question =
      installed ? T(L"ลบเครื่องพิมพ์ “VarnelDesk” หรือไม่?")
                : T(L"ติดตั้งเครื่องพิมพ์ “VarnelDesk”?\n\nสั่งพิมพ์จาก Word, PowerPoint หรือโปรแกรมใดก็ได้มาที่เครื่องพิมพ์นี้ แล้วผลลัพธ์จะเปิดเป็น PDF ใน VarnelDesk (ต้องเปิดโปรแกรมนี้ค้างไว้)\nต้องใช้สิทธิ์ผู้ดูแลระบบ");
  if (!Ask(question)) return;
  std::wstring params = PrinterScriptParams(installed ? L"remove" : L"install");
  wchar_t sys[MAX_PATH] = {};
  GetSystemDirectoryW(sys, MAX_PATH);
  std::wstring exe = std::wstring(sys) + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof(sei);
  sei.fMask = SEE_MASK_NOCLOSEPROCESS;
  sei.hwnd = App::hwnd;
  sei.lpVerb = L"runas";
  sei.lpFile = exe.c_str();
  sei.lpParameters = params.c_str();
  sei.nShow = SW_HIDE;
  if (!ShellExecuteExW(&sei) || !sei.hProcess) return;
  DWORD code = 1;
  {
    WaitCursor wait;
    WaitForSingleObject(sei.hProcess, 120000);
    if (!GetExitCodeProcess(sei.hProcess, &code)) code = 1;
    CloseHandle(sei.hProcess);
  }
  if (code == 0)
    Notify(installed ? T(L"ลบเครื่องพิมพ์แล้ว") : T(L"ติดตั้งเครื่องพิมพ์ VarnelDesk แล้ว"));
  else
    Error(T(L"ตั้งค่าเครื่องพิมพ์ไม่สำเร็จ"));
}

void FinishLeftCopies(const std::wstring& folder) {
  if (folder.empty()) return;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*.part").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !KeptCopyName(found.cFileName)) continue;
    std::wstring part = folder + L"\\" + found.cFileName;
    if (!IsWholePdf(part)) {
      DeleteFileW(part.c_str());  // the job is still in the spool file, or was never whole
      continue;
    }
    std::wstring kept = part.substr(0, part.size() - 5);
    if (!MoveFileExW(part.c_str(), kept.c_str(), MOVEFILE_WRITE_THROUGH)) {
      kept = KeptName(folder);
      if (!kept.empty()) MoveFileExW(part.c_str(), kept.c_str(), MOVEFILE_WRITE_THROUGH);
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

void SpoolWatch::SeeFile(int64_t size, FILETIME written) {
  lastSize = size;
  lastWrite = written;
  settled = false;
  toldNotKept = false;
}

bool OpenTakenJobs(SpoolWatch& w) {
  // Each is taken off its list before it shows: a poll inside a box may add to the lists.
  while (!w.errors.empty()) {
    std::wstring text = w.errors.front();
    w.errors.erase(w.errors.begin());
    Error(text);
  }
  bool opened = false;
  while (!w.waiting.empty()) {
    std::wstring kept = w.waiting.front();
    w.waiting.erase(w.waiting.begin());
    if (g_spoolOpen(kept, true, T(kPrinted))) {
      DeleteFileW(kept.c_str());
      opened = true;
    } else {
      Notify(std::wstring(T(L"ไม่ได้เปิดเอกสารที่พิมพ์ ไฟล์ถูกเก็บไว้ที่:\n")) + kept);
    }
  }
  return opened;
}

bool PollSpoolFile(const std::wstring& path, SpoolWatch& w, bool mayOpen) {
  TakeJob(path, w);
  return mayOpen && OpenTakenJobs(w);
}

void PollSpool(bool mayOpen) {
  static SpoolWatch watch;
  static bool started = false;
  if (!started) FinishLeftCopies(g_printedJobsFolder());
  started = true;
  PollSpoolFile(SpoolFolder() + L"\\printout.pdf", watch, mayOpen);
}
