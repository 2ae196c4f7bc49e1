// The virtual printer: the script's command line, and the poll that takes print jobs over.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <fpdfview.h>
#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>
#include "core/app.h"
#include "operations/operations.h"
#include "operations/printed_jobs.h"
#include "operations/virtual_printer.h"
#include "shell/main_window.h"
#include "shell/view.h"
#include "tests/unit/standin_support.h"
#include "tests/unit/test_support.h"
#include "ui/messages.h"

namespace {

HWND MainWindow() {
  static HWND hwnd = [] {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    RegisterMainClass(inst);
    return CreateMainWindow(inst);
  }();
  return hwnd;
}

bool (*const g_realOwnerCheck)(HANDLE) = g_spoolOwnedByUser;
int g_ownerChecks = 0;
bool g_ownerAnswer = true;
bool CountingOwnerCheck(HANDLE) {
  ++g_ownerChecks;
  return g_ownerAnswer;
}

std::string Pdf(size_t padding = 0, bool eof = true) {
  std::string s = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                  "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                  "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
                  "trailer << /Root 1 0 R >>\n";
  if (eof) s += "%%EOF\n";
  s += std::string(padding, ' ');
  return s;
}

void Write(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD w = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &w, nullptr);
  CloseHandle(f);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The folder that keeps printed jobs in these tests, and the registry key of their records.
std::wstring g_keepDir;
std::wstring KeepDir() { return g_keepDir; }
std::wstring TestJobsKey() { return L"Software\\VarnelDesk\\Test\\PrintedJobs-" + std::to_wstring(GetCurrentProcessId()); }

// "Printed document YYYY-MM-DD HH.MM.SS.pdf", with " (n)" before ".pdf" when numbered.
bool KeptName(const std::wstring& name) {
  static const std::wregex pattern(
      L"Printed document \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d( \\(\\d+\\))?\\.pdf");
  return std::regex_match(name, pattern);
}

class SpoolTest : public testing::Test {
 protected:
  std::wstring file;
  SpoolWatch watch;
  size_t tabs = 0;
  void SetUp() override {
    MainWindow();
    g_quiet = true;
    g_testPw.clear();
    App::toast.clear();
    g_spoolOwnedByUser = CountingOwnerCheck;
    g_ownerChecks = 0;
    g_ownerAnswer = true;
    file = TempDir() + L"\\printout.pdf";
    g_keepDir = TempDir();
    g_printedJobsFolder = KeepDir;
    g_printedJobsKey = TestJobsKey;
    tabs = Documents();
  }
  void TearDown() override {
    EXPECT_TRUE(RecordedJobs().empty());  // every job taken has reached the user
    RegDeleteTreeW(HKEY_CURRENT_USER, TestJobsKey().c_str());
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(file.c_str());
    for (const auto& name : FilesIn(g_keepDir)) DeleteFileW((g_keepDir + L"\\" + name).c_str());
    RemoveDirectoryW(g_keepDir.c_str());
    g_spoolOpen = OpenPath;
    g_quiet = true;
  }
  bool Poll() { return PollSpoolFile(file, watch); }
  // Open documents, not tabs: the first document takes over the window's empty tab.
  static size_t Documents() {
    size_t n = 0;
    for (App* t : g_tabs) n += t->pdf.doc != nullptr;
    return n;
  }
  size_t Opened() const { return Documents() - tabs; }
  std::vector<std::wstring> Kept() const { return FilesIn(g_keepDir); }
};

TEST_F(SpoolTest, StableCompleteJobOpensOnceAsPrintedDocument) {
  EXPECT_FALSE(Poll());  // no file yet
  Write(file, Pdf());
  EXPECT_FALSE(Poll());  // first sight
  EXPECT_TRUE(Poll());   // same size and time twice: taken
  EXPECT_EQ(Opened(), 1u);
  EXPECT_EQ(g_tab->title, L"Printed document");
  EXPECT_TRUE(g_tab->path.empty());
  EXPECT_TRUE(g_tab->dirty);
  EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(Kept().empty());
  EXPECT_FALSE(Poll());
  EXPECT_EQ(Opened(), 1u);

  // The next job, even of the same size, is taken again.
  Write(file, Pdf());
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Opened(), 2u);
}

TEST_F(SpoolTest, GrowingFileWaitsUntilItStaysTheSame) {
  for (size_t pad = 0; pad < 4; ++pad) {
    Write(file, Pdf(pad * 100));
    EXPECT_FALSE(Poll()) << pad;
  }
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Opened(), 1u);
}

