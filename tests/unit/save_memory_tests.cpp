// The memory a whole-file save holds, and saves that run out of memory at each of their steps.
//
// Every allocation of the program's code passes through this test's operator new, which counts what is held
// and can refuse the k-th allocation of at least kLarge bytes, as a 32-bit program refuses a buffer it has
// no room for.
#include <gtest/gtest.h>
#include <malloc.h>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <fpdf_edit.h>
#include "core/app.h"
#include "core/page_resources.h"
#include "core/save.h"
#include "operations/operations.h"
#include "tests/unit/doc_test.h"
#include "ui/translations.h"

namespace {

constexpr size_t kLarge = 64u << 10;

struct Heap {
  size_t live = 0, peak = 0;
  size_t failLarge = 0;  // the large allocation refused, counted from 1; 0: none
  size_t largeSeen = 0;  // large allocations since failLarge was set
};
Heap g_heap;

void* Take(size_t n) {
  if (g_heap.failLarge && n >= kLarge && ++g_heap.largeSeen == g_heap.failLarge) throw std::bad_alloc();
  void* p = malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  g_heap.live += _msize(p);
  g_heap.peak = std::max(g_heap.peak, g_heap.live);
  return p;
}

void Give(void* p) {
  if (!p) return;
  g_heap.live -= _msize(p);
  free(p);
}

}  // namespace

