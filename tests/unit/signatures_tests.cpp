// Digital signatures: reading and verification of signed fixtures, byte ranges, dates and the status text.
#include <gtest/gtest.h>
#include <climits>
#include <cstddef>
#include <fstream>
#include <map>
#include "core/app.h"
#include "core/signatures.h"
#include "operations/operations.h"
#include "shell/commands.h"
#include "ui/translations.h"
#include "tests/unit/test_support.h"

namespace {
struct SigCase {
  const wchar_t* file;
  const char* subFilter;
  bool digestChecked, signatureValid, coversWholeFile;
  const wchar_t* reason;
};

// Signed fixtures made by tests/fixtures/sign_pdf.py with a test CA and signer.
const SigCase kSigCases[] = {
    {L"sig-adbe.pdf", "adbe.pkcs7.detached", true, true, true, L"test signature"},
    {L"sig-etsi.pdf", "ETSI.CAdES.detached", true, true, true, L"ทดสอบลายเซ็น"},
    {L"sig-appended.pdf", "adbe.pkcs7.detached", true, true, false, L"test signature"},
    {L"sig-tampered.pdf", "adbe.pkcs7.detached", true, false, true, L"test signature"},
    {L"sig-negative.pdf", "adbe.pkcs7.detached", false, false, false, L"test signature"},
    {L"sig-past-end.pdf", "adbe.pkcs7.detached", false, false, false, L"test signature"},
    {L"sig-overflow.pdf", "adbe.pkcs7.detached", false, false, false, L"test signature"},
    {L"sig-offset-start.pdf", "adbe.pkcs7.detached", true, true, false, L"test signature"},
    {L"sig-wide-gap.pdf", "adbe.pkcs7.detached", true, true, false, L"test signature"},
    {L"sig-overlap.pdf", "adbe.pkcs7.detached", true, false, false, L"test signature"},
    {L"sig-sha1-enveloping.pdf", "adbe.pkcs7.sha1", false, false, true, L"test signature"},
    // Below the top of the field tree: under a named parent, two levels down, a kid of a /FT /Sig parent.
    {L"sig-kid.pdf", "adbe.pkcs7.detached", true, true, true, L"test signature"},
    {L"sig-deep.pdf", "adbe.pkcs7.detached", true, true, true, L"test signature"},
    {L"sig-inherited.pdf", "adbe.pkcs7.detached", true, true, true, L"test signature"},
    // Its signature string is broken into lines of hex digits.
    {L"sig-wrapped.pdf", "adbe.pkcs7.detached", true, true, true, L"test signature"},
};

std::vector<SigInfo> SigsOf(const std::wstring& path) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr);
  if (!doc) return {};
  std::vector<SigInfo> sigs = ReadSignatures(doc, bytes);
  FPDF_CloseDocument(doc);
  return sigs;
}

void FreeCerts(std::vector<SigInfo>& sigs) {
  for (auto& s : sigs)
    if (s.cert) CertFreeCertificateContext(s.cert);
}

TEST(Signatures, FixtureTable) {
  for (const SigCase& c : kSigCases) {
    SCOPED_TRACE(testing::Message() << Utf8(c.file));
    std::vector<SigInfo> sigs = SigsOf(FixturePath(c.file));
    ASSERT_EQ(sigs.size(), 1u);
    const SigInfo& s = sigs[0];
    EXPECT_EQ(s.subFilter, c.subFilter);
    EXPECT_TRUE(s.certFound);
    EXPECT_NE(s.cert, nullptr);
    EXPECT_EQ(s.signer, L"VarnelDesk Test Signer");
    EXPECT_EQ(s.issuer, L"VarnelDesk Test CA");
    EXPECT_EQ(s.validFrom, L"2020-01-01");
    EXPECT_EQ(s.validTo, L"2045-01-01");
    EXPECT_EQ(s.signTime, L"2024-01-31 09:30:05 (+07:00)");
    EXPECT_EQ(s.reason, c.reason);
    EXPECT_EQ(s.digestChecked, c.digestChecked);
    EXPECT_EQ(s.signatureValid, c.signatureValid);
    EXPECT_EQ(s.coversWholeFile, c.coversWholeFile);
    EXPECT_FALSE(s.chainTrusted);  // the test CA is not a trusted root
    FreeCerts(sigs);
  }
}

