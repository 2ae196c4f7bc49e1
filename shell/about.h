// The About window, the program logo and the description of the running Windows.
#pragma once
#include <windows.h>
#include <string>

// Shows the About window modally over the main window; nothing in quiet mode.
void ShowAbout();
LRESULT CALLBACK AboutProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Draws the program icon as a square of the rectangle's width at its top-left corner; the
// result of DrawIconEx, 0 when the icon cannot be loaded.
int DrawLogo(HDC dc, const RECT& rc);
// Product name, edition, build and bitness of the running Windows.
std::wstring WindowsName();
// WindowsName from its parts: registry values, version numbers and the native bitness.
std::wstring ComposeWindowsName(const std::wstring& product, const std::wstring& displayVersion,
                                const std::wstring& csdVersion, unsigned major, unsigned minor, unsigned build,
                                bool native64);
