// Conversions through Microsoft Office, run by an embedded PowerShell script in a hidden process.
#include "operations/office_convert.h"
#include <windows.h>
#include <vector>
#include "core/app.h"
#include "core/save.h"
#include "core/wait_cursor.h"
#include "operations/operations.h"
#include "shell/paths.h"
#include "ui/messages.h"
#include "ui/system_dialogs.h"
#include "ui/translations.h"

namespace {
std::wstring FullPath(const std::wstring& path) {
  wchar_t buf[1024];
  DWORD n = GetFullPathNameW(path.c_str(), 1024, buf, nullptr);
  return n > 0 && n < 1024 ? std::wstring(buf, n) : path;
}

// PowerShell from the system folder, never a program of that name in the current folder.
std::wstring PowerShellPath() {
  wchar_t sys[MAX_PATH];
  UINT n = GetSystemDirectoryW(sys, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L"";
  return std::wstring(sys, n) + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
}

// A fresh name for the converted file in the folder of `target`, so that it can take its place.
std::wstring BesideTarget(const std::wstring& target) {
  size_t slash = target.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
  for (int k = 0; k < 100; ++k) {
    std::wstring name = folder + L"~VarnelDesk-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(GetTickCount() + k) + L".docx";
    if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) return name;
  }
  return L"";
}
}  // namespace

std::string OfficeScript() {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC res = FindResourceW(self, MAKEINTRESOURCEW(kOfficeScriptId), MAKEINTRESOURCEW(10));  // RT_RCDATA
  HGLOBAL data = res ? LoadResource(self, res) : nullptr;
  const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (!bytes) return {};
  return std::string(bytes, SizeofResource(self, res));
}

std::wstring WriteScript(const char* text) {
  std::wstring path = TempFile(L".ps1");
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return L"";
  DWORD size = (DWORD)strlen(text), written = 0;
  bool ok = WriteFile(f, text, size, &written, nullptr) && written == size;
  CloseHandle(f);
  if (ok) return path;
  DeleteFileW(path.c_str());
  return L"";
}

bool OfficeRun(const std::wstring& mode, const std::wstring& in, const std::wstring& out) {
  std::string script = OfficeScript();
  std::wstring exe = PowerShellPath();
  if (script.empty() || exe.empty()) return false;
  std::wstring file = WriteScript(script.c_str());
  if (file.empty()) return false;
  // Full paths: an argument that began with "-" would be taken for a parameter name.
  std::wstring cmd = L"powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -File \"" + file + L"\" " +
                     mode + L" \"" + FullPath(in) + L"\" \"" + FullPath(out) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  bool ok = false;
  if (CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    if (!GetExitCodeProcess(pi.hProcess, &code)) code = 1;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    ok = code == 0;
  }
  DeleteFileW(file.c_str());
  return ok && GetFileAttributesW(out.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool PdfToWordFile(const std::wstring& out) {
  App* a = g_tab;
  if (!a->pdf.doc || RefuseHeldFile(out)) return false;
  WaitCursor wait;
  CommitFormFocus();
  // Without its security: hidden Word would wait for a password for ever. Attachments that cannot be
  // decrypted do not reach Word, so the plain save that leaves them as stored serves then.
  std::vector<uint8_t> bytes;
  std::wstring pdf = TempFile(L".pdf");
  SaveResult plain = SavePlain(a->pdf.doc, a->openPassword, bytes);
  bool ok = (plain == SaveResult::Ok ||
             (plain == SaveResult::PartsLocked && SaveWithoutSecurity(a->pdf.doc, bytes))) &&
            WriteFileBytes(pdf, bytes);
  if (ok) {
    std::wstring side = BesideTarget(out);
    ok = !side.empty() && OfficeRun(L"pdf2word", pdf, side) &&
         MoveFileExW(side.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!side.empty()) DeleteFileW(side.c_str());
  }
  DeleteFileW(pdf.c_str());
  if (ok)
    Toast(std::wstring(T(L"บันทึกแล้ว: ")) + BaseName(out));
  else
    Error(T(L"แปลงเป็น Word ไม่สำเร็จ (ต้องมี Microsoft Word 2013 ขึ้นไป)"));
  return ok;
}

void PdfToWord() {
  if (!g_tab->pdf.doc) return;
  const wchar_t* filter = g_en ? L"Word documents (*.docx)\0*.docx\0" : L"เอกสาร Word (*.docx)\0*.docx\0";
  std::wstring out = SaveDialog(Stem(g_tab->title) + L".docx", filter, L"docx");
  if (!out.empty()) PdfToWordFile(out);
}