// An empty job or one that is no PDF is told once; one that may still be written waits silently.
TEST_F(SpoolTest, IncompleteFilesAreReadOnceUntilTheyChange) {
  const std::wstring notPdf = L"ERROR: The print job is not a PDF file and cannot be opened. It is at:\n" + file;
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring message;
  } cases[] = {
      {"empty", "", L"ERROR: The print job is empty: there is no document to open"},
      {"15 bytes", "%PDF-1.4\n%%EOF\n", L""},
      {"not a PDF", "hello world, this is text " + std::string(100, 'x'), notPdf},
      {"3 bytes, no PDF", "PK\x03", notPdf},
      {"%%EOF too far from the end", Pdf(2100), L""},
      {"no %%EOF", Pdf(0, false), L""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_ownerChecks = 0;
    watch = SpoolWatch{};
    App::toast.clear();
    Write(file, c.bytes);
    EXPECT_FALSE(Poll());
    EXPECT_TRUE(App::toast.empty());
    EXPECT_FALSE(Poll());
    EXPECT_EQ(App::toast, c.message);
    App::toast.clear();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Poll());
    EXPECT_TRUE(App::toast.empty());  // told once
    EXPECT_EQ(Opened(), 0u);
    EXPECT_EQ(g_ownerChecks, 1);  // read once, then skipped
    EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  // Completing the file makes it a job again.
  Write(file, Pdf(10));
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Opened(), 1u);
}

TEST_F(SpoolTest, HeldOrForeignFilesStay) {
  Write(file, Pdf());
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(Poll());
  EXPECT_FALSE(Poll());
  EXPECT_FALSE(Poll());
  EXPECT_EQ(Opened(), 0u);
  CloseHandle(held);
  g_ownerAnswer = false;
  EXPECT_FALSE(Poll());
  EXPECT_FALSE(Poll());
  EXPECT_EQ(g_ownerChecks, 1);
  EXPECT_EQ(Opened(), 0u);
  EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

// What the pickup's open finds on disk when it starts, and whether the kept job is still there once a
// tab holds the document.
struct OpenWatch {
  int opens = 0;
  bool spoolGone = false;
  std::vector<std::wstring> kept;  // the kept folder's files when the open starts
  std::vector<uint8_t> keptBytes;  // the bytes of the file it opens
  bool keptWhileHeld = false;      // the kept file existed once the tab held the document
  bool writable = true;            // another program could write to the kept file while it opened
};
OpenWatch g_open;
std::wstring g_spoolFile;

bool WatchingOpen(const std::wstring& path, bool asNew, const std::wstring& title) {
  ++g_open.opens;
  g_open.spoolGone = GetFileAttributesW(g_spoolFile.c_str()) == INVALID_FILE_ATTRIBUTES;
  g_open.kept = FilesIn(g_keepDir);
  g_open.keptBytes = ReadBytes(path);
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  g_open.writable = writer != INVALID_HANDLE_VALUE;
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  bool ok = OpenPath(path, asNew, title);
  g_open.keptWhileHeld = ok && g_tab->pdf.doc && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  return ok;
}

std::string FileText(const std::wstring& path) {
  std::vector<uint8_t> b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// Every job taken is on disk under its kept name from before the spool file goes until a tab holds
// the document (a crash on the way loses nothing); a job that does not open stays there, named by the
// message.
TEST_F(SpoolTest, AJobIsOnDiskUntilATabHoldsIt) {
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;
  } cases[] = {
      {"a complete PDF", Pdf(), true},
      // Passes the %PDF-/%%EOF check; PDFium refuses it.
      {"damaged", "%PDF-1.4\nthis is no PDF body at all, only text\n%%EOF\n", false},
      {"encrypted, password required in quiet mode", FileText(FixturePath(L"aes-user.pdf")), false},
  };
  g_spoolOpen = WatchingOpen;
  g_spoolFile = file;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Kept().empty());
    g_open = OpenWatch{};
    App::toast.clear();
    size_t before = Opened();
    Write(file, c.bytes);
    EXPECT_FALSE(Poll());
    EXPECT_EQ(Poll(), c.opens);
    EXPECT_EQ(g_open.opens, 1);
    EXPECT_TRUE(g_open.spoolGone);
    ASSERT_EQ(g_open.kept.size(), 1u);
    EXPECT_TRUE(KeptName(g_open.kept[0])) << g_open.kept[0];
    EXPECT_EQ(g_open.keptBytes, Bytes(c.bytes));
    EXPECT_FALSE(g_open.writable);
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Opened(), before + (c.opens ? 1 : 0));
    if (c.opens) {
      EXPECT_TRUE(g_open.keptWhileHeld);
      EXPECT_TRUE(Kept().empty());
      EXPECT_EQ(g_tab->title, L"Printed document");
      EXPECT_TRUE(g_tab->path.empty());
      continue;
    }
    std::wstring kept = g_keepDir + L"\\" + g_open.kept[0];
    EXPECT_EQ(Kept(), g_open.kept);
    EXPECT_EQ(ReadBytes(kept), Bytes(c.bytes));
    EXPECT_EQ(App::toast, L"The printed document was not opened. It is kept at:\n" + kept);
    App::toast.clear();
    EXPECT_FALSE(Poll());
    EXPECT_TRUE(App::toast.empty());
    DeleteFileW(kept.c_str());
  }
}