// The test CA as the one trusted root of a chain engine: the signer's chain is trusted. The product builds
// chains with the default engine, where the test CA is unknown (the table above).
TEST(Signatures, ChainTrustedUnderAnEngineThatTrustsTheCA) {
  std::vector<uint8_t> pem = ReadBytes(FixturePath(L"signer\\ca.pem"));
  ASSERT_FALSE(pem.empty());
  DWORD size = 0;
  ASSERT_TRUE(CryptStringToBinaryA((const char*)pem.data(), (DWORD)pem.size(), CRYPT_STRING_BASE64HEADER, nullptr,
                                   &size, nullptr, nullptr));
  std::vector<BYTE> der(size);
  ASSERT_TRUE(CryptStringToBinaryA((const char*)pem.data(), (DWORD)pem.size(), CRYPT_STRING_BASE64HEADER,
                                   der.data(), &size, nullptr, nullptr));
  HCERTSTORE roots = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  ASSERT_NE(roots, nullptr);
  ASSERT_TRUE(CertAddEncodedCertificateToStore(roots, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_ALWAYS,
                                               nullptr));
  CERT_CHAIN_ENGINE_CONFIG config{};
  // The size up to the exclusive stores, which every system that has them accepts.
  config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveTrustedPeople) + sizeof(HCERTSTORE);
  config.hExclusiveRoot = roots;
  HCERTCHAINENGINE engine = nullptr;
  ASSERT_TRUE(CertCreateCertificateChainEngine(&config, &engine));

  for (const wchar_t* file : {L"sig-adbe.pdf", L"sig-etsi.pdf", L"sig-tampered.pdf"}) {
    SCOPED_TRACE(Utf8(file));
    std::vector<uint8_t> bytes = ReadBytes(FixturePath(file));
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), nullptr);
    ASSERT_NE(doc, nullptr);
    std::vector<SigInfo> sigs = ReadSignatures(doc, bytes, engine);
    ASSERT_EQ(sigs.size(), 1u);
    EXPECT_TRUE(sigs[0].chainTrusted);  // trust is of the certificate, not of the signed bytes
    FreeCerts(sigs);
    sigs = ReadSignatures(doc, bytes);
    ASSERT_EQ(sigs.size(), 1u);
    EXPECT_FALSE(sigs[0].chainTrusted);
    FreeCerts(sigs);
    FPDF_CloseDocument(doc);
  }
  CertFreeCertificateChainEngine(engine);
  CertCloseStore(roots, 0);
}

// poppler's pdfsig, run when the fixtures were made, agrees on which detached signatures verify.
TEST(Signatures, AgreesWithPdfsig) {
  std::ifstream f(FixturePath(L"sig-pdfsig.txt").c_str());
  if (!f) GTEST_SKIP() << "pdfsig was not available when the fixtures were made";
  std::map<std::string, bool> theirs;
  std::string name, verdict;
  while (f >> name >> verdict) theirs[name] = verdict == "valid";
  for (const SigCase& c : kSigCases) {
    if (std::string(c.subFilter) == "adbe.pkcs7.sha1") continue;  // not verified by design
    std::string n = Utf8(c.file);
    ASSERT_TRUE(theirs.count(n)) << n;
    EXPECT_EQ(theirs[n], c.signatureValid) << n;
  }
}

TEST(Signatures, DocumentWithoutSignatures) {
  EXPECT_TRUE(SigsOf(FixturePath(L"plain-3p.pdf")).empty());
  EXPECT_TRUE(ReadSignatures(nullptr, {}).empty());
}

// Loading marks a signed tab read-only and keeps the certificates until the next document replaces them.
TEST(Signatures, LoadingSetsSignedState) {
  g_quiet = true;
  ASSERT_TRUE(LoadFile(FixturePath(L"sig-etsi.pdf"), false, L""));
  EXPECT_TRUE(g_tab->isSigned);
  ASSERT_EQ(g_tab->sigs.size(), 1u);
  EXPECT_TRUE(g_tab->sigs[0].signatureValid);
  EXPECT_EQ(App::tool, Tool::Select);
  ASSERT_TRUE(LoadFile(FixturePath(L"plain-3p.pdf"), false, L""));
  EXPECT_FALSE(g_tab->isSigned);
  EXPECT_TRUE(g_tab->sigs.empty());
  g_tab->pdf.Release();
}

