/*
 * Each read or write opens the registry key, handles one value and closes the key again, so no
 * handle outlives a call. ReadSettings fills the globals and several App fields, and puts a
 * default or a limit in place of a missing or out-of-range number. Changing a global stores
 * nothing by itself; that takes PutSetting or PutSettingStr. While g_quiet is set, both return
 * without writing.
 */
#include "shell/settings.h"
#include "core/app.h"
#include <windows.h>
#include <algorithm>

const wchar_t* const kSettingsKey = L"Software\\VarnelDesk\\Settings";

int g_zoomMode = 0, g_zoomPct = 100, g_remWin = 1, g_startPane = 1, g_askLinks = 1, g_lcdText = 1;
int g_authorPc = 1, g_formColor = 0, g_fsBg = 0, g_fsClick = 1, g_fsPageNo = 1, g_prScale = 0;
int g_prAnnots = 1, g_prGray = 0, g_prLast = 1, g_recentMax = 10, g_zoomOpen = 0, g_defTool = 0;
int g_formHL = 1;
std::wstring g_lastPrinter, g_author;
std::vector<std::wstring> g_recent;

int ReadSettingInt(const wchar_t* name, int def) {
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return def;
  DWORD v = 0, size = sizeof(v);
  int r = def;
  // The value's type is not asked for, so up to 4 bytes of any type are taken. A longer value
  // fails with ERROR_MORE_DATA and leaves `def`.
  if (RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS)
    r = (int)v;
  RegCloseKey(k);
  return r;
}

std::wstring GetSettingStr(const std::wstring& name) {
  wchar_t buf[512] = {};
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return L"";
  // In bytes: 511 characters, which leaves the last element of the buffer as a terminator even
  // when the stored string has none. A longer string fails and reads as empty.
  DWORD size = 1022;
  if (RegQueryValueExW(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
    buf[0] = 0;
  RegCloseKey(k);
  buf[511] = 0;
  return buf;
}

static HKEY OpenForWrite() {
  HKEY k;
  // Creates the key when it does not exist yet, so the first write on a new account works.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &k, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return k;
}

void PutSetting(const std::wstring& name, int value) {
  if (g_quiet) return;
  HKEY k = OpenForWrite();
  if (!k) return;
  DWORD v = (DWORD)value;
  RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
  RegCloseKey(k);
}

void PutSettingStr(const std::wstring& name, const std::wstring& value) {
  if (g_quiet) return;
  HKEY k = OpenForWrite();
  if (!k) return;
  RegSetValueExW(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 (DWORD)((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}

static int Flag(const wchar_t* name, int def) { return ReadSettingInt(name, def) != 0 ? 1 : 0; }

void ReadSettings() {
  App::langSet = ReadSettingInt(L"Lang", 0);
  App::themeSet = ReadSettingInt(L"Theme", 0);
  int v = ReadSettingInt(L"ZoomMode", 0);
  // An unknown mode goes back to 0 instead of the nearest limit, unlike the percentage below,
  // where 900 becomes 800.
  g_zoomMode = (v >= 0 && v <= 2) ? v : 0;
  g_zoomPct = std::clamp(ReadSettingInt(L"ZoomPct", 100), 10, 800);
  g_remWin = Flag(L"WinRemember", 1);
  g_startPane = Flag(L"StartPane", 1);
  App::showPane = g_startPane != 0;
  g_askLinks = Flag(L"AskLinks", 1);
  g_lcdText = Flag(L"LcdText", 1);
  g_authorPc = Flag(L"AuthorPc", 1);
  g_formColor = std::clamp(ReadSettingInt(L"FormColor", 0), 0, 2);
  g_fsBg = std::clamp(ReadSettingInt(L"FsBg", 0), 0, 2);
  g_fsClick = Flag(L"FsClick", 1);
  g_fsPageNo = Flag(L"FsPageNo", 1);
  g_prScale = std::clamp(ReadSettingInt(L"PrScale", 0), 0, 2);
  g_prAnnots = Flag(L"PrAnnots", 1);
  g_prGray = Flag(L"PrGray", 0);
  g_prLast = Flag(L"PrLast", 1);
  v = ReadSettingInt(L"RecentMax", 10);
  // Holds the bound within 5 to 20: 3 gives 5, 12 stays 12, 50 gives 20. It must be set before
  // LoadRecent, which stops at this count.
  g_recentMax = v < 6 ? 5 : (v >= 20 ? 20 : v);
  LoadRecent();
  g_lastPrinter = GetSettingStr(L"LastPrinter");
  v = ReadSettingInt(L"TextSize", 14);
  App::fontSize = v < 7 ? 6 : (v >= 96 ? 96 : v);
  std::wstring face = GetSettingStr(L"TextFont");
  // lfFaceName holds 32 characters with its terminator; a longer or empty name leaves the font as
  // it was.
  if (!face.empty() && face.size() <= 31) lstrcpynW(App::textFont.lfFaceName, face.c_str(), 32);
  g_zoomOpen = std::clamp(ReadSettingInt(L"ZoomOpen", 0), 0, 3);
  g_defTool = ReadSettingInt(L"DefTool", 0) == 1 ? 1 : 0;
  g_formHL = Flag(L"FormHL", 1);
  g_author = GetSettingStr(L"Author");
  App::cols = ReadSettingInt(L"Cols", 1) == 2 ? 2 : 1;
  App::cover = ReadSettingInt(L"Cover", 0) != 0;
  App::continuous = ReadSettingInt(L"Continuous", 1) != 0;
}

void LoadRecent() {
  g_recent.clear();
  std::vector<wchar_t> buf(16384, 0);
  HKEY k;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &k) != ERROR_SUCCESS) return;
  DWORD size = 32766;
  LONG rc = RegQueryValueExW(k, L"Recent", nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return;
  buf.back() = 0;
  std::wstring text = buf.data();
  size_t start = 0;
  // For "a|b|" the last round starts at the end of the text, finds an empty piece and no bar, and
  // stops. Files that are gone are skipped and do not count towards the bound.
  while (start <= text.size() && (int)g_recent.size() < g_recentMax) {
    size_t bar = text.find(L'|', start);
    std::wstring piece = text.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start);
    if (!piece.empty() && GetFileAttributesW(piece.c_str()) != INVALID_FILE_ATTRIBUTES) g_recent.push_back(piece);
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
}

void AddRecent(const std::wstring& path) {
  if (path.empty() || g_quiet) return;
  // Paths differing only in case count as the same file, so reopening one moves it to the front
  // instead of listing it twice.
  std::erase_if(g_recent, [&](const std::wstring& e) { return lstrcmpiW(e.c_str(), path.c_str()) == 0; });
  g_recent.insert(g_recent.begin(), path);
  if ((int)g_recent.size() > g_recentMax) g_recent.resize(g_recentMax);
  SaveRecent();
}

void SaveRecent() {
  if (g_quiet) return;
  std::wstring text;
  // A bar cannot occur in a Windows file name, so it separates paths without escaping.
  for (auto& e : g_recent) text += e + L"|";
  PutSettingStr(L"Recent", text);
}
