/*
 * Shows the system's file and folder dialogs and gathers the installed fonts. OpenDialog fills in
 * a request and gives it to AskOpenFiles, which shows the dialog through a function pointer,
 * retries with a larger buffer when needed and has SplitOpenResult take the text apart. The dialog
 * wrappers return empty in quiet mode before they touch a window, and a BusyScope is alive while a
 * system dialog is up. The font list is kept for later calls.
 */
#include "ui/system_dialogs.h"
#include "core/app.h"
#include "core/busy.h"
#include <commdlg.h>
#include <shlobj.h>
#include <algorithm>

namespace {
// Largest Open dialog result buffer, in characters, that a multiple selection may grow to.
constexpr size_t kMaxOpenBuffer = size_t(1) << 22;
}  // namespace

std::vector<std::wstring> SplitOpenResult(const wchar_t* buffer) {
  std::vector<std::wstring> out;
  std::wstring first = buffer;
  if (first.empty()) return out;
  // The text must end in two nulls, since this looks past the first one. A null there means a
  // single full path; "C:\a", "x.txt", "y.txt" gives C:\a\x.txt and C:\a\y.txt.
  const wchar_t* p = buffer + first.size() + 1;
  if (!*p) {
    out.push_back(first);
    return out;
  }
  for (; *p; p += wcslen(p) + 1) out.push_back(first + L"\\" + p);
  return out;
}

namespace {
// The error code is fetched straight after the dialog because it describes the latest common
// dialog call; a plain cancel gives 0.
bool SystemOpen(OPENFILENAMEW* ofn, DWORD* error) {
  BusyScope busy;
  BOOL ok = GetOpenFileNameW(ofn);
  *error = ok ? 0 : CommDlgExtendedError();
  return ok != FALSE;
}
}  // namespace

// ofn is a copy, so pointing it at the local buffer does not leave the caller with a dangling
// pointer.
std::vector<std::wstring> AskOpenFiles(OPENFILENAMEW ofn, OpenFn show) {
  std::vector<wchar_t> buf(32768, 0);
  for (;;) {
    ofn.lpstrFile = buf.data();
    ofn.nMaxFile = (DWORD)buf.size();
    DWORD error = 0;
    if (show(&ofn, &error)) return SplitOpenResult(buf.data());
    // A cancel ends here as well, with error 0.
    if (error != FNERR_BUFFERTOOSMALL) return {};
    // The selection did not fit: ask again with room for it. The first character holds the
    // size needed, cut to 16 bits, so the buffer at least doubles.
    size_t size = std::max(buf.size() * 2, (size_t)buf[0] + 2);
    // By doubling alone the buffer goes from 32768 up to 4194304 characters, which is still
    // allowed; the next step gives up.
    if (size > kMaxOpenBuffer) return {};
    // Zeroed again because the dialog reads this buffer as the proposed file name, and the
    // reported size would be taken for text.
    buf.assign(size, 0);
  }
}

HWND OwnerOnScreen(HWND owner) {
  if (owner && IsIconic(owner)) ShowWindow(owner, SW_RESTORE);
  return owner;
}

std::vector<std::wstring> OpenDialog(const wchar_t* title, const wchar_t* filter, bool multi, HWND owner) {
  if (g_quiet) return {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = OwnerOnScreen(owner ? owner : App::hwnd);
  ofn.lpstrFilter = filter;
  ofn.lpstrTitle = title;
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | (multi ? OFN_ALLOWMULTISELECT : 0);
  return AskOpenFiles(ofn, SystemOpen);
}

std::wstring SaveDialog(const std::wstring& defaultPath, const wchar_t* filter, const wchar_t* defaultExt) {
  if (g_quiet) return L"";
  wchar_t buf[520] = {};
  // The buffer carries the proposed path in and the chosen one out; a longer default is cut to 519
  // characters and a null.
  lstrcpynW(buf, defaultPath.c_str(), 520);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = OwnerOnScreen(App::hwnd);
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = buf;
  ofn.nMaxFile = 520;
  ofn.lpstrDefExt = defaultExt;
  ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  BusyScope busy;
  return GetSaveFileNameW(&ofn) ? std::wstring(buf) : std::wstring();
}

std::wstring PickFolder(const wchar_t* title) {
  if (g_quiet) return L"";
  BROWSEINFOW bi{};
  bi.hwndOwner = OwnerOnScreen(App::hwnd);
  bi.lpszTitle = title;
  bi.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
  BusyScope busy;
  PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&bi);
  if (!item) return L"";
  wchar_t path[260] = {};
  BOOL ok = SHGetPathFromIDListW(item, path);
  // The shell allocates the item list and the caller must free it, whether or not it had a path.
  CoTaskMemFree(item);
  return ok ? std::wstring(path) : std::wstring();
}

// list carries the address of the result vector through the enumeration. Names starting with @ are
// the vertical-writing twins of other fonts, and returning 1 keeps the enumeration going.
int CALLBACK FontListProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM list) {
  if ((type & TRUETYPE_FONTTYPE) && font->lfFaceName[0] != L'@')
    reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(font->lfFaceName);
  return 1;
}

void SortFontNames(std::vector<std::wstring>& names) {
  // Names equal to lstrcmpiW are ordered exactly, so that exact duplicates lie side by side.
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    int c = lstrcmpiW(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

const std::vector<std::wstring>& InstalledFonts() {
  static std::vector<std::wstring> fonts;
  // An empty list is not taken as final: the fonts are enumerated again on the next call.
  if (!fonts.empty()) return fonts;
  HDC dc = GetDC(nullptr);
  LOGFONTW lf{};
  // With this character set and no face name, a family is reported once per character set it
  // supports; SortFontNames removes the repeats.
  lf.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(dc, &lf, (FONTENUMPROCW)FontListProc, (LPARAM)&fonts, 0);
  ReleaseDC(nullptr, dc);
  SortFontNames(fonts);
  return fonts;
}