// A signature anywhere in the field tree is listed and checked, and makes the document read-only, as one at
// the top does.
TEST(Signatures, SignaturesAnywhereInTheFormMakeTheDocumentReadOnly) {
  g_quiet = true;
  g_en = true;
  for (const wchar_t* file :
       {L"sig-adbe.pdf", L"sig-kid.pdf", L"sig-deep.pdf", L"sig-inherited.pdf", L"sig-wrapped.pdf"}) {
    SCOPED_TRACE(Utf8(file));
    ASSERT_TRUE(LoadFile(FixturePath(file), false, L""));
    EXPECT_TRUE(g_tab->isSigned);
    EXPECT_TRUE(g_tab->ReadOnly());
    ASSERT_EQ(g_tab->sigs.size(), 1u);
    ShowSignatures();
    EXPECT_EQ(App::toast.rfind(L"Signature 1 / 1 ", 0), 0u) << Utf8(App::toast);
    EXPECT_NE(App::toast.find(L"Valid. The signed content has not been changed"), std::wstring::npos);
    EXPECT_NE(App::toast.find(L"Covers the whole file"), std::wstring::npos);
    App::toast.clear();
    Command(1033, -1);  // an edit is refused
    EXPECT_EQ(App::toast, L"This document is digitally signed and cannot be edited");
    EXPECT_FALSE(g_tab->dirty);
  }
  g_tab->pdf.Release();
}

// A signed document refuses every command that would change it, and stays as it was loaded.
TEST(Signatures, SignedDocumentRefusesEditCommands) {
  g_quiet = true;
  g_en = true;
  ASSERT_TRUE(LoadFile(FixturePath(L"sig-adbe.pdf"), false, L""));
  const std::vector<uint8_t> loaded = g_tab->pdf.bytes;
  std::vector<int> ids;
  for (int id = 1000; id <= 1119; ++id)
    if (IsEditCmd(id)) ids.push_back(id);
  EXPECT_EQ(ids.size(), 35u);
  for (int id : {7100, 7109, 7200, 7209}) ids.push_back(id);  // stamps
  for (int id : ids) {
    App::toast.clear();
    Command(id, -1);
    EXPECT_EQ(App::toast, L"This document is digitally signed and cannot be edited") << id;
    EXPECT_FALSE(g_tab->dirty) << id;
    EXPECT_FALSE(g_tab->organize) << id;
    EXPECT_TRUE(g_tab->docUndo.empty() && g_tab->objUndo.empty() && g_tab->added.empty()) << id;
    EXPECT_EQ(App::tool, Tool::Select) << id;
  }
  EXPECT_EQ(g_tab->pdf.bytes, loaded);
  EXPECT_EQ(FPDF_GetPageCount(g_tab->pdf.doc), 1);
  EXPECT_TRUE(g_tab->isSigned);
  g_tab->pdf.Release();
}

struct CorpusCase {
  const wchar_t* file;
  bool certFound, digestChecked, signatureValid, coversWholeFile;
};

TEST(Signatures, RealWorldFiles) {
  wchar_t dir[1024] = {};
  if (!GetEnvironmentVariableW(L"VARNEL_CORPUS", dir, 1024)) GTEST_SKIP() << "no corpus";
  std::wstring base = dir;
  if (!base.empty() && base[0] == L'/') base = L"Z:" + base;
  for (auto& ch : base)
    if (ch == L'/') ch = L'\\';
  const CorpusCase cases[] = {
      {L"signed-pkcs7-valid.pdf", true, true, true, true},
      {L"signed-pkcs7-valid-2011.pdf", true, true, true, true},
      // Its ByteRange runs past the end and its signature string is not in the file any more.
      {L"signed-pkcs7-partial-coverage.pdf", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << Utf8(c.file));
    std::wstring path = base + L"\\" + c.file;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    std::vector<SigInfo> sigs = SigsOf(path);
    ASSERT_FALSE(sigs.empty());
    const SigInfo& s = sigs.back();
    EXPECT_EQ(s.certFound, c.certFound);
    EXPECT_EQ(s.signer.empty(), !c.certFound);
    EXPECT_EQ(s.digestChecked, c.digestChecked);
    EXPECT_EQ(s.signatureValid, c.signatureValid);
    EXPECT_EQ(s.coversWholeFile, c.coversWholeFile);
    FreeCerts(sigs);
  }
}

