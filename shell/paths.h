#pragma once
#include <string>

std::wstring BaseName(const std::wstring& path);
std::wstring Stem(const std::wstring& path);
std::wstring Ext(const std::wstring& path);
// Whether two paths name one file: the same full long path, whatever its case or spelling (relative, short
// 8.3 names, either slash), or, for existing files, the same file on disk (a hard link, another drive letter
// for the folder). An empty path names no file.
bool SameFile(const std::wstring& a, const std::wstring& b);
