// Turning files into PDF pages: PDFs, pictures and Office documents, combined into new documents.
#include "operations/combine.h"
#include <windows.h>
#include <algorithm>
#include <optional>
#include <fpdf_edit.h>
#include <fpdf_ppo.h>
#include "core/app.h"
#include "core/page_copy.h"
#include "core/save.h"
#include "core/wait_cursor.h"
#include "editing/images.h"
#include "operations/office_convert.h"
#include "operations/operations.h"
#include "operations/page_ops.h"
#include "operations/password_prompt.h"
#include "shell/paths.h"
#include "shell/tabs.h"
#include "ui/messages.h"
#include "ui/modal.h"
#include "ui/progress_box.h"
#include "ui/system_dialogs.h"
#include "ui/theme.h"
#include "ui/translations.h"

namespace {

// Imports every page of a PDF file image into doc at index at (at < 0: the end), asking for its password
// when it needs one; `why` tells why it was not imported.
bool ImportBytes(FPDF_DOCUMENT doc, const std::vector<uint8_t>& bytes, const std::wstring& name, int at,
                 bool& unsettled, std::wstring& why, LabelTrail* labels, int* version) {
  if (bytes.empty()) {
    why = T(L"ไฟล์ว่างเปล่า");
    return false;
  }
  FPDF_DOCUMENT src = nullptr;
  std::string password;
  // The lambda leaves the loaded document in src. PDFium keeps reading from the buffer it is given
  // instead of copying it, so bytes must stay alive and unchanged until src is closed below. The
  // password goes on to CopyPages with the document.
  Opening opened = OpenAskingPassword(
      name,
      [&](const char* pw) { return (src = FPDF_LoadMemDocument(bytes.data(), (int)bytes.size(), pw)) != nullptr; },
      password);
  if (opened != Opening::Opened) {
    why = opened == Opening::NeedsPassword ? T(L"ต้องใช้รหัสผ่านจึงจะเปิดได้")
          : opened == Opening::WrongPassword ? T(L"รหัสผ่านไม่ถูกต้อง")
                                             : T(L"ไม่ใช่ PDF ที่ถูกต้อง หรือไฟล์เสียหาย");
    return false;
  }
  // The empty page list stands for every page. src is closed whether or not the copy worked, and
  // only then is the result looked at.
  bool ok = CopyPages(doc, src, password, {}, at, unsettled, labels, version);
  FPDF_CloseDocument(src);
  if (!ok) why = T(L"คัดลอกหน้าของไฟล์นี้ไม่ได้");
  return ok;
}

// Reads the whole file; `why` tells why it could not be.
bool ReadWhole(const std::wstring& path, std::vector<uint8_t>& bytes, std::wstring& why) {
  // Sharing write access lets a file be read while another program has it open for writing;
  // without that flag the open would fail.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  bool tooLarge = false;
  // When the file cannot be opened, the read is skipped and tooLarge stays false, so the reason
  // given is the general one.
  bool ok = f != INVALID_HANDLE_VALUE && ReadWholeFile(f, bytes, &tooLarge);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  if (!ok) why = tooLarge ? T(L"ไฟล์ใหญ่เกินไป (2 GB ขึ้นไป)") : T(L"อ่านไฟล์ไม่ได้");
  return ok;
}
}  // namespace

bool IsImageExt(const std::wstring& ext) {
  // The comparison is exact, so the extension must come in lower case and without its dot.
  for (const wchar_t* e : {L"jpeg", L"png", L"jpg", L"bmp", L"gif", L"tif", L"tiff"})
    if (ext == e) return true;
  return false;
}

bool IsOfficeExt(const std::wstring& ext) {
  for (const wchar_t* e : {L"doc", L"docx", L"rtf", L"odt", L"xls", L"xlsx", L"xlsm", L"csv", L"ppt", L"pptx", L"pps",
                           L"ppsx"})
    if (ext == e) return true;
  return false;
}