// Jobs kept one after the other never take each other's place, also within the same second.
TEST_F(SpoolTest, KeptJobsKeepTheirOwnNames) {
  const std::string damaged[] = {"%PDF-1.4\nfirst damaged job\n%%EOF\n", "%PDF-1.4\nsecond damaged job!\n%%EOF\n",
                                 "%PDF-1.4\nthird damaged job!!\n%%EOF\n"};
  for (const auto& job : damaged) {
    Write(file, job);
    EXPECT_FALSE(Poll());
    EXPECT_FALSE(Poll());
  }
  std::vector<std::wstring> kept = Kept();
  ASSERT_EQ(kept.size(), 3u);
  std::vector<std::string> texts;
  for (const auto& name : kept) {
    EXPECT_TRUE(KeptName(name)) << name;
    texts.push_back(FileText(g_keepDir + L"\\" + name));
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, std::vector<std::string>(std::begin(damaged), std::end(damaged)));
}

// Where the job cannot be kept, it stays in the spool folder, the message names it once, and nothing opens.
TEST_F(SpoolTest, AJobThatCannotBeKeptStaysInTheSpoolFolder) {
  const std::wstring keepDir = g_keepDir;
  struct Case {
    const char* name;
    std::wstring folder;
  } cases[] = {
      {"no Documents folder", L""},
      {"a folder that does not exist", keepDir + L"\\missing"},
  };
  g_spoolOpen = [](const std::wstring&, bool, const std::wstring&) { return false; };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_keepDir = c.folder;
    watch = SpoolWatch{};
    App::toast.clear();
    Write(file, Pdf());
    EXPECT_FALSE(Poll());
    EXPECT_FALSE(Poll());
    EXPECT_EQ(App::toast,
              L"ERROR: The printed document could not be kept in the Documents folder. It is still at:\n" + file);
    EXPECT_EQ(FileText(file), Pdf());
    App::toast.clear();
    EXPECT_FALSE(Poll());  // told once: the unchanged file waits
    EXPECT_TRUE(App::toast.empty());
    EXPECT_EQ(Opened(), 0u);
  }
  g_keepDir = keepDir;
  EXPECT_TRUE(Kept().empty());
  g_spoolOpen = OpenPath;
  // Once the folder works, the same unchanged job is taken at the next poll.
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Opened(), 1u);
  EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(Kept().empty());
}

// The bytes of every job the pickup opens, in order.
std::vector<std::string> g_openedJobs;
bool RecordingOpen(const std::wstring& path, bool asNew, const std::wstring& title) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  g_openedJobs.emplace_back(bytes.begin(), bytes.end());
  return OpenPath(path, asNew, title);
}

// While a box is up nothing opens, but each job is taken out of the spool file at once, so that the next
// job, which the printer writes over it, loses nothing; they open in turn once the box is closed.
TEST_F(SpoolTest, JobsPrintedWhileABoxIsUpAreKeptAndOpenAfterIt) {
  const std::string jobs[] = {Pdf(), Pdf(1), "%PDF-1.4\ndamaged job\n%%EOF\n", Pdf(2)};
  g_spoolOpen = RecordingOpen;
  g_openedJobs.clear();
  std::vector<std::string> keptJobs;
  for (const std::string& job : jobs) {
    Write(file, job);
    EXPECT_FALSE(PollSpoolFile(file, watch, false));
    EXPECT_FALSE(PollSpoolFile(file, watch, false));
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  for (const std::wstring& name : Kept()) keptJobs.push_back(FileText(g_keepDir + L"\\" + name));
  std::sort(keptJobs.begin(), keptJobs.end());
  std::vector<std::string> want(std::begin(jobs), std::end(jobs));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(keptJobs, want);
  EXPECT_EQ(Opened(), 0u);

  EXPECT_TRUE(Poll());  // the box is closed: all open, in the order they were printed
  EXPECT_EQ(g_openedJobs, std::vector<std::string>(std::begin(jobs), std::end(jobs)));
  EXPECT_EQ(Opened(), 3u);
  std::vector<std::wstring> left = Kept();  // only the damaged job, named by the message
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(FileText(g_keepDir + L"\\" + left[0]), jobs[2]);
  EXPECT_EQ(App::toast, L"The printed document was not opened. It is kept at:\n" + g_keepDir + L"\\" + left[0]);
  EXPECT_FALSE(Poll());
}

// A kept job that the user changes or replaces while a box is up is theirs: it stays as they made it and
// does not open; the next job is taken as usual.
TEST_F(SpoolTest, AKeptJobChangedBeforeItOpensStaysTheUsers) {
  const std::string job = Pdf(3);
  std::string sameSize = job;
  sameSize[sameSize.find("200 200")] = '3';
  const std::string changes[] = {Pdf(40), sameSize};
  g_spoolOpen = RecordingOpen;
  for (const std::string& user : changes) {
    SCOPED_TRACE(user.size());
    g_openedJobs.clear();
    Write(file, job);
    EXPECT_FALSE(PollSpoolFile(file, watch, false));
    EXPECT_FALSE(PollSpoolFile(file, watch, false));  // taken while a box is up
    std::vector<std::wstring> kept = Kept();
    ASSERT_EQ(kept.size(), 1u);
    std::wstring path = g_keepDir + L"\\" + kept[0];
    ASSERT_EQ(FileText(path), job);
    Sleep(20);  // a later time of last write
    Write(path, user);
    EXPECT_FALSE(Poll());
    EXPECT_TRUE(g_openedJobs.empty());
    EXPECT_EQ(Opened(), 0u);
    EXPECT_TRUE(App::toast.empty());
    EXPECT_EQ(Kept(), kept);
    EXPECT_EQ(FileText(path), user);
    EXPECT_TRUE(RecordedJobs().empty());
    DeleteFileW(path.c_str());
  }
  Write(file, job);
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(Poll());
  EXPECT_EQ(g_openedJobs, std::vector<std::string>{job});
  EXPECT_TRUE(Kept().empty());
}

// A spool file that cannot be deleted is kept and opened once, told once, and left where it is.
TEST_F(SpoolTest, AJobThatCannotBeDeletedOpensOnce) {
  Write(file, Pdf());
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Opened(), 1u);
  EXPECT_EQ(App::toast, L"ERROR: The print job could not be removed from the printer's folder, so it is opened this "
                        L"once only. It is still at:\n" + file);
  App::toast.clear();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Poll());
  EXPECT_EQ(Opened(), 1u);
  EXPECT_TRUE(App::toast.empty());
  EXPECT_TRUE(Kept().empty());
  EXPECT_EQ(FileText(file), Pdf());
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);

  // The next job is taken as usual.
  Write(file, Pdf(10));
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(Poll());
  EXPECT_EQ(Opened(), 2u);
  EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A job written by its printer in two revisions: the second, an incremental update, adds a page.
