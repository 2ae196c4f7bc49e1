// The stand-in printers for the tests of one executable, added before its first test and removed after
// its last; they print into files of the run's own folder. Included by one source file per executable.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "tests/unit/test_support.h"
#include "stand_in_printer.h"

class PrinterEnv : public testing::Environment {
 public:
  void SetUp() override {
    dir = TempDir();
    ASSERT_TRUE(AddStandInPrinters((dir + L"\\first-printer.ps").c_str(), (dir + L"\\second-printer.ps").c_str()))
        << "the stand-in printers could not be added";
  }
  void TearDown() override {
    RemoveStandInPrinters();
    DeleteFileW((dir + L"\\first-printer.ps").c_str());
    DeleteFileW((dir + L"\\second-printer.ps").c_str());
    RemoveDirectoryW(dir.c_str());
  }

 private:
  std::wstring dir;
};

inline testing::Environment* const g_printerEnv = testing::AddGlobalTestEnvironment(new PrinterEnv);
