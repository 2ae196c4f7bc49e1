// Setup and Uninstall: the installation wizard, the installation itself and the uninstaller.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// The wizard's state (one window, one thread).
extern HINSTANCE g_inst;
extern int g_dpi;
extern bool g_th, g_update, g_accept, g_ok;
extern std::wstring g_dir, g_oldVersion, g_error;
extern std::vector<HWND> g_ctl;
extern HFONT g_font, g_bold, g_title;
extern HWND g_wnd, g_back, g_next, g_cancel;
extern int g_page;
extern bool g_desktop, g_start, g_default, g_addin, g_ctx, g_run;

inline constexpr wchar_t kSetupVersion[] = L"1.6";
inline constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VarnelDesk";

// English or Thai by g_th.
const wchar_t* Tx(const wchar_t* en, const wchar_t* th);
const wchar_t* LicenceText(bool thai);

// A design-pixel measure at the screen's DPI.
int S(int v);
std::wstring RegRead(const wchar_t* name);
HWND Ctl(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id, DWORD ex = 0);
void Txt(HDC dc, const std::wstring& text, int x, int y, int w, int h, HFONT font, COLORREF color, UINT flags);
void ShowPage(int page);
void SavePage();
void Paint(HDC dc);
LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Renders a page of the wizard into a 32-bit BMP file (the /shot option).
bool ShotPage(int page, const std::wstring& file);

// How a started program ended.
struct ChildRun {
  enum Outcome { Ended, NotStarted, TimedOut } outcome = NotStarted;
  DWORD exitCode = 0;  // when Ended
  DWORD error = 0;     // when NotStarted
};

// The installation (run from page 4) and the Finish button's actions.
void Install();
void Finish();
bool Shortcut(const std::wstring& link, const std::wstring& target);
// Whether the 64-bit program files are installed: a 64-bit Setup, or a 32-bit one on 64-bit Windows.
bool UseX64Files(bool process64, bool wow64Answered, bool wow64);
// The command line that has VarnelDesk carry out the chosen registrations; empty when none is chosen.
std::wstring RegistrationCommand(const std::wstring& exe, bool def, bool addin, bool ctx);
// The page 5 error when the registration run did not end with 0: the registrations its exit code names,
// and `missingAddin`, an add-in library missing in the install folder (empty when both are there).
std::wstring RegistrationFailureText(const ChildRun& run, bool thai, const std::wstring& missingAddin);
// The names of the five program files of an installation.
inline constexpr const wchar_t* kPayloadNames[] = {L"VarnelDesk.exe", L"pdfium.dll", L"VarnelOffice64.dll",
                                                   L"VarnelOffice32.dll", L"Uninstall.exe"};
// One file to put into the install folder: its name and its bytes.
struct PayloadFile {
  const wchar_t* name;
  const void* data;
  size_t size;
};
// What keeps Setup or Uninstall from replacing or deleting a file.
enum class FileBlock { None, InUse, ReadOnly, NoPermission, Failed };
struct FileIssue {
  std::wstring path;
  FileBlock block = FileBlock::None;
  DWORD error = 0;  // the system's error code behind a Failed block, when known
};
// Why an existing file could not be replaced or deleted now; None when it can (or does not exist).
FileBlock ReplaceBlock(const std::wstring& path);
// A file that could not be written, moved or deleted, by the system's error code.
FileIssue IssueOfError(const std::wstring& path, DWORD error);
// The message for a file that stops Setup (or, with `uninstalling`, the uninstaller), naming the cause.
std::wstring BlockedFileText(const FileIssue& issue, bool thai, bool uninstalling);
// What a system error means for the user and what to do: a full disk by name, any other error by the
// system's message and its number; ends with the advice to run Setup (or the uninstaller) again.
std::wstring ErrorAdvice(DWORD error, bool thai, bool uninstalling);

// Setup replaces the payload files by writing every new file complete beside its target
// ("<name>.varnelsetup-<process>-<ticks>.new"), then, with a journal file in the folder, moving each old
// file aside (".old" beside it) and each new file in. Only names of that form are Setup's own.
inline constexpr wchar_t kSetupTagMarker[] = L"varnelsetup-";
bool IsSetupLeftover(const std::wstring& fileName);
// The payload file such a temporary file stands beside; empty for any other name.
std::wstring SetupLeftoverTarget(const std::wstring& fileName);
// The full paths of Setup's own temporary files in a folder, the journal excluded.
std::vector<std::wstring> SetupLeftovers(const std::wstring& dir);
// The journal that marks a folder whose files are being replaced.
std::wstring SwapJournalPath(const std::wstring& dir);
// Every file Setup carries, of both builds, with the name it is written as.
std::vector<PayloadFile> CarriedFiles();
// Whether a file of one of the program files' names is VarnelDesk's own, as left by an uninstaller that
// could not remove itself: byte for byte a file Setup carries under that name (`carried`), or one whose
// version resource makes it that file of VarnelDesk.
bool OwnProgramFile(const std::wstring& path, const std::wstring& name, const std::vector<PayloadFile>& carried);
// The files Setup would replace in a folder that is not VarnelDesk's (no VarnelDesk.exe, no journal) and
// that are not VarnelDesk's own: they belong to another program. Empty for VarnelDesk's folder and for a
// folder without such files.
std::vector<std::wstring> OtherProgramFiles(const std::wstring& dir, const std::vector<PayloadFile>& carried);
// Writes the payload files into the folder, all or nothing; on failure names the file and the cause.
bool WritePayload(const std::wstring& dir, const std::vector<PayloadFile>& files, FileIssue& failed,
                  void (*progress)(int done));
// Brings a folder that a Setup left midway back to one whole version: with the journal, every new file
// is complete and is moved in; then Setup's temporary files go. Changes nothing and names the file when
// a file to be replaced is held, read-only or protected. The file `keep` (the running uninstaller) is never
// replaced: its new copy goes with the other temporary files.
bool TidyInstallFolder(const std::wstring& dir, FileIssue& blocked, const std::wstring& keep = L"");

// Runs a command line and waits up to `timeoutMs`; a program still running then is ended before returning.
ChildRun RunChild(std::wstring commandLine, DWORD timeoutMs);
// The command line that has the command processor delete the uninstaller and then its folder once empty;
// empty when a path holds "%", which the command processor would expand even inside quotes.
std::wstring SelfRemovalCommand(const std::wstring& cmdExe, const std::wstring& uninstaller,
                                const std::wstring& folder);
// Setup and Uninstall run one at a time: true when this process is the only one; the lock lasts until it ends.
bool TakeSetupLock();
// Limits the folders the program's later DLL loads search to the system folder.
void LoadDllsFromSystemOnly();
// Posts WM_CLOSE to every VarnelDesk main window not asked before; returns how many are open.
int CloseRunningWindows(std::vector<HWND>& asked);
