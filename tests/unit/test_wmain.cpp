#include <gmock/gmock.h>
#include <windows.h>
#include <fpdfview.h>
#include <string>

namespace {

// The tests store settings as the program does for its user (window placement, zoom, recent files), in
// the user's registry. The settings found are put aside for the run and given back after it, so that a
// run starts from the defaults and leaves nothing to the programs and tests that come after it.
class UserSettingsAside {
 public:
  UserSettingsAside() : aside_(L"Software\\VarnelDesk test aside " + std::to_wstring(GetCurrentProcessId())) {
    RegDeleteTreeW(HKEY_CURRENT_USER, aside_.c_str());
    HKEY own = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &own) != ERROR_SUCCESS) return;  // none: nothing to keep
    HKEY aside = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, aside_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &aside, nullptr) == ERROR_SUCCESS) {
      kept_ = RegCopyTreeW(own, nullptr, aside) == ERROR_SUCCESS;
      RegCloseKey(aside);
    }
    RegCloseKey(own);
    // Settings that could not be put aside stay where they are.
    if (kept_) RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    else RegDeleteTreeW(HKEY_CURRENT_USER, aside_.c_str());
    existed_ = true;
  }
  ~UserSettingsAside() {
    if (!existed_) {
      RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
      return;
    }
    if (!kept_) return;
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    HKEY aside = nullptr, own = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, aside_.c_str(), 0, KEY_READ, &aside) == ERROR_SUCCESS) {
      if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &own,
                          nullptr) == ERROR_SUCCESS) {
        if (RegCopyTreeW(aside, nullptr, own) == ERROR_SUCCESS) RegDeleteTreeW(HKEY_CURRENT_USER, aside_.c_str());
        RegCloseKey(own);
      }
      RegCloseKey(aside);
    }
  }

 private:
  static constexpr const wchar_t* kKey = L"Software\\VarnelDesk";
  std::wstring aside_;
  bool existed_ = false, kept_ = false;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleMock(&argc, argv);
  UserSettingsAside settings;
  FPDF_InitLibrary();
  int rc = RUN_ALL_TESTS();
  FPDF_DestroyLibrary();
  return rc;
}
