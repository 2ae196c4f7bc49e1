// Where a large input meets a small address space: failed allocations and table budgets end in a clear
// failure, never in the end of the program. Allocations are made to fail through this program's own
// operator new, as they do for large files in the 32-bit build.
#include <gtest/gtest.h>
#include <fpdf_signature.h>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include "core/app.h"
#include "core/post.h"
#include "core/save.h"
#include "core/signatures.h"
#include "operations/operations.h"
#include "operations/virtual_printer.h"
#include "shell/tabs.h"
#include "shell/view.h"
#include "tests/unit/test_support.h"
#include "tests/unit/view_support.h"

namespace {
bool (*g_failIf)(size_t bytes) = nullptr;
size_t g_lo = 0, g_hi = 0;
size_t g_exact[3] = {};

bool InRange(size_t n) { return n >= g_lo && n <= g_hi; }
bool Exact(size_t n) { return n == g_exact[0] || n == g_exact[1] || n == g_exact[2]; }

// Allocations of lo to hi bytes, or of exactly the given sizes, fail while it lives.
struct FailAllocations {
  FailAllocations(size_t lo, size_t hi) {
    g_lo = lo;
    g_hi = hi;
    g_failIf = InRange;
  }
  FailAllocations(std::initializer_list<size_t> sizes) {
    size_t i = 0;
    for (size_t n : sizes) g_exact[i++] = n;
    g_failIf = Exact;
  }
  ~FailAllocations() {
    g_failIf = nullptr;
    g_exact[0] = g_exact[1] = g_exact[2] = 0;
  }
};

// Room for one block of the given size at a time, as a 32-bit address space has for one copy of a
// large document: while one such block lives, the next fails.
size_t g_oneOf = 0;
void* g_liveOne = nullptr;
struct OneCopyAtATime {
  explicit OneCopyAtATime(size_t bytes) { g_oneOf = bytes; }
  ~OneCopyAtATime() {
    g_oneOf = 0;
    g_liveOne = nullptr;
  }
};

void FreeTracked(void* p) {
  if (p && p == g_liveOne) g_liveOne = nullptr;
  std::free(p);
}
}  // namespace

// The replacements pair malloc with free; GCC cannot see that through operator new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t n) {
  if (g_failIf && g_failIf(n)) throw std::bad_alloc();
  bool one = g_oneOf && n == g_oneOf;
  if (one && g_liveOne) throw std::bad_alloc();
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (one) g_liveOne = p;
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { FreeTracked(p); }
void operator delete[](void* p) noexcept { FreeTracked(p); }
void operator delete(void* p, size_t) noexcept { FreeTracked(p); }
void operator delete[](void* p, size_t) noexcept { FreeTracked(p); }