std::string TwoRevisionJob() {
  return Pdf() + "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj\n"
                 "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
                 "trailer << /Root 1 0 R >>\n%%EOF\n";
}

FILETIME WriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info);
  return info.ftLastWriteTime;
}

// The toasts of a number of polls, the empty ones left out.
std::vector<std::wstring> Told(const std::function<void()>& poll, int times) {
  std::vector<std::wstring> told;
  for (int i = 0; i < times; ++i) {
    App::toast.clear();
    poll();
    if (!App::toast.empty()) told.push_back(App::toast);
  }
  App::toast.clear();
  return told;
}

// What a VarnelDesk that ended mid-take left: a recorded job with its copy, whole or cut, and the spool file
// with the same job or another. The next poller opens each job once, never a cut copy, and forgets the
// record; a copy it does not know is left alone, and so is a kept copy the user changed or replaced since.
TEST_F(SpoolTest, ALeftJobOpensOnceAndACutCopyNever) {
  const std::string job = TwoRevisionJob(), other = Pdf(7);
  const size_t firstEof = job.find("%%EOF") + 6;
  ASSERT_LT(firstEof, job.size());
  std::string edited = job;  // the same size, one letter changed
  edited[edited.find("/MediaBox [0 0 300 300]") + 14] = '4';
  enum class Spool { Same, Other, None };
  enum class Copy {
    Part,       // still named ".part": the program ended while writing it
    Kept,       // whole under its kept name, its time recorded
    NoTime,     // whole under its kept name, the program ended before recording its time
    ChangedTo,  // kept, then changed by the user into `user`
  };
  struct Case {
    const char* name;
    std::string copy;  // the bytes that reached the copy
    Copy kind;
    Spool spool;
    std::vector<std::string> opens;  // in order
    std::string user;                // the user's bytes under the kept name, which stay
  } const cases[] = {
      {"cut after the earlier %%EOF, job still in the spool", job.substr(0, firstEof + 40), Copy::Part, Spool::Same,
       {job}, ""},
      {"whole .part, job still in the spool", job, Copy::Part, Spool::Same, {job}, ""},
      {"whole .part, job gone from the spool", job, Copy::Part, Spool::None, {job}, ""},
      {"whole .part, another job in the spool", job, Copy::Part, Spool::Other, {job, other}, ""},
      {"cut .part, job gone from the spool", job.substr(0, firstEof), Copy::Part, Spool::None, {}, ""},
      {"cut .part, another job in the spool", job.substr(0, firstEof + 40), Copy::Part, Spool::Other, {other}, ""},
      {"kept copy, job still in the spool", job, Copy::Kept, Spool::Same, {job}, ""},
      {"kept copy, job gone from the spool", job, Copy::Kept, Spool::None, {job}, ""},
      {"kept copy without its time, job still in the spool", job, Copy::NoTime, Spool::Same, {job}, ""},
      {"kept copy without its time, job gone from the spool", job, Copy::NoTime, Spool::None, {}, job},
      {"kept copy replaced by another PDF, job gone from the spool", job, Copy::ChangedTo, Spool::None, {}, other},
      {"kept copy edited to the same size, job gone from the spool", job, Copy::ChangedTo, Spool::None, {}, edited},
      {"kept copy rewritten unchanged, job gone from the spool", job, Copy::ChangedTo, Spool::None, {}, job},
      // The job is taken again from the spool under a name of its own.
      {"kept copy replaced by another PDF, job still in the spool", job, Copy::ChangedTo, Spool::Same, {job}, other},
      {"record without a copy", "", Copy::Kept, Spool::None, {}, ""},
  };
  const std::wstring foreign[] = {L"Printed document 2026-01-02 03.04.05.pdf.part", L"notes.pdf.part"};  // sorted
  g_spoolOpen = RecordingOpen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::wstring& name : foreign) Write(g_keepDir + L"\\" + name, job.substr(0, firstEof));
    Write(file, job);
    JobRecord record{static_cast<int64_t>(job.size()), WriteTime(file), {}};
    GetSystemTimeAsFileTime(&record.taken);
    if (c.spool == Spool::Other) {
      Sleep(20);  // a later time of last write
      Write(file, other);
    }
    if (c.spool == Spool::None) DeleteFileW(file.c_str());
    std::wstring kept = g_keepDir + L"\\Printed document 2026-01-02 03.04.06.pdf";
    ASSERT_TRUE(RecordJob(kept, record));
    if (!c.copy.empty()) Write(kept + (c.kind == Copy::Part ? L".part" : L""), c.copy);
    if (!c.copy.empty() && (c.kind == Copy::Kept || c.kind == Copy::ChangedTo)) {
      record.copyWrite = WriteTime(kept);
      ASSERT_TRUE(RecordJob(kept, record));
    }
    if (c.kind == Copy::ChangedTo) {
      Sleep(20);  // a later time of last write
      Write(kept, c.user);
    }
    g_openedJobs.clear();
    size_t before = Opened();

    watch = SpoolWatch{};
    ResumeLeftJobs(file, watch);
    for (int i = 0; i < 4; ++i) Poll();
    EXPECT_EQ(g_openedJobs, c.opens);
    EXPECT_EQ(Opened(), before + c.opens.size());
    if (!c.opens.empty() && c.opens.back() == job) {
      EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 2);
    }
    EXPECT_TRUE(App::toast.empty()) << std::string(App::toast.begin(), App::toast.end());
    EXPECT_FALSE(Exists(file));
    EXPECT_TRUE(RecordedJobs().empty());
    std::vector<std::wstring> stay(std::begin(foreign), std::end(foreign));
    if (!c.user.empty()) stay.push_back(L"Printed document 2026-01-02 03.04.06.pdf");
    std::sort(stay.begin(), stay.end());
    EXPECT_EQ(Kept(), stay);
    if (!c.user.empty()) {
      EXPECT_EQ(FileText(kept), c.user);
      DeleteFileW(kept.c_str());
    }
    for (const std::wstring& name : foreign) {
      EXPECT_EQ(FileText(g_keepDir + L"\\" + name), job.substr(0, firstEof));
      DeleteFileW((g_keepDir + L"\\" + name).c_str());
    }
  }
}

