// Running VarnelDesk for its registrations, from Setup and Uninstall.
#include "setup/setup.h"

ChildRun RunChild(std::wstring commandLine, DWORD timeoutMs) {
  ChildRun run;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    run.error = GetLastError();
    return run;
  }
  CloseHandle(pi.hThread);
  if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0 && GetExitCodeProcess(pi.hProcess, &run.exitCode)) {
    run.outcome = ChildRun::Ended;
  } else {
    // Ended and gone before the caller goes on: it must not hold files or write registrations later.
    TerminateProcess(pi.hProcess, ERROR_TIMEOUT);
    WaitForSingleObject(pi.hProcess, 10000);
    run.outcome = ChildRun::TimedOut;
  }
  CloseHandle(pi.hProcess);
  return run;
}