namespace {
// Appends one page holding page `frame` of the picture.
bool AppendImagePage(FPDF_DOCUMENT doc, const std::wstring& path, int frame) {
  int w = 0, h = 0;
  FPDF_PAGEOBJECT img = NewImageObject(doc, path, frame, w, h);
  if (!img) return false;
  if (w <= 0 || h <= 0) {
    // Until FPDFPage_InsertObject hands it to a page, the image object belongs to this function,
    // which must destroy it on each early return.
    FPDFPageObj_Destroy(img);
    return false;
  }
  double W = w * 0.75, H = h * 0.75;  // 96 pixels to the inch
  // The page fits an A4 sheet, turned on its side when the picture is wider than high, and the
  // limit of 1.0 keeps small pictures at their own size. For 1920 by 1080 pixels, W is 1440 and H
  // is 810; s is 842 / 1440, about 0.585, and the page becomes 842 by about 474 points.
  double boxW = W > H ? 842 : 595, boxH = W > H ? 595 : 842;
  double s = std::min({boxW / W, boxH / H, 1.0});
  FPDF_PAGE page = FPDFPage_New(doc, FPDF_GetPageCount(doc), W * s, H * s);
  if (!page) {
    FPDFPageObj_Destroy(img);
    return false;
  }
  // An image object fills a square of 1 by 1 at the origin, so scaling it by the page's width and
  // height makes it cover the page exactly.
  FPDFPageObj_Transform(img, W * s, 0, 0, H * s, 0, 0);
  FPDFPage_InsertObject(page, img);
  // Inserting only changes the page in memory; this call writes the object into the page's content
  // stream, without which the picture would be missing from the saved file.
  bool ok = FPDFPage_GenerateContent(page);
  FPDF_ClosePage(page);
  // The page was added at the end, so on failure the last page is the one to take out.
  if (!ok) FPDFPage_Delete(doc, FPDF_GetPageCount(doc) - 1);
  return ok;
}
}  // namespace

bool AppendImage(FPDF_DOCUMENT doc, const std::wstring& path) {
  // The page count from before allows a full undo: if the third frame of a TIFF fails, the two
  // pages already added are removed. A picture with no readable frames counts as a failure.
  int frames = ImageFrameCount(path), before = FPDF_GetPageCount(doc);
  bool ok = frames > 0;
  for (int f = 0; ok && f < frames; ++f) ok = AppendImagePage(doc, path, f);
  // A picture goes in whole or not at all.
  while (!ok && FPDF_GetPageCount(doc) > before) FPDFPage_Delete(doc, FPDF_GetPageCount(doc) - 1);
  return ok;
}

namespace {
// AppendFile, with the reason of a failure.
bool AppendFileOrSay(FPDF_DOCUMENT doc, const std::wstring& path, int at, bool& unsettled, std::wstring& why,
                     LabelTrail* labels, bool* objectStreams, int* version) {
  std::wstring ext = Ext(path);
  if (IsImageExt(ext)) {
    int before = FPDF_GetPageCount(doc);
    bool ok;
    if (at < 0) {
      ok = AppendImage(doc, path);
    } else {
      // The page made here holds the picture and nothing that points elsewhere: it is imported as it is.
      FPDF_DOCUMENT one = FPDF_CreateNewDocument();
      // AppendImage can only add at the end, so for a given index the picture is built in a
      // document of its own. The null page range imports all its pages, one for each frame.
      ok = one && AppendImage(one, path) && FPDF_ImportPages(doc, one, nullptr, at);
      if (one) FPDF_CloseDocument(one);
    }
    if (!ok) why = T(L"อ่านรูปภาพไม่ได้");
    // The number of new pages is measured, as a picture with several frames adds more than one.
    if (ok && labels) labels->Made(at, FPDF_GetPageCount(doc) - before);
    return ok;
  }
  std::vector<uint8_t> bytes;
  if (IsOfficeExt(ext)) {
    std::wstring temp = TempFile(L".pdf");
    bool ok = OfficeRun(L"topdf", path, temp) && ReadFileBytes(temp, bytes);
    // The PDF is in memory by now, so the temporary file goes whether or not the conversion
    // worked.
    DeleteFileW(temp.c_str());
    if (!ok) {
      why = T(L"ไฟล์ Office ต้องมี Microsoft Office ในเครื่อง");
      return false;
    }
  } else if (ext != L"pdf") {
    why = T(L"ไม่ใช่ไฟล์ PDF รูปภาพ หรือเอกสาร Office");
    return false;
  } else if (!ReadWhole(path, bytes, why)) {
    return false;
  }
  // The flag is only ever raised here, so a caller can pass the same one for a whole run of files.
  if (objectStreams && post::HasObjectStreams(bytes)) *objectStreams = true;
  return ImportBytes(doc, bytes, BaseName(path), at, unsettled, why, labels, version);
}
}  // namespace

std::wstring FailureLine(const std::wstring& name, const std::wstring& why) {
  return L"\n" + name + L" (" + why + L")";
}

