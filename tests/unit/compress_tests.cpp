// Reduce file size: the size texts and thresholds, the base a result has to beat, the target size, the
// decoding budget, streams that share bytes under other dictionaries, and the command on a page of mixed
// images, on a text-only file, on compact files with object streams, on twin images and with a failed reload.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <fpdf_edit.h>
#include "core/app.h"
#include "core/post.h"
#include "core/save.h"
#include "core/undo.h"
#include "operations/compress.h"
#include "operations/operations.h"
#include "tests/unit/doc_test.h"

namespace {

TEST(CompressMath, SizeTextAndThresholds) {
  const std::pair<uint64_t, const wchar_t*> sizes[] = {
      {0, L"0 KB"}, {1536, L"2 KB"}, {1048575, L"1024 KB"}, {1048576, L"1.00 MB"}, {5767168, L"5.50 MB"},
  };
  for (auto& [bytes, text] : sizes) EXPECT_EQ(SizeText(bytes), text) << bytes;
  EXPECT_TRUE(SmallEnough(1000000, 975000));
  EXPECT_EQ(ReducedPercent(1000000, 975000), 3);
  EXPECT_FALSE(SmallEnough(1000000, 980000));
  EXPECT_TRUE(SmallEnough(1000000, 979999));
  EXPECT_EQ(ReducedPercent(1000000, 250000), 75);
  // The base is the smaller of PDFium's re-save and the file the document was loaded from.
  EXPECT_EQ(CompressBase(2000000, 1000000), 1000000u);
  EXPECT_EQ(CompressBase(1000000, 2000000), 1000000u);
  EXPECT_EQ(CompressBase(1500000, 0), 1500000u);  // built in memory: nothing loaded
}

TEST(CompressLookalikes, StreamsSharingBytesUnderOtherDictionariesLeaveTheIndex) {
  const std::vector<uint8_t> photo(20000, 'p'), other(20000, 'q'), alpha(300, 'a'), alpha2(300, 'b');
  struct Object {
    const char* body;
    const std::vector<uint8_t>* data;
  };
  const struct {
    const char* name;
    std::vector<Object> objects;  // object 1 onwards
    std::set<int> kept;
  } cases[] = {
      {"same dictionary", {{"<< /W 9 /Length 20000 >>", &photo}, {"<<  /W 9 /Length 20000 >>", &photo}}, {1, 2}},
      {"/Length written otherwise", {{"<< /W 9 /Length 20000 >>", &photo}, {"<< /W 9 /Length 5 0 R >>", &photo}},
       {1, 2}},
      {"another /Decode",
       {{"<< /W 9 /Decode [1 0] >>", &photo}, {"<< /W 9 >>", &photo}, {"<< /W 9 >>", &other}},
       {3}},
      {"another /ColorSpace", {{"<< /ColorSpace /DeviceGray >>", &photo}, {"<< /ColorSpace /DeviceRGB >>", &photo}},
       {}},
      {"a third twin unlike the first two",
       {{"<< /W 9 >>", &photo}, {"<< /W 9 >>", &photo}, {"<< /W 9 /Interpolate true >>", &photo}},
       {}},
      {"soft masks alike", {{"<< /SMask 3 0 R >>", &photo}, {"<< /SMask 4 0 R >>", &photo}, {"<< /W 1 >>", &alpha},
                            {"<< /W 1 >>", &alpha}},
       {1, 2}},
      {"soft masks unlike", {{"<< /SMask 3 0 R >>", &photo}, {"<< /SMask 4 0 R >>", &photo}, {"<< /W 1 >>", &alpha},
                             {"<< /W 1 >>", &alpha2}},
       {}},
      {"a reference loop", {{"<< /SMask 3 0 R >>", &photo}, {"<< /SMask 4 0 R >>", &photo},
                            {"<< /Up 3 0 R >>", &alpha}, {"<< /Up 4 0 R >>", &alpha}},
       {}},
  };
  for (auto& c : cases) {
    post::RawPdf raw;
    raw.objs.resize(c.objects.size() + 1);
    std::multimap<uint64_t, int> bySize;
    for (size_t i = 0; i < c.objects.size(); ++i) {
      post::Obj& o = raw.objs[i + 1];
      o.present = o.hasStream = true;
      o.body.assign(c.objects[i].body, c.objects[i].body + strlen(c.objects[i].body));
      o.stream = *c.objects[i].data;
      if (o.stream.size() >= 16000) bySize.emplace(o.stream.size(), (int)i + 1);
    }
    DropLookalikes(raw, bySize);
    std::set<int> kept;
    for (auto& [len, num] : bySize) kept.insert(num);
    EXPECT_EQ(kept, c.kept) << c.name;
  }
}

TEST(CompressMath, TargetSizeKeepsTheResolutionAndNeverEnlarges) {
  const struct {
    int w, h;
    double shownW, shownH;
    int dpi, outW, outH;
  } cases[] = {
      {3000, 2000, 5, 10.0 / 3, 150, 750, 500},
      {600, 400, 5, 10.0 / 3, 150, 600, 400},    // already below 150 dpi: kept
      {3000, 2000, 5, 10.0 / 3, 100, 500, 333},
      {3000, 2000, 2, 4, 150, 900, 600},        // the larger need wins
      {10000, 10, 0.2, 0, 100, 20, 1},         // never below one pixel
  };
  for (auto& c : cases) {
    int w = 0, h = 0;
    TargetSize(c.w, c.h, c.shownW, c.shownH, c.dpi, w, h);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " at " << c.dpi;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " at " << c.dpi;
  }
}

TEST(CompressMath, DecodingBudget) {
  const struct {
    uint64_t w, h;
    bool narrow, fits;
  } cases[] = {
      {4000, 4000, true, true},     {4000, 4001, true, false},  {100000, 100000, true, false},
      {4000, 4001, false, true},    {100000, 100000, false, true},
      {4294967295u, 4294967295u, true, false},  // no 32-bit wrap
  };
  for (auto& c : cases) EXPECT_EQ(DecodeFits(c.w, c.h, c.narrow), c.fits) << c.w << "x" << c.h << " " << c.narrow;
}

class CompressTest : public DocTest {
 protected:
  void TearDown() override {
    g_compressReload = ReloadDoc;
    DocTest::TearDown();
  }
};

std::wstring Percent(uint64_t oldSize, uint64_t newSize) {
  wchar_t buf[32];
  swprintf(buf, 32, L"%d%%", ReducedPercent(oldSize, newSize));
  return buf;
}

// Compact files (object streams) re-save larger: the file's own size is what a result has to beat, and
// what both messages quote.
TEST_F(CompressTest, ResultsAreMeasuredAgainstTheFileTheUserHas) {
  const struct {
    const wchar_t* file;
    bool resaveLarger;  // PDFium's re-save of the file is larger than the file
    bool reduced;
    int images;
  } cases[] = {
      {L"compress-objstm-text.pdf", true, false, 0},
      {L"compress-objstm-photo.pdf", true, true, 1},
      {L"compress-images.pdf", false, true, 2},
  };
  for (auto& c : cases) {
    Open(c.file);
    std::vector<uint8_t> file = g_tab->pdf.bytes, resaved;
    ASSERT_TRUE(SaveToMemory(g_tab->pdf.doc, FPDF_REMOVE_SECURITY, resaved)) << c.file;
    if (c.resaveLarger) ASSERT_GT(resaved.size(), file.size() * 21 / 20) << c.file;
    uint64_t base = std::min<uint64_t>(file.size(), resaved.size());
    CompressDoc();
    if (!c.reduced) {
      EXPECT_EQ(App::toast, L"This file cannot be made much smaller, so the document was left unchanged\n\n" +
                                SizeText(base)) << c.file;
      EXPECT_TRUE(g_tab->docUndo.empty()) << c.file;
      EXPECT_FALSE(g_tab->dirty) << c.file;
      EXPECT_EQ(g_tab->pdf.bytes, file) << c.file;
      continue;
    }
    uint64_t now = g_tab->pdf.bytes.size();
    EXPECT_LT(now, base - base / 50) << c.file;
    EXPECT_EQ(App::toast, L"File size reduced\n\n" + SizeText(base) + L"  to  " + SizeText(now) + L"  (smaller by " +
                              Percent(base, now) + L")\nImages recompressed: " + std::to_wstring(c.images) +
                              L"\n\nSave to write the file, or press Ctrl+Z to undo") << c.file;
    EXPECT_EQ(g_tab->docUndo.size(), 1u) << c.file;
    EXPECT_TRUE(g_tab->dirty) << c.file;
  }
}

// Two images drawn from one stream's bytes under other dictionaries stay as they were; twins whose soft
// masks are distinct objects with the same bytes are both re-encoded.
TEST_F(CompressTest, TwinStreamsKeepTheirOwnDictionaries) {
  Open(L"compress-twins.pdf");
  CompressDoc();
  EXPECT_NE(App::toast.find(L"Images recompressed: 2\n\n"), std::wstring::npos) << App::toast;
  post::RawPdf raw;
  ASSERT_TRUE(raw.Load(g_tab->pdf.bytes));
  std::multiset<std::string> flate, jpeg;
  for (auto& o : raw.objs) {
    if (!o.hasStream || post::GetKey(o.body, "/Subtype").find("/Image") == std::string::npos) continue;
    std::string space = post::GetKey(o.body, "/ColorSpace");
    std::string look = space.find("/Indexed") != std::string::npos  ? "palette"
                       : space.find("/DeviceGray") != std::string::npos ? "gray"
                                                                        : "rgb";
    if (!post::GetKey(o.body, "/Decode").empty()) look += " inverted";
    if (!post::GetKey(o.body, "/SMask").empty()) look += " masked";
    (post::GetKey(o.body, "/Filter").find("/DCTDecode") != std::string::npos ? jpeg : flate).insert(look);
  }
  EXPECT_EQ(jpeg, (std::multiset<std::string>{"rgb masked", "rgb masked"}));
  // The twins under other dictionaries, and the two soft masks.
  EXPECT_EQ(flate, (std::multiset<std::string>{"rgb inverted", "rgb", "palette", "gray", "gray", "gray"}));
}

// A reload that fails leaves the document as it was, with no undo step, and says so.
TEST_F(CompressTest, FailedReloadLeavesNoUndoStep) {
  Open(L"compress-images.pdf");
  std::vector<uint8_t> before = g_tab->pdf.bytes;
  g_compressReload = [](std::vector<uint8_t>&&) { return false; };
  CompressDoc();
  EXPECT_EQ(App::toast, L"ERROR: Could not reduce the file size. The document was left unchanged");
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_FALSE(g_tab->dirty);
  EXPECT_EQ(g_tab->pdf.bytes, before);
  EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 1);
}

