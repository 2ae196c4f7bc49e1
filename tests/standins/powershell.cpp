// Test stand-in for Windows PowerShell, installed over the system's powershell.exe by the tests
// that run Office conversions or scripts.
//
// Logs each command line to <dir>\log.txt and keeps the script it was given: the -File script as
// <dir>\script.ps1, a decoded -EncodedCommand (UTF-16LE base64) as <dir>\encoded.ps1. <dir> is
// %VARNEL_STANDIN_DIR%, else %TEMP%\powershell-standin.
//
// With -File script mode in out:
//   an input or output path containing "fail": exit 1; containing "noout": exit 0 without output;
//   topdf: copies the PDF named like the input with the extension ".pdf" to out, exit 0;
//   pdf2word: keeps the input as <dir>\pdf2word-input.pdf and writes a small file to out, exit 0.
// With -EncodedCommand, the virtual printer script: "install" makes %ProgramData%\VarnelDesk\spool,
// "remove" deletes it; exit code %VARNEL_STANDIN_EXIT% (default 0).
#include <windows.h>
#include <shellapi.h>
#include <cwctype>
#include <string>
#include <vector>

namespace {
std::wstring g_dir;

std::string Utf8(const std::wstring& s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), (int)s.size(), out.data(), n, nullptr, nullptr);
  return out;
}

void Write(const std::wstring& path, const std::string& bytes, bool append) {
  HANDLE f = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
  CloseHandle(f);
}

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = (wchar_t)towlower(c);
  return s;
}

bool Has(const std::wstring& s, const wchar_t* part) { return Lower(s).find(part) != std::wstring::npos; }

std::vector<uint8_t> Base64(const std::wstring& text) {
  std::vector<uint8_t> out;
  unsigned buf = 0;
  int bits = 0;
  for (wchar_t c : text) {
    int v;
    if (c >= L'A' && c <= L'Z') v = c - L'A';
    else if (c >= L'a' && c <= L'z') v = c - L'a' + 26;
    else if (c >= L'0' && c <= L'9') v = c - L'0' + 52;
    else if (c == L'+') v = 62;
    else if (c == L'/') v = 63;
    else continue;
    buf = (buf << 6) | (unsigned)v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back((uint8_t)(buf >> bits));
    }
  }
  return out;
}
// The virtual printer's script: install makes the spool folder, remove deletes it. The exit code
// comes from %VARNEL_STANDIN_EXIT% (default 0), so tests can fail the script.
int PrinterScript(const std::wstring& script) {
  wchar_t data[MAX_PATH] = {}, code[16] = {};
  ExpandEnvironmentStringsW(L"%ProgramData%", data, MAX_PATH);
  std::wstring root = std::wstring(data) + L"\\VarnelDesk", spool = root + L"\\spool";
  int exitCode = GetEnvironmentVariableW(L"VARNEL_STANDIN_EXIT", code, 16) ? _wtoi(code) : 0;
  if (exitCode != 0) return exitCode;
  if (Has(script, L"$action = 'install'")) {
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW(spool.c_str(), nullptr);
  } else if (Has(script, L"$action = 'remove'")) {
    DeleteFileW((spool + L"\\printout.pdf").c_str());
    RemoveDirectoryW(spool.c_str());
  }
  return 0;
}
}  // namespace

int wmain() {
  wchar_t buf[1024] = {};
  if (GetEnvironmentVariableW(L"VARNEL_STANDIN_DIR", buf, 1024) && buf[0]) {
    g_dir = buf;
  } else {
    GetTempPathW(1024, buf);
    g_dir = std::wstring(buf) + L"powershell-standin";
  }
  CreateDirectoryW(g_dir.c_str(), nullptr);
  Write(g_dir + L"\\log.txt", Utf8(GetCommandLineW()) + "\r\n", true);

  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> args(argv, argv + argc);
  LocalFree(argv);
  for (size_t i = 1; i + 1 < args.size(); ++i) {
    std::wstring opt = Lower(args[i]);
    if (opt == L"-encodedcommand" || opt == L"-enc" || opt == L"-e" || opt == L"-ec") {
      std::vector<uint8_t> raw = Base64(args[i + 1]);
      std::wstring script(raw.size() / 2, L'\0');
      memcpy(script.data(), raw.data(), script.size() * 2);
      Write(g_dir + L"\\encoded.ps1", Utf8(script), false);
      return PrinterScript(script);
    }
    if (opt == L"-file") {
      CopyFileW(args[i + 1].c_str(), (g_dir + L"\\script.ps1").c_str(), FALSE);
      if (i + 4 >= args.size()) return 1;
      const std::wstring &mode = args[i + 2], &in = args[i + 3], &out = args[i + 4];
      if (Has(in, L"fail") || Has(out, L"fail")) return 1;
      if (Has(in, L"noout") || Has(out, L"noout")) return 0;
      if (mode == L"topdf") {
        size_t dot = in.find_last_of(L'.');
        std::wstring pdf = (dot == std::wstring::npos ? in : in.substr(0, dot)) + L".pdf";
        return CopyFileW(pdf.c_str(), out.c_str(), FALSE) ? 0 : 1;
      }
      if (mode == L"pdf2word") {
        CopyFileW(in.c_str(), (g_dir + L"\\pdf2word-input.pdf").c_str(), FALSE);
        Write(out, "stand-in Word document\r\n", false);
        return 0;
      }
      return 1;
    }
  }
  return 1;
}
