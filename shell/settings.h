// Settings under HKCU\Software\VarnelDesk\Settings, mirrored in globals, and the recent-files list.
#pragma once
#include <string>
#include <vector>

extern const wchar_t* const kSettingsKey;  // L"Software\\VarnelDesk\\Settings"

extern int g_zoomMode, g_zoomPct, g_remWin, g_startPane, g_askLinks, g_lcdText, g_authorPc;
extern int g_formColor, g_fsBg, g_fsClick, g_fsPageNo, g_prScale, g_prAnnots, g_prGray, g_prLast;
extern int g_recentMax, g_zoomOpen, g_defTool, g_formHL;
extern std::wstring g_lastPrinter, g_author;
extern std::vector<std::wstring> g_recent;

// Reads every setting (except the window rectangle) with its limits, then the recent list.
void ReadSettings();
// Raw 32-bit read of a DWORD value; `def` when missing.
int ReadSettingInt(const wchar_t* name, int def);
std::wstring GetSettingStr(const std::wstring& name);
void PutSetting(const std::wstring& name, int value);
void PutSettingStr(const std::wstring& name, const std::wstring& value);
void LoadRecent();
void AddRecent(const std::wstring& path);
void SaveRecent();
