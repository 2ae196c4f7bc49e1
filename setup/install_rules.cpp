// Setup's and Uninstall's choices that depend only on their inputs.
#include "setup/setup.h"
#include "shell/registration_names.h"
#include <cwchar>

// Turns plain inputs into choices, command lines and messages, and leaves acting on them to the
// callers. Install feeds the IsWow64Process answer to UseX64Files to pick the payload resources,
// runs the line from RegistrationCommand through RunChild, and passes a run that did not end with
// 0 to RegistrationFailureText for g_error. An unanswered WOW64 query counts as "no", so a 32-bit
// Setup then takes the 32-bit files. An empty command line means there is nothing to run.
bool UseX64Files(bool process64, bool wow64Answered, bool wow64) { return process64 || (wow64Answered && wow64); }

std::wstring RegistrationCommand(const std::wstring& exe, bool def, bool addin, bool ctx) {
  if (!def && !addin && !ctx) return L"";
  // The quotes keep a path with spaces as one argument, since RunChild gives CreateProcessW no
  // separate program name.
  std::wstring cmd = L"\"" + exe + L"\" ";
  if (def) cmd += L"--reg-default ";
  if (addin) cmd += L"--reg-addin ";
  if (ctx) cmd += L"--reg-ctx";
  return cmd;
}

std::wstring RegistrationFailureText(const ChildRun& run, bool thai, const std::wstring& missingAddin) {
  auto pick = [thai](const wchar_t* en, const wchar_t* th) { return std::wstring(thai ? th : en); };
  // The sum works as a bit mask only while each constant is a separate bit. A code with any other
  // bit set, such as 0xC0000005 from a crash, gets the general message instead of a list.
  const DWORD named = kRegFailedDefault + kRegFailedAddin + kRegFailedCtx;
  std::wstring cause;
  if (run.outcome == ChildRun::NotStarted) {
    cause = pick(L"VarnelDesk is installed, but it could not be started to register itself (error ",
                 L"ติดตั้ง VarnelDesk แล้ว แต่เปิดโปรแกรมเพื่อลงทะเบียนกับ Windows ไม่ได้ (ข้อผิดพลาด ") +
            std::to_wstring(run.error) + L").";
  } else if (run.outcome == ChildRun::TimedOut) {
    // The 60 seconds is fixed text that matches the 60000 ms Install passes to RunChild; change
    // both together.
    cause = pick(L"VarnelDesk is installed, but registering it with Windows did not finish within 60 seconds.",
                 L"ติดตั้ง VarnelDesk แล้ว แต่การลงทะเบียนกับ Windows ไม่เสร็จภายใน 60 วินาที");
  } else if (run.exitCode != 0 && (run.exitCode & ~named) == 0) {
    // VarnelDesk's exit code names each registration that did not happen.
    cause = pick(L"VarnelDesk is installed, but Windows did not take these registrations:",
                 L"ติดตั้ง VarnelDesk แล้ว แต่ Windows ไม่รับการลงทะเบียนต่อไปนี้:");
    if (run.exitCode & kRegFailedDefault)
      cause += pick(L"\n- the default PDF program", L"\n- โปรแกรมเริ่มต้นสำหรับ PDF");
    if (run.exitCode & kRegFailedAddin) {
      cause += pick(L"\n- the Varnel tab in Word, PowerPoint and Excel", L"\n- แท็บ Varnel ใน Word, PowerPoint และ Excel");
      if (!missingAddin.empty())
        cause += pick(L" (this file is missing: ", L" (ไม่พบไฟล์นี้: ") + missingAddin + L")";
    }
    if (run.exitCode & kRegFailedCtx)
      cause += pick(L"\n- \"Convert to PDF\" in the right-click menu", L"\n- \"แปลงเป็น PDF\" ในเมนูคลิกขวา");
    // Returns early because the shared ending below only guesses at what may be missing, while
    // this list is exact.
    return cause + L"\n\n" + pick(L"Run Setup again.", L"กรุณารันตัวติดตั้งอีกครั้ง");
  } else {
    wchar_t code[16];
    // Large codes are shown in hex, so a crash reads 0xC0000005 and not 3221225477; at most ten
    // characters, within the buffer.
    swprintf(code, 16, run.exitCode > 0xFFFF ? L"0x%08lX" : L"%lu", static_cast<unsigned long>(run.exitCode));
    cause = pick(L"VarnelDesk is installed, but registering it with Windows failed (exit code ",
                 L"ติดตั้ง VarnelDesk แล้ว แต่การลงทะเบียนกับ Windows ล้มเหลว (รหัสสิ้นสุด ") +
            code + L").";
  }
  return cause + L"\n\n" +
         pick(L"The default PDF program, the Office tab or the right-click menu may be missing. Run Setup again.",
              L"โปรแกรมเริ่มต้นสำหรับ PDF แท็บใน Office หรือเมนูคลิกขวาอาจยังไม่พร้อมใช้งาน กรุณารันตัวติดตั้งอีกครั้ง");
}

// The ping takes about two seconds, time for the running uninstaller to exit, as Windows does not
// delete a running program's file. Without /s, rmdir removes only an empty folder, so files left
// by others keep it.
std::wstring SelfRemovalCommand(const std::wstring& cmdExe, const std::wstring& uninstaller,
                                const std::wstring& folder) {
  if (uninstaller.find(L'%') != std::wstring::npos || folder.find(L'%') != std::wstring::npos) return L"";
  // /d: no AutoRun commands; /v:off: "!" stays a letter even where delayed expansion is on by default.
  return L"\"" + cmdExe + L"\" /d /v:off /c ping -n 3 127.0.0.1 >nul & del /q \"" + uninstaller + L"\" & rmdir \"" +
         folder + L"\"";
}
