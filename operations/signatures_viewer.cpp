// The View signatures and certificates command: one box per signature, the Windows certificate viewer on request.
#include "operations/signatures_viewer.h"
#include <cryptuiapi.h>
#include "core/app.h"
#include "operations/operations.h"
#include "ui/messages.h"
#include "ui/strings.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {
std::wstring OrNone(const std::wstring& value) { return value.empty() ? std::wstring(T(L"(ไม่มีข้อมูล)")) : value; }

// Borrows the certificate context and frees nothing. When the library or its function is
// unavailable it returns silently.
void ViewCertificate(PCCERT_CONTEXT cert) {
  using ViewFn = BOOL(WINAPI*)(PCCRYPTUI_VIEWCERTIFICATE_STRUCTW, BOOL*);
  // Loaded at the first call and kept for the life of the process; a failed load is remembered as
  // well and not tried again.
  static HMODULE lib = LoadSystemLibrary(L"cryptui.dll");
  if (!lib) return;
  auto view = (ViewFn)(void*)GetProcAddress(lib, "CryptUIDlgViewCertificateW");
  if (!view) return;
  CRYPTUI_VIEWCERTIFICATE_STRUCTW info{};
  info.dwSize = sizeof(info);
  info.hwndParent = App::hwnd;
  info.pCertContext = cert;
  BOOL changed = FALSE;
  view(&info, &changed);
}
}  // namespace

// Reports three separate findings: whether the signed content is intact, whether the signature
// covers the whole file, and whether Windows trusts the issuer. One may hold while another fails.
// Index 0 of 2 is headed "1 / 2".
std::wstring SigText(const SigInfo& s, int index, int count) {
  std::wstring t = T(L"ลายเซ็นที่ ") + std::to_wstring(index + 1) + L" / " + std::to_wstring(count) + L"\n\n";
  t += T(L"ผู้ลงนาม: ") + OrNone(s.signer) + L"\n";
  t += T(L"ผู้ออกใบรับรอง: ") + OrNone(s.issuer) + L"\n";
  t += T(L"ใบรับรองมีผล: ") +
       (s.certFound ? s.validFrom + T(L" ถึง ") + s.validTo : std::wstring(T(L"(ไม่มีข้อมูล)"))) + L"\n";
  t += T(L"เวลาที่ลงนาม (ตามที่ระบุในไฟล์): ") + OrNone(s.signTime) + L"\n";
  if (!s.reason.empty()) t += T(L"เหตุผล: ") + s.reason + L"\n";
  t += L"\n";
  t += T(L"ความถูกต้องของลายเซ็น: ");
  // digestChecked is asked first: without a check signatureValid means nothing, and the text must
  // say "cannot be checked" rather than "invalid".
  if (s.digestChecked)
    t += s.signatureValid ? T(L"ถูกต้อง เนื้อหาที่ลงนามไม่ถูกเปลี่ยนแปลง") : T(L"ไม่ถูกต้อง หรือเอกสารถูกแก้ไขหลังลงนาม");
  else
    t += T(L"ตรวจสอบไม่ได้ (ยังไม่รองรับลายเซ็นประเภทนี้)");
  t += L"\n";
  t += T(L"ขอบเขตของลายเซ็น: ");
  t += s.coversWholeFile ? T(L"ครอบคลุมทั้งไฟล์")
                         : T(L"ไม่ครอบคลุมทั้งไฟล์ (มีข้อมูลเพิ่มหลังลงนาม หรือมีลายเซ็นอื่นตามมา)");
  t += L"\n";
  t += T(L"ความน่าเชื่อถือของใบรับรอง: ");
  // chainTrusted counts only when a certificate was found; otherwise the line says there is no
  // information.
  if (s.certFound)
    t += s.chainTrusted ? T(L"Windows เชื่อถือผู้ออกใบรับรองนี้")
                        : T(L"Windows ไม่รู้จักผู้ออกใบรับรองนี้ หรือใบรับรองหมดอายุแล้ว");
  else
    t += T(L"(ไม่มีข้อมูล)");
  t += L"\n";
  return t;
}

void ShowSignatures() {
  App* a = g_tab;
  const auto& sigs = a->sigs;
  // Without an open document the count is 0, so the tab's list is not read.
  int n = a->pdf.doc ? (int)sigs.size() : 0;
  if (n == 0) {
    App::toast = T(L"เอกสารนี้ไม่มีลายเซ็นดิจิทัล");
    if (App::hwnd) {
      SetTimer(App::hwnd, 1, 3500, nullptr);
      InvalidateRect(App::hwnd, nullptr, FALSE);
    }
    return;
  }
  // An automation run gets only the first signature, flattened to one line, because no box may
  // wait for an answer.
  if (g_quiet) {
    App::toast = ReplaceAll(SigText(sigs[0], 0, n), L"\n", L" ");
    if (App::hwnd) InvalidateRect(App::hwnd, nullptr, FALSE);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const SigInfo& s = sigs[i];
    // Cancel ends the round, so it is offered only while more signatures follow: of three boxes,
    // the first two have it and the third does not.
    bool last = i == n - 1;
    std::wstring text = SigText(s, i, n);
    if (s.cert) {
      // The question is added only when there is a certificate to open. Yes opens the viewer and
      // then goes on to the next signature, as No does without it.
      text += L"\n" + std::wstring(T(L"เปิดดูใบรับรองฉบับเต็มหรือไม่?"));
      int r = ui::MessageBoxThemed(App::hwnd, text.c_str(), L"VarnelDesk",
                                   (last ? MB_YESNO : MB_YESNOCANCEL) | MB_ICONINFORMATION);
      if (r == IDCANCEL) return;
      if (r == IDYES) ViewCertificate(s.cert);
    } else {
      int r = ui::MessageBoxThemed(App::hwnd, text.c_str(), L"VarnelDesk", (last ? MB_OK : MB_OKCANCEL) | MB_ICONINFORMATION);
      if (r == IDCANCEL) return;
    }
  }
}
