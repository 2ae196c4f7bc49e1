// Document properties and the signatures viewer's text: formats, rows, dates and the flags.
#include <gtest/gtest.h>
#include "core/app.h"
#include "operations/operations.h"
#include "operations/properties.h"
#include "operations/signatures_viewer.h"
#include "tests/unit/test_support.h"

namespace {

TEST(Properties, SizesAreFormattedAsShown) {
  // The first two entries sit on either side of the switch to megabytes: 1048575 bytes is one
  // short of 1024 * 1024 and still reads as 1024 KB. Kilobytes are shown whole, so 1536 / 1024 =
  // 1.5 gives 2 KB, while megabytes keep two decimals: 5767168 / 1048576 = 5.50.
  const std::pair<uint64_t, const wchar_t*> sizes[] = {
      {1048575, L"1024 KB"}, {1048576, L"1.00 MB"}, {1536, L"2 KB"}, {0, L"0 KB"}, {5767168, L"5.50 MB"},
  };
  for (auto& [bytes, text] : sizes) EXPECT_EQ(FileSizeText(bytes), text);
  // Sizes go in as points, 72 to the inch: 595 / 72 = 8.26 in, and times 25.4 that is 209.9, shown
  // as 210 mm.
  EXPECT_EQ(PageSizeText(595, 842), L"210 x 297 mm  (8.26 x 11.69 in)");
  EXPECT_EQ(PageSizeText(612, 792), L"216 x 279 mm  (8.50 x 11.00 in)");
}

TEST(Properties, RowsAppearOnlyWithValuesAndNoBlankLineEnds) {
  DocFacts f;
  f.pages = 3;
  // curPage counts from 0, so 2 is shown as page 3.
  f.curPage = 2;
  // No page size was set here, so the A4 row comes from the defaults of DocFacts. With no author,
  // dates or signatures there is no second group, and the blank line before it is left out too.
  EXPECT_EQ(PropertiesText(f), L"Location: (not saved yet)\nPages: 3\nSize of page 3: 210 x 297 mm  (8.26 x 11.69 in)");
  f.title = L"a.pdf";
  f.path = L"C:\\d\\a.pdf";
  // The size row depends on this flag; the first text above, built without it, has no such row.
  f.hasSize = true;
  f.size = 1536;
  // The version is held as ten times the number shown: 17 becomes 1.7.
  f.version = 17;
  f.author = L"Jane";
  f.created = L"2024-01-02 03:04:05 (+07:00)";
  f.signatures = 2;
  EXPECT_EQ(PropertiesText(f),
            L"File: a.pdf\nLocation: C:\\d\\a.pdf\nFile size: 2 KB\nPages: 3\n"
            L"Size of page 3: 210 x 297 mm  (8.26 x 11.69 in)\nPDF version: 1.7\n\n"
            L"Author: Jane\nCreated: 2024-01-02 03:04:05 (+07:00)\nDigital signatures: 2");
}

TEST(Properties, FactsOfADocumentOnDisk) {
  g_quiet = true;
  ASSERT_TRUE(LoadFile(FixturePath(L"info-props.pdf"), false, L""));
  g_tab->curPage = 1;
  DocFacts f = ReadDocFacts();
  EXPECT_EQ(f.title, L"info-props.pdf");
  EXPECT_TRUE(f.hasSize);
  // Compared with the bytes on disk, so the fixture can change length without an edit here.
  EXPECT_EQ(f.size, ReadBytes(FixturePath(L"info-props.pdf")).size());
  EXPECT_EQ(f.pages, 3);
  EXPECT_EQ(f.version, 17);
  EXPECT_EQ(f.docTitle, L"Quarterly report");
  EXPECT_EQ(f.keywords, L"q1 sales");
  EXPECT_EQ(f.creator, L"Writer 7");
  EXPECT_EQ(f.created, L"2024-01-02 03:04:05 (+07:00)");
  EXPECT_EQ(f.modified, L"D:2024");  // too short for a date: shown as stored
  EXPECT_EQ(f.signatures, 0);
  // Quiet mode puts the summary into the toast on one line.
  App::toast.clear();
  ShowProperties();
  EXPECT_EQ(App::toast.find(L'\n'), std::wstring::npos);
  // Each line break becomes one space, so the blank line between the groups leaves two spaces
  // before "Title".
  EXPECT_NE(App::toast.find(L"Size of page 2: 210 x 297 mm  (8.26 x 11.69 in) PDF version: 1.7  Title: Quarterly"),
            std::wstring::npos)
      << std::string(App::toast.begin(), App::toast.end());
  g_tab->pdf.Release();
}

TEST(SignaturesViewer, TextFollowsTheFlags) {
  SigInfo s;
  s.signer = L"Alice";
  s.issuer = L"Test CA";
  s.validFrom = L"2024-01-01";
  s.validTo = L"2026-01-01";
  s.signTime = L"2024-05-06 07:08:09 (UTC)";
  s.reason = L"Approved";
  // Every flag starts out good, so each case below shows the effect of a single change.
  s.certFound = s.digestChecked = s.signatureValid = s.coversWholeFile = s.chainTrusted = true;
  EXPECT_EQ(SigText(s, 0, 2),
            L"Signature 1 / 2\n\nSigned by: Alice\nCertificate issued by: Test CA\n"
            L"Certificate valid: 2024-01-01 to 2026-01-01\nSigning time (as stated in the file): 2024-05-06 07:08:09 (UTC)\n"
            L"Reason: Approved\n\nSignature validity: Valid. The signed content has not been changed\n"
            L"Signature coverage: Covers the whole file\nCertificate trust: Windows trusts the issuer of this certificate\n");

  const struct {
    void (*change)(SigInfo&);
    const wchar_t* line;
  } cases[] = {
      {[](SigInfo& x) { x.signatureValid = false; }, L"Signature validity: Invalid, or the document was changed after signing\n"},
      {[](SigInfo& x) { x.digestChecked = false; },
       L"Signature validity: Cannot be checked (this signature type is not supported yet)\n"},
      {[](SigInfo& x) { x.coversWholeFile = false; },
       L"Signature coverage: Does not cover the whole file (data was added after signing, or another signature follows)\n"},
      {[](SigInfo& x) { x.chainTrusted = false; },
       L"Certificate trust: Windows does not know the issuer of this certificate, or it has expired\n"},
      {[](SigInfo& x) { x.certFound = false; }, L"Certificate valid: (not available)\n"},
      {[](SigInfo& x) { x.certFound = false; }, L"Certificate trust: (not available)\n"},
      {[](SigInfo& x) { x.signer.clear(); }, L"Signed by: (not available)\n"},
      {[](SigInfo& x) { x.issuer.clear(); }, L"Certificate issued by: (not available)\n"},
      {[](SigInfo& x) { x.signTime.clear(); }, L"Signing time (as stated in the file): (not available)\n"},
  };
  for (auto& c : cases) {
    // A fresh copy for each case keeps the changes from adding up.
    SigInfo t = s;
    c.change(t);
    std::wstring text = SigText(t, 1, 2);
    // rfind from position 0 can match only at the start, which makes this a prefix test. Index 1
    // is shown as 2.
    EXPECT_EQ(text.rfind(L"Signature 2 / 2\n\n", 0), 0u);
    EXPECT_NE(text.find(c.line), std::wstring::npos) << std::string(text.begin(), text.end());
  }
  // An empty reason drops its row altogether, unlike the signer, issuer and signing time, which
  // stay as "(not available)".
  s.reason.clear();
  EXPECT_EQ(SigText(s, 0, 1).find(L"Reason"), std::wstring::npos);
}

TEST(SignaturesViewer, QuietModeShowsTheFirstSignatureOnOneLine) {
  g_quiet = true;
  ASSERT_TRUE(LoadFile(FixturePath(L"sig-adbe.pdf"), false, L""));
  ASSERT_FALSE(g_tab->sigs.empty());
  App::toast.clear();
  ShowSignatures();
  // The total after the slash is left open, so only the position of the signature is fixed here.
  EXPECT_EQ(App::toast.rfind(L"Signature 1 / ", 0), 0u);
  EXPECT_NE(App::toast.find(L"  Signed by: "), std::wstring::npos);
  EXPECT_EQ(App::toast.find(L'\n'), std::wstring::npos);
  ASSERT_TRUE(LoadFile(FixturePath(L"plain-3p.pdf"), false, L""));
  ShowSignatures();
  EXPECT_EQ(App::toast, L"This document has no digital signature");
  g_tab->pdf.Release();
  ShowSignatures();
  EXPECT_EQ(App::toast, L"This document has no digital signature");
}

}  // namespace
