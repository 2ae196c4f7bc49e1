// Digital signatures: every signature of the form's field tree read and checked with CRYPT32.
#include "core/signatures.h"
#include <windows.h>
#include <wincrypt.h>
#include <fpdf_signature.h>
#include <algorithm>
#include <cctype>
#include <functional>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include "core/post.h"
#include "core/save.h"
#include "core/sig_fields.h"

namespace {
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Length of the DER element at the start of the contents, which drops the zero padding after the message.
size_t DerLength(const std::vector<uint8_t>& c) {
  size_t n = c.size();
  if (n <= 1 || c[0] != 0x30) return n;
  uint64_t len = 0, header = 2;
  if (c[1] < 0x80) {
    len = c[1];
  } else {
    size_t k = c[1] & 0x7F;
    header = k + 2;
    for (size_t i = 0; i < k && 2 + i < n; ++i) {
      len = (len << 8) | c[2 + i];
      if (len > n) break;  // already longer than the buffer
    }
  }
  return len + header > n ? n : (size_t)(len + header);
}

std::wstring Widen(const std::string& s) {
  std::wstring w;
  for (char c : s) w += (wchar_t)(unsigned char)c;
  return w;
}

std::wstring LocalDate(const FILETIME& utc) {
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return L"";
  wchar_t buf[32];
  swprintf(buf, 32, L"%04d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
  return buf;
}

std::wstring CertName(PCCERT_CONTEXT cert, DWORD flags) {
  wchar_t buf[512] = {};
  if (CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, buf, 512) > 1) return buf;
  return L"";
}

// A message parameter of signer 0 into a byte buffer; empty when the message does not have it.
std::vector<BYTE> MsgParam(HCRYPTMSG msg, DWORD param) {
  DWORD size = 0;
  if (!CryptMsgGetParam(msg, param, 0, nullptr, &size) || size == 0) return {};
  std::vector<BYTE> buf(size);
  if (!CryptMsgGetParam(msg, param, 0, buf.data(), &size)) return {};
  buf.resize(size);
  return buf;
}

// The signature's messageDigest attribute equals the hash of the signed bytes. CMS verification checks the
// signature over the signed attributes only; the attribute must be compared with the computed hash too.
// Without signed attributes the signature is over the content hash itself and there is nothing to compare.
bool DigestMatches(HCRYPTMSG msg) {
  std::vector<BYTE> attrs = MsgParam(msg, CMSG_SIGNER_AUTH_ATTR_PARAM);
  const auto* list = reinterpret_cast<const CRYPT_ATTRIBUTES*>(attrs.data());
  if (attrs.empty() || list->cAttr == 0) return true;
  std::vector<BYTE> hash = MsgParam(msg, CMSG_COMPUTED_HASH_PARAM);
  if (hash.empty()) return false;
  for (DWORD i = 0; i < list->cAttr; ++i) {
    const CRYPT_ATTRIBUTE& a = list->rgAttr[i];
    if (!a.pszObjId || strcmp(a.pszObjId, szOID_RSA_messageDigest) != 0) continue;
    if (a.cValue != 1) return false;
    CRYPT_DATA_BLOB* value = nullptr;
    DWORD size = 0;
    if (!CryptDecodeObjectEx(kEncoding, X509_OCTET_STRING, a.rgValue[0].pbData, a.rgValue[0].cbData,
                             CRYPT_DECODE_ALLOC_FLAG, nullptr, &value, &size))
      return false;
    bool same = value->cbData == hash.size() && memcmp(value->pbData, hash.data(), hash.size()) == 0;
    LocalFree(value);
    return same;
  }
  return false;  // signed attributes without a messageDigest
}

void ReadCertificate(PCCERT_CONTEXT cert, HCERTSTORE store, HCERTCHAINENGINE engine, SigInfo& s) {
  s.signer = CertName(cert, 0);
  s.issuer = CertName(cert, CERT_NAME_ISSUER_FLAG);
  s.validFrom = LocalDate(cert->pCertInfo->NotBefore);
  s.validTo = LocalDate(cert->pCertInfo->NotAfter);
  s.certFound = true;
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof(para);
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (CertGetCertificateChain(engine, cert, nullptr, store, &para, 0, nullptr, &chain)) {
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof(policy);
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof(status);
    if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_BASE, chain, &policy, &status))
      s.chainTrusted = status.dwError == 0;
    CertFreeCertificateChain(chain);
  }
}

