// The virtual printer: a printer whose driver writes each job as a PDF into a machine-wide spool
// folder, and the poll that takes a finished job over and opens it as a new document.
#include "operations/virtual_printer.h"
#include <aclapi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <vector>
#include "core/app.h"
#include "core/wait_cursor.h"
#include "core/whole_pdf.h"
#include "operations/operations.h"
#include "operations/printed_jobs.h"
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

// The whole kept copy's time of last write goes into its record, so that the pickup tells the copy as it
// was written from a file changed or put there since; false when the time cannot be read.
bool RecordCopy(RecordedJob& r) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExW(r.kept.c_str(), GetFileExInfoStandard, &info)) return false;
  r.job.copyWrite = info.ftLastWriteTime;
  RecordJob(r.kept, r.job);  // without it, a later start leaves the copy to the user
  return true;
}

// Whether the kept copy is still the one written for the job: its size and time of last write unchanged.
bool UntouchedCopy(const RecordedJob& r) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if ((r.job.copyWrite.dwLowDateTime == 0 && r.job.copyWrite.dwHighDateTime == 0) ||
      !GetFileAttributesExW(r.kept.c_str(), GetFileExInfoStandard, &info))
    return false;
  int64_t size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return size == r.job.size && CompareFileTime(&info.ftLastWriteTime, &r.job.copyWrite) == 0;
}

