#include <gmock/gmock.h>
#include <windows.h>
#include <fpdfview.h>

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleMock(&argc, argv);
  FPDF_InitLibrary();
  int rc = RUN_ALL_TESTS();
  FPDF_DestroyLibrary();
  return rc;
}