// The program ended with a job kept and not yet shown, and the user opened the kept copy from Documents (on
// the command line, or by an open request), so a tab holds the job by its path. The next pickup neither opens
// it again nor deletes the file that tab came from, and the job leaves the record. A job recorded in the
// older, shorter layout (no time of the copy) still opens once where no tab holds it.
TEST_F(SpoolTest, AKeptCopyATabHoldsIsNotOpenedAgainNorDeleted) {
  const std::string job = TwoRevisionJob();
  struct Case {
    const char* name;
    bool oldLayout;     // the record has no time of the copy
    bool inSpool;       // the spool file still holds the job
    bool userOpened;    // a tab holds the kept copy
    bool otherSpelling; // that tab opened it under another spelling of its path
  } const cases[] = {
      {"opened by the user, job gone from the spool", false, false, true, false},
      {"opened by the user under another spelling", false, false, true, true},
      {"opened by the user, job still in the spool", false, true, true, false},
      {"old record, opened by the user, job still in the spool", true, true, true, false},
      {"old record, not opened, job still in the spool", true, true, false, false},
  };
  g_spoolOpen = RecordingOpen;
  int second = 10;  // each case's copy has a name of its own: the tabs of the cases before stay open
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(file, job);
    JobRecord record{static_cast<int64_t>(job.size()), WriteTime(file), {}};
    GetSystemTimeAsFileTime(&record.taken);
    std::wstring kept = g_keepDir + L"\\Printed document 2026-01-02 03.04." + std::to_wstring(++second) + L".pdf";
    Write(kept, job);
    if (!c.inSpool) DeleteFileW(file.c_str());
    if (c.oldLayout) {
      uint64_t packed[3] = {static_cast<uint64_t>(record.size),
                            (uint64_t)record.spoolWrite.dwHighDateTime << 32 | record.spoolWrite.dwLowDateTime,
                            (uint64_t)record.taken.dwHighDateTime << 32 | record.taken.dwLowDateTime};
      ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (TestJobsKey() + L"\\Jobs").c_str(), kept.c_str(), REG_BINARY,
                                packed, sizeof(packed)),
                ERROR_SUCCESS);
    } else {
      record.copyWrite = WriteTime(kept);
      ASSERT_TRUE(RecordJob(kept, record));
    }
    ASSERT_EQ(RecordedJobs().size(), 1u);
    size_t before = Opened();
    App* user = nullptr;
    if (c.userOpened) {
      std::wstring spelled = kept;
      if (c.otherSpelling) CharUpperBuffW(spelled.data(), (DWORD)spelled.size());
      ASSERT_TRUE(OpenPath(spelled, false, L""));
      user = g_tab;
    }
    g_openedJobs.clear();
    watch = SpoolWatch{};
    ResumeLeftJobs(file, watch);
    for (int i = 0; i < 4; ++i) Poll();
    EXPECT_EQ(g_openedJobs, c.userOpened ? std::vector<std::string>{} : std::vector<std::string>{job});
    EXPECT_EQ(Opened(), before + 1);
    EXPECT_TRUE(RecordedJobs().empty());
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(Exists(kept), c.userOpened);
    if (user) {
      EXPECT_EQ(FileText(kept), job);
      EXPECT_FALSE(user->isNew);
      EXPECT_FALSE(user->dirty);
    }
    EXPECT_TRUE(App::toast.empty()) << std::string(App::toast.begin(), App::toast.end());
    DeleteFileW(kept.c_str());
  }
}