// Copies the job into the printed-jobs folder, recorded first so that a copy cut short by the end of the
// program is known as such; false when it could not be copied.
bool KeepJob(HANDLE job, int64_t size, const FILETIME& spoolWrite, RecordedJob& kept) {
  std::wstring folder = g_printedJobsFolder();
  kept.kept = folder.empty() ? std::wstring() : KeptName(folder);
  if (kept.kept.empty()) return false;
  kept.job = JobRecord{size, spoolWrite, {}, {}};
  GetSystemTimeAsFileTime(&kept.job.taken);
  if (!RecordJob(kept.kept, kept.job)) return false;
  if (CopyJob(job, size, kept.kept)) {
    if (RecordCopy(kept)) return true;
    DeleteFileW(kept.kept.c_str());
  }
  ForgetJob(kept.kept);
  return false;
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

bool DeleteOpenJob(HANDLE f) {
  FILE_DISPOSITION_INFO del{TRUE};
  return SetFileInformationByHandle(f, FileDispositionInfo, &del, sizeof(del)) != 0;
}

const wchar_t kNotRemoved[] =
    L"ลบงานพิมพ์ออกจากโฟลเดอร์ของเครื่องพิมพ์ไม่ได้ จึงเปิดงานนี้เพียงครั้งเดียว ไฟล์ยังอยู่ที่:\n";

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
  // A writer still holding the file, even an empty one, has not finished: the open fails until it lets go.
  HANDLE f = OpenJob(path);
  if (f == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION fi;
  bool ok = GetFileInformationByHandle(f, &fi) && !(fi.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            g_spoolOwnedByUser(f);
  int64_t jobSize = ok ? (static_cast<int64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow : 0;
  if (ok && jobSize == 0) {
    CloseHandle(f);
    w.settled = true;
    w.errors.push_back(T(L"งานพิมพ์ที่ได้รับว่างเปล่า ไม่มีเอกสารให้เปิด"));
    return;
  }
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
  RecordedJob kept;
  if (!KeepJob(f, jobSize, fi.ftLastWriteTime, kept)) {
    CloseHandle(f);
    // Taken again at the next poll; told once.
    if (!w.toldNotKept)
      w.errors.push_back(std::wstring(T(L"เก็บเอกสารที่พิมพ์ไว้ในโฟลเดอร์เอกสารไม่ได้ ไฟล์ยังอยู่ที่:\n")) + path);
    w.toldNotKept = true;
    return;
  }
  bool deleted = DeleteOpenJob(f);
  CloseHandle(f);
  w.waiting.push_back(kept);
  if (deleted) {
    w.SeeFile(-1, {});
    return;
  }
  // Kept and opened this once; the unchanged file is not taken again.
  w.settled = true;
  w.errors.push_back(std::wstring(T(kNotRemoved)) + path);
}

const uint32_t kSettled = 1, kToldNotKept = 2;

// Stores what the watch knows of the present spool file whenever that changes, so that the next
// VarnelDesk to poll neither takes nor tells the same unchanged file again.
void StoreWatch(const std::wstring& file, SpoolWatch& w) {
  SpoolRecord now{w.lastSize, w.lastWrite, (w.settled ? kSettled : 0u) | (w.toldNotKept ? kToldNotKept : 0u)};
  if (!now.flags) now = SpoolRecord{};
  if (now == w.stored) return;
  StoreSpoolRecord(file, now);
  w.stored = now;
}

int64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) return -1;
  return (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// Whether the path is known not to exist (an unreachable folder is not).
bool Gone(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Whether the spool file still holds the recorded job: the same size and time of last write as when it
// was taken, and the copy's bytes at its start.
bool SpoolHoldsJob(const std::wstring& file, const JobRecord& job, const std::wstring& copy) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE spool = CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (spool == INVALID_HANDLE_VALUE) return false;
  HANDLE kept = CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION fi;
  LARGE_INTEGER copySize{};
  bool same = kept != INVALID_HANDLE_VALUE && GetFileInformationByHandle(spool, &fi) &&
              ((static_cast<int64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow) == job.size &&
              CompareFileTime(&fi.ftLastWriteTime, &job.spoolWrite) == 0 && GetFileSizeEx(kept, &copySize) &&
              copySize.QuadPart <= job.size;
  const DWORD kChunk = 1 << 20;
  std::unique_ptr<uint8_t[]> a(same ? new (std::nothrow) uint8_t[kChunk] : nullptr);
  std::unique_ptr<uint8_t[]> b(same ? new (std::nothrow) uint8_t[kChunk] : nullptr);
  same = same && a && b;
  for (int64_t left = copySize.QuadPart; same && left > 0;) {
    DWORD want = left < kChunk ? static_cast<DWORD>(left) : kChunk, gotA = 0, gotB = 0;
    same = ReadFile(spool, a.get(), want, &gotA, nullptr) && ReadFile(kept, b.get(), want, &gotB, nullptr) &&
           gotA == want && gotB == want && memcmp(a.get(), b.get(), want) == 0;
    left -= want;
  }
  if (kept != INVALID_HANDLE_VALUE) CloseHandle(kept);
  CloseHandle(spool);
  return same;
}

// The spool file still holds a job whose whole copy was kept: the take ends by removing it there. Where
// that cannot be done, the copy opens this once, as for any spool file that cannot be deleted.
void FinishTake(const std::wstring& file, const JobRecord& job, SpoolWatch& w) {
  HANDLE f = OpenJob(file);
  BY_HANDLE_FILE_INFORMATION fi;
  bool deleted = f != INVALID_HANDLE_VALUE && GetFileInformationByHandle(f, &fi) &&
                 ((static_cast<int64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow) == job.size &&
                 CompareFileTime(&fi.ftLastWriteTime, &job.spoolWrite) == 0 && DeleteOpenJob(f);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  if (deleted) {
    w.SeeFile(-1, {});
    return;
  }
  bool told = w.settled && w.lastSize == job.size && CompareFileTime(&w.lastWrite, &job.spoolWrite) == 0;
  w.SeeFile(job.size, job.spoolWrite);
  w.settled = true;
  if (!told) w.errors.push_back(std::wstring(T(kNotRemoved)) + file);
}

// A whole copy of a job that has left the spool file gets its kept name, or another free one; false when
// neither could be given.
bool FinishCopy(RecordedJob& r, const std::wstring& part) {
  if (MoveFileExW(part.c_str(), r.kept.c_str(), MOVEFILE_WRITE_THROUGH)) {
    RecordCopy(r);
    return true;
  }
  size_t slash = r.kept.find_last_of(L'\\');
  std::wstring other = slash == std::wstring::npos ? std::wstring() : KeptName(r.kept.substr(0, slash));
  if (other.empty() || !RecordJob(other, r.job)) return false;
  if (MoveFileExW(part.c_str(), other.c_str(), MOVEFILE_WRITE_THROUGH)) {
    ForgetJob(r.kept);
    r.kept = other;
    RecordCopy(r);
    return true;
  }
  ForgetJob(other);
  return false;
}

// One VarnelDesk at a time polls the spool file, so that each job is taken and told once: the first to
// take this lock keeps it until it ends.
bool HoldSpoolLock() {
  // Never released: the system lets it go when the process ends, also when it is killed.
  static HANDLE lock = CreateMutexW(nullptr, FALSE, L"Local\\VarnelDeskSpoolPoll");
  if (!lock) return false;
  DWORD got = WaitForSingleObject(lock, 0);
  return got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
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

void ResumeLeftJobs(const std::wstring& file, SpoolWatch& w) {
  SpoolRecord stored = StoredSpoolRecord(file);
  if (stored.flags) {
    w.lastSize = stored.size;
    w.lastWrite = stored.written;
    w.settled = (stored.flags & kSettled) != 0;
    w.toldNotKept = (stored.flags & kToldNotKept) != 0;
    w.stored = stored;
  }
  for (RecordedJob r : RecordedJobs()) {
    std::wstring part = r.kept + L".part";
    if (!Gone(r.kept)) {
      if (GetFileAttributesW(r.kept.c_str()) == INVALID_FILE_ATTRIBUTES) continue;  // not reachable now
      if (FileSize(r.kept) == r.job.size && SpoolHoldsJob(file, r.job, r.kept)) {
        // The job's own bytes, whatever its time says (the program may have ended before recording it).
        if (!UntouchedCopy(r) && !RecordCopy(r)) continue;  // not readable now
        FinishTake(file, r.job, w);
      } else if (!UntouchedCopy(r)) {
        // Changed or put there since it was kept: the user's file, left where it is.
        ForgetJob(r.kept);
        continue;
      }
      w.waiting.push_back(r);
      continue;
    }
    if (!Gone(part)) {
      // Cut short or whole, a copy goes while the spool file holds its job, which is then taken again.
      // Otherwise it is the only copy, and kept only when every byte of the job reached it.
      if (SpoolHoldsJob(file, r.job, part) || FileSize(part) != r.job.size || !IsWholePdf(part)) {
        if (!DeleteFileW(part.c_str())) continue;
      } else {
        if (FinishCopy(r, part)) w.waiting.push_back(r);
        continue;
      }
    }
    ForgetJob(r.kept);
  }
  StoreWatch(file, w);
}

void SpoolWatch::SeeFile(int64_t size, FILETIME written) {
  lastSize = size;
  lastWrite = written;
  settled = false;
  toldNotKept = false;
}

bool OpenTakenJobs(SpoolWatch& w) {
  // The window closed inside one of the boxes below (Setup's close request, say) ends the program: what
  // is left stays recorded for the next VarnelDesk, also a job whose tab goes with the window.
  HWND window = App::hwnd;
  auto goesOn = [window] { return !window || IsWindow(window); };
  // Each is taken off its list before it shows: a poll inside a box may add to the lists.
  while (!w.errors.empty() && goesOn()) {
    std::wstring text = w.errors.front();
    w.errors.erase(w.errors.begin());
    Error(text);
  }
  bool opened = false;
  while (!w.waiting.empty() && goesOn()) {
    RecordedJob job = w.waiting.front();
    const std::wstring& kept = job.kept;
    w.waiting.erase(w.waiting.begin());
    if (TabHolding(kept)) {
      ForgetJob(kept);  // the user opened the kept copy: that tab holds the job, and the file stays theirs
      continue;
    }
    if (!UntouchedCopy(job)) {
      ForgetJob(kept);  // changed since it was kept: the user's file now, left where it is
      continue;
    }
    // No one writes to the copy while it opens, so that the file deleted is the one the tab holds.
    HANDLE hold = CreateFileW(kept.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    bool held = g_spoolOpen(kept, true, T(kPrinted));
    if (held && goesOn() && UntouchedCopy(job)) DeleteFileW(kept.c_str());
    if (hold != INVALID_HANDLE_VALUE) CloseHandle(hold);
    if (!goesOn()) break;
    if (held) {
      opened = true;
    } else {
      Notify(std::wstring(T(L"ไม่ได้เปิดเอกสารที่พิมพ์ ไฟล์ถูกเก็บไว้ที่:\n")) + kept);
      if (!goesOn()) break;
    }
    ForgetJob(kept);  // a tab holds it, or the message named it
  }
  return opened;
}

bool PollSpoolFile(const std::wstring& path, SpoolWatch& w, bool mayOpen) {
  TakeJob(path, w);
  StoreWatch(path, w);
  return mayOpen && OpenTakenJobs(w);
}

void PollSpool(bool mayOpen) {
  static SpoolWatch watch;
  static bool polling = false;
  std::wstring file = SpoolFolder() + L"\\printout.pdf";
  if (!polling) {
    if (!HoldSpoolLock()) return;  // another VarnelDesk polls
    polling = true;
    ResumeLeftJobs(file, watch);
  }
  PollSpoolFile(file, watch, mayOpen);
}