bool AppendFile(FPDF_DOCUMENT doc, const std::wstring& path, int at, bool& unsettled, std::wstring* why,
                LabelTrail* labels, bool* objectStreams, int* version) {
  std::wstring reason;
  bool ok = AppendFileOrSay(doc, path, at, unsettled, reason, labels, objectStreams, version);
  // On success the reason is empty, which also clears whatever the caller's string held.
  if (why) *why = reason;
  return ok;
}

void OpenNewDoc(FPDF_DOCUMENT doc, const std::wstring& title, std::vector<uint8_t>&& bytes) {
  BeginNewTab();
  // g_tab is read after BeginNewTab, because everything below must act on the new tab. That tab
  // takes over both doc and bytes, so the caller must not close doc afterwards.
  App* a = g_tab;
  a->pdf.Release();
  a->pdf.bytes = std::move(bytes);
  a->pdf.Attach(doc);
  SetDoc(L"", title, true, true);
}

void BuildFromFiles(const std::vector<std::wstring>& list, bool keepOrder, const std::wstring& title) {
  if (list.empty()) return;
  WaitCursor wait;
  std::vector<std::wstring> files = list;
  // This is plain string order on the full paths: in one folder "10.pdf" comes before "2.pdf", and
  // an empty entry comes first.
  if (!keepOrder) std::sort(files.begin(), files.end());
  FPDF_DOCUMENT doc = FPDF_CreateNewDocument();
  if (!doc) {
    Error(T(L"สร้าง PDF ไม่สำเร็จ"));
    return;
  }
  std::wstring failed;
  bool unsettled = false;
  // The result keeps object streams when some PDF it is made of came with them, and declares the latest
  // version among them.
  bool objectStreams = false;
  int version = 0;
  LabelTrail labels;
  App* tab = g_tab;  // the open document of the empty entry, whatever tab is current later
  // A file a step, behind a box that counts the files and can stop the run; between files the window
  // answers. A cancelled run leaves nothing behind.
  std::optional<ui::ProgressBox> box;
  box.emplace(g_quiet ? nullptr : App::hwnd, T(L"สร้าง PDF"));
  for (size_t i = 0; i < files.size(); ++i) {
    if (!box->Step(ui::StepText(T(L"ไฟล์ที่ "), (int)i + 1, (int)files.size()))) {
      FPDF_CloseDocument(doc);
      box.reset();
      Toast(T(L"หยุดรวมไฟล์แล้ว ไม่ได้สร้างเอกสารใหม่"));
      return;
    }
    const std::wstring& f = files[i];
    std::wstring why;
    if (f.empty()) {
      // The first check that fails gives the reason, and the pages are copied only when both
      // checks pass. An empty why after this chain therefore means that the copy worked.
      if (!tab->pdf.doc) why = T(L"ไม่มีเอกสารที่เปิดอยู่");
      else if (!ProtectionCanBeDropped(tab)) why = T(L"บางส่วนของไฟล์ถูกเข้ารหัสแยกไว้และถอดรหัสไม่ได้");
      else if (!CopyPages(doc, tab->pdf.doc, tab->openPassword, {}, -1, unsettled, &labels, &version))
        why = T(L"คัดลอกหน้าของไฟล์นี้ไม่ได้");
      if (!why.empty()) failed += FailureLine(tab->title, why);
      else objectStreams = objectStreams || tab->objectStreams;
    } else if (!AppendFile(doc, f, -1, unsettled, &why, &labels, &objectStreams, &version)) {
      // A file that fails does not end the run; it is listed for the message at the end and the
      // next one is tried.
      failed += FailureLine(BaseName(f), why);
    }
  }
  std::vector<uint8_t> bytes;
  // Settling waits until all files are in, since labels, unsettled and version gather their values
  // over the whole loop. With no pages at all it is not tried.
  bool made = FPDF_GetPageCount(doc) > 0 && SettleCopiedDoc(doc, bytes, &labels, unsettled, version);
  // The progress box goes before any message or new tab appears.
  box.reset();
  if (made) {
    // From here the new tab owns doc, so this path does not close it, while the failure path below
    // must. OpenNewDoc also makes g_tab the new tab, which is where the object stream flag
    // belongs.
    OpenNewDoc(doc, title, std::move(bytes));
    g_tab->objectStreams = objectStreams;
    if (!failed.empty()) Error(T(L"ข้ามไฟล์ที่แปลงไม่ได้:") + failed);
    return;
  }
  FPDF_CloseDocument(doc);
  std::wstring text = T(L"สร้าง PDF ไม่สำเร็จ");
  if (!failed.empty()) text += T(L" ไฟล์ที่แปลงไม่ได้:") + failed;
  Error(text);
}

