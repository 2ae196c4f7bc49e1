// The installation's choices that depend only on their inputs.
#include "setup/setup.h"

bool UseX64Files(bool process64, bool wow64Answered, bool wow64) { return process64 || (wow64Answered && wow64); }

std::wstring RegistrationCommand(const std::wstring& exe, bool def, bool addin, bool ctx) {
  if (!def && !addin && !ctx) return L"";
  std::wstring cmd = L"\"" + exe + L"\" ";
  if (def) cmd += L"--reg-default ";
  if (addin) cmd += L"--reg-addin ";
  if (ctx) cmd += L"--reg-ctx";
  return cmd;
}
