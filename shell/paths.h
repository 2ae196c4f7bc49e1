#pragma once
#include <string>

std::wstring BaseName(const std::wstring& path);
std::wstring Stem(const std::wstring& path);
std::wstring Ext(const std::wstring& path);