// Applies one button of the merge dialog to the list and returns the row to select next: 201 adds,
// 202 removes, 203 moves up and 204 moves down. It touches no window, so the dialog has to redraw
// its list afterwards.
int MergeListCommand(std::vector<std::wstring>& files, int id, int sel, std::vector<std::wstring> added) {
  int count = (int)files.size();
  if (id == 201) {
    if (added.empty()) return sel;
    std::sort(added.begin(), added.end());
    files.insert(files.end(), added.begin(), added.end());
    // The old count is the index of the first added file: two files added to three select row 3.
    return count;
  }
  if (sel < 0 || sel >= count) return sel;
  switch (id) {
    case 202:
      files.erase(files.begin() + sel);
      // count is from before the removal, so count - 2 is the new last row. Removing row 2 of
      // three selects row 1; removing the only file gives -1, no selection.
      return std::min(sel, count - 2);
    case 203:
      if (sel == 0) return sel;
      std::swap(files[sel], files[sel - 1]);
      return sel - 1;
    case 204:
      if (sel == count - 1) return sel;
      std::swap(files[sel], files[sel + 1]);
      return sel + 1;
    default: return sel;
  }
}

bool MergeDialog(std::vector<std::wstring>& files) {
  // Without a user to ask, the list is accepted as it stands.
  if (g_quiet) return true;
  App* tab = g_tab;  // the open document of the list, whatever tab a box shown meanwhile leaves current
  ui::ModalState state;
  HWND dlg = ui::CreateModal(App::hwnd, T(L"รวมไฟล์"), 560, 380, &state);
  if (!dlg) return false;
  ui::Child(dlg, L"STATIC", T(L"เรียงลำดับไฟล์ ไฟล์บนสุดจะเป็นส่วนแรกของเอกสาร"), 0, 16, 14, 528, 20, 0);
  HWND list = ui::Child(dlg, L"LISTBOX", L"", WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | WS_TABSTOP,
                        16, 42, 392, 280, 200);
  const wchar_t* labels[] = {T(L"เพิ่มไฟล์…"), T(L"นำออก"), T(L"ย้ายขึ้น"), T(L"ย้ายลง")};
  // The buttons get the ids 201 to 204 in the order of their labels, and MergeListCommand relies
  // on the same numbers, so a new button or order must be changed in both places.
  for (int i = 0; i < 4; ++i) ui::Child(dlg, L"BUTTON", labels[i], BS_PUSHBUTTON | WS_TABSTOP, 424, 42 + 36 * i, 120, 28,
                                        201 + i);
  ui::Child(dlg, L"BUTTON", T(L"รวม"), BS_DEFPUSHBUTTON | WS_TABSTOP, 344, 338, 96, 28, 1);
  ui::Child(dlg, L"BUTTON", T(L"ยกเลิก"), BS_PUSHBUTTON | WS_TABSTOP, 448, 338, 96, 28, 2);
  auto refresh = [&](int select) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::wstring& f : files) {
      std::wstring name = f.empty() ? T(L"(เอกสารที่เปิดอยู่) ") + g_tab->title : BaseName(f);
      SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)name.c_str());
    }
    // Resetting the list box loses its selection, so it is set again here; -1 selects nothing.
    SendMessageW(list, LB_SETCURSEL, (WPARAM)select, 0);
  };
  refresh(0);
  SetFocus(list);
  // The handler refers to local variables of this function, which works because RunModal returns
  // before they go out of scope. Ids outside 201 to 204, such as those of the two closing buttons,
  // are ignored here.
  state.onCommand = [&](int id) {
    if (id < 201 || id > 204) return;
    int sel = (int)SendMessageW(list, LB_GETCURSEL, 0, 0);
    std::vector<std::wstring> added;
    if (id == 201) {
      added = OpenDialog(T(L"เลือกไฟล์ที่จะรวม (เลือกได้หลายไฟล์)"), SupportedFilter(), true, dlg);
      // Cancelling the file dialog gives no files and leaves both list and selection alone.
      if (added.empty()) return;
    } else if (sel < 0 || sel >= (int)files.size()) {
      return;
    }
    refresh(MergeListCommand(files, id, sel, std::move(added)));
  };
  int result = ui::RunModal(App::hwnd, dlg, &state);
  DestroyWindow(dlg);
  // Result 1 is the id of the merge button. The caller's list has been edited directly, even when
  // the user cancels, so it is meant for use only after true. The tab is made current again last,
  // and only for a confirmed list that is not empty.
  return result == 1 && !files.empty() && MakeCurrent(tab);
}