namespace {
const std::wstring kSaveError = L"ERROR: Could not save the file:\n";
const std::wstring kNoMemory =
    L"there is not enough memory. The document and the file were left as they were. Close other tabs or programs "
    L"and try again";

class Limits : public testing::Test {
 protected:
  void SetUp() override {
    g_quiet = true;
    App::toast.clear();
    g_testPw.clear();
  }
  void TearDown() override {
    g_tab->pdf.Release();
    g_tab->pdf.bytes.clear();
    post::g_tableBudget = kBudget;
  }
  static inline const size_t kBudget = post::g_tableBudget;
};

TEST_F(Limits, NoMemoryToReadTheFileIsCannotOpen) {
  std::wstring path = FixturePath(L"plain-3p.pdf");
  size_t size = ReadBytes(path).size();
  bool loaded;
  {
    FailAllocations fail({size});
    loaded = LoadFile(path, false, L"");
  }
  EXPECT_FALSE(loaded);
  EXPECT_EQ(App::toast, L"ERROR: Cannot open the file:\n" + path);
  EXPECT_EQ(g_tab->pdf.doc, nullptr);
  EXPECT_TRUE(LoadFile(path, false, L""));  // with memory it opens
}

TEST_F(Limits, MemWriterReportsAFailedWrite) {
  MemWriter w;
  std::vector<uint8_t> block(5000, 7);
  int result;
  {
    FailAllocations fail(4096, SIZE_MAX);
    result = MemWriter::Write(&w.fw, block.data(), (unsigned long)block.size());
  }
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(w.data.empty());
  EXPECT_TRUE(w.failed);
  EXPECT_EQ(MemWriter::Write(&w.fw, block.data(), (unsigned long)block.size()), 1);
  EXPECT_EQ(w.data, block);
}

// No memory for the saved image: the room reserved for the document's size, or the image growing past it
// (a document without file bytes reserves nothing). Either way the save fails and the target stays.
TEST_F(Limits, NoMemoryToSaveKeepsTheTarget) {
  for (bool keepBytes : {true, false}) {
    SCOPED_TRACE(keepBytes ? "reserving the document's size" : "growing while PDFium writes");
    g_tab->pdf.Release();
    g_tab->pdf.bytes.clear();
    if (keepBytes) {
      ASSERT_TRUE(LoadFile(FixturePath(L"search-10p.pdf"), false, L""));
      ASSERT_GT(g_tab->pdf.bytes.size(), 4096u);
    } else {
      MakeDoc(Pages(100));  // made in memory: no file bytes, and an image of many kilobytes
      ASSERT_TRUE(g_tab->pdf.bytes.empty());
    }
    std::wstring target = TempDir() + L"\\target.pdf";
    std::vector<uint8_t> before(3000, 'x');
    ASSERT_TRUE(WriteFileBytes(target, before));
    App::toast.clear();
    g_tab->dirty = true;
    bool saved;
    {
      FailAllocations fail(4096, SIZE_MAX);
      saved = SaveTo(target);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(App::toast, kSaveError + target + L"\n(" + kNoMemory + L")");
    EXPECT_TRUE(g_tab->dirty);
    EXPECT_EQ(ReadBytes(target), before);
  }
}

// The signed ranges are copied to be hashed; without memory for the copy the digest stays unchecked.
TEST_F(Limits, NoMemoryForTheSignedRangesLeavesTheDigestUnchecked) {
  std::vector<uint8_t> bytes = ReadBytes(FixturePath(L"sig-adbe.pdf"));
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr);
  ASSERT_NE(doc, nullptr);
  FPDF_SIGNATURE sig = FPDF_GetSignatureObject(doc, 0);
  ASSERT_NE(sig, nullptr);
  int r[4] = {};
  ASSERT_EQ(FPDFSignatureObj_GetByteRange(sig, r, 4), 4ul);
  // The copy's sizes: the first range, both ranges, or twice the first as a vector grows.
  size_t first = (size_t)r[1], both = (size_t)r[1] + r[3];
  size_t contents = FPDFSignatureObj_GetContents(sig, nullptr, 0);
  ASSERT_TRUE(contents != first && contents != both && contents != 2 * first);
  std::vector<SigInfo> sigs;
  {
    FailAllocations fail({first, both, 2 * first});
    sigs = ReadSignatures(doc, bytes);
  }
  ASSERT_EQ(sigs.size(), 1u);
  EXPECT_TRUE(sigs[0].certFound);
  EXPECT_FALSE(sigs[0].digestChecked);
  EXPECT_FALSE(sigs[0].signatureValid);
  for (auto& s : sigs)
    if (s.cert) CertFreeCertificateContext(s.cert);
  sigs = ReadSignatures(doc, bytes);  // with memory the same signature verifies
  ASSERT_EQ(sigs.size(), 1u);
  EXPECT_TRUE(sigs[0].digestChecked);
  EXPECT_TRUE(sigs[0].signatureValid);
  for (auto& s : sigs)
    if (s.cert) CertFreeCertificateContext(s.cert);
  FPDF_CloseDocument(doc);
}

// The raw reader's tables grow with the highest object number; past the budget the file is refused, and
// the rewrite road reports it like any file it cannot rewrite.
TEST_F(Limits, RawReaderRefusesTablesOverTheBudget) {
  std::vector<uint8_t> bytes = ReadBytes(FixturePath(L"plain-3p.pdf"));
  post::RawPdf whole;
  ASSERT_TRUE(whole.Load(bytes));
  size_t slots = whole.objs.size();
  const size_t slot = sizeof(int64_t) + sizeof(post::Obj);
  struct Case {
    size_t budget;
    bool loads;
  };
  for (Case c : {Case{slots * slot, true}, Case{slots * slot - 1, false}, Case{0, false}}) {
    post::g_tableBudget = c.budget;
    post::RawPdf raw;
    EXPECT_EQ(raw.Load(bytes), c.loads) << c.budget;
  }
  // A crafted table entry numbered near the reader's limit is refused under the default budget.
  post::g_tableBudget = kBudget;
  std::string crafted(bytes.begin(), bytes.end());
  size_t xref = crafted.rfind("xref");
  ASSERT_NE(xref, std::string::npos);
  crafted.insert(xref + 5, "19999999 1\n0000000000 00000 f \n");
  size_t sx = crafted.rfind("startxref");
  crafted = crafted.substr(0, sx) + "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  post::RawPdf raw;
  EXPECT_FALSE(raw.Load(std::vector<uint8_t>(crafted.begin(), crafted.end())));

  ASSERT_TRUE(LoadFile(FixturePath(L"plain-3p.pdf"), false, L""));
  post::g_tableBudget = 0;
  App::toast.clear();
  EXPECT_FALSE(RewriteDoc([](post::RawPdf&) { return true; }, true));
  EXPECT_EQ(App::toast.rfind(L"ERROR: This file has a structure the program cannot rewrite yet", 0), 0u);
  EXPECT_FALSE(g_tab->dirty);
  EXPECT_TRUE(g_tab->docUndo.empty());
}

// The printer tests' stand-ins: every file passes the owner check, jobs are kept in a folder of the test
// and recorded under a key of its own.
struct SpoolScope {
  bool (*owner)(HANDLE) = g_spoolOwnedByUser;
  std::wstring (*folder)() = g_printedJobsFolder;
  std::wstring (*key)() = g_printedJobsKey;
  std::wstring file = TempDir() + L"\\printout.pdf";
  static inline std::wstring keepDir;
  static std::wstring Key() { return L"Software\\VarnelDesk\\Test\\PrintedJobs-" + std::to_wstring(GetCurrentProcessId()); }
  SpoolScope() {
    keepDir = TempDir();
    g_spoolOwnedByUser = [](HANDLE) { return true; };
    g_printedJobsFolder = [] { return keepDir; };
    g_printedJobsKey = Key;
  }
  ~SpoolScope() {
    EXPECT_TRUE(RecordedJobs().empty());
    RegDeleteTreeW(HKEY_CURRENT_USER, Key().c_str());
    g_spoolOwnedByUser = owner;
    g_printedJobsFolder = folder;
    g_printedJobsKey = key;
    DeleteFileW(file.c_str());
  }
  // The one file kept, empty when there is not exactly one.
  std::wstring Kept() const {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((keepDir + L"\\*.pdf").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::wstring name = fd.cFileName;
    bool more = FindNextFileW(h, &fd);
    FindClose(h);
    return more ? std::wstring() : keepDir + L"\\" + name;
  }
};

// A print job with no memory to open it is kept where the message says, and reported once.
TEST_F(Limits, NoMemoryForAPrintJobKeepsItAndSaysWhere) {
  SpoolScope spool;
  std::string job = "%PDF-1.4\n" + std::string(4081, ' ') + "\n%%EOF\n";
  ASSERT_TRUE(WriteFileBytes(spool.file, std::vector<uint8_t>(job.begin(), job.end())));
  SpoolWatch watch;
  size_t tabs = g_tabs.size();
  {
    FailAllocations fail({job.size()});
    EXPECT_FALSE(PollSpoolFile(spool.file, watch));  // first sight
    EXPECT_FALSE(PollSpoolFile(spool.file, watch));
    std::wstring kept = spool.Kept();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(App::toast, L"The printed document was not opened. It is kept at:\n" + kept);
    App::toast.clear();
    EXPECT_FALSE(PollSpoolFile(spool.file, watch));
    EXPECT_TRUE(App::toast.empty());
  }
  EXPECT_EQ(g_tabs.size(), tabs);
  EXPECT_EQ(g_tab->pdf.doc, nullptr);
  std::wstring kept = spool.Kept();
  EXPECT_EQ(ReadBytes(kept), std::vector<uint8_t>(job.begin(), job.end()));
  EXPECT_EQ(GetFileAttributesW(spool.file.c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileW(kept.c_str());
}

// Where memory holds one copy of a large job (the 32-bit program), the job opens through the printer as
// it opens directly: the pickup holds no copy of its own while the document loads.
TEST_F(Limits, APrintJobOpensWhereMemoryHoldsOneCopy) {
  SpoolScope spool;
  std::string body = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                     "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n";
  std::string job = "%PDF-1.4\n%" + std::string(3 << 20, 'x') + "\n" + body + "trailer << /Root 1 0 R >>\n%%EOF\n";
  std::vector<uint8_t> bytes(job.begin(), job.end());
  std::wstring direct = TempDir() + L"\\large.pdf";
  ASSERT_TRUE(WriteFileBytes(direct, bytes));
  ASSERT_TRUE(WriteFileBytes(spool.file, bytes));
  {
    OneCopyAtATime one(bytes.size());
    ASSERT_TRUE(LoadFile(direct, true, L""));
    g_tab->pdf.Release();
    std::vector<uint8_t>().swap(g_tab->pdf.bytes);
    SpoolWatch watch;
    EXPECT_FALSE(PollSpoolFile(spool.file, watch));
    EXPECT_TRUE(PollSpoolFile(spool.file, watch)) << std::string(App::toast.begin(), App::toast.end());
  }
  ASSERT_NE(g_tab->pdf.doc, nullptr);
  EXPECT_EQ(g_tab->title, L"Printed document");
  EXPECT_EQ(g_tab->pdf.bytes.size(), bytes.size());
  EXPECT_TRUE(spool.Kept().empty());
  DeleteFileW(direct.c_str());
}

// No memory for any picture of a page pair: the comparison says the pages are too large and opens nothing.
TEST_F(Limits, NoMemoryForTheComparisonPicturesIsTooLarge) {
  const int W = 934, H = 1210;  // the Letter pages of plain-3p.pdf at 110 dpi
  const struct {
    const char* what;
    size_t bytes;
  } cases[] = {
      {"gray page", (size_t)W * H},
      {"cell map", (size_t)((W + 5) / 6) * ((H + 5) / 6)},
      {"rendering", (size_t)W * H * 4},
      {"report picture", (size_t)(2 * W + 78) * (H + 70) * 3},
  };
  App::rcView = {0, 0, 1000, 800};
  for (auto& c : cases) {
    ASSERT_TRUE(LoadFile(FixturePath(L"plain-3p.pdf"), false, L""));
    g_testCompare = FixturePath(L"plain-3p.pdf");
    App::toast.clear();
    {
      FailAllocations fail({c.bytes});
      CompareDocs();
    }
    g_testCompare.clear();
    EXPECT_EQ(App::toast, L"ERROR: The pages are too large to compare") << c.what;
    EXPECT_EQ(g_tabs.size(), 1u) << c.what;
    while (g_tabs.size() > 1) CloseTab((int)g_tabs.size() - 1);
  }
}
}  // namespace
