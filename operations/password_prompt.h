// Opening a PDF that needs a password: the "Password required" box that Compare, Combine and Insert show.
#pragma once
#include <functional>
#include <string>

// How opening went.
enum class Opening {
  Opened,
  Damaged,        // it failed for another reason than the password
  NeedsPassword,  // no password was tried: the box was cancelled, or not shown under quiet mode
  WrongPassword,  // the box was cancelled after a wrong password
};

// Calls `open` without a password and, for as long as it fails for want of the right password, asks for
// one in the "Password required" box, titled with `name`, and calls `open` with what was typed (UTF-8).
// `password` receives the password it opened with.
Opening OpenAskingPassword(const std::wstring& name, const std::function<bool(const char* password)>& open,
                           std::string& password);
