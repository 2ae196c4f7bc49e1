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
// The real-world corpus folder (VARNEL_CORPUS, a Unix path taken through drive Z:); empty when unset.
std::wstring CorpusDir();
// The names of the files (not folders) in a folder, sorted.
std::vector<std::wstring> FilesIn(const std::wstring& dir);
// The folder named by environment variable `var` (a Unix path is taken through drive Z:), created when
// missing; a fresh temporary folder when the variable is unset.
std::wstring OutDirFromEnv(const wchar_t* var);