// A VarnelDesk that ends with a box up, killed or closed, leaves what it took to the next poller, which
// opens and tells it once; what the first told or opened is not told or opened again.
TEST_F(SpoolTest, WhatAPollerLeavesReachesTheNextOnce) {
  const std::wstring notRemoved =
      L"ERROR: The print job could not be removed from the printer's folder, so it is opened this once only. It is "
      L"still at:\n" + file;
  const std::wstring notPdf = L"ERROR: The print job is not a PDF file and cannot be opened. It is at:\n" + file;
  struct Case {
    const char* name;
    std::vector<std::string> jobs;  // printed one after the other
    bool readOnly;                  // the spool file cannot be deleted
    bool boxUp;                     // the first poller ends with a box up
    size_t opensBefore, opensAfter;
    std::vector<std::wstring> toldBefore, toldAfter;
  } const cases[] = {
      {"two jobs taken while a box is up", {Pdf(1), Pdf(2)}, false, true, 0, 2, {}, {}},
      {"undeletable job, opened", {Pdf(3)}, true, false, 1, 0, {notRemoved}, {}},
      {"undeletable job, taken while a box is up", {Pdf(4)}, true, true, 0, 1, {}, {}},
      {"not a PDF, told", {"not a PDF " + std::string(40, 'x')}, false, false, 0, 0, {notPdf}, {}},
      {"empty, told", {""}, false, false, 0, 0, {L"ERROR: The print job is empty: there is no document to open"}, {}},
  };
  g_spoolOpen = RecordingOpen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_openedJobs.clear();
    size_t before = Opened();
    watch = SpoolWatch{};
    ResumeLeftJobs(file, watch);
    std::vector<std::wstring> told;
    for (const std::string& job : c.jobs) {
      SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
      Write(file, job);
      if (c.readOnly) SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
      for (const std::wstring& t : Told([&] { PollSpoolFile(file, watch, !c.boxUp); }, 3)) told.push_back(t);
    }
    EXPECT_EQ(Opened(), before + c.opensBefore);
    EXPECT_EQ(told, c.toldBefore);
    EXPECT_EQ(Kept().size(), c.boxUp ? c.jobs.size() : 0u);

    // The next VarnelDesk to poll.
    watch = SpoolWatch{};
    ResumeLeftJobs(file, watch);
    EXPECT_EQ(Told([&] { Poll(); }, 4), c.toldAfter);
    EXPECT_EQ(Opened(), before + c.opensBefore + c.opensAfter);
    if (c.boxUp) {
      EXPECT_EQ(g_openedJobs, c.jobs);  // in print order
    }
    EXPECT_TRUE(Kept().empty());
    EXPECT_TRUE(RecordedJobs().empty());
    EXPECT_EQ(Exists(file), c.readOnly || c.opensAfter + c.opensBefore == 0);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(file.c_str());
    Poll();
  }
}

// The window closed inside a box of the open (Setup's close request, say): the tab goes with the program,
// so the job stays kept and recorded, and the next poller opens it.
HWND g_closingWindow = nullptr;
bool WindowClosesWhileOpening(const std::wstring&, bool, const std::wstring&) {
  DestroyWindow(g_closingWindow);
  return true;
}

TEST_F(SpoolTest, AJobStaysRecordedWhenTheWindowClosesWhileItOpens) {
  HWND main = App::hwnd;
  g_closingWindow = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(g_closingWindow);
  App::hwnd = g_closingWindow;
  g_spoolOpen = WindowClosesWhileOpening;
  Write(file, Pdf());
  Poll();
  Poll();
  App::hwnd = main;
  EXPECT_FALSE(Exists(file));
  ASSERT_EQ(Kept().size(), 1u);
  ASSERT_EQ(RecordedJobs().size(), 1u);
  EXPECT_EQ(RecordedJobs()[0].kept, g_keepDir + L"\\" + Kept()[0]);

  g_spoolOpen = RecordingOpen;
  g_openedJobs.clear();
  watch = SpoolWatch{};
  ResumeLeftJobs(file, watch);
  EXPECT_TRUE(Poll());
  EXPECT_EQ(g_openedJobs, std::vector<std::string>{Pdf()});
  EXPECT_TRUE(Kept().empty());
}

