// Protecting a document with an open password, applied when the tab is next saved.
#pragma once
#include <string>

// Applies the outcome of the password dialog to the current tab: two equal texts set the save
// password (UTF-8), two empty ones take back an earlier one, anything else is refused.
void ApplyProtect(const std::wstring& password, const std::wstring& confirm);
