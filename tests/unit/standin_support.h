// The PowerShell stand-in (tests/standins/powershell.exe) installed over the system's
// powershell.exe for the life of a test program, and what it logged.
#pragma once
#include <windows.h>
#include <string>
#include "tests/unit/test_support.h"

class PowerShellStandIn {
 public:
  // Installs the stand-in and points its log at a fresh folder; Installed() says whether it worked.
  PowerShellStandIn() {
    wchar_t buf[MAX_PATH];
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring self = buf;
    // Looked for in a folder beside the running test program.
    std::wstring standin = self.substr(0, self.find_last_of(L'\\')) + L"\\standins\\powershell.exe";
    GetSystemDirectoryW(buf, MAX_PATH);
    std::wstring folder = std::wstring(buf) + L"\\WindowsPowerShell";
    // Each call makes one level only, hence two calls; a folder that already exists is left alone.
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\v1.0";
    CreateDirectoryW(folder.c_str(), nullptr);
    target_ = folder + L"\\powershell.exe";
    saved_ = folder + L"\\powershell.exe.system";
    // Asked before the copy, which would otherwise make the answer yes every time.
    hadOriginal_ = GetFileAttributesW(target_.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (hadOriginal_) CopyFileW(target_.c_str(), saved_.c_str(), FALSE);
    installed_ = CopyFileW(standin.c_str(), target_.c_str(), FALSE);
    dir_ = TempDir();
    SetEnvironmentVariableW(L"VARNEL_STANDIN_DIR", dir_.c_str());
  }
  ~PowerShellStandIn() {
    if (hadOriginal_) {
      CopyFileW(saved_.c_str(), target_.c_str(), FALSE);
      DeleteFileW(saved_.c_str());
    } else {
      // There was nothing here before, so removing the copy restores that state.
      DeleteFileW(target_.c_str());
    }
    SetEnvironmentVariableW(L"VARNEL_STANDIN_DIR", nullptr);
  }
  bool Installed() const { return installed_; }
  const std::wstring& Dir() const { return dir_; }
  std::string Log() const { return Text(L"log.txt"); }
  std::string Script() const { return Text(L"script.ps1"); }
  std::string Text(const wchar_t* name) const {
    auto bytes = ReadBytes(dir_ + L"\\" + name);
    return std::string(bytes.begin(), bytes.end());
  }
  void ClearLog() const { DeleteFileW((dir_ + L"\\log.txt").c_str()); DeleteFileW((dir_ + L"\\script.ps1").c_str()); }

 private:
  std::wstring target_, saved_, dir_;
  bool hadOriginal_ = false, installed_ = false;
};
