// The saved-signature store: names, stroke files, listing, and importing pictures of ink.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <regex>
#include <string>
#include <vector>
#include "core/app.h"
#include "editing/editing.h"
#include "editing/signature_store.h"
#include "operations/pixel_budget.h"
#include "tests/unit/picture_files.h"
#include "tests/unit/test_support.h"

using namespace pictest;

namespace {
// Empties the store before and after each test (the tests run in their own Wine prefix).
void ClearStore() {
  std::wstring dir = SigDir();
  WIN32_FIND_DATAW fd{};
  HANDLE f = FindFirstFileW((dir + L"\\*").c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) return;
  do {
    // The wildcard also returns "." and "..", which carry the directory attribute, so this test
    // skips them along with any real subfolder.
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((dir + L"\\" + fd.cFileName).c_str());
  } while (FindNextFileW(f, &fd));
  FindClose(f);
}

class Store : public testing::Test {
 protected:
  // Clearing before the test as well as after it keeps files left by an interrupted run out of the
  // listing counts.
  void SetUp() override { ClearStore(); }
  void TearDown() override {
    ClearStore();
    // The pixel cap is a global that the budget test lowers to about 5000. Without this reset,
    // later imports in the same process would be refused.
    g_pixelCap = DefaultPixelCap();
  }
  std::wstring dir_ = TempDir();
};

TEST_F(Store, FolderAndTimeStampedNames) {
  wchar_t appdata[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appdata)));
  std::wstring dir = SigDir();
  EXPECT_EQ(dir, std::wstring(appdata) + L"\\VarnelDesk\\signatures");
  EXPECT_NE(GetFileAttributesW(dir.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  std::wstring path = NewSigPath(L".png");
  // With a start position of 0, rfind can match only at the very front, so this is a prefix check,
  // and the substr below is sure to cut at the right place.
  ASSERT_EQ(path.rfind(dir + L"\\", 0), 0u);
  std::wstring name = path.substr(dir.size() + 1);
  EXPECT_TRUE(std::regex_match(name, std::wregex(LR"(sig-\d{8}-\d{6}-\d{3}\.png)"))) << Utf8(name);
  SYSTEMTIME st{};
  GetLocalTime(&st);
  wchar_t day[16];
  swprintf(day, 16, L"sig-%04d%02d%02d", st.wYear, st.wMonth, st.wDay);
  // Twelve characters are "sig-" plus eight date digits. The time of day is left out of the
  // comparison because the clock moves on between the two calls.
  EXPECT_EQ(name.substr(0, 12), day);
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "only the name is formed";
}

TEST_F(Store, StrokeTextRoundTrip) {
  Strokes strokes = {{{10.04f, -2.96f}, {100.26f, 33.33f}}, {{7.0f, 8.0f}}};
  std::string text = SigText(strokes);
  // One line per stroke, each point closed by a semicolon, coordinates rounded to one decimal:
  // -2.96 becomes -3.0 and 100.26 becomes 100.3.
  EXPECT_EQ(text, "10.0,-3.0;100.3,33.3;\n7.0,8.0;\n");
  Strokes back = ParseSig(text.data(), text.size());
  ASSERT_EQ(back.size(), 2u);
  ASSERT_EQ(back[0].size(), 2u);
  ASSERT_EQ(back[1].size(), 1u);
  // The values read back are the rounded ones, not the originals, so a save loses anything finer
  // than a tenth.
  EXPECT_FLOAT_EQ(back[0][0].X, 10.0f);
  EXPECT_FLOAT_EQ(back[0][0].Y, -3.0f);
  EXPECT_FLOAT_EQ(back[0][1].Y, 33.3f);
  EXPECT_FLOAT_EQ(back[1][0].X, 7.0f);
}

TEST_F(Store, StrokeParsingIsLenient) {
  struct Case {
    std::string text;
    std::vector<size_t> points;  // per stroke
  } cases[] = {
      {"", {}},
      {"\n\n", {}},
      {"junk\n;;\n", {}},
      {"1,2;3,4", {2}},                       // no final line feed
      {" 1, 2; x,y;5,6;\n", {2}},             // blanks skipped, an unreadable point skipped
      {"1,2;\r\n3,4;\n", {1, 1}},             // a carriage return is no point
      {"1,2;3,4;\n\n5,6;\n", {2, 1}},         // an empty line is dropped
      {"1e1,2.5;-0.5,+3;\n", {2}},
  };
  for (const auto& c : cases) {
    Strokes s = ParseSig(c.text.data(), c.text.size());
    std::vector<size_t> got;
    for (const auto& stroke : s) got.push_back(stroke.size());
    // Comparing the vectors checks the number of strokes as well as the points in each. A line
    // without a readable point must yield no stroke at all, not an empty one.
    EXPECT_EQ(got, c.points) << c.text;
  }
}

TEST_F(Store, ListingTakesUsableFilesInTimeOrder) {
  std::wstring d = SigDir();
  struct File {
    const wchar_t* name;
    std::string text;
  } files[] = {
      {L"sig-20240102-090000-000.sig", "1,1;5,5;\n"},
      {L"sig-20240101-120000-000.sig", "1,2;3,4;\n5,6;\n"},
      {L"sig-20240101-120000-000.png", "not read here"},
      {L"sig-20231231-235959-999.PNG", "capitals"},
      {L"sig-20240103-000000-000.sig", ""},
      {L"sig-20240104-000000-000.sig", "no points\n"},
      {L"sig-20240105-000000-000.txt", "1,2;\n"},
      {L"sig-20240106-000000-000.jpg", "x"},
      {L"other-20240107.sig", "1,2;\n"},
  };
  // The files are written out of time order. Five of the nine must drop out: the empty one, the
  // one without points, the .txt, the .jpg and the one without the "sig-" prefix.
  for (const auto& f : files) ASSERT_TRUE(WriteBytes(d + L"\\" + f.name, {f.text.begin(), f.text.end()}));
  auto list = LoadSigs();
  ASSERT_EQ(list.size(), 4u);
  // The stamp has a fixed width, so ordering by name is also ordering by time. The extension
  // counts in capitals too.
  EXPECT_EQ(list[0].path, d + L"\\sig-20231231-235959-999.PNG");
  EXPECT_TRUE(list[0].isImage);
  EXPECT_EQ(list[1].path, d + L"\\sig-20240101-120000-000.png") << "of one time stamp the image first";
  EXPECT_TRUE(list[1].isImage);
  // This file holds plain text instead of a picture and is still listed, so an image entry is
  // taken by its name, without decoding.
  EXPECT_TRUE(list[1].strokes.empty());
  EXPECT_EQ(list[2].path, d + L"\\sig-20240101-120000-000.sig");
  EXPECT_FALSE(list[2].isImage);
  ASSERT_EQ(list[2].strokes.size(), 2u);
  EXPECT_EQ(list[2].strokes[0].size(), 2u);
  EXPECT_EQ(list[2].strokes[1].size(), 1u);
  EXPECT_EQ(list[3].path, d + L"\\sig-20240102-090000-000.sig");
}

TEST_F(Store, SavedDrawingListsLast) {
  std::wstring d = SigDir();
  // A stamp from the year 2000 sorts before whatever name SaveSig forms from the current clock,
  // which makes the new drawing list[1].
  ASSERT_TRUE(WriteBytes(d + L"\\sig-20000101-000000-000.sig", {'1', ',', '1', ';', '\n'}));
  Strokes s = {{{0.5f, 1.26f}, {20.0f, 3.0f}}};
  ASSERT_TRUE(SaveSig(s));
  auto list = LoadSigs();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(ReadBytes(list[1].path), (std::vector<uint8_t>{'0', '.', '5', ',', '1', '.', '3', ';', '2', '0', '.', '0',
                                                           ',', '3', '.', '0', ';', '\n'}));
}

TEST(InkAlpha, DarknessToAlpha) {
  struct Case {
    int r, g, b, alpha;
  } cases[] = {
      {0, 0, 0, 255},       {255, 255, 255, 0},   {232, 232, 232, 0},  // L = 23200: background
      {231, 231, 231, 3},   {161, 161, 161, 251},                      // L = 23100 and 16100
      {160, 160, 160, 255}, {200, 200, 200, 113}, {0, 0, 255, 255},    // blue ink is dark
      {255, 255, 0, 21},  // yellow: L = 22695
  };
  // L is a weighted channel sum with weights adding up to 100. It is divided by 100 with
  // truncation before scaling: yellow gives 22695 / 100 = 226, then (232 - 226) * 255 / 72 = 21.
  // Scaling the undivided sum would give 17. From 160 down the result is held at 255; from 232 up
  // it is 0.
  for (const auto& c : cases) EXPECT_EQ(InkAlpha(c.r, c.g, c.b), c.alpha) << c.r << " " << c.g << " " << c.b;
}

// Imports a picture into the store; the written PNG's pixels, or none when the import failed.
struct Imported {
  bool ok = false;
  Pixels px;
};

Imported Import(const std::wstring& src) {
  Imported r;
  std::wstring dst = NewSigPath(L".png");
  r.ok = ImportSigImage(src, dst);
  // The result is read back from the written file, so the tests judge what the store really holds.
  if (r.ok) r.px = ReadPicture(dst);
  else EXPECT_EQ(GetFileAttributesW(dst.c_str()), INVALID_FILE_ATTRIBUTES) << "a failed import writes nothing";
  return r;
}

TEST_F(Store, ImportOpaqueInkOnWhite) {
  // A black bar from (40, 30) to (159, 49) with a gray anti-aliased column at x = 160.
  std::wstring src = dir_ + L"\\scan.png";
  ASSERT_TRUE(WritePicture(src, 300, 120, [](int x, int y) -> uint32_t {
    if (y >= 30 && y < 50 && x >= 40 && x < 160) return 0xFF000000;
    if (y >= 30 && y < 50 && x == 160) return 0xFFC8C8C8;  // L = 20000
    return 0xFFFFFFFF;
  }));
  Imported r = Import(src);
  ASSERT_TRUE(r.ok);
  // Crop: ink box (40..160, 30..49) plus 6 on every side.
  ASSERT_EQ(r.px.w, 121 + 12);
  ASSERT_EQ(r.px.h, 20 + 12);
  EXPECT_EQ(r.px.A(0, 0), 0) << "background transparent";
  // Crop coordinates are the 6-pixel margin plus the offset within the ink box; this pixel was
  // (90, 40) in the source.
  EXPECT_EQ(r.px.A(6 + 50, 6 + 10), 255) << "ink opaque";
  EXPECT_EQ(r.px.R(6 + 50, 6 + 10), 0) << "colours kept";
  // Source column 160 lies 120 to the right of the box's left edge at 40. Its gray of 200 gives 32
  // * 255 / 72 = 113.
  EXPECT_EQ(r.px.A(6 + 120, 6 + 10), (232 - 200) * 255 / 72) << "gray edge partly transparent";
}

TEST_F(Store, ImportScalesWidePicturesTo1600) {
  // Ink touches the left and right edges: the crop keeps the whole (scaled) width; the margin stops at the edge.
  std::wstring src = dir_ + L"\\wide.png";
  ASSERT_TRUE(WritePicture(src, 3200, 1000, [](int x, int y) -> uint32_t {
    return (x < 200 || x >= 3000) && y >= 400 && y < 600 ? 0xFF000000 : 0xFFFFFFFF;
  }));
  Imported r = Import(src);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.px.w, 1600);
  // Halving the picture moves rows 400..599 to 200..299. The tolerance leaves room for resampling
  // to blur the edge rows.
  EXPECT_NEAR(r.px.h, 100 + 12, 2) << "rows 200..299 of 500, with the margin";
  EXPECT_EQ(r.px.A(0, r.px.h / 2), 255);

  std::wstring exact = dir_ + L"\\exact.png";
  // Ink fills every row of columns 0..2 and 1597..1599, so the ink box is the whole picture and no
  // margin can be added.
  ASSERT_TRUE(WritePicture(exact, 1600, 50, [](int x, int) -> uint32_t { return x < 3 || x > 1596 ? 0xFF000000 : 0xFFFFFFFF; }));
  r = Import(exact);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.px.w, 1600) << "1600 wide is not scaled";
  EXPECT_EQ(r.px.h, 50);
}