struct RangeCase {
  std::vector<int> ranges;
  size_t contentsLen;
  bool wellFormed, covers;
};

// A 100-byte file whose signature string "<...>" takes bytes 40 to 49 (4 bytes of contents as hex), and
// two more: the same digits broken by white space at 50 to 69, and a string holding a letter that is no
// hex digit at 80 to 89.
TEST(Signatures, ByteRangeRules) {
  std::vector<uint8_t> file(100, 'x');
  const std::string strings[][2] = {{"<0a1B2c3D>", "40"}, {"<0a\r\n1B 2c\n\t3D\f\n   >", "50"}, {"<0a1B2x3D>", "80"}};
  for (const auto& [text, at] : strings) std::copy(text.begin(), text.end(), file.begin() + std::stoi(at));
  const RangeCase cases[] = {
      {{0, 40, 50, 50}, 4, true, true},
      {{0, 40, 50, 40}, 4, true, false},             // bytes appended after the signed range
      {{0, 40, 50, 51}, 4, false, false},            // past the end
      {{-1, 40, 50, 50}, 4, false, false},           // negative start
      {{0, 40, 50, -50}, 4, false, false},           // negative length
      {{0, 40, 2147483000, 2147483000}, 4, false, false},  // 32-bit sums would wrap
      {{2147483600, 2147483600, 50, 50}, 4, false, false},
      {{0, INT_MAX, 50, 50}, 4, false, false},
      {{0, 40, 101, 0}, 4, false, false},
      {{0, 40, 100, 0}, 4, true, false},
      {{1, 39, 50, 50}, 4, true, false},             // first range not at 0
      {{0, 60, 50, 50}, 4, true, false},             // overlapping ranges
      {{0, 38, 50, 50}, 4, true, false},             // gap wider than the signature string
      {{0, 40, 50, 50}, 3, true, false},             // gap does not match the contents length
      {{0, 41, 49, 51}, 3, true, false},             // gap not bounded by '<' and '>'
      {{0, 50, 70, 30}, 4, true, true},              // hex digits broken into lines
      {{0, 50, 70, 30}, 5, true, false},
      {{0, 60, 70, 30}, 4, true, false},             // gap not bounded by '<'
      {{0, 80, 90, 10}, 4, true, false},             // a letter that is no hex digit in the gap
      {{0, 40, 50}, 4, false, false},
      {{0, 40, 50, 50, 0, 0}, 4, false, false},
      {{}, 4, false, false},
  };
  for (const auto& c : cases) {
    RangeVerdict v = CheckByteRange(c.ranges, file, c.contentsLen);
    std::string what;
    for (int r : c.ranges) what += std::to_string(r) + " ";
    EXPECT_EQ(v.wellFormed, c.wellFormed) << what;
    EXPECT_EQ(v.coversWholeFile, c.covers) << what;
  }
  EXPECT_FALSE(CheckByteRange({0, 0, 0, 0}, {}, 0).coversWholeFile);
}

TEST(Signatures, SigTimeFormats) {
  const std::pair<const char*, const wchar_t*> cases[] = {
      {"D:20240131093005+07'00'", L"2024-01-31 09:30:05 (+07:00)"},
      {"D:20240131093005+05'30'", L"2024-01-31 09:30:05 (+05:30)"},
      {"D:20240131093005Z", L"2024-01-31 09:30:05 (UTC)"},
      {"D:20240131093005Z00'00'", L"2024-01-31 09:30:05 (UTC)"},
      {"20240131093005-0530", L"2024-01-31 09:30:05 (-05:00)"},
      {"D:20240131093005+07", L"2024-01-31 09:30:05 (+07:00)"},
      {"D:20240131093005+7", L"2024-01-31 09:30:05"},
      {"D:20240131093005", L"2024-01-31 09:30:05"},
      {"D:20240131093005X12", L"2024-01-31 09:30:05"},
      {"D:2024", L"D:2024"},
      {"xD:20240131093005", L"xD:2-02-40 13:10:93"},  // "D:" is skipped only at the start
      {"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(SigTime(c.first), c.second) << c.first;
  EXPECT_EQ(SigTime("D:\xe9"), std::wstring(L"D:\u00e9"));  // widened byte by byte
}

}  // namespace
