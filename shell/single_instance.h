// The open request: a second VarnelDesk hands its documents to the running main window.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

constexpr ULONG_PTR OPEN_TAG = 0x56444F50;  // "VDOP"

// Sends each path's full form to `target`; true only when the window accepted every one.
bool SendOpenRequests(HWND target, const std::vector<std::wstring>& paths);
// Decodes an open request; false when it is not one.
bool ReadOpenRequest(const COPYDATASTRUCT* cds, std::wstring& path);