// Decodes the CMS message, hashes the signed ranges for the detached formats and verifies the signature.
void VerifyMessage(const std::vector<uint8_t>& contents, size_t used, const std::vector<int>& ranges,
                   bool rangesOk, bool detached, const std::vector<uint8_t>& file, HCERTCHAINENGINE engine,
                   SigInfo& s) {
  HCRYPTMSG msg = CryptMsgOpenToDecode(kEncoding, detached ? CMSG_DETACHED_FLAG : 0, 0, 0, nullptr, nullptr);
  if (!msg) return;
  if (!CryptMsgUpdate(msg, contents.data(), (DWORD)used, TRUE)) {
    CryptMsgClose(msg);
    return;
  }
  bool hashed = false;
  if (rangesOk && detached) {
    // Both ranges in one final update: Wine's CRYPT32 refuses a non-final update of a message that is not
    // streamed, and the hash is the same either way.
    // No memory for the copy leaves the digest unchecked.
    std::vector<uint8_t> signedBytes;
    try {
      signedBytes.reserve((size_t)ranges[1] + (size_t)ranges[3]);
      signedBytes.assign(file.begin() + ranges[0], file.begin() + ranges[0] + ranges[1]);
      signedBytes.insert(signedBytes.end(), file.begin() + ranges[2], file.begin() + ranges[2] + ranges[3]);
      hashed = CryptMsgUpdate(msg, signedBytes.data(), (DWORD)signedBytes.size(), TRUE);
    } catch (const std::bad_alloc&) {
      hashed = false;
    }
  }
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, msg);
  if (!store) {
    CryptMsgClose(msg);
    return;
  }
  std::vector<BYTE> info = MsgParam(msg, CMSG_SIGNER_CERT_INFO_PARAM);
  PCCERT_CONTEXT cert = nullptr;
  if (!info.empty())
    cert = CertGetSubjectCertificateFromStore(store, kEncoding, reinterpret_cast<PCERT_INFO>(info.data()));
  if (cert) {
    if (hashed) {
      s.digestChecked = true;
      s.signatureValid = CryptMsgControl(msg, 0, CMSG_CTRL_VERIFY_SIGNATURE, cert->pCertInfo) && DigestMatches(msg);
    }
    ReadCertificate(cert, store, engine, s);
    s.cert = cert;
  }
  CertCloseStore(store, 0);
  CryptMsgClose(msg);
}

// The /Contents of the signature's value, `size` bytes; empty without memory for them.
std::vector<uint8_t> ContentsOf(FPDF_SIGNATURE sig, unsigned long size) {
  std::vector<uint8_t> contents;
  try {
    contents.assign(size, 0);
  } catch (const std::bad_alloc&) {
    contents.clear();
  }
  if (!contents.empty()) FPDFSignatureObj_GetContents(sig, contents.data(), (unsigned long)contents.size());
  return contents;
}

// A signature value as PDFium reads it.
SigValue ValueOf(FPDF_SIGNATURE sig, std::vector<uint8_t>&& contents) {
  SigValue v;
  v.contents = std::move(contents);
  v.ranges.assign(FPDFSignatureObj_GetByteRange(sig, nullptr, 0), 0);
  if (!v.ranges.empty()) FPDFSignatureObj_GetByteRange(sig, v.ranges.data(), (unsigned long)v.ranges.size());
  char buf[128] = {};
  if (FPDFSignatureObj_GetSubFilter(sig, buf, sizeof(buf))) v.subFilter.assign(buf, strnlen(buf, sizeof(buf)));
  buf[0] = 0;
  if (FPDFSignatureObj_GetTime(sig, buf, sizeof(buf))) v.time.assign(buf, strnlen(buf, sizeof(buf)));
  unsigned long reasonSize = FPDFSignatureObj_GetReason(sig, nullptr, 0);
  if (reasonSize > 2) {
    std::vector<wchar_t> reason(reasonSize / 2 + 1, 0);
    FPDFSignatureObj_GetReason(sig, reason.data(), reasonSize);
    v.reason = reason.data();
  }
  return v;
}

SigInfo ReadOne(const SigValue& v, const std::vector<uint8_t>& file, HCERTCHAINENGINE engine) {
  SigInfo s;
  size_t used = DerLength(v.contents);
  s.subFilter = v.subFilter;
  if (!v.time.empty()) s.signTime = SigTime(v.time);
  s.reason = v.reason;
  RangeVerdict verdict = CheckByteRange(v.ranges, file, v.contents.size());
  s.coversWholeFile = verdict.coversWholeFile;
  bool detached = s.subFilter == "adbe.pkcs7.detached" || s.subFilter == "ETSI.CAdES.detached";
  if (used != 0) VerifyMessage(v.contents, used, v.ranges, verdict.wellFormed, detached, file, engine, s);
  return s;
}