void* operator new(size_t n) { return Take(n); }
void* operator new[](size_t n) { return Take(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return Take(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }

namespace {

// A save of a scanned document (three pages of one large picture each, and a large stream nothing refers
// to) by one route, and the most it may hold beyond the open document, in whole files of its size.
struct Route {
  const char* name;
  const wchar_t* fixture;
  const wchar_t* openPassword;
  const char* savePassword;
  bool removeSecurity;
  bool typedWord;  // a word is typed on the first page first
  double copies;
};

const Route kRoutes[] = {
    // PDFium's image of the file, pruned and checked where it stands.
    {"save", L"scan-3p.pdf", L"", "", false, false, 1.3},
    {"typed word", L"scan-3p.pdf", L"", "", false, true, 1.3},
    {"object streams", L"scan-3p-objstm.pdf", L"", "", false, false, 1.3},
    // The raw writer holds the parsed document and what it writes.
    {"new password", L"scan-3p.pdf", L"", "pw", false, false, 2.3},
    {"password removed", L"scan-3p-aes.pdf", L"secret", "", true, false, 2.3},
};

class SaveMemoryTest : public DocTest {
 protected:
  void TearDown() override {
    g_heap.failLarge = 0;
    g_en = true;
    DocTest::TearDown();
  }
  // Opens the route's document, makes its change, and leaves the tab dirty.
  static void Ready(const Route& r) {
    Open(r.fixture, r.openPassword);
    g_tab->savePassword = r.savePassword;
    g_tab->removeSecurity = r.removeSecurity;
    if (r.typedWord) {
      FPDF_DOCUMENT d = g_tab->pdf.doc;
      FPDF_PAGE page = g_tab->pdf.Page(0);
      FPDF_PAGEOBJECT word = FPDFPageObj_NewTextObj(d, "Helvetica", 14);
      ASSERT_TRUE(word);
      FPDFText_SetText(word, reinterpret_cast<FPDF_WIDESTRING>(L"Approved"));
      FPDFPageObj_Transform(word, 1, 0, 0, 1, 72, 720);
      FPDFPage_InsertObject(page, word);
      ASSERT_TRUE(FPDFPage_GenerateContent(page));
    }
    SetDirty(true);
  }
  static int PagesOf(const std::wstring& path, const char* password) {
    return PageCountOf(ReadBytes(path), password);
  }
  static const char* ReadPassword(const Route& r) {
    if (*r.savePassword) return r.savePassword;
    return r.removeSecurity || !*r.openPassword ? nullptr : "secret";
  }
};

// A save holds one whole image of the file it writes at a time (two where the raw writer writes it again),
// never the copies each step made of it before.
TEST_F(SaveMemoryTest, ASaveHoldsNoWholeCopyItDoesNotNeed) {
  const std::wstring dir = TempDir();
  for (const Route& r : kRoutes) {
    Ready(r);
    const size_t size = g_tab->pdf.bytes.size();
    const std::wstring out = dir + L"\\" + std::wstring(r.name, r.name + strlen(r.name)) + L".pdf";
    const size_t before = g_heap.live;
    g_heap.peak = before;
    ASSERT_TRUE(SaveTo(out)) << r.name << ": " << testing::PrintToString(App::toast);
    const double copies = double(g_heap.peak - before) / double(size);
    std::printf("%s: peak %.2f whole files beyond the open document\n", r.name, copies);
    EXPECT_LE(copies, r.copies) << r.name;
    EXPECT_EQ(PagesOf(out, ReadPassword(r)), 3) << r.name;
    TearDown();
    SetUp();
  }
}

// Memory runs out at each step of each route in turn: the save stops without ending the program, says why in
// the interface language, and leaves the file on disk and the document as they were; the document then saves.
TEST_F(SaveMemoryTest, RunningOutOfMemoryAtAnyStepChangesNothing) {
  const std::wstring dir = TempDir();
  const std::vector<uint8_t> old = ReadBytes(FixturePath(L"plain-3p.pdf"));
  for (const Route& r : kRoutes) {
    size_t steps = 0;
    for (size_t k = 1;; ++k) {
      const std::string label = std::string(r.name) + ", large allocation " + std::to_string(k);
      Ready(r);
      const std::wstring out = dir + L"\\target.pdf";
      ASSERT_TRUE(WriteFileBytes(out, old)) << label;
      const std::wstring path = g_tab->path;
      g_en = k % 2 == 1;
      g_heap.largeSeen = 0;
      g_heap.failLarge = k;
      const bool saved = SaveTo(out);
      const bool refused = g_heap.largeSeen >= k;
      g_heap.failLarge = 0;
      if (!refused) {
        // Past the last step: the save went through.
        EXPECT_TRUE(saved) << label;
        EXPECT_EQ(PagesOf(out, ReadPassword(r)), 3) << label;
        TearDown();
        SetUp();
        break;
      }
      ++steps;
      EXPECT_FALSE(saved) << label;
      const std::wstring reason = g_en ? L"there is not enough memory" : L"หน่วยความจำไม่พอ";
      const std::wstring lead = g_en ? L"ERROR: Could not save the file:\n" : L"ERROR: บันทึกไฟล์ไม่สำเร็จ:\n";
      EXPECT_EQ(App::toast.rfind(lead + out + L"\n(" + reason, 0), 0u) << label;
      EXPECT_EQ(ReadBytes(out), old) << label;
      EXPECT_TRUE(g_tab->dirty) << label;
      EXPECT_EQ(g_tab->path, path) << label;
      ASSERT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 3) << label;
      const std::wstring again = dir + L"\\again.pdf";
      EXPECT_TRUE(SaveTo(again)) << label;
      EXPECT_EQ(PagesOf(again, ReadPassword(r)), 3) << label;
      TearDown();
      SetUp();
      ASSERT_LT(k, 200u) << r.name;
    }
    EXPECT_GE(steps, 1u) << r.name;
    std::printf("%s: %zu large allocations refused in turn\n", r.name, steps);
  }
}

// The rewrite road (a bookmark added here) makes whole copies of the document too: where memory runs out at
// any of them, the document, its undo steps and its dirty flag stay as they were, and the message says why.
TEST_F(SaveMemoryTest, ARewriteThatRunsOutOfMemoryLeavesTheDocument) {
  size_t steps = 0;
  for (size_t k = 1;; ++k) {
    const std::string label = "large allocation " + std::to_string(k);
    Open(L"scan-3p.pdf");
    g_tab->curPage = 1;
    const size_t undo = g_tab->docUndo.size();
    g_heap.largeSeen = 0;
    g_heap.failLarge = k;
    BmAdd();
    const bool refused = g_heap.largeSeen >= k;
    g_heap.failLarge = 0;
    if (!refused) {
      EXPECT_EQ(g_tab->docUndo.size(), undo + 1) << label;
      EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 3) << label;
      break;
    }
    ++steps;
    EXPECT_NE(App::toast.find(L"(there is not enough memory"), std::wstring::npos) << label;
    EXPECT_EQ(g_tab->docUndo.size(), undo) << label;
    EXPECT_FALSE(g_tab->dirty) << label;
    EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 3) << label;
    TearDown();
    SetUp();
    ASSERT_LT(k, 200u);
  }
  EXPECT_GE(steps, 1u);
}

}  // namespace