TEST_F(CompressTest, TextOnlyFileIsLeftAlone) {
  ASSERT_TRUE(LoadFile(FixturePath(L"compress-text.pdf"), false, L""));
  App::toast.clear();
  CompressDoc();
  EXPECT_EQ(App::toast.rfind(L"This file cannot be made much smaller, so the document was left unchanged\n\n", 0), 0u)
      << App::toast;
  EXPECT_TRUE(g_tab->docUndo.empty());
  EXPECT_FALSE(g_tab->dirty);
}

TEST_F(CompressTest, LargePhotoShrinksMasksStayAndUndoRestores) {
  ASSERT_TRUE(LoadFile(FixturePath(L"compress-images.pdf"), false, L""));
  std::vector<uint8_t> before = g_tab->pdf.bytes;
  App::toast.clear();
  CompressDoc();
  EXPECT_EQ(App::toast.rfind(L"File size reduced\n\n", 0), 0u) << App::toast;
  EXPECT_NE(App::toast.find(L"Images recompressed: 2\n\n"), std::wstring::npos) << App::toast;
  ASSERT_EQ(g_tab->docUndo.size(), 1u);
  post::RawPdf raw;
  ASSERT_TRUE(raw.Load(g_tab->pdf.bytes));
  int jpegs = 0, stencil = 0, onebit = 0, keyed = 0, jpx = 0, softMasked = 0;
  for (auto& o : raw.objs) {
    if (!o.hasStream) continue;
    std::string filter = post::GetKey(o.body, "/Filter");
    if (filter.find("/DCTDecode") != std::string::npos) {
      ++jpegs;
      if (post::GetKey(o.body, "/Width").find("750") != std::string::npos)
        EXPECT_NE(post::GetKey(o.body, "/Height").find("500"), std::string::npos);
      if (!post::GetKey(o.body, "/SMask").empty()) ++softMasked;
    }
    if (post::GetKey(o.body, "/ImageMask").find("true") != std::string::npos) ++stencil;
    if (post::GetKey(o.body, "/ColorSpace").find("/DeviceGray") != std::string::npos &&
        post::GetKey(o.body, "/BitsPerComponent").find("1") != std::string::npos)
      ++onebit;
    if (post::GetKey(o.body, "/Mask").find("[") != std::string::npos) ++keyed;
    if (filter.find("/JPXDecode") != std::string::npos) ++jpx;
  }
  EXPECT_EQ(jpegs, 2);
  EXPECT_EQ(softMasked, 1);
  EXPECT_EQ(stencil, 1);
  EXPECT_EQ(onebit, 1);
  EXPECT_EQ(keyed, 1);
  EXPECT_EQ(jpx, 1);
  Undo();
  EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 1);
  post::RawPdf back;
  ASSERT_TRUE(back.Load(g_tab->pdf.bytes));
  int dct = 0;
  for (auto& o : back.objs)
    if (o.hasStream && post::GetKey(o.body, "/Filter").find("/DCTDecode") != std::string::npos) ++dct;
  EXPECT_EQ(dct, 0);
}

}  // namespace