// A spool file its writer has made and still holds is not finished, empty or not: nothing is said and
// the job is taken once the writer lets go.
TEST_F(SpoolTest, AFileItsWriterStillHoldsWaits) {
  for (DWORD share : {DWORD(0), DWORD(FILE_SHARE_READ), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)}) {
    SCOPED_TRACE(share);
    size_t before = Opened();
    HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Told([&] { EXPECT_FALSE(Poll()); }, 4).empty());
    std::string job = Pdf(share);
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(writer, job.data(), static_cast<DWORD>(job.size()), &put, nullptr));
    EXPECT_TRUE(Told([&] { EXPECT_FALSE(Poll()); }, 4).empty());
    CloseHandle(writer);
    EXPECT_TRUE(Told([&] { Poll(); }, 2).empty());
    EXPECT_EQ(Opened(), before + 1);
    EXPECT_FALSE(Exists(file));
  }
}

// The password box over an encrypted job, driven from a thread timer that the box's own loop runs.
struct BoxRun {
  std::wstring password;  // typed and confirmed; empty: the box is cancelled
  HWND asked = nullptr;
  std::vector<std::wstring> keptWhileAsked;
  bool spoolGoneWhileAsked = false;
  HWND told = nullptr;
  std::wstring message;
};
BoxRun g_box;

void CALLBACK AnswerBoxes(HWND, UINT, UINT_PTR, DWORD) {
  HWND modal = FindWindowW(L"VarnelModal", nullptr);
  if (modal && modal != g_box.asked && IsWindowVisible(modal)) {
    g_box.asked = modal;
    g_box.keptWhileAsked = FilesIn(g_keepDir);
    g_box.spoolGoneWhileAsked = GetFileAttributesW(g_spoolFile.c_str()) == INVALID_FILE_ATTRIBUTES;
    HWND edit = GetDlgItem(modal, 101);
    SetWindowTextW(edit, g_box.password.c_str());
    PostMessageW(edit, WM_KEYDOWN, g_box.password.empty() ? VK_ESCAPE : VK_RETURN, 1);
    return;
  }
  HWND box = FindWindowW(L"VarnelMsg", nullptr);
  if (box && box != g_box.told) {
    auto* s = reinterpret_cast<ui::MsgState*>(GetWindowLongPtrW(box, GWLP_USERDATA));
    if (!s) return;
    g_box.told = box;
    g_box.message = s->text;
    PostMessageW(box, WM_KEYDOWN, VK_RETURN, 1);
  }
}

TEST_F(SpoolTest, ThePasswordBoxCancelledKeepsTheJob) {
  const std::string job = FileText(FixturePath(L"aes-user.pdf"));
  ASSERT_FALSE(job.empty());
  g_spoolFile = file;
  g_quiet = false;
  for (const wchar_t* password : {L"", L"secret"}) {
    bool cancel = !*password;
    SCOPED_TRACE(cancel ? "cancelled" : "password typed");
    g_box = BoxRun{password};
    size_t before = Opened();
    Write(file, job);
    EXPECT_FALSE(Poll());
    UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerBoxes);
    bool opened = Poll();
    KillTimer(nullptr, timer);
    EXPECT_EQ(opened, !cancel);
    EXPECT_TRUE(g_box.asked);
    ASSERT_EQ(g_box.keptWhileAsked.size(), 1u);
    EXPECT_TRUE(g_box.spoolGoneWhileAsked);
    std::wstring kept = g_keepDir + L"\\" + g_box.keptWhileAsked[0];
    if (cancel) {
      EXPECT_EQ(g_box.message, L"The printed document was not opened. It is kept at:\n" + kept);
      EXPECT_EQ(Kept(), g_box.keptWhileAsked);
      EXPECT_EQ(FileText(kept), job);
      EXPECT_EQ(Opened(), before);
      DeleteFileW(kept.c_str());
    } else {
      EXPECT_FALSE(g_box.told) << std::string(g_box.message.begin(), g_box.message.end());
      EXPECT_TRUE(Kept().empty());
      EXPECT_EQ(Opened(), before + 1);
      EXPECT_EQ(g_tab->openPassword, "secret");
    }
  }
}

