// Setup's and Uninstall's choices and file work: which build fits this Windows, the registration command
// line and its outcome, what keeps a file from being replaced, and the replacement of the program files as
// one set, interrupted at every step.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include "setup/setup.h"
#include "tests/unit/test_support.h"

namespace {

// The expected answer is process64 || (answered && wow64). IsWow64Process returns true only for a
// 32-bit process on 64-bit Windows, so it matters just for a 32-bit Setup. The row {false, false,
// true} shows that a flag left over from a failed call must not count as an answer.
TEST(SetupBuildChoice, ProcessWidthAndWow64Answers) {
  struct Case {
    bool process64, answered, wow64, x64;
  } const cases[] = {
      {true, true, false, true},    // a 64-bit Setup: 64-bit Windows
      {true, false, false, true},   // ... whatever IsWow64Process says
      {false, true, true, true},    // 32-bit Setup on 64-bit Windows
      {false, true, false, false},  // 32-bit Windows
      {false, false, true, false},  // the question failed: the 32-bit files
      {false, false, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UseX64Files(c.process64, c.answered, c.wow64), c.x64)
        << c.process64 << " " << c.answered << " " << c.wow64;
}

// The expected strings are compared whole, blanks included. The default and add-in switches each
// bring their own trailing blank, while --reg-ctx comes last and has none. With nothing chosen the
// result is an empty string rather than the bare program path, so a caller can tell that there is
// nothing to run.
TEST(SetupRegistration, CommandLineKeepsTrailingBlanks) {
  const std::wstring exe = L"C:\\Users\\a b\\VarnelDesk\\VarnelDesk.exe";
  // The folder name "a b" holds a blank, so without the quotes Windows would split the program
  // path there.
  const std::wstring q = L"\"" + exe + L"\" ";
  struct Case {
    bool def, addin, ctx;
    std::wstring want;
  } const cases[] = {
      {true, true, true, q + L"--reg-default --reg-addin --reg-ctx"},
      {false, false, true, q + L"--reg-ctx"},
      {true, false, false, q + L"--reg-default "},
      {false, true, false, q + L"--reg-addin "},
      {true, true, false, q + L"--reg-default --reg-addin "},
      {false, false, false, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(RegistrationCommand(exe, c.def, c.addin, c.ctx), c.want);
}

// ---------------------------------------------------------------- files in a test folder
void WriteText(const std::wstring& path, const std::string& text) {
  // CREATE_ALWAYS empties an existing file, so a test may write the same path twice. A failed
  // ASSERT leaves only this helper, not the test that called it; the test runs on and fails later
  // at its own checks.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << testing::PrintToString(path);
  DWORD n = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  CloseHandle(f);
}

// Cuts each wide character down to one char, which keeps the text intact only for ASCII. The file
// names compared in these tests are ASCII.
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// Every file of a folder with its content.
std::map<std::string, std::string> Listing(const std::wstring& dir) {
  // A map sorts by name, so two listings compare equal whatever order the file system returns the
  // entries in. A folder that cannot be listed gives an empty map, not a failure.
  std::map<std::string, std::string> files;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return files;
  do {
    // Skips "." and ".." as well as real subfolders, so a listing covers only the files directly
    // in the folder.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::vector<uint8_t> b = ReadBytes(dir + L"\\" + fd.cFileName);
    files[Narrow(fd.cFileName)] = std::string(b.begin(), b.end());
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return files;
}

// DeleteFileW refuses a read-only file, so the attribute is cleared first; some tests set it on
// purpose. RemoveDirectoryW takes only an empty folder, which makes the last line a check of its
// own: a file still held open or an unexpected subfolder fails the test.
void RemoveFolder(const std::wstring& dir) {
  for (const auto& f : Listing(dir)) {
    std::wstring path = dir + L"\\" + std::wstring(f.first.begin(), f.first.end());
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
  EXPECT_TRUE(RemoveDirectoryW(dir.c_str())) << "files left in the folder";
}

// The position in this array is the file number used by Step, SwapFolder and the test cases, so
// reordering it changes what they test. Uninstall.exe must stay last: the test of the running
// uninstaller takes number 4 for it and counts on it being set aside after the other four.
const wchar_t* const kNames[] = {L"VarnelDesk.exe", L"pdfium.dll", L"VarnelOffice64.dll", L"VarnelOffice32.dll",
                                 L"Uninstall.exe"};
// The user's own files beside the program, dated backups among them: never Setup's to touch.
const std::map<std::string, std::string> kUserFiles = {{"pdfium.dll.2024-05.old", "the user's backup"},
                                                       {"VarnelDesk.exe.20240501-1.old", "the user's backup"},
                                                       {"VarnelDesk.exe.1234-56789.new", "the user's"},
                                                       {"notes.txt", "the user's notes"}};

// A leftover is one of the five program file names, a dot, Setup's marker, two numbers joined by a
// hyphen, and .new or .old, in any letter case. The false rows each break one part: "12" lacks the
// second number, "-5" the first, "1-2-3" has one too many, "1-x" is no number, and "notes.txt" is
// not a program file. A looser match would let the tidying delete a user's backup.
TEST(SetupLeftovers, OnlyNamesSetupWritesItself) {
  const std::wstring tag = kSetupTagMarker;
  struct Case {
    std::wstring name;
    bool leftover;
  } const cases[] = {
      {L"VarnelDesk.exe." + tag + L"1234-56789.new", true},
      {L"pdfium.dll." + tag + L"8-9.old", true},
      {L"VARNELOFFICE64.DLL.VARNELSETUP-8-9.OLD", true},
      {L"VarnelOffice32.dll." + tag + L"77-1.new", true},
      {L"Uninstall.exe." + tag + L"3-4.old", true},
      {L"VarnelDesk.exe", false},
      {L"pdfium.dll.2024-05.old", false},  // dated backups are the user's
      {L"VarnelDesk.exe.20240501-1.old", false},
      {L"VarnelDesk.exe.1234-56789.new", false},
      {L"VarnelDesk.exe.backup.old", false},
      {L"VarnelDesk.exe." + tag + L"12.new", false},
      {L"VarnelDesk.exe." + tag + L"-5.new", false},
      {L"VarnelDesk.exe." + tag + L"1-2-3.new", false},
      {L"VarnelDesk.exe." + tag + L"1-x.old", false},
      {L"VarnelDesk.exe." + tag + L"1-2.tmp", false},
      {L"notes.txt." + tag + L"1-2.old", false},
      {L"VarnelDesk.exe" + tag + L"1-2.old", false},
      {L"VarnelSetup.journal", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSetupLeftover(c.name), c.leftover) << testing::PrintToString(c.name);
}

// ---------------------------------------------------------------- the swap, interrupted at every step
struct Step {
  // The kinds stand in the order in which a replacement goes through them. `file` is an index into
  // kNames; the two journal steps ignore it and pass 0.
  enum Kind { WriteNew, WriteJournal, Aside, MoveIn, DropJournal, DropOld } kind;
  int file;
};

// The steps of one replacement in the order the file header of file_swap.cpp gives.
std::vector<Step> SwapSteps() {
  // Gives 22 steps, and the tests below count on their positions: 0 to 4 write the new copies, 5
  // writes the journal, 6 to 10 set the old files aside, 11 to 15 move the new ones in, 16 drops
  // the journal and 17 to 21 drop the old files. A change here shifts the stop points 5, 6, 8 and
  // 10 used later.
  std::vector<Step> steps;
  for (int i = 0; i < 5; ++i) steps.push_back({Step::WriteNew, i});
  steps.push_back({Step::WriteJournal, 0});
  for (int i = 0; i < 5; ++i) steps.push_back({Step::Aside, i});
  for (int i = 0; i < 5; ++i) steps.push_back({Step::MoveIn, i});
  // The journal goes only after all five new files are in place, and the old files only after the
  // journal. A stop from here on therefore leaves a complete new set with nothing but old copies
  // beside it to clear away.
  steps.push_back({Step::DropJournal, 0});
  for (int i = 0; i < 5; ++i) steps.push_back({Step::DropOld, i});
  return steps;
}

// A replacement acted out by hand, so that it can stop at any point that WritePayload would run
// straight through. The tag has the form that IsSetupLeftover accepts, marker and two numbers, so
// the tidying knows these files as Setup's. Initialising with a folder alone keeps the default
// tag. The struct does not delete its folder; each test calls RemoveFolder.
struct SwapFolder {
  std::wstring dir, tag = std::wstring(kSetupTagMarker) + L"41-7";
  std::wstring Target(int i) const { return dir + L"\\" + kNames[i]; }
  std::wstring Fresh(int i) const { return Target(i) + L"." + tag + L".new"; }
  std::wstring Aside(int i) const { return Target(i) + L"." + tag + L".old"; }
  // The text names both the set and the file, so a listing shows up a mix of old and new files as
  // well as a file moved to the wrong name.
  static std::string Content(bool fresh, int i) { return (fresh ? "new " : "old ") + Narrow(kNames[i]); }
  // Carries out a step; `cut` leaves a file it writes half written, as a crash during the write does.
  void Do(const Step& s, bool cut = false) {
    // The journal holds just the tag and a line end. The other kinds write nothing and ignore this
    // text.
    std::string text = s.kind == Step::WriteNew ? Content(true, s.file) : Narrow(tag) + "\r\n";
    // For example "new pdfium.dll" has 14 characters and is cut to "new pdf"; a cut journal lacks
    // its line end.
    if (cut) text.resize(text.size() / 2);
    const std::wstring journal = SwapJournalPath(dir);
    switch (s.kind) {
      case Step::WriteNew: WriteText(Fresh(s.file), text); break;
      case Step::WriteJournal: WriteText(journal, text); break;
      case Step::Aside:
        // In a first installation there is no old file to set aside, so the step passes without
        // doing anything.
        if (GetFileAttributesW(Target(s.file).c_str()) != INVALID_FILE_ATTRIBUTES) {
          ASSERT_TRUE(MoveFileExW(Target(s.file).c_str(), Aside(s.file).c_str(), 0));
        }
        break;
      // Without the replace flag MoveFileExW fails when the target exists, so this step works only
      // once the old file has been set aside. It catches a wrong order in SwapSteps.
      case Step::MoveIn: ASSERT_TRUE(MoveFileExW(Fresh(s.file).c_str(), Target(s.file).c_str(), 0)); break;
      case Step::DropJournal: ASSERT_TRUE(DeleteFileW(journal.c_str())); break;
      // The result is not checked because a first installation has no old copy to delete.
      case Step::DropOld: DeleteFileW(Aside(s.file).c_str()); break;
    }
  }
};

// Goes through 23 stop points, from nothing done to all 22 steps done, and 6 more in the middle of
// a write (five new copies and the journal). Each is tried as an update and as a first
// installation, 58 runs in all, and each run has a folder of its own.
TEST(SetupSwap, EveryInterruptionEndsInOneWholeSet) {
  const std::vector<Step> steps = SwapSteps();
  for (bool update : {true, false}) {
    for (size_t done = 0; done <= steps.size(); ++done) {
      // Stopped after `done` steps, or in the middle of writing the next file.
      bool writes =
          done < steps.size() && (steps[done].kind == Step::WriteNew || steps[done].kind == Step::WriteJournal);
      for (bool cut : {false, true}) {
        if (cut && !writes) continue;
        SCOPED_TRACE(testing::Message() << (update ? "update" : "first installation") << ", stopped after " << done
                                        << " steps" << (cut ? " while writing the next file" : ""));
        SwapFolder f{TempDir()};
        for (const auto& u : kUserFiles)
          WriteText(f.dir + L"\\" + std::wstring(u.first.begin(), u.first.end()), u.second);
        if (update)
          for (int i = 0; i < 5; ++i) WriteText(f.Target(i), SwapFolder::Content(false, i));
        for (size_t i = 0; i < done; ++i) f.Do(steps[i]);
        if (cut) f.Do(steps[done], true);
        // The new set counts from the moment the journal is complete; before, the old one stays.
        bool fresh = done > 5;
        FileIssue blocked;
        // One call has to bring the folder to a whole set from any of these states. With 5 steps
        // done and the journal half written, the new copies are thrown away and the old files
        // stay. With 6 done the journal is complete, so the new set is carried through although no
        // old file has moved yet.
        ASSERT_TRUE(TidyInstallFolder(f.dir, blocked)) << Narrow(blocked.path);
        std::map<std::string, std::string> want = kUserFiles;
        // A first installation stopped before its journal was complete has no set to return to, so
        // only the user's files may remain.
        if (fresh || update)
          for (int i = 0; i < 5; ++i) want[Narrow(kNames[i])] = SwapFolder::Content(fresh, i);
        // The whole folder is compared, so a remaining temporary copy, a journal left behind or a
        // changed user file fails here too.
        EXPECT_EQ(Listing(f.dir), want);
        RemoveFolder(f.dir);
      }
    }
  }
}

TEST(SetupSwap, HeldFileStopsTheTidyingWithNothingChanged) {
  const std::vector<Step> steps = SwapSteps();
  SwapFolder f{TempDir()};
  for (int i = 0; i < 5; ++i) WriteText(f.Target(i), SwapFolder::Content(false, i));
  // Runs steps 0 to 7: five new copies, the journal, then files 0 and 1 set aside. File 3 is still
  // the old one in its place.
  for (size_t i = 0; i < 8; ++i) f.Do(steps[i]);  // the journal, two old files aside
  // Taken before the file is held, because a listing reads each file and the handle below shares
  // nothing.
  std::map<std::string, std::string> before = Listing(f.dir);
  HANDLE held = CreateFileW(f.Target(3).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  FileIssue blocked;
  // Files 0 and 1 could have been moved in, but the folder must stay just as it was: the tidying
  // has to find the held file before it changes the first one. Otherwise a refusal would leave the
  // folder in yet another state.
  EXPECT_FALSE(TidyInstallFolder(f.dir, blocked));
  // Released before the next listing, which could not read the file otherwise.
  CloseHandle(held);
  EXPECT_EQ(blocked.path, f.Target(3));
  EXPECT_EQ(blocked.block, FileBlock::InUse);
  EXPECT_EQ(Listing(f.dir), before);
  // The same call succeeds once the file is free, and it goes forward to the new set because the
  // journal was complete all along.
  EXPECT_TRUE(TidyInstallFolder(f.dir, blocked));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Listing(f.dir)[Narrow(kNames[i])], SwapFolder::Content(true, i));
  RemoveFolder(f.dir);
}

// The uninstaller of a folder an update left midway runs from the Uninstall.exe the swap has not reached
// yet: the rest of the new set goes in around it, and its own new copy goes with the temporary files.
TEST(SetupSwap, TheRunningUninstallerIsNeverReplaced) {
  const std::vector<Step> steps = SwapSteps();
  // At 10 steps files 0 to 3 are aside and Uninstall.exe is the only old file left in place. One
  // step more would set it aside as well, so this is the last stop at which the old uninstaller
  // can still be started under its own name.
  for (int done : {6, 8, 10}) {  // the journal written; no, two or every other old file aside
    SCOPED_TRACE(testing::Message() << "stopped after " << done << " steps");
    SwapFolder f{TempDir()};
    for (const auto& u : kUserFiles) WriteText(f.dir + L"\\" + std::wstring(u.first.begin(), u.first.end()), u.second);
    for (int i = 0; i < 5; ++i) WriteText(f.Target(i), SwapFolder::Content(false, i));
    for (int i = 0; i < done; ++i) f.Do(steps[i]);
    // A running program can be neither written nor deleted.
    HANDLE running =
        CreateFileW(f.Target(4).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    FileIssue blocked;
    // The third argument names the file to work around. The call reports success although that
    // file is held, where the test above, without this argument, expects a refusal.
    EXPECT_TRUE(TidyInstallFolder(f.dir, blocked, f.Target(4))) << Narrow(blocked.path);
    CloseHandle(running);
    std::map<std::string, std::string> want = kUserFiles;
    // The one place where a mixed set is expected: files 0 to 3 are new and file 4 keeps "old
    // Uninstall.exe".
    for (int i = 0; i < 5; ++i) want[Narrow(kNames[i])] = SwapFolder::Content(i < 4, i);
    EXPECT_EQ(Listing(f.dir), want);
    RemoveFolder(f.dir);
  }
}

TEST(SetupSwap, WritePayloadReplacesTheSetOrNothing) {
  const std::string bytes[5] = {"new program", "new library", "new add-in 64", "new add-in 32", "new uninstaller"};
  std::vector<PayloadFile> files;
  for (int i = 0; i < 5; ++i) files.push_back({kNames[i], bytes[i].data(), bytes[i].size()});
  struct Case {
    const char* what;
    int file;  // the old file that is held or read-only; -1 for none
    bool readOnly;
    FileBlock want;
  } const cases[] = {
      {"all replaceable", -1, false, FileBlock::None},
      {"a library held open", 2, false, FileBlock::InUse},
      {"a read-only library", 1, true, FileBlock::ReadOnly},
      {"the read-only uninstaller", 4, true, FileBlock::ReadOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring dir = TempDir();
    for (const auto& u : kUserFiles) WriteText(dir + L"\\" + std::wstring(u.first.begin(), u.first.end()), u.second);
    for (int i = 0; i < 5; ++i) WriteText(dir + L"\\" + kNames[i], SwapFolder::Content(false, i));
    std::map<std::string, std::string> before = Listing(dir);
    // Stays empty in the case without an obstacle. The failing cases compare it with the path that
    // WritePayload reports.
    std::wstring blocker = c.file >= 0 ? dir + L"\\" + kNames[c.file] : L"";
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.readOnly) SetFileAttributesW(blocker.c_str(), FILE_ATTRIBUTE_READONLY);
    else if (c.file >= 0) held = CreateFileW(blocker.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<int> progress;
    // The callback has no capture, so it can serve as a plain function pointer, and a static
    // variable is one it can still reach. It is set again in each round because `progress` is a
    // new local each time.
    static std::vector<int>* seen;
    seen = &progress;
    FileIssue failed;
    bool ok = WritePayload(dir, files, failed, [](int done) { seen->push_back(done); });
    // Must come before the listings below, since the handle lets nobody else read the file.
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(ok, c.want == FileBlock::None);
    // All five calls are expected in the failing cases too. The count is about preparing the new
    // files, and an obstacle among the old ones must not cut it short.
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5}));
    if (ok) {
      std::map<std::string, std::string> want = kUserFiles;
      for (int i = 0; i < 5; ++i) want[Narrow(kNames[i])] = bytes[i];
      EXPECT_EQ(Listing(dir), want);
    } else {
      EXPECT_EQ(failed.path, blocker);
      EXPECT_EQ(failed.block, c.want);
      // After a failure the new copies must be gone again as well as the old files unchanged,
      // since the listing would show both.
      EXPECT_EQ(Listing(dir), before);
    }
    RemoveFolder(dir);
  }
}

// A first installation replaces nothing of another program's: in a folder that is not VarnelDesk's, every
// file of a name Setup writes is another program's, unless it is VarnelDesk's own (below).
TEST(SetupFileChecks, OtherProgramsFilesInTheChosenFolder) {
  // `others` is in the order of kNames, not of creation: the 32-bit library is written first but
  // expected second. UNINSTALL.EXE is matched without regard to case and reported in Setup's
  // spelling. VarnelDesk.exe or the journal marks the folder as VarnelDesk's, and then nothing is
  // reported, although these files hold just "x".
  struct Case {
    std::vector<std::wstring> files, others;
  } const cases[] = {
      {{}, {}},
      {{L"Other.exe", L"readme.txt", L"pdfium.dll.2024-05.old"}, {}},
      {{L"Other.exe", L"pdfium.dll", L"Uninstall.exe"}, {L"pdfium.dll", L"Uninstall.exe"}},
      {{L"UNINSTALL.EXE"}, {L"Uninstall.exe"}},
      {{L"VarnelOffice32.dll", L"VarnelOffice64.dll"}, {L"VarnelOffice64.dll", L"VarnelOffice32.dll"}},
      {{L"VarnelDesk.exe", L"pdfium.dll", L"Uninstall.exe", L"notes.txt"}, {}},  // VarnelDesk's folder
      {{L"VarnelSetup.journal", L"pdfium.dll", L"Uninstall.exe"}, {}},          // ... midway through an update
  };
  for (const Case& c : cases) {
    std::wstring dir = TempDir();
    for (const std::wstring& name : c.files) WriteText(dir + L"\\" + name, "x");
    std::vector<std::wstring> want;
    for (const std::wstring& name : c.others) want.push_back(dir + L"\\" + name);
    EXPECT_EQ(OtherProgramFiles(dir, {}), want) << testing::PrintToString(c.files);
    RemoveFolder(dir);
  }
  // A folder that does not exist yet holds no files of other programs, so the answer is an empty
  // list and not an error.
  std::wstring parent = TempDir();
  EXPECT_TRUE(OtherProgramFiles(parent + L"\\not made", {}).empty());
  RemoveFolder(parent);
}

// A built program, by the Unix path its variable holds: its file name and its bytes.
std::pair<std::wstring, std::string> BuiltFile(const wchar_t* variable) {
  wchar_t buf[1024] = {};
  GetEnvironmentVariableW(variable, buf, 1024);
  std::wstring path = buf;
  for (auto& ch : path)
    if (ch == L'/') ch = L'\\';
  // Z: is the drive under which Wine shows the Unix file system, hence the turned slashes.
  std::vector<uint8_t> b = ReadBytes(L"Z:" + path);
  return {path.substr(path.find_last_of(L'\\') + 1), std::string(b.begin(), b.end())};
}

// What an uninstaller that could not remove itself leaves is VarnelDesk's own: a file byte for byte one
// that Setup carries under that name, or one that VarnelDesk's version resource names as that file (another
// version's). A file of the same name that is neither is another program's, and so is VarnelDesk's program
// or library under another of the names.
TEST(SetupFileChecks, VarnelDesksOwnFilesAreNotAnotherProgramsFiles) {
  const auto [addinName, addin] = BuiltFile(L"VARNEL_ADDIN_DLL");
  const std::string uninstaller = BuiltFile(L"VARNEL_UNINSTALL_EXE").second,
                    program = BuiltFile(L"VARNEL_PROGRAM_EXE").second, other = BuiltFile(L"VARNEL_OTHER_EXE").second;
  // Stops here if one of the built programs could not be read, since the cases below would then
  // compare empty files and prove nothing.
  ASSERT_FALSE(uninstaller.empty() || addin.empty() || program.empty() || other.empty());
  // The add-in under test may be the 32-bit or the 64-bit build, so the wrong name for it is
  // worked out from the right one.
  const std::wstring otherAddinName = addinName == L"VarnelOffice64.dll" ? L"VarnelOffice32.dll" : L"VarnelOffice64.dll";
  const std::string library32 = "a 32-bit pdfium", library64 = "a 64-bit pdfium";
  // pdfium.dll is listed twice, once for each build, and a file equal to either one counts as
  // VarnelDesk's own.
  const std::vector<PayloadFile> carried = {{L"pdfium.dll", library64.data(), library64.size()},
                                            {L"pdfium.dll", library32.data(), library32.size()},
                                            {L"Uninstall.exe", uninstaller.data(), uninstaller.size()}};
  // Two ways of being recognised are kept apart here. The 100 added zero bytes make the
  // uninstaller differ from the carried one, so only its version resource can identify it. The row
  // of 'x' bytes has the right size but neither the content nor a resource, so size alone must not
  // be enough. The last two rows are VarnelDesk's files under a name that their resource does not
  // give.
  struct Case {
    const char* what;
    std::wstring name;
    std::string bytes;
    bool own;
  } const cases[] = {
      {"the uninstaller Setup carries", L"Uninstall.exe", uninstaller, true},
      {"... named in capitals", L"UNINSTALL.EXE", uninstaller, true},
      {"another version's uninstaller", L"Uninstall.exe", uninstaller + std::string(100, '\0'), true},
      {"the library of the other build", L"pdfium.dll", library32, true},
      {"the add-in library", addinName, addin, true},
      {"another program's uninstaller", L"Uninstall.exe", other, false},
      {"the uninstaller's size, other bytes", L"Uninstall.exe", std::string(uninstaller.size(), 'x'), false},
      {"another program's library", L"pdfium.dll", "a pdfium of its own", false},
      {"VarnelDesk's program under the uninstaller's name", L"Uninstall.exe", program, false},
      {"the add-in library under the other add-in's name", otherAddinName, addin, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each file is alone in its folder, without VarnelDesk.exe or a journal. Otherwise the folder
    // would count as VarnelDesk's and OtherProgramFiles would return an empty list in the foreign
    // cases too.
    std::wstring dir = TempDir(), path = dir + L"\\" + c.name;
    WriteText(path, c.bytes);
    EXPECT_EQ(OwnProgramFile(path, c.name, carried), c.own);
    std::vector<std::wstring> want;
    if (!c.own) want.push_back(path);
    EXPECT_EQ(OtherProgramFiles(dir, carried), want);
    RemoveFolder(dir);
  }
  // Beside another program's file, an own one is not named.
  std::wstring dir = TempDir();
  WriteText(dir + L"\\Uninstall.exe", uninstaller);
  WriteText(dir + L"\\pdfium.dll", "a pdfium of its own");
  EXPECT_EQ(OtherProgramFiles(dir, carried), std::vector<std::wstring>{dir + L"\\pdfium.dll"});
  RemoveFolder(dir);
}

// ---------------------------------------------------------------- what keeps a file from being replaced
TEST(SetupFileChecks, CauseOfABlockedFileAndItsMessage) {
  std::wstring dir = TempDir(), plain = dir + L"\\plain.dll", readOnly = dir + L"\\readonly.dll",
               held = dir + L"\\held.dll";
  WriteText(plain, "x");
  WriteText(readOnly, "x");
  WriteText(held, "x");
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  // Shares reading only, so others can neither write nor delete the file, as with a library that
  // is loaded.
  HANDLE h = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A missing file blocks nothing, as there is nothing to replace.
  EXPECT_EQ(ReplaceBlock(dir + L"\\missing.dll"), FileBlock::None);
  EXPECT_EQ(ReplaceBlock(plain), FileBlock::None);
  EXPECT_EQ(ReplaceBlock(readOnly), FileBlock::ReadOnly);
  EXPECT_EQ(ReplaceBlock(held), FileBlock::InUse);
  CloseHandle(h);
  // The same file is free as soon as the handle closes: the answer is about this moment and can
  // change before the file is replaced.
  EXPECT_EQ(ReplaceBlock(held), FileBlock::None);
  RemoveFolder(dir);

  const std::wstring path = L"C:\\Users\\a\\VarnelDesk\\pdfium.dll";
  // A message has the cause, the path on a line of its own, a blank line, then the advice, which
  // ends with what to run again. For a file in use the first line depends on the task:
  // uninstalling says that it is in use, Setup that it could not be written.
  struct Case {
    FileBlock block;
    bool thai, uninstalling;
    std::wstring start, advice;
  } const cases[] = {
      {FileBlock::ReadOnly, false, false, L"This file is read-only:", L"Clear \"Read-only\""},
      {FileBlock::ReadOnly, true, true, L"ไฟล์นี้ตั้งค่าเป็นแบบอ่านอย่างเดียว:", L"อ่านอย่างเดียว"},
      {FileBlock::NoPermission, false, true, L"Windows does not allow changing this file:", L"permissions"},
      {FileBlock::InUse, false, true, L"This file is in use:", L"Close VarnelDesk, Word"},
      {FileBlock::InUse, false, false, L"Could not write this file:", L"Close VarnelDesk, Word"},
      {FileBlock::InUse, true, false, L"เขียนไฟล์นี้ไม่ได้:", L"กรุณาปิด VarnelDesk"},
      {FileBlock::Failed, false, true, L"Could not delete this file:", L"Close VarnelDesk"},
  };
  for (const Case& c : cases) {
    std::wstring text = BlockedFileText({path, c.block}, c.thai, c.uninstalling);
    SCOPED_TRACE(testing::PrintToString(text));
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // that way.
    EXPECT_EQ(text.rfind(c.start + L"\n" + path + L"\n\n", 0), 0u);
    EXPECT_NE(text.find(c.advice), std::wstring::npos);
    std::wstring again = c.thai ? (c.uninstalling ? L"แล้วถอนการติดตั้งอีกครั้ง" : L"แล้วรันตัวติดตั้งอีกครั้ง")
                                : (c.uninstalling ? L"then uninstall again." : L"then run Setup again.");
    EXPECT_EQ(text.substr(text.size() - again.size()), again);
  }
}

// A write that fails names its cause: a full disk by name, any other error by the system's message; only a
// file in use keeps the advice to close the programs that may hold it.
TEST(SetupFileChecks, WriteFailuresNameTheirCause) {
  const std::wstring path = L"C:\\Users\\a\\VarnelDesk\\pdfium.dll";
  const std::wstring full = L"The disk is full. Free some space on it, then run Setup again.";
  struct Case {
    DWORD error;
    bool thai;
    std::wstring advice;
  } const cases[] = {
      {ERROR_DISK_FULL, false, full},
      {ERROR_HANDLE_DISK_FULL, false, full},
      {ERROR_DISK_FULL, true, L"ดิสก์เต็ม กรุณาเพิ่มพื้นที่ว่างในดิสก์ แล้วรันตัวติดตั้งอีกครั้ง"},
      {ERROR_ACCESS_DENIED, false, L" (error 5)\n\nPut this right, then run Setup again."},
      {ERROR_WRITE_FAULT, true, L" (ข้อผิดพลาด 29)\n\nกรุณาแก้ไขสาเหตุนี้ แล้วรันตัวติดตั้งอีกครั้ง"},
      {ERROR_SHARING_VIOLATION, false, L"Close VarnelDesk, Word, PowerPoint and Excel, then run Setup again."},
      {ERROR_LOCK_VIOLATION, false, L"Close VarnelDesk, Word, PowerPoint and Excel, then run Setup again."},
  };
  // Only the beginning and the end are compared, because the system's own words in between depend
  // on the Windows language. Errors 5 and 29 keep their number and ask for the cause to be put
  // right, while a sharing or lock violation counts as a file in use.
  for (const Case& c : cases) {
    FileIssue issue = IssueOfError(path, c.error);
    std::wstring text = BlockedFileText(issue, c.thai, false);
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(text.rfind((c.thai ? L"เขียนไฟล์นี้ไม่ได้:\n" : L"Could not write this file:\n") + path + L"\n\n", 0), 0u);
    // Without this check a shorter text would make the subtraction below wrap around, and substr
    // would throw.
    ASSERT_GE(text.size(), c.advice.size());
    EXPECT_EQ(text.substr(text.size() - c.advice.size()), c.advice);  // a number in brackets follows the system's words
  }

  // Writing into a folder that is gone carries the system's error from the write itself.
  std::wstring dir = TempDir(), gone = dir + L"\\gone";
  const std::string bytes = "new program";
  FileIssue failed;
  EXPECT_FALSE(WritePayload(gone, {{L"VarnelDesk.exe", bytes.data(), bytes.size()}}, failed, nullptr));
  // The path is that of the program file itself, not of a temporary copy, since that is the name
  // the user knows.
  EXPECT_EQ(failed.path, gone + L"\\VarnelDesk.exe");
  EXPECT_EQ(failed.block, FileBlock::Failed);
  EXPECT_EQ(failed.error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  RemoveFolder(dir);
}

// ---------------------------------------------------------------- the registration run
TEST(SetupRegistration, RunChildReportsHowTheProgramEnded) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring here = self;
  here = here.substr(0, here.find_last_of(L'\\'));
  std::wstring dir = TempDir(), program = dir + L"\\VarnelDesk.exe", log = dir + L"\\log.txt";
  // cmdlog.exe stands in for the real program under its name. The child inherits the environment
  // variables set here: they give it the log to write to, its exit code and how long to wait.
  ASSERT_TRUE(CopyFileW((here + L"\\cmdlog.exe").c_str(), program.c_str(), FALSE));
  SetEnvironmentVariableW(L"VARNEL_CMDLOG", log.c_str());
  const std::wstring cmd = L"\"" + program + L"\" --reg-ctx";

  ChildRun run = RunChild(cmd, 60000);
  EXPECT_EQ(run.outcome, ChildRun::Ended);
  EXPECT_EQ(run.exitCode, 0u);

  SetEnvironmentVariableW(L"VARNEL_CMDLOG_EXIT", L"3");
  run = RunChild(cmd, 60000);
  EXPECT_EQ(run.outcome, ChildRun::Ended);
  EXPECT_EQ(run.exitCode, 3u);
  // A null value removes the variable. If it stayed set, the later runs would inherit it.
  SetEnvironmentVariableW(L"VARNEL_CMDLOG_EXIT", nullptr);

  // A program that does not end in time is ended before RunChild returns: its file can go.
  SetEnvironmentVariableW(L"VARNEL_CMDLOG_WAIT", L"30000");
  DWORD start = GetTickCount();
  run = RunChild(cmd, 1000);
  SetEnvironmentVariableW(L"VARNEL_CMDLOG_WAIT", nullptr);
  EXPECT_EQ(run.outcome, ChildRun::TimedOut);
  // The child would wait 30 seconds and is given 1, so a return within 15 shows that it was ended
  // and not waited for. The unsigned difference stays right even when the tick count wraps around.
  EXPECT_LT(GetTickCount() - start, 15000u);
  // The 60 seconds are fixed wording that matches the 60000 ms limit above; they do not follow the
  // 1000 ms used here.
  EXPECT_NE(RegistrationFailureText(run, false, L"").find(L"did not finish within 60 seconds"), std::wstring::npos);
  // Windows does not delete the file of a running program, so success proves that the process is
  // gone. It also sets up the next run, which finds no program to start.
  EXPECT_TRUE(DeleteFileW(program.c_str())) << GetLastError();

  run = RunChild(cmd, 1000);
  EXPECT_EQ(run.outcome, ChildRun::NotStarted);
  EXPECT_EQ(run.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(RegistrationFailureText(run, false, L"").find(L"could not be started to register itself (error 2)"),
            std::wstring::npos);
  std::vector<uint8_t> logged = ReadBytes(log);
  // Three lines for four runs: the one that timed out had logged its arguments before it waited,
  // and the last one never started.
  EXPECT_EQ(std::string(logged.begin(), logged.end()), "--reg-ctx\n--reg-ctx\n--reg-ctx\n");
  SetEnvironmentVariableW(L"VARNEL_CMDLOG", nullptr);
  RemoveFolder(dir);
}

// VarnelDesk's exit code names the registrations that did not happen; any other code is shown as it is.
TEST(SetupRegistration, FailureTextNamesWhatWasNotRegistered) {
  const std::wstring lib = L"C:\\Users\\a\\VarnelDesk\\VarnelOffice32.dll";
  const std::wstring handler = L"\n- the default PDF program", tab = L"\n- the Varnel tab in Word, PowerPoint and Excel",
                     verb = L"\n- \"Convert to PDF\" in the right-click menu";
  const std::wstring head = L"VarnelDesk is installed, but Windows did not take these registrations:";
  const std::wstring again = L"\n\nRun Setup again.";
  // The exit code is a sum: 1 for the default program, 2 for the Office tab, 4 for the right-click
  // menu, so 5 names the first and the last. From 8 on the code is not split up, even where low
  // bits are set as in 0xC0000135, and the general text shows it. The missing library is mentioned
  // only beside the Office tab.
  struct Case {
    DWORD exitCode;
    std::wstring missing, want;
  } const cases[] = {
      {2, lib, head + tab + L" (this file is missing: " + lib + L")" + again},
      {2, L"", head + tab + again},
      {5, L"", head + handler + verb + again},
      {7, lib, head + handler + tab + L" (this file is missing: " + lib + L")" + verb + again},
      {8, L"", L"VarnelDesk is installed, but registering it with Windows failed (exit code 8).\n\n"
               L"The default PDF program, the Office tab or the right-click menu may be missing. Run Setup again."},
      {0xC0000135, lib, L"VarnelDesk is installed, but registering it with Windows failed (exit code 0xC0000135)."
                        L"\n\nThe default PDF program, the Office tab or the right-click menu may be missing. Run Setup "
                        L"again."},
  };
  for (const Case& c : cases) {
    ChildRun run;
    run.outcome = ChildRun::Ended;
    run.exitCode = c.exitCode;
    EXPECT_EQ(RegistrationFailureText(run, false, c.missing), c.want) << c.exitCode;
  }
  ChildRun run;
  run.outcome = ChildRun::Ended;
  run.exitCode = 2;
  EXPECT_EQ(RegistrationFailureText(run, true, lib), L"ติดตั้ง VarnelDesk แล้ว แต่ Windows ไม่รับการลงทะเบียนต่อไปนี้:\n- แท็บ "
                                                     L"Varnel ใน Word, PowerPoint และ Excel (ไม่พบไฟล์นี้: " + lib +
                                                     L")\n\nกรุณารันตัวติดตั้งอีกครั้ง");
}

// The paths stand in double quotes, which keep & and ^ literal, and /v:off does the same for
// exclamation marks. Percent signs are expanded even inside quotes, so for such a folder the
// command is empty and nothing is to be run.
TEST(UninstallSelfRemoval, CommandKeepsEveryPathLiteral) {
  const std::wstring cmd = L"C:\\Windows\\system32\\cmd.exe";
  struct Case {
    std::wstring folder;
    bool runs;
  } const cases[] = {
      {L"C:\\Users\\a\\AppData\\Local\\Programs\\VarnelDesk", true},
      {L"C:\\Users\\a!b!\\VarnelDesk", true},  // delayed expansion would turn !b! into nothing
      {L"C:\\Users\\a & b ^c\\VarnelDesk", true},
      {L"C:\\Users\\%PATH%\\VarnelDesk", false},
  };
  for (const Case& c : cases) {
    std::wstring me = c.folder + L"\\Uninstall.exe";
    std::wstring got = SelfRemovalCommand(cmd, me, c.folder);
    if (!c.runs) {
      EXPECT_EQ(got, L"");
      continue;
    }
    // The three pings to the local machine take about two seconds, time for the uninstaller to
    // end, as its file cannot be deleted while it runs. rmdir follows del because it removes only
    // an empty folder; without /s it leaves a folder that still holds the user's files. /d keeps
    // cmd from running AutoRun commands first.
    EXPECT_EQ(got, L"\"" + cmd + L"\" /d /v:off /c ping -n 3 127.0.0.1 >nul & del /q \"" + me + L"\" & rmdir \"" +
                       c.folder + L"\"");
  }
}

}  // namespace