// The values of the signatures at the top of the form, as PDFium lists them: it looks at no field below
// /Fields. A field still waiting to be signed (without a value, with a value without /Contents, or with
// the zero bytes of a signature made room for but never made) holds none.
std::vector<SigValue> TopLevelValues(FPDF_DOCUMENT doc) {
  std::vector<SigValue> out;
  int count = FPDF_GetSignatureCount(doc);
  for (int i = 0; i < count; ++i) {
    FPDF_SIGNATURE sig = FPDF_GetSignatureObject(doc, i);
    if (!sig) continue;
    unsigned long size = FPDFSignatureObj_GetContents(sig, nullptr, 0);
    std::vector<uint8_t> contents = ContentsOf(sig, size);
    bool holdsBytes = std::any_of(contents.begin(), contents.end(), [](uint8_t b) { return b != 0; });
    if (size != 0 && (holdsBytes || contents.empty())) out.push_back(ValueOf(sig, std::move(contents)));
  }
  return out;
}

// The values of every signature of the form's field tree, however deep, read from the document as PDFium
// saves it without its security. Only a file that names a /ByteRange is read so: a signature is checked
// over the bytes of the file and needs one. False when the document cannot be read so.
bool FieldTreeValues(FPDF_DOCUMENT doc, const std::vector<uint8_t>& file, std::vector<SigValue>& out) {
  static const std::string kRange = "/ByteRange";
  if (std::search(file.begin(), file.end(), std::boyer_moore_horspool_searcher(kRange.begin(), kRange.end())) ==
      file.end())
    return false;
  std::vector<uint8_t> saved;
  post::RawPdf raw;
  if (!SaveToMemory(doc, FPDF_REMOVE_SECURITY, saved, file.size()) || !raw.Load(saved)) return false;
  for (int field : SignedFields(raw)) out.push_back(SigValueOf(raw, field));
  return true;
}
// Whether file[from, to) is a hex string "<...>" of `length` bytes: hex digits between the brackets, with
// white space anywhere among them (writers break long strings into lines).
bool SpansHexString(const std::vector<uint8_t>& file, int64_t from, int64_t to, size_t length) {
  if (to - from < 2 || file[from] != '<' || file[to - 1] != '>') return false;
  uint64_t digits = 0;
  for (int64_t i = from + 1; i < to - 1; ++i) {
    uint8_t c = file[i];
    if (std::isxdigit(c)) ++digits;
    else if (!std::strchr(" \t\r\n\f", c)) return false;  // the terminating zero counts: NUL is white space
  }
  return (digits + 1) / 2 == length;
}
}  // namespace

RangeVerdict CheckByteRange(const std::vector<int>& r, const std::vector<uint8_t>& file, size_t contentsLen) {
  RangeVerdict v;
  if (r.size() != 4) return v;
  // 64-bit arithmetic: a start and length near INT_MAX must not wrap around into the file.
  const int64_t size = (int64_t)file.size();
  for (int i = 0; i < 4; i += 2) {
    int64_t start = r[i], length = r[i + 1];
    if (start < 0 || length < 0 || start > size || length > size - start) return v;
  }
  v.wellFormed = true;
  // Whole-file coverage: the two ranges meet at the signature's own hex string "<...>" and nothing else.
  int64_t end1 = (int64_t)r[0] + r[1], start2 = r[2];
  v.coversWholeFile =
      r[0] == 0 && end1 < start2 && start2 + r[3] == size && SpansHexString(file, end1, start2, contentsLen);
  return v;
}

std::vector<SigInfo> ReadSignatures(FPDF_DOCUMENT doc, const std::vector<uint8_t>& bytes, HCERTCHAINENGINE engine) {
  std::vector<SigInfo> out;
  if (!doc) return out;
  std::vector<SigValue> values;
  try {
    if (!FieldTreeValues(doc, bytes, values)) values = TopLevelValues(doc);
  } catch (const std::bad_alloc&) {
    values = TopLevelValues(doc);
  }
  for (const SigValue& v : values) out.push_back(ReadOne(v, bytes, engine));
  return out;
}

std::wstring SigTime(const std::string& in) {
  std::string s = in.compare(0, 2, "D:") == 0 ? in.substr(2) : in;
  if (s.size() < 14) return Widen(in);
  std::string out = s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(8, 2) + ":" +
                    s.substr(10, 2) + ":" + s.substr(12, 2);
  std::string rest = s.substr(14);
  if (rest.size() >= 3 && (rest[0] == '+' || rest[0] == '-'))
    out += " (" + rest.substr(0, 3) + ":" + (rest.size() >= 6 ? rest.substr(4, 2) : std::string("00")) + ")";
  else if (!rest.empty() && rest[0] == 'Z')
    out += " (UTC)";
  return Widen(out);
}