TEST_F(Store, ImportKeepsOwnTransparency) {
  // Half-transparent red ink on a transparent background: alpha kept, even for light ink.
  std::wstring src = dir_ + L"\\own.png";
  ASSERT_TRUE(WritePicture(src, 100, 100, [](int x, int y) -> uint32_t {
    if (x >= 20 && x < 40 && y >= 20 && y < 80) return 0x80FF0000;
    // Gray 240 is above the 232 limit and would count as background in an opaque picture.
    if (x >= 60 && x < 70 && y >= 20 && y < 80) return 0xFFF0F0F0;  // light but opaque: ink here
    return 0x00FFFFFF;
  }));
  Imported r = Import(src);
  ASSERT_TRUE(r.ok);
  // The box spans columns 20..69, which holds only if the light bar counts as ink; the red bar
  // alone would give 20 + 12.
  EXPECT_EQ(r.px.w, 50 + 12);
  EXPECT_EQ(r.px.h, 60 + 12);
  EXPECT_NEAR(r.px.A(6 + 10, 6 + 30), 0x80, 1);
  EXPECT_EQ(r.px.A(6 + 45, 6 + 30), 255);
}

TEST_F(Store, ImportRefusals) {
  std::wstring white = dir_ + L"\\white.png", tiny = dir_ + L"\\tiny.png", text = dir_ + L"\\text.png",
               faint = dir_ + L"\\faint.png";
  ASSERT_TRUE(WritePicture(white, 50, 50, [](int, int) { return 0xFFFFFFFFu; }));
  // Every pixel here is black, so the refusal comes from the one-pixel width and not from a lack
  // of ink.
  ASSERT_TRUE(WritePicture(tiny, 1, 40, [](int, int) { return 0xFF000000u; }));
  ASSERT_TRUE(WriteBytes(text, {'h', 'e', 'l', 'l', 'o'}));
  // Transparent except alpha 24: below the crop threshold.
  ASSERT_TRUE(WritePicture(faint, 20, 20, [](int x, int) { return x == 5 ? 0x18000000u : 0u; }));
  for (const auto& src : {white, tiny, text, faint, dir_ + L"\\missing.png"}) {
    EXPECT_FALSE(Import(src).ok) << Utf8(src);
  }
  // A PNG left behind would be listed whatever it contains, so an empty list shows that no refused
  // import reached the store.
  EXPECT_TRUE(LoadSigs().empty());
}

TEST_F(Store, ImportWithinThePixelBudget) {
  std::wstring src = dir_ + L"\\ink.png";
  ASSERT_TRUE(WritePicture(src, 100, 50, [](int x, int) { return x == 50 ? 0xFF000000u : 0xFFFFFFFFu; }));
  // The picture has 100 * 50 = 5000 pixels. One less refuses it and exactly 5000 admits it, so the
  // cap is inclusive.
  g_pixelCap = 4999;
  EXPECT_FALSE(Import(src).ok);
  g_pixelCap = 5000;
  EXPECT_TRUE(Import(src).ok);
}
}  // namespace
