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

// The installation (run from page 4) and the Finish button's actions.
void Install();
void Finish();
bool Shortcut(const std::wstring& link, const std::wstring& target);
// Whether the 64-bit program files are installed: a 64-bit Setup, or a 32-bit one on 64-bit Windows.
bool UseX64Files(bool process64, bool wow64Answered, bool wow64);
// The command line that has VarnelDesk carry out the chosen registrations; empty when none is chosen.
std::wstring RegistrationCommand(const std::wstring& exe, bool def, bool addin, bool ctx);
// Writes the payload files into the folder, all or nothing; on failure names the file that failed.
struct PayloadFile {
  int resource;
  const wchar_t* name;
};
bool WritePayload(const std::wstring& dir, const std::vector<PayloadFile>& files, std::wstring& failedPath,
                  void (*progress)(int done));
// Whether an existing file could be opened for writing without sharing (not running, not loaded).
bool Writable(const std::wstring& path);
// Whether a file name is one of the temporary files Setup writes beside a payload file while it replaces
// it: "<payload name>.<process>-<ticks>.new" or ".old".
bool IsSetupLeftover(const std::wstring& fileName);
// The full paths of such files in a folder: an installation that ended midway leaves them behind.
std::vector<std::wstring> SetupLeftovers(const std::wstring& dir);
// Removes them; an old file whose payload file is missing takes its place again.
void ClearSetupLeftovers(const std::wstring& dir);
// Limits the folders the program's later DLL loads search to the system folder.
void LoadDllsFromSystemOnly();
// Posts WM_CLOSE to every VarnelDesk main window not asked before; returns how many are open.
int CloseRunningWindows(std::vector<HWND>& asked);
