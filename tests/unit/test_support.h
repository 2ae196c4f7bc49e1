// Shared helpers of the unit tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Full Windows path of a generated fixture (VARNEL_FIXTURES points at the folder).
std::wstring FixturePath(const std::wstring& name);
std::vector<uint8_t> ReadBytes(const std::wstring& path);
// A fresh empty folder under the temporary folder.
std::wstring TempDir();