// The real owner check: this user's file passes; a file another account owns does not, where the
// file system keeps the owner that was set.
TEST(SpoolOwner, OnlyThisUsersFilesPass) {
  std::wstring f = TempDir() + L"\\owned.pdf";
  Write(f, Pdf());
  HANDLE h = CreateFileW(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(g_realOwnerCheck(h));
  CloseHandle(h);

  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(sid);
  ASSERT_TRUE(CreateWellKnownSid(WinLocalServiceSid, nullptr, sid, &size));
  DWORD set = SetNamedSecurityInfoW(const_cast<wchar_t*>(f.c_str()), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                    sid, nullptr, nullptr, nullptr);
  h = CreateFileW(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  bool kept = set == ERROR_SUCCESS &&
              GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) ==
                  ERROR_SUCCESS &&
              owner && EqualSid(owner, sid);
  if (sd) LocalFree(sd);
  if (kept) {
    EXPECT_FALSE(g_realOwnerCheck(h));
  }
  CloseHandle(h);
  DeleteFileW(f.c_str());
  if (!kept) GTEST_SKIP() << "the file system keeps no owner";
}

std::wstring ProgramDataSpool() {
  wchar_t dir[MAX_PATH] = {};
  ExpandEnvironmentStringsW(L"%ProgramData%\\VarnelDesk\\spool", dir, MAX_PATH);
  return dir;
}

int TempScripts() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((std::wstring(temp) + L"*.ps1").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do ++n;
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return n;
}

TEST(TogglePrinter, InstallsAndRemovesThroughOneElevatedScript) {
  MainWindow();
  g_quiet = true;
  PowerShellStandIn ps;
  ASSERT_TRUE(ps.Installed());
  std::wstring spool = ProgramDataSpool();
  RemoveDirectoryW(spool.c_str());
  int scripts = TempScripts();
  g_windowsMajor = [] { return DWORD(10); };  // Wine reports an older Windows

  App::toast.clear();
  TogglePrinter();
  EXPECT_EQ(App::toast, L"VarnelDesk printer installed");
  EXPECT_TRUE(Exists(spool));
  std::string log = ps.Log();
  EXPECT_NE(log.find("-NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -EncodedCommand "), std::string::npos)
      << log;
  EXPECT_EQ(ps.Text(L"encoded.ps1").rfind("$Action = 'install'\n", 0), 0u);

  App::toast.clear();
  TogglePrinter();  // the folder exists: remove
  EXPECT_EQ(App::toast, L"Printer removed");
  EXPECT_FALSE(Exists(spool));
  EXPECT_EQ(ps.Text(L"encoded.ps1").rfind("$Action = 'remove'\n", 0), 0u);

  SetEnvironmentVariableW(L"VARNEL_STANDIN_EXIT", L"1");
  App::toast.clear();
  TogglePrinter();
  SetEnvironmentVariableW(L"VARNEL_STANDIN_EXIT", nullptr);
  EXPECT_EQ(App::toast, L"ERROR: Could not set up the printer");
  EXPECT_FALSE(Exists(spool));
  EXPECT_EQ(TempScripts(), scripts);  // no script file anywhere a user could swap it

  // Before Windows 10 nothing runs.
  ps.ClearLog();
  g_windowsMajor = [] { return DWORD(6); };  // Windows 7
  App::toast.clear();
  TogglePrinter();
  EXPECT_EQ(App::toast,
            L"ERROR: The virtual printer needs Windows 10 or later (it uses the Microsoft Print To PDF driver)");
  EXPECT_TRUE(ps.Log().empty());
}

std::string DecodeScript(const std::wstring& params) {
  std::wstring b64 = params.substr(params.rfind(L' ') + 1);
  std::string bytes;
  uint32_t acc = 0;
  int bits = 0;
  for (wchar_t c : b64) {
    const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* p = c == L'=' ? nullptr : strchr(abc, static_cast<char>(c));
    if (!p) break;
    acc = (acc << 6) | static_cast<uint32_t>(p - abc);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    EXPECT_EQ(bytes[i + 1], 0);
    text += bytes[i];
  }
  return text;
}

TEST(PrinterScript, TravelsInsideTheCommandLine) {
  for (const wchar_t* action : {L"install", L"remove"}) {
    std::wstring params = PrinterScriptParams(action);
    EXPECT_EQ(params.rfind(L"-NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -EncodedCommand ", 0), 0u);
    std::string script = DecodeScript(params);
    EXPECT_EQ(script.rfind("$Action = '" + std::string(action, action + wcslen(action)) + "'\n", 0), 0u);
    for (const char* need : {"'VarnelDesk'", "Microsoft Print To PDF", "Add-PrinterPort", "Add-Printer ",
                             "Remove-Printer ", "Remove-PrinterPort", "'*S-1-5-18:(OI)(CI)F'",
                             "'*S-1-5-32-544:(OI)(CI)F'", "'*S-1-5-32-545:(RX)'", "'*S-1-5-32-545:(RX,WD)'",
                             "'*S-1-3-0:(OI)(CI)(IO)M'", "/inheritance:r", "/setowner", "ReparsePoint", "exit 1"})
      EXPECT_NE(script.find(need), std::string::npos) << need;
    EXPECT_EQ(script.find("-Recurse"), std::string::npos);
    EXPECT_EQ(script.find("S-1-5-32-545:(OI)(CI)M"), std::string::npos);  // users change only their own files
    for (char c : script) EXPECT_TRUE(static_cast<unsigned char>(c) < 128);
  }
}

}  // namespace
